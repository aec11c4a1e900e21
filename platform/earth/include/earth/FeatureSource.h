// Feature sources: where features come from. The "ogr" driver reads any
// vector file OGR opens (shapefiles first) or serves one inline geometry.
// A source is opened once; each cursor reads on its own, so cursors may
// run on different threads.
#pragma once

#include <earth/Config.h>
#include <earth/Export.h>
#include <earth/Feature.h>
#include <earth/GeoData.h>
#include <earth/TileSource.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <memory>
#include <string>

namespace osgDB {
class Options;
}

namespace earth {

class ProgressCallback;

namespace Symbology {

// Which features a cursor gives: an attribute filter in OGR's SQL where
// syntax (code-made, not user text) and a rectangle in the source's system.
class EARTH_EXPORT Query
{
public:
    Query(const Config& conf = Config());
    optional<std::string>& expression() { return _expression; }
    const optional<std::string>& expression() const { return _expression; }
    optional<Bounds>& bounds() { return _bounds; }
    const optional<Bounds>& bounds() const { return _bounds; }
    // One tile of a tiled source (its feature profile's tiling).
    optional<TileKey>& tileKey() { return _tileKey; }
    const optional<TileKey>& tileKey() const { return _tileKey; }

private:
    optional<std::string> _expression;
    optional<Bounds> _bounds;
    optional<TileKey> _tileKey;
};

} // namespace Symbology

namespace Features {

class EARTH_EXPORT FeatureProfile : public osg::Referenced
{
public:
    explicit FeatureProfile(const GeoExtent& extent) : _extent(extent) {}
    const GeoExtent& getExtent() const { return _extent; }
    const SpatialReference* getSRS() const { return _extent.getSRS(); }

    // A tiled source (a TFS set): its tiling and the levels holding tiles.
    bool getTiled() const { return _tiling.valid(); }
    const Profile* getProfile() const { return _tiling.get(); }
    void setProfile(const Profile* profile) { _tiling = profile; }
    unsigned getFirstLevel() const { return _firstLevel; }
    void setFirstLevel(unsigned level) { _firstLevel = level; }
    unsigned getMaxLevel() const { return _maxLevel; }
    void setMaxLevel(unsigned level) { _maxLevel = level; }

protected:
    ~FeatureProfile() override = default;

private:
    GeoExtent _extent;
    osg::ref_ptr<const Profile> _tiling;
    unsigned _firstLevel = 0, _maxLevel = 0;
};

class EARTH_EXPORT FeatureCursor : public osg::Referenced
{
public:
    virtual bool hasMore() const = 0;
    // The next feature; null when there is none.
    virtual Feature* nextFeature() = 0;
    // Reads the rest into a list.
    void fill(FeatureList& out);

protected:
    ~FeatureCursor() override = default;
};

// The features of a list, in order.
class EARTH_EXPORT FeatureListCursor : public FeatureCursor
{
public:
    explicit FeatureListCursor(const FeatureList& list) : _list(list) {}
    bool hasMore() const override { return _next < _list.size(); }
    Feature* nextFeature() override;

private:
    FeatureList _list;
    size_t _next = 0;
};

class EARTH_EXPORT FeatureSourceOptions : public ConfigOptions
{
public:
    FeatureSourceOptions(const ConfigOptions& options = ConfigOptions());
    optional<std::string>& name() { return _name; }
    const optional<std::string>& name() const { return _name; }
    optional<std::string>& driver() { return _driver; }
    const optional<std::string>& driver() const { return _driver; }
    optional<bool>& openWrite() { return _openWrite; }
    const optional<bool>& openWrite() const { return _openWrite; }
    Config getConfig() const override;

private:
    optional<std::string> _name, _driver;
    optional<bool> _openWrite{false};
};

class EARTH_EXPORT FeatureSource : public osg::Referenced
{
public:
    // Opens the data; the other calls need a successful open.
    virtual Status open(const osgDB::Options* readOptions = nullptr) = 0;
    const Status& getStatus() const { return _status; }
    const FeatureSourceOptions& getFeatureSourceOptions() const { return *_options; }

    // The system and extent of the features (null until opened).
    const FeatureProfile* getFeatureProfile() const { return _profile.get(); }
    // -1 when the count is not known.
    virtual int getFeatureCount() const { return -1; }

    // A new cursor over the features the query selects; null when the
    // source is not open or the data cannot be read (a log line says why).
    // The progress callback may cancel the read.
    virtual FeatureCursor* createFeatureCursor(const Symbology::Query& query = Symbology::Query(),
                                               ProgressCallback* progress = nullptr) = 0;

protected:
    explicit FeatureSource(FeatureSourceOptions* options) : _options(options) {}
    ~FeatureSource() override;

    std::unique_ptr<FeatureSourceOptions> _options;
    Status _status = Status(Status::ResourceUnavailable, "not opened");
    osg::ref_ptr<const FeatureProfile> _profile;
};

class EARTH_EXPORT FeatureSourceFactory
{
public:
    // The source for the options' driver ("ogr", "tfs"); null for another driver.
    static FeatureSource* create(const FeatureSourceOptions& options);
};

} // namespace Features

namespace Drivers {

// Options of the "ogr" driver: a file ("url", any OGR vector format; a
// layer by name or index) or one inline geometry in WGS84 degrees.
class EARTH_EXPORT OGRFeatureOptions : public Features::FeatureSourceOptions
{
public:
    OGRFeatureOptions(const ConfigOptions& options = ConfigOptions());
    optional<std::string>& url() { return _url; }
    const optional<std::string>& url() const { return _url; }
    optional<std::string>& layer() { return _layer; }
    const optional<std::string>& layer() const { return _layer; }
    // Accepted for compatibility; reads run sequentially, so no index
    // file is written beside the data.
    optional<bool>& buildSpatialIndex() { return _buildSpatialIndex; }
    const optional<bool>& buildSpatialIndex() const { return _buildSpatialIndex; }
    osg::ref_ptr<Symbology::Geometry>& geometry() { return _geometry; }
    const osg::ref_ptr<Symbology::Geometry>& geometry() const { return _geometry; }
    Config getConfig() const override;

private:
    optional<std::string> _url, _layer;
    optional<bool> _buildSpatialIndex{false};
    osg::ref_ptr<Symbology::Geometry> _geometry;
};

} // namespace Drivers
} // namespace earth
