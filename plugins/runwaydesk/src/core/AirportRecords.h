// Entering one airport into airport_info: the completeness check, the name
// check and the insert, all with bound values.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace runwaydesk {

struct AirportFields
{
    QString name;
    QString level;    // "NULL" means none chosen
    QString type;     // "NULL" means none chosen
    QString company;  // the unit selected in the unit tree
    QString area;
};

enum class AirportEntry { Missing, NameTaken, Failed, Added };

// Texts are taken as typed (blanks count as filled). A name check or insert
// that the database refuses gives Failed with its text in `error`; nothing
// is written then.
AirportEntry addAirport(const QSqlDatabase& db, const AirportFields& fields, QString* error);

} // namespace runwaydesk
