// The tools' shader programs drawn and read back (pbuffer under Xvfb): a
// white wall from model z 1208.92 to 1224.42 seen from the front, where
// hovering at z 1217 leaves exactly the rows of the slab 1215.84-1218.70
// lit; and the oblique models' program showing the base texture alone.
#include "EstateData.h"
#include "BuildingInfo_osgb.h"
#include "EstateScene.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

namespace {

const int kSize = 230; // one row per 0.1 of z between 1205 and 1228

struct Pbuffer
{
    bool open(osg::Node* scene)
    {
        osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits();
        traits->readDISPLAY();
        traits->setUndefinedScreenDetailsToDefaultScreen();
        traits->width = kSize;
        traits->height = kSize;
        traits->pbuffer = true;
        traits->doubleBuffer = false;
        traits->alpha = 8;
        traits->depth = 24;
        osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
        if (!gc.valid())
            return false;
        viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
        osg::Camera* camera = viewer.getCamera();
        camera->setGraphicsContext(gc.get());
        camera->setViewport(0, 0, kSize, kSize);
        camera->setDrawBuffer(GL_FRONT);
        camera->setReadBuffer(GL_FRONT);
        camera->setClearColor(osg::Vec4(0, 0, 0, 1));
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        // looking along +y: x to the right, z up, z 1205..1228 over the height
        camera->setProjectionMatrixAsOrtho(-1, 1, 1205, 1228, -10, 10);
        camera->setViewMatrixAsLookAt(osg::Vec3d(0, -5, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
        picture = new osg::Image();
        picture->allocateImage(kSize, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        camera->attach(osg::Camera::COLOR_BUFFER, picture.get());
        viewer.setSceneData(scene);
        viewer.realize();
        return true;
    }
    // z of the row's centre and whether the row is lit in the middle column.
    bool lit(int row) const { return picture->data(kSize / 2, row)[0] > 128; }
    double zOf(int row) const { return 1205 + (row + 0.5) * 23.0 / kSize; }

    osgViewer::Viewer viewer;
    osg::ref_ptr<osg::Image> picture;
};

} // namespace

TEST(SlabPixels, HoverAt1217ShowsOnlyTheThirdStorey)
{
    osg::ref_ptr<osg::Geometry> wall = osg::createTexturedQuadGeometry(osg::Vec3(-0.5f, 0, 1208.92f),
                                                                        osg::Vec3(1, 0, 0), osg::Vec3(0, 0, 15.5f));
    osg::ref_ptr<osg::Vec4Array> white = new osg::Vec4Array;
    white->push_back(osg::Vec4(1, 1, 1, 1));
    wall->setColorArray(white.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(wall.get());
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    geode->getOrCreateStateSet()->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::Group> copy = new osg::Group;
    copy->addChild(geode.get());
    estate::installClipProgram(copy.get());

    Pbuffer view;
    ASSERT_TRUE(view.open(copy.get())) << "no pbuffer on DISPLAY";
    struct Case
    {
        double bottom, top;
    };
    const BuildingRecord record = makeBuildingRecord(20);
    const FloorRange* storey = storeyAt(record, 1217.0);
    ASSERT_NE(storey, nullptr);
    // before any hover: 1212 to 1215; after the hover at 1217: the third storey
    for (const Case c : {Case{1212, 1215}, Case{storey->bottom, storey->top}}) {
        if (c.bottom != 1212)
            ASSERT_TRUE(estate::setClipRange(copy.get(), float(c.bottom), float(c.top)));
        view.viewer.frame();
        int litRows = 0;
        for (int row = 0; row < kSize; ++row) {
            const double z = view.zOf(row);
            if (std::abs(z - c.bottom) < 0.1 || std::abs(z - c.top) < 0.1)
                continue; // rows the edge cuts
            EXPECT_EQ(view.lit(row), c.bottom < z && z < c.top) << "z " << z << " slab " << c.bottom << "-" << c.top;
            litRows += view.lit(row);
        }
        EXPECT_GT(litRows, 20);
    }
    EXPECT_NEAR(storey->bottom, 1215.84, 0.005);
    EXPECT_NEAR(storey->top, 1218.70, 0.005);
}

// The oblique models' program: the base texture's colour, whatever the
// vertex colour and lighting say.
TEST(SlabPixels, TheObliqueProgramShowsTheBaseTexture)
{
    osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(osg::Vec3(-0.5f, 0, 1210),
                                                                        osg::Vec3(1, 0, 0), osg::Vec3(0, 0, 10));
    osg::ref_ptr<osg::Vec4Array> blue = new osg::Vec4Array;
    blue->push_back(osg::Vec4(0, 0, 1, 1));
    quad->setColorArray(blue.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int i = 0; i < 16; ++i) {
        unsigned char* p = image->data() + i * 4;
        p[0] = 200, p[1] = 100, p[2] = 0, p[3] = 255;
    }
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(quad.get());
    geode->getOrCreateStateSet()->setTextureAttribute(0, texture.get());
    geode->getOrCreateStateSet()->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::MatrixTransform> oblique = new osg::MatrixTransform;
    oblique->addChild(geode.get());
    installTestPlaneProgram(oblique.get());

    Pbuffer view;
    ASSERT_TRUE(view.open(oblique.get())) << "no pbuffer on DISPLAY";
    view.viewer.frame();
    const unsigned char* p = view.picture->data(kSize / 2, kSize / 2);
    EXPECT_NEAR(p[0], 200, 3);
    EXPECT_NEAR(p[1], 100, 3);
    EXPECT_NEAR(p[2], 0, 3);
}
