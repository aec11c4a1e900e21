// The runway side of the records: the airports a user works with, one
// airstrip_info row per (airport, number), the key point filter with values
// quoted by the driver, and the transaction that commits a table model's
// pending edits.
#pragma once

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QString>
#include <QStringList>
#include <QVector>

#include <osg/Vec3d>

namespace runwaydesk {

// A manual-submit table model whose new rows reach the table in multi-row
// INSERT statements when its changes are submitted (a few thousand values
// each), instead of one statement and one round trip per row. Edits and
// removals go as QSqlTableModel sends them; the inserts follow, in row
// order, just before the model reads the table again, all in the caller's
// transaction. A failed insert fails the submission with its error.
class BulkInsertModel : public QSqlTableModel
{
public:
    using QSqlTableModel::QSqlTableModel;
    bool select() override;
    // A reverted row (revertAll after a failed submission) drops the rows
    // held for inserting.
    void revertRow(int row) override;

protected:
    // Holds the row (the model submits rows only from submitAll when it
    // waits for manual submission).
    bool insertRowIntoTable(const QSqlRecord& values) override;

private:
    bool insertPending();

    QVector<QSqlRecord> m_pending;
};

// The airports of the user's unit, then of the units below it, level by
// level (each unit once), each unit's in database order.
QStringList airportNamesForUser(const QSqlDatabase& db, const QString& userName);

// An airstrip_info row; every value is bound as the text typed.
struct RunwayFields
{
    QString number, length, width, airport, ellipsoid, projName, projPath;
    QString lon1, lat1, height1, lon2, lat2, height2, trueNorth, coorSystem;
};

enum class RunwayEntry { Exists, Failed, Added };

// Refuses a pair (airport, number) that is stored already; a count or insert
// that the database refuses gives Failed with its text in `error`.
RunwayEntry addRunway(const QSqlDatabase& db, const RunwayFields& fields, QString* error);

// Deletes runways of an airport with their key points, all in one
// transaction: on any failure nothing is deleted and `error` says why.
bool deleteRunways(QSqlDatabase db, const QString& airport, const QStringList& numbers, QString* error);

// "AIRSTRIP_NUMBER=<number> AND AIRPORT_NAME=<airport>", values quoted by
// the connection's driver.
QString keyPointFilter(const QSqlDatabase& db, const QString& airport, const QString& number);

// Inserts one pending key point row per point at the top of the model in a
// single insertion, as if each had been added at the top in turn: the last
// point ends on row 0. Each row holds the airport (column 2), the runway
// number (3) and X, Y, Z with 8 decimals (4-6); a point with a NaN x leaves
// the coordinates empty for the user to type.
void insertKeyPointsAtTop(QSqlTableModel* model, const QString& airport, const QString& number,
                          const QVector<osg::Vec3d>& points);

// Submits every pending change of the model in one transaction. On failure
// rolls back, drops the pending changes and gives the model's error text.
bool commitInTransaction(QSqlTableModel* model, QString* error);

} // namespace runwaydesk
