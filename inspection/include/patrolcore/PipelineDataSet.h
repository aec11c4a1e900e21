// Dataset 0: the inspection database on a MariaDB/MySQL server (one
// database per project, thirteen tables) and the record templates that read
// and write every inspection record through it. Errors of the wrapper are
// caught here, written to standard output and turned into false, -1 or an
// empty list.
#pragma once

#include "patrolcore/IPTRLContext.h"
#include "patrolcore/KoMySQL.h"
#include "patrolcore/KoText.h"

#include <iostream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class Ko_Proj;

class PATROL_EXPORT PipelineDataSet : public IDataset
{
public:
    PipelineDataSet();
    // Copies share the connection.
    PipelineDataSet(const PipelineDataSet&) = default;
    PipelineDataSet& operator=(const PipelineDataSet&) = default;

    void Destroy() override {}
    KoDataType Type() override { return PipelineDataSetType; }

    // Server connection without a database (the port is passed: 0 means the
    // client library's default).
    bool conncetMySql(std::string host, std::string user, std::string password, int port = 0);
    bool createUser(std::string user, std::string password, std::string host);
    // `target`: "*.*" or one database ("`name`.*" or "name.*").
    bool grantUser(std::string user, std::string password, std::string host, std::string target);
    bool deleteUser(std::string user);
    // A new account: CREATE USER (false when it exists: its password is
    // never replaced), then all privileges on `target` without the
    // password, then the privilege tables reloaded. A refused grant drops
    // the account again. The password never reaches standard output.
    bool createGrantedUser(std::string user, std::string password, std::string host, std::string target);
    std::string GetCurrentDBname();
    std::string GetCurrentUser();
    std::vector<std::string> GetDatabases();
    std::vector<std::map<std::string, std::string>> GetUsers();
    // The project's name is also its folder's (ParaSet): a name that is not
    // a plain folder name (ParaSet::IsFolderName) is refused before anything
    // is sent, with the reason on standard output.
    bool createdb(std::string name);
    // Selects a database and creates all thirteen tables in it.
    bool connectdb(std::string name);
    // Refuses "mysql", "sys", "information_schema" and "performance_schema"
    // in any letter case (and the misspelt "performanace_schema").
    bool deletedb(std::string name, int keepConnection);
    bool GetConncetDBState(int quiet);
    bool GetConncetSqlState(int quiet);
    void creatalltable();
    int createtable(int code);
    static std::string Gettablename(int code);
    int Getcount(std::string where, int code);
    // Deletes the one row with that id; the cascades take its children, and
    // the observations of the stations or oilfield stations it is or holds
    // go in the same transaction.
    bool delete_node(int id, int code);

    // A dataset with its own connection and the same settings, for a worker
    // thread: the workers never share the GUI thread's connection.
    PipelineDataSet ForOwnThread() const;
    // The dataset that record look-ups on this thread use: the one a worker
    // installed with ThreadDatabase, else the context's dataset 0 (or null).
    static PipelineDataSet* Current();
    // Quiet argument of the state checks for this thread (workers never
    // open a message box).
    static int QuietHere();

    template <typename T>
    bool QueryNode(std::string where, int code, T& record);
    template <typename T>
    bool QueryNodes(std::string where, int code, std::vector<T>& records);
    template <typename T>
    bool AddNode(T& record, int code);
    template <typename T>
    bool AddItem(T& item, int code);
    template <typename T>
    bool UpdateNode(T& record, int code);
    template <typename T>
    bool DeleteItemByDate(Ko_Time date, T& owner, int code);

    std::shared_ptr<mysqlhelper::Ko_MySQL> mysql;

private:
    // Runs `work` on the table of `code`: false without a table, and false
    // with the wrapper's text on standard output when it throws.
    template <typename F>
    bool onTable(int code, F work);
};

// While it lives, record look-ups on this thread use `db` (a worker's own
// connection) instead of the context's.
class PATROL_EXPORT ThreadDatabase
{
public:
    explicit ThreadDatabase(PipelineDataSet* db);
    ~ThreadDatabase();
    ThreadDatabase(const ThreadDatabase&) = delete;
    ThreadDatabase& operator=(const ThreadDatabase&) = delete;

private:
    PipelineDataSet* m_previous;
};

template <typename F>
bool PipelineDataSet::onTable(int code, F work)
{
    const std::string table = Gettablename(code);
    if (table.empty())
        return false;
    try {
        return work(table);
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        std::cout << e.message << std::flush;
        return false;
    }
}

template <typename T>
bool PipelineDataSet::QueryNode(std::string where, int code, T& record)
{
    record.type = code;
    return onTable(code, [&](const std::string& table) {
        mysqlhelper::Ko_MySQL::MysqlData rows = mysql->queryRecord("select * from " + table + " " + where);
        if (rows.size() == 0)
            return false;
        record.type = code;
        record.init_from_sqldata(rows.data()[0]);
        return true;
    });
}

template <typename T>
bool PipelineDataSet::QueryNodes(std::string where, int code, std::vector<T>& records)
{
    return onTable(code, [&](const std::string& table) {
        mysqlhelper::Ko_MySQL::MysqlData rows = mysql->queryRecord("select * from " + table + " " + where);
        if (rows.size() == 0)
            return false;
        records.resize(rows.data().size());
        for (size_t i = 0; i < rows.data().size(); ++i) {
            records[i].type = code;
            records[i].init_from_sqldata(rows.data()[i]);
        }
        return true;
    });
}

template <typename T>
bool PipelineDataSet::AddNode(T& record, int code)
{
    return onTable(code, [&](const std::string& table) {
        if constexpr (!std::is_same<T, Ko_Proj>::value) {
            const int n = Getcount("where name='" + mysql->escapeString(record.name) + "' and fid=" +
                                       IntToString(record.fid),
                                   code);
            if (n > 0) {
                std::cout << "repeat" << std::endl;
                return false;
            }
        }
        WriteRecord w;
        record.evalute_record(w);
        mysql->insertRecord(table, w);
        return true;
    });
}

template <typename T>
bool PipelineDataSet::AddItem(T& item, int code)
{
    return onTable(code, [&](const std::string& table) {
        const int n = Getcount("where obdata='" + Ko_Time::ToString(item.obdata) + "' and fid=" + IntToString(item.fid),
                               code);
        if (n > 0) {
            std::cout << "repeat" << std::endl;
            return false;
        }
        WriteRecord w;
        item.evalute_record(w);
        mysql->insertRecord(table, w);
        return true;
    });
}

template <typename T>
bool PipelineDataSet::UpdateNode(T& record, int code)
{
    return onTable(code, [&](const std::string& table) {
        WriteRecord w;
        record.evalute_record(w);
        mysql->updateRecord(table, w, "where id=" + IntToString(record.id));
        return true;
    });
}

template <typename T>
bool PipelineDataSet::DeleteItemByDate(Ko_Time date, T& owner, int code)
{
    return onTable(code, [&](const std::string& table) {
        mysql->deleteRecord(table, "where obdata='" + Ko_Time::ToString(date) + "' and fid=" + IntToString(owner.id));
        return true;
    });
}
