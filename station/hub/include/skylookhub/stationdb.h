// The station database "VXQData.db" through SQLite's own C interface: the
// raw handle that the hub owns, the login check, the user rows and the two
// single-row settings tables. Every value is bound as a parameter.
//
// Texts cross these functions as UTF-8; a text copied into a fixed buffer of
// N bytes keeps at most N - 1 bytes and is always terminated.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;

// Holds the raw handle; null when the file could not be opened or proved.
struct LocalDbHolder
{
    sqlite3* db = nullptr;
    ~LocalDbHolder();
};

// Opens an existing database file (never creates one) and proves it with a
// read of USER_INFO_T. 1 open and proved, 0 otherwise (holder cleared).
int openLocalDatabase(LocalDbHolder* holder, const char* path);

// 0 accepted (userName, at most 255 bytes, and power filled), 1 refused or error.
int check_user_login(sqlite3* db, const char* userId, const char* password,
                     char* userName /*[256]*/, int* power);
bool isUserIdExist(sqlite3* db, const char* userId);
// pwHash is the packed form made by hashPassword.
int insertUserInfo(sqlite3* db, const char* userId, const char* name, const char* pwHash,
                   int power, const char* other);
int updateUserInfo(sqlite3* db, const char* userId, const char* name, const char* pwHash,
                   int power, const char* other);
int deleteUserInfo(sqlite3* db, const QStringList& userIds);

// 1 when the row was read, 0 otherwise (outputs untouched).
int getSaveInfo(sqlite3* db, char* savePath /*[256]*/, int* saveRule, int* nameRule,
                char* myName /*[256]*/, int* realAnalysis, int* autoUp);
int load_local_info(sqlite3* db, char* localIp /*[16]*/, char* netIp /*[16]*/, int* port,
                    int* filePort, int* mediaPort);
// 0 success, 1 error.
int updateHightInfo(sqlite3* db, const char* clearTime, const char* rebootTime, int isClear,
                    int isReboot, const char* savePath, int saveRule, int nameRule,
                    const char* myName, int realAnalysis, int autoUp);
int updateSavePath(sqlite3* db, const char* savePath);
int updateLocalInfo(sqlite3* db, const char* localIp, const char* netIp, int port,
                    int filePort, int mediaPort);

// Runs one statement with bound values. Rows (when asked for) hold each
// column as integer, double, UTF-8 text, byte array or null. False on any
// SQLite error; nothing is half-filled into rows then.
bool rawExec(sqlite3* db, const char* sql, const QVariantList& values = {},
             QList<QVariantList>* rows = nullptr);

// The handle's last error text (empty without a handle).
QString lastDbError(sqlite3* db);

// Copies UTF-8 text into a fixed buffer, cut at a character boundary.
void copyText(char* buffer, int size, const QByteArray& text);

// Salted password hashes: PBKDF2-HMAC-SHA256 with a fresh 16-byte salt,
// packed as "pbkdf2-sha256$<rounds>$<salt base64>$<hash base64>".
QString hashPassword(const QString& password);
// Recomputes the hash with the stored salt and rounds; compares in constant time.
bool verifyPassword(const QString& password, const QString& packed);
