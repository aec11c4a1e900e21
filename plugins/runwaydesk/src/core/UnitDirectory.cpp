/*
 * Both lookups share one prepared query that binds the name and gives back column 0 of the rows.
 */
#include "core/UnitDirectory.h"

#include <QSqlQuery>
#include <QVariant>

namespace runwaydesk {

namespace {

QStringList firstColumn(const QSqlDatabase& db, const QString& sql, const QString& value)
{
    QStringList out;
    QSqlQuery query(db);
    if (!query.prepare(sql))
        return out;
    query.addBindValue(value);
    if (!query.exec())
        return out;
    while (query.next())
        out << query.value(0).toString();
    return out;
}

} // namespace

QString userUnit(const QSqlDatabase& db, const QString& userName)
{
    const QStringList units = firstColumn(db, "SELECT company FROM pc_users WHERE username = ?", userName);
    // Rows A and B give B; last() needs a list with an entry, so the empty case goes first.
    return units.isEmpty() ? QString() : units.last();
}

QStringList subUnits(const QSqlDatabase& db, const QString& unit)
{
    return firstColumn(db, "SELECT company FROM users_role WHERE shangji = ?", unit);
}

} // namespace runwaydesk
