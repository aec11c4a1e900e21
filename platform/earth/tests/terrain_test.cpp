// The map node's terrain: tiles built from the layers, hit by OSG's
// intersectors, rebuilt on the frame thread after map changes, and read
// from earth files through osgDB.
#include <earth/AutoClipPlaneCullCallback.h>
#include <earth/ElevationQuery.h>
#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/PagedLOD>
#include <osgDB/ReadFile>
#include <osgUtil/UpdateVisitor>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "earthfixtures.h"

using namespace earth;

using earthtest::hitHeight;
using earthtest::plane;
using earthtest::source;

namespace {

// Update traversals until the terrain's loader has nothing left.
void settle(MapNode* mapNode)
{
    osgUtil::UpdateVisitor update;
    for (int i = 0; i < 2000; ++i) {
        mapNode->accept(update);
        if (mapNode->getTerrainEngine()->getNumPendingTiles() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    mapNode->accept(update);
}

// The textures tiles have of their own on a unit (the engine's transparent
// default is not theirs).
std::set<const osg::StateAttribute*> texturesOf(TerrainEngineNode* terrain, int unit)
{
    struct Collect : osg::NodeVisitor
    {
        Collect() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Node& node) override
        {
            const osg::StateSet* ss = node.getStateSet();
            if (ss && &node != top && ss->getTextureAttribute(unit, osg::StateAttribute::TEXTURE))
                found.insert(ss->getTextureAttribute(unit, osg::StateAttribute::TEXTURE));
            traverse(node);
        }
        const osg::Node* top = nullptr;
        int unit = -1;
        std::set<const osg::StateAttribute*> found;
    } collect;
    collect.unit = unit;
    collect.top = terrain;
    if (unit >= 0)
        terrain->accept(collect);
    return collect.found;
}

// Tiles with a texture of their own on a unit.
unsigned texturesOn(TerrainEngineNode* terrain, int unit)
{
    struct Count : osg::NodeVisitor
    {
        Count() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Node& node) override
        {
            const osg::StateSet* ss = node.getStateSet();
            if (ss && &node != top && ss->getTextureAttribute(unit, osg::StateAttribute::TEXTURE))
                ++n;
            traverse(node);
        }
        const osg::Node* top = nullptr;
        int unit = -1;
        unsigned n = 0;
    } count;
    if (unit < 0)
        return 0;
    count.unit = unit;
    count.top = terrain;
    terrain->accept(count);
    return count.n;
}

// The surfaces the terrain draws.
unsigned surfaces(osg::Node* terrain)
{
    struct Count : osg::NodeVisitor
    {
        Count() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geometry&) override { ++n; }
        unsigned n = 0;
    } count;
    terrain->accept(count);
    return count.n;
}

} // namespace

TEST(Terrain, TilesAreTexturedDisplacedAndHitByIntersectors)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("world", source("gdal", "world_rgb.tif")));
    map->addLayer(new ElevationLayer("dem", source("gdal", "dem.tif")));
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    TerrainEngineNode* terrain = mapNode->getTerrainEngine();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(mapNode->getChild(0), terrain);
    EXPECT_EQ(terrain->getNumChildren(), 2u); // global-geodetic root tiles
    EXPECT_NE(dynamic_cast<osg::PagedLOD*>(terrain->getChild(0)), nullptr);
    EXPECT_EQ(mapNode->getMaxLevel(), 7u); // 16 cells of 0.1 degree (the dem's pixels) at level 7

    // A deep tile over the dem carries its heights (a plane, so exact up to the chord's sag).
    TileKey key = map->getProfile()->createTileKey(110.2, 30.3, 8);
    osg::ref_ptr<osg::Node> tile = terrain->createTile(key);
    ASSERT_TRUE(tile.valid());
    // the tile spans 109.6875..110.390625 E, 30.234375..30.9375 N
    const double points[][2] = {{110.2, 30.3}, {109.8, 30.9}};
    for (const auto& p : points) {
        double h;
        ASSERT_TRUE(key.getExtent().contains(p[0], p[1])) << p[0] << "," << p[1];
        ASSERT_TRUE(hitHeight(tile.get(), p[0], p[1], h));
        EXPECT_NEAR(h, plane(p[0], p[1]), 2.0);
    }
    // The whole globe is hit even where no layer has data.
    double h;
    ASSERT_TRUE(hitHeight(mapNode.get(), -60.0, -10.0, h));
    EXPECT_LT(std::fabs(h), 60000.0); // root tiles are coarse chords
    EXPECT_EQ(MapNode::findMapNode(tile.get()), nullptr);
    EXPECT_EQ(MapNode::findMapNode(terrain), mapNode.get());
}

TEST(Terrain, MapChangesReachTheLoadedTilesInPlace)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = new MapNode();
    Map* map = mapNode->getMap();
    TerrainEngineNode* terrain = mapNode->getTerrainEngine();
    EXPECT_EQ(mapNode->getMaxLevel(), 5u);
    EXPECT_EQ(terrain->getNumTilesCreated(), 2u); // the root tiles
    // finer tiles, as the pager reads them: four a level down to level 3
    // over a point of the dem that is a vertex of level 3's grid and of
    // none above it (there a coarser tile's chord lies kilometres off)
    const double lon = 111.09375, lat = 32.34375;
    earthtest::pageIn(mapNode.get(), lon, lat, 3);
    const unsigned tiles = 2 + 3 * 4;
    EXPECT_EQ(terrain->getNumTilesCreated(), tiles);
    EXPECT_EQ(terrain->getNumTiles(), tiles);
    double h = 0;
    // the finest tiles hold every change below: none is made again, none goes
    auto inPlace = [&]() {
        EXPECT_EQ(mapNode->getTerrainEngine(), terrain);
        EXPECT_EQ(terrain->getNumTilesCreated(), tiles);
        EXPECT_EQ(terrain->getNumTiles(), tiles);
        unsigned lod = 0;
        EXPECT_TRUE(terrain->getHeight(lon, lat, h, &lod));
        EXPECT_EQ(lod, 3u);
        EXPECT_EQ(surfaces(terrain), tiles); // one draw a tile, whatever the layers
    };
    inPlace();

    osg::ref_ptr<ImageLayer> layer = new ImageLayer("world", source("gdal", "world_rgb.tif"));
    std::thread([&] { map->addLayer(layer.get()); }).join();
    EXPECT_EQ(terrain->getTextureUnit(layer.get()), -1); // nothing changes outside the frame
    settle(mapNode.get());
    inPlace();
    const int unit = terrain->getTextureUnit(layer.get());
    EXPECT_EQ(texturesOn(terrain, unit), tiles);
    osg::ref_ptr<ImageLayer> second = new ImageLayer("overlay", source("gdal", "overlay.tif"));
    map->addLayer(second.get());
    settle(mapNode.get());
    inPlace();
    EXPECT_EQ(texturesOn(terrain, terrain->getTextureUnit(second.get())), tiles);
    EXPECT_EQ(texturesOn(terrain, unit), tiles);
    // both lie on each tile's one composite texture
    EXPECT_EQ(unit, TerrainEngineNode::kCompositeUnit);
    EXPECT_EQ(terrain->getTextureUnit(second.get()), unit);

    // fading and hiding set the layer's uniforms and composite the loaded
    // tiles again, nothing else
    osg::StateSet* ss = layer->getStateSet();
    ASSERT_NE(ss, nullptr);
    std::thread([&] {
        layer->setOpacity(0.5f);
        layer->setVisible(false);
    }).join();
    settle(mapNode.get());
    float opacity = 0.0f;
    bool visible = true;
    ASSERT_TRUE(ss->getUniform("oe_layer_opacity")->get(opacity));
    ASSERT_TRUE(ss->getUniform("oe_layer_visible")->get(visible));
    EXPECT_FLOAT_EQ(opacity, 0.5f);
    EXPECT_FALSE(visible);
    EXPECT_EQ(texturesOn(terrain, unit), tiles);
    inPlace();

    // heights, as the tiles draw them: those over the dem rise in place (the
    // finest one carries the exact plane at its vertex), the others stay
    osg::ref_ptr<ElevationLayer> dem = new ElevationLayer("dem", source("gdal", "dem.tif"));
    map->addLayer(dem.get());
    ASSERT_TRUE(terrain->getHeight(lon, lat, h));
    EXPECT_NEAR(h, 0.0, 1.0);
    settle(mapNode.get());
    inPlace();
    ASSERT_TRUE(terrain->getHeight(lon, lat, h));
    EXPECT_NEAR(h, plane(lon, lat), 1.0);
    ASSERT_TRUE(terrain->getHeight(112.5, 33.75, h)); // a vertex of every level
    EXPECT_NEAR(h, plane(112.5, 33.75), 1.0);
    ASSERT_TRUE(terrain->getHeight(-67.5, 33.75, h));
    EXPECT_NEAR(h, 0.0, 1.0);

    // removing and disabling take textures and heights away, still in place:
    // every tile's composite is made again without the layer, and without
    // the last layer there is none
    const std::set<const osg::StateAttribute*> before = texturesOf(terrain, unit);
    const std::vector<osg::ref_ptr<const osg::StateAttribute>> held(before.begin(), before.end()); // no address reused
    map->removeLayer(layer.get());
    dem->setEnabled(false);
    settle(mapNode.get());
    inPlace();
    const std::set<const osg::StateAttribute*> after = texturesOf(terrain, unit);
    EXPECT_EQ(after.size(), tiles);
    for (const osg::StateAttribute* t : after)
        EXPECT_EQ(before.count(t), 0u);
    EXPECT_EQ(terrain->getTextureUnit(layer.get()), -1);
    map->removeLayer(second.get());
    settle(mapNode.get());
    EXPECT_EQ(texturesOn(terrain, unit), 0u);
    ASSERT_TRUE(terrain->getHeight(lon, lat, h));
    EXPECT_NEAR(h, 0.0, 1.0);
}

TEST(Terrain, HeightsAndQueriesAgreeOnLayerVisibility)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    osg::ref_ptr<ElevationLayer> dem = new ElevationLayer("dem", source("gdal", "dem.tif"));
    map->addLayer(dem.get());
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    const double lon = 110.2, lat = 30.3;
    const TileKey key = map->getProfile()->createTileKey(lon, lat, 8);
    for (const bool visible : {true, false, true}) {
        SCOPED_TRACE(visible);
        dem->setVisible(visible);
        double queried = 0.0, drawn = 0.0;
        const bool found = mapNode->getTerrainHeight(lon, lat, queried);
        osg::ref_ptr<osg::Node> tile = mapNode->getTerrainEngine()->createTile(key);
        ASSERT_TRUE(hitHeight(tile.get(), lon, lat, drawn));
        const float q = ElevationQuery(map.get()).getElevation(GeoPoint(map->getSRS(), lon, lat, 0, ALTMODE_ABSOLUTE));
        if (visible) {
            ASSERT_TRUE(found);
            EXPECT_NEAR(queried, plane(lon, lat), 0.05);
            EXPECT_NEAR(q, queried, 1e-3);
            EXPECT_NEAR(drawn, queried, 2.0);
        } else {
            EXPECT_FALSE(found); // hidden heights are neither drawn nor queried
            EXPECT_EQ(q, NO_DATA_VALUE);
            EXPECT_NEAR(drawn, 0.0, 2.0);
        }
    }
}

TEST(Terrain, EarthFilesReadThroughOsgDB)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    const std::string path = earthtest::fixtureDir() + "/globe.earth";
    std::ofstream(path) << "<map name=\"globe\"><image name=\"base\" driver=\"mbtiles\" url=\"image.mbtiles\"/>"
                           "<elevation name=\"dem\" driver=\"mbtiles\" url=\"dem.mbtiles\"/></map>";
    osg::ref_ptr<osg::Node> node = osgDB::readNodeFile(path);
    MapNode* mapNode = dynamic_cast<MapNode*>(node.get());
    ASSERT_NE(mapNode, nullptr);
    EXPECT_EQ(mapNode->getMap()->getNumLayers(), 2u);
    double h = 0;
    ASSERT_TRUE(mapNode->getTerrainHeight(110.0, 30.0, h));
    EXPECT_NEAR(h, 1500.0, 0.05);

    osg::ref_ptr<osg::Node> missing = osgDB::readNodeFile(earthtest::fixtureDir() + "/missing.earth");
    EXPECT_FALSE(missing.valid());
}

TEST(Terrain, NearFarRatioFollowsHeight)
{
    AutoClipPlaneCullCallback cb;
    EXPECT_DOUBLE_EQ(cb.ratioForHeight(0.0), 0.00001);
    EXPECT_DOUBLE_EQ(cb.ratioForHeight(1e9), 0.0005);
    EXPECT_LT(cb.ratioForHeight(1000.0), cb.ratioForHeight(1e6));
}

// The near plane: the nearest surface's or the far plane's share, within half
// the way to the nearest surface in view and down to the ground, never
// closer than 0.1 m.
TEST(Terrain, NearPlaneStaysAboveTheGroundBelowTheEye)
{
    struct Case {
        double nearest, farthest, ratio, ground, zNear;
    } cases[] = {
        {-2e5, 1.43e7, 1e-5, 3000, 143},     // 3 km up: as the ratio gives
        {-2e5, 1.43e7, 1e-5, 100, 45},       // 100 m up: the ratio's 143 m would cut the ground
        {-2e5, 1.43e7, 1e-5, 50, 22.5},      // 50 m up
        {-2e5, 1.43e7, 1e-5, 0.1, 0.1},      // standing on it
        {-2e5, 1.43e7, 1e-5, 0, 143},        // no ground below
        {1e7, 2e7, 5e-4, 1.4e7, 4.5e6},      // from space: short of the nearest surface
        {60, 1.43e7, 1e-5, 500, 27},         // a mast 60 m ahead, the ground 500 m down
        {2000, 1.43e7, 1e-5, 3000, 900},     // looking across: the slope 2 km ahead, not the ratio
    };
    for (const Case& c : cases) {
        double zNear = 0, zFar = 0;
        AutoClipPlaneCullCallback::nearFarFor(c.nearest, c.farthest, c.ratio, c.ground, zNear, zFar);
        EXPECT_NEAR(zNear, c.zNear, 1e-6 * c.zNear) << c.ground;
        EXPECT_DOUBLE_EQ(zFar, 1.02 * c.farthest);
    }
}

#include <earth/GeoMath.h>
#include <earth/TerrainProfile.h>

TEST(Terrain, ProfileAlongTheGeodesic)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ElevationLayer("dem", source("gdal", "dem.tif")));
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    const SpatialReference* wgs = map->getSRS();
    osg::ref_ptr<Util::TerrainProfileCalculator> calc = new Util::TerrainProfileCalculator(
        mapNode.get(), GeoPoint(wgs, 105.0, 30.0), GeoPoint(wgs, 105.0, 31.0), 11);
    const TerrainProfile& p = calc->getProfile();
    ASSERT_EQ(p.getNumElevations(), 11u);
    // along a meridian: geod +ellps=WGS84 -I gives the length; heights follow the plane
    double length, a1, a2;
    GeoMath::geodesicInverse(30.0, 105.0, 31.0, 105.0, length, a1, a2);
    EXPECT_NEAR(p.getTotalDistance(), length, 1e-6);
    for (unsigned i = 0; i < 11; ++i)
        EXPECT_NEAR(p.getElevation(i), plane(105.0, 30.0 + 0.1 * i), 0.5) << i;
    // leaving the data: no data counts as 0
    calc->setStartEnd(GeoPoint(wgs, 119.0, 30.0), GeoPoint(wgs, 121.0, 30.0));
    EXPECT_EQ(calc->getProfile().getElevation(calc->getProfile().getNumElevations() - 1), 0.0);
}
