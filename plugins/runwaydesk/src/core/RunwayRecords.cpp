#include "core/RunwayRecords.h"

#include "core/UnitDirectory.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QVariant>

#include <cmath>

namespace runwaydesk {

QStringList airportNamesForUser(const QSqlDatabase& db, const QString& userName)
{
    QSqlQuery user(db);
    user.prepare("SELECT company FROM pc_users WHERE username = ?");
    user.addBindValue(userName);
    QStringList units;
    if (user.exec())
        while (user.next())
            units = QStringList{user.value(0).toString()};
    for (int i = 0; i < units.size(); ++i)
        for (const QString& sub : subUnits(db, units[i]))
            if (!units.contains(sub))
                units << sub;

    QStringList names;
    QSqlQuery airports(db);
    airports.prepare("SELECT NAME FROM airport_info WHERE COMPANY = ?");
    for (const QString& unit : units) {
        airports.addBindValue(unit);
        if (airports.exec())
            while (airports.next())
                names << airports.value(0).toString();
    }
    return names;
}

RunwayEntry addRunway(const QSqlDatabase& db, const RunwayFields& f, QString* error)
{
    QSqlQuery count(db);
    count.prepare("SELECT COUNT(*) FROM airstrip_info WHERE AIRPORTNAME = ? AND NUMBER = ?");
    count.addBindValue(f.airport);
    count.addBindValue(f.number);
    if (!count.exec() || !count.next()) {
        if (error)
            *error = count.lastError().text();
        return RunwayEntry::Failed;
    }
    if (count.value(0).toInt() > 0)
        return RunwayEntry::Exists;

    QSqlQuery insert(db);
    insert.prepare("INSERT INTO airstrip_info(NUMBER,LENGTH,WIDTH,AIRPORTNAME,TUOQIU,PROJNAME,PROJPATH,"
                   "CENTER_LONGTITUDE1,CENTER_LATITUDE1,CENTER_HEIGHT1,CENTER_LONGTITUDE2,CENTER_LATITUDE2,"
                   "CENTER_HEIGHT2,TRUE_NORTH,COORSYSTEM)VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const QString& v : {f.number, f.length, f.width, f.airport, f.ellipsoid, f.projName, f.projPath, f.lon1,
                             f.lat1, f.height1, f.lon2, f.lat2, f.height2, f.trueNorth, f.coorSystem})
        insert.addBindValue(v);
    if (!insert.exec()) {
        if (error)
            *error = insert.lastError().text();
        return RunwayEntry::Failed;
    }
    return RunwayEntry::Added;
}

bool deleteRunways(QSqlDatabase db, const QString& airport, const QStringList& numbers, QString* error)
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    for (const QString& number : numbers) {
        for (const char* sql : {"DELETE FROM airstrip_keypoints WHERE AIRPORT_NAME = ? AND AIRSTRIP_NUMBER = ?",
                                "DELETE FROM airstrip_info WHERE AIRPORTNAME = ? AND NUMBER = ?"}) {
            QSqlQuery query(db);
            query.prepare(sql);
            query.addBindValue(airport);
            query.addBindValue(number);
            if (!query.exec()) {
                if (error)
                    *error = query.lastError().text();
                db.rollback();
                return false;
            }
        }
    }
    if (db.commit())
        return true;
    if (error)
        *error = db.lastError().text();
    db.rollback();
    return false;
}

QString keyPointFilter(const QSqlDatabase& db, const QString& airport, const QString& number)
{
    auto literal = [&db](const QString& value) {
        QSqlField field(QString(), QVariant::String);
        field.setValue(value);
        return db.driver()->formatValue(field);
    };
    return "AIRSTRIP_NUMBER=" + literal(number) + " AND AIRPORT_NAME=" + literal(airport);
}

// Rows are filled while the model inserts them (primeInsert): setting cells
// one by one afterwards costs a walk over every pending row per cell.
void insertKeyPointsAtTop(QSqlTableModel* model, const QString& airport, const QString& number,
                          const QVector<osg::Vec3d>& points)
{
    if (points.isEmpty())
        return;
    const int count = points.size();
    auto fill = [&](int row, QSqlRecord& record) {
        const osg::Vec3d& p = points[count - 1 - row];
        auto set = [&record](int column, const QVariant& value) {
            record.setValue(column, value);
            record.setGenerated(column, true);
        };
        set(2, airport);
        set(3, number);
        if (!std::isnan(p.x()))
            for (int i = 0; i < 3; ++i)
                set(4 + i, QString::number(p[i], 'f', 8));
    };
    const QMetaObject::Connection primed = QObject::connect(model, &QSqlTableModel::primeInsert, fill);
    model->insertRows(0, count);
    QObject::disconnect(primed);
}

bool commitInTransaction(QSqlTableModel* model, QString* error)
{
    QSqlDatabase db = model->database();
    db.transaction();
    if (model->submitAll() && db.commit())
        return true;
    if (error)
        *error = model->lastError().text();
    db.rollback();
    model->revertAll();
    return false;
}

} // namespace runwaydesk
