#include "RowStream.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace ductnet {

namespace {

// The batches between the two threads: full ones waiting to be built, and
// built ones given back to be filled again (so that the values' arrays are
// not allocated again for every batch).
class Batches
{
public:
    static constexpr size_t kRows = 512, kQueued = 8;

    explicit Batches(size_t columns) : m_columns(columns) {}

    // The reader's next empty batch; waits while kQueued are full.
    std::vector<QVariant> empty()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_full.size() < kQueued || m_failed; });
        if (m_spare.empty())
            return std::vector<QVariant>();
        std::vector<QVariant> batch = std::move(m_spare.back());
        m_spare.pop_back();
        return batch;
    }
    void putFull(std::vector<QVariant> batch)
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
    bool takeFull(std::vector<QVariant>& batch)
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
    void giveBack(std::vector<QVariant> batch)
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
    std::deque<std::vector<QVariant>> m_full;
    std::vector<std::vector<QVariant>> m_spare;
    bool m_finished = false, m_failed = false;
};

} // namespace

void streamRows(QSqlQuery& query, size_t columns, const std::function<void(const RowValues&)>& build)
{
    Batches batches(columns);
    std::exception_ptr error;
    std::thread builder([&] {
        std::vector<QVariant> batch;
        try {
            while (batches.takeFull(batch)) {
                for (size_t at = 0; columns > 0 && at < batch.size(); at += columns)
                    build(RowValues{batch.data() + at});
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
    std::vector<QVariant> batch = batches.empty();
    batch.reserve(Batches::kRows * columns);
    while (!batches.failed() && query.next()) {
        for (size_t i = 0; i < columns; ++i)
            batch.push_back(query.value(int(i)));
        if (batch.size() >= Batches::kRows * columns) {
            batches.putFull(std::move(batch));
            batch = batches.empty();
            batch.reserve(Batches::kRows * columns);
        }
    }
    if (!batch.empty())
        batches.putFull(std::move(batch));
    batches.finish();
    builder.join();
    if (error)
        std::rethrow_exception(error);
}

} // namespace ductnet
