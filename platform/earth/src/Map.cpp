/*
 * Keeps the ordered list of layers behind one mutex and tells callbacks about changes. Adding,
 * removing and moving follow the same path: take a reference to the layer, change the list and
 * raise the revision under the lock, then notify from a copy of the callback list once the lock is
 * gone. Readers such as MapNode compare the revision with the one they last saw to learn that the
 * list changed. The mutex is not recursive, so no method may call another locking method while it
 * holds the lock.
 */
#include <earth/Map.h>

#include <osg/Notify>

#include <algorithm>

namespace earth {

Map::Map() : Map(MapOptions()) {}

Map::Map(const MapOptions& options) : _options(options)
{
    // The terrain draws the WGS84 geodetic quadtree only; any other profile
    // would put metres where it expects degrees.
    _profile = Profile::create("global-geodetic");
    if (!_options.profile().empty()) {
        osg::ref_ptr<Profile> wanted = Profile::create(_options.profile());
        if (!wanted.valid() || !wanted->isEquivalentTo(_profile.get()))
            OSG_WARN << "earth: map profile \"" << _options.profile()
                     << "\" cannot be drawn by the terrain; global-geodetic is used" << std::endl;
    }
    _options.profile() = "global-geodetic";
}

void Map::addLayer(Layer* layer)
{
    // The largest unsigned index is clamped to the list's size by insertLayer, so the layer goes
    // to the end.
    insertLayer(layer, ~0u);
}

void Map::insertLayer(Layer* layer, unsigned index)
{
    if (!layer)
        return;
    // Holds the layer through open() and the early return below, even if the caller passed one
    // that nobody references yet.
    osg::ref_ptr<Layer> keep = layer;
    layer->open(); // outside the lock: opening reads files
    unsigned at;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (std::find(_layers.begin(), _layers.end(), keep) != _layers.end())
            return;
        // An index past the end appends: with 3 layers, index 7 becomes 3. Callbacks get this
        // clamped value.
        at = std::min<unsigned>(index, static_cast<unsigned>(_layers.size()));
        _layers.insert(_layers.begin() + at, keep);
        ++_revision;
    }
    // Called without the lock, so that a callback may query or change the map without a deadlock.
    // By then another thread may have changed the list again.
    for (auto& cb : callbacks())
        cb->onLayerAdded(layer, at);
}

void Map::removeLayer(Layer* layer)
{
    // The list may own the last reference; this one keeps the layer alive until the callbacks have
    // returned.
    osg::ref_ptr<Layer> keep = layer;
    unsigned at;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = std::find(_layers.begin(), _layers.end(), keep);
        if (it == _layers.end())
            return;
        at = static_cast<unsigned>(it - _layers.begin());
        _layers.erase(it);
        ++_revision;
    }
    for (auto& cb : callbacks())
        cb->onLayerRemoved(layer, at);
}

void Map::moveLayer(Layer* layer, unsigned index)
{
    osg::ref_ptr<Layer> keep = layer;
    unsigned from, to;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = std::find(_layers.begin(), _layers.end(), keep);
        if (it == _layers.end())
            return;
        from = static_cast<unsigned>(it - _layers.begin());
        _layers.erase(it);
        // The target index counts in the list without the layer. Moving A to 2 in A B C D leaves B
        // C D, then gives B C A D, reported as from 0 to 2.
        to = std::min<unsigned>(index, static_cast<unsigned>(_layers.size()));
        _layers.insert(_layers.begin() + to, keep);
        ++_revision;
    }
    for (auto& cb : callbacks())
        cb->onLayerMoved(layer, from, to);
}

unsigned Map::getNumLayers() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<unsigned>(_layers.size());
}

Layer* Map::getLayerAt(unsigned index) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // An index out of range gives null. The pointer is returned without a reference, so a caller
    // that keeps it while layers may be removed must take its own.
    return index < _layers.size() ? _layers[index].get() : nullptr;
}

Layer* Map::getLayerByName(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& l : _layers)
        if (l->getName() == name)
            return l.get();
    return nullptr;
}

Layer* Map::getLayerByUID(unsigned uid) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& l : _layers)
        if (l->getUID() == uid)
            return l.get();
    return nullptr;
}

int Map::getIndexOfLayer(const Layer* layer) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (size_t i = 0; i < _layers.size(); ++i)
        if (_layers[i].get() == layer)
            return static_cast<int>(i);
    return -1;
}

void Map::getLayers(LayerVector& out) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The caller gets its own copy of the list and can walk it without the lock.
    out = _layers;
}

void Map::getImageLayers(ImageLayerVector& out) const
{
    out.clear();
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& l : _layers)
        if (ImageLayer* i = dynamic_cast<ImageLayer*>(l.get()))
            out.push_back(i);
}

void Map::getElevationLayers(ElevationLayerVector& out) const
{
    out.clear();
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& l : _layers)
        if (ElevationLayer* e = dynamic_cast<ElevationLayer*>(l.get()))
            out.push_back(e);
}

ImageLayer* Map::getImageLayerByName(const std::string& name) const
{
    // The name is matched before the type: null also comes back when the first layer of that name
    // is not an image layer.
    return dynamic_cast<ImageLayer*>(getLayerByName(name));
}

ElevationLayer* Map::getElevationLayerByName(const std::string& name) const
{
    return dynamic_cast<ElevationLayer*>(getLayerByName(name));
}

unsigned Map::getDataModelRevision() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _revision;
}

void Map::addMapCallback(MapCallback* cb)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Duplicates are not filtered: a callback added twice is called twice for a change.
    _callbacks.push_back(cb);
}

void Map::removeMapCallback(MapCallback* cb)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Takes out all entries for this callback, however often it was added.
    _callbacks.erase(std::remove(_callbacks.begin(), _callbacks.end(), cb), _callbacks.end());
}

std::vector<osg::ref_ptr<MapCallback>> Map::callbacks() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Returned by value, so a callback can add or remove callbacks while the notifying loop runs
    // over the copy.
    return _callbacks;
}

} // namespace earth
