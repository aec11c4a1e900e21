// The unit tree of the user tables, read only: a user's own unit and the
// units directly below a unit. Values are bound; a failed query reads as no
// rows.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace runwaydesk {

// The `company` of the user's row in pc_users (the last one read when there
// are several); empty when there is none.
QString userUnit(const QSqlDatabase& db, const QString& userName);

// The units whose parent (`shangji`) is `unit`, in database order.
QStringList subUnits(const QSqlDatabase& db, const QString& unit);

} // namespace runwaydesk
