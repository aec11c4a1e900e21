// Map layers: image layers (opacity, visibility) and elevation layers over
// a tile source. A layer serves tiles of any profile: when the source's
// profile differs it mosaics and resamples the source's tiles.
#pragma once

#include <earth/ColorFilter.h>
#include <earth/Export.h>
#include <earth/Profile.h>
#include <earth/TileSource.h>

#include <osg/Image>
#include <osg/Referenced>
#include <osg/Shape>
#include <osg/StateSet>
#include <osg/ref_ptr>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace earth {

class Layer;
class MapNode;
class ProgressCallback;

// Told when a layer's visible state changes (called on the changing thread).
class EARTH_EXPORT LayerCallback : public osg::Referenced
{
public:
    virtual void onVisibleChanged(Layer*) {}
    virtual void onOpacityChanged(Layer*) {}
    virtual void onEnabledChanged(Layer*) {}
};

namespace CachePolicy {
// Tile caches are not kept; the values exist so callers can state it.
enum Usage { USAGE_READ_WRITE = 0, USAGE_CACHE_ONLY = 1, USAGE_READ_ONLY = 2, USAGE_NO_CACHE = 3 };
static const Usage NO_CACHE = USAGE_NO_CACHE;
} // namespace CachePolicy

class EARTH_EXPORT Layer : public osg::Referenced
{
public:
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    bool getEnabled() const { return _enabled; }
    void setEnabled(bool value);
    bool getVisible() const { return _visible; }
    void setVisible(bool value);
    unsigned getUID() const { return _uid; }

    virtual Status open() { return _status; }
    const Status& getStatus() const { return _status; }
    bool isOpen() const { return _opened; }

    void addCallback(LayerCallback* cb);
    void removeCallback(LayerCallback* cb);

    // The state set the layer is drawn with: the terrain keeps an image
    // layer's uniforms here ("oe_layer_opacity", "oe_layer_visible", set
    // in the frame loop) and colour filters sit here. Made on first use.
    osg::StateSet* getOrCreateStateSet();
    osg::StateSet* getStateSet() const;

    // What the layer draws apart from the terrain (models, water), made for
    // the map node that shows it (frame thread); null for terrain layers.
    virtual osg::Node* getNode(MapNode* /*mapNode*/) { return nullptr; }

protected:
    Layer();
    ~Layer() override;
    void fire(void (LayerCallback::*what)(Layer*));

    std::string _name;
    std::atomic<bool> _enabled{true}, _visible{true};
    Status _status;
    bool _opened = false;
    unsigned _uid;
    std::mutex _callbackMutex;
    std::vector<osg::ref_ptr<LayerCallback>> _callbacks;
    mutable std::mutex _stateSetMutex;
    osg::ref_ptr<osg::StateSet> _stateSet;
};

// Options shared by image and elevation layers.
class EARTH_EXPORT TerrainLayerOptions
{
public:
    TerrainLayerOptions() = default;
    TerrainLayerOptions(const std::string& name, const TileSourceOptions& driver) : _name(name), _driver(driver) {}
    virtual ~TerrainLayerOptions() = default;
    std::string& name() { return _name; }
    const std::string& name() const { return _name; }
    TileSourceOptions& driver() { return _driver; }
    const TileSourceOptions& driver() const { return _driver; }
    bool& enabled() { return _enabled; }
    bool enabled() const { return _enabled; }
    bool& visible() { return _visible; }
    bool visible() const { return _visible; }
    CachePolicy::Usage& cachePolicy() { return _cache; }

private:
    std::string _name;
    TileSourceOptions _driver;
    bool _enabled = true, _visible = true;
    CachePolicy::Usage _cache = CachePolicy::USAGE_READ_WRITE;
};

class EARTH_EXPORT ImageLayerOptions : public TerrainLayerOptions
{
public:
    ImageLayerOptions() = default;
    ImageLayerOptions(const std::string& name, const TileSourceOptions& driver) : TerrainLayerOptions(name, driver) {}
    float& opacity() { return _opacity; }
    float opacity() const { return _opacity; }

private:
    float _opacity = 1.0f;
};

class EARTH_EXPORT ElevationLayerOptions : public TerrainLayerOptions
{
public:
    ElevationLayerOptions() = default;
    ElevationLayerOptions(const std::string& name, const TileSourceOptions& driver) : TerrainLayerOptions(name, driver) {}
};

// An image with the extent it covers (rows south to north).
class EARTH_EXPORT GeoImage
{
public:
    GeoImage() = default;
    GeoImage(osg::Image* image, const GeoExtent& extent) : _image(image), _extent(extent) {}
    bool valid() const { return _image.valid(); }
    osg::Image* getImage() const { return _image.get(); }
    const GeoExtent& getExtent() const { return _extent; }
    osg::Image* takeImage() { return _image.release(); }

private:
    osg::ref_ptr<osg::Image> _image;
    GeoExtent _extent;
};

// Heights in metres on a grid whose corner samples lie on the extent's corners.
class EARTH_EXPORT GeoHeightField
{
public:
    GeoHeightField() = default;
    GeoHeightField(osg::HeightField* hf, const GeoExtent& extent) : _hf(hf), _extent(extent) {}
    bool valid() const { return _hf.valid(); }
    osg::HeightField* getHeightField() const { return _hf.get(); }
    const GeoExtent& getExtent() const { return _extent; }
    // Bilinear height at a point of the extent's system; false outside or on no data.
    bool getElevation(double x, double y, float& out) const;

private:
    osg::ref_ptr<osg::HeightField> _hf;
    GeoExtent _extent;
};

static const float NO_DATA_VALUE = -3.402823466e+38F; // -FLT_MAX

class EARTH_EXPORT TerrainLayer : public Layer
{
public:
    Status open() override;
    TileSource* getTileSource() const { return _source.get(); }
    // The source's profile (null until opened).
    const Profile* getProfile() const { return _source.valid() ? _source->getProfile() : nullptr; }
    // Deepest level at which the source has its own data.
    unsigned getMaxDataLevel() const { return _source.valid() ? _source->getMaxLevel() : 0; }
    unsigned getMinLevel() const { return _source.valid() ? _source->getMinLevel() : 0; }
    // The data extent in geographic degrees.
    const GeoExtent& getDataExtentLatLong() const { return _dataExtentLatLong; }
    // Whether a key (any profile) may get data from this layer.
    bool mayHaveData(const TileKey& key) const;
    void setCachePolicy(CachePolicy::Usage usage) { _cache = usage; }
    CachePolicy::Usage getCachePolicy() const { return _cache; }
    const TerrainLayerOptions& getTerrainLayerOptions() const { return *_options; }

protected:
    TerrainLayer(TerrainLayerOptions* options, TileSource* source);
    ~TerrainLayer() override;
    // Picks the source level for a key of another profile.
    unsigned sourceLevelFor(const TileKey& key, const GeoExtent& keyInSource) const;

    std::unique_ptr<TerrainLayerOptions> _options;
    osg::ref_ptr<TileSource> _source;
    GeoExtent _dataExtentLatLong;
    CachePolicy::Usage _cache = CachePolicy::USAGE_READ_WRITE;
};

class EARTH_EXPORT ImageLayer : public TerrainLayer
{
public:
    explicit ImageLayer(const ImageLayerOptions& options);
    ImageLayer(const std::string& name, const TileSourceOptions& driver);
    // Over a source made elsewhere (a tile converter's input).
    ImageLayer(const ImageLayerOptions& options, TileSource* source);

    float getOpacity() const { return _opacity; }
    void setOpacity(float value);

    // Colour filters run on the layer's colour in the terrain shader, in
    // the order added; each is installed in the layer's state set.
    void addColorFilter(ColorFilter* filter);
    void removeColorFilter(ColorFilter* filter);
    ColorFilterChain getColorFilters() const;

    // The image of a key of any profile; invalid where there is no data.
    GeoImage createImage(const TileKey& key, ProgressCallback* progress = nullptr);

private:
    std::atomic<float> _opacity{1.0f};
    mutable std::mutex _filterMutex;
    ColorFilterChain _filters;
};

class EARTH_EXPORT ElevationLayer : public TerrainLayer
{
public:
    explicit ElevationLayer(const ElevationLayerOptions& options);
    ElevationLayer(const std::string& name, const TileSourceOptions& driver);
    ElevationLayer(const ElevationLayerOptions& options, TileSource* source);

    // Heights of a key of any profile (65 x 65 samples when resampled);
    // invalid where there is no data.
    GeoHeightField createHeightField(const TileKey& key, ProgressCallback* progress = nullptr);
};

typedef std::vector<osg::ref_ptr<ImageLayer>> ImageLayerVector;
typedef std::vector<osg::ref_ptr<ElevationLayer>> ElevationLayerVector;

} // namespace earth
