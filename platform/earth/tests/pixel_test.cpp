// The globe drawn under Xvfb (Mesa llvmpipe) into a pbuffer and read back:
// a world whose west half is red and east half blue must show red where the
// camera looks at 90 W and blue at 90 E, with tiles paged in by the pager.
#include <earth/AutoClipPlaneCullCallback.h>
#include <earth/ChromaKeyColorFilter.h>
#include <earth/Controls.h>
#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/ShaderUtils.h>
#include <earth/SkyNode.h>
#include <earth/TerrainEngineNode.h>
#include <earth/VirtualProgram.h>

#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Light>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osg/PagedLOD>
#include <osgDB/DatabasePager>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "earthfixtures.h"
#include "pixelview.h"

using earthtest::eyeAbove;
using earthtest::kSize;
using earthtest::pumpUntilIdle;
using earthtest::Pbuffer;
using earthtest::settle;

using namespace earth;

TEST(GlobePixels, RedWestBlueEast)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("base", earthtest::source("mbtiles", "image.mbtiles")));
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());

    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    osgViewer::Viewer& viewer = view.viewer;
    osg::Camera* camera = view.camera;
    osg::ref_ptr<osg::Image> image = view.picture;

    struct View
    {
        double lon;
        bool red;
    };
    for (const View v : {View{-90.0, true}, View{90.0, false}, View{-20.0, true}}) {
        SCOPED_TRACE(v.lon);
        camera->setViewMatrixAsLookAt(eyeAbove(v.lon, 0.0, 20000000.0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
        pumpUntilIdle(viewer);
        const unsigned char* centre = image->data(kSize / 2, kSize / 2);
        if (v.red) {
            EXPECT_GT(centre[0], 200);
            EXPECT_LT(centre[2], 50);
        } else {
            EXPECT_LT(centre[0], 50);
            EXPECT_GT(centre[2], 200);
        }
        const unsigned char* corner = image->data(1, 1); // space around the globe
        EXPECT_LT(corner[0] + corner[1] + corner[2], 10);
    }

    // Close to the ground the pager has brought finer tiles in.
    camera->setViewMatrixAsLookAt(eyeAbove(-20.0, 0.0, 2000000.0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    pumpUntilIdle(viewer);
    struct Loaded : osg::NodeVisitor
    {
        Loaded() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::PagedLOD& plod) override
        {
            if (plod.getNumChildren() > 1)
                ++count;
            traverse(plod);
        }
        int count = 0;
    } loaded;
    mapNode->accept(loaded);
    EXPECT_GE(loaded.count, 2);
    const unsigned char* centre = image->data(kSize / 2, kSize / 2);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[2], 50);
}

// A box 40 m ahead of an eye 600 m above the ground, looking level: the
// near plane comes in front of it (the nearest surface in view), where the
// far plane's share (about 130 m) and the ground below (270 m) would cut it
// off; the ground beyond it is drawn as well.
TEST(GlobePixels, ABoxCloseAheadIsNotCutOffByTheNearPlane)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("base", earthtest::source("mbtiles", "image.mbtiles")));
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    const osg::Vec3d eye = eyeAbove(110.0, 30.0, 600.0);
    osg::Vec3d up = eye, east(-std::sin(osg::DegreesToRadians(110.0)), std::cos(osg::DegreesToRadians(110.0)), 0);
    up.normalize();
    const osg::Vec3d north = up ^ east;
    osg::ref_ptr<osg::ShapeDrawable> box = new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 10.0f));
    box->setColor(osg::Vec4(0, 1, 0, 1));
    osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform(osg::Matrixd::translate(eye + north * 40.0));
    place->addChild(box.get());
    place->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    scene->addChild(mapNode.get());
    scene->addChild(place.get());

    Pbuffer view;
    ASSERT_TRUE(view.open(scene.get())) << "no pbuffer on DISPLAY";
    view.camera->addCullCallback(new AutoClipPlaneCullCallback(mapNode.get()));
    view.camera->setViewMatrixAsLookAt(eye, eye + north, up);
    pumpUntilIdle(view.viewer);
    const unsigned char* centre = view.centre();
    EXPECT_GT(centre[1], 200) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
    EXPECT_LT(centre[0] + centre[2], 60);
    // the blue ground below the box, to the bottom of the picture
    const unsigned char* below = view.picture->data(kSize / 2, 4);
    EXPECT_GT(below[2], 150) << int(below[0]) << " " << int(below[1]) << " " << int(below[2]);
}

TEST(GlobePixels, ChineseLabelsShowTheirGlyphs)
{
    // Two HUD labels in a Windows font name: each must draw pixels, and the
    // two characters must differ (a font without CJK glyphs draws the same
    // empty box for both).
    using namespace Util::Controls;
    osg::ref_ptr<ControlCanvas> canvas = new ControlCanvas();
    const char* texts[] = {"中", "国"};
    std::vector<osg::ref_ptr<LabelControl>> labels;
    for (int i = 0; i < 2; ++i) {
        osg::ref_ptr<LabelControl> label = new LabelControl(texts[i], 48.0f, osg::Vec4f(1, 1, 1, 1));
        label->setFont("simhei.ttf");
        label->setPosition(8.0f + 64.0f * i, 40.0f);
        canvas->addControl(label.get());
        labels.push_back(label);
    }
    Pbuffer view;
    ASSERT_TRUE(view.open(canvas.get())) << "no pbuffer on DISPLAY";
    // the canvas draws after the main camera's read-back: read its own
    view.camera->detach(osg::Camera::COLOR_BUFFER);
    canvas->attach(osg::Camera::COLOR_BUFFER, view.picture.get());
    view.viewer.frame();
    view.viewer.frame();
    std::vector<bool> masks[2];
    int lit[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        for (int y = 30; y < 100; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool on = view.picture->data(8 + 64 * i + x, y)[0] > 128;
                masks[i].push_back(on);
                lit[i] += on;
            }
    int differ = 0;
    for (size_t k = 0; k < masks[0].size(); ++k)
        differ += masks[0][k] != masks[1][k];
    EXPECT_GT(lit[0], 100);
    EXPECT_GT(lit[1], 100);
    EXPECT_GT(differ, 100);
}

namespace {

// A white square over 0.1..0.9 of an orthographic view, below two groups
// (outer, inner) whose state sets hold the programs of a case.
struct ShaderScene
{
    ShaderScene()
    {
        root = new osg::Group();
        inner = new osg::Group();
        root->addChild(inner.get());
        osg::ref_ptr<osg::Geometry> quad =
            osg::createTexturedQuadGeometry(osg::Vec3(0.1f, 0.1f, 0.0f), osg::Vec3(0.8f, 0, 0), osg::Vec3(0, 0.8f, 0));
        osg::ref_ptr<osg::Vec4Array> white = new osg::Vec4Array();
        white->push_back(osg::Vec4(1, 1, 1, 1));
        quad->setColorArray(white.get(), osg::Array::BIND_OVERALL);
        osg::ref_ptr<osg::Geode> geode = new osg::Geode();
        geode->addDrawable(quad.get());
        geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        inner->addChild(geode.get());
    }
    VirtualProgram* outer() { return VirtualProgram::getOrCreate(root->getOrCreateStateSet()); }
    VirtualProgram* innerProgram() { return VirtualProgram::getOrCreate(inner->getOrCreateStateSet()); }
    osg::ref_ptr<osg::Group> root, inner;
};

struct Rgb
{
    int r, g, b;
};

::testing::AssertionResult near(const unsigned char* p, Rgb want)
{
    if (std::abs(p[0] - want.r) <= 3 && std::abs(p[1] - want.g) <= 3 && std::abs(p[2] - want.b) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << " want "
                                         << want.r << "," << want.g << "," << want.b;
}

const char* kRed = "void make_red(inout vec4 c) { c.rgb = vec3(1.0, 0.0, 0.0); }\n";
const char* kGreen = "void make_red(inout vec4 c) { c.rgb = vec3(0.0, 1.0, 0.0); }\n";
const char* kHalve = "void halve(inout vec4 c) { c.rgb *= 0.5; }\n";
// the highlight function as the pipe and overlay tools write it
const char* kHighlight = "uniform vec4 oe_anno_highlight_color; \n"
                         "void oe_anno_highlight_frag(inout vec4 color) {\n"
                         "    color.rgb = mix(color.rgb, oe_anno_highlight_color.rgb, oe_anno_highlight_color.a); \n"
                         "}\n";

} // namespace

TEST(ShaderPixels, FunctionsComposeByLocationOrderAndPath)
{
    using namespace ShaderComp;
    Pbuffer view;
    ASSERT_TRUE(view.open(new osg::Group())) << "no pbuffer on DISPLAY";
    view.camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    view.camera->setProjectionMatrixAsOrtho2D(0, 1, 0, 1);
    view.camera->setViewMatrix(osg::Matrix::identity());

    struct Case
    {
        const char* what;
        std::function<void(ShaderScene&)> build;
        Rgb centre;
        Rgb left; // at x 0.2 of the view
    };
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    const Case cases[] = {
        {"no functions: fixed function", [](ShaderScene&) {}, white, white},
        {"outer colours, inner halves",
         [](ShaderScene& s) {
             s.outer()->setFunction("make_red", kRed, LOCATION_FRAGMENT_COLORING, 1.0f);
             s.innerProgram()->setFunction("halve", kHalve, LOCATION_FRAGMENT_COLORING, 2.0f);
         },
         {128, 0, 0}, {128, 0, 0}},
        {"order, not depth, decides",
         [](ShaderScene& s) {
             s.outer()->setFunction("make_red", kRed, LOCATION_FRAGMENT_COLORING, 2.0f);
             s.innerProgram()->setFunction("halve", kHalve, LOCATION_FRAGMENT_COLORING, 1.0f);
         },
         {255, 0, 0}, {255, 0, 0}},
        {"inner replaces by name",
         [](ShaderScene& s) {
             s.outer()->setFunction("make_red", kRed, LOCATION_FRAGMENT_COLORING);
             s.innerProgram()->setFunction("make_red", kGreen, LOCATION_FRAGMENT_COLORING);
         },
         {0, 255, 0}, {0, 255, 0}},
        {"inheritance off",
         [](ShaderScene& s) {
             s.outer()->setFunction("make_red", kRed, LOCATION_FRAGMENT_COLORING);
             s.innerProgram()->setFunction("halve", kHalve, LOCATION_FRAGMENT_COLORING);
             s.innerProgram()->setInheritShaders(false);
         },
         {128, 128, 128}, {128, 128, 128}},
        {"lighting runs after colouring",
         [](ShaderScene& s) {
             s.outer()->setFunction("halve", kHalve, LOCATION_FRAGMENT_LIGHTING, 0.0f);
             s.innerProgram()->setFunction("make_red", kRed, LOCATION_FRAGMENT_COLORING, 5.0f);
         },
         {128, 0, 0}, {128, 0, 0}},
        {"highest version hoisted",
         [](ShaderScene& s) {
             s.outer()->setFunction("shift", "#version 130\nvoid shift(inout vec4 c) { int k = 6 >> 1; "
                                             "c = vec4(0.0, float(k) / 6.0, 0.0, 1.0); }\n",
                                    LOCATION_FRAGMENT_COLORING, 1.0f);
             s.innerProgram()->setFunction("halve", "#version 120\n" + std::string(kHalve), LOCATION_FRAGMENT_LIGHTING);
         },
         {0, 64, 0}, {0, 64, 0}},
        {"highlight on",
         [](ShaderScene& s) {
             s.innerProgram()->setFunction("oe_anno_highlight_frag", kHighlight, LOCATION_FRAGMENT_LIGHTING, 0.6f);
             s.inner->getOrCreateStateSet()->addUniform(
                 new osg::Uniform("oe_anno_highlight_color", osg::Vec4f(1, 1, 0, 1)));
         },
         {255, 255, 0}, {255, 255, 0}},
        {"highlight off",
         [](ShaderScene& s) {
             s.innerProgram()->setFunction("oe_anno_highlight_frag", kHighlight, LOCATION_FRAGMENT_LIGHTING, 0.6f);
             s.inner->getOrCreateStateSet()->addUniform(
                 new osg::Uniform("oe_anno_highlight_color", osg::Vec4f(1, 1, 1, 0)));
         },
         white, white},
        {"view-space vertex function",
         [](ShaderScene& s) {
             s.outer()->setFunction("shrink", "void shrink(inout vec4 v) { v.xy = 0.5 + (v.xy - 0.5) * 0.5; }\n",
                                    LOCATION_VERTEX_VIEW);
         },
         white, black},
        {"clip-space vertex function",
         [](ShaderScene& s) {
             s.outer()->setFunction("shift", "void shift(inout vec4 v) { v.x += 0.5 * v.w; }\n", LOCATION_VERTEX_CLIP);
         },
         white, black},
        {"output function writes the colour",
         [](ShaderScene& s) {
             s.outer()->setFunction("make_red", kRed, LOCATION_FRAGMENT_COLORING);
             s.innerProgram()->setFunction("out_blue", "void out_blue(inout vec4 c) { gl_FragColor = vec4(0.0, 0.0, c.r, 1.0); }\n",
                                           LOCATION_FRAGMENT_OUTPUT);
         },
         {0, 0, 255}, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShaderScene scene;
        c.build(scene);
        view.viewer.setSceneData(scene.root.get());
        view.viewer.frame();
        EXPECT_TRUE(near(view.centre(), c.centre));
        EXPECT_TRUE(near(view.picture->data(kSize / 5, kSize / 2), c.left));
    }
}

TEST(ShaderPixels, ViewportSizeUniformFollowsTheView)
{
    Pbuffer view;
    ASSERT_TRUE(view.open(new osg::Group())) << "no pbuffer on DISPLAY";
    view.camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    view.camera->setProjectionMatrixAsOrtho2D(0, 1, 0, 1);
    view.camera->setViewMatrix(osg::Matrix::identity());
    ShaderScene scene;
    scene.outer()->setFunction("size", "uniform vec2 oe_ViewportSize;\n"
                                       "void size(inout vec4 c) { c.rgb = vec3(oe_ViewportSize.x / 256.0, "
                                       "oe_ViewportSize.y / 512.0, 0.0); }\n",
                               ShaderComp::LOCATION_FRAGMENT_COLORING);
    scene.inner->setCullCallback(new InstallViewportSizeUniform());
    view.viewer.setSceneData(scene.root.get());
    view.viewer.frame();
    EXPECT_TRUE(near(view.centre(), {128, 64, 0})); // 128 x 128 pixels
}

namespace {

// The centre pixels looking down at 90 W and at 90 E.
std::pair<Rgb, Rgb> westAndEast(Pbuffer& view, MapNode* mapNode)
{
    Rgb out[2];
    const double lons[2] = {-90.0, 90.0};
    for (int i = 0; i < 2; ++i) {
        view.lookDownFrom(lons[i], 0.0, 20000000.0);
        settle(view, mapNode);
        const unsigned char* p = view.centre();
        out[i] = Rgb{p[0], p[1], p[2]};
    }
    return {out[0], out[1]};
}

::testing::AssertionResult near(const Rgb& got, Rgb want)
{
    const unsigned char p[3] = {static_cast<unsigned char>(got.r), static_cast<unsigned char>(got.g),
                                static_cast<unsigned char>(got.b)};
    return near(p, want);
}

} // namespace

TEST(GlobePixels, LayersCompositeWithTheirOwnOpacityVisibilityAndFilters)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    // base: red west, blue east; overlay: black west, green east
    osg::ref_ptr<Map> map = new Map();
    osg::ref_ptr<ImageLayer> base = new ImageLayer("base", earthtest::source("gdal", "world_rgb.tif"));
    osg::ref_ptr<ImageLayer> overlay = new ImageLayer("overlay", earthtest::source("gdal", "overlay.tif"));
    map->addLayer(base.get());
    map->addLayer(overlay.get());
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";

    osg::ref_ptr<Util::ChromaKeyColorFilter> black = new Util::ChromaKeyColorFilter();
    black->setColor(osg::Vec3f(0, 0, 0));
    black->setDistance(0.0f);
    osg::ref_ptr<Util::ChromaKeyColorFilter> green = new Util::ChromaKeyColorFilter();
    green->setColor(osg::Vec3f(0, 1, 0));
    green->setDistance(0.1f);

    const Rgb red{255, 0, 0}, blue{0, 0, 255}, dark{0, 0, 0}, bright{0, 255, 0};
    struct Case
    {
        const char* what;
        std::function<void()> change;
        Rgb west, east;
    };
    const Case cases[] = {
        {"overlay on top", [] {}, dark, bright},
        {"half opacity blends", [&] { overlay->setOpacity(0.5f); }, {128, 0, 0}, {0, 128, 128}},
        {"hidden shows the layer below", [&] { overlay->setVisible(false); }, red, blue},
        {"shown again at full opacity",
         [&] {
             overlay->setVisible(true);
             overlay->setOpacity(1.0f);
         },
         dark, bright},
        {"a black key drops black", [&] { overlay->addColorFilter(black.get()); }, red, bright},
        {"a green key near green drops green too", [&] { overlay->addColorFilter(green.get()); }, red, blue},
        {"keys removed", [&] {
             overlay->removeColorFilter(black.get());
             overlay->removeColorFilter(green.get());
         }, dark, bright},
        {"moved below the base", [&] { map->moveLayer(overlay.get(), 0); }, red, blue},
        {"moved back on top", [&] { map->moveLayer(overlay.get(), 1); }, dark, bright},
        {"disabled", [&] { overlay->setEnabled(false); }, red, blue},
        {"removed base: the plain globe under the overlay's keyed colour",
         [&] {
             overlay->setEnabled(true);
             overlay->addColorFilter(black.get());
             map->removeLayer(base.get());
         },
         {140, 153, 166}, bright},
    };
    unsigned created = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const std::pair<Rgb, Rgb> got = westAndEast(view, mapNode.get());
        EXPECT_TRUE(near(got.first, c.west));
        EXPECT_TRUE(near(got.second, c.east));
        if (!created) // both views have paged their tiles in
            created = mapNode->getTerrainEngine()->getNumTilesCreated();
    }
    // the same two views all along: every change kept the tiles
    EXPECT_EQ(mapNode->getTerrainEngine()->getNumTilesCreated(), created);
}

// The bottom layers without filters lie on one composite texture a tile; a
// filter on the bottom layer puts every layer back on a unit of its own, read
// one by one in the shader. Both must draw the same frame: over the seam of
// the halves (0 E) with the three layers at different opacities, every pixel
// within 2 of 255 in each channel (rounding of the composite to 8 bits).
TEST(GlobePixels, CompositedLayersDrawAsLayersOnTheirOwnUnits)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    osg::ref_ptr<ImageLayer> base = new ImageLayer("base", earthtest::source("gdal", "world_rgb.tif"));
    osg::ref_ptr<ImageLayer> tiles = new ImageLayer("tiles", earthtest::source("mbtiles", "image.mbtiles"));
    osg::ref_ptr<ImageLayer> overlay = new ImageLayer("overlay", earthtest::source("gdal", "overlay.tif"));
    for (ImageLayer* l : {base.get(), tiles.get(), overlay.get()})
        map->addLayer(l);
    tiles->setOpacity(0.5f);
    overlay->setOpacity(0.3f);
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    const int size = 256;
    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get(), size)) << "no pbuffer on DISPLAY";
    TerrainEngineNode* terrain = mapNode->getTerrainEngine();

    // a colour none of the pictures has (nor a blend of their halves): the key drops nothing
    osg::ref_ptr<Util::ChromaKeyColorFilter> none = new Util::ChromaKeyColorFilter();
    none->setColor(osg::Vec3f(0.5f, 0.25f, 0.75f));
    none->setDistance(0.0f);
    const std::function<void()> states[] = {[] {}, [&] { tiles->setVisible(false); }};
    for (const auto& state : states) {
        state();
        view.lookDownFrom(0.0, 10.0, 12000000.0);
        settle(view, mapNode.get());
        ASSERT_EQ(terrain->getTextureUnit(base.get()), TerrainEngineNode::kCompositeUnit);
        const std::vector<unsigned char> composited(view.picture->data(), view.picture->data() + size * size * 4);
        base->addColorFilter(none.get());
        settle(view, mapNode.get());
        ASSERT_NE(terrain->getTextureUnit(base.get()), TerrainEngineNode::kCompositeUnit);
        const unsigned char* own = view.picture->data();
        int worst = 0, off = 0;
        for (int i = 0; i < size * size * 4; i += 4)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(composited[i + c]) - int(own[i + c]));
                worst = std::max(worst, d);
                off += d > 2;
            }
        EXPECT_LE(worst, 2) << off << " channels differ by more than 2";
        // both show the layers: the seam's two sides differ
        EXPECT_NE(std::vector<unsigned char>(own + (size / 2 * size + 8) * 4, own + (size / 2 * size + 9) * 4),
                  std::vector<unsigned char>(own + (size / 2 * size + size - 9) * 4, own + (size / 2 * size + size - 8) * 4));
        base->removeColorFilter(none.get());
    }
}

// A sky's sun lights the ground by the angle it falls at: ambient plus
// diffuse times the cosine, as the fixed pipeline lights. Looking down at
// 60 W 30 N (red, inside the tiles: their edges have one-sided normals)
// with ambient 0.2 and diffuse 0.8: the sun overhead gives full red, at 60
// degrees east or west 0.6 of it, on the other side of the earth the
// ambient alone; the globe's own ambient of 1 leaves the colour as it is.
// The sun is the view's light, placed in world coordinates.
TEST(GlobePixels, TheSunLightsTheGroundByItsAngle)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("base", earthtest::source("mbtiles", "image.mbtiles")));
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    osg::ref_ptr<SkyNode> sky = SkyNode::create(mapNode.get());
    sky->attach(&view.viewer);
    osg::Light* sun = sky->getSunLight();
    sun->setDiffuse(osg::Vec4(0.8f, 0.8f, 0.8f, 1.0f));

    const double lon = -60.0, lat = 30.0;
    osg::EllipsoidModel earth;
    const osg::Vec3d ground = eyeAbove(lon, lat, 0.0);
    const osg::Vec3d up = earth.computeLocalUpVector(ground.x(), ground.y(), ground.z());
    const osg::Vec3d east(-std::sin(osg::DegreesToRadians(lon)), std::cos(osg::DegreesToRadians(lon)), 0.0);
    const double c60 = 0.5, s60 = std::sqrt(3.0) / 2;
    struct Case
    {
        const char* what;
        float ambient;
        osg::Vec3d towardsSun;
        int red;
    };
    const Case cases[] = {
        {"sun overhead", 0.2f, up, 255},
        {"sun 60 degrees east", 0.2f, up * c60 + east * s60, 153},
        {"sun 60 degrees west", 0.2f, up * c60 - east * s60, 153},
        {"sun on the other side of the earth", 0.2f, -up, 51},
        {"the globe's ambient of 1", 1.0f, -up, 255},
    };
    view.lookDownFrom(lon, lat, 20000000.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sun->setAmbient(osg::Vec4(c.ambient, c.ambient, c.ambient, 1.0f));
        sun->setPosition(osg::Vec4(osg::Vec3(c.towardsSun), 0.0f));
        settle(view, mapNode.get());
        const unsigned char* p = view.centre();
        EXPECT_NEAR(p[0], c.red, 4);
        EXPECT_LE(p[1] + p[2], 8);
    }
}

TEST(GlobePixels, AddingAndRemovingALayerKeepsTheLoadedTiles)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("base", earthtest::source("mbtiles", "image.mbtiles")));
    map->addLayer(new ElevationLayer("dem", earthtest::source("gdal", "dem.tif")));
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    // close over the dem: the pager brings fine tiles in
    view.lookDownFrom(110.0, 30.0, 300000.0);
    settle(view, mapNode.get());
    TerrainEngineNode* terrain = mapNode->getTerrainEngine();
    const unsigned created = terrain->getNumTilesCreated(), alive = terrain->getNumTiles();
    ASSERT_GT(created, 20u);
    EXPECT_TRUE(near(view.centre(), {0, 0, 255}));

    osg::ref_ptr<ImageLayer> overlay = new ImageLayer("overlay", earthtest::source("gdal", "overlay.tif"));
    map->addLayer(overlay.get());
    settle(view, mapNode.get());
    EXPECT_TRUE(near(view.centre(), {0, 255, 0}));
    map->removeLayer(overlay.get());
    settle(view, mapNode.get());
    EXPECT_TRUE(near(view.centre(), {0, 0, 255}));
    // not one tile read again, none lost
    EXPECT_EQ(terrain->getNumTilesCreated(), created);
    EXPECT_EQ(terrain->getNumTiles(), alive);
    EXPECT_EQ(mapNode->getTerrainEngine(), terrain);
}

namespace {

// Height above the ellipsoid of a world point.
double heightOf(const osg::Vec3d& world, double* lon = nullptr, double* lat = nullptr)
{
    osg::EllipsoidModel em;
    double la, lo, h;
    em.convertXYZToLatLongHeight(world.x(), world.y(), world.z(), la, lo, h);
    if (lon)
        *lon = osg::RadiansToDegrees(lo);
    if (lat)
        *lat = osg::RadiansToDegrees(la);
    return h;
}

// Where the drawn terrain is hit along a segment.
bool hit(osg::Node* scene, const osg::Vec3d& a, const osg::Vec3d& b, osg::Vec3d& out)
{
    osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi = new osgUtil::LineSegmentIntersector(a, b);
    osgUtil::IntersectionVisitor iv(lsi.get());
    scene->accept(iv);
    if (!lsi->containsIntersections())
        return false;
    out = lsi->getFirstIntersection().getWorldIntersectPoint();
    return true;
}

// The ground under a pixel of the camera's view.
bool groundUnder(Pbuffer& view, osg::Node* scene, double px, double py, osg::Vec3d& out)
{
    osg::Matrixd toWorld;
    toWorld.invert(view.camera->getViewMatrix() * view.camera->getProjectionMatrix());
    const osg::Vec3d eye = osg::Matrixd::inverse(view.camera->getViewMatrix()).getTrans();
    osg::Vec3d dir = osg::Vec3d(2.0 * px / kSize - 1.0, 2.0 * py / kSize - 1.0, -1.0) * toWorld - eye;
    dir.normalize();
    return hit(scene, eye, eye + dir * 2e7, out);
}

// The drawn terrain's height under the camera's eye; the eye's own height.
void eyeAndGround(Pbuffer& view, osg::Node* scene, double& eyeHeight, double& groundHeight, double& lon, double& lat)
{
    const osg::Vec3d eye = osg::Matrixd::inverse(view.camera->getViewMatrix()).getTrans();
    eyeHeight = heightOf(eye, &lon, &lat);
    if (!earthtest::hitHeight(scene, lon, lat, groundHeight))
        groundHeight = -1e9;
}

} // namespace

TEST(ManipulatorPixels, TheEyeStaysAboveTheReliefAndDragsHoldTheGround)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("world", earthtest::source("gdal", "world_rgb.tif")));
    map->addLayer(new ElevationLayer("dem", earthtest::source("gdal", "dem.tif")));
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    osg::ref_ptr<Util::EarthManipulator> manipulator = new Util::EarthManipulator();
    manipulator->setNode(mapNode.get());
    view.viewer.setCameraManipulator(manipulator.get(), false);
    osgGA::EventQueue* queue = view.viewer.getEventQueue();
    queue->getCurrentEventState()->setInputRange(0, 0, kSize, kSize);
    queue->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);

    // A viewpoint whose eye lies inside the slope (ground about 2850 m, eye
    // about 870 m), then zooming in by the wheel: after every frame the eye
    // is above the terrain drawn in it.
    manipulator->setViewpoint(Viewpoint("", 119.0, 39.0, 0.0, 0.0, -10.0, 5000.0));
    int frames = 0, under = 0;
    auto frame = [&] {
        view.viewer.frame();
        double eye, ground, lon, lat;
        eyeAndGround(view, mapNode.get(), eye, ground, lon, lat);
        ++frames;
        if (eye < ground)
            ++under;
    };
    for (int i = 0; i < 10; ++i)
        frame();
    for (int i = 0; i < 20; ++i) {
        queue->mouseScroll(osgGA::GUIEventAdapter::SCROLL_UP);
        frame();
    }
    settle(view, mapNode.get());
    frame();
    EXPECT_EQ(under, 0) << "of " << frames << " frames";
    double eye, ground, lon, lat;
    eyeAndGround(view, mapNode.get(), eye, ground, lon, lat);
    // above the dem itself once the fine tiles are in (their flat cells sag
    // below the curved surface by up to 2 m)
    EXPECT_GT(eye, earthtest::plane(lon, lat) - 3.0);
    EXPECT_GT(earthtest::plane(lon, lat), 2000.0);

    // A left drag from A to B leaves the ground point first under A under B.
    manipulator->setViewpoint(Viewpoint("", 110.0, 30.0, 0.0, 20.0, -60.0, 300000.0));
    settle(view, mapNode.get());
    osg::Vec3d grabbed, now;
    ASSERT_TRUE(groundUnder(view, mapNode.get(), 40, 50, grabbed));
    EXPECT_GT(heightOf(grabbed), 500.0); // on the relief
    queue->mouseButtonPress(40, 50, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    view.viewer.frame();
    for (int k = 1; k <= 5; ++k) {
        queue->mouseMotion(40 + 10 * k, 50 + 6 * k);
        view.viewer.frame();
    }
    queue->mouseButtonRelease(90, 80, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    view.viewer.frame();
    ASSERT_TRUE(groundUnder(view, mapNode.get(), 90, 80, now));
    EXPECT_LT((now - grabbed).length(), 1000.0); // under a kilometre, the width of a pixel here
    ASSERT_TRUE(groundUnder(view, mapNode.get(), 40, 50, now));
    EXPECT_GT((now - grabbed).length(), 30000.0); // the ground did move
}
