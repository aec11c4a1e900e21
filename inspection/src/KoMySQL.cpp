/*
 * Wraps one MySQL client handle: it keeps the connection settings, connects on demand, builds
 * statements from records and manages users and databases. Every statement goes through send,
 * which opens the connection when needed and repeats a read, but not a change, after the
 * connection was lost. Results are copied into strings, so they outlive the handle. Failures to
 * connect or to run a statement are thrown as Ko_MySQL_Exception. Escaping needs a live
 * connection, so merely building a statement may connect.
 */
#include "patrolcore/KoMySQL.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace mysqlhelper {

namespace {

// mysql_library_init must not run in several threads at once, and mysql_init would otherwise call
// it by itself.
void libraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

Ko_MySQL_Exception error(const std::string& text)
{
    return Ko_MySQL_Exception{text};
}

// Errors after which the connection is gone: the server went away (2006),
// the connection was lost during the statement (2013), or it was killed.
bool connectionLost(unsigned code)
{
    return code == 2006 || code == 2013 || code == ER_CONNECTION_KILLED;
}

} // namespace

// Throws for an unknown column. A NULL in the database does not throw: queryRecord stores it as an
// empty string.
const std::string& Ko_MySQL::MysqlRecord::operator[](const std::string& column) const
{
    const auto it = m_row.find(column);
    if (it == m_row.end())
        throw error("field '" + column + "' not exists.");
    return it->second;
}

// The other constructors delegate to this one, so the handle exists before init stores the
// settings. No connection is opened yet.
Ko_MySQL::Ko_MySQL()
{
    libraryOnce();
    m_handle = mysql_init(nullptr);
}

Ko_MySQL::Ko_MySQL(const std::string& host, const std::string& user, const std::string& password,
                   const std::string& dbname, const std::string& charset, int port, int flag)
    : Ko_MySQL()
{
    init(host, user, password, dbname, charset, port, flag);
}

Ko_MySQL::Ko_MySQL(const DBConf& conf) : Ko_MySQL()
{
    init(conf);
}

Ko_MySQL::~Ko_MySQL()
{
    if (m_handle)
        mysql_close(m_handle);
}

void Ko_MySQL::init(const std::string& host, const std::string& user, const std::string& password,
                    const std::string& dbname, const std::string& charset, int port, int flag)
{
    m_conf = DBConf{host, user, password, dbname, charset, port, flag};
}

void Ko_MySQL::init(const DBConf& conf)
{
    m_conf = conf;
}

// Takes effect at the next connect; an open connection keeps its database.
void Ko_MySQL::SetDbname(const std::string& dbname)
{
    m_conf.dbname = dbname;
}

// Options set on the old handle are lost with it, so they must be set again before connecting.
void Ko_MySQL::freshHandle()
{
    if (m_handle)
        mysql_close(m_handle);
    m_handle = mysql_init(nullptr);
}

// Starts from a fresh handle, since options count only when set before mysql_real_connect.
// m_connected becomes true last: after a throw it is still false, and the next statement tries
// again.
void Ko_MySQL::connect()
{
    disconnect();
    m_lost = false;
    if (!m_handle)
        m_handle = mysql_init(nullptr);
    // The character set is always utf8mb4 (MariaDB's "utf8" holds no
    // four-byte characters); the setting only decides whether it is set.
    if (!m_conf.charset.empty() && mysql_options(m_handle, MYSQL_SET_CHARSET_NAME, "utf8mb4") != 0)
        throw error("Ko_MySQL::connect: mysql_options MYSQL_SET_CHARSET_NAME " + m_conf.charset + ":" +
                    mysql_error(m_handle));
    // In seconds.
    const unsigned timeout = 10;
    mysql_options(m_handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // A null name connects without a default database; the configured flags are then left out as
    // well.
    const char* db = m_conf.dbname.empty() ? nullptr : m_conf.dbname.c_str();
    const unsigned long flags = m_conf.dbname.empty() ? 0 : static_cast<unsigned long>(m_conf.flag);
    // The configured port is passed whether or not a database is named.
    if (!mysql_real_connect(m_handle, m_conf.host.c_str(), m_conf.user.c_str(), m_conf.password.c_str(), db,
                            static_cast<unsigned>(m_conf.port), nullptr, flags))
        throw error(std::string("[Ko_MySQL::connect]: mysql_real_connect: ") + mysql_error(m_handle));
    m_connected = true;
}

// Logs in to the server without naming a database and throws when that fails. m_connected stays
// false, so the next statement goes through connect() with the full settings.
void Ko_MySQL::connectMysql()
{
    freshHandle();
    m_connected = false;
    if (!m_conf.charset.empty())
        mysql_options(m_handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned timeout = 10;
    mysql_options(m_handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (!mysql_real_connect(m_handle, m_conf.host.c_str(), m_conf.user.c_str(), m_conf.password.c_str(), nullptr,
                            static_cast<unsigned>(m_conf.port), nullptr, 0))
        throw error(std::string("[Ko_MySQL::connect]: mysql_real_connect: ") + mysql_error(m_handle));
}

// Closing frees the handle, so a new one is made at once and the object can connect again.
void Ko_MySQL::disconnect()
{
    if (m_handle)
        freshHandle();
    m_connected = false;
}

bool Ko_MySQL::GetconectSqlState() const
{
    return m_connected;
}

bool Ko_MySQL::GetconectDBState()
{
    return m_connected && !GetcurrentDBname().empty();
}

// Reads the client's own field; the server is not asked.
std::string Ko_MySQL::GetcurrentDBname()
{
    const char* db = m_handle ? m_handle->db : nullptr;
    return db ? std::string(db) : std::string();
}

std::string Ko_MySQL::GetcurrentUser()
{
    const char* u = m_handle ? m_handle->user : nullptr;
    return u ? std::string(u) : std::string();
}

// The right escaping depends on the connection's character set, hence the connect, which may
// throw.
std::string Ko_MySQL::escapeString(const std::string& value)
{
    if (!m_connected)
        connect();
    // Worst case: every byte gains a backslash, plus the closing zero. The 4 bytes of it's get a
    // buffer of 9 and normally come back as 5.
    std::string buf(value.size() * 2 + 1, '\0');
    const unsigned long n = mysql_real_escape_string(m_handle, &buf[0], value.data(), value.size());
    buf.resize(n);
    return buf;
}

// sql is what the server gets; shown is what m_lastSql and error messages hold, so a password can
// be masked there.
void Ko_MySQL::send(const std::string& sql, Kind kind, const std::string& shown)
{
    if (!m_connected || m_lost)
        connect();
    m_lastSql = shown;
    if (mysql_real_query(m_handle, sql.data(), sql.size()) == 0)
        return;
    // Saved now because connect() replaces the handle that holds them.
    const unsigned code = mysql_errno(m_handle);
    const std::string text = mysql_error(m_handle);
    if (connectionLost(code)) {
        // A read changes nothing, so it is sent once more on a new connection. A second failure is
        // thrown without another attempt.
        if (kind == Kind::Read) {
            connect();
            m_lastSql = shown;
            if (mysql_real_query(m_handle, sql.data(), sql.size()) == 0)
                return;
            throw error("[Ko_MySQL::execute]: mysql_query: [ " + shown + " ] :" + mysql_error(m_handle));
        }
        // A change may or may not have been applied before the connection
        // went: it is not sent again. The next statement connects afresh.
        m_lost = true;
    }
    throw error("[Ko_MySQL::execute]: mysql_query: [ " + shown + " ] :" + text);
}

// Counts as a change and is not repeated. The text appears in full in m_lastSql and in errors, so
// statements with a password call send directly.
void Ko_MySQL::execute(const std::string& sql)
{
    send(sql, Kind::Write, sql);
}

// The statement may be sent twice, so it must not change data. One that yields no result set
// throws.
Ko_MySQL::MysqlData Ko_MySQL::queryRecord(const std::string& sql)
{
    send(sql, Kind::Read, sql);
    MYSQL_RES* res = mysql_store_result(m_handle);
    if (!res)
        throw error("[Ko_MySQL::queryRecord]: mysql_store_result: " + sql + " : " + mysql_error(m_handle));
    MysqlData out;
    std::vector<std::string> names;
    // Columns are stored by name: when two share one, the later value replaces the earlier. Give
    // them aliases to keep both.
    while (MYSQL_FIELD* f = mysql_fetch_field(res))
        names.emplace_back(f->name, f->name_length);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        // The lengths belong to the current row and are needed because a value may contain zero
        // bytes.
        const unsigned long* lengths = mysql_fetch_lengths(res);
        RowMap map;
        for (size_t i = 0; i < names.size(); ++i)
            map[names[i]] = row[i] ? std::string(row[i], lengths[i]) : std::string();
        out.data().push_back(std::move(map));
    }
    mysql_free_result(res);
    return out;
}

// Fills columns and values in one pass, so their order matches. Text goes in escaped and quoted,
// FT_NUM exactly as given, so the caller must supply a valid number. A number 3 for fid and the
// text a'b for path give the columns `fid`,`path` and the values 3,'a\'b'.
static std::string buildValues(Ko_MySQL& db, const Ko_MySQL::WriteRecord& record, std::string& columns)
{
    std::string values;
    bool first = true;
    for (const auto& item : record) {
        if (!first) {
            columns += ',';
            values += ',';
        }
        first = false;
        columns += '`' + item.first + '`';
        if (item.second.first == Ko_MySQL::FT_NUM)
            values += item.second.second;
        else
            values += '\'' + db.escapeString(item.second.second) + '\'';
    }
    return values;
}

std::string Ko_MySQL::buildInsertSQL(const std::string& table, const WriteRecord& record)
{
    std::string columns;
    const std::string values = buildValues(*this, record, columns);
    return "insert into " + table + " (" + columns + ") values (" + values + ")";
}

std::string Ko_MySQL::buildReplaceSQL(const std::string& table, const WriteRecord& record)
{
    std::string columns;
    const std::string values = buildValues(*this, record, columns);
    return "replace into " + table + " (" + columns + ") values (" + values + ")";
}

// where carries its own keyword, as in "where id=7"; an empty one updates every row. With fid set
// to 3 in table t this gives: update t set `fid`= 3 where id=7.
std::string Ko_MySQL::buildUpdateSQL(const std::string& table, const WriteRecord& record, const std::string& where)
{
    std::string items;
    bool first = true;
    for (const auto& item : record) {
        if (!first)
            items += ',';
        first = false;
        items += '`' + item.first + "`= ";
        if (item.second.first == FT_NUM)
            items += item.second.second;
        else
            items += '\'' + escapeString(item.second.second) + '\'';
    }
    return "update " + table + " set " + items + " " + where;
}

uint64_t Ko_MySQL::insertRecord(const std::string& table, const WriteRecord& record)
{
    execute(buildInsertSQL(table, record));
    return getAffectedRows();
}

// The server counts a replaced row twice, once for the delete and once for the insert, so 2 can
// mean a single record.
uint64_t Ko_MySQL::replaceRecord(const std::string& table, const WriteRecord& record)
{
    execute(buildReplaceSQL(table, record));
    return getAffectedRows();
}

// Rows that already held the new values are not counted, unless the connection flags ask for found
// rows.
uint64_t Ko_MySQL::updateRecord(const std::string& table, const WriteRecord& record, const std::string& where)
{
    execute(buildUpdateSQL(table, record, where));
    return getAffectedRows();
}

// where includes the keyword; an empty one deletes every row.
uint64_t Ko_MySQL::deleteRecord(const std::string& table, const std::string& where)
{
    execute("delete from " + table + " " + where);
    return getAffectedRows();
}

uint64_t Ko_MySQL::newTable(const std::string& table, const std::string& definition)
{
    execute("create table if not exists " + table + " " + definition);
    return getAffectedRows();
}

uint64_t Ko_MySQL::getRecordCount(const std::string& table, const std::string& where)
{
    MysqlData d = queryRecord("select count(*) as num from " + table + " " + where);
    return d.size() ? uint64_t(std::atol(d[0]["num"].c_str())) : 0;
}

// The condition starts with its own "from", since no table is added here.
uint64_t Ko_MySQL::getSqlCount(const std::string& condition)
{
    MysqlData d = queryRecord("select count(*) as num " + condition);
    return d.size() ? uint64_t(std::atol(d[0]["num"].c_str())) : 0;
}

// Sorts descending and takes the first row: 3, 9 and 5 give 9. No rows or a NULL give 0, which
// looks the same as a real maximum of 0.
int Ko_MySQL::getMaxValue(const std::string& table, const std::string& field, const std::string& where)
{
    MysqlData d = queryRecord("select " + field + " as f from " + table + " " + where + " order by f desc limit 1");
    return d.size() ? int(std::atol(d[0]["f"].c_str())) : 0;
}

bool Ko_MySQL::existRecord(const std::string& sql)
{
    return queryRecord(sql).size() > 0;
}

// In a like pattern an underscore matches any character, so the name in the row is compared before
// its value is used. No match gives an empty string.
std::string Ko_MySQL::getVariables(const std::string& name)
{
    MysqlData d = queryRecord("show variables like '" + escapeString(name) + "'");
    if (d.size() == 0 || d[0]["Variable_name"] != name)
        return std::string();
    return d[0]["Value"];
}

// Belongs to the current handle, so ask before another statement or a reconnect.
long Ko_MySQL::lastInsertID()
{
    return long(mysql_insert_id(m_handle));
}

// Refers to the last statement on this handle and must be read right after it.
uint64_t Ko_MySQL::getAffectedRows()
{
    return uint64_t(mysql_affected_rows(m_handle));
}

// Doubling a backtick keeps it part of the name: a`b becomes `a``b`.
std::string Ko_MySQL::quoteName(const std::string& name)
{
    std::string out = "`";
    for (char c : name) {
        out += c;
        if (c == '`')
            out += '`';
    }
    return out + '`';
}

namespace {

// Bytes from 0x80 up are let through so that names in UTF-8 count as plain. The unsigned type
// keeps them in the range isalnum accepts.
bool plainName(const std::string& s)
{
    if (s.empty())
        return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '$' || c >= 0x80))
            return false;
    return true;
}

// "*.*", "`db`.*" (backticks inside doubled) or "db.*" with a plain name;
// anything else is refused, so no text can change the statement.
bool privilegeLevel(const std::string& target, std::string& level)
{
    if (target == "*.*") {
        level = target;
        return true;
    }
    // The shortest form is one character followed by ".*".
    if (target.size() < 3 || target.compare(target.size() - 2, 2, ".*") != 0)
        return false;
    const std::string db = target.substr(0, target.size() - 2);
    if (db.size() >= 2 && db.front() == '`' && db.back() == '`') {
        std::string name;
        // Undoes the doubling between the outer quotes. A backtick must be followed by a second
        // one before the closing quote: `a``b` gives a`b, while `a`b` is refused.
        for (size_t i = 1; i + 1 < db.size(); ++i) {
            if (db[i] == '`') {
                if (i + 2 >= db.size() || db[i + 1] != '`')
                    return false;
                ++i;
            }
            name += db[i];
        }
        if (name.empty())
            return false;
        // Quoted anew from the bare name, so the result has the form quoteName makes.
        level = Ko_MySQL::quoteName(name) + ".*";
        return true;
    }
    if (!plainName(db))
        return false;
    level = Ko_MySQL::quoteName(db) + ".*";
    return true;
}

} // namespace

// The head is built apart so that the logged text can end in '***' in place of the password.
uint64_t Ko_MySQL::newUser(const std::string& user, const std::string& password, const std::string& host)
{
    const std::string head = "create user '" + escapeString(user) + "'@'" + escapeString(host) + "' identified by ";
    send(head + "'" + escapeString(password) + "'", Kind::Write, head + "'***'");
    return getAffectedRows();
}

// The level is checked first; a refused target throws before anything is sent.
uint64_t Ko_MySQL::grantUser(const std::string& user, const std::string& password, const std::string& host,
                             const std::string& target)
{
    std::string level;
    if (!privilegeLevel(target, level))
        throw error("[Ko_MySQL::grantUser]: privilege level refused: " + target);
    const std::string head = "grant all privileges on " + level + " to '" + escapeString(user) + "'@'" +
                             escapeString(host) + "' identified by ";
    send(head + "'" + escapeString(password) + "'", Kind::Write, head + "'***'");
    return getAffectedRows();
}

// Carries no password, so it can go through execute.
uint64_t Ko_MySQL::grantPrivileges(const std::string& user, const std::string& host, const std::string& target)
{
    std::string level;
    if (!privilegeLevel(target, level))
        throw error("[Ko_MySQL::grantPrivileges]: privilege level refused: " + target);
    execute("grant all privileges on " + level + " to '" + escapeString(user) + "'@'" + escapeString(host) + "'");
    return getAffectedRows();
}

uint64_t Ko_MySQL::deleteUser(const std::string& user)
{
    execute("drop user '" + escapeString(user) + "'");
    return getAffectedRows();
}

uint64_t Ko_MySQL::flshpriv()
{
    execute("flush privileges");
    return getAffectedRows();
}

// An existing database is left as it is, including its character set.
uint64_t Ko_MySQL::newDB(const std::string& name)
{
    execute("create database if not exists " + quoteName(name) + " character set utf8mb4");
    return getAffectedRows();
}

// Holds for the current session only. A reconnect selects the database in the settings, so
// SetDbname is what carries a choice across it.
uint64_t Ko_MySQL::useDB(const std::string& name)
{
    execute("use " + quoteName(name));
    return getAffectedRows();
}

// A missing database is not an error.
uint64_t Ko_MySQL::deleteDB(const std::string& name)
{
    execute("drop database if exists " + quoteName(name));
    return getAffectedRows();
}

} // namespace mysqlhelper
