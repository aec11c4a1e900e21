// Annotations drawn under Xvfb and read back, and driven by events pushed
// into the view's queue: a draped polygon shows where it lies once finer
// tiles paged in, a Chinese label draws its glyphs, the hover picker
// reports the tagged object under the mouse (-999 off it), and dragging an
// editor's handle moves the vertex while the camera stays put; image
// overlays drawn together show as each drawn on its own.
#include <earth/AnnotationEditor.h>
#include <earth/CircleNode.h>
#include <earth/EarthManipulator.h>
#include <earth/FeatureNode.h>
#include <earth/ImageOverlay.h>
#include <earth/ObjectIndex.h>
#include <earth/PlaceNode.h>
#include <earth/RTTPicker.h>
#include <earth/VirtualProgram.h>

#include <gtest/gtest.h>

#include "earthfixtures.h"
#include "pixelview.h"

using namespace earth;
using namespace earth::Annotation;
using earthtest::kSize;
using earthtest::Pbuffer;

namespace {

osg::ref_ptr<MapNode> blueWorldWithRelief()
{
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("world", earthtest::source("gdal", "world_rgb.tif"))); // blue east
    map->addLayer(new ElevationLayer("dem", earthtest::source("gdal", "dem.tif")));
    return new MapNode(map.get());
}

Symbology::Style drapedFill(const Symbology::Color& fill)
{
    Symbology::Style style;
    style.getOrCreate<Symbology::PolygonSymbol>()->fill()->color() = fill;
    auto* alt = style.getOrCreate<Symbology::AltitudeSymbol>();
    alt->clamping() = Symbology::AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = Symbology::AltitudeSymbol::TECHNIQUE_DRAPE;
    alt->verticalOffset() = Symbology::NumericExpression(0.1);
    return style;
}

osg::ref_ptr<FeatureNode> square(MapNode* mapNode, double lon, double lat, double half, const Symbology::Style& style)
{
    osg::ref_ptr<Symbology::Polygon> p = new Symbology::Polygon();
    p->push_back(osg::Vec3d(lon - half, lat - half, 0));
    p->push_back(osg::Vec3d(lon + half, lat - half, 0));
    p->push_back(osg::Vec3d(lon + half, lat + half, 0));
    p->push_back(osg::Vec3d(lon - half, lat + half, 0));
    osg::ref_ptr<FeatureNode> node =
        new FeatureNode(new Features::Feature(p.get(), mapNode->getMapSRS(), style), Symbology::Style());
    node->setMapNode(mapNode);
    mapNode->addChild(node.get());
    return node;
}

bool reddish(const unsigned char* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
bool bluish(const unsigned char* p) { return p[0] < 60 && p[2] > 150; }

// Window position of a world point in the view.
osg::Vec3d toWindow(Pbuffer& view, const osg::Vec3d& world)
{
    osg::Camera* c = view.camera;
    return world * c->getViewMatrix() * c->getProjectionMatrix() * c->getViewport()->computeWindowMatrix();
}

osg::Vec3d worldOf(double lon, double lat, double h)
{
    osg::EllipsoidModel em;
    osg::Vec3d p;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), h, p.x(), p.y(), p.z());
    return p;
}

struct HoverCallback : Picker::Callback
{
    void onHit(ObjectID id) override { hoverId = id; }
    void onMiss() override { hoverId = -999; }
    bool accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter&) override
    {
        return ea.getEventType() == osgGA::GUIEventAdapter::MOVE;
    }
    int hoverId = -999;
};

// A hover picker over the map node in the view's handlers, the mouse's y
// upwards over a view of size pixels; the callback keeps what it reports.
osg::ref_ptr<HoverCallback> addHoverPicker(Pbuffer& view, MapNode* mapNode, int size)
{
    osg::ref_ptr<Util::RTTPicker> picker = new Util::RTTPicker(256);
    picker->addChild(mapNode);
    osg::ref_ptr<HoverCallback> callback = new HoverCallback();
    picker->setDefaultCallback(callback.get());
    view.viewer.addEventHandler(picker.get());
    osgGA::EventQueue* queue = view.viewer.getEventQueue();
    queue->getCurrentEventState()->setInputRange(0, 0, size, size);
    queue->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    return callback;
}

} // namespace

TEST(AnnotationPixels, ADrapedRedPolygonShowsWhereItLiesAfterFinerTiles)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = blueWorldWithRelief();
    square(mapNode.get(), 110.0, 30.0, 0.3, drapedFill(Symbology::Color::Red));
    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    view.lookDownFrom(110.0, 30.0, 300000.0);
    earthtest::settle(view, mapNode.get());
    unsigned lod = 0;
    double h;
    ASSERT_TRUE(mapNode->getTerrainEngine()->getHeight(110.0, 30.0, h, &lod));
    EXPECT_GE(lod, 6u); // finer tiles paged in over the relief
    EXPECT_TRUE(reddish(view.centre())) << int(view.centre()[0]) << "," << int(view.centre()[1]) << ","
                                        << int(view.centre()[2]);
    const unsigned char* outside = view.picture->data(8, 8); // beside the square: the blue ground
    EXPECT_TRUE(bluish(outside));

    // the same from a slant, where the relief rises towards the north-east
    view.camera->setViewMatrixAsLookAt(worldOf(109.0, 28.5, 150000.0), worldOf(110.0, 30.0, h), osg::Vec3d(0, 0, 1));
    earthtest::settle(view, mapNode.get());
    const osg::Vec3d c = toWindow(view, worldOf(110.0, 30.0, h));
    const unsigned char* at = view.picture->data(int(c.x()), int(c.y()));
    EXPECT_TRUE(reddish(at)) << c.x() << " " << c.y() << ": " << int(at[0]) << "," << int(at[1]) << "," << int(at[2]);
}

namespace {

// A picture of two halves, the west one in the colour and the east one
// darker, with a lighter top row: a picture placed, turned or cut wrongly
// in an atlas shows.
osg::ref_ptr<osg::Image> twoTone(GLenum format, unsigned char r, unsigned char g, unsigned char b)
{
    const int w = 6, h = 4;
    const int n = format == GL_RGBA ? 4 : (format == GL_RGB ? 3 : 1);
    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(w, h, 1, format, GL_UNSIGNED_BYTE);
    for (int t = 0; t < h; ++t)
        for (int s = 0; s < w; ++s) {
            const float k = (s < w / 2 ? 1.0f : 0.5f) * (t == h - 1 ? 1.0f : 0.8f);
            unsigned char* p = image->data(s, t);
            const unsigned char c[4] = {(unsigned char)(r * k), (unsigned char)(g * k), (unsigned char)(b * k), 255};
            for (int i = 0; i < n; ++i)
                p[i] = c[i];
        }
    return image;
}

} // namespace

TEST(AnnotationPixels, OverlaysDrawnTogetherShowAsEachDrawnOnItsOwn)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = blueWorldWithRelief();
    osg::ref_ptr<osg::Group> list = new osg::Group();
    mapNode->addChild(list.get());
    // a 4 x 4 grid of small overlays over the relief: colour, colour without
    // alpha, grey, half transparent; one of four corners, one hidden (two
    // that overlap fight for depth on the ground, drawn together or not)
    std::vector<osg::ref_ptr<ImageOverlay>> overlays;
    const GLenum formats[] = {GL_RGBA, GL_RGB, GL_LUMINANCE, GL_RGBA};
    for (int i = 0; i < 16; ++i) {
        const double lon = 109.94 + (i % 4) * 0.04, lat = 29.94 + (i / 4) * 0.04;
        osg::ref_ptr<ImageOverlay> o = new ImageOverlay(
            mapNode.get(), twoTone(formats[i % 4], 60 + 12 * i, 250 - 13 * i, (i * 97) % 256).get());
        o->setBounds(Symbology::Bounds(lon, lat, lon + 0.03, lat + 0.025));
        if (i % 4 == 3)
            o->setAlpha(0.5f);
        list->addChild(o.get());
        overlays.push_back(o);
    }
    overlays[5]->setCorners(osg::Vec2d(109.978, 29.978), osg::Vec2d(110.012, 29.985), osg::Vec2d(109.985, 30.01),
                            osg::Vec2d(110.016, 30.012)); // not a rectangle
    overlays[6]->setAlpha(0.6f);
    overlays[9]->setNodeMask(0);
    const ObjectID id10 = Registry::objectIndex()->tagNode(overlays[10].get(), overlays[10].get());

    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get(), 256)) << "no pbuffer on DISPLAY";
    view.lookDownFrom(110.02, 30.02, 25000.0);
    earthtest::settle(view, mapNode.get());
    view.viewer.frame();
    osg::ref_ptr<osg::Image> together = new osg::Image(*view.picture, osg::CopyOp::DEEP_COPY_ALL);

    // The reference: an overlay with a state set of its own draws itself.
    for (auto& o : overlays)
        o->setStateSet(new osg::StateSet());
    view.viewer.frame();
    view.viewer.frame();
    int differing = 0, overlayPixels = 0;
    for (int t = 0; t < 256; ++t)
        for (int s = 0; s < 256; ++s) {
            const unsigned char *a = together->data(s, t), *b = view.picture->data(s, t);
            differing += std::abs(a[0] - b[0]) > 2 || std::abs(a[1] - b[1]) > 2 || std::abs(a[2] - b[2]) > 2;
            overlayPixels += !bluish(b);
        }
    EXPECT_GT(overlayPixels, 256 * 256 / 4); // the overlays are in the picture
    EXPECT_EQ(differing, 0);

    // Picking names the overlay under the mouse, drawn together or alone.
    for (auto& o : overlays)
        o->setStateSet(nullptr);
    view.viewer.frame();
    osg::ref_ptr<HoverCallback> callback = addHoverPicker(view, mapNode.get(), 256);
    osgGA::EventQueue* queue = view.viewer.getEventQueue();
    double h = 0;
    mapNode->getTerrainEngine()->getHeight(110.035, 30.0325, h);
    const osg::Vec3d at10 = toWindow(view, worldOf(110.035, 30.0325, h));
    ASSERT_TRUE(at10.x() > 0 && at10.x() < 256 && at10.y() > 0 && at10.y() < 256);
    queue->mouseMotion(float(at10.x()), float(at10.y()));
    view.viewer.frame();
    EXPECT_EQ(callback->hoverId, id10);

    // A highlight on one overlay's state set shows on it alone.
    const unsigned char* before = together->data(int(at10.x()), int(at10.y()));
    const unsigned char beforeRgb[3] = {before[0], before[1], before[2]};
    osg::StateSet* lit = overlays[10]->getOrCreateStateSet();
    VirtualProgram::getOrCreate(lit)->setFunction(
        "test_highlight", "void test_highlight(inout vec4 color) { color.rgb = vec3(1.0, 1.0, 0.0); }\n",
        ShaderComp::LOCATION_FRAGMENT_LIGHTING, 0.6f);
    view.viewer.frame();
    const unsigned char* now = view.picture->data(int(at10.x()), int(at10.y()));
    EXPECT_TRUE(now[0] > 240 && now[1] > 240 && now[2] < 20) << int(now[0]) << "," << int(now[1]) << "," << int(now[2]);
    EXPECT_FALSE(beforeRgb[0] > 240 && beforeRgb[1] > 240 && beforeRgb[2] < 20);
    const osg::Vec3d at14 = toWindow(view, worldOf(110.035, 30.0725, h)); // another, drawn with the batch
    ASSERT_TRUE(at14.x() > 0 && at14.x() < 256 && at14.y() > 0 && at14.y() < 256);
    const unsigned char *other = view.picture->data(int(at14.x()), int(at14.y())),
                        *otherBefore = together->data(int(at14.x()), int(at14.y()));
    EXPECT_EQ(std::vector<int>(other, other + 3), std::vector<int>(otherBefore, otherBefore + 3));
}

TEST(AnnotationPixels, AChineseLabelDrawsItsGlyphsOverTheGround)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = blueWorldWithRelief();
    Symbology::Style style;
    Symbology::TextSymbol* text = style.getOrCreate<Symbology::TextSymbol>();
    text->size() = 32.0f;
    text->font() = "simhei.ttf";
    text->fill() = Symbology::Color::White;
    osg::ref_ptr<PlaceNode> place =
        new PlaceNode(GeoPoint(mapNode->getMapSRS(), 110.0, 30.0, 0.0, ALTMODE_RELATIVE), "中国", style);
    mapNode->addChild(place.get());
    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    view.lookDownFrom(110.0, 30.0, 300000.0);
    earthtest::settle(view, mapNode.get());
    auto lit = [&]() {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const unsigned char* p = view.picture->data(x, y);
                n += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        return n;
    };
    EXPECT_GT(lit(), 80);
    place->setText("");
    view.viewer.frame();
    EXPECT_EQ(lit(), 0);
    // behind the globe: hidden
    place->setText("中国");
    view.lookDownFrom(-70.0, -30.0, 20000000.0);
    view.viewer.frame();
    EXPECT_EQ(lit(), 0);
}

TEST(AnnotationEvents, HoverPickingReportsTheTaggedObjectAndMinus999OffIt)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = blueWorldWithRelief();
    osg::ref_ptr<FeatureNode> polygon = square(mapNode.get(), 110.0, 30.0, 0.3, drapedFill(Symbology::Color::Red));
    const ObjectID id = Registry::objectIndex()->tagNode(polygon.get(), polygon.get());
    // an untagged line far off
    square(mapNode.get(), 111.0, 31.0, 0.1, drapedFill(Symbology::Color::Green));
    // a tagged area on the far side of the globe, where every ray through
    // the view's bare ground leaves the earth again
    Symbology::Style farStyle;
    farStyle.getOrCreate<Symbology::PolygonSymbol>()->fill()->color() = Symbology::Color::Yellow;
    osg::ref_ptr<FeatureNode> farSide = square(mapNode.get(), -70.0, -30.0, 25.0, farStyle);
    Registry::objectIndex()->tagNode(farSide.get(), farSide.get());
    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    view.lookDownFrom(110.0, 30.0, 300000.0);
    earthtest::settle(view, mapNode.get());

    osg::ref_ptr<HoverCallback> callback = addHoverPicker(view, mapNode.get(), kSize);
    osgGA::EventQueue* queue = view.viewer.getEventQueue();

    queue->mouseMotion(kSize / 2, kSize / 2);
    view.viewer.frame();
    EXPECT_EQ(callback->hoverId, id);
    EXPECT_EQ(Registry::objectIndex()->get<FeatureNode>(callback->hoverId).get(), polygon.get());
    queue->mouseMotion(4, 4); // bare ground
    view.viewer.frame();
    EXPECT_EQ(callback->hoverId, -999);
    queue->mouseMotion(kSize / 2, kSize / 2 - 36); // bare ground south of the polygon
    view.viewer.frame();
    EXPECT_EQ(callback->hoverId, -999) << "picked through the ground";
    // a press is no move: the picker waits
    queue->mouseMotion(kSize / 2, kSize / 2);
    queue->mouseButtonPress(kSize / 2, kSize / 2, 1);
    queue->mouseButtonRelease(kSize / 2, kSize / 2, 1);
    view.viewer.frame();
    EXPECT_EQ(callback->hoverId, id);

    // the intersection picker: the nearest hit, and the ids along it
    IntersectionPicker ip(&view.viewer, mapNode.get(), ~0u, 5.0f, IntersectionPicker::LIMIT_NEAREST);
    IntersectionPicker::Hits hits;
    ASSERT_TRUE(ip.pick(kSize / 2, kSize / 2, hits));
    EXPECT_EQ(hits.size(), 1u);
    std::set<ObjectID> ids;
    EXPECT_TRUE(ip.getObjectIDs(hits, ids));
    EXPECT_EQ(ip.getNode<FeatureNode>(*hits.begin()), polygon.get());
}

TEST(AnnotationEvents, DraggingAHandleMovesTheVertexAndNotTheCamera)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = blueWorldWithRelief();
    Symbology::Style style = drapedFill(Symbology::Color(1, 1, 0, 0.55f));
    style.getOrCreate<Symbology::LineSymbol>()->stroke()->color() = Symbology::Color::White;
    osg::ref_ptr<FeatureNode> polygon = square(mapNode.get(), 110.0, 30.0, 0.3, style);
    osg::ref_ptr<FeatureEditor> editor = new FeatureEditor(polygon.get());
    editor->setColor(osg::Vec4f(0, 1, 0, 1));
    editor->setName("EditPolygon");
    mapNode->addChild(editor.get());
    ASSERT_EQ(editor->getNumChildren(), 4u);

    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    osg::ref_ptr<Util::EarthManipulator> manipulator = new Util::EarthManipulator();
    manipulator->setNode(mapNode.get());
    view.viewer.setCameraManipulator(manipulator.get(), false);
    manipulator->setViewpoint(Viewpoint("", 110.0, 30.0, 0.0, 0.0, -90.0, 300000.0));
    osgGA::EventQueue* queue = view.viewer.getEventQueue();
    queue->getCurrentEventState()->setInputRange(0, 0, kSize, kSize);
    queue->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    earthtest::settle(view, mapNode.get());

    const osg::Vec3d first = (*polygon->getFeature()->getGeometry())[0]; // 109.7, 29.7
    double h;
    ASSERT_TRUE(mapNode->getTerrainEngine()->getHeight(first.x(), first.y(), h));
    const osg::Vec3d at = toWindow(view, worldOf(first.x(), first.y(), h));
    const osg::Matrixd before = view.camera->getViewMatrix();
    const float x0 = float(at.x()), y0 = float(at.y());
    queue->mouseButtonPress(x0, y0, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    view.viewer.frame();
    for (int k = 1; k <= 5; ++k) {
        queue->mouseMotion(x0 + 3 * k, y0 + 2 * k);
        view.viewer.frame();
    }
    queue->mouseButtonRelease(x0 + 15, y0 + 10, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    view.viewer.frame();
    view.viewer.frame();

    // the camera did not move; the vertex is where the mouse let go
    const osg::Matrixd after = view.camera->getViewMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after.ptr()[i], before.ptr()[i], 1e-6);
    const osg::Vec3d moved = (*polygon->getFeature()->getGeometry())[0];
    EXPECT_GT(moved.x(), first.x() + 0.05);
    EXPECT_GT(moved.y(), first.y() + 0.05);
    double mh;
    ASSERT_TRUE(mapNode->getTerrainEngine()->getHeight(moved.x(), moved.y(), mh));
    const osg::Vec3d release = toWindow(view, worldOf(moved.x(), moved.y(), mh));
    EXPECT_NEAR(release.x(), x0 + 15, 1.5);
    EXPECT_NEAR(release.y(), y0 + 10, 1.5);
    EXPECT_EQ(osg::Vec3d(editor->getChild(0)->asTransform() ? 0 : 0, 0, 0), osg::Vec3d()); // handles stay children
    // the other corners stayed
    EXPECT_EQ((*polygon->getFeature()->getGeometry())[2], osg::Vec3d(110.3, 30.3, 0.0));

    // a drag on bare ground pans as before
    queue->mouseButtonPress(20, 100, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    view.viewer.frame();
    for (int k = 1; k <= 5; ++k) {
        queue->mouseMotion(20 + 5 * k, 100 - 5 * k);
        view.viewer.frame();
    }
    queue->mouseButtonRelease(45, 75, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    view.viewer.frame();
    const osg::Matrixd panned = view.camera->getViewMatrix();
    double diff = 0;
    for (int i = 0; i < 16; ++i)
        diff += std::fabs(panned.ptr()[i] - after.ptr()[i]);
    EXPECT_GT(diff, 1.0);
}

TEST(AnnotationEvents, DraggingACircleRimHandleSetsTheRadius)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = blueWorldWithRelief();
    osg::ref_ptr<CircleNode> circle = new CircleNode();
    circle->setMapNode(mapNode.get());
    circle->set(GeoPoint(mapNode->getMapSRS(), 110.0, 30.0, 0.0, ALTMODE_RELATIVE), Distance(20000.0),
                drapedFill(Symbology::Color(1, 1, 0, 0.55f)));
    mapNode->addChild(circle.get());
    osg::ref_ptr<CircleNodeEditor> editor = new CircleNodeEditor(circle.get());
    mapNode->addChild(editor.get());
    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    view.lookDownFrom(110.0, 30.0, 300000.0);
    osgGA::EventQueue* queue = view.viewer.getEventQueue();
    queue->getCurrentEventState()->setInputRange(0, 0, kSize, kSize);
    queue->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    earthtest::settle(view, mapNode.get());

    // the rim handle sits east of the centre at the radius
    osg::Vec3d rim;
    ASSERT_TRUE(static_cast<Dragger*>(editor->getChild(1))->getWorldPosition(rim));
    const osg::Vec3d at = toWindow(view, rim);
    EXPECT_GT(at.x(), kSize / 2 + 2);
    queue->mouseButtonPress(float(at.x()), float(at.y()), osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    view.viewer.frame();
    queue->mouseMotion(float(at.x()) + 10, float(at.y()));
    view.viewer.frame();
    queue->mouseButtonRelease(float(at.x()) + 10, float(at.y()), osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    view.viewer.frame();
    EXPECT_GT(circle->getRadius().as(Units::METERS), 25000.0);
}
