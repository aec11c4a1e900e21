// The earth layer's readers of user-picked files that earth_file, earth_tms,
// earth_mbtiles and earth_kml leave out; the first byte picks one, the rest
// is its input:
//   0  a KMZ archive read through osgDB with a map node, as the pipeline
//      loaders read it: the KML document inside it and the scene nodes
//      built from its placemarks; then the document through the archive
//   1  a KML file and the nodes built from it (heights from an empty map)
//   2  a vector file through the OGR feature source (the second byte picks
//      the file's extension: GeoJSON, KML, GML, GPX, CSV), every feature
//      and its geometry read
//   3  land cover: a class dictionary, then (after a zero byte) the value
//      mappings, then (after another) the coverage raster, sampled by tile
//   4  projection text, as a ".prj" file holds it: the system it names, a
//      point taken to and from its geographic system
#include <earth/FeatureSource.h>
#include <earth/KML.h>
#include <earth/LandCover.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/Profile.h>
#include <earth/SpatialReference.h>

#include <osg/Notify>
#include <osgDB/Options>
#include <osgDB/ReadFile>

#include <cpl_conv.h>

#include "fuzzsupport.h"

#include <cstring>
#include <vector>

namespace {

// Pieces of the input separated by zero bytes (the last one takes the rest).
std::vector<std::string> pieces(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::string> out;
    while (out.size() + 1 < count) {
        const uint8_t* cut = static_cast<const uint8_t*>(memchr(data, 0, size));
        if (!cut)
            break;
        out.emplace_back(reinterpret_cast<const char*>(data), size_t(cut - data));
        size -= size_t(cut - data) + 1;
        data = cut + 1;
    }
    out.emplace_back(reinterpret_cast<const char*>(data), size);
    out.resize(count);
    return out;
}

std::string scratch(const std::string& name, const std::string& bytes)
{
    return fuzzsupport::writeScratch(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void kml(const std::string& path, bool archive)
{
    static osg::ref_ptr<earth::MapNode> mapNode = new earth::MapNode(new earth::Map());
    std::vector<osg::Vec3d> coords;
    earth::Drivers::KMLOptions_NEW kmlOptions;
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options();
    options->setPluginData("pipeLineCoors", &coords);
    options->setPluginData("osgEarth::MapNode", mapNode.get());
    options->setPluginData("osgEarth::KMLOptions_NEW", &kmlOptions);
    osg::ref_ptr<osg::Node> node = osgDB::readNodeFile(path, options.get());
    if (archive)
        node = osgDB::readNodeFile(path + "/doc.kml", options.get());
}

void features(uint8_t kind, const std::string& bytes)
{
    static const char* const kExtensions[] = {"geojson", "kml", "gml", "gpx", "csv"};
    earth::Drivers::OGRFeatureOptions options;
    options.url() = scratch(std::string("features.") + kExtensions[kind % 5], bytes);
    osg::ref_ptr<earth::Features::FeatureSource> source = earth::Features::FeatureSourceFactory::create(options);
    if (!source || !source->open().isOK())
        return;
    osg::ref_ptr<earth::Features::FeatureCursor> cursor = source->createFeatureCursor();
    for (int n = 0; cursor && cursor->hasMore() && n < 10000; ++n) {
        osg::ref_ptr<earth::Features::Feature> f = cursor->nextFeature();
        if (f && f->getGeometry())
            (void)f->getGeometry()->getBounds();
    }
}

void landCover(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = pieces(data, size, 3);
    earth::LandCoverDictionaryOptions dictionary;
    dictionary.loadFromXML(scratch("dictionary.xml", parts[0]));
    osg::ref_ptr<earth::LandCoverDictionary> classes = new earth::LandCoverDictionary(dictionary);
    (void)classes->getClassByName("forest");
    earth::LandCoverCoverageLayerOptions coverage;
    coverage.loadMappingsFromXML(scratch("mappings.xml", parts[1]));
    earth::Drivers::GDALOptions gdal;
    gdal.url(scratch("coverage.tif", parts[2]));
    coverage.driver() = gdal;
    coverage.warp() = 0.1f;
    earth::LandCoverLayerOptions options;
    options.coverages().push_back(coverage);
    options.maxDataLevel() = 3;
    osg::ref_ptr<earth::LandCoverLayer> layer = new earth::LandCoverLayer(options);
    if (!layer->open().isOK())
        return;
    static osg::ref_ptr<const earth::Profile> profile = earth::Profile::create("global-geodetic");
    std::vector<int> cover;
    for (unsigned lod : {0u, 2u, 5u})
        layer->createCoverage(earth::TileKey(lod, 0, 0, profile.get()), 8, cover);
}

void projection(const std::string& text)
{
    osg::ref_ptr<earth::SpatialReference> srs = earth::SpatialReference::create(text, "");
    if (!srs)
        return;
    const earth::SpatialReference* geo = srs->getGeographicSRS();
    if (!geo)
        return;
    osg::Vec3d out;
    if (geo->transform(osg::Vec3d(116.4, 39.9, 10), srs.get(), out))
        srs->transform(out, geo, out);
    (void)geo->createUTMFromLonLat(116.4, 39.9);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzsupport::quietLogs();
    osg::setNotifyLevel(osg::FATAL);
    // Projection texts may name web addresses: never leave this machine.
    static const bool offline = [] {
        CPLSetConfigOption("GDAL_HTTP_PROXY", "127.0.0.1:9");
        CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "1");
        return true;
    }();
    (void)offline;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0: kml(scratch("input.kmz", rest), true); break;
    case 1: kml(scratch("input.kml", rest), false); break;
    case 2:
        if (size > 1)
            features(data[1], rest.substr(1));
        break;
    case 3: landCover(data + 1, size - 1); break;
    default: projection(rest);
    }
    return 0;
}
