// What the tools no factory creates draw, read back under Xvfb: the contour
// map colours each point of the terrain by its own height.
#include <earth/ContourMap.h>

#include <gtest/gtest.h>

#include "earthfixtures.h"
#include "pixelview.h"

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

} // namespace
