/*
 * Turns database rows into reference-counted records and back, one SQL statement per call, over a
 * single SQLite connection. Each public method of the manager takes the mutex in Impl before it
 * touches the connection or the error text, so the Impl helpers assume the lock is already held. A
 * file has to be opened first; until then ready() turns queries and updates away. After that a
 * call prepares a Statement, binds its values, steps it, and copies the columns out by position.
 * Statements are declared after the lock guard, so they are finalized before the lock is released.
 */
#include <objectdb/DBManage.h>
#include <objectdb/Schema.h>

#include <compat/textcodec.h>

#include <sqlite3.h>

#include <climits>
#include <mutex>

namespace DBManage {

namespace {

// A prepared statement that finalizes itself.
class Statement
{
public:
    // When the SQL cannot be compiled, m_stmt stays null and the reason remains in the connection,
    // where fail() picks it up. Callers therefore test the object before they bind or step.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

    // Parameters count from 1, whereas the column readers below count from 0.
    void bind(int i, int v) { sqlite3_bind_int(m_stmt, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(m_stmt, i, v); }
    // SQLITE_TRANSIENT makes SQLite take its own copy, so callers may pass temporaries. An empty
    // string binds as empty text, not as NULL, which the NOT NULL columns would refuse.
    void bind(int i, const std::string& v) { sqlite3_bind_text(m_stmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void bindBlob(int i, const std::string& v) { sqlite3_bind_blob(m_stmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }

    int columnInt(int i) const { return sqlite3_column_int(m_stmt, i); }
    double columnDouble(int i) const { return sqlite3_column_double(m_stmt, i); }
    std::string columnText(int i) const
    {
        // The pointer is fetched before the size, the order SQLite advises for this pair. It is
        // null for NULL and for a zero-length blob, and both come back as an empty string.
        const void* p = sqlite3_column_blob(m_stmt, i);
        return p ? std::string(static_cast<const char*>(p), size_t(sqlite3_column_bytes(m_stmt, i))) : std::string();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

struct SQLiteDBManager::Impl
{
    // Not recursive: a public method that called another public method while holding it would
    // deadlock.
    mutable std::mutex lock;
    sqlite3* db = nullptr;
    // Cleared only by open(), so a later successful call leaves the text of an earlier failure in
    // place.
    std::string error;

    void close()
    {
        // The v2 form tolerates statements that are not finalized yet. open() relies on this: its
        // failure paths close while the local Statement still exists, and SQLite frees the
        // connection once that is finalized.
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }

    bool fail(const std::string& what)
    {
        // SQLite's message is appended only while a connection exists, so call this before close()
        // and before any other SQLite call that would replace the message.
        error = what + (db ? std::string(": ") + sqlite3_errmsg(db) : std::string());
        return false;
    }

    bool open(const std::string& path, bool create)
    {
        close();
        error.clear();
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            // A failed open normally still leaves a handle, which supplies the message here and
            // must then be closed.
            fail("cannot open object database \"" + path + "\"");
            close();
            return false;
        }
        // Waits up to 5000 ms for another connection's lock; set before the tables are created so
        // that this step waits too.
        sqlite3_busy_timeout(db, 5000);
        if (create && sqlite3_exec(db, Schema::kCreateTables, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail("cannot create the tables of \"" + path + "\"");
            close();
            return false;
        }
        // SQLite reads the file lazily, so a file of some other format can pass the open and be
        // noticed only when a statement is prepared.
        Statement s(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (?, ?, ?)");
        if (!s) {
            fail("\"" + path + "\" is not a database");
            close();
            return false;
        }
        s.bind(1, std::string(Schema::kEnterTable));
        s.bind(2, std::string(Schema::kQuadTreeTable));
        s.bind(3, std::string(Schema::kShowObjTable));
        // All three names must be present: a file with two of them counts 2 and is refused, while
        // additional tables do not matter.
        if (sqlite3_step(s.get()) != SQLITE_ROW || s.columnInt(0) != 3) {
            fail("\"" + path + "\" is not an object database (its tables are missing)");
            close();
            return false;
        }
        return true;
    }

    bool ready()
    {
        if (db)
            return true;
        error = "no object database is open";
        return false;
    }

    // Runs a write statement to its end.
    bool done(Statement& s, const char* what)
    {
        if (sqlite3_step(s.get()) != SQLITE_DONE)
            return fail(what);
        return true;
    }
};

SQLiteDBManager::SQLiteDBManager() : d(new Impl()) {}

SQLiteDBManager::~SQLiteDBManager()
{
    // Impl has no destructor of its own, so the connection has to be closed here.
    d->close();
}

bool SQLiteDBManager::ReadSQLiteDBFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(d->lock);
    return d->open(compat::NativePath(path), false);
}

bool SQLiteDBManager::CreateSQLiteDBFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(d->lock);
    return d->open(compat::NativePath(path), true);
}

void SQLiteDBManager::Close()
{
    std::lock_guard<std::mutex> lock(d->lock);
    d->close();
}

bool SQLiteDBManager::isOpen() const
{
    std::lock_guard<std::mutex> lock(d->lock);
    return d->db != nullptr;
}

std::string SQLiteDBManager::lastError() const
{
    std::lock_guard<std::mutex> lock(d->lock);
    return d->error;
}

namespace {

// The new record has no reference yet; the caller must put it straight into an osg::ref_ptr.
// Positions follow the column order of both enterprise SELECTs.
EnterProperty* readEnter(const Statement& s)
{
    EnterProperty* e = new EnterProperty();
    e->m_ID = s.columnInt(0);
    e->m_Name = s.columnText(1);
    e->m_RootTileID = s.columnInt(2);
    e->m_Type = s.columnInt(3);
    return e;
}

} // namespace

bool SQLiteDBManager::ReadEnterProperty()
{
    std::lock_guard<std::mutex> lock(d->lock);
    // Emptied before the check, so a call without an open file leaves no records of a previous
    // one.
    m_EnterPropertyVec.clear();
    if (!d->ready())
        return false;
    Statement s(d->db, "SELECT ID, Name, RootTileID, Type FROM EnterProperty ORDER BY ID");
    if (!s)
        return d->fail("cannot read the enterprises");
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        m_EnterPropertyVec.push_back(readEnter(s));
    // The loop ends on any code but SQLITE_ROW; only SQLITE_DONE means the list is complete. After
    // an error the rows read so far stay in the vector.
    return rc == SQLITE_DONE || d->fail("cannot read the enterprises");
}

osg::ref_ptr<EnterProperty> SQLiteDBManager::EnterQueryInfo(int id)
{
    std::lock_guard<std::mutex> lock(d->lock);
    if (!d->ready())
        return nullptr;
    Statement s(d->db, "SELECT ID, Name, RootTileID, Type FROM EnterProperty WHERE ID = ?");
    if (!s) {
        d->fail("cannot read enterprise");
        return nullptr;
    }
    s.bind(1, id);
    return sqlite3_step(s.get()) == SQLITE_ROW ? readEnter(s) : nullptr;
}

bool SQLiteDBManager::EnterUpdateInfo(const EnterProperty* r)
{
    std::lock_guard<std::mutex> lock(d->lock);
    if (!r) {
        // Set directly, because fail() would append an SQLite message that has nothing to do with
        // a null argument.
        d->error = "no enterprise record";
        return false;
    }
    if (!d->ready())
        return false;
    Statement s(d->db, "INSERT OR REPLACE INTO EnterProperty (ID, Name, RootTileID, Type) VALUES (?, ?, ?, ?)");
    if (!s)
        return d->fail("cannot store enterprise");
    // Id 0, the default of a new record, is stored as row 0 and replaces what is there; SQLite
    // does not assign a fresh id for it.
    s.bind(1, r->m_ID);
    s.bind(2, r->m_Name);
    s.bind(3, r->m_RootTileID);
    s.bind(4, r->m_Type);
    return d->done(s, "cannot store enterprise");
}

osg::ref_ptr<QuadTreeProperty> SQLiteDBManager::QuadTreeQueryInfo(int id)
{
    std::lock_guard<std::mutex> lock(d->lock);
    if (!d->ready())
        return nullptr;
    Statement s(d->db, "SELECT ID, EnterID, Center, Width, Height, Range, ChildIDs, ObjIDs FROM QuadTreeProperty "
                       "WHERE ID = ?");
    if (!s) {
        d->fail("cannot read quadtree node");
        return nullptr;
    }
    s.bind(1, id);
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return nullptr;
    osg::ref_ptr<QuadTreeProperty> q = new QuadTreeProperty();
    q->m_ID = s.columnInt(0);
    q->m_EnterID = s.columnInt(1);
    q->m_Center = s.columnText(2);
    q->m_Width = s.columnDouble(3);
    q->m_Height = s.columnDouble(4);
    q->m_Range = s.columnDouble(5);
    // Both id lists are handed over as raw text; splitting them is left to the caller.
    q->m_ChildIDs = s.columnText(6);
    q->m_ObjIDs = s.columnText(7);
    return q;
}

bool SQLiteDBManager::QuadTreeUpdateInfo(const QuadTreeProperty* r)
{
    std::lock_guard<std::mutex> lock(d->lock);
    if (!r) {
        d->error = "no quadtree record";
        return false;
    }
    if (!d->ready())
        return false;
    // The whole row is replaced, so to change one field, query the node, alter it and store it
    // again.
    Statement s(d->db, "INSERT OR REPLACE INTO QuadTreeProperty (ID, EnterID, Center, Width, Height, Range, ChildIDs, "
                       "ObjIDs) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (!s)
        return d->fail("cannot store quadtree node");
    s.bind(1, r->m_ID);
    s.bind(2, r->m_EnterID);
    s.bind(3, r->m_Center);
    s.bind(4, r->m_Width);
    s.bind(5, r->m_Height);
    s.bind(6, r->m_Range);
    s.bind(7, r->m_ChildIDs);
    s.bind(8, r->m_ObjIDs);
    return d->done(s, "cannot store quadtree node");
}

namespace {

// The trailing space separates the table name from the WHERE that callers append. readShowObj()
// depends on this column order.
const char* const showObjColumns = "SELECT ID, EnterID, Name, Visible, Attribute, Reserved1, Reserved2, Reserved3, "
                                   "Radius, X, Y, Z, LodType FROM ShowObjProperty ";

osg::ref_ptr<ShowObjProperty> readShowObj(const Statement& s)
{
    osg::ref_ptr<ShowObjProperty> o = new ShowObjProperty();
    o->m_ID = s.columnInt(0);
    o->m_EnterID = s.columnInt(1);
    o->m_Name = s.columnText(2);
    o->m_Visible = s.columnInt(3);
    // The bytes are read unconverted from the column and become UTF-8 here; ShowObjUpdateInfo()
    // does the reverse.
    o->m_Attribute = compat::LocalToUtf8(s.columnText(4));
    // Columns 5, 6 and 7, which puts the radius at 8.
    for (int i = 0; i < 3; ++i)
        o->m_Reserved[i] = s.columnDouble(5 + i);
    o->m_Radius = s.columnDouble(8);
    o->m_X = s.columnDouble(9);
    o->m_Y = s.columnDouble(10);
    o->m_Z = s.columnDouble(11);
    o->m_LodType = s.columnInt(12);
    return o;
}

} // namespace

osg::ref_ptr<ShowObjProperty> SQLiteDBManager::ShowObjQueryInfo(int id)
{
    std::lock_guard<std::mutex> lock(d->lock);
    if (!d->ready())
        return nullptr;
    Statement s(d->db, (std::string(showObjColumns) + "WHERE ID = ?").c_str());
    if (!s) {
        d->fail("cannot read object");
        return nullptr;
    }
    s.bind(1, id);
    return sqlite3_step(s.get()) == SQLITE_ROW ? readShowObj(s) : nullptr;
}

osg::ref_ptr<ShowObjProperty> SQLiteDBManager::ShowObjQueryInfoByName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(d->lock);
    if (!d->ready())
        return nullptr;
    // The column compares bytes (SQLite's BINARY collation): no case folding.
    Statement s(d->db, (std::string(showObjColumns) + "WHERE Name = ? ORDER BY ID LIMIT 1").c_str());
    if (!s) {
        d->fail("cannot read object");
        return nullptr;
    }
    // An empty name is not special: it finds the lowest-id object whose name is empty.
    s.bind(1, name);
    return sqlite3_step(s.get()) == SQLITE_ROW ? readShowObj(s) : nullptr;
}

bool SQLiteDBManager::ShowObjDelInfo(int id)
{
    std::lock_guard<std::mutex> lock(d->lock);
    if (!d->ready())
        return false;
    // Removes only the object's row; quadtree nodes that list the id in ObjIDs keep it.
    Statement s(d->db, "DELETE FROM ShowObjProperty WHERE ID = ?");
    if (!s)
        return d->fail("cannot delete object");
    s.bind(1, id);
    if (!d->done(s, "cannot delete object"))
        return false;
    // A DELETE that matches no row still finishes normally, so the change count tells the cases
    // apart. It must be read before another write runs on this connection.
    if (sqlite3_changes(d->db) == 0) {
        d->error = "no object " + std::to_string(id);
        return false;
    }
    return true;
}

bool SQLiteDBManager::ShowObjUpdateInfo(const ShowObjProperty* r)
{
    std::lock_guard<std::mutex> lock(d->lock);
    if (!r) {
        d->error = "no object record";
        return false;
    }
    if (!d->ready())
        return false;
    Statement s(d->db, "INSERT OR REPLACE INTO ShowObjProperty (ID, EnterID, Name, Visible, Attribute, Reserved1, "
                       "Reserved2, Reserved3, Radius, X, Y, Z, LodType) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!s)
        return d->fail("cannot store object");
    s.bind(1, r->m_ID);
    s.bind(2, r->m_EnterID);
    s.bind(3, r->m_Name);
    s.bind(4, r->m_Visible);
    // Bound as a blob because the converted bytes are not UTF-8, which SQLite expects of text.
    s.bindBlob(5, compat::Utf8ToLocal(r->m_Attribute));
    // Parameters 6, 7 and 8, one higher than the column positions used when reading.
    for (int i = 0; i < 3; ++i)
        s.bind(6 + i, r->m_Reserved[i]);
    s.bind(9, r->m_Radius);
    s.bind(10, r->m_X);
    s.bind(11, r->m_Y);
    s.bind(12, r->m_Z);
    s.bind(13, r->m_LodType);
    return d->done(s, "cannot store object");
}

SQLiteDBManager* getDBManger()
{
    // Built on the first call, which C++ makes thread-safe, and destroyed at program exit, which
    // closes the file.
    static SQLiteDBManager manager;
    return &manager;
}

bool toObjectId(long long id, int& out)
{
    // 2147483647 passes and 2147483648 is refused, with out left untouched. Without the check,
    // 4294967297 would be cut to 1.
    if (id < INT_MIN || id > INT_MAX)
        return false;
    out = static_cast<int>(id);
    return true;
}

} // namespace DBManage
