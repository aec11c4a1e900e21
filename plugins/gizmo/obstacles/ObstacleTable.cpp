/*
 * Stores the obstacles of one analysis in a database table of their own, named after the analysis.
 * The constructor checks the name and opens the connection if needed; the operations then go
 * through refuse before touching the table. create has to come first, as the other statements
 * expect the table to exist. Values are bound to placeholders, while the table name, which cannot
 * be bound as an identifier, is inserted through quoted.
 */
#include "ObstacleTable.h"

#include "AnalysisNames.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

namespace gizmo {

// Six significant digits hide the noise of floats widened to double: 0.1f gives "0.1". Large
// values turn to exponent form, 1234567 becoming "1.23457e+06".
QString numberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return QString::fromLatin1(text);
}

const QStringList& queryCaptions()
{
    static const QStringList captions =
        QString("序号,大单位名称,机场名称,机场级别,机场类型,障碍物类别,障碍物名称,建设单位,建设年代,\t\t建设高度,"
                "超高高度,超高属性,所处净空位置,所在净空限制面,距离,坐标:x,坐标:y,坐标:z,面积")
            .simplified()
            .split(',');
    return captions;
}

const QStringList& obstacleCaptions()
{
    static const QStringList captions = [] {
        QStringList trimmed;
        for (const QString& caption : queryCaptions())
            trimmed << caption.trimmed();
        return trimmed;
    }();
    return captions;
}

ObstacleTable::ObstacleTable(QSqlDatabase db, const QString& analysisName)
    : m_db(db), m_name(analysisName + "_table"), m_valid(isValidAnalysisName(analysisName.toStdString()))
{
    // A failed open is not reported here; refuse finds the connection closed on the next
    // operation.
    if (m_valid && m_db.isValid() && !m_db.isOpen())
        m_db.open();
}

QString ObstacleTable::quoted() const
{
    if (m_db.driver())
        return m_db.driver()->escapeIdentifier(m_name, QSqlDriver::TableName);
    return "`" + m_name + "`";
}

// True means the caller must stop. The message cuts the six characters of "_table" to show the
// name as it was given.
bool ObstacleTable::refuse(QString* why) const
{
    if (m_valid && m_db.isOpen())
        return false;
    if (why)
        *why = m_valid ? "数据库未打开" : "分析名称“" + m_name.chopped(6) + "”只能由字母、数字、下划线或汉字组成";
    return true;
}

// Returns false in every case, so callers can report and fail in one expression.
static bool failed(const QSqlQuery& q, QString* why)
{
    if (why)
        *why = q.lastError().text();
    return false;
}

bool ObstacleTable::create(QString* why)
{
    if (refuse(why))
        return false;
    QSqlQuery q(m_db);
    // LIKE copies the column layout of jk_result. A table left from an earlier run is kept by IF
    // NOT EXISTS, so the DELETE is what empties it.
    if (!q.exec("CREATE TABLE IF NOT EXISTS " + quoted() + " LIKE jk_result") || !q.exec("DELETE FROM " + quoted()))
        return failed(q, why);
    return true;
}

bool ObstacleTable::insertObstacle(int id, const QString& unit, const QString& airport, const QString& level,
                                   const QString& type, float buildingHigh, float x, float y, float z, float area,
                                   float ultrahigh, const QString& clusterClass, const QString& position,
                                   int classId, QString* why)
{
    if (refuse(why))
        return false;
    QSqlQuery q(m_db);
    q.prepare("INSERT INTO " + quoted() +
              " (id,unit_name,airport_name,airport_level,airport_class,cluster_class,building_high,Ultrahigh,"
              "jkPosition,centerPt_x,centerPt_y,centerPt_z,Area,class_id) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // Binding is by position, so these 14 values must stay in the order of the column list above.
    const QVariant values[] = {id,
                               unit,
                               airport,
                               level,
                               type,
                               clusterClass,
                               numberText(buildingHigh),
                               numberText(ultrahigh),
                               position,
                               numberText(x),
                               numberText(y),
                               numberText(z),
                               numberText(area),
                               QString::number(classId)};
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() || failed(q, why);
}

bool ObstacleTable::removeRow(int id, QString* why)
{
    if (refuse(why))
        return false;
    QSqlQuery q(m_db);
    q.prepare("DELETE FROM " + quoted() + " WHERE id = ?");
    q.addBindValue(id);
    return q.exec() || failed(q, why);
}

bool ObstacleTable::renameCategories(QString* why)
{
    if (refuse(why))
        return false;
    QSqlQuery classes(m_db);
    if (!classes.exec("select class_name,class_code from class_define"))
        return true; // no categories: nothing to rename
    QSqlQuery update(m_db);
    // Rows are matched by class_id, so running this again after a category's name changes updates
    // them too. The first failing update ends the loop.
    while (classes.next()) {
        update.prepare("UPDATE " + quoted() + " SET cluster_class = ? WHERE class_id = ?");
        update.addBindValue(classes.value(0).toString());
        update.addBindValue(classes.value(1).toInt());
        if (!update.exec())
            return failed(update, why);
    }
    return true;
}

int ObstacleTable::columnCount()
{
    if (refuse(nullptr))
        return -1;
    QSqlQuery q(m_db);
    q.prepare("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE table_schema = DATABASE() AND table_name = ?");
    // Here the name is a compared value, not an identifier, so it is bound unquoted. A missing
    // table counts 0 columns, while -1 means the query could not be run.
    q.addBindValue(m_name);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

QStringList ObstacleTable::rowTexts(int id, int n)
{
    QStringList texts;
    if (refuse(nullptr))
        return texts;
    QSqlQuery q(m_db);
    q.prepare("SELECT * FROM " + quoted() + " WHERE id = ?");
    q.addBindValue(id);
    // An id without a row gives an empty list, the same as a failed query.
    if (q.exec() && q.next())
        for (int i = 0; i < n; ++i)
            texts << q.value(i).toString();
    return texts;
}

int ObstacleTable::nextId(bool* ok)
{
    QSqlQuery q(m_db);
    const bool done = !refuse(nullptr) && q.exec("SELECT MAX(id) FROM " + quoted()) && q.next();
    if (ok)
        *ok = done;
    // MAX over an empty table is NULL, so numbering starts at 1; a highest id of 41 gives 42. A
    // failure also returns 1, and only ok tells the two apart.
    return done && !q.value(0).isNull() ? q.value(0).toInt() + 1 : 1;
}

bool ObstacleTable::appendRows(const QList<QStringList>& rows, QList<int>* ids, QString* why)
{
    if (refuse(why))
        return false;
    // The transaction makes the append all or nothing; the first id is read inside it and then
    // counted up per row.
    if (!m_db.transaction()) {
        if (why)
            *why = m_db.lastError().text();
        return false;
    }
    bool ok = false;
    int id = nextId(&ok);
    QList<int> made;
    QSqlQuery q(m_db);
    for (int r = 0; ok && r < rows.size(); ++r, ++id) {
        ok = q.prepare("INSERT INTO " + quoted() +
                       " (id,unit_name,airport_name,airport_level,airport_class,cluster_class,cluster_name,"
                       "building_unit,building_history,building_high,Ultrahigh,Ultrahigh_attribute,jkPosition,"
                       "jk_plain,distance,centerPt_x,centerPt_y,centerPt_z,Area) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        q.addBindValue(id);
        // Column 0 of a row is ignored in favour of the new id. Short rows yield null strings,
        // which are replaced by empty text so that NULL is not stored.
        for (int c = 1; c < 19; ++c)
            q.addBindValue(rows[r].value(c).isNull() ? QString("") : rows[r].value(c));
        ok = ok && q.exec();
        made << id;
    }
    if (!ok || !m_db.commit()) {
        // The query's own error comes first; if it has none, as when commit fails, the
        // connection's is used. Both are read before the rollback, which could replace them.
        if (why)
            *why = q.lastError().isValid() ? q.lastError().text() : m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    // ids is filled only after the commit, so it never lists rows that were rolled back.
    if (ids)
        *ids = made;
    return true;
}

} // namespace gizmo
