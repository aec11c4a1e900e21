// TFS sets: a feature source cut into a quadtree of vector tiles.
//
// Layout of a set (a folder):
//   tfs.xml            <Layer> with Title, Abstract, FirstLevel, MaxLevel,
//                      SRS and a BoundingBox (minx, miny, maxx, maxy): the
//                      level-0 tile; each level splits a tile in four
//   <z>/<x>/<y>.json   a tile's features as a GeoJSON FeatureCollection
//                      (attributes kept); rows count from the south; a
//                      tile without features has no file
//
// TFSPackager writes a set; the "tfs" feature source reads it, one tile per
// query (Query::tileKey, keys of the feature profile's tiling) or all tiles.
#pragma once

#include <earth/FeatureSource.h>

namespace earth {

namespace Features {

// How a feature that spans several tiles is placed.
class EARTH_EXPORT CropFilter
{
public:
    enum Method
    {
        METHOD_CENTROID = 0, // whole, in the one tile holding its centre
        METHOD_CROPPING = 1  // cut at the tile borders, a piece in each tile
    };
};

} // namespace Features

namespace Drivers {

// Options of the "tfs" driver: "url" the set's folder or its tfs.xml;
// "format" the tiles' format ("json", the only one).
class EARTH_EXPORT TFSFeatureOptions : public Features::FeatureSourceOptions
{
public:
    TFSFeatureOptions(const ConfigOptions& options = ConfigOptions());
    optional<std::string>& url() { return _url; }
    const optional<std::string>& url() const { return _url; }
    optional<std::string>& format() { return _format; }
    const optional<std::string>& format() const { return _format; }
    Config getConfig() const override;

private:
    optional<std::string> _url;
    optional<std::string> _format{std::string("json")};
};

} // namespace Drivers

namespace Util {

// Cuts a feature source into a TFS set. From the first level down, a tile
// keeps at most maxFeatures features (the largest first) and hands the
// rest to its four children; a tile of the maximum level keeps what
// reaches it. Nothing is dropped.
class EARTH_EXPORT TFSPackager
{
public:
    TFSPackager();

    void setFirstLevel(unsigned level) { _firstLevel = level; }
    unsigned getFirstLevel() const { return _firstLevel; }
    void setMaxLevel(unsigned level) { _maxLevel = level; }
    unsigned getMaxLevel() const { return _maxLevel; }
    void setMaxFeatures(unsigned count) { _maxFeatures = count; }
    unsigned getMaxFeatures() const { return _maxFeatures; }
    // Which features of the source are packaged.
    void setQuery(const Symbology::Query& query) { _query = query; }
    const Symbology::Query& getQuery() const { return _query; }
    void setMethod(Features::CropFilter::Method method) { _method = method; }
    Features::CropFilter::Method getMethod() const { return _method; }
    // The system the tiles are written in (empty: the source's own).
    void setDestSRS(const std::string& srs) { _destSRS = srs; }
    const std::string& getDestSRS() const { return _destSRS; }
    // The level-0 tile; when it is not valid, the extent of the packaged
    // features.
    void setLod0Extent(const GeoExtent& extent) { _lod0Extent = extent; }
    const GeoExtent& getLod0Extent() const { return _lod0Extent; }

    // Writes the set into the folder (made when missing; tiles already
    // there are replaced). The source must be open. Each file is written
    // whole under a temporary name first. An error (and a log line) when
    // the source cannot be read or a file cannot be written.
    Status package(Features::FeatureSource* source, const std::string& destination, const std::string& layername,
                   const std::string& description = std::string());

private:
    unsigned _firstLevel = 0, _maxLevel = 10, _maxFeatures = 300;
    Symbology::Query _query;
    Features::CropFilter::Method _method = Features::CropFilter::METHOD_CENTROID;
    std::string _destSRS;
    GeoExtent _lod0Extent;
};

} // namespace Util
} // namespace earth
