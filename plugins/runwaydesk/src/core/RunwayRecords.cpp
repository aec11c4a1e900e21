/*
 * Reads and writes runways and their key points. Runways are added and deleted with direct
 * statements, while key points go through a table model. insertKeyPointsAtTop queues new rows
 * there, and commitInTransaction submits them. With a BulkInsertModel on manual submit, each new
 * row is first only collected; the select() that ends a successful submitAll then sends the
 * collected rows in multi-row INSERTs, still inside the transaction, and rereads the table.
 */
#include "core/RunwayRecords.h"

#include "core/UnitDirectory.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QVariant>

#include <algorithm>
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
    // The list grows while it is walked, so units found here are searched for their own sub-units
    // in turn. The contains test keeps a cycle from looping forever.
    for (int i = 0; i < units.size(); ++i)
        for (const QString& sub : subUnits(db, units[i]))
            if (!units.contains(sub))
                units << sub;

    QStringList names;
    QSqlQuery airports(db);
    airports.prepare("SELECT NAME FROM airport_info WHERE COMPANY = ?");
    for (const QString& unit : units) {
        // exec() resets the bind position, so the prepared query can take the next unit in the
        // same placeholder.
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
    // A runway number has to be unique only within its airport.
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
    // Fifteen strings bound by position: keep this order in step with the column list above.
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
    // One transaction covers the whole list: if the third runway fails, the first two are restored
    // as well.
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
    // A model filter is raw SQL without placeholders, so the driver has to quote and escape the
    // values.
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
        // The points land in reverse: with three points, rows 0, 1 and 2 take points 2, 1 and 0.
        const osg::Vec3d& p = points[count - 1 - row];
        auto set = [&record](int column, const QVariant& value) {
            record.setValue(column, value);
            // Only fields marked as generated are written by the insert; the others are left to
            // the table's defaults.
            record.setGenerated(column, true);
        };
        set(2, airport);
        set(3, number);
        // NaN in x marks a point without coordinates: its row gets just the airport and number.
        if (!std::isnan(p.x()))
            for (int i = 0; i < 3; ++i)
                set(4 + i, QString::number(p[i], 'f', 8));
    };
    const QMetaObject::Connection primed = QObject::connect(model, &QSqlTableModel::primeInsert, fill);
    model->insertRows(0, count);
    // The lambda refers to locals of this call, so it must not stay connected for later inserts.
    QObject::disconnect(primed);
}

bool BulkInsertModel::insertRowIntoTable(const QSqlRecord& values)
{
    if (editStrategy() != OnManualSubmit)
        return QSqlTableModel::insertRowIntoTable(values);
    // Returning true lets the submit go on although nothing has reached the database yet; errors
    // show up in select().
    m_pending << values;
    return true;
}

bool BulkInsertModel::select()
{
    // A failure here makes submitAll() fail too, which leads commitInTransaction to its rollback.
    if (!m_pending.isEmpty() && !insertPending())
        return false;
    return QSqlTableModel::select();
}

void BulkInsertModel::revertRow(int row)
{
    // Collected records carry no row number, so reverting one row drops them all; left in place,
    // they would be sent by the next select().
    m_pending.clear();
    QSqlTableModel::revertRow(row);
}

// Consecutive rows that set the same columns share statements.
bool BulkInsertModel::insertPending()
{
    const int kValuesPerStatement = 6000;  // well below the server's 65535 placeholders
    QSqlDriver* driver = database().driver();
    const QString table = driver->escapeIdentifier(tableName(), QSqlDriver::TableName);
    const QVector<QSqlRecord> rows = m_pending;
    // Emptied before sending, so that the select() after a failed submission does not send the
    // same rows again.
    m_pending.clear();
    for (int first = 0; first < rows.size();) {
        QStringList columns;
        QVector<int> fields;
        for (int i = 0; i < rows[first].count(); ++i)
            if (rows[first].isGenerated(i)) {
                columns << driver->escapeIdentifier(rows[first].fieldName(i), QSqlDriver::FieldName);
                fields << i;
            }
        // Checks that r sets the same fields in the same order. The final count catches a row that
        // sets fewer: 2, 3 against 2, 3, 4, 5, 6 ends with n = 2, not 5.
        auto sameColumns = [&](const QSqlRecord& r) {
            int n = 0;
            for (int i = 0; i < r.count(); ++i)
                if (r.isGenerated(i) && (n >= fields.size() || fields[n++] != i))
                    return false;
            return n == fields.size();
        };
        // A key point with all five fields set gives 6000 / 5 = 1200 rows per statement. The inner
        // max avoids a division by zero when a row sets nothing.
        const int perStatement = std::max(1, kValuesPerStatement / std::max(1, int(fields.size())));
        int last = first + 1;
        while (last < rows.size() && last - first < perStatement && sameColumns(rows[last]))
            ++last;
        if (fields.isEmpty()) {
            // A row with nothing set: the table's defaults.
            QSqlQuery q(database());
            if (!q.exec("INSERT INTO " + table + " () VALUES ()")) {
                setLastError(q.lastError());
                return false;
            }
            first = last;
            continue;
        }
        QStringList marks, rowsText;
        for (int i = 0; i < columns.size(); ++i)
            marks << "?";
        const QString row = "(" + marks.join(',') + ")";
        for (int r = first; r < last; ++r)
            rowsText << row;
        QSqlQuery q(database());
        if (!q.prepare("INSERT INTO " + table + " (" + columns.join(',') + ") VALUES " + rowsText.join(','))) {
            setLastError(q.lastError());
            return false;
        }
        // Row by row, then field by field, to match the order of the placeholder groups.
        for (int r = first; r < last; ++r)
            for (int i : fields)
                q.addBindValue(rows[r].value(i));
        if (!q.exec()) {
            setLastError(q.lastError());
            return false;
        }
        first = last;
    }
    return true;
}

bool commitInTransaction(QSqlTableModel* model, QString* error)
{
    QSqlDatabase db = model->database();
    db.transaction();
    if (model->submitAll() && db.commit())
        return true;
    if (error)
        *error = model->lastError().text();
    // The rollback has to come before the reread below, or select() would still see the rows being
    // undone.
    db.rollback();
    model->revertAll();
    // Rows a failed submission had already marked as sent stay in the model
    // through revertAll: reading the table again shows what is stored.
    model->select();
    return false;
}

} // namespace runwaydesk
