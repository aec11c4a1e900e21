/*
 * Keeps the hub's users and settings in an SQLite file, and hashes and checks their passwords.
 * Queries pass through rawExec, which binds the values, steps one statement and hands back rows as
 * QVariant lists; the functions around it turn those into C buffers, ints and return codes. Return
 * codes differ: login and the write functions give 0 for success, whereas openLocalDatabase,
 * getSaveInfo and load_local_info give 1. The holder owns the connection, and the query functions
 * borrow it and report failure when it is null.
 */
#include "skylookhub/stationdb.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDebug>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <sqlite3.h>

namespace {

// Used for new hashes only; verifyPassword takes the count from the stored text, so raising this
// leaves existing hashes usable.
constexpr int kRounds = 120000;
const char kScheme[] = "pbkdf2-sha256";

bool bindAll(sqlite3_stmt* st, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        int rc = SQLITE_OK;
        switch (v.type()) {
        case QVariant::Invalid:
            rc = sqlite3_bind_null(st, i + 1);
            break;
        case QVariant::Int: case QVariant::UInt: case QVariant::LongLong:
        case QVariant::ULongLong: case QVariant::Bool:
            rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
            break;
        case QVariant::Double:
            rc = sqlite3_bind_double(st, i + 1, v.toDouble());
            break;
        case QVariant::ByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because b is
            // gone before the statement is stepped.
            rc = sqlite3_bind_text(st, i + 1, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        default:
            // Float has no enumerator in QVariant::Type, so it is recognised by its meta type id;
            // without this branch it would be bound as text.
            if (v.userType() == QMetaType::Float) {
                rc = sqlite3_bind_double(st, i + 1, v.toDouble());
            } else {
                const QByteArray b = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, i + 1, b.constData(), b.size(), SQLITE_TRANSIENT);
            }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

QVariant column(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL: return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                          sqlite3_column_bytes(st, i));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 sqlite3_column_bytes(st, i));
    }
}

QByteArray utf8(const QVariant& v) { return v.toString().toUtf8(); }

} // namespace

LocalDbHolder::~LocalDbHolder()
{
    if (db)
        sqlite3_close_v2(db);
}

QString lastDbError(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

// Cuts text that is too long and always ends it with a zero byte. A null buffer is skipped, so
// callers can pass null for outputs they don't want.
void copyText(char* buffer, int size, const QByteArray& text)
{
    if (!buffer || size <= 0)
        return;
    // One byte is kept for the terminator. With size 4 and the bytes 61 62 C3 A9, n starts at 3;
    // A9 is a continuation byte, so n drops to 2, where C3 starts the character, and the result is
    // "ab".
    int n = qMin(text.size(), size - 1);
    // Never cut a UTF-8 sequence in half.
    if (n < text.size())
        while (n > 0 && (quint8(text[n]) & 0xC0) == 0x80)
            --n;
    memcpy(buffer, text.constData(), size_t(n));
    buffer[n] = '\0';
}

// Runs one statement to its end; SQL after the first statement is not executed. Rows are handed
// over only after SQLITE_DONE, so on failure the caller's list keeps its old content.
bool rawExec(sqlite3* db, const char* sql, const QVariantList& values, QList<QVariantList>* rows)
{
    if (!db)
        return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK || !st) {
        sqlite3_finalize(st);
        return false;
    }
    if (!bindAll(st, values)) {
        sqlite3_finalize(st);
        return false;
    }
    QList<QVariantList> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVariantList row;
        const int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i)
            row << column(st, i);
        out << row;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return false;
    if (rows)
        *rows = out;
    return true;
}

// Returns 1 when the holder has a working connection, else 0. An old connection is closed before
// the new one is tried, so a failed open leaves the holder empty rather than on the previous file.
int openLocalDatabase(LocalDbHolder* holder, const char* path)
{
    if (!holder || !path)
        return 0;
    if (holder->db) {
        sqlite3_close_v2(holder->db);
        holder->db = nullptr;
    }
    sqlite3_initialize();
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE: a missing file is an error, not a new empty database.
    const int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return 0;
    }
    sqlite3_busy_timeout(db, 5000);
    // SQLite reads the file lazily, so an empty or foreign file opens without error. This query
    // forces the read and fails if the table or UserID is missing; a table without rows passes.
    if (!rawExec(db, "select * from USER_INFO_T ORDER BY UserID limit 1;")) {
        sqlite3_close_v2(db);
        return 0;
    }
    holder->db = db;
    return 1;
}

// Gives 0 for a match and 1 for anything else, be it an unknown ID, a wrong password or a database
// error. The outputs are written only on success, and userName needs room for 256 bytes.
int check_user_login(sqlite3* db, const char* userId, const char* password, char* userName,
                     int* power)
{
    qDebug() << "check_user_login" << userId;
    if (!userId || !password)
        return 1;
    QList<QVariantList> rows;
    const bool ok = rawExec(db, "SELECT UserName, UserPower, UserPW FROM USER_INFO_T WHERE UserID = ?;",
                            {QString::fromUtf8(userId)}, &rows);
    qDebug() << "check_user_login" << (ok ? SQLITE_OK : SQLITE_ERROR) << rows.size()
             << (rows.isEmpty() ? 0 : rows.first().size());
    if (!ok) {
        qDebug() << "check_user_login err:";
        return 1;
    }
    if (rows.isEmpty())
        return 1;
    const QVariantList& r = rows.first();
    if (!verifyPassword(QString::fromUtf8(password), r[2].toString()))
        return 1;
    copyText(userName, 256, utf8(r[0]));
    if (power)
        *power = r[1].toInt();
    return 0;
}

bool isUserIdExist(sqlite3* db, const char* userId)
{
    QList<QVariantList> rows;
    return rawExec(db, "SELECT * FROM USER_INFO_T WHERE UserID = ?;", {QString::fromUtf8(userId)}, &rows)
           && !rows.isEmpty();
}

// pwHash is stored as given, so the caller runs hashPassword first. Null strings are bound as
// empty text, not as NULL.
int insertUserInfo(sqlite3* db, const char* userId, const char* name, const char* pwHash, int power,
                   const char* other)
{
    return rawExec(db, "INSERT INTO USER_INFO_T (UserID, UserName, UserPW, UserPower, other) "
                       "VALUES (?, ?, ?, ?, ?);",
                   {QString::fromUtf8(userId), QString::fromUtf8(name), QString::fromUtf8(pwHash),
                    power, QString::fromUtf8(other)})
               ? 0 : 1;
}

// The UserID comes last in the values because its placeholder is last. An ID that matches no row
// still gives 0, as the statement itself succeeds.
int updateUserInfo(sqlite3* db, const char* userId, const char* name, const char* pwHash, int power,
                   const char* other)
{
    return rawExec(db, "UPDATE USER_INFO_T SET UserName = ?, UserPW = ?, UserPower = ?, other = ? "
                       "WHERE UserID = ?;",
                   {QString::fromUtf8(name), QString::fromUtf8(pwHash), power,
                    QString::fromUtf8(other), QString::fromUtf8(userId)})
               ? 0 : 1;
}

// Deletes the given users in one statement, so a failure removes none of them. Unknown IDs are no
// error.
int deleteUserInfo(sqlite3* db, const QStringList& userIds)
{
    if (!db)
        return 1;
    if (userIds.isEmpty())
        return 0;
    QStringList marks;
    QVariantList values;
    for (const QString& id : userIds) {
        marks << QStringLiteral("?");
        values << id;
    }
    const QByteArray sql = "DELETE FROM USER_INFO_T WHERE UserID IN (" + marks.join(',').toLatin1() + ");";
    return rawExec(db, sql.constData(), values) ? 0 : 1;
}

// Reads by column position, so the table's column order matters; using positions 1 to 6 needs at
// least seven columns.
int getSaveInfo(sqlite3* db, char* savePath, int* saveRule, int* nameRule, char* myName,
                int* realAnalysis, int* autoUp)
{
    QList<QVariantList> rows;
    if (!rawExec(db, "SELECT * FROM  HIGHT_INFO_T WHERE LocalID = 1; ", {}, &rows) || rows.isEmpty()
        || rows.first().size() < 7)
        return 0;
    const QVariantList& r = rows.first();
    copyText(savePath, 256, utf8(r[1]));
    if (saveRule) *saveRule = r[2].toInt();
    if (nameRule) *nameRule = r[3].toInt();
    copyText(myName, 256, utf8(r[4]));
    if (realAnalysis) *realAnalysis = r[5].toInt();
    if (autoUp) *autoUp = r[6].toInt();
    return 1;
}

int load_local_info(sqlite3* db, char* localIp, char* netIp, int* port, int* filePort, int* mediaPort)
{
    QList<QVariantList> rows;
    if (!rawExec(db, "SELECT * FROM  LOCAL_INFO_T ; ", {}, &rows) || rows.isEmpty()
        || rows.first().size() < 6)
        return 0;
    const QVariantList& r = rows.first();
    copyText(localIp, 16, utf8(r[1]));
    copyText(netIp, 16, utf8(r[2]));
    if (port) *port = r[3].toInt();
    if (filePort) *filePort = r[4].toInt();
    if (mediaPort) *mediaPort = r[5].toInt();
    return 1;
}

int updateHightInfo(sqlite3* db, const char* clearTime, const char* rebootTime, int isClear,
                    int isReboot, const char* savePath, int saveRule, int nameRule,
                    const char* myName, int realAnalysis, int autoUp)
{
    return rawExec(db, "UPDATE HIGHT_INFO_T SET ClearTime = ?, RebootTime = ?, isClear = ?, "
                       "isReboot = ?, SavePath = ?, SaveRule = ?, NameRule = ?, MyName = ?, "
                       "RealAnalysis = ?, AutoUp = ? WHERE LocalID = 1;",
                   {QString::fromUtf8(clearTime), QString::fromUtf8(rebootTime), isClear, isReboot,
                    QString::fromUtf8(savePath), saveRule, nameRule, QString::fromUtf8(myName),
                    realAnalysis, autoUp})
               ? 0 : 1;
}

int updateSavePath(sqlite3* db, const char* savePath)
{
    return rawExec(db, "UPDATE HIGHT_INFO_T SET SavePath = ? WHERE LocalID = 1;",
                   {QString::fromUtf8(savePath)})
               ? 0 : 1;
}

int updateLocalInfo(sqlite3* db, const char* localIp, const char* netIp, int port, int filePort,
                    int mediaPort)
{
    return rawExec(db, "UPDATE LOCAL_INFO_T SET LocalIP = ?, NetIP = ?, Port = ?, FilePort = ?, "
                       "MediaPort = ? WHERE LocalID = 1;",
                   {QString::fromUtf8(localIp), QString::fromUtf8(netIp), port, filePort, mediaPort})
               ? 0 : 1;
}

// Neither Base64 nor the scheme contains '$', so verifyPassword can split the text into exactly
// four parts. Their 13 + 6 + 24 + 44 characters and three separators make 90.
QString hashPassword(const QString& password)
{
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, kRounds, 32);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(kRounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

// Derives the key again with the stored salt and rounds and compares. Text in another form, such
// as one without '$', is rejected before any derivation.
bool verifyPassword(const QString& password, const QString& packed)
{
    const QStringList parts = packed.split('$');
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme))
        return false;
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    if (!ok || rounds < 1 || rounds > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray want = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || want.size() != 32)
        return false;
    const QByteArray got = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                              password.toUtf8(), salt, rounds, 32);
    // With an empty result the loop below would not run and diff would stay 0, counting as a
    // match.
    if (got.size() != want.size())
        return false;
    // Collects the differences of all 32 bytes instead of stopping at the first, so the time taken
    // doesn't show where the keys differ.
    unsigned char diff = 0;
    for (int i = 0; i < got.size(); ++i)
        diff |= static_cast<unsigned char>(got[i] ^ want[i]);
    return diff == 0;
}
