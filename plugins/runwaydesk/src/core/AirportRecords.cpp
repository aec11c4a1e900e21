/*
 * Applies three gates in order, and the first that fails decides the result: filled fields, a free
 * name, a successful insert.
 */
#include "core/AirportRecords.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace runwaydesk {

AirportEntry addAirport(const QSqlDatabase& db, const AirportFields& f, QString* error)
{
    if (f.name.isEmpty() || f.area.isEmpty() || f.company.isEmpty() || f.level == "NULL" || f.type == "NULL")
        return AirportEntry::Missing;

    QSqlQuery count(db);
    count.prepare("SELECT COUNT(*) FROM airport_info WHERE NAME = ?");
    count.addBindValue(f.name);
    // A COUNT query gives one row even when nothing matches, so a missing row means a failure, not
    // a free name.
    if (!count.exec() || !count.next()) {
        if (error)
            *error = count.lastError().text();
        return AirportEntry::Failed;
    }
    if (count.value(0).toInt() > 0)
        return AirportEntry::NameTaken;

    QSqlQuery insert(db);
    insert.prepare("INSERT INTO airport_info(NAME,LEVEL,TYPE,COMPANY,ADMINISTRATIVE_AREA)VALUES (?,?,?,?,?)");
    // Values bind by position: this order must match the column list of the INSERT.
    for (const QString& v : {f.name, f.level, f.type, f.company, f.area})
        insert.addBindValue(v);
    if (!insert.exec()) {
        if (error)
            *error = insert.lastError().text();
        return AirportEntry::Failed;
    }
    return AirportEntry::Added;
}

} // namespace runwaydesk
