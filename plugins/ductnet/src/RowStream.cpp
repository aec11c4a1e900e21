#include "RowStream.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace ductnet {

namespace {

// A column's value as SQLite gave it, before it is made a QVariant: a number,
// or UTF-16 text (or bytes) at `at` in the batch's text.
struct Cell
{
    int type;
    bool none; // the text's pointer was null
    qint64 integer;
    double real;
    size_t at, length;
};

// Rows of a batch: as QVariants (read through Qt), or as cells (read from
// SQLite itself, made QVariants by the builder).
struct Batch
{
    std::vector<QVariant> values;
    std::vector<Cell> cells;
    std::vector<char> text;
    void clear()
    {
        values.clear();
        cells.clear();
        text.clear();
    }
    size_t size() const { return values.size() + cells.size(); }
};

// The batches between the two threads: full ones waiting to be built, and
// built ones given back to be filled again (so that the values' arrays are
// not allocated again for every batch).
class Batches
{
public:
    static constexpr size_t kRows = 512, kQueued = 8;

    explicit Batches(size_t columns) : m_columns(columns) {}

    // The reader's next empty batch; waits while kQueued are full.
    Batch empty()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_full.size() < kQueued || m_failed; });
        if (m_spare.empty())
            return Batch();
        Batch batch = std::move(m_spare.back());
        m_spare.pop_back();
        return batch;
    }
    void putFull(Batch batch)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_full.push_back(std::move(batch));
        m_changed.notify_all();
    }
    void finish()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }
    // The builder's next full batch; false once the reader finished and
    // every batch is taken.
    bool takeFull(Batch& batch)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_full.empty() || m_finished; });
        if (m_full.empty())
            return false;
        batch = std::move(m_full.front());
        m_full.pop_front();
        m_changed.notify_all();
        return true;
    }
    void giveBack(Batch batch)
    {
        // the values are let go here, on the builder's thread
        batch.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spare.push_back(std::move(batch));
    }
    void fail()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = true;
        m_changed.notify_all();
    }
    bool failed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failed;
    }
    size_t columns() const { return m_columns; }

private:
    const size_t m_columns;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_full;
    std::vector<Batch> m_spare;
    bool m_finished = false, m_failed = false;
};

} // namespace

namespace {

// The connection's SQLite handle, when the query runs on Qt's SQLite driver.
sqlite3* sqliteHandle(const QSqlQuery& query)
{
    const QSqlDriver* driver = query.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The value Qt's SQLite driver makes of a column (QSQLiteResult's reading:
// integers as qint64, reals as double, NULL as a null text, blobs as bytes,
// everything else as the UTF-16 text SQLite converts it to).
QVariant valueOf(const Cell& cell, const std::vector<char>& text)
{
    switch (cell.type) {
    case SQLITE_INTEGER:
        return QVariant(cell.integer);
    case SQLITE_FLOAT:
        return QVariant(cell.real);
    case SQLITE_NULL:
        return QVariant(QVariant::String);
    default:
        break;
    }
    // As Qt makes them of SQLite's pointer: a null one gives a null value, an
    // empty text or blob an empty, not null, one.
    static const char empty[2] = {0, 0};
    const char* bytes = cell.length > 0 ? text.data() + cell.at : empty;
    if (cell.type == SQLITE_BLOB)
        return cell.none ? QByteArray() : QByteArray(bytes, int(cell.length));
    if (cell.none)
        return QString();
    return QString(reinterpret_cast<const QChar*>(bytes), int(cell.length / sizeof(QChar)));
}

// Appends the statement's current row to the batch as cells.
void readCells(sqlite3_stmt* statement, size_t columns, Batch& batch)
{
    for (size_t i = 0; i < columns; ++i) {
        const int column = int(i);
        Cell cell{sqlite3_column_type(statement, column), false, 0, 0.0, 0, 0};
        const void* bytes = nullptr;
        if (cell.type == SQLITE_INTEGER) {
            cell.integer = sqlite3_column_int64(statement, column);
        } else if (cell.type == SQLITE_FLOAT) {
            cell.real = sqlite3_column_double(statement, column);
        } else if (cell.type == SQLITE_BLOB) {
            bytes = sqlite3_column_blob(statement, column);
            cell.length = size_t(sqlite3_column_bytes(statement, column));
            cell.none = bytes == nullptr;
        } else if (cell.type != SQLITE_NULL) {
            bytes = sqlite3_column_text16(statement, column);
            cell.length = size_t(sqlite3_column_bytes16(statement, column));
            cell.none = bytes == nullptr;
        }
        // text kept at even places, so that it can be read as QChars
        cell.at = (batch.text.size() + 1) & ~size_t(1);
        if (cell.length > 0 && bytes) {
            batch.text.resize(cell.at + cell.length);
            std::memcpy(batch.text.data() + cell.at, bytes, cell.length);
        }
        batch.cells.push_back(cell);
    }
}

} // namespace

void streamRows(QSqlQuery& query, size_t columns, const std::function<void(const RowValues&)>& build)
{
    // The join's own statement on the query's connection when it is SQLite's
    // and the query binds nothing: the rows then leave this thread as
    // SQLite gives them, and the builder makes the values Qt would have.
    sqlite3* handle = columns > 0 && query.boundValues().isEmpty() ? sqliteHandle(query) : nullptr;
    sqlite3_stmt* statement = nullptr;
    if (handle) {
        const QByteArray text = query.lastQuery().toUtf8();
        if (sqlite3_prepare_v2(handle, text.constData(), text.size(), &statement, nullptr) != SQLITE_OK ||
            !statement || size_t(sqlite3_column_count(statement)) != columns) {
            sqlite3_finalize(statement);
            statement = nullptr;
        }
    }
    Batches batches(columns);
    std::exception_ptr error;
    std::thread builder([&] {
        Batch batch;
        std::vector<QVariant> values;
        try {
            while (batches.takeFull(batch)) {
                if (!batch.cells.empty()) {
                    values.clear();
                    for (const Cell& cell : batch.cells)
                        values.push_back(valueOf(cell, batch.text));
                    batch.values.swap(values);
                    values.clear();
                }
                for (size_t at = 0; at < batch.values.size(); at += columns)
                    build(RowValues{batch.values.data() + at});
                batches.giveBack(std::move(batch));
            }
        } catch (...) {
            error = std::current_exception();
            batches.fail();
            // let the reader's last batches go
            while (batches.takeFull(batch))
                ;
        }
    });
    Batch batch = batches.empty();
    const size_t full = Batches::kRows * columns;
    auto next = [&] {
        if (statement)
            return sqlite3_step(statement) == SQLITE_ROW;
        return query.next();
    };
    while (!batches.failed() && next()) {
        if (statement) {
            readCells(statement, columns, batch);
        } else {
            for (size_t i = 0; i < columns; ++i)
                batch.values.push_back(query.value(int(i)));
        }
        if (batch.size() >= full) {
            batches.putFull(std::move(batch));
            batch = batches.empty();
        }
    }
    sqlite3_finalize(statement);
    if (batch.size() > 0)
        batches.putFull(std::move(batch));
    batches.finish();
    builder.join();
    if (error)
        std::rethrow_exception(error);
}

} // namespace ductnet
