// Tile visitors: walk the keys of a profile level by level inside a set of
// extents and hand each to a tile handler (a tile conversion copies a
// layer's tile into another store). The multithreaded visitor hands the
// keys to a pool of worker threads; both report progress after every tile
// and stop when the progress callback asks them to.
#pragma once

#include <earth/Export.h>
#include <earth/Profile.h>
#include <earth/Progress.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <atomic>
#include <vector>

namespace earth {

class TileVisitor;

class EARTH_EXPORT TileHandler : public osg::Referenced
{
public:
    // Does the work for one key; false when the key gave nothing.
    virtual bool handleTile(const TileKey& key, const TileVisitor& tv);
    // Whether the key (and so its children) may hold data; true by default.
    virtual bool hasData(const TileKey& key) const;

protected:
    ~TileHandler() override = default;
};

class EARTH_EXPORT TileVisitor : public osg::Referenced
{
public:
    TileVisitor();
    explicit TileVisitor(TileHandler* handler);

    void setTileHandler(TileHandler* handler) { _handler = handler; }
    TileHandler* getTileHandler() const { return _handler.get(); }

    // Levels visited (0 to 5 unless set).
    void setMinLevel(unsigned level) { _minLevel = level; }
    unsigned getMinLevel() const { return _minLevel; }
    void setMaxLevel(unsigned level) { _maxLevel = level; }
    unsigned getMaxLevel() const { return _maxLevel; }

    // Areas visited (any system); none means the whole profile.
    void addExtent(const GeoExtent& extent);
    const std::vector<GeoExtent>& getExtents() const { return _extents; }

    void setProgressCallback(ProgressCallback* progress) { _progress = progress; }
    ProgressCallback* getProgressCallback() const { return _progress.get(); }

    // Visits the keys of the profile inside the extents from the minimum
    // to the maximum level, a key before its children; a key's children are
    // visited only where the handler says it may have data. Returns when
    // every key is handled, or early (false) when the progress callback
    // cancels.
    virtual bool run(const Profile* profile);

    // Whether an extent meets one of the visitor's extents.
    bool intersects(const GeoExtent& extent) const;

    // Counts of the last run: the estimate made before it, the keys handled
    // and those whose handler answered false.
    double getTotalTiles() const { return _total; }
    unsigned long long getProcessedTiles() const { return _processed; }
    unsigned long long getFailedTiles() const { return _failed; }
    bool isCanceled() const { return _canceled; }

protected:
    ~TileVisitor() override = default;

    // Hands a key to the handler (the multithreaded visitor queues it).
    virtual void handleTile(const TileKey& key);
    // The handler's call, counting and progress.
    void handleNow(const TileKey& key);
    void processKey(const TileKey& key);
    bool prepare(const Profile* profile);
    // Asks the progress callback; marks the run cancelled when it says so.
    bool checkCanceled();

    osg::ref_ptr<TileHandler> _handler;
    osg::ref_ptr<ProgressCallback> _progress;
    osg::ref_ptr<const Profile> _profile;
    unsigned _minLevel = 0, _maxLevel = 5;
    std::vector<GeoExtent> _extents, _extentsInProfile;
    double _total = 0.0;
    std::atomic<unsigned long long> _processed{0}, _failed{0};
    std::atomic<bool> _canceled{false};
};

class EARTH_EXPORT MultithreadedTileVisitor : public TileVisitor
{
public:
    MultithreadedTileVisitor();
    explicit MultithreadedTileVisitor(TileHandler* handler);

    // Worker threads of a run; below 1 counts as 1 (the machine's core
    // count unless set).
    void setNumThreads(int count) { _numThreads = count < 1 ? 1u : static_cast<unsigned>(count); }
    unsigned getNumThreads() const { return _numThreads; }

    bool run(const Profile* profile) override;

protected:
    ~MultithreadedTileVisitor() override;
    void handleTile(const TileKey& key) override;

private:
    struct Queue;
    unsigned _numThreads;
    Queue* _queue = nullptr; // during a run
};

} // namespace earth
