/*
 * Stores and reads label rows through short-lived queries on the connection passed in. A failing
 * call copies the query's error text into m_error and reports failure through its return value.
 * Success does not reset m_error, so it means something only right after a failure. Colour and
 * position pass through as plain text, without parsing.
 */
#include "LabelStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace sketchpad {

int LabelStore::countNamed(const QString& name)
{
    QSqlQuery query(m_db);
    query.prepare("select count(*) from labelpoints where name = ?");
    query.addBindValue(name);
    if (!query.exec() || !query.next()) {
        m_error = query.lastError().text();
        return -1;
    }
    return query.value(0).toInt();
}

bool LabelStore::insert(const LabelRow& row)
{
    QSqlQuery query(m_db);
    query.prepare("insert into labelpoints (name,size,color,pos,iconname,groupname)values(?,?,?,?,?,?)");
    // Values bind by position, so these calls must keep the order of the column list above.
    query.addBindValue(row.name);
    query.addBindValue(row.size);
    query.addBindValue(row.color);
    query.addBindValue(row.pos);
    query.addBindValue(row.iconname);
    query.addBindValue(row.groupname);
    if (!query.exec()) {
        m_error = query.lastError().text();
        return false;
    }
    return true;
}

// Appends to rows without clearing them first, so a caller wanting only the table's content passes
// an empty vector.
bool LabelStore::readAll(std::vector<LabelRow>& rows)
{
    QSqlQuery query(m_db);
    if (!query.exec("select name,size,color,pos,iconname, groupname from labelpoints")) {
        m_error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        LabelRow row;
        row.name = query.value(0).toString();
        row.size = query.value(1).toFloat();
        row.color = query.value(2).toString();
        row.pos = query.value(3).toString();
        row.iconname = query.value(4).toString();
        row.groupname = query.value(5).toString();
        rows.push_back(row);
    }
    return true;
}

} // namespace sketchpad
