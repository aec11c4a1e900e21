// TFS sets: a vector file packaged into tiles and read back through the
// "tfs" feature source, each tile also read by ogrinfo.
#include <earth/TFS.h>

#include <gtest/gtest.h>

#include "earthfixtures.h"
#include "testsupport.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace earth;
using namespace earth::Features;

namespace {

// 60 points on a grid, 6 squares of growing size and one road across all.
std::string sampleGeoJson()
{
    // Each feature is written with a trailing comma and the road, the last one, without, which
    // keeps the list valid JSON. The ratio is made by joining text: id 7 gives 7.25.
    std::ostringstream j;
    j << "{\"type\":\"FeatureCollection\",\"features\":[\n";
    int id = 0;
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 6; ++k, ++id)
            j << "{\"type\":\"Feature\",\"properties\":{\"name\":\"p" << id << "\",\"value\":" << id
              << ",\"ratio\":" << id << ".25},\"geometry\":{\"type\":\"Point\",\"coordinates\":[" << 100.5 + 2 * i
              << "," << 20.5 + 3.5 * k << "]}},\n";
    // Square a starts at (101 + 3a, 22 + 2a) with sides of 0.2 * (a + 1): a0 is 0.2 wide, a5 sits
    // at (116, 32) and is 1.2 wide. The ring repeats its first corner to close.
    for (int a = 0; a < 6; ++a) {
        const double x = 101 + 3 * a, y = 22 + 2 * a, s = 0.2 * (a + 1);
        j << "{\"type\":\"Feature\",\"properties\":{\"name\":\"a" << a << "\",\"value\":" << 100 + a
          << ",\"ratio\":0.5},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[" << x << "," << y << "],[" << x + s
          << "," << y << "],[" << x + s << "," << y + s << "],[" << x << "," << y + s << "],[" << x << "," << y
          << "]]]}},\n";
    }
    // The road reaches beyond all points and squares, so its bounds, 100.2..119.8 E and 20.3..39.6
    // N, are the data's extent. Its bend at (109.7, 31.1) lies off the straight line between its
    // ends.
    j << "{\"type\":\"Feature\",\"properties\":{\"name\":\"road\",\"value\":200,\"ratio\":1.5},"
         "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[100.2,20.3],[109.7,31.1],[119.8,39.6]]}}\n]}\n";
    return j.str();
}

// Gives each test an opened source holding the same 67 features, and helpers to open a packaged
// set and to read either one through a cursor, so that lists from the original and from the tiles
// can be compared.
class TFS : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = suitetest::freshDir("tfs").toStdString();
        std::ofstream(dir + "/sample.geojson") << sampleGeoJson();
        bool ok = false;
        earthtest::runTool("ogr2ogr", {"-f", "GPKG", QString::fromStdString(dir + "/sample.gpkg"),
                                       QString::fromStdString(dir + "/sample.geojson")},
                           "", &ok);
        ASSERT_TRUE(ok); // mixed geometry types: a GeoPackage rather than a shapefile
        Drivers::OGRFeatureOptions o;
        o.url() = dir + "/sample.gpkg";
        source = FeatureSourceFactory::create(o);
        ASSERT_TRUE(source.valid());
        ASSERT_TRUE(source->open().isOK());
    }

    // Takes the set's folder or its tfs.xml; the tests use both. EXPECT does not stop the
    // function, hence the second check of the pointer before opening.
    osg::ref_ptr<FeatureSource> openSet(const std::string& url)
    {
        Drivers::TFSFeatureOptions o;
        o.url() = url;
        o.format() = "json";
        osg::ref_ptr<FeatureSource> set = FeatureSourceFactory::create(o);
        EXPECT_TRUE(set.valid());
        if (set.valid())
            EXPECT_TRUE(set->open().isOK()) << set->getStatus().message();
        return set;
    }

    // An empty query reads the whole set; one with a tileKey reads that tile alone.
    static FeatureList read(FeatureSource* set, const Symbology::Query& query = Symbology::Query())
    {
        FeatureList out;
        osg::ref_ptr<FeatureCursor> cursor = set->createFeatureCursor(query);
        EXPECT_TRUE(cursor.valid());
        if (cursor.valid())
            cursor->fill(out);
        return out;
    }

    std::string dir;
    osg::ref_ptr<FeatureSource> source;
};

// Packs with a limit of 10 a tile over levels 0 to 3, then checks the set twice: as a whole
// against the source by name, and tile by tile with ogrinfo as a second reader.
TEST_F(TFS, CentroidPackagingPutsEveryFeatureOnceInTheTileOfItsCentreLargestFirst)
{
    Util::TFSPackager packager;
    packager.setFirstLevel(0);
    packager.setMaxLevel(3);
    packager.setMaxFeatures(10);
    packager.setQuery(Symbology::Query(Config()));
    packager.setMethod(CropFilter::METHOD_CENTROID);
    packager.setDestSRS("");
    packager.setLod0Extent(GeoExtent(SpatialReference::create("", ""), 100, 20, 120, 40)); // no system: data extent
    const std::string out = dir + "/set";
    ASSERT_TRUE(packager.package(source.get(), out, "layer", "").isOK());

    osg::ref_ptr<FeatureSource> set = openSet(out);
    ASSERT_TRUE(set->getFeatureProfile()->getTiled());
    const Profile* tiling = set->getFeatureProfile()->getProfile();
    const GeoExtent& data = source->getFeatureProfile()->getExtent();
    // West is the road's 100.2 and north its 39.6, not the 100 and 40 passed in, so these two
    // edges tell which extent was taken.
    EXPECT_NEAR(tiling->getExtent().west(), data.west(), 1e-9);
    EXPECT_NEAR(tiling->getExtent().north(), data.north(), 1e-9);
    EXPECT_EQ(set->getFeatureProfile()->getMaxLevel(), 3u);
    EXPECT_TRUE(tiling->getSRS()->isGeographic());

    // all of them, once, attributes and shapes intact
    std::map<std::string, osg::ref_ptr<Feature>> original, packed;
    for (const auto& f : read(source.get()))
        original[f->getString("name")] = f;
    // emplace refuses a name already present, so a feature stored in two tiles fails here.
    for (const auto& f : read(set.get()))
        EXPECT_TRUE(packed.emplace(f->getString("name"), f).second) << f->getString("name") << " twice";
    ASSERT_EQ(original.size(), 67u);
    ASSERT_EQ(packed.size(), original.size());
    for (const auto& o : original) {
        // operator[] inserts a null entry for a missing name, which the assertion catches before
        // it is dereferenced.
        const Feature* p = packed[o.first].get();
        ASSERT_NE(p, nullptr) << o.first;
        EXPECT_EQ(p->getInt("value"), o.second->getInt("value"));
        EXPECT_DOUBLE_EQ(p->getDouble("ratio"), o.second->getDouble("ratio"));
        EXPECT_EQ(Symbology::GeometryUtils::geometryToWKT(p->getGeometry()),
                  Symbology::GeometryUtils::geometryToWKT(o.second->getGeometry()));
    }

    // tile by tile: at most 10 above the last level, each in the tile of its
    // centre; the road and the squares (the largest) on the top tile
    unsigned seen = 0;
    // One root tile splits in four at each level: 1 + 4 + 16 + 64 = 85 tiles are visited.
    for (unsigned lod = 0; lod <= 3; ++lod)
        for (unsigned x = 0; x < (1u << lod); ++x)
            for (unsigned y = 0; y < (1u << lod); ++y) {
                Symbology::Query q;
                q.tileKey() = TileKey(lod, x, y, tiling);
                const FeatureList tile = read(set.get(), q);
                seen += unsigned(tile.size());
                if (lod < 3)
                    EXPECT_LE(tile.size(), 10u) << lod << "/" << x << "/" << y;
                const GeoExtent& e = q.tileKey()->getExtent();
                for (const auto& f : tile) {
                    const osg::Vec3d c = f->getGeometry()->getBounds().center();
                    EXPECT_TRUE(e.contains(c.x(), c.y())) << f->getString("name") << " in " << lod << "/" << x << "/" << y;
                    // The road and the six squares take seven of the top tile's ten places,
                    // leaving at most three for points, which have no size.
                    if (f->getString("name") == "road" || f->getString("name")[0] == 'a')
                        EXPECT_EQ(lod, 0u) << f->getString("name");
                }
                if (!tile.empty()) { // GDAL reads the tile as it is
                    // Keys count rows from the north, file names from the south: on level 2, with
                    // 4 rows, key row 0 is file row 3.
                    unsigned wide, high;
                    tiling->getNumTiles(lod, wide, high);
                    const std::string file = out + "/" + std::to_string(lod) + "/" + std::to_string(x) + "/" +
                                             std::to_string(high - 1 - y) + ".json";
                    bool ok = false;
                    const std::string info = earthtest::runTool("ogrinfo", {"-so", "-al", QString::fromStdString(file)}, "", &ok);
                    // The newline ends the number, so a count of 1 does not match 10.
                    EXPECT_NE(info.find("Feature Count: " + std::to_string(tile.size()) + "\n"), std::string::npos)
                        << file << "\n" << info;
                }
            }
    EXPECT_EQ(seen, 67u);
}

TEST_F(TFS, CroppingCutsFeaturesAtTheTileBordersWithoutLosingLength)
{
    Util::TFSPackager packager;
    packager.setMaxLevel(2);
    packager.setMaxFeatures(0); // everything down to the last level
    Symbology::Query road;
    road.expression() = "name = 'road'";
    packager.setQuery(road);
    packager.setMethod(CropFilter::METHOD_CROPPING);
    const std::string out = dir + "/cropped";
    ASSERT_TRUE(packager.package(source.get(), out, "layer", "the road").isOK());

    osg::ref_ptr<FeatureSource> set = openSet(out + "/tfs.xml");
    const Profile* tiling = set->getFeatureProfile()->getProfile();
    const FeatureList whole = read(source.get(), road);
    ASSERT_EQ(whole.size(), 1u);
    double length = 0.0;
    unsigned pieces = 0;
    for (unsigned x = 0; x < 4; ++x)
        for (unsigned y = 0; y < 4; ++y) {
            Symbology::Query q;
            q.tileKey() = TileKey(2, x, y, tiling);
            const GeoExtent& e = q.tileKey()->getExtent();
            for (const auto& f : read(set.get(), q)) {
                const Symbology::Bounds b = f->getGeometry()->getBounds();
                EXPECT_GE(b.xMin(), e.west() - 1e-9);
                EXPECT_LE(b.xMax(), e.east() + 1e-9);
                EXPECT_GE(b.yMin(), e.south() - 1e-9);
                EXPECT_LE(b.yMax(), e.north() + 1e-9);
                EXPECT_EQ(f->getString("name"), "road");
                length += f->getGeometry()->getLength();
                ++pieces;
            }
        }
    // A straight diagonal through a 4 by 4 grid can pass through as few as four tiles; the road's
    // bend takes it off that line and into more.
    EXPECT_GE(pieces, 5u);
    // The sum catches both mistakes: a gap at a border makes it too short, a stretch kept in two
    // tiles too long.
    EXPECT_NEAR(length, whole[0]->getGeometry()->getLength(), 1e-9);
    EXPECT_EQ(read(set.get()).size(), pieces); // no tiles above the last level
}

// One packager serves all the failing runs, so its settings carry over and each run has to differ
// from a good one in a single point.
TEST_F(TFS, BadRequestsWriteNothingAndTfsIsNoTileSource)
{
    Util::TFSPackager packager;
    std::ofstream(dir + "/file") << "x";
    EXPECT_TRUE(packager.package(source.get(), dir + "/file/set", "layer").isError()); // a file where a folder goes
    Drivers::OGRFeatureOptions missing;
    missing.url() = dir + "/missing.shp";
    osg::ref_ptr<FeatureSource> unopened = FeatureSourceFactory::create(missing);
    EXPECT_TRUE(packager.package(unopened.get(), dir + "/set2", "layer").isError());
    packager.setFirstLevel(4);
    packager.setMaxLevel(2);
    EXPECT_TRUE(packager.package(source.get(), dir + "/set3", "layer").isError());
    // Back to a valid range of 0 to 2, so that the unknown system alone can cause the error.
    packager.setFirstLevel(0);
    packager.setDestSRS("no such system");
    EXPECT_TRUE(packager.package(source.get(), dir + "/set4", "layer").isError());
    for (const char* s : {"/set2", "/set3", "/set4"})
        EXPECT_FALSE(std::filesystem::exists(dir + s + "/tfs.xml")) << s;

    Drivers::TFSFeatureOptions none;
    // The failed run above left no tfs.xml in set2, so opening fails, and a source that failed to
    // open hands out a null cursor.
    none.url() = dir + "/set2";
    osg::ref_ptr<FeatureSource> set = FeatureSourceFactory::create(none);
    EXPECT_TRUE(set->open().isError());
    EXPECT_EQ(set->createFeatureCursor(), nullptr);

    TileSourceOptions tfs;
    // The name belongs to a feature source driver; asked for as a tile source it yields null
    // rather than a source without tiles.
    tfs.setDriver("tfs");
    tfs.url(dir + "/out.xml");
    EXPECT_EQ(TileSource::create(tfs), nullptr);
}

TEST_F(TFS, ADestinationSystemReprojectsTheTiles)
{
    Util::TFSPackager packager;
    packager.setMaxLevel(1);
    packager.setMaxFeatures(100);
    packager.setDestSRS("EPSG:3857");
    const std::string out = dir + "/mercator";
    ASSERT_TRUE(packager.package(source.get(), out, "layer").isOK());
    osg::ref_ptr<FeatureSource> set = openSet(out);
    EXPECT_TRUE(set->getFeatureProfile()->getSRS()->isMercator());
    const FeatureList features = read(set.get());
    ASSERT_EQ(features.size(), 67u);
    for (const auto& f : features)
        if (f->getString("name") == "p0") {
            osg::Vec3d geo;
            // p0 was written at (100.5, 20.5). Its tile holds mercator metres, so the point is
            // taken back to degrees; 1e-7 of a degree is about a centimetre.
            ASSERT_TRUE(f->getSRS()->transform((*f->getGeometry())[0], SpatialReference::get("wgs84"), geo));
            EXPECT_NEAR(geo.x(), 100.5, 1e-7);
            EXPECT_NEAR(geo.y(), 20.5, 1e-7);
        }
}

} // namespace
