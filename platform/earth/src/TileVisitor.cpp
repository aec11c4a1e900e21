/*
 * Walks the tile pyramid of a profile and hands the wanted tiles to a handler, on the calling
 * thread or on a pool of workers. A run starts with prepare, which resets the counters, brings the
 * extents into the profile's reference system and estimates the tile count. Then processKey
 * descends from the root keys and passes tiles to handleTile, which either handles them at once or
 * queues them. Both ways end in handleNow, where failures and progress are counted. Cancelling
 * sets one shared flag that the walk and the workers test between tiles.
 */
#include <earth/TileVisitor.h>

#include <osg/Notify>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace earth {

bool TileHandler::handleTile(const TileKey&, const TileVisitor&)
{
    return false;
}

bool TileHandler::hasData(const TileKey&) const
{
    return true;
}

// ------------------------------------------------------------- TileVisitor
TileVisitor::TileVisitor() = default;

TileVisitor::TileVisitor(TileHandler* handler) : _handler(handler) {}

void TileVisitor::addExtent(const GeoExtent& extent)
{
    _extents.push_back(extent);
}

// Works on the transformed extents once prepare has filled them, and on the raw ones otherwise.
// With no extents set, everything intersects.
bool TileVisitor::intersects(const GeoExtent& extent) const
{
    const std::vector<GeoExtent>& list = _extentsInProfile.empty() ? _extents : _extentsInProfile;
    if (list.empty())
        return true;
    for (const GeoExtent& e : list)
        if (e.intersects(extent))
            return true;
    return false;
}

bool TileVisitor::prepare(const Profile* profile)
{
    _profile = profile;
    _processed = 0;
    _failed = 0;
    _canceled = false;
    _total = 0.0;
    _extentsInProfile.clear();
    if (!profile || !_handler.valid()) {
        OSG_WARN << "earth: tile visitor run without " << (profile ? "a tile handler" : "a profile") << std::endl;
        return false;
    }
    for (const GeoExtent& e : _extents) {
        GeoExtent mine = e.getSRS() && e.getSRS()->isEquivalentTo(profile->getSRS()) ? e : e.transform(profile->getSRS());
        if (mine.isValid())
            _extentsInProfile.push_back(mine);
    }
    // Going on from here would make intersects fall back to the untransformed extents and the
    // estimate count whole levels.
    if (!_extents.empty() && _extentsInProfile.empty())
        return false; // nothing of the extents lies in the profile

    // Estimate: the tiles of each level inside the extents (overlaps
    // counted twice).
    for (unsigned lod = _minLevel; lod <= _maxLevel; ++lod) {
        unsigned w, h;
        profile->getNumTiles(lod, w, h);
        if (_extentsInProfile.empty()) {
            // The cast comes first so that the product is taken in double; 65536 by 65536 tiles
            // would wrap a 32-bit unsigned to 0.
            _total += double(w) * h;
            continue;
        }
        double tw, th;
        profile->getTileDimensions(lod, tw, th);
        const GeoExtent& pe = profile->getExtent();
        for (const GeoExtent& e : _extentsInProfile) {
            const GeoExtent c = e.intersectionSameSRS(pe);
            if (!c.isValid())
                continue;
            // Columns count from the left edge, rows from the top. With tiles 90 wide starting at
            // -180, an extent from -100 to 10 gives floor(80/90) = 0 and ceil(190/90) = 3, so
            // three columns.
            const double x0 = std::floor((c.xMin() - pe.xMin()) / tw), x1 = std::ceil((c.xMax() - pe.xMin()) / tw);
            const double y0 = std::floor((pe.yMax() - c.yMax()) / th), y1 = std::ceil((pe.yMax() - c.yMin()) / th);
            // A point or line lying on a tile edge has equal floor and ceiling; it still counts as
            // one tile across.
            _total += std::max(1.0, x1 - x0) * std::max(1.0, y1 - y0);
        }
    }
    return true;
}

bool TileVisitor::checkCanceled()
{
    if (!_canceled && _progress.valid() && _progress->isCanceled())
        _canceled = true;
    return _canceled;
}

// A std::exception from the handler costs just this tile: it is logged and counted as failed, and
// the run goes on. Multithreaded runs call this from several workers at once, so the handler must
// bear concurrent calls.
void TileVisitor::handleNow(const TileKey& key)
{
    if (checkCanceled())
        return;
    bool ok = false;
    try {
        ok = _handler->handleTile(key, *this);
    } catch (const std::exception& e) {
        OSG_WARN << "earth: tile " << key.str() << " failed: " << e.what() << std::endl;
    }
    if (!ok)
        ++_failed;
    const unsigned long long done = ++_processed;
    if (_progress.valid() && _progress->reportProgress(static_cast<double>(done), _total))
        _canceled = true;
}

void TileVisitor::handleTile(const TileKey& key)
{
    handleNow(key);
}

// Goes depth first, a parent before its children. Levels below _minLevel are walked but not
// handled: with levels 2 to 3, keys at 0 and 1 just lead down. A key without data ends its whole
// branch.
void TileVisitor::processKey(const TileKey& key)
{
    if (checkCanceled() || key.getLOD() > _maxLevel || !intersects(key.getExtent()) || !_handler->hasData(key))
        return;
    if (key.getLOD() >= _minLevel)
        handleTile(key);
    if (key.getLOD() < _maxLevel)
        for (unsigned q = 0; q < 4; ++q)
            processKey(key.createChildKey(q));
}

bool TileVisitor::run(const Profile* profile)
{
    if (!prepare(profile))
        return false;
    std::vector<TileKey> roots;
    profile->getRootKeys(roots);
    for (const TileKey& key : roots)
        processKey(key);
    return !_canceled;
}

// ------------------------------------------------- MultithreadedTileVisitor
// Keys waiting for a worker; bounded so the walk stays a little ahead.
struct MultithreadedTileVisitor::Queue
{
    std::mutex mutex;
    // Signals both free room and new keys, so notify_all is needed to reach whichever side is
    // waiting.
    std::condition_variable changed;
    std::deque<TileKey> keys;
    size_t limit = 64;
    bool done = false;
};

MultithreadedTileVisitor::MultithreadedTileVisitor()
    : _numThreads(std::max(1u, std::thread::hardware_concurrency()))
{
}

MultithreadedTileVisitor::MultithreadedTileVisitor(TileHandler* handler) : MultithreadedTileVisitor()
{
    setTileHandler(handler);
}

MultithreadedTileVisitor::~MultithreadedTileVisitor() = default;

// Runs on the walking thread and blocks while the queue is full, until a worker takes a key or the
// run is cancelled.
void MultithreadedTileVisitor::handleTile(const TileKey& key)
{
    std::unique_lock<std::mutex> lock(_queue->mutex);
    _queue->changed.wait(lock, [&] { return _queue->keys.size() < _queue->limit || _canceled; });
    if (_canceled)
        return;
    _queue->keys.push_back(key);
    _queue->changed.notify_all();
}

bool MultithreadedTileVisitor::run(const Profile* profile)
{
    if (!prepare(profile))
        return false;
    Queue queue;
    queue.limit = 4 * static_cast<size_t>(_numThreads);
    _queue = &queue;

    std::vector<std::thread> workers;
    for (unsigned i = 0; i < _numThreads; ++i) {
        workers.emplace_back([this, &queue] {
            for (;;) {
                TileKey key;
                {
                    std::unique_lock<std::mutex> lock(queue.mutex);
                    queue.changed.wait(lock, [&] { return !queue.keys.empty() || queue.done || _canceled; });
                    // Once done is set, the workers still drain the queue, because without a
                    // cancel they leave just when it is empty.
                    if (queue.keys.empty() || _canceled)
                        return; // done, or cancelled: what waits is dropped
                    key = queue.keys.front();
                    queue.keys.pop_front();
                    queue.changed.notify_all();
                }
                handleNow(key);
                if (_canceled) {
                    // Taking the mutex keeps a waiter from testing the flag, missing the signal
                    // and then sleeping on. The walk may be waiting for room that no worker will
                    // make any more.
                    std::lock_guard<std::mutex> lock(queue.mutex);
                    queue.changed.notify_all();
                }
            }
        });
    }

    std::vector<TileKey> roots;
    profile->getRootKeys(roots);
    for (const TileKey& key : roots)
        processKey(key);

    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.done = true;
        queue.changed.notify_all();
    }
    // The workers refer to the local queue, so they must end before it goes out of scope.
    for (std::thread& t : workers)
        t.join();
    _queue = nullptr;
    return !_canceled;
}

} // namespace earth
