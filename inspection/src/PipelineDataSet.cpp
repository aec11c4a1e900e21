/*
 * Manages the MySQL side of a project: server and database connections, accounts, table creation,
 * and counting and deleting rows. Tables are addressed by the integer codes of kTables, which
 * supplies both their names and their definitions. A server connection comes first, then connectdb
 * selects a database and sets up its tables. Database exceptions are caught in the methods,
 * printed through report and turned into return values. Current() gives callers the dataset to
 * use, which a worker thread can replace with its own by means of ThreadDatabase.
 */
#include "patrolcore/PipelineDataSet.h"

#include "patrolcore/InspectionServices.h"
#include "patrolcore/ParaSet.h"

#include <algorithm>
#include <cctype>

namespace {

// Stays null on a thread that has installed nothing; Current() then falls back on the data
// manager's dataset.
thread_local PipelineDataSet* t_threadDb = nullptr;

// The columns text is the whole parenthesised definition, ready to follow the table name;
// createtable adds the character set.
struct TableDef
{
    int code;
    const char* name;
    const char* columns;
};

// Every column not null; every table starts with its key.
#define KEY "`id` int not null auto_increment primary key, "
#define NODE "`name` varchar(30) not null, `coor` varchar(50) not null, `kmzstr` text not null, "
// The parent is joined to the text by literal concatenation, so it must be a string literal. Its
// table has to exist before the referring one is created.
#define CASCADE(parent) ", foreign key (`fid`) references `" parent "`(`id`) on delete cascade"
// The codes have gaps, so entries are found by searching, not by index. The cascading keys form
// chains: deleting a management row also takes its site rows and, through them, their station
// rows. Tables without CASCADE keep a plain fid, and the server removes nothing from them when a
// parent goes.
const TableDef kTables[] = {
    {0, "proj", "(" KEY "`name` varchar(30) not null, `dirpath` text not null)"},
    {1, "pipeline", "(" KEY "`name` varchar(30) not null, `coor` varchar(50) not null, `fid` int not null, "
                    "`kmzstr` text not null)"},
    {2, "management", "(" KEY NODE "`fid` int not null" CASCADE("pipeline") ")"},
    {3, "site", "(" KEY NODE "`fid` int not null" CASCADE("management") ")"},
    {4, "specialpolygon", "(" KEY NODE "`polygon` text not null, `fillcolor` varchar(50) not null, "
                          "`bordercolor` varchar(50) not null, `borderwith` int not null, `fillopacity` float not null, "
                          "`attri` text not null, `m_level` int not null, `fid` int not null" CASCADE("management") ")"},
    {5, "station", "(" KEY NODE "`projection` text not null, `fid` int not null" CASCADE("site") ")"},
    {6, "malfunction", "(" KEY NODE "`attri` text not null, `fid` int not null" CASCADE("management") ")"},
    {7, "stationitem", "(" KEY "`obdata` varchar(20) not null, `eopath` text not null, `dsmpath` text not null, "
                       "`dompath` text not null, `diffpath` text not null, `classdiffpath` text not null, "
                       "`comparedata` varchar(20) not null, `fid` int not null)"},
    {12, "polygonitem", "(" KEY "`obdata` varchar(20) not null, `path` text not null, `fid` int not null" CASCADE(
                            "specialpolygon") ")"},
    {16, "specialpoint", "(" KEY "`name` varchar(30) not null, `kmzstr` text not null, `attri` text not null, "
                         "`fid` int not null, `coor` varchar(50) not null)"},
    {17, "specialarea", "(" KEY NODE "`polygon` text not null, `fillcolor` varchar(50) not null, "
                        "`bordercolor` varchar(50) not null, `borderwith` int not null, `fillopacity` float not null, "
                        "`attri` text not null, `fid` int not null)"},
    {28, "surveyarea", "(" KEY "`name` varchar(30) not null, `coor` varchar(50) not null, `fid` int not null, "
                       "`kmzstr` text not null)"},
    {29, "oilstation", "(" KEY NODE "`projection` text not null, `fid` int not null" CASCADE("surveyarea") ")"},
};
#undef KEY
#undef NODE
#undef CASCADE

// Null for an unknown code, which callers have to test.
const TableDef* tableOf(int code)
{
    for (const TableDef& t : kTables)
        if (t.code == code)
            return &t;
    return nullptr;
}

void report(const mysqlhelper::Ko_MySQL_Exception& e)
{
    std::cout << e.message << std::flush;
}

std::string lower(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // the bytes of non-ASCII names can have where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

PipelineDataSet::PipelineDataSet() : mysql(std::make_shared<mysqlhelper::Ko_MySQL>()) {}

bool PipelineDataSet::conncetMySql(std::string host, std::string user, std::string password, int port)
{
    try {
        // The database name is left empty, as this step only reaches the server; connectdb chooses
        // the database later.
        mysql->init(host, user, password, "", "utf8mb4", port, 0);
        mysql->connectMysql();
        return true;
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return false;
    }
}

// Connects to the server when it is not yet connected; false on failure.
static bool ensureServer(PipelineDataSet& ds)
{
    // Quiet value 1 suppresses the message box, because not being connected yet is an expected
    // state here.
    if (ds.GetConncetSqlState(1))
        return true;
    try {
        ds.mysql->connectMysql();
        return true;
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return false;
    }
}

bool PipelineDataSet::createUser(std::string user, std::string password, std::string host)
{
    if (!ensureServer(*this))
        return false;
    try {
        return mysql->newUser(user, password, host) == 0;
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return false;
    }
}

bool PipelineDataSet::grantUser(std::string user, std::string password, std::string host, std::string target)
{
    if (!ensureServer(*this))
        return false;
    try {
        // Zero is the success value. Privileges are flushed only after a grant that worked.
        if (mysql->grantUser(user, password, host, target) != 0)
            return false;
        mysql->flshpriv();
        return true;
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return false;
    }
}

// Leaves either an account with its privileges or, as far as the server allows, none: when
// granting fails, the account just created is dropped again. If createUser itself fails there is
// nothing to undo.
bool PipelineDataSet::createGrantedUser(std::string user, std::string password, std::string host,
                                        std::string target)
{
    if (!createUser(user, password, host))
        return false;
    try {
        mysql->grantPrivileges(user, host, target);
        mysql->flshpriv();
        return true;
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
    }
    try {
        // Runs in its own try block, so a failed drop is only printed and the caller still gets
        // false. User and host are escaped because they stand inside quoted literals.
        mysql->execute("drop user '" + mysql->escapeString(user) + "'@'" + mysql->escapeString(host) + "'");
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
    }
    return false;
}

bool PipelineDataSet::deleteUser(std::string user)
{
    if (!ensureServer(*this))
        return false;
    try {
        return mysql->deleteUser(user) == 0;
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return false;
    }
}

std::string PipelineDataSet::GetCurrentDBname()
{
    return Utf8ToAnsi(mysql->GetcurrentDBname());
}

std::string PipelineDataSet::GetCurrentUser()
{
    return Utf8ToAnsi(mysql->GetcurrentUser());
}

std::vector<std::string> PipelineDataSet::GetDatabases()
{
    std::vector<std::string> names;
    try {
        // Held by name: the rows belong to the result, which a range-for
        // over queryRecord(...).data() would destroy before the first row.
        const mysqlhelper::Ko_MySQL::MysqlData result = mysql->queryRecord("show databases");
        for (const RowMap& row : result.data())
            if (!row.empty())
                names.push_back(row.begin()->second);
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        // A failure gives an empty list, not a partial one.
        names.clear();
    }
    return names;
}

std::vector<std::map<std::string, std::string>> PipelineDataSet::GetUsers()
{
    try {
        // Named in the query: the server reports the table's own column
        // names ("User", "Host") otherwise.
        return mysql->queryRecord("select user as `user`, host as `host` from mysql.user").data();
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return {};
    }
}

bool PipelineDataSet::createdb(std::string name)
{
    // The database name later serves as the project's folder name in ParaSet, so an unsuitable one
    // is refused before the database exists.
    if (!ParaSet::IsFolderName(QString::fromStdString(name))) {
        std::cout << ParaSet::FolderNameRefusal(QString::fromStdString(name)) << std::endl;
        return false;
    }
    if (!ensureServer(*this))
        return false;
    try {
        mysql->newDB(name);
        return true;
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return false;
    }
}

// The name has to be set before connect() uses it, and a failed attempt puts the earlier one back.
// Table creation reports its own errors and does not change the result, so true means connected,
// not that each table is in place.
bool PipelineDataSet::connectdb(std::string name)
{
    const std::string previous = GetCurrentDBname();
    try {
        mysql->SetDbname(name);
        mysql->connect();
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        mysql->SetDbname(previous);
        return false;
    }
    creatalltable();
    return true;
}

bool PipelineDataSet::deletedb(std::string name, int keepConnection)
{
    // Compared in lower case, so "MySQL" is refused just like "mysql". These schemas belong to the
    // server itself.
    const std::string l = lower(name);
    if (l == "mysql" || l == "sys" || l == "information_schema" || l == "performance_schema" ||
        l == "performanace_schema")
        return false;
    if (!ensureServer(*this))
        return false;
    try {
        mysql->deleteDB(name);
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return false;
    }
    // With 0 the connection is closed and the selected name forgotten, so the deleted database is
    // no longer the current one. Other values leave the connection and the name untouched.
    if (keepConnection == 0) {
        mysql->disconnect();
        mysql->SetDbname("");
    }
    return true;
}

static bool stateCheck(bool ok, int quiet, const char* text)
{
    if (ok)
        return true;
    // The box appears only for quiet 0 and on the GUI thread, since Qt widgets may not be used
    // from other threads. Elsewhere the caller learns of the missing connection from the result
    // alone.
    if (quiet == 0 && ptrl::OnGuiThread()) {
        IPTRLContext* ctx = IPTRLContext::Instance();
        ptrl::ShowMessageBox(ctx ? ctx->GetMainWidget() : nullptr, "提示", text, ptrl::Critical, ptrl::OkButton);
    }
    return false;
}

bool PipelineDataSet::GetConncetDBState(int quiet)
{
    return stateCheck(mysql->GetconectDBState(), quiet, "请先链接数据库！");
}

bool PipelineDataSet::GetConncetSqlState(int quiet)
{
    return stateCheck(mysql->GetconectSqlState(), quiet, "请先链接服务器！");
}

// Runs on each successful connectdb, so it also meets projects whose tables exist already.
// createtable catches its own exceptions, so one failing table does not stop those after it.
void PipelineDataSet::creatalltable()
{
    // Parents before the tables that refer to them; the oilfield tables too,
    // since the oilfield window reads and writes them.
    for (int code : {0, 1, 2, 3, 4, 5, 12, 6, 16, 17, 7, 28, 29})
        createtable(code);
    // Observations belong to a station or to an oilfield station (fid), so
    // a project made when they could only belong to a station loses that key.
    try {
        // database() limits the search to the selected schema, and the alias k fixes the column
        // label that the loop looks up.
        const auto keys = mysql->queryRecord(
            "select constraint_name as k from information_schema.table_constraints where table_schema=database() "
            "and table_name='stationitem' and constraint_type='FOREIGN KEY'");
        // Once the keys are gone the result is empty and nothing is altered, so the step can be
        // repeated on each connect.
        for (size_t i = 0; i < keys.size(); ++i)
            mysql->execute("alter table stationitem drop foreign key " +
                           mysqlhelper::Ko_MySQL::quoteName(keys[i]["k"]));
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
    }
}

// Returns 0 for an unknown code and -1 when the server refuses; otherwise the value newTable gave.
int PipelineDataSet::createtable(int code)
{
    const TableDef* t = tableOf(code);
    if (!t)
        return 0;
    try {
        return int(mysql->newTable(t->name, std::string(t->columns) + " default charset=utf8mb4"));
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return -1;
    }
}

std::string PipelineDataSet::Gettablename(int code)
{
    const TableDef* t = tableOf(code);
    return t ? t->name : std::string();
}

// Unknown tables and failed queries both give -1, which keeps them apart from 0, a count without
// matches.
int PipelineDataSet::Getcount(std::string where, int code)
{
    const std::string table = Gettablename(code);
    if (table.empty())
        return -1;
    try {
        return int(mysql->getRecordCount(table, where));
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return -1;
    }
}

namespace {

// The station ids (long-pipeline or oilfield) a node of this table is or
// holds, as a subquery; empty for tables without stations below them.
std::string stationsOf(int id, int code)
{
    // Each level above the station adds one join. Code 2 with id 7 gives "select s.id from station
    // s join site t on s.fid=t.id where t.fid=7", the stations of all sites under management 7.
    const std::string n = IntToString(id);
    switch (code) {
    case 5:
    case 29:
        // The node is itself the station, so no table is read: id 12 gives "select 12 as id". The
        // alias is needed because delete_node selects a column named id from this subquery.
        return "select " + n + " as id";
    case 3:
        return "select id from station where fid=" + n;
    case 2:
        return "select s.id from station s join site t on s.fid=t.id where t.fid=" + n;
    case 1:
        return "select s.id from station s join site t on s.fid=t.id join management m on t.fid=m.id where m.fid=" + n;
    case 28:
        return "select id from oilstation where fid=" + n;
    default:
        return std::string();
    }
}

} // namespace

// For a station or a node above one, the observations are deleted first, while the stations can
// still be looked up, and then the node, whose cascading keys clear the tables below. True means
// that no statement failed, not that a row with this id existed.
bool PipelineDataSet::delete_node(int id, int code)
{
    const std::string table = Gettablename(code);
    if (table.empty())
        return false;
    // A node's observations go with it, whole or not at all: they refer to
    // their station by fid without a key (the two station tables share
    // them), the other children by their cascading keys.
    const std::string stations = stationsOf(id, code);
    try {
        // A single delete needs no transaction.
        if (stations.empty()) {
            mysql->deleteRecord(table, "where id=" + IntToString(id));
            return true;
        }
        mysql->execute("start transaction");
        try {
            // the subquery is read before its rows go
            mysql->deleteRecord("stationitem", "where fid in (select id from (" + stations + ") owners)");
            mysql->deleteRecord(table, "where id=" + IntToString(id));
            mysql->execute("commit");
        } catch (const mysqlhelper::Ko_MySQL_Exception&) {
            try {
                mysql->execute("rollback");
            } catch (const mysqlhelper::Ko_MySQL_Exception&) {
                // a lost connection has rolled back already
            }
            // Passes the first error on to the outer handler, which prints it and returns false;
            // an error of the rollback itself is dropped.
            throw;
        }
        return true;
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        report(e);
        return false;
    }
}

// Only the settings are carried over, not the open connection. Connecting is a separate step left
// to the caller.
PipelineDataSet PipelineDataSet::ForOwnThread() const
{
    PipelineDataSet own;
    own.mysql->init(mysql->conf());
    return own;
}

// The thread's own dataset wins, so code deep inside a worker's job reaches that worker's
// connection without having it passed down. The result can be null when the context, the manager
// or the dataset is absent.
PipelineDataSet* PipelineDataSet::Current()
{
    if (t_threadDb)
        return t_threadDb;
    IPTRLContext* ctx = IPTRLContext::Instance();
    IDataManager* dm = ctx ? ctx->GetDatasetManager() : nullptr;
    return dm ? dynamic_cast<PipelineDataSet*>(dm->GetDataset(PipelineDataSetType)) : nullptr;
}

// Gives the quiet argument for the state checks: 0 on the GUI thread, where a message may be
// shown, and 1 elsewhere.
int PipelineDataSet::QuietHere()
{
    return ptrl::OnGuiThread() ? 0 : 1;
}

// The earlier pointer is remembered, so nested objects restore one another in reverse order. The
// dataset is borrowed and must outlive this object, which has to be destroyed on the thread that
// created it.
ThreadDatabase::ThreadDatabase(PipelineDataSet* db) : m_previous(t_threadDb)
{
    t_threadDb = db;
}

ThreadDatabase::~ThreadDatabase()
{
    t_threadDb = m_previous;
}
