#include "batchinsert.h"

#include <QSqlDriver>
#include <QVariant>

#include <mysql.h>

#include <cstring>
#include <vector>

std::unique_ptr<BatchInsert> BatchInsert::prepare(const QSqlDatabase& db)
{
    // The QMYSQL driver hands out its client handle as a "MYSQL*" variant.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "MYSQL*") != 0)
        return nullptr;
    MYSQL* mysql = *static_cast<MYSQL* const*>(handle.constData());
    if (!mysql)
        return nullptr;
    // Bulk execution: a MariaDB server (not a MySQL one) that offers it.
    unsigned long capabilities = 0, extended = 0;
    if (mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities) != 0 ||
        mariadb_get_infov(mysql, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended) != 0 ||
        (capabilities & CLIENT_MYSQL) || !(extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)))
        return nullptr;
    static const char sql[] = "INSERT INTO pc_users (name, username, password, company, creator, createTime) "
                              "VALUES (?, ?, ?, ?, ?, ?)";
    MYSQL_STMT* statement = mysql_stmt_init(mysql);
    if (!statement)
        return nullptr;
    if (mysql_stmt_prepare(statement, sql, sizeof sql - 1) != 0 ||
        mysql_stmt_param_count(statement) != 6) {
        mysql_stmt_close(statement);
        return nullptr;
    }
    return std::unique_ptr<BatchInsert>(new BatchInsert(statement));
}

BatchInsert::~BatchInsert()
{
    mysql_stmt_close(m_statement);
}

bool BatchInsert::run(const QList<AccountStore::NewUser>& users, const QString& company, const QString& creator,
                      const QDateTime& time)
{
    if (users.isEmpty())
        return true;
    // Bound by column: for each of the five texts an array of pointers and
    // one of lengths, a row each; the time a pointer a row. The texts stay
    // alive until the statement has run.
    const size_t rows = size_t(users.size());
    std::vector<QByteArray> texts;
    texts.reserve(3 * rows + 2);
    for (const AccountStore::NewUser& user : users)
        texts.insert(texts.end(), {user.name.toUtf8(), user.username.toUtf8(), user.stored.toUtf8()});
    texts.push_back(company.toUtf8());
    texts.push_back(creator.toUtf8());
    std::vector<char*> pointers[5];
    std::vector<unsigned long> lengths[5];
    for (int c = 0; c < 5; ++c) {
        pointers[c].resize(rows);
        lengths[c].resize(rows);
        for (size_t r = 0; r < rows; ++r) {
            QByteArray& text = c < 3 ? texts[3 * r + c] : texts[3 * rows + (c - 3)];
            pointers[c][r] = text.data();
            lengths[c][r] = static_cast<unsigned long>(text.size());
        }
    }
    // As the Qt driver binds a QDateTime: local date and time, milliseconds
    // as the fraction (the column keeps whole seconds).
    MYSQL_TIME when;
    std::memset(&when, 0, sizeof when);
    when.year = time.date().year();
    when.month = time.date().month();
    when.day = time.date().day();
    when.hour = time.time().hour();
    when.minute = time.time().minute();
    when.second = time.time().second();
    when.second_part = time.time().msec() * 1000;
    when.time_type = MYSQL_TIMESTAMP_DATETIME;
    std::vector<MYSQL_TIME*> times(rows, &when);

    MYSQL_BIND binds[6];
    std::memset(binds, 0, sizeof binds);
    for (int c = 0; c < 5; ++c) {
        binds[c].buffer_type = MYSQL_TYPE_STRING;
        binds[c].buffer = pointers[c].data();
        binds[c].length = lengths[c].data();
    }
    binds[5].buffer_type = MYSQL_TYPE_DATETIME;
    binds[5].buffer = times.data();
    unsigned int size = static_cast<unsigned int>(rows);
    // Every row stored, or the batch counts as refused.
    return mysql_stmt_attr_set(m_statement, STMT_ATTR_ARRAY_SIZE, &size) == 0 &&
           mysql_stmt_bind_param(m_statement, binds) == 0 && mysql_stmt_execute(m_statement) == 0 &&
           mysql_stmt_affected_rows(m_statement) == rows;
}
