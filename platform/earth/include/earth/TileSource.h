// Tile sources: where layers get their images and height fields. A source
// serves tiles of its own profile; layers resample them into the map's.
// Drivers: "gdal" (any raster GDAL opens, GeoTIFF first), "mbtiles" (an
// SQLite tile store) and "tms" (a folder with a TileMap description).
// "mbtiles" and "tms" also write: opened with MODE_WRITE (and MODE_CREATE
// for a new store) they take tiles of their profile through storeImage and
// storeHeightField from any number of threads.
#pragma once

#include <earth/Config.h>
#include <earth/Export.h>
#include <earth/Profile.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace osg {
class Image;
class HeightField;
}
namespace osgDB {
class Options;
}

namespace earth {

// Outcome of opening a source or a layer.
class EARTH_EXPORT Status
{
public:
    enum Code { NoError = 0, ResourceUnavailable, ConfigurationError, GeneralError };
    Status() = default;
    Status(Code code, const std::string& message) : _code(code), _message(message) {}
    bool isOK() const { return _code == NoError; }
    bool isError() const { return _code != NoError; }
    Code code() const { return _code; }
    const std::string& message() const { return _message; }

private:
    Code _code = NoError;
    std::string _message;
};

// Options of a tile source: the driver name, the url and driver settings,
// kept as a Config so earth files and code build them alike.
class EARTH_EXPORT TileSourceOptions
{
public:
    TileSourceOptions() = default;
    explicit TileSourceOptions(const Config& conf) : _conf(conf) {}
    explicit TileSourceOptions(const ConfigOptions& options) : _conf(options.getConfig()) {}
    virtual ~TileSourceOptions() = default;

    std::string getDriver() const { return _conf.value("driver"); }
    void setDriver(const std::string& d) { _conf.set("driver", d); }
    std::string url() const { return _conf.value("url"); }
    void url(const std::string& u) { _conf.set("url", u); }
    // Optional profile: "global-geodetic", "spherical-mercator", or a child
    // "profile" with "srs" and "xmin".."ymax" (see ProfileOptions).
    // Writers also read "format" ("png", "jpg", "tif", or "image/png" and
    // the like) and "tile_size" (pixels, 256 when not given).
    const Config& getConfig() const { return _conf; }
    Config& getConfig() { return _conf; }

protected:
    Config _conf;
};

namespace Drivers {
class EARTH_EXPORT GDALOptions : public TileSourceOptions
{
public:
    GDALOptions() { setDriver("gdal"); }
    explicit GDALOptions(const Config& conf) : TileSourceOptions(conf) { setDriver("gdal"); }
};
class EARTH_EXPORT MBTilesOptions : public TileSourceOptions
{
public:
    MBTilesOptions() { setDriver("mbtiles"); }
    explicit MBTilesOptions(const Config& conf) : TileSourceOptions(conf) { setDriver("mbtiles"); }
};
class EARTH_EXPORT TMSOptions : public TileSourceOptions
{
public:
    TMSOptions() { setDriver("tms"); }
    explicit TMSOptions(const Config& conf) : TileSourceOptions(conf) { setDriver("tms"); }
};
} // namespace Drivers

// An area that holds data, with the levels that hold it where known.
class EARTH_EXPORT DataExtent : public GeoExtent
{
public:
    DataExtent(const GeoExtent& extent) : GeoExtent(extent) {}
    DataExtent(const GeoExtent& extent, unsigned minLevel, unsigned maxLevel);
    optional<unsigned>& minLevel() { return _minLevel; }
    const optional<unsigned>& minLevel() const { return _minLevel; }
    optional<unsigned>& maxLevel() { return _maxLevel; }
    const optional<unsigned>& maxLevel() const { return _maxLevel; }

private:
    optional<unsigned> _minLevel{0u}, _maxLevel{0u};
};
typedef std::vector<DataExtent> DataExtentList;

class ProgressCallback;

class EARTH_EXPORT TileSource : public osg::Referenced
{
public:
    typedef unsigned Mode;
    static constexpr Mode MODE_READ = 0x01, MODE_WRITE = 0x02, MODE_CREATE = 0x04;

    // The source for the options' driver; null for an unknown driver.
    static TileSource* create(const TileSourceOptions& options);

    const TileSourceOptions& getOptions() const { return _options; }

    // Opens the data (creating a store with MODE_WRITE | MODE_CREATE);
    // every other call needs a successful open. A writer takes its profile
    // from the options and its levels and bounds from the data extents set
    // before the open.
    Status open(const Mode& openMode = MODE_READ, const osgDB::Options* readOptions = nullptr);
    const Status& getStatus() const { return _status; }
    const Mode& getMode() const { return _mode; }
    bool isWritable() const { return (_mode & MODE_WRITE) != 0; }

    const Profile* getProfile() const { return _profile.get(); }
    // Area that holds data, in the profile's system.
    const GeoExtent& getDataExtent() const { return _dataExtent; }
    unsigned getMinLevel() const { return _minLevel; }
    unsigned getMaxLevel() const { return _maxLevel; }
    unsigned getPixelsPerTile() const { return _tileSize; }
    // Whether the source may have data for the key (extent and levels).
    bool hasData(const TileKey& key) const;
    // The areas with data and their levels: filled by a reader's open; a
    // writer reads them at its open.
    DataExtentList& getDataExtents() { return _dataExtents; }
    const DataExtentList& getDataExtents() const { return _dataExtents; }

    // A tile of the source's profile; null where it has none. RGBA8 images;
    // float height fields in metres (west-to-east, south-to-north rows).
    virtual osg::Image* createImage(const TileKey& key) = 0;
    virtual osg::HeightField* createHeightField(const TileKey& key);

    // Stores a tile of the source's profile (RGBA8 or RGB8 image, rows south
    // to north; heights in metres); false when the source is not open for
    // writing, the key is of another profile or the write fails (a log line
    // says why). Thread-safe.
    virtual bool storeImage(const TileKey& key, osg::Image* image, ProgressCallback* progress = nullptr);
    virtual bool storeHeightField(const TileKey& key, const osg::HeightField* hf,
                                  ProgressCallback* progress = nullptr);

protected:
    explicit TileSource(const TileSourceOptions& options) : _options(options) {}
    ~TileSource() override = default;

    // The driver's open, for _mode.
    virtual Status initialize(const osgDB::Options* readOptions) = 0;
    // Whether a key may be stored (writable, same profile).
    bool canStore(const TileKey& key) const;

    // A profile named by the options, or null.
    const Profile* profileFromOptions() const;
    // Logs the first tile that cannot be decoded.
    void reportBroken(const TileKey& key);

    TileSourceOptions _options;
    Status _status = Status(Status::ResourceUnavailable, "not opened");
    Mode _mode = MODE_READ;
    DataExtentList _dataExtents;
    osg::ref_ptr<const Profile> _profile;
    GeoExtent _dataExtent;
    unsigned _minLevel = 0, _maxLevel = 23, _tileSize = 256;
    std::mutex _mutex; // GDAL datasets and SQLite handles are used by one thread at a time
    std::atomic<bool> _reportedBroken{false};
};

// The factory the suite's code names.
class EARTH_EXPORT TileSourceFactory
{
public:
    static TileSource* create(const TileSourceOptions& options) { return TileSource::create(options); }
};

} // namespace earth
