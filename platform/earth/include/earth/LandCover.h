// Land cover: a dictionary of classes, a coverage raster whose values map
// to classes, and the layer that samples it by tile.
//
// Files (XML):
//   dictionary  <land_cover_dictionary><class name="forest" value="3"/>...
//               (value optional: the class's place in the list)
//   mappings    <land_cover_mappings><mapping value="40" class="forest"/>...
#pragma once

#include <earth/Config.h>
#include <earth/Layer.h>

#include <mutex>
#include <string>
#include <vector>

namespace earth {

struct EARTH_EXPORT LandCoverClass
{
    std::string name;
    int value = 0;
};

class EARTH_EXPORT LandCoverDictionaryOptions : public ConfigOptions
{
public:
    LandCoverDictionaryOptions(const ConfigOptions& options = ConfigOptions()) : ConfigOptions(options) {}
    // Reads the classes; false (classes kept) when the file is missing or
    // holds no class.
    bool loadFromXML(const std::string& location);
    std::vector<LandCoverClass>& classes() { return _classes; }
    const std::vector<LandCoverClass>& classes() const { return _classes; }

private:
    std::vector<LandCoverClass> _classes;
};

// The classes, as a map layer (it draws nothing).
class EARTH_EXPORT LandCoverDictionary : public Layer
{
public:
    explicit LandCoverDictionary(const LandCoverDictionaryOptions& options = LandCoverDictionaryOptions());
    const std::vector<LandCoverClass>& getClasses() const { return _options.classes(); }
    // Null when the dictionary has no class of that name.
    const LandCoverClass* getClassByName(const std::string& name) const;

protected:
    ~LandCoverDictionary() override = default;

private:
    LandCoverDictionaryOptions _options;
};

struct EARTH_EXPORT LandCoverValueMapping
{
    int value = 0;
    std::string lcClass;
};

class EARTH_EXPORT LandCoverCoverageLayerOptions : public ConfigOptions
{
public:
    LandCoverCoverageLayerOptions(const ConfigOptions& options = ConfigOptions()) : ConfigOptions(options) {}
    // The raster ("gdal": a single band of class values in WGS84 degrees).
    TileSourceOptions& driver() { return _driver; }
    const TileSourceOptions& driver() const { return _driver; }
    // How far class borders are jittered, as a share of a tile's width.
    optional<float>& warp() { return _warp; }
    const optional<float>& warp() const { return _warp; }
    // Appends the file's mappings; false (nothing added) when the file is
    // missing or holds no mapping.
    bool loadMappingsFromXML(const std::string& location);
    // Raster value -> class; a later mapping of a value wins.
    void map(int value, const std::string& lcClass) { _mappings.push_back({value, lcClass}); }
    const std::vector<LandCoverValueMapping>& getMappings() const { return _mappings; }

private:
    TileSourceOptions _driver;
    optional<float> _warp{0.0f};
    std::vector<LandCoverValueMapping> _mappings;
};

class EARTH_EXPORT LandCoverLayerOptions : public ConfigOptions
{
public:
    LandCoverLayerOptions(const ConfigOptions& options = ConfigOptions()) : ConfigOptions(options) {}
    std::vector<LandCoverCoverageLayerOptions>& coverages() { return _coverages; }
    const std::vector<LandCoverCoverageLayerOptions>& coverages() const { return _coverages; }
    // Coverage is not sampled finer than the tiles of this level.
    optional<unsigned>& maxDataLevel() { return _maxDataLevel; }
    const optional<unsigned>& maxDataLevel() const { return _maxDataLevel; }
    // Accepted; tiles are never cached.
    CachePolicy::Usage& cachePolicy() { return _cache; }

private:
    std::vector<LandCoverCoverageLayerOptions> _coverages;
    optional<unsigned> _maxDataLevel{14u};
    CachePolicy::Usage _cache = CachePolicy::USAGE_READ_WRITE;
};

class EARTH_EXPORT LandCoverLayer : public Layer
{
public:
    explicit LandCoverLayer(const LandCoverLayerOptions& options = LandCoverLayerOptions());
    LandCoverLayerOptions& options() { return _options; }
    const LandCoverLayerOptions& options() const { return _options; }

    // Opens the coverage rasters (done on first use when not called).
    Status open() override;

    // The class names the coverage can give (indices of createCoverage).
    const std::vector<std::string>& getClassNames() const { return _classNames; }
    // The classes at size x size sample centres of a tile (rows south to
    // north): an index into getClassNames(), -1 where no coverage has a
    // mapped value (the first coverage with one wins). False when no
    // sample has a class. Thread-safe.
    bool createCoverage(const TileKey& key, unsigned size, std::vector<int>& out);

protected:
    ~LandCoverLayer() override;

private:
    struct Coverage;
    LandCoverLayerOptions _options;
    std::vector<std::string> _classNames;
    std::vector<std::unique_ptr<Coverage>> _coverages;
    std::mutex _mutex;
};

} // namespace earth
