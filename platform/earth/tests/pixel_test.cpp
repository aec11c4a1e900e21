// The globe drawn under Xvfb (Mesa llvmpipe) into a pbuffer and read back:
// a world whose west half is red and east half blue must show red where the
// camera looks at 90 W and blue at 90 E, with tiles paged in by the pager.
#include <earth/Controls.h>
#include <earth/MapNode.h>

#include <osg/CoordinateSystemNode>
#include <osg/PagedLOD>
#include <osgDB/DatabasePager>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

#include "earthfixtures.h"

using namespace earth;

namespace {

const int kSize = 128;

osg::Vec3d eyeAbove(double lon, double lat, double height)
{
    osg::EllipsoidModel em;
    osg::Vec3d p;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), height, p.x(), p.y(), p.z());
    return p;
}

// Frames until the pager has nothing left to read or merge.
void pumpUntilIdle(osgViewer::Viewer& viewer)
{
    int quiet = 0;
    for (int i = 0; i < 2000 && quiet < 5; ++i) {
        viewer.frame();
        osgDB::DatabasePager* pager = viewer.getDatabasePager();
        const bool busy = pager && (pager->getRequestsInProgress() || pager->getFileRequestListSize() > 0 ||
                                    pager->getDataToMergeListSize() > 0);
        quiet = busy ? 0 : quiet + 1;
    }
}

// A pbuffer viewer whose frames are read back into `picture`.
struct Pbuffer
{
    bool open(osg::Node* scene, int size = kSize)
    {
        osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits();
        traits->readDISPLAY();
        traits->setUndefinedScreenDetailsToDefaultScreen();
        traits->x = 0;
        traits->y = 0;
        traits->width = size;
        traits->height = size;
        traits->pbuffer = true;
        traits->doubleBuffer = false;
        traits->alpha = 8;
        traits->depth = 24;
        osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
        if (!gc.valid())
            return false;
        viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
        camera = viewer.getCamera();
        camera->setGraphicsContext(gc.get());
        camera->setViewport(0, 0, size, size);
        camera->setDrawBuffer(GL_FRONT);
        camera->setReadBuffer(GL_FRONT);
        camera->setClearColor(osg::Vec4(0, 0, 0, 1));
        camera->setProjectionMatrixAsPerspective(30.0, 1.0, 1000.0, 1e8);
        picture = new osg::Image();
        picture->allocateImage(size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        camera->attach(osg::Camera::COLOR_BUFFER, picture.get());
        viewer.setSceneData(scene);
        viewer.realize();
        return true;
    }
    // Looks at the globe's centre from above a point.
    void lookDownFrom(double lon, double lat, double height)
    {
        camera->setViewMatrixAsLookAt(eyeAbove(lon, lat, height), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    }
    const unsigned char* centre() const { return picture->data(picture->s() / 2, picture->t() / 2); }

    osgViewer::Viewer viewer;
    osg::Camera* camera = nullptr;
    osg::ref_ptr<osg::Image> picture;
};

} // namespace

TEST(GlobePixels, RedWestBlueEast)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    TileSourceOptions o;
    o.setDriver("mbtiles");
    o.url(earthtest::fixtureDir() + "/image.mbtiles");
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("base", o));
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
