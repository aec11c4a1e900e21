#include "batchinsert.h"

#include <QSqlDriver>
#include <QStringList>
#include <QVariant>

#include <mysql.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kColumns = 6; // name, username, password, company, creator, createTime

} // namespace

std::unique_ptr<BatchInsert> BatchInsert::prepare(const QSqlDatabase& db, int rows)
{
    // The QMYSQL driver hands out its client handle as a "MYSQL*" variant.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (rows < 1 || !handle.isValid() || std::strcmp(handle.typeName(), "MYSQL*") != 0)
        return nullptr;
    MYSQL* mysql = *static_cast<MYSQL* const*>(handle.constData());
    if (!mysql)
        return nullptr;
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values << QStringLiteral("(?, ?, ?, ?, ?, ?)");
    const QByteArray sql =
        ("INSERT INTO pc_users (name, username, password, company, creator, createTime) VALUES " + values.join(", "))
            .toUtf8();
    MYSQL_STMT* statement = mysql_stmt_init(mysql);
    if (!statement)
        return nullptr;
    if (mysql_stmt_prepare(statement, sql.constData(), sql.size()) != 0 ||
        mysql_stmt_param_count(statement) != static_cast<unsigned long>(rows * kColumns)) {
        mysql_stmt_close(statement);
        return nullptr;
    }
    return std::unique_ptr<BatchInsert>(new BatchInsert(statement, rows));
}

BatchInsert::~BatchInsert()
{
    mysql_stmt_close(m_statement);
}

bool BatchInsert::run(const QList<AccountStore::NewUser>& rows, const QString& company, const QString& creator,
                      const QDateTime& time)
{
    if (rows.size() != m_rows)
        return false;
    // The texts stay alive until the statement has run: the binds point
    // into them.
    std::vector<QByteArray> texts;
    texts.reserve(3 * rows.size());
    for (const AccountStore::NewUser& row : rows)
        texts.insert(texts.end(), {row.name.toUtf8(), row.username.toUtf8(), row.stored.toUtf8()});
    const QByteArray companyText = company.toUtf8(), creatorText = creator.toUtf8();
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

    std::vector<MYSQL_BIND> binds(kColumns * rows.size());
    std::memset(binds.data(), 0, binds.size() * sizeof(MYSQL_BIND));
    std::vector<unsigned long> lengths(binds.size());
    auto text = [&](size_t at, const QByteArray& bytes) {
        binds[at].buffer_type = MYSQL_TYPE_STRING;
        binds[at].buffer = const_cast<char*>(bytes.constData());
        binds[at].buffer_length = lengths[at] = static_cast<unsigned long>(bytes.size());
        binds[at].length = &lengths[at];
    };
    for (size_t r = 0; r < size_t(rows.size()); ++r) {
        const size_t at = r * kColumns;
        text(at, texts[3 * r]);
        text(at + 1, texts[3 * r + 1]);
        text(at + 2, texts[3 * r + 2]);
        text(at + 3, companyText);
        text(at + 4, creatorText);
        binds[at + 5].buffer_type = MYSQL_TYPE_DATETIME;
        binds[at + 5].buffer = &when;
        binds[at + 5].buffer_length = sizeof when;
    }
    return mysql_stmt_bind_param(m_statement, binds.data()) == 0 && mysql_stmt_execute(m_statement) == 0;
}
