// The import's INSERT into pc_users for many rows at once, run on the
// MariaDB client handle under a QMYSQL connection (Debian's QMYSQL driver is
// built on the same libmariadb this links to): the one-row statement with
// its six bound values, prepared once, executed for a whole batch in one
// request through the server's bulk execution (an array of values bound to
// each placeholder). The server parses one short statement instead of one
// of thousands of values, and the values go out without a Qt variant,
// placeholder name and hash entry each.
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
    // The statement on the connection; null when it is not a MariaDB one,
    // the server has no bulk execution or refuses to prepare it.
    static std::unique_ptr<BatchInsert> prepare(const QSqlDatabase& db);
    ~BatchInsert();
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // Inserts the users with the same company, creator and time; false when
    // the server refused a row (the caller rolls the batch back: rows
    // before the refused one may be stored).
    bool run(const QList<AccountStore::NewUser>& users, const QString& company, const QString& creator,
             const QDateTime& time);

private:
    explicit BatchInsert(st_mysql_stmt* statement) : m_statement(statement) {}

    st_mysql_stmt* m_statement;
};
