/*
 * Keeps named views in the bookmark table and prepares what goes with them: the command text for
 * the main view, the check of a name and the thumbnail file. Writes go through run(), while the
 * reads issue queries of their own; a query that fails leaves its text in m_error. The connection
 * is not opened here, so callers must do that first. Updates and deletes match by name alone, so
 * rows that share a name change together.
 */
#include "BookmarkTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace sightline {

namespace {

// Goes through text with six decimals and back, so 0.12345678 is stored as 0.123457, the same
// digits bookmarkViewText() would print.
double rounded(double v)
{
    return QString::number(v, 'f', 6).toDouble();
}

} // namespace

QString bookmarkViewText(const BookmarkView& v)
{
    QStringList parts;
    // The 'f' format keeps large coordinates out of exponent notation; a range of 1500 becomes
    // "1500.000000".
    for (double value : {v.x, v.y, v.z, v.scale, v.rotation, v.angle})
        parts << QString::number(value, 'f', 6);
    return parts.join(',');
}

QString viewSettingText(const QStringList& fields)
{
    return QStringLiteral("设置三维视点:") + fields.join(',');
}

QString bookmarkNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("请输入视点名称");
    // isLetter() also holds for Chinese characters, so "东门" passes while "3号" is refused.
    if (!name.at(0).isLetter())
        return QStringLiteral("视点名称须以汉字或字母开头，请重新填写。");
    // The name becomes part of a file path in saveThumbnail(), where a slash would lead into
    // another folder.
    for (QChar c : {QChar('/'), QChar('\\'), QChar(':'), QChar(',')})
        if (name.contains(c))
            return QStringLiteral("视点名称不能含有 / \\ : , 等字符，请重新填写。");
    return QString();
}

bool saveThumbnail(const QString& grabFile, const QString& folder, const QString& name)
{
    if (!bookmarkNameProblem(name).isEmpty() || !QFileInfo(grabFile).isFile())
        return false;
    // mkdir() makes a single level, so the parent of the folder must exist already.
    if (!QDir(folder).exists() && !QDir().mkdir(folder))
        return false;
    const QString target = folder + "/" + name + ".bmp";
    if (QFileInfo::exists(target))
        return false;
    return QFile::copy(grabFile, target);
}

// Values fill the question marks from left to right, so their order must follow the SQL: rename()
// passes the new name first, then the old one. A success does not clear m_error, so lastError()
// has meaning only after a call that failed.
bool BookmarkTable::run(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(m_db);
    if (!q.prepare(sql)) {
        m_error = q.lastError().text();
        return false;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

bool BookmarkTable::add(const QString& name, const QString& path, const BookmarkView& v)
{
    // showstate is not set here, so a new row takes the column's default and is listed in the dock
    // only if that is 1.
    return run(QStringLiteral("insert into bookmark (name,path,x,y,z,scale,rotation, angle) values(?,?,?,?,?,?,?,?)"),
               {name, path, rounded(v.x), rounded(v.y), rounded(v.z), rounded(v.scale), rounded(v.rotation),
                rounded(v.angle)});
}

std::vector<BookmarkRow> BookmarkTable::list()
{
    std::vector<BookmarkRow> rows;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("select name,path,showstate from bookmark"))) {
        m_error = q.lastError().text();
        return rows;
    }
    // A NULL showstate reads as 0 through toInt().
    while (q.next())
        rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()});
    return rows;
}

std::vector<BookmarkRow> BookmarkTable::listShown()
{
    std::vector<BookmarkRow> rows;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("select name,path from bookmark where showstate=1"))) {
        m_error = q.lastError().text();
        return rows;
    }
    while (q.next())
        rows.push_back({q.value(0).toString(), q.value(1).toString(), 1});
    return rows;
}

bool BookmarkTable::rename(const QString& from, const QString& to)
{
    return run(QStringLiteral("update bookmark set name=? where name=?"), {to, from});
}

bool BookmarkTable::remove(const QString& name)
{
    return run(QStringLiteral("delete from bookmark where name=?"), {name});
}

bool BookmarkTable::setShowState(const QString& name, int state)
{
    return run(QStringLiteral("update bookmark set showstate=? where name=?"), {state, name});
}

// False means either a failed query or no such name; only the first sets m_error. In both cases
// out is left as it was.
bool BookmarkTable::lookup(const QString& name, BookmarkView& out)
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("select x,y,z,scale,rotation,angle from bookmark where name=?"))) {
        m_error = q.lastError().text();
        return false;
    }
    q.addBindValue(name);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    if (!q.next())
        return false;
    out = {q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(),
           q.value(3).toDouble(), q.value(4).toDouble(), q.value(5).toDouble()};
    return true;
}

} // namespace sightline

namespace sightline {

QStringList BookmarkTable::lookupTexts(const QString& name)
{
    // Filled with six empty texts first, so that every return gives a list of full length: without
    // a match viewSettingText() yields its prefix and ",,,,,".
    QStringList fields{QString(), QString(), QString(), QString(), QString(), QString()};
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("select x,y,z,scale,rotation,angle from bookmark where name=?"))) {
        m_error = q.lastError().text();
        return fields;
    }
    q.addBindValue(name);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return fields;
    }
    while (q.next())
        for (int i = 0; i < 6; ++i)
            fields[i] = q.value(i).toString();
    return fields;
}

} // namespace sightline
