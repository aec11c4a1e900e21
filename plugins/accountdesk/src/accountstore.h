// The user and unit tables (pc_users, users_role and their archives) as
// Accountdesk reads and writes them, on one connection. Every value is a
// bound parameter; every cascade (an archive with its delete, a rename with
// the rows that follow it) runs in one transaction that is rolled back at the
// first error. Failures are results: false (or an empty text) and the
// driver's text in lastError().
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class BatchInsert;
class QSqlQuery;

// The nine rights flags of a unit, in the order adds, dels, search, revise,
// basics, usermanage, airports, jkfx, obstacle.
using UnitRights = std::array<int, 9>;

class AccountStore
{
public:
    // The columns of UnitRights in users_role.
    static const QStringList& rightsColumns();
    // Where usermanage stands in UnitRights.
    static constexpr int kUserManage = 5;
    // Highest number tried for a free "user<N>" login name.
    static constexpr int kMaxUserNumber = 100;

    explicit AccountStore(const QSqlDatabase& db);
    ~AccountStore();

    QString lastError() const { return m_error; }

    // The unit of a user (the last row found); empty when none.
    QString unitOf(const QString& user);
    // The direct sub-units of a unit.
    QStringList subUnits(const QString& unit);
    // The unit and every unit below it, in pre-order; a unit met twice (a
    // cycle of parents) is taken once.
    QStringList unitTree(const QString& unit, bool* ok = nullptr);
    // Whether a unit of this name exists; false also on a failed query.
    bool unitExists(const QString& name, bool* ok = nullptr);
    // Whether a unit other than `oldName` is called `name` as the server
    // compares names; false also on a failed query.
    bool nameTakenByOther(const QString& name, const QString& oldName, bool* ok = nullptr);
    // The first "新建项N" (N = 1, 2, ...) that no unit bears; empty on error.
    QString freeUnitName();

    bool addUnit(const QString& name, const QString& parent, const QString& creator);
    enum class Rename { Done, NameTaken, Failed };
    // Renames a unit, its children's parent name and its users' unit.
    Rename renameUnit(const QString& oldName, const QString& newName);
    // Archives (stamped with `deltor`) and deletes the unit and every unit
    // below it.
    bool deleteUnitTree(const QString& unit, const QString& deltor);

    // Whether the user's unit grants user management (flag 1).
    bool canManageUsers(const QString& user);
    // The flags of a unit; found false when it has no row.
    UnitRights readRights(const QString& unit, bool* found = nullptr);
    bool writeRights(const QString& unit, const UnitRights& rights);

    // Inserts a user with the salted hash of `password` and the local time.
    bool insertUser(const QString& name, const QString& username, const QString& password,
                    const QString& company, const QString& creator);
    // The same with the stored form made beforehand (hash(), hashAll()).
    bool insertHashedUser(const QString& name, const QString& username, const QString& stored,
                          const QString& company, const QString& creator);
    // An import: users whose stored forms were made beforehand, inserted by
    // multi-row statements inside one transaction (beginImport() ..
    // endImport(), which commits). The result holds, for each user, the
    // driver's text of a refused row, empty for an inserted one; a statement
    // that fails is split into its rows, so only the refused rows stay out.
    // On MariaDB the one-row statement is prepared once and each batch runs
    // as one bulk execution of it (BatchInsert).
    struct NewUser
    {
        QString name, username, stored;
    };
    bool beginImport();
    QStringList insertHashedUsers(const QList<NewUser>& users, const QString& company, const QString& creator);
    bool endImport();

    // Archives (stamped with `deltor` and the server's time) and deletes
    // these users.
    bool deleteUsers(const QStringList& usernames, const QString& deltor);
    int userCount(bool* ok = nullptr);
    // "user<i>" for the first i from the number of users (1 when there are
    // none) up to kMaxUserNumber that is free; empty when none is or a query
    // fails (then lastError() says why; it is empty when all are taken).
    QString freeUserName();

    // Name and unit of a user; false when there is no such user or on error.
    bool personalInfo(const QString& user, QString* name, QString* company);
    // Whether `password` is the user's. dbOk is false when the stored hash
    // could not be read (as opposed to a wrong password). A right password
    // stored at fewer iterations than new hashes get (an imported one) is
    // stored again at the full count.
    bool checkPassword(const QString& user, const QString& password, bool* dbOk);
    // Stores the salted hash of `password`; false (lastError) when no row
    // changed or the statement failed.
    bool setPassword(const QString& user, const QString& password);

    // The stored form of a password; empty when no salt could be had.
    static QString hash(const QString& password);
    // The stored forms of many, in their order, made on every processor the
    // process may use (the hash is slow on purpose).
    static QStringList hashAll(const QStringList& passwords, int iterations);

private:
    bool exec(QSqlQuery& query);
    // One multi-row INSERT of users; false when the server refused it.
    bool insertAll(const QList<NewUser>& users, const QString& company, const QString& creator,
                   const QDateTime& now);
    template <class Steps> bool inTransaction(Steps steps);

    QSqlDatabase m_db;
    QString m_error;
    std::unique_ptr<BatchInsert> m_batch; // the import's prepared statement
};
