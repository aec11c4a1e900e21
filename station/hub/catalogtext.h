// Text of the catalogue's fixed-size fields, shared by the files of CMyServer.
#pragma once

#include "skylookhub/stationdb.h"

#include <QString>
#include <cstddef>

namespace catalogtext {

inline QString text(const char* field) { return QString::fromUtf8(field); }

template <size_t N> void setText(char (&field)[N], const QString& value)
{
    copyText(field, int(N), value.toUtf8());
}

// Six decimals, fixed point, as the detail pages show coordinates.
inline QString fixed6(double v) { return QString::number(v, 'f', 6); }

} // namespace catalogtext
