/*
 * Looks up one objAttribute row by its id and appends the columns to two parallel lists, with the
 * SQLite handles released on every return.
 */
#include "AttributeFile.h"

#include <sqlite3.h>

#include <QFileInfo>

#include <memory>

namespace estate {

bool queryAttributes(const QString& file, long long id, QStringList& names, QStringList& values)
{
    if (!QFileInfo::exists(file))
        return false;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Takes ownership before rc is tested, because a failed open can still leave a handle that
    // must be closed.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK)
        return false;
    sqlite3_stmt* rawStmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "select *from objAttribute where id=?", -1, &rawStmt, nullptr) != SQLITE_OK)
        return false;
    // Declared after db, so it is finalized first; sqlite3_close refuses while a statement is
    // still open.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(rawStmt, sqlite3_finalize);
    sqlite3_bind_int64(stmt.get(), 1, sqlite3_int64(id));
    if (sqlite3_step(stmt.get()) != SQLITE_ROW)
        return false;
    for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
        names << QString::fromUtf8(sqlite3_column_name(stmt.get(), i));
        const unsigned char* text = sqlite3_column_text(stmt.get(), i);
        values << (text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString());
    }
    return true;
}

} // namespace estate
