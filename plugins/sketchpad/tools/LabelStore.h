// The label table "labelpoints" on a connection of the caller's: every
// value travels as a bound parameter, never inside the statement.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace sketchpad {

struct LabelRow
{
    QString name;
    float size = 0.0f;
    QString color;  // "r,g,b,a", 0 to 255
    QString pos;    // "lon,lat,height"
    QString iconname;
    QString groupname;
};

class LabelStore
{
public:
    explicit LabelStore(const QSqlDatabase& db) : m_db(db) {}

    // Rows named `name`; -1 when the query fails (lastError() says why).
    int countNamed(const QString& name);
    // One row; false when the insert fails.
    bool insert(const LabelRow& row);
    // Every row, in the order the server gives them; false when the query fails.
    bool readAll(std::vector<LabelRow>& rows);
    QString lastError() const { return m_error; }

private:
    QSqlDatabase m_db;
    QString m_error;
};

} // namespace sketchpad
