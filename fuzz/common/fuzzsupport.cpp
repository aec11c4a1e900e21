/*
 * Turns raw fuzz input into things a reader can open: a file, a folder tree, an SQLite database or
 * bytes on a socket. What goes to disk lies under one scratch folder, made by the first call that
 * needs it, and a later input replaces what an earlier one left under the same name. The folder
 * and database writers take their structure from the input through ByteReader, so a short input
 * still gives a usable result. A failure to make the scratch folder, a plain file, the schema or
 * the listener aborts the process, while a record that cannot be stored is passed over.
 */
#include "fuzzsupport.h"

#include <QtGlobal>

#include <cpl_error.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace fuzzsupport {

namespace {

void dropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
void dropGdalMessage(CPLErr, CPLErrorNum, const char*) {}

// Ties the folder to the object's lifetime: the constructor makes it and the destructor removes it
// with all it holds.
struct Scratch
{
    std::string path;
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp writes the final name over the X's,
        // so the pattern has to be a string that can be changed.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/suitefuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz scratch folder");
            std::abort();
        }
        path = pattern;
    }
    ~Scratch()
    {
        // Takes the form of remove_all that reports through an error code, because a destructor
        // must not throw.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::string& scratchFolder()
{
    static Scratch scratch;
    return scratch.path;
}

std::string writeScratch(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // An empty input skips the write and leaves an empty file. The result of fclose counts too,
    // since buffered bytes may fail only when they are flushed there.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

std::string writeFolder(const std::string& name, const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    const fs::path top = fs::path(scratchFolder()) / name;
    std::error_code ec;
    // Removes the files of the previous input, which would otherwise mix with this one's.
    fs::remove_all(top, ec);
    fs::create_directories(top);
    ByteReader in(data, size);
    while (!in.empty()) {
        // The bytes 1, 'a', 0, 0, 0, 2, 'h', 'i' make one file "a" that holds "hi". A size larger
        // than the rest of the input is cut to what is left, so it costs no extra memory.
        const std::string raw = in.bytes(in.u8());
        const std::string bytes = in.bytes(in.u32());
        fs::path relative;
        std::string part;
        // Runs one step past the end, where a '/' is assumed, so the last part is added like the
        // others. The name "a/../b" becomes "a/b", and "x:y" becomes "xy".
        for (size_t i = 0; i <= raw.size(); ++i) {
            const char c = i < raw.size() ? raw[i] : '/';
            if (c == '/') {
                if (!part.empty() && part != "." && part != "..")
                    relative /= part;
                part.clear();
            } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') {
                part += c;
            }
        }
        // A name such as ".." leaves nothing to write to. Its bytes are already consumed, so the
        // next record is still read from its right place.
        if (relative.empty())
            continue;
        const fs::path path = top / relative;
        fs::create_directories(path.parent_path(), ec);
        if (ec || fs::is_directory(path, ec))
            continue; // a name that is a folder already, or under a file
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            continue;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return top.string();
}

std::vector<std::string> splitAtZero(const uint8_t* data, size_t size, size_t most)
{
    // Starts with one piece, so an empty input gives one empty string and back() is valid.
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        // Once `most` pieces exist, a zero is kept as data: with most = 2, the bytes a 0 b 0 c
        // give "a" and then b, zero, c together.
        if (data[i] == 0 && out.size() < most)
            out.emplace_back();
        else
            out.back() += char(data[i]);
    }
    return out;
}

std::string writeDatabase(const std::string& name, const std::vector<std::string>& schema, const uint8_t* data,
                          size_t size)
{
    const std::string path = scratchFolder() + "/" + name;
    // An old file would still hold its tables, and the schema's CREATE statements would fail on
    // them.
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), sqlite3_errmsg(db));
        std::abort();
    }
    for (const std::string& statement : schema)
        if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", statement.c_str(), sqlite3_errmsg(db));
            std::abort();
        }
    // The tables in the order they were made, each with its insert.
    std::vector<sqlite3_stmt*> inserts;
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid", -1, &tables, nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW) {
        const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
        sqlite3_stmt* probe = nullptr;
        // This query is only prepared, never run: the compiled statement already knows its column
        // count. Three columns give the marks "?,?,?".
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &probe, nullptr);
        std::string marks;
        for (int i = 0; i < sqlite3_column_count(probe); ++i)
            marks += i ? ",?" : "?";
        sqlite3_finalize(probe);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, ("INSERT INTO \"" + table + "\" VALUES (" + marks + ")").c_str(), -1, &insert, nullptr);
        inserts.push_back(insert);
    }
    sqlite3_finalize(tables);
    ByteReader in(data, size);
    // One transaction around all rows saves a commit to disk for each of them.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // The check for an empty list also guards the remainder below against a division by zero.
    for (int row = 0; row < 256 && !in.empty() && !inserts.empty(); ++row) {
        sqlite3_stmt* insert = inserts[in.u8() % inserts.size()];
        // SQLite numbers its parameters from 1, not 0.
        for (int i = 1; i <= sqlite3_bind_parameter_count(insert); ++i) {
            switch (in.u8() % 5) {
            case 0:
                sqlite3_bind_null(insert, i);
                break;
            case 1: {
                const uint64_t v = (uint64_t(in.u32()) << 32) | in.u32();
                sqlite3_bind_int64(insert, i, static_cast<sqlite3_int64>(v));
                break;
            }
            case 2: {
                const uint64_t bits = (uint64_t(in.u32()) << 32) | in.u32();
                double v;
                // Copies the bits as they are, so infinities, NaN and denormal numbers can come up
                // as well.
                std::memcpy(&v, &bits, sizeof v);
                sqlite3_bind_double(insert, i, v);
                break;
            }
            case 3: {
                const std::string text = in.bytes(in.u16());
                // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because the
                // string ends with this case, before the row is inserted.
                sqlite3_bind_text(insert, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const std::string blob = in.bytes(in.u16());
                sqlite3_bind_blob(insert, i, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
            }
            }
        }
        // The result is not looked at: a row that breaks a constraint is left out and the next one
        // is tried.
        sqlite3_step(insert);
        // A statement has to be reset before new values can be bound to it for another row.
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // sqlite3_close refuses to close a database that still has open statements, so they are
    // finalized first.
    for (sqlite3_stmt* insert : inserts)
        sqlite3_finalize(insert);
    sqlite3_close(db);
    return path;
}

int loopbackListener(int* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the system choose a free one; getsockname then reads the
    // chosen port back into the same struct.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("fuzz loopback listener");
        std::abort();
    }
    *port = ntohs(a.sin_port);
    return fd;
}

void writeAll(int fd, const uint8_t* data, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        // One write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = write(fd, data + sent, size - sent);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

void quietLogs()
{
    // The static's initializer runs once per process, so targets can call this for every input at
    // almost no cost.
    static const bool once = [] {
        qInstallMessageHandler(dropQtMessage);
        CPLSetErrorHandler(dropGdalMessage);
        return true;
    }();
    (void)once;
}

} // namespace fuzzsupport
