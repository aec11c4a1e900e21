// The obstacle result table of one analysis ("<analysis>_table", made like
// jk_result) on the shared connection: creating or emptying it, one row per
// obstacle, deleting by id, renaming categories from class_define, reading
// one row for the query window and appending spreadsheet rows. The table's
// name is quoted by the driver; every value is bound.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace gizmo {

// A number as the table stores it: the C conversion %.6g of the value.
QString numberText(double value);

// The 19 captions of the visible columns, id first, Area last, as the dock
// and the exported workbook show them.
const QStringList& obstacleCaptions();
// The same captions as the query window shows them: its source text is
// whitespace-simplified, so the tabs before 建设高度 leave one blank there.
const QStringList& queryCaptions();

class ObstacleTable
{
public:
    ObstacleTable(QSqlDatabase db, const QString& analysisName);

    // False for a name that is empty or holds anything but letters, digits,
    // "_" and non-ASCII characters (a quote, a blank, a dot): every operation
    // then refuses with a message and touches nothing.
    bool valid() const { return m_valid; }
    // "<analysis>_table", unquoted (the table model's name) and quoted.
    QString name() const { return m_name; }
    QString quoted() const;

    // CREATE TABLE IF NOT EXISTS ... LIKE jk_result, then every row deleted.
    bool create(QString* why = nullptr);
    // One clustered obstacle; the floats as numberText, class_id as text.
    bool insertObstacle(int id, const QString& unit, const QString& airport, const QString& level,
                        const QString& type, float buildingHigh, float x, float y, float z, float area,
                        float ultrahigh, const QString& clusterClass, const QString& position, int classId,
                        QString* why = nullptr);
    bool removeRow(int id, QString* why = nullptr);
    // Every row whose class_id is a class_code of class_define takes its
    // class_name, in the order class_define gives them; stops at the first
    // failing update.
    bool renameCategories(QString* why = nullptr);
    // Columns of the table in the connection's database (0 when it does not
    // exist); -1 when the question fails.
    int columnCount();
    // The first n values of the row with this id as texts (empty: no row).
    QStringList rowTexts(int id, int n);
    // 1 + the largest id (1 for an empty table); the spreadsheet import's
    // first id.
    int nextId(bool* ok = nullptr);
    // Appends rows of 19 texts (positions 1 to 18 are written, position 0 is
    // replaced by new ids from nextId on), all in one transaction: any
    // failing insert rolls every row back. The new ids in *ids.
    bool appendRows(const QList<QStringList>& rows, QList<int>* ids, QString* why = nullptr);

private:
    bool refuse(QString* why) const;

    QSqlDatabase m_db;
    QString m_name;
    bool m_valid = false;
};

} // namespace gizmo
