// The model attribute file "modelAttr.db" (SQLite, table objAttribute): the
// fields of one object, read by its 64-bit id.
#pragma once

#include <QStringList>

namespace estate {

// Appends the column names and values (text; empty for NULL) of the row with
// that id; false when the file does not open, the query fails or no row has
// the id (the lists are then unchanged).
bool queryAttributes(const QString& file, long long id, QStringList& names, QStringList& values);

} // namespace estate
