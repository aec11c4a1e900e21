// The inspection core's one path to its MariaDB/MySQL server: one client
// connection (Connector/C), its settings, statements, query results as rows
// of text, statement builders for column-keyed write records and a few
// administration statements. Every failure is thrown as
// mysqlhelper::Ko_MySQL_Exception, whose text starts with the wrapper
// operation in square brackets and ends with the client library's text.
// Not thread-safe: one thread at a time (each worker has its own).
#pragma once

#include "patrolcore/PatrolExport.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct st_mysql;

using RowMap = std::map<std::string, std::string>;

namespace mysqlhelper {

struct PATROL_EXPORT Ko_MySQL_Exception
{
    std::string message;
};

struct PATROL_EXPORT DBConf
{
    std::string host;
    std::string user;
    std::string password;
    std::string dbname;    // empty: a connection to the server alone
    std::string charset = "utf8mb4";  // empty: the client library's default
    int port = 0;          // 0: the client library's default (3306)
    int flag = 0;          // client flags
};

class PATROL_EXPORT Ko_MySQL
{
public:
    enum FT { FT_NUM = 0, FT_STR = 1 };

    class PATROL_EXPORT MysqlRecord
    {
    public:
        explicit MysqlRecord(const RowMap& row) : m_row(row) {}
        // Throws "field '<column>' not exists." for a column the row lacks.
        const std::string& operator[](const std::string& column) const;

    private:
        const RowMap& m_row;
    };

    class PATROL_EXPORT MysqlData
    {
    public:
        std::vector<RowMap>& data() { return m_rows; }
        const std::vector<RowMap>& data() const { return m_rows; }
        uint64_t size() const { return m_rows.size(); }
        MysqlRecord operator[](size_t i) const { return MysqlRecord(m_rows[i]); }

    private:
        std::vector<RowMap> m_rows;
    };

    Ko_MySQL();
    Ko_MySQL(const std::string& host, const std::string& user, const std::string& password,
             const std::string& dbname, const std::string& charset, int port, int flag);
    explicit Ko_MySQL(const DBConf& conf);
    ~Ko_MySQL();
    Ko_MySQL(const Ko_MySQL&) = delete;
    Ko_MySQL& operator=(const Ko_MySQL&) = delete;

    void init(const std::string& host, const std::string& user, const std::string& password,
              const std::string& dbname, const std::string& charset, int port, int flag);
    void init(const DBConf& conf);
    void SetDbname(const std::string& dbname);
    const DBConf& conf() const { return m_conf; }

    // Connects with every setting (the port always; the database when one is
    // set); the connection's character set is utf8mb4.
    void connect();
    // Probes the server without a database; leaves the wrapper unconnected,
    // so the next statement connects in full.
    void connectMysql();
    void disconnect();
    bool GetconectSqlState() const;
    bool GetconectDBState();
    st_mysql* getMysql() { return m_handle; }
    std::string GetcurrentDBname();
    std::string GetcurrentUser();

    // Escapes the exact bytes that will be sent, for use between single quotes.
    std::string escapeString(const std::string& value);
    // A statement that changes data: never sent twice. When the connection
    // is found lost, the wrapper reconnects for the next statement and throws.
    void execute(const std::string& sql);
    // A read: when the server is found gone (2006) or the connection lost
    // (2013), reconnects and sends it once more.
    MysqlData queryRecord(const std::string& sql);

    using WriteRecord = std::map<std::string, std::pair<FT, std::string>>;
    std::string buildInsertSQL(const std::string& table, const WriteRecord& record);
    std::string buildReplaceSQL(const std::string& table, const WriteRecord& record);
    std::string buildUpdateSQL(const std::string& table, const WriteRecord& record, const std::string& where);
    uint64_t insertRecord(const std::string& table, const WriteRecord& record);
    uint64_t replaceRecord(const std::string& table, const WriteRecord& record);
    uint64_t updateRecord(const std::string& table, const WriteRecord& record, const std::string& where);
    uint64_t deleteRecord(const std::string& table, const std::string& where);
    uint64_t newTable(const std::string& table, const std::string& definition);
    uint64_t getRecordCount(const std::string& table, const std::string& where);
    uint64_t getSqlCount(const std::string& condition);
    int getMaxValue(const std::string& table, const std::string& field, const std::string& where);
    bool existRecord(const std::string& sql);
    std::string getVariables(const std::string& name);
    long lastInsertID();
    uint64_t getAffectedRows();
    std::string getLastSQL() const { return m_lastSql; }

    uint64_t newUser(const std::string& user, const std::string& password, const std::string& host);
    // `target` is "*.*" or one database, written "`name`.*" (backticks
    // inside doubled) or "name.*" with a plain name; anything else throws.
    uint64_t grantUser(const std::string& user, const std::string& password, const std::string& host,
                       const std::string& target);
    uint64_t deleteUser(const std::string& user);
    // All privileges on `target` (as grantUser) to an existing account; no
    // password is sent, so the account's own stays.
    uint64_t grantPrivileges(const std::string& user, const std::string& host, const std::string& target);
    uint64_t flshpriv();
    uint64_t newDB(const std::string& name);
    uint64_t useDB(const std::string& name);
    uint64_t deleteDB(const std::string& name);

    // A name between backticks, every backtick inside doubled.
    static std::string quoteName(const std::string& name);

private:
    enum class Kind { Read, Write };
    void send(const std::string& sql, Kind kind, const std::string& shown);
    void freshHandle();

    st_mysql* m_handle = nullptr;
    DBConf m_conf;
    bool m_connected = false;
    bool m_lost = false;  // the connection was found gone: the next statement reconnects
    std::string m_lastSql;
};

} // namespace mysqlhelper

using WriteRecord = mysqlhelper::Ko_MySQL::WriteRecord;
