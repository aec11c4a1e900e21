/*
 * Writes and parses the text of a model query, and reads a model's attribute row from an SQLite
 * file. queryText() and readQueryText() must agree on the field order, with the name last. The
 * database function is independent of both and opens and closes its own connection on each call.
 */
#include "ModelQuery.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sightline {

const char* const kQueryPrefix = "QueryModelInfo:";

namespace {

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

} // namespace

std::string queryText(long long id, const std::string& name, const osg::Vec3d& pos)
{
    return std::string(kQueryPrefix) + std::to_string(id) + "," + number(pos.x()) + "," + number(pos.y()) + "," +
           number(pos.z()) + "," + name;
}

bool readQueryText(const std::string& text, QueryFields& out)
{
    const std::string prefix = kQueryPrefix;
    if (text.compare(0, prefix.size(), prefix) != 0)
        return false;
    out = QueryFields();
    std::string* fields[4] = {&out.id, &out.x, &out.y, &out.z};
    size_t at = prefix.size();
    for (std::string* field : fields) {
        const size_t comma = text.find(',', at);
        // Text that ends early fills what it can: "QueryModelInfo:7,1.5" gives id 7 and x 1.5, and
        // the rest stays empty. After four commas the remainder is the name, so "a,b" survives
        // whole.
        if (comma == std::string::npos) {
            *field = text.substr(at);
            return true;
        }
        *field = text.substr(at, comma - at);
        at = comma + 1;
    }
    out.name = text.substr(at);
    return true;
}

bool queryModelAttributes(const std::string& path, long long id, std::vector<std::pair<std::string, std::string>>& out,
                          std::string* why)
{
    out.clear();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The handle is owned before rc is checked, because SQLite usually hands one out even when
    // opening fails, and it still has to be closed.
    std::unique_ptr<sqlite3, CloseDb> db(raw);
    if (rc != SQLITE_OK) {
        if (why)
            *why = "cannot open " + path;
        return false;
    }
    sqlite3_stmt* rawSt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "select *from objAttribute where id=?", -1, &rawSt, nullptr) != SQLITE_OK) {
        if (why)
            *why = sqlite3_errmsg(db.get());
        return false;
    }
    // Declared after db, the statement is destroyed first; sqlite3_close() refuses to close a
    // connection that still has an unfinalized statement.
    std::unique_ptr<sqlite3_stmt, Finalize> st(rawSt);
    sqlite3_bind_int64(st.get(), 1, id);
    if (sqlite3_step(st.get()) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st.get()); ++i) {
            const unsigned char* value = sqlite3_column_text(st.get(), i);
            out.emplace_back(sqlite3_column_name(st.get(), i), value ? reinterpret_cast<const char*>(value) : "");
        }
    }
    return true;
}

} // namespace sightline
