/*
 * Reads and writes units, their rights and user accounts in the tables users_role and pc_users
 * over one Qt database connection. Values are bound to prepared statements, and a failed statement
 * usually leaves its text in m_error. Changes that belong together run inside inTransaction, and
 * deleted rows are first copied to the _del tables. An import spans several calls instead:
 * beginImport opens the transaction, insertHashedUsers adds rows whose passwords are already
 * hashed, and endImport commits.
 */
#include "accountstore.h"

#include "batchinsert.h"

#include <compat/password.h>

#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// values fill the question marks by position, so their order and number must match the statement.
// Nothing runs until the caller executes the query.
QSqlQuery prepared(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query;
}

} // namespace

// The order matters: readRights and writeRights match column i with rights[i], and kUserManage
// indexes the same array. The names are joined straight into SQL text, so they must be valid
// column names.
const QStringList& AccountStore::rightsColumns()
{
    static const QStringList columns = {"adds",       "dels",     "search", "revise",  "basics",
                                        "usermanage", "airports", "jkfx",   "obstacle"};
    return columns;
}

AccountStore::AccountStore(const QSqlDatabase& db) : m_db(db) {}

AccountStore::~AccountStore() = default;

QString AccountStore::hash(const QString& password)
{
    return QString::fromStdString(compat::hashPassword(password.toStdString()));
}

// Hashes come back in the order of passwords. The threads need no lock: each chunk number is
// handed out once and its results go to that chunk's own stretch of out.
QStringList AccountStore::hashAll(const QStringList& passwords, int iterations)
{
    // Chunks of passwords handed out to the workers: one random request a
    // chunk instead of one a password, and chunks small enough that a
    // worker on a busier processor does not hold up the others.
    const int chunk = 32;
    std::vector<std::string> in;
    for (const QString& password : passwords)
        in.push_back(password.toStdString());
    std::vector<std::string> out(in.size());
    // Counts the processors this process may run on, which can be fewer than the machine has. The
    // fallback may return 0, which the max below lifts to 1.
    cpu_set_t cpus;
    int workers = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus)
                                                                 : int(std::thread::hardware_concurrency());
    // Rounded up: 70 passwords make (70 + 31) / 32 = 3 chunks, the last covering 64 to 69. An
    // empty list makes 0 chunks, and the one worker returns at once.
    const int chunks = int((in.size() + chunk - 1) / chunk);
    workers = std::max(1, std::min(workers, chunks));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int c; (c = next++) < chunks;) {
            const auto from = in.begin() + c * chunk, to = in.begin() + std::min<size_t>(in.size(), (c + 1) * chunk);
            const std::vector<std::string> made = compat::hashPasswords({from, to}, iterations);
            std::copy(made.begin(), made.end(), out.begin() + c * chunk);
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is a worker too. The joins must come before out is
    // read.
    for (int i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    QStringList stored;
    for (const std::string& text : out)
        stored << QString::fromStdString(text);
    return stored;
}

bool AccountStore::exec(QSqlQuery& query)
{
    if (query.exec())
        return true;
    m_error = query.lastError().text();
    return false;
}

// steps returns false to give up; then, or when the commit fails, everything is rolled back.
// m_error is cleared first so that a failed step's own text is kept and the connection's error is
// used only when there is none.
template <class Steps> bool AccountStore::inTransaction(Steps steps)
{
    m_error.clear();
    if (!m_db.transaction()) {
        m_error = m_db.lastError().text();
        return false;
    }
    if (steps() && m_db.commit())
        return true;
    if (m_error.isEmpty())
        m_error = m_db.lastError().text();
    m_db.rollback();
    return false;
}

// Empty for an unknown user and for a failed query alike.
QString AccountStore::unitOf(const QString& user)
{
    QSqlQuery query = prepared(m_db, "SELECT company FROM pc_users WHERE username = ?", {user});
    QString unit;
    if (exec(query))
        while (query.next())
            unit = query.value(0).toString();
    return unit;
}

QStringList AccountStore::subUnits(const QString& unit)
{
    QSqlQuery query = prepared(m_db, "SELECT company FROM users_role WHERE shangji = ?", {unit});
    QStringList units;
    if (exec(query))
        while (query.next())
            units << query.value(0).toString();
    return units;
}

// Walks depth first and lists a unit before those under it: A with children B and C, and D under
// B, gives A, B, D, C. The seen set keeps the walk finite if parents form a loop. On a failed
// query the list is cut short and *ok is false.
QStringList AccountStore::unitTree(const QString& unit, bool* ok)
{
    QStringList order;
    QSet<QString> seen;
    QStringList stack = {unit};
    bool good = true;
    while (!stack.isEmpty()) {
        const QString name = stack.takeLast();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        order << name;
        QSqlQuery query = prepared(m_db, "SELECT company FROM users_role WHERE shangji = ?", {name});
        if (!exec(query)) {
            good = false;
            break;
        }
        QStringList children;
        while (query.next())
            children << query.value(0).toString();
        // Pushed in reverse so that the first child is taken from the stack first.
        for (int i = children.size() - 1; i >= 0; --i)
            stack << children[i];
    }
    if (ok)
        *ok = good;
    return order;
}

bool AccountStore::unitExists(const QString& name, bool* ok)
{
    QSqlQuery query = prepared(m_db, "SELECT COUNT(*) FROM users_role WHERE company = ?", {name});
    const bool good = exec(query) && query.next();
    if (ok)
        *ok = good;
    return good && query.value(0).toInt() > 0;
}

bool AccountStore::nameTakenByOther(const QString& name, const QString& oldName, bool* ok)
{
    // The server compares names as the unique key does (case and trailing
    // blanks aside), so "abc" may become "ABC" but not another unit's name.
    QSqlQuery query = prepared(m_db, "SELECT COUNT(*) FROM users_role WHERE company = ? AND company <> ?",
                               {name, oldName});
    const bool good = exec(query) && query.next();
    if (ok)
        *ok = good;
    return good && query.value(0).toInt() > 0;
}

// Finds the lowest free number: with 1 and 3 taken it returns the name ending in 2. LIKE only
// narrows the rows; the set decides. An empty string means the query failed.
QString AccountStore::freeUnitName()
{
    QSqlQuery query = prepared(m_db, "SELECT company FROM users_role WHERE company LIKE ?", {"新建项%"});
    if (!exec(query))
        return QString();
    QSet<QString> taken;
    while (query.next())
        taken.insert(query.value(0).toString());
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("新建项%1").arg(n);
        if (!taken.contains(name))
            return name;
    }
}

bool AccountStore::addUnit(const QString& name, const QString& parent, const QString& creator)
{
    QSqlQuery query = prepared(m_db, "INSERT INTO users_role (company, shangji, creator) VALUES (?, ?, ?)",
                               {name, parent, creator});
    return exec(query);
}

// Child units and accounts refer to a unit by its name, so the three updates commit together or
// not at all. An oldName without rows updates nothing and still counts as Done.
AccountStore::Rename AccountStore::renameUnit(const QString& oldName, const QString& newName)
{
    m_error.clear();
    bool ok = false;
    if (nameTakenByOther(newName, oldName, &ok))
        return Rename::NameTaken;
    if (!ok)
        return Rename::Failed;
    const bool done = inTransaction([&] {
        QSqlQuery unit = prepared(m_db, "UPDATE users_role SET company = ? WHERE company = ?", {newName, oldName});
        QSqlQuery children = prepared(m_db, "UPDATE users_role SET shangji = ? WHERE shangji = ?", {newName, oldName});
        QSqlQuery users = prepared(m_db, "UPDATE pc_users SET company = ? WHERE company = ?", {newName, oldName});
        return exec(unit) && exec(children) && exec(users);
    });
    return done ? Rename::Done : Rename::Failed;
}

// The tree is read in full before any row goes, and a failed read deletes nothing. Accounts in
// pc_users that name these units are left as they are.
bool AccountStore::deleteUnitTree(const QString& unit, const QString& deltor)
{
    bool ok = false;
    const QStringList names = unitTree(unit, &ok);
    if (!ok)
        return false;
    return inTransaction([&] {
        for (const QString& name : names) {
            // Must run before the DELETE, as it copies from the same row. deltor is bound first
            // because its question mark stands in the select list, ahead of the WHERE.
            QSqlQuery archive = prepared(m_db,
                                         "INSERT INTO users_role_del (company, shangji, creator, adds, dels, search, "
                                         "revise, basics, usermanage, airport, jkfx, obstacle, deltor) "
                                         "SELECT company, shangji, creator, adds, dels, search, revise, basics, "
                                         "usermanage, airports, jkfx, obstacle, ? FROM users_role WHERE company = ?",
                                         {deltor, name});
            QSqlQuery remove = prepared(m_db, "DELETE FROM users_role WHERE company = ?", {name});
            if (!exec(archive) || !exec(remove))
                return false;
        }
        return true;
    });
}

bool AccountStore::canManageUsers(const QString& user)
{
    bool found = false;
    const UnitRights rights = readRights(unitOf(user), &found);
    return found && rights[kUserManage] == 1;
}

// All zeros come back when the unit has no row and also when the query fails; found is false in
// both.
UnitRights AccountStore::readRights(const QString& unit, bool* found)
{
    UnitRights rights{};
    QSqlQuery query =
        prepared(m_db, "SELECT " + rightsColumns().join(", ") + " FROM users_role WHERE company = ?", {unit});
    bool any = false;
    if (exec(query))
        while (query.next()) {
            any = true;
            for (int i = 0; i < int(rights.size()); ++i)
                rights[i] = query.value(i).toInt(); // NULL reads as 0
        }
    if (found)
        *found = any;
    return rights;
}

// Anything but 1 is stored as 0. The join gives adds = ?, dels = ? and so on, so the flags are
// bound in column order and the unit last. An unknown unit updates no row and still returns true.
bool AccountStore::writeRights(const QString& unit, const UnitRights& rights)
{
    QVariantList values;
    for (int flag : rights)
        values << (flag == 1 ? 1 : 0);
    values << unit;
    QSqlQuery query =
        prepared(m_db, "UPDATE users_role SET " + rightsColumns().join(" = ?, ") + " = ? WHERE company = ?", values);
    return exec(query);
}

bool AccountStore::insertUser(const QString& name, const QString& username, const QString& password,
                              const QString& company, const QString& creator)
{
    return insertHashedUser(name, username, hash(password), company, creator);
}

// stored must be a finished hash, not the password; an empty one is refused as a failed hashing.
// createTime comes from this machine's clock, whereas deleteUsers takes delTime from the server's.
bool AccountStore::insertHashedUser(const QString& name, const QString& username, const QString& stored,
                                    const QString& company, const QString& creator)
{
    if (stored.isEmpty()) {
        m_error = QStringLiteral("no random bytes for the salt");
        return false;
    }
    QSqlQuery query = prepared(m_db,
                               "INSERT INTO pc_users (name, username, password, company, creator, createTime) "
                               "VALUES (?, ?, ?, ?, ?, ?)",
                               {name, username, stored, company, creator, QDateTime::currentDateTime()});
    return exec(query);
}

// The transaction stays open until endImport, so a successful call must be followed by it. A null
// m_batch is allowed: insertAll then uses Qt's bound values.
bool AccountStore::beginImport()
{
    m_error.clear();
    m_batch.reset();
    if (!m_db.transaction()) {
        m_error = m_db.lastError().text();
        return false;
    }
    m_batch = BatchInsert::prepare(m_db);
    return true;
}

// Needs the transaction of beginImport open. The list returned runs parallel to users: an empty
// entry means the row went in, otherwise it holds the reason. Nothing is final until endImport
// commits.
QStringList AccountStore::insertHashedUsers(const QList<NewUser>& users, const QString& company,
                                            const QString& creator)
{
    QStringList refused;
    for (int i = 0; i < users.size(); ++i)
        refused << QString();
    if (users.isEmpty())
        return refused;
    const QDateTime now = QDateTime::currentDateTime();
    auto savepoint = [&](const char* sql) {
        QSqlQuery query(m_db);
        return query.exec(QString::fromLatin1(sql));
    };
    // All of them in one statement; when the server refuses it, row by row
    // (each under a savepoint of its own), so that each refused row is named.
    const bool salted = std::none_of(users.begin(), users.end(), [](const NewUser& u) { return u.stored.isEmpty(); });
    savepoint("SAVEPOINT import_rows");
    if (salted && insertAll(users, company, creator, now)) {
        savepoint("RELEASE SAVEPOINT import_rows");
        return refused;
    }
    // Undoes whatever the refused statement left; the savepoint itself survives for the loop.
    savepoint("ROLLBACK TO SAVEPOINT import_rows");
    for (int i = 0; i < users.size(); ++i) {
        const NewUser& user = users[i];
        QSqlQuery one = prepared(m_db,
                                 "INSERT INTO pc_users (name, username, password, company, creator, createTime) "
                                 "VALUES (?, ?, ?, ?, ?, ?)",
                                 {user.name, user.username, user.stored, company, creator, now});
        if (user.stored.isEmpty())
            refused[i] = QStringLiteral("no random bytes for the salt");
        else if (!one.exec()) {
            refused[i] = one.lastError().text();
            // Goes back to just after the last row accepted. With three rows and the second
            // refused, row 1 lies before the savepoint, row 2 is undone and row 3 still goes in,
            // leaving a text only in refused[1].
            savepoint("ROLLBACK TO SAVEPOINT import_rows");
        } else {
            // Moves the savepoint past this row, or the next refusal would undo it as well.
            savepoint("SAVEPOINT import_rows");
        }
    }
    savepoint("RELEASE SAVEPOINT import_rows");
    return refused;
}

// users must not be empty, or the statement has no rows to list. The Qt path runs its query
// directly, not through exec, so a refusal there leaves m_error alone while the caller goes on row
// by row.
bool AccountStore::insertAll(const QList<NewUser>& users, const QString& company, const QString& creator,
                             const QDateTime& now)
{
    if (m_batch)
        return m_batch->run(users, company, creator, now);
    // Another driver: the same statement through Qt's bound values.
    QStringList values;
    QVariantList bound;
    for (const NewUser& user : users) {
        values << QStringLiteral("(?, ?, ?, ?, ?, ?)");
        bound << user.name << user.username << user.stored << company << creator << now;
    }
    QSqlQuery all = prepared(m_db,
                             "INSERT INTO pc_users (name, username, password, company, creator, createTime) VALUES " +
                                 values.join(", "),
                             bound);
    return all.exec();
}

bool AccountStore::endImport()
{
    m_batch.reset();
    if (m_db.commit())
        return true;
    m_error = m_db.lastError().text();
    m_db.rollback();
    return false;
}

// The names share one transaction, so a failure on the last brings back the first. A name without
// an account copies and deletes nothing and is no failure.
bool AccountStore::deleteUsers(const QStringList& usernames, const QString& deltor)
{
    return inTransaction([&] {
        for (const QString& username : usernames) {
            QSqlQuery archive = prepared(m_db,
                                         "INSERT INTO pc_users_del (name, username, password, company, creator, "
                                         "createTime, deltor, delTime) SELECT name, username, password, company, "
                                         "creator, createTime, ?, NOW() FROM pc_users WHERE username = ?",
                                         {deltor, username});
            QSqlQuery remove = prepared(m_db, "DELETE FROM pc_users WHERE username = ?", {username});
            if (!exec(archive) || !exec(remove))
                return false;
        }
        return true;
    });
}

int AccountStore::userCount(bool* ok)
{
    QSqlQuery query(m_db);
    query.prepare("SELECT COUNT(*) FROM pc_users");
    const bool good = exec(query) && query.next();
    if (ok)
        *ok = good;
    return good ? query.value(0).toInt() : 0;
}

// Starts at the number of accounts: with five, user5 is tried first, so a gap lower down is not
// found. An empty result with a text in m_error is a failed query; without one, no number below
// kMaxUserNumber was free.
QString AccountStore::freeUserName()
{
    m_error.clear();
    bool ok = false;
    int i = userCount(&ok);
    if (!ok)
        return QString();
    if (i < 1)
        i = 1;
    for (; i < kMaxUserNumber; ++i) {
        const QString candidate = QStringLiteral("user%1").arg(i);
        QSqlQuery query = prepared(m_db, "SELECT COUNT(*) FROM pc_users WHERE username = ?", {candidate});
        if (!exec(query) || !query.next())
            return QString();
        if (query.value(0).toInt() == 0)
            return candidate;
    }
    return QString();
}

bool AccountStore::personalInfo(const QString& user, QString* name, QString* company)
{
    QSqlQuery query = prepared(m_db, "SELECT name, company FROM pc_users WHERE username = ?", {user});
    bool found = false;
    if (exec(query))
        while (query.next()) {
            found = true;
            *name = query.value(0).toString();
            *company = query.value(1).toString();
        }
    return found;
}

// *dbOk tells a failed query from a wrong password and must not be null. A right password can also
// cause a write, when the stored hash has too few iterations.
bool AccountStore::checkPassword(const QString& user, const QString& password, bool* dbOk)
{
    QSqlQuery query = prepared(m_db, "SELECT password FROM pc_users WHERE username = ?", {user});
    *dbOk = exec(query);
    QString stored;
    if (*dbOk)
        while (query.next())
            stored = query.value(0).toString();
    // An empty text covers a failed query, an unknown user and a NULL password; none of them gets
    // as far as the verification.
    if (stored.isEmpty() || !compat::verifyPassword(password.toStdString(), stored.toStdString()))
        return false;
    // pbkdf2_sha256$<iterations>$...: an import's cheaper hash is made whole
    // now that the password is at hand (a failure leaves the old hash).
    if (stored.section('$', 1, 1).toInt() < compat::kPasswordIterations)
        setPassword(user, password);
    return true;
}

bool AccountStore::setPassword(const QString& user, const QString& password)
{
    const QString stored = hash(password);
    if (stored.isEmpty()) {
        m_error = QStringLiteral("no random bytes for the salt");
        return false;
    }
    QSqlQuery query = prepared(m_db, "UPDATE pc_users SET password = ? WHERE username = ?", {stored, user});
    if (!exec(query))
        return false;
    // The new salt changes the stored text even for the same password, so no affected row means no
    // such user, also on a server that counts only changed rows.
    if (query.numRowsAffected() < 1) {
        m_error = QStringLiteral("用户 %1 不存在").arg(user);
        return false;
    }
    return true;
}
