// The import's multi-row INSERT into pc_users, run on the MariaDB client
// handle under a QMYSQL connection (Debian's QMYSQL driver is built on the
// same libmariadb this links to): prepared once for a number of rows and
// executed again for each batch of that size, every value bound (UTF-8
// strings, the time as a DATETIME, as the Qt driver binds them). Going past
// QSqlQuery saves a placeholder name, a hash entry, a variant and a copy
// per value, which cost more than the server's own work for the row.
#pragma once

#include "accountstore.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <memory>

struct st_mysql_stmt;

class BatchInsert
{
public:
    // The statement for `rows` rows on the connection; null when it is not
    // a MariaDB one or the server refuses to prepare it.
    static std::unique_ptr<BatchInsert> prepare(const QSqlDatabase& db, int rows);
    ~BatchInsert();
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    int rows() const { return m_rows; }
    // Inserts exactly rows() users with the same company, creator and time;
    // false when the statement failed, and then none of them is stored.
    bool run(const QList<AccountStore::NewUser>& users, const QString& company, const QString& creator,
             const QDateTime& time);

private:
    BatchInsert(st_mysql_stmt* statement, int rows) : m_statement(statement), m_rows(rows) {}

    st_mysql_stmt* m_statement;
    int m_rows;
};
