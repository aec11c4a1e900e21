// Tile sources, layers, the map, elevation queries and earth files on data
// made by GDAL at test time.
#include <earth/EarthFile.h>
#include <earth/ElevationQuery.h>
#include <earth/FlatteningLayer.h>
#include <earth/LayerPlugin.h>
#include <earth/Map.h>
#include <earth/Progress.h>

#include <gtest/gtest.h>

#include <fstream>

#include <osgDB/Registry>

#include "earthfixtures.h"

using namespace earth;

namespace {

// Reads GDAL-made images and heights through tile sources, layers, maps and earth files, and
// compares them with colours and heights known beforehand. Most tests build a layer from a driver
// name and a file, open it or add it to a map, and then ask for tiles by key or for heights by
// point. The fixture directory is not made here, and tests write extra files into it beside the
// data. Such files need names that clash neither with the fixtures nor with each other.
class LayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = earthtest::fixtureDir();
        ASSERT_FALSE(dir.empty()) << "fixtures not made";
        // Keys in these tests are mostly made in this profile, whatever profile the source has;
        // the layer must convert between the two.
        geodetic = Profile::create("global-geodetic");
    }
    static TileSourceOptions source(const std::string& driver, const std::string& file)
    {
        return earthtest::source(driver, file);
    }
    // Colour at the centre of a key's image, as 0xRRGGBBAA; 0 when none.
    static unsigned centre(ImageLayer* layer, const TileKey& key)
    {
        GeoImage img = layer->createImage(key);
        // Zero cannot be mistaken for a hit, as both expected colours are opaque and have ff in
        // the last byte.
        if (!img.valid())
            return 0;
        const unsigned char* p = img.getImage()->data(img.getImage()->s() / 2, img.getImage()->t() / 2);
        // Expects four bytes per pixel in the order red, green, blue, alpha. The bytes 255, 0, 0,
        // 255 give 0xff0000ff. Without the casts, shifting a byte of 128 or more by 24 bits would
        // overflow int.
        return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
    }

    std::string dir;
    osg::ref_ptr<Profile> geodetic;
};

const unsigned RED = 0xff0000ff, BLUE = 0x0000ffff;

using earthtest::plane;

} // namespace

TEST_F(LayerTest, ImagesFromGeoTiffMBTilesAndTms)
{
    struct Case
    {
        const char* driver;
        const char* file;
    };
    const Case cases[] = {{"gdal", "world_rgb.tif"}, {"mbtiles", "image.mbtiles"}, {"tms", "tms/tilemapresource.xml"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        // The driver's name also serves as the layer's name.
        osg::ref_ptr<ImageLayer> layer = new ImageLayer(c.driver, source(c.driver, c.file));
        ASSERT_TRUE(layer->open().isOK()) << layer->getStatus().message();
        // west hemisphere red, east blue, whatever the source's own profile
        EXPECT_EQ(centre(layer.get(), TileKey(0, 0, 0, geodetic.get())), RED);
        // Level 0 of the geodetic profile has two tiles side by side: column 0 is the western
        // hemisphere and column 1 the eastern.
        EXPECT_EQ(centre(layer.get(), TileKey(0, 1, 0, geodetic.get())), BLUE);
        // Level 2 has 8 columns of 45 degrees, so column 1 runs from 135 to 90 degrees west.
        EXPECT_EQ(centre(layer.get(), TileKey(2, 1, 1, geodetic.get())), RED);
        // Level 3 has 16 columns of 22.5 degrees, so column 12 starts at 90 degrees east. On level
        // 6, with 128 columns, column 100 starts at 101.25 degrees east.
        EXPECT_EQ(centre(layer.get(), TileKey(3, 12, 3, geodetic.get())), BLUE);
        // deeper than the source's data: still served from its finest tiles
        EXPECT_EQ(centre(layer.get(), TileKey(6, 100, 20, geodetic.get())), BLUE);
    }
}

TEST_F(LayerTest, BrokenSourcesOpenWithAnErrorAndGiveNothing)
{
    const std::string junk = dir + "/junk.mbtiles";
    std::ofstream(junk) << "not a database";
    struct Case
    {
        const char* driver;
        std::string url;
    };
    // Besides missing files there are files of the wrong kind: text in place of a database, and a
    // GeoTIFF where the tms driver expects XML. The last case is a driver that does not exist.
    const Case cases[] = {{"gdal", dir + "/missing.tif"}, {"mbtiles", dir + "/missing.mbtiles"}, {"mbtiles", junk},
                          {"tms", dir + "/missing/tilemapresource.xml"}, {"tms", dir + "/dem.tif"}, {"nosuch", "x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + c.url);
        TileSourceOptions o;
        o.setDriver(c.driver);
        o.url(c.url);
        osg::ref_ptr<ImageLayer> layer = new ImageLayer("broken", o);
        EXPECT_TRUE(layer->open().isError());
        // After a failed open the layer can still be asked for a tile, and answers with an invalid
        // image.
        EXPECT_FALSE(layer->createImage(TileKey(0, 0, 0, geodetic.get())).valid());
    }
}

TEST_F(LayerTest, ElevationQueriesOnGeoTiffAndMBTiles)
{
    for (const char* driver : {"gdal", "mbtiles"}) {
        SCOPED_TRACE(driver);
        osg::ref_ptr<Map> map = new Map();
        // Both stores must give the same heights, so the checks below are shared by the two
        // drivers.
        map->addLayer(new ElevationLayer("dem", source(driver, std::string(driver) == "gdal" ? "dem.tif" : "dem.mbtiles")));
        ElevationQuery query(map.get());
        const SpatialReference* wgs = map->getSRS();
        const double points[][2] = {{110.0, 30.0}, {105.37, 22.81}, {119.2, 39.1}, {100.5, 20.5}};
        for (const auto& p : points) {
            // The height rises by 100 m per degree of longitude from 100 and by 50 m per degree of
            // latitude from 20. At 110,30 that is 1000 + 500 = 1500 m, and at 100.5,20.5 it is 50
            // + 25 = 75 m.
            const float h = query.getElevation(GeoPoint(wgs, p[0], p[1], 0, ALTMODE_ABSOLUTE));
            EXPECT_NEAR(h, plane(p[0], p[1]), 0.05) << p[0] << "," << p[1];
        }
        // 0,0 lies outside the elevation data. A single query reports this with NO_DATA_VALUE, not
        // with a height of 0.
        EXPECT_EQ(query.getElevation(GeoPoint(wgs, 0.0, 0.0, 0, ALTMODE_ABSOLUTE)), NO_DATA_VALUE);

        // The same point in UTM zone 49N (cs2cs EPSG:4326 EPSG:32649: 403549.85 3319206.22)
        const SpatialReference* utm = SpatialReference::get("EPSG:32649");
        osg::Vec3d u;
        ASSERT_TRUE(wgs->transform(osg::Vec3d(110.0, 30.0, 0), utm, u));
        EXPECT_NEAR(query.getElevation(GeoPoint(utm, u.x(), u.y(), 0, ALTMODE_ABSOLUTE), 0.1), 1500.0, 1.0);

        // The z of 7 is there to be overwritten: the first point gets its height. The second has
        // none and gets 0 in a list, where a single query would give NO_DATA_VALUE. One such point
        // is enough to make the call return false.
        std::vector<osg::Vec3d> pts = {{110, 30, 7}, {0, 0, 7}};
        EXPECT_FALSE(query.getElevations(pts, wgs, true, 0));
        EXPECT_NEAR(pts[0].z(), 1500.0, 0.05);
        EXPECT_EQ(pts[1].z(), 0.0);
        // A list is the points one by one, also when one of them cannot be
        // turned into degrees: the others keep their heights.
        std::vector<osg::Vec3d> inUtm = {u, {u.x() + 5000, u.y() - 3000, 0}, {1e40, 1e40, 0}};
        // A copy, because getElevations writes the heights into the points it is given, and the
        // originals are needed again for the single queries.
        std::vector<osg::Vec3d> heights = inUtm;
        EXPECT_FALSE(query.getElevations(heights, utm, true, 0));
        for (size_t i = 0; i < inUtm.size(); ++i) {
            const float alone = query.getElevation(GeoPoint(utm, inUtm[i].x(), inUtm[i].y(), 0, ALTMODE_ABSOLUTE));
            // Translates the single query's NO_DATA_VALUE into the 0 that a list holds for a point
            // without a height. The others must be equal to the last bit.
            EXPECT_EQ(heights[i].z(), alone == NO_DATA_VALUE ? 0.0 : alone) << i;
        }
        // The point is 5 km east and 3 km south of the first, which is about +5 m and -1.4 m on
        // this slope, so it stays close to 1500 m. This also rules out a list in which all heights
        // are 0.
        EXPECT_NEAR(heights[1].z(), 1500.0, 50.0);
        // With the impossible point gone, every point has a height and the call returns true.
        heights.pop_back();
        EXPECT_TRUE(query.getElevations(heights, utm, true, 0));
    }
}

TEST_F(LayerTest, MapKeepsOrderedLayersAndTellsCallbacks)
{
    // Writes each event as a sign, the layer's name and its index or indices, so that one list
    // shows both what was reported and in which order.
    struct Recorder : MapCallback
    {
        std::vector<std::string> events;
        void onLayerAdded(Layer* l, unsigned i) override { events.push_back("+" + l->getName() + std::to_string(i)); }
        void onLayerRemoved(Layer* l, unsigned i) override { events.push_back("-" + l->getName() + std::to_string(i)); }
        void onLayerMoved(Layer* l, unsigned a, unsigned b) override
        {
            events.push_back("~" + l->getName() + std::to_string(a) + std::to_string(b));
        }
    };
    osg::ref_ptr<Map> map = new Map();
    osg::ref_ptr<Recorder> rec = new Recorder();
    map->addMapCallback(rec.get());
    EXPECT_TRUE(map->getSRS()->isGeographic());

    osg::ref_ptr<ImageLayer> a = new ImageLayer("a", source("gdal", "world_rgb.tif"));
    osg::ref_ptr<ImageLayer> b = new ImageLayer("b", source("tms", "tms/tilemapresource.xml"));
    osg::ref_ptr<ElevationLayer> e = new ElevationLayer("e", source("gdal", "dem.tif"));
    osg::ref_ptr<ImageLayer> broken = new ImageLayer("broken", source("gdal", "missing.tif"));
    map->addLayer(a.get());
    map->addLayer(e.get());
    map->insertLayer(b.get(), 0);
    // An index beyond the end puts the layer last, which is index 3 here.
    map->insertLayer(broken.get(), 99);
    map->addLayer(a.get()); // already there: ignored
    EXPECT_EQ(map->getNumLayers(), 4u);
    // Adding a and e gives a, e; inserting b at 0 gives b, a, e; the broken layer then goes to the
    // end.
    EXPECT_EQ(map->getIndexOfLayer(b.get()), 0);
    EXPECT_EQ(map->getLayerByName("a"), a.get());
    // There is a layer named "e", but it is an elevation layer, so the lookup among images does
    // not find it.
    EXPECT_EQ(map->getImageLayerByName("e"), nullptr);
    EXPECT_EQ(map->getElevationLayerByName("e"), e.get());
    EXPECT_EQ(map->getLayerByName("none"), nullptr);
    EXPECT_TRUE(broken->getStatus().isError());
    ImageLayerVector images;
    map->getImageLayers(images);
    // a, b and the broken one: a layer that failed to open stays in the map and is still listed.
    EXPECT_EQ(images.size(), 3u);

    // The order changes from b, a, e, broken to a, e, b, broken. That is why a is at index 0 when
    // it is removed next.
    map->moveLayer(b.get(), 2);
    map->removeLayer(a.get());
    // Removing a layer that is no longer there does nothing and tells the callbacks nothing.
    map->removeLayer(a.get());
    EXPECT_EQ(map->getIndexOfLayer(a.get()), -1);
    const std::vector<std::string> expected = {"+a0", "+e1", "+b0", "+broken3", "~b02", "-a0"};
    EXPECT_EQ(rec->events, expected);
    // Four additions, one move and one removal. The repeated addition and the repeated removal do
    // not raise the revision.
    EXPECT_EQ(map->getDataModelRevision(), 6u);

    // visibility, enabling and opacity
    b->setOpacity(2.0f);
    // Opacity is limited to 1, so 2.0 is stored as 1.0.
    EXPECT_FLOAT_EQ(b->getOpacity(), 1.0f);
    b->setOpacity(0.25f);
    EXPECT_FLOAT_EQ(b->getOpacity(), 0.25f);
    b->setVisible(false);
    EXPECT_FALSE(b->getVisible());
    b->setEnabled(false);
    // This layer reads the TMS data that has an image for the same key in the first test, so the
    // missing image is due to the layer being disabled.
    EXPECT_FALSE(b->createImage(TileKey(0, 0, 0, geodetic.get())).valid());
}

TEST_F(LayerTest, EarthFileBuildsTheMap)
{
    const std::string earth = dir + "/demo.earth";
    // The file mixes the forms the reader must accept: a url as a child element and as an
    // attribute, a path with a backslash, and layer settings as attributes. The data files are
    // named without a directory and lie beside it.
    std::ofstream(earth) << "<map name=\"demo\" type=\"geocentric\" version=\"2\">\n"
                            "  <options><profile>global-geodetic</profile></options>\n"
                            "  <image name=\"baseImage\" driver=\"mbtiles\"><url>image.mbtiles</url>"
                            "<cache_policy usage=\"no_cache\"/></image>\n"
                            "  <elevation name=\"GlobeHeightfield\" driver=\"mbtiles\" url=\"dem.mbtiles\"/>\n"
                            "  <image name=\"overlay\" driver=\"tms\" opacity=\"0.5\" visible=\"false\">"
                            "<url>tms\\tilemapresource.xml</url></image>\n"
                            "  <image name=\"absent\" driver=\"gdal\" url=\"nothing.tif\"/>\n"
                            "</map>\n";
    osg::ref_ptr<Map> map = EarthFile::readMap(earth);
    ASSERT_TRUE(map.valid());
    EXPECT_EQ(map->getName(), "demo");
    // All four layers are kept in the file's order, including the one whose file does not exist;
    // its error shows in its status.
    ASSERT_EQ(map->getNumLayers(), 4u);
    EXPECT_EQ(map->getLayerAt(0)->getName(), "baseImage");
    EXPECT_EQ(map->getImageLayerByName("baseImage")->getCachePolicy(), CachePolicy::NO_CACHE);
    EXPECT_TRUE(map->getLayerAt(0)->getStatus().isOK());
    EXPECT_TRUE(map->getLayerAt(1)->getStatus().isOK());
    ImageLayer* overlay = map->getImageLayerByName("overlay");
    ASSERT_NE(overlay, nullptr);
    // Opening well shows that the backslash in the url was understood as a directory separator.
    EXPECT_TRUE(overlay->getStatus().isOK()) << overlay->getStatus().message();
    EXPECT_FLOAT_EQ(overlay->getOpacity(), 0.5f);
    EXPECT_FALSE(overlay->getVisible());
    EXPECT_TRUE(map->getLayerAt(3)->getStatus().isError());
    EXPECT_NEAR(ElevationQuery(map.get()).getElevation(GeoPoint(map->getSRS(), 110, 30, 0, ALTMODE_ABSOLUTE)), 1500.0, 0.05);

    std::ofstream(dir + "/broken.earth") << "<map><image";
    std::ofstream(dir + "/nomap.earth") << "<earth/>";
    // Markup that breaks off, well-formed XML without a map element, and a missing file all give a
    // null map.
    EXPECT_EQ(EarthFile::readMap(dir + "/broken.earth"), nullptr);
    EXPECT_EQ(EarthFile::readMap(dir + "/nomap.earth"), nullptr);
    EXPECT_EQ(EarthFile::readMap(dir + "/missing.earth"), nullptr);
}

TEST_F(LayerTest, RegisteredLayerTypesAreMadeFromEarthFiles)
{
    // A flattening layer beside the heights: known only while a plug-in has
    // its loader registered, and then it changes no heights.
    const std::string earth = dir + "/flatten.earth";
    // dem is a type that is known without a plug-in, flattened_elevation needs one, and unheard_of
    // stays unknown throughout, so its message is expected in every read.
    std::ofstream(earth) << "<map name=\"demo\" type=\"geocentric\" version=\"2\">"
                            "<elevation name=\"dem\" driver=\"gdal\" url=\"dem.tif\"/>\n"
                            "  <flattened_elevation name=\"roads\"><line_width>12</line_width>"
                            "<features name=\"r\" driver=\"ogr\"><url>roads.shp</url></features>"
                            "</flattened_elevation>\n"
                            "  <unheard_of name=\"x\"/>\n</map>\n";
    const GeoPoint at(geodetic->getSRS(), 110, 30, 0, ALTMODE_ABSOLUTE);
    // Reads the file and checks what must hold whether or not the loader is registered. The caller
    // makes the log capture first, so that messages written during the read are in it, and can
    // then look for further ones.
    auto read = [&](earthtest::OsgLogCapture& log) {
        osg::ref_ptr<Map> map = EarthFile::readMap(earth);
        EXPECT_TRUE(map.valid());
        EXPECT_TRUE(log.contains("no layer type \"unheard_of\""));
        // The map's own attributes are no layers.
        for (const char* attribute : {"name", "type", "version"})
            EXPECT_FALSE(log.contains(std::string("no layer type \"") + attribute + "\"")) << attribute;
        // A null map was already reported above. ASSERT cannot be used in a lambda that returns a
        // value, so the height check is skipped by hand.
        if (map.valid())
            EXPECT_NEAR(ElevationQuery(map.get()).getElevation(at), 1500.0, 0.05);
        return map;
    };
    {
        earthtest::OsgLogCapture log;
        osg::ref_ptr<Map> map = read(log);
        ASSERT_TRUE(map.valid());
        // Of the three elements only dem became a layer; the other two were logged and left out.
        EXPECT_EQ(map->getNumLayers(), 1u);
        EXPECT_TRUE(log.contains("no layer type \"flattened_elevation\""));
    }

    osg::ref_ptr<LayerPlugin> loader =
        new PluginLoader<Util::FlatteningLayer, Util::FlatteningLayerOptions>("flattened_elevation");
    // From here the element's tag, given to the loader above, can be matched to a layer class.
    osgDB::Registry::instance()->addReaderWriter(loader.get());
    {
        earthtest::OsgLogCapture log;
        osg::ref_ptr<Map> map = read(log);
        // Taken out before the fatal checks. If one of them ended the test first, the loader would
        // stay registered for the tests that follow.
        osgDB::Registry::instance()->removeReaderWriter(loader.get());
        ASSERT_TRUE(map.valid());
        ASSERT_EQ(map->getNumLayers(), 2u);
        EXPECT_FALSE(log.contains("no layer type \"flattened_elevation\""));
        // The layer follows dem as in the file. The cast shows that the loader made its own class
        // and not some general layer.
        auto* flat = dynamic_cast<Util::FlatteningLayer*>(map->getLayerAt(1));
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(flat->getName(), "roads");
        // The layer keeps its configuration as read, nested elements included, so the values come
        // back as the text of the file.
        EXPECT_EQ(flat->getOptions().getConfig().value("line_width"), "12");
        EXPECT_EQ(flat->getOptions().getConfig().child("features").value("url"), "roads.shp");
        // The layer is present but reports an error whose message says it changes no heights. This
        // agrees with the 1500 m measured in every read.
        EXPECT_TRUE(flat->getStatus().isError());
        EXPECT_NE(flat->getStatus().message().find("changes no heights"), std::string::npos);
        ElevationLayerVector heights;
        map->getElevationLayers(heights);
        // Only dem counts as an elevation layer, so the flattening layer takes no part in height
        // queries.
        EXPECT_EQ(heights.size(), 1u);
    }
    {
        // Unregistered again (the plug-in unloaded): left out as before.
        earthtest::OsgLogCapture log;
        osg::ref_ptr<Map> map = read(log);
        ASSERT_TRUE(map.valid());
        EXPECT_EQ(map->getNumLayers(), 1u);
        // The function behind the earth file reader gives the same answer when called directly: no
        // loader, no layer.
        EXPECT_EQ(createLayer("flattened_elevation", Config()), nullptr);
    }
}

#include <sqlite3.h>

TEST_F(LayerTest, BrokenTilesAreLeftOut)
{
    // a copy of the image store whose level-0 tile is garbage
    const std::string copy = dir + "/broken_tile.mbtiles";
    {
        // Works on a copy, so the store used by the other tests stays whole. The block closes both
        // streams, so the data are on disk before SQLite opens the file.
        std::ifstream in(dir + "/image.mbtiles", std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    // Four bytes that are no image, written to level 0 alone; the tiles of the other levels are
    // left as they were.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE tiles SET tile_data = X'00010203' WHERE zoom_level = 0", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the layer opens the same file.
    sqlite3_close(db);

    osg::ref_ptr<ImageLayer> layer = new ImageLayer("broken", source("mbtiles", "broken_tile.mbtiles"));
    ASSERT_TRUE(layer->open().isOK());
    osg::ref_ptr<Profile> merc = Profile::create("spherical-mercator");
    // Asks the tile source directly, with a Mercator key, so that the damaged tile itself is
    // requested and not an image the layer puts together from other tiles.
    EXPECT_EQ(layer->getTileSource()->createImage(TileKey(0, 0, 0, merc.get())), nullptr);
    // the good level still serves
    EXPECT_EQ(centre(layer.get(), TileKey(2, 1, 1, geodetic.get())), RED);
}

TEST_F(LayerTest, MapsTakeOnlyTheProfileTheTerrainDraws)
{
    struct Case
    {
        const char* profile;
        bool logged;
    };
    // The first four entries all end up as the geodetic profile without a word. The last three,
    // two projected systems and an unknown name, are logged and replaced by it.
    const Case cases[] = {{"", false},         {"global-geodetic", false},    {"wgs84", false},
                          {"EPSG:4326", false}, {"spherical-mercator", true}, {"EPSG:32650", true},
                          {"nonsense", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // Made before the map, because the message is written while the map is being constructed.
        earthtest::OsgLogCapture log;
        MapOptions options;
        options.profile() = c.profile;
        osg::ref_ptr<Map> map = new Map(options);
        // Holds for every case: a profile that cannot be used changes the log but not the map that
        // results.
        EXPECT_TRUE(map->getProfile()->isEquivalentTo(geodetic.get()));
        EXPECT_TRUE(map->getSRS()->isGeographic());
        EXPECT_EQ(log.contains("cannot be drawn by the terrain"), c.logged);
    }

    // An earth file asking for Mercator still gets heights by longitude and latitude.
    const std::string earth = dir + "/mercator.earth";
    std::ofstream(earth) << "<map><options><profile>spherical-mercator</profile></options>"
                            "<elevation name=\"dem\" driver=\"gdal\" url=\"dem.tif\"/></map>";
    osg::ref_ptr<Map> map = EarthFile::readMap(earth);
    ASSERT_TRUE(map.valid());
    EXPECT_NEAR(ElevationQuery(map.get()).getElevation(GeoPoint(map->getSRS(), 110, 30, 0, ALTMODE_ABSOLUTE)), 1500.0, 0.05);
}

TEST_F(LayerTest, ProgressCallbacksStopTileReads)
{
    osg::ref_ptr<ImageLayer> layer = new ImageLayer("world", source("gdal", "world_rgb.tif"));
    osg::ref_ptr<ElevationLayer> dem = new ElevationLayer("dem", source("gdal", "dem.tif"));
    ASSERT_TRUE(layer->open().isOK());
    ASSERT_TRUE(dem->open().isOK());
    // The level 3 tile that contains 110,30, a point for which both sources have data.
    const TileKey key = geodetic->createTileKey(110.0, 30.0, 3);
    osg::ref_ptr<ProgressCallback> progress = new ProgressCallback();
    // The return value tells the caller whether to stop, so it is false until cancel() is called
    // and true afterwards.
    EXPECT_FALSE(progress->reportProgress(1, 2));
    // Both reads succeed first, so when the same key with the same callback gives nothing below,
    // the cancellation is the reason.
    EXPECT_TRUE(layer->createImage(key, progress.get()).valid());
    EXPECT_TRUE(dem->createHeightField(key, progress.get()).valid());
    progress->cancel();
    EXPECT_TRUE(progress->isCanceled());
    EXPECT_TRUE(progress->reportProgress(1, 2, 0, 1, "tiles"));
    EXPECT_FALSE(layer->createImage(key, progress.get()).valid());
    EXPECT_FALSE(dem->createHeightField(key, progress.get()).valid());
}
