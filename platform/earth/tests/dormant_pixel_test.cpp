// What the tools no factory creates draw, read back under Xvfb: the contour
// map colours each point of the terrain by its own height; ground cover
// stands its pictures on the land-cover classes of its biome, on the
// finest terrain that has come in; a track
// marker shows its icon over the globe, and not from the far side.
#include <earth/ContourMap.h>
#include <earth/ImageUtils.h>
#include <earth/TrackNode.h>
#include <earth/EarthManipulator.h>
#include <earth/Splat.h>
#include <earth/URI.h>

#include <gtest/gtest.h>

#include "earthfixtures.h"
#include "pixelview.h"

#include <osgDB/WriteFile>

#include <cmath>
#include <vector>

using namespace earth;
using earthtest::kSize;
using earthtest::Pbuffer;

namespace {

osg::Vec3d toWindow(Pbuffer& view, double lon, double lat, double h)
{
    osg::Camera* c = view.camera;
    return earthtest::eyeAbove(lon, lat, h) * c->getViewMatrix() * c->getProjectionMatrix() *
           c->getViewport()->computeWindowMatrix();
}

// The picture's colour (0..1) where a ground point is drawn, and its height.
struct Probe
{
    double lon, lat;
};
const Probe kProbes[] = {{107.0, 27.0}, {110.0, 30.0}, {113.0, 33.0}}; // about 1,050, 1,500 and 1,950 m

osg::Vec3 drawnAt(Pbuffer& view, MapNode* mapNode, const Probe& p, double& height)
{
    EXPECT_TRUE(mapNode->getTerrainEngine()->getHeight(p.lon, p.lat, height));
    const osg::Vec3d w = toWindow(view, p.lon, p.lat, height);
    const unsigned char* px = view.picture->data(int(w.x()), int(w.y()));
    return osg::Vec3(px[0], px[1], px[2]) / 255.0f;
}

void expectColour(const osg::Vec3& got, const osg::Vec3& want, const char* what, double h)
{
    EXPECT_NEAR(got.x(), want.x(), 0.05) << what << " at " << h << " m";
    EXPECT_NEAR(got.y(), want.y(), 0.05) << what << " at " << h << " m";
    EXPECT_NEAR(got.z(), want.z(), 0.05) << what << " at " << h << " m";
}

osg::Vec3 rgb(const osg::Vec4& c) { return osg::Vec3(c.r(), c.g(), c.b()); }

TEST(ContourMapPixels, ColoursTheTerrainByItsHeightOverOrInsteadOfTheImagery)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    osg::ref_ptr<ImageLayer> base = new ImageLayer("baseImage", earthtest::source("gdal", "world_rgb.tif")); // blue here
    map->addLayer(base.get());
    map->addLayer(new ElevationLayer("dem", earthtest::source("gdal", "dem.tif"))); // 0 to 3,000 m
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    TerrainEngineNode* engine = mapNode->getTerrainEngine();

    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    view.lookDownFrom(110.0, 30.0, 1.5e6);
    earthtest::settle(view, mapNode.get());
    const osg::Vec3 blue(0, 0, 1);

    // a ramp from red at 1,000 m to green at 2,000 m, alone on the ground
    osg::ref_ptr<Util::ContourMap> contours = new Util::ContourMap();
    osg::ref_ptr<osg::TransferFunction1D> ramp = new osg::TransferFunction1D();
    ramp->setColor(1000.0f, osg::Vec4(1, 0, 0, 1), false);
    ramp->setColor(2000.0f, osg::Vec4(0, 1, 0, 1), false);
    contours->setTransferFunction(ramp.get());
    contours->onInstall(engine);
    base->setEnabled(false);
    earthtest::settle(view, mapNode.get());
    for (const Probe& p : kProbes) {
        double h;
        const osg::Vec3 got = drawnAt(view, mapNode.get(), p, h);
        const float t = float(osg::clampBetween((h - 1000.0) / 1000.0, 0.0, 1.0));
        expectColour(got, osg::Vec3(1 - t, t, 0), "ramp", h);
    }

    // the tool's way: the built-in ramp at half opacity over the imagery
    osg::ref_ptr<Util::ContourMap> builtIn = new Util::ContourMap();
    contours->onUninstall(engine);
    builtIn->setOpacity(0.5f);
    builtIn->onInstall(engine);
    base->setEnabled(true);
    earthtest::settle(view, mapNode.get());
    for (const Probe& p : kProbes) {
        double h;
        const osg::Vec3 got = drawnAt(view, mapNode.get(), p, h);
        expectColour(got, blue * 0.5f + rgb(builtIn->getTransferFunction()->getColor(float(h))) * 0.5f, "built-in", h);
    }

    // taken away: the imagery as it was
    builtIn->onUninstall(engine);
    earthtest::settle(view, mapNode.get());
    for (const Probe& p : kProbes) {
        double h;
        expectColour(drawnAt(view, mapNode.get(), p, h), blue, "uninstalled", h);
    }
    builtIn->onInstall(nullptr); // no terrain yet: nothing to do
    builtIn->onUninstall(nullptr);
}

TEST(TrackNodePixels, TheResizedIconShowsAtItsPointAndNotBehindTheGlobe)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("world", earthtest::source("gdal", "world_rgb.tif"))); // blue here
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    osg::ref_ptr<osg::Group> root = new osg::Group();
    root->addChild(mapNode.get());

    osg::ref_ptr<osg::Image> icon = new osg::Image();
    icon->allocateImage(4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            icon->setColor(osg::Vec4(1, 1, 0, 1), x, y);
    osg::ref_ptr<osg::Image> resized;
    ASSERT_TRUE(ImageUtils::resizeImage(icon.get(), 40, 40, resized, 0, true));
    const GeoPoint at(mapNode->getMapSRS(), 110.0, 35.0, 0.0, ALTMODE_ABSOLUTE);
    osg::ref_ptr<Annotation::TrackNode> marker =
        new Annotation::TrackNode(at, resized.get(), Annotation::TrackNodeFieldSchema());
    marker->setFieldValue("", "dassd");
    marker->setMapNode(mapNode.get());
    root->addChild(marker.get());

    Pbuffer view;
    ASSERT_TRUE(view.open(root.get())) << "no pbuffer on DISPLAY";
    auto yellow = [&](int x, int y) {
        const unsigned char* p = view.picture->data(x, y);
        return p[0] > 200 && p[1] > 200 && p[2] < 60;
    };
    auto count = [&]() {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                n += yellow(x, y);
        return n;
    };
    view.lookDownFrom(110.0, 35.0, 5.0e6);
    earthtest::settle(view, mapNode.get());
    view.viewer.frame();
    EXPECT_TRUE(yellow(kSize / 2, kSize / 2));
    const int shown = count();
    EXPECT_NEAR(shown, 40 * 40, 200); // its pixel size, whatever the distance
    view.lookDownFrom(-70.0, -35.0, 5.0e6); // the far side
    view.viewer.frame();
    EXPECT_EQ(count(), 0);
}

struct CoverCase
{
    const char* name;
    const char* biomeClasses;
    float maxDistance;
    bool trees; // the graded red pictures expected
};

class GroundCoverPixels : public ::testing::TestWithParam<CoverCase>
{
};

// A map with a ground cover of red pictures (transparent at their edges)
// over forest (west of 110 E in landcover.tif); with the dem plane as
// terrain when asked.
osg::ref_ptr<MapNode> groundCoverMap(const char* biomeClasses, float maxDistance, bool relief,
                                     osg::ref_ptr<Splat::GroundCoverLayer>* layer = nullptr)
{
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("world", earthtest::source("gdal", "world_rgb.tif"))); // blue here
    if (relief)
        map->addLayer(new ElevationLayer("dem", earthtest::source("gdal", "dem.tif")));

    LandCoverCoverageLayerOptions coverage;
    Drivers::GDALOptions gdal;
    gdal.url(earthtest::fixtureDir() + "/landcover.tif");
    gdal.getConfig().set("profile", "global-geodetic");
    coverage.driver() = gdal;
    coverage.warp() = 0.025f;
    coverage.map(40, "forest");
    coverage.map(210, "water");
    LandCoverLayerOptions lcOptions;
    lcOptions.coverages().push_back(coverage);
    lcOptions.maxDataLevel() = 15;
    osg::ref_ptr<LandCoverLayer> landCover = new LandCoverLayer(lcOptions);
    landCover->setName("LandCover");

    osg::ref_ptr<osg::Image> red = new osg::Image();
    red->allocateImage(8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            red->setColor(x == 0 || x == 7 ? osg::Vec4(0, 0, 0, 0) : osg::Vec4(1, 0, 0, 1), x, y);
    const std::string picture = earthtest::fixtureDir() + "/tree_red.png";
    EXPECT_TRUE(osgDB::writeImageFile(*red, picture));
    EXPECT_EQ(osg::ref_ptr<osg::Image>(URI(earthtest::fixtureDir() + "/missing.png").getImage()), nullptr);
    osg::ref_ptr<osg::Image> read = URI(picture).getImage(); // as the tool reads its pictures
    EXPECT_TRUE(read.valid());
    osg::ref_ptr<Symbology::BillboardSymbol> tree = new Symbology::BillboardSymbol(Config());
    tree->setImage(read.get());
    tree->width() = 12.0f;
    tree->height() = 16.0f;
    Splat::GroundCoverBiomeOptions biome;
    biome.biomeClasses() = biomeClasses;
    biome.symbols().push_back(tree);
    Splat::GroundCoverOptions options;
    options.biomes().push_back(biome);
    options.maxDistance() = maxDistance;
    options.density() = 3.5f;
    options.fill() = 0.45f;
    options.brightness() = 3.0f; // red (1, 0, 0) through contrast 0.5 then brightness 3: (1, 0.75, 0.75)
    options.contrast() = 0.5f;
    osg::ref_ptr<Splat::GroundCoverLayer> trees = new Splat::GroundCoverLayer();
    trees->setName("GroundCoverTree");
    trees->setLOD(13);
    trees->setLandCoverLayer(landCover.get());
    trees->getZones().push_back(new Splat::Zone(new Splat::GroundCover(options)));
    map->addLayer(landCover.get());
    map->addLayer(trees.get());
    if (layer)
        *layer = trees;
    return new MapNode(map.get());
}

// Seen from over the water east of the forest, looking west.
TEST_P(GroundCoverPixels, StandsPicturesOnTheBiomesClassesNearTheEye)
{
    const CoverCase& c = GetParam();
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = groundCoverMap(c.biomeClasses, c.maxDistance, false);

    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    osg::ref_ptr<Util::EarthManipulator> manipulator = new Util::EarthManipulator();
    manipulator->setNode(mapNode.get());
    view.viewer.setCameraManipulator(manipulator.get(), false);
    manipulator->setViewpoint(Viewpoint("", 110.01, 30.0, 0.0, 270.0, -10.0, 2000.0));
    earthtest::settle(view, mapNode.get());
    view.viewer.frame();
    int reds = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const unsigned char* p = view.picture->data(x, y);
            reds += p[0] > 200 && std::abs(p[1] - 191) < 40 && std::abs(p[2] - 191) < 40;
        }
    if (c.trees)
        EXPECT_GT(reds, 30);
    else
        EXPECT_EQ(reds, 0);
}

INSTANTIATE_TEST_SUITE_P(GroundCover, GroundCoverPixels,
                         ::testing::Values(CoverCase{"forest", "forest", 6400.0f, true},
                                           CoverCase{"otherClass", "desert", 6400.0f, false},
                                           CoverCase{"outOfReach", "forest", 600.0f, false}),
                         [](const ::testing::TestParamInfo<CoverCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The foot of every picture the ground cover stands: (lon, lat, height),
// the middle of each quad's first two corners.
std::vector<osg::Vec3d> pictureFeet(osg::Node* node)
{
    const std::vector<osg::Vec3d> corners = earthtest::drawnVertices(node);
    std::vector<osg::Vec3d> feet;
    for (size_t q = 0; q + 4 <= corners.size(); q += 4)
        feet.push_back((corners[q] + corners[q + 1]) / 2.0);
    return feet;
}

} // namespace

// Over relief the first pictures stand on the coarse first tiles; as finer
// terrain comes in they are stood again on it.
TEST(GroundCoverTerrain, PicturesFollowFinerTerrainAsItArrives)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Splat::GroundCoverLayer> trees;
    osg::ref_ptr<MapNode> mapNode = groundCoverMap("forest", 6400.0f, true, &trees);
    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    osg::ref_ptr<Util::EarthManipulator> manipulator = new Util::EarthManipulator();
    manipulator->setNode(mapNode.get());
    view.viewer.setCameraManipulator(manipulator.get(), false);
    const double ground = earthtest::plane(110.01, 30.0);
    manipulator->setViewpoint(Viewpoint("", 110.01, 30.0, ground, 270.0, -10.0, 2000.0));
    earthtest::settle(view, mapNode.get());
    for (int i = 0; i < 3; ++i)
        view.viewer.frame();

    unsigned lod = 0;
    double h = 0.0;
    ASSERT_TRUE(mapNode->getTerrainEngine()->getHeight(109.99, 30.0, h, &lod));
    EXPECT_GE(lod, 6u) << "finer tiles paged in under the eye";
    const std::vector<osg::Vec3d> feet = pictureFeet(trees->getNode(mapNode.get()));
    ASSERT_GT(feet.size(), 30u);
    double worst = 0.0;
    for (const osg::Vec3d& f : feet) {
        double terrain = 0.0;
        ASSERT_TRUE(mapNode->getTerrainEngine()->getHeight(f.x(), f.y(), terrain));
        worst = std::max(worst, std::fabs(f.z() - terrain));
    }
    EXPECT_LT(worst, 1.0) << "of " << feet.size() << " pictures";
}
