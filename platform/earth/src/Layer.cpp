/*
 * Provides the common layer state and the image and elevation layers that build tiles from a tile
 * source. TerrainLayer::open() obtains the source and caches its extent, after which createImage()
 * and createHeightField() can return data. Both hand over the source's own tile when profile and
 * level fit. Otherwise they transform the output sample positions into the source's system, choose
 * a level of similar width and sample the tiles found there. State sets, callbacks and color
 * filters each have their own mutex, while switches and opacity are exchanged atomically.
 */
#include <earth/Layer.h>
#include <earth/Progress.h>

#include <osg/Notify>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace earth {

namespace {
// Incremented before use, so the first layer gets 1.
std::atomic<unsigned> g_layerUid{0};

const unsigned kImageSize = 256;
// 65 samples make 64 intervals, with the outer samples lying exactly on the tile's edges.
const unsigned kHeightSamples = 65;
const unsigned kGrid = 16; // positions are transformed on a (kGrid+1)^2 lattice and interpolated

// Source-system positions of an n x n lattice over a key extent, where the
// lattice's (0,0) is the south-west and sample centres are either pixel
// centres (cellCentred) or the corners.
bool sourcePositions(const GeoExtent& e, const SpatialReference* to, unsigned n, bool cellCentred,
                     std::vector<osg::Vec3d>& out)
{
    // Only 17 x 17 = 289 points go through the transform, instead of 65536 for a 256 x 256 image;
    // the rest are interpolated between them.
    std::vector<osg::Vec3d> lattice;
    lattice.reserve((kGrid + 1) * (kGrid + 1));
    for (unsigned j = 0; j <= kGrid; ++j)
        for (unsigned i = 0; i <= kGrid; ++i)
            lattice.emplace_back(e.west() + e.width() * i / kGrid, e.south() + e.height() * j / kGrid, 0.0);
    if (!e.getSRS()->transform(lattice, to))
        return false;
    out.resize(static_cast<size_t>(n) * n);
    for (unsigned r = 0; r < n; ++r) {
        // Corner sampling divides by n - 1, so n must be at least 2 there.
        const double v = cellCentred ? (r + 0.5) / n : double(r) / (n - 1);
        const double fy = v * kGrid;
        // The last cell is 15, so that j + 1 stays inside the lattice. At the far edge v = 1 gives
        // fy = 16, j = 15 and ay = 1, which lands exactly on the last lattice row.
        const unsigned j = std::min(kGrid - 1, static_cast<unsigned>(fy));
        const double ay = fy - j;
        for (unsigned c = 0; c < n; ++c) {
            const double u = cellCentred ? (c + 0.5) / n : double(c) / (n - 1);
            // For pixel 100 of 256, u = 100.5 / 256 = 0.3926 and fx = 6.28, so the position lies
            // 28% of the way from lattice column 6 to 7.
            const double fx = u * kGrid;
            const unsigned i = std::min(kGrid - 1, static_cast<unsigned>(fx));
            const double ax = fx - i;
            const osg::Vec3d& p00 = lattice[j * (kGrid + 1) + i];
            const osg::Vec3d& p10 = lattice[j * (kGrid + 1) + i + 1];
            const osg::Vec3d& p01 = lattice[(j + 1) * (kGrid + 1) + i];
            const osg::Vec3d& p11 = lattice[(j + 1) * (kGrid + 1) + i + 1];
            out[static_cast<size_t>(r) * n + c] = (p00 * (1 - ax) + p10 * ax) * (1 - ay) + (p01 * (1 - ax) + p11 * ax) * ay;
        }
    }
    return true;
}

// The source tile holding a point at a level, as (x, y).
bool tileOf(const Profile* p, unsigned lod, double x, double y, unsigned& tx, unsigned& ty, double& u, double& v)
{
    // Points on the border count as inside; the clamps below put them in the last column or row.
    const GeoExtent& e = p->getExtent();
    if (x < e.xMin() || x > e.xMax() || y < e.yMin() || y > e.yMax())
        return false;
    unsigned w, h;
    p->getNumTiles(lod, w, h);
    double tw, th;
    p->getTileDimensions(lod, tw, th);
    // Tile rows are counted from the north, so y is measured down from yMax. The fraction is
    // turned round again for v, because image and height rows start in the south.
    const double fx = (x - e.xMin()) / tw, fy = (e.yMax() - y) / th;
    tx = std::min(w - 1, static_cast<unsigned>(fx));
    ty = std::min(h - 1, static_cast<unsigned>(fy));
    u = fx - tx;       // 0 west .. 1 east
    v = 1.0 - (fy - ty); // 0 south .. 1 north
    return true;
}
} // namespace

// Interpolates bilinearly between the four samples around a point given in the extent's own
// system. When it returns false, out is not written.
bool GeoHeightField::getElevation(double x, double y, float& out) const
{
    if (!_hf.valid() || !_extent.isValid())
        return false;
    const unsigned cols = _hf->getNumColumns(), rows = _hf->getNumRows();
    // At least two samples each way are needed: there have to be neighbours to blend, and the
    // unsigned cols - 2 and rows - 2 below would wrap with fewer.
    if (cols < 2 || rows < 2 || x < _extent.west() || x > _extent.east() || y < _extent.south() || y > _extent.north())
        return false;
    const double fx = (x - _extent.west()) / _extent.width() * (cols - 1);
    const double fy = (y - _extent.south()) / _extent.height() * (rows - 1);
    // On the east edge of a 65-column field fx is 64; clamping gives c = 63 and ax = 1, so column
    // c + 1 still exists.
    const unsigned c = std::min(cols - 2, static_cast<unsigned>(fx));
    const unsigned r = std::min(rows - 2, static_cast<unsigned>(fy));
    const double ax = fx - c, ay = fy - r;
    const float h00 = _hf->getHeight(c, r), h10 = _hf->getHeight(c + 1, r);
    const float h01 = _hf->getHeight(c, r + 1), h11 = _hf->getHeight(c + 1, r + 1);
    // A single missing corner is enough to give up blending, since the marker value would be mixed
    // into the height. With ax = 0.3 and ay = 0.8 the sample at (c, r + 1) is used instead.
    if (h00 == NO_DATA_VALUE || h10 == NO_DATA_VALUE || h01 == NO_DATA_VALUE || h11 == NO_DATA_VALUE) {
        // nearest valid sample instead of blending with no data
        const float n = _hf->getHeight(ax < 0.5 ? c : c + 1, ay < 0.5 ? r : r + 1);
        if (n == NO_DATA_VALUE)
            return false;
        out = n;
        return true;
    }
    out = static_cast<float>((h00 * (1 - ax) + h10 * ax) * (1 - ay) + (h01 * (1 - ax) + h11 * ax) * ay);
    return true;
}

// ------------------------------------------------------------------ Layer
Layer::Layer() : _uid(++g_layerUid) {}

Layer::~Layer() = default;

osg::StateSet* Layer::getOrCreateStateSet()
{
    // The lock makes concurrent first calls agree on one state set.
    std::lock_guard<std::mutex> lock(_stateSetMutex);
    if (!_stateSet.valid())
        _stateSet = new osg::StateSet();
    return _stateSet.get();
}

// Null until getOrCreateStateSet() has been called; this getter doesn't create one.
osg::StateSet* Layer::getStateSet() const
{
    std::lock_guard<std::mutex> lock(_stateSetMutex);
    return _stateSet.get();
}

void Layer::setEnabled(bool value)
{
    // exchange() returns the previous value, so callbacks run only on a real change, and just one
    // of two threads setting the same new value reports it.
    if (_enabled.exchange(value) != value)
        fire(&LayerCallback::onEnabledChanged);
}

void Layer::setVisible(bool value)
{
    if (_visible.exchange(value) != value)
        fire(&LayerCallback::onVisibleChanged);
}

// cb must not be null, as fire() calls through it. A callback added twice is called twice per
// event, and removeCallback() drops both entries.
void Layer::addCallback(LayerCallback* cb)
{
    std::lock_guard<std::mutex> lock(_callbackMutex);
    _callbacks.push_back(cb);
}

void Layer::removeCallback(LayerCallback* cb)
{
    std::lock_guard<std::mutex> lock(_callbackMutex);
    _callbacks.erase(std::remove(_callbacks.begin(), _callbacks.end(), cb), _callbacks.end());
}

void Layer::fire(void (LayerCallback::*what)(Layer*))
{
    // Callbacks run on a copy with the mutex released, so they may add or remove callbacks without
    // deadlock. The references keep them alive meanwhile, and one removed during the loop can
    // still get this event.
    std::vector<osg::ref_ptr<LayerCallback>> copy;
    {
        std::lock_guard<std::mutex> lock(_callbackMutex);
        copy = _callbacks;
    }
    for (auto& cb : copy)
        ((*cb).*what)(this);
}

// ------------------------------------------------------------ TerrainLayer
TerrainLayer::TerrainLayer(TerrainLayerOptions* options, TileSource* source) : _options(options), _source(source)
{
    // The options give the starting values; the setters change the layer's own fields and leave
    // the options alone.
    _name = _options->name();
    _enabled = _options->enabled();
    _visible = _options->visible();
    _cache = _options->cachePolicy();
}

TerrainLayer::~TerrainLayer() = default;

Status TerrainLayer::open()
{
    // A failed attempt is remembered too, so a second call returns the same status.
    if (_opened)
        return _status;
    _opened = true;
    // A source handed to the constructor takes precedence over the driver options.
    if (!_source.valid())
        _source = TileSource::create(_options->driver());
    if (!_source.valid()) {
        _status = Status(Status::ConfigurationError, "no tile source driver \"" + _options->driver().getDriver() + "\"");
    } else {
        // A source that is already usable, with a good status and a profile, is not opened again.
        _status = _source->getStatus().isOK() && _source->getProfile() ? Status() : _source->open();
    }
    if (_status.isError()) {
        OSG_WARN << "earth: layer \"" << _name << "\" not opened: " << _status.message() << std::endl;
        return _status;
    }
    const SpatialReference* geo = SpatialReference::get("wgs84");
    // Kept in degrees so that mayHaveData() needs no transform for geographic keys.
    _dataExtentLatLong = _source->getDataExtent().transform(geo);
    return _status;
}

// A cheap test made before tile work. It is false until open() has succeeded and while the layer
// is disabled, so the create methods return empty results then; they don't open the layer
// themselves.
bool TerrainLayer::mayHaveData(const TileKey& key) const
{
    if (!_opened || _status.isError() || !_source.valid() || !_enabled || !key.valid())
        return false;
    const GeoExtent& ke = key.getExtent();
    if (ke.getSRS()->isGeographic())
        return _dataExtentLatLong.intersects(ke);
    return _source->getDataExtent().intersects(ke);
}

// Needs an opened source. Only the maximum level is applied here; callers raise the result to the
// source's minimum level.
unsigned TerrainLayer::sourceLevelFor(const TileKey& key, const GeoExtent& keyInSource) const
{
    const Profile* sp = _source->getProfile();
    double tw, th;
    sp->getTileDimensions(0, tw, th);
    // the level whose tiles are about as wide as the key's extent
    const double ratio = tw / std::max(1e-12, keyInSource.width());
    // Each level halves the tile width, so the logarithm of the ratio is the level. With level 0
    // tiles 180 degrees wide, a key 22.5 degrees wide has ratio 8 and gets level 3; a ratio of 5
    // gives 2.32 and rounds to 2. Keys wider than a level 0 tile would come out negative and are
    // held at 0.
    int level = static_cast<int>(std::lround(std::log2(std::max(1e-12, ratio))));
    level = std::max(level, 0);
    (void)key;
    return static_cast<unsigned>(std::min<int>(level, static_cast<int>(_source->getMaxLevel())));
}

// -------------------------------------------------------------- ImageLayer
ImageLayer::ImageLayer(const ImageLayerOptions& options)
    : TerrainLayer(new ImageLayerOptions(options), nullptr), _opacity(options.opacity())
{
}

ImageLayer::ImageLayer(const std::string& name, const TileSourceOptions& driver)
    : ImageLayer(ImageLayerOptions(name, driver))
{
}

// Takes a ready-made source, so open() has no need to create one from the driver options.
ImageLayer::ImageLayer(const ImageLayerOptions& options, TileSource* source)
    : TerrainLayer(new ImageLayerOptions(options), source), _opacity(options.opacity())
{
}

void ImageLayer::setOpacity(float value)
{
    // Clamped before the comparison, so setting 1.5 on a fully opaque layer changes nothing and
    // fires no callback.
    value = std::min(1.0f, std::max(0.0f, value));
    if (_opacity.exchange(value) != value)
        fire(&LayerCallback::onOpacityChanged);
}

void ImageLayer::addColorFilter(ColorFilter* filter)
{
    if (!filter)
        return;
    std::lock_guard<std::mutex> lock(_filterMutex);
    // A filter already in the chain is ignored, so it is installed once and a single removal
    // undoes it.
    if (std::find(_filters.begin(), _filters.end(), filter) != _filters.end())
        return;
    // This takes the state set mutex while the filter mutex is held; code that needs both must
    // lock them in this order.
    filter->install(getOrCreateStateSet());
    _filters.push_back(filter);
}

void ImageLayer::removeColorFilter(ColorFilter* filter)
{
    std::lock_guard<std::mutex> lock(_filterMutex);
    auto it = std::find(_filters.begin(), _filters.end(), filter);
    // A filter that isn't in the chain is left alone, so uninstall() is called only for one that
    // was installed here.
    if (it == _filters.end())
        return;
    filter->uninstall(getOrCreateStateSet());
    _filters.erase(it);
}

// Returns a copy made under the lock, so the caller can walk it while filters are added or
// removed.
ColorFilterChain ImageLayer::getColorFilters() const
{
    std::lock_guard<std::mutex> lock(_filterMutex);
    return _filters;
}

GeoImage ImageLayer::createImage(const TileKey& key, ProgressCallback* progress)
{
    if (!mayHaveData(key) || (progress && progress->isCanceled()))
        return GeoImage();
    const Profile* sp = _source->getProfile();
    // With equal profiles the source's tile covers exactly the key's extent and needs no
    // resampling. Keys deeper than the maximum level go on to be enlarged from coarser tiles.
    if (sp->isEquivalentTo(key.getProfile()) && key.getLOD() <= _source->getMaxLevel()) {
        osg::ref_ptr<osg::Image> image = key.getLOD() >= _source->getMinLevel() ? _source->createImage(key) : nullptr;
        if (image.valid())
            return GeoImage(image.get(), key.getExtent());
        // Within the source's level range a missing tile means no data, so the result is empty. A
        // key above the minimum level falls through and is put together from minimum-level tiles.
        if (key.getLOD() >= _source->getMinLevel())
            return GeoImage();
    }

    // Resample from the source's tiles: positions of the output pixel
    // centres in the source's system, then the source pixel under each.
    GeoExtent inSource = key.getExtent().transform(sp->getSRS());
    if (!inSource.isValid())
        return GeoImage();
    unsigned level = sourceLevelFor(key, inSource);
    if (level < _source->getMinLevel())
        level = _source->getMinLevel();
    std::vector<osg::Vec3d> pos;
    if (!sourcePositions(key.getExtent(), sp->getSRS(), kImageSize, true, pos))
        return GeoImage();

    // Source tiles fetched during this call. Null results are stored as well, so a missing tile is
    // requested once and not for each pixel.
    std::map<std::pair<unsigned, unsigned>, osg::ref_ptr<osg::Image>> tiles;
    osg::ref_ptr<osg::Image> out = new osg::Image();
    out->allocateImage(kImageSize, kImageSize, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    // Pixels that find no source stay zero, which is fully transparent.
    std::memset(out->data(), 0, out->getTotalSizeInBytes());
    bool any = false;
    // Neighbouring pixels nearly always fall on the same source tile: keep
    // the last one found and its layout, rather than looking the tile up
    // and working out an address per pixel.
    unsigned char* const outData = out->data();
    const osg::Image* img = nullptr;
    // Needed beside lastX and lastY because (0, 0) is also a real tile.
    bool haveTile = false;
    unsigned lastX = 0, lastY = 0;
    const unsigned char* srcData = nullptr;
    size_t srcPixel = 0, srcRow = 0;
    for (unsigned r = 0; r < kImageSize; ++r) {
        for (unsigned c = 0; c < kImageSize; ++c) {
            const osg::Vec3d& p = pos[static_cast<size_t>(r) * kImageSize + c];
            unsigned tx, ty;
            double u, v;
            if (!tileOf(sp, level, p.x(), p.y(), tx, ty, u, v))
                continue;
            if (!haveTile || tx != lastX || ty != lastY) {
                auto it = tiles.find({tx, ty});
                if (it == tiles.end()) {
                    TileKey sk(level, tx, ty, sp);
                    osg::ref_ptr<osg::Image> tile = _source->hasData(sk) ? _source->createImage(sk) : nullptr;
                    it = tiles.emplace(std::make_pair(tx, ty), tile).first;
                }
                img = it->second.get();
                haveTile = true;
                lastX = tx;
                lastY = ty;
                if (img) {
                    srcData = img->data();
                    srcPixel = img->getPixelSizeInBits() / 8;
                    srcRow = img->getRowStepInBytes();
                }
            }
            // For a missing tile srcData still points into the previous one, so it must not be
            // read.
            if (!img)
                continue;
            // Takes the nearest pixel: u = 0.5 in a 256-pixel tile gives column 128. At the east
            // edge u = 1 would give 256, one past the end, so it is limited to 255.
            const int s = std::min(img->s() - 1, static_cast<int>(u * img->s()));
            const int t = std::min(img->t() - 1, static_cast<int>(v * img->t()));
            std::memcpy(outData + (static_cast<size_t>(r) * kImageSize + c) * 4, srcData + t * srcRow + s * srcPixel, 4);
            any = true;
        }
    }
    return any ? GeoImage(out.get(), key.getExtent()) : GeoImage();
}

// ---------------------------------------------------------- ElevationLayer
ElevationLayer::ElevationLayer(const ElevationLayerOptions& options)
    : TerrainLayer(new ElevationLayerOptions(options), nullptr)
{
}

ElevationLayer::ElevationLayer(const std::string& name, const TileSourceOptions& driver)
    : ElevationLayer(ElevationLayerOptions(name, driver))
{
}

ElevationLayer::ElevationLayer(const ElevationLayerOptions& options, TileSource* source)
    : TerrainLayer(new ElevationLayerOptions(options), source)
{
}

GeoHeightField ElevationLayer::createHeightField(const TileKey& key, ProgressCallback* progress)
{
    if (!mayHaveData(key) || (progress && progress->isCanceled()))
        return GeoHeightField();
    const Profile* sp = _source->getProfile();
    // Unlike images, a key outside the source's level range at either end goes straight to
    // resampling.
    if (sp->isEquivalentTo(key.getProfile()) && key.getLOD() <= _source->getMaxLevel() &&
        key.getLOD() >= _source->getMinLevel()) {
        osg::ref_ptr<osg::HeightField> hf = _source->createHeightField(key);
        return hf.valid() ? GeoHeightField(hf.get(), key.getExtent()) : GeoHeightField();
    }

    GeoExtent inSource = key.getExtent().transform(sp->getSRS());
    if (!inSource.isValid())
        return GeoHeightField();
    unsigned level = std::max(sourceLevelFor(key, inSource), _source->getMinLevel());
    std::vector<osg::Vec3d> pos;
    // Corner sampling puts the outer rows and columns on the key's edges, where adjoining tiles
    // have their samples too.
    if (!sourcePositions(key.getExtent(), sp->getSRS(), kHeightSamples, false, pos))
        return GeoHeightField();

    // An empty GeoHeightField marks a tile without data, so it isn't requested again.
    std::map<std::pair<unsigned, unsigned>, GeoHeightField> tiles;
    osg::ref_ptr<osg::HeightField> out = new osg::HeightField();
    out->allocate(kHeightSamples, kHeightSamples);
    bool any = false;
    for (unsigned r = 0; r < kHeightSamples; ++r) {
        for (unsigned c = 0; c < kHeightSamples; ++c) {
            const osg::Vec3d& p = pos[static_cast<size_t>(r) * kHeightSamples + c];
            float z = NO_DATA_VALUE;
            unsigned tx, ty;
            double u, v;
            if (tileOf(sp, level, p.x(), p.y(), tx, ty, u, v)) {
                auto it = tiles.find({tx, ty});
                if (it == tiles.end()) {
                    TileKey sk(level, tx, ty, sp);
                    osg::ref_ptr<osg::HeightField> hf = _source->hasData(sk) ? _source->createHeightField(sk) : nullptr;
                    // Stored with the source tile's extent, because getElevation() is given
                    // positions in the source's system.
                    it = tiles.emplace(std::make_pair(tx, ty), hf.valid() ? GeoHeightField(hf.get(), sk.getExtent())
                                                                          : GeoHeightField())
                             .first;
                }
                float h;
                if (it->second.valid() && it->second.getElevation(p.x(), p.y(), h)) {
                    z = h;
                    any = true;
                }
            }
            // Set for every sample, found or not, so gaps hold NO_DATA_VALUE, which getElevation()
            // recognises when the field is read later.
            out->setHeight(c, r, z);
        }
    }
    // A field made up of gaps alone is returned as empty, so callers can tell it from a partly
    // filled one.
    return any ? GeoHeightField(out.get(), key.getExtent()) : GeoHeightField();
}

} // namespace earth
