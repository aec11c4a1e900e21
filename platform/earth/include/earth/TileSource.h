// Tile sources: where layers get their images and height fields. A source
// serves tiles of its own profile; layers resample them into the map's.
// Drivers: "gdal" (any raster GDAL opens, GeoTIFF first), "mbtiles" (an
// SQLite tile store) and "tms" (a folder with a TileMap description).
#pragma once

#include <earth/Config.h>
#include <earth/Export.h>
#include <earth/Profile.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <atomic>
#include <mutex>
#include <string>

namespace osg {
class Image;
class HeightField;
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
    virtual ~TileSourceOptions() = default;

    std::string getDriver() const { return _conf.value("driver"); }
    void setDriver(const std::string& d) { _conf.set("driver", d); }
    std::string url() const { return _conf.value("url"); }
    void url(const std::string& u) { _conf.set("url", u); }
    // Optional profile: "global-geodetic", "spherical-mercator", or a child
    // "profile" with "srs" and "xmin".."ymax".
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

class EARTH_EXPORT TileSource : public osg::Referenced
{
public:
    // The source for the options' driver; null for an unknown driver.
    static TileSource* create(const TileSourceOptions& options);

    const TileSourceOptions& getOptions() const { return _options; }

    // Opens the data; every other call needs a successful open.
    virtual Status open() = 0;
    const Status& getStatus() const { return _status; }

    const Profile* getProfile() const { return _profile.get(); }
    // Area that holds data, in the profile's system.
    const GeoExtent& getDataExtent() const { return _dataExtent; }
    unsigned getMinLevel() const { return _minLevel; }
    unsigned getMaxLevel() const { return _maxLevel; }
    unsigned getPixelsPerTile() const { return _tileSize; }
    // Whether the source may have data for the key (extent and levels).
    bool hasData(const TileKey& key) const;

    // A tile of the source's profile; null where it has none. RGBA8 images;
    // float height fields in metres (west-to-east, south-to-north rows).
    virtual osg::Image* createImage(const TileKey& key) = 0;
    virtual osg::HeightField* createHeightField(const TileKey& key);

protected:
    explicit TileSource(const TileSourceOptions& options) : _options(options) {}
    ~TileSource() override = default;

    // A profile named by the options, or null.
    const Profile* profileFromOptions() const;
    // Logs the first tile that cannot be decoded.
    void reportBroken(const TileKey& key);

    TileSourceOptions _options;
    Status _status;
    osg::ref_ptr<const Profile> _profile;
    GeoExtent _dataExtent;
    unsigned _minLevel = 0, _maxLevel = 23, _tileSize = 256;
    std::mutex _mutex; // GDAL datasets and SQLite handles are used by one thread at a time
    std::atomic<bool> _reportedBroken{false};
};

} // namespace earth
