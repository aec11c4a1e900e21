// Point-cloud tiles culled in a pbuffer under Xvfb: the visible-node texture
// that the cull callback writes for each frame, read texel by texel, and the
// shader's point sizes read back as pixels.
#include <globe/CXViewer.h>
#include <globe/PagelodCullCallBack.h>

#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/PagedLOD>
#include <osg/Uniform>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <functional>

#include "glsupport.h"

namespace {

const float kFar = 1e10f;

// A tile: a paged node whose child 0 is the transform of its points.
osg::ref_ptr<osg::PagedLOD> tile(const std::string& mark, const osg::Vec3& point = osg::Vec3(0, 500, 0))
{
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array(1, &point);
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
    g->setVertexArray(v.get());
    g->setVertexAttribArray(10, v.get(), osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array(1, new osg::Vec4(1, 0, 0, 1));
    g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 1));
    g->setUseDisplayList(false);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(g.get());
    osg::ref_ptr<osg::MatrixTransform> points = new osg::MatrixTransform();
    points->setName(mark);
    points->addChild(geode.get());
    osg::ref_ptr<osg::PagedLOD> t = new osg::PagedLOD();
    t->addChild(points.get(), 0, kFar);
    return t;
}

// The loaded finer level of a tile, shown up to a distance.
osg::Group* finer(osg::PagedLOD* t, float maxRange = kFar)
{
    osg::Group* g = new osg::Group();
    t->addChild(g, 0, maxRange);
    return g;
}

int vsnStart(osg::PagedLOD* t)
{
    const osg::StateSet* ss = t->getChild(0)->getStateSet();
    const osg::Uniform* u = ss ? ss->getUniform("vsnStart") : nullptr;
    int v = -1;
    if (u)
        u->get(v);
    return v;
}

// The viewer's point-cloud group in its own 200 x 200 pbuffer, the camera
// set here (no manipulator): 100 units from the origin, 90 degrees of field
// of view.
struct Cloud
{
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    osg::Group* lidar = nullptr;
    Cloud()
    {
        viewer->setOffscreenSize(200, 200);
        viewer->m_dataFolder = "/nonexistent";
        viewer->InitOSG();
        lidar = viewer->getLiDAR();
        osgViewer::View* view = viewer->getViewer();
        view->setCameraManipulator(nullptr);
        osg::Camera* camera = view->getCamera();
        camera->setClearColor(osg::Vec4(0, 0, 0, 1));
        camera->setProjectionMatrixAsPerspective(90.0, 1.0, 1.0, 1000.0);
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        // single points have no size: keep them from small-feature culling
        camera->setCullingMode(camera->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING);
    }
    ~Cloud() { viewer->UnInitOSG(); }
    bool valid() const { return viewer->getViewer()->getCamera()->getGraphicsContext() != nullptr; }
    void frame()
    {
        viewer->getViewer()->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, -100, 0), osg::Vec3d(), osg::Vec3d(0, 0, 1));
        viewer->getCompositeViewer()->frame();
    }
    int red() const
    {
        osg::ref_ptr<osg::Image> image =
            globetest::readBack(viewer->getViewer()->getCamera()->getGraphicsContext(), 200, 200);
        return globetest::countColour(image.get(), 255, 0, 0);
    }
    static const unsigned char* texels(osg::Node* root)
    {
        const osg::StateSet* ss = root->getStateSet();
        const auto* t = ss ? dynamic_cast<const osg::Texture2D*>(ss->getTextureAttribute(0, osg::StateAttribute::TEXTURE))
                           : nullptr;
        return t && t->getImage() ? t->getImage()->data() : nullptr;
    }
};

} // namespace

TEST(PointCloud, VisibleNodeTexture)
{
    struct Case
    {
        const char* what;
        std::function<osg::ref_ptr<osg::PagedLOD>(std::vector<osg::PagedLOD*>&)> build;
        unsigned char red, green;
        std::vector<int> numbers; // vsnStart of the child tiles built, -1: none
    };
    const Case cases[] = {
        {"no finer level", [](std::vector<osg::PagedLOD*>&) { return tile("ZOKTmark0"); }, 0, 0, {}},
        {"octants 1 and 6",
         [](std::vector<osg::PagedLOD*>& kids) {
             osg::ref_ptr<osg::PagedLOD> root = tile("ZOKTmark0");
             osg::Group* g = finer(root.get());
             for (const char* m : {"ZOKTmark1", "ZOKTmark6"}) {
                 kids.push_back(tile(m).release());
                 g->addChild(kids.back());
             }
             return root;
         },
         66, 1, {1, 2}},
        {"names the shader cannot place are left out",
         [](std::vector<osg::PagedLOD*>& kids) {
             osg::ref_ptr<osg::PagedLOD> root = tile("ZOKTmark0");
             osg::Group* g = finer(root.get());
             for (const char* m : {"ZOKTmark1", "ZOKTmark9", "ZOKTmark1", "ZOKTmark12", "ZOKTmark6"}) {
                 kids.push_back(tile(m).release());
                 g->addChild(kids.back());
             }
             return root;
         },
         66, 1, {1, -1, -1, -1, 2}},
        {"finer level not drawn this frame",
         [](std::vector<osg::PagedLOD*>& kids) {
             osg::ref_ptr<osg::PagedLOD> root = tile("ZOKTmark0");
             kids.push_back(tile("ZOKTmark3").release());
             finer(root.get(), 1.0f)->addChild(kids.back());
             return root;
         },
         0, 0, {-1}},
        {"root points without the mark",
         [](std::vector<osg::PagedLOD*>& kids) {
             osg::ref_ptr<osg::PagedLOD> root = tile("points");
             kids.push_back(tile("ZOKTmark3").release());
             finer(root.get())->addChild(kids.back());
             return root;
         },
         0, 0, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cloud cloud;
        ASSERT_TRUE(cloud.valid());
        std::vector<osg::PagedLOD*> kids;
        osg::ref_ptr<osg::PagedLOD> root = c.build(kids);
        std::vector<osg::ref_ptr<osg::PagedLOD>> keep(kids.begin(), kids.end());
        root->setName("PoRoot");
        cloud.lidar->addChild(root.get());
        cloud.frame();
        const unsigned char* t = Cloud::texels(root.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[0], c.red);
        EXPECT_EQ(t[1], c.green);
        EXPECT_EQ(t[2], 0);
        EXPECT_EQ(t[3], 0);
        for (size_t i = 0; i < kids.size(); ++i)
            EXPECT_EQ(vsnStart(kids[i]), c.numbers[i]) << i;
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(t[4 * i], 0) << i;
        // the uniforms of the frame: 90 degrees of field of view give slope 1
        const osg::StateSet* ss = root->getStateSet();
        float slope = 0, mode = -1, height = 0;
        ASSERT_NE(ss->getUniform("slope"), nullptr);
        ss->getUniform("slope")->get(slope);
        ss->getUniform("projectionMode")->get(mode);
        ss->getUniform("vHeight")->get(height);
        EXPECT_NEAR(slope, 1.0f, 1e-6);
        EXPECT_EQ(mode, 0.0f);
        EXPECT_EQ(height, 200.0f);
        EXPECT_NE(ss->getAttribute(osg::StateAttribute::PROGRAM), nullptr);
    }

    // a cloud only counts under a root named "PoRoot"
    Cloud cloud;
    osg::ref_ptr<osg::PagedLOD> other = tile("ZOKTmark0");
    cloud.lidar->addChild(other.get());
    cloud.frame();
    EXPECT_EQ(Cloud::texels(other.get()), nullptr);
}

TEST(PointCloud, TableCapAndOffsetsThatDoNotFit)
{
    // a full octree of five levels: 4681 tiles, more than the 2048 texels
    Cloud cloud;
    ASSERT_TRUE(cloud.valid());
    std::vector<std::vector<osg::PagedLOD*>> levels(5);
    osg::ref_ptr<osg::PagedLOD> root = tile("ZOKTmark0");
    root->setName("PoRoot");
    levels[0].push_back(root.get());
    for (int l = 1; l < 5; ++l)
        for (osg::PagedLOD* parent : levels[size_t(l - 1)]) {
            osg::Group* g = finer(parent);
            for (int k = 0; k < 8; ++k) {
                osg::ref_ptr<osg::PagedLOD> t = tile("ZOKTmark" + std::to_string(k));
                g->addChild(t.get());
                levels[size_t(l)].push_back(t.get());
            }
        }
    cloud.lidar->addChild(root.get());
    cloud.frame();
    const unsigned char* t = Cloud::texels(root.get());
    ASSERT_NE(t, nullptr);
    auto red = [&](int i) { return int(t[4 * i]); };
    auto green = [&](int i) { return int(t[4 * i + 1]); };
    EXPECT_EQ(red(0), 255);
    EXPECT_EQ(green(0), 1);
    EXPECT_EQ(green(1), 8);   // tile 1's first child is tile 9
    EXPECT_EQ(green(8), 57);  // tile 8's is tile 65
    EXPECT_EQ(red(36), 255);  // tile 36: first child 253 texels on
    EXPECT_EQ(green(36), 253);
    EXPECT_EQ(red(37), 0);    // 260 texels on: does not fit the byte
    EXPECT_EQ(red(73), 0);
    // numbering stops at the last texel
    EXPECT_EQ(vsnStart(levels[4][1462]), 2047);
    EXPECT_EQ(vsnStart(levels[4][1463]), -1);
    EXPECT_EQ(vsnStart(levels[3][511]), 584);
}

TEST(PointCloud, PointSizeFollowsTheVisibleDepth)
{
    // one red point 100 in front of the eye; the root cube of edge 2 has its
    // corner at (-1, -1, -1), so the point lies in octant 7
    Cloud cloud;
    ASSERT_TRUE(cloud.valid());
    osg::ref_ptr<osg::PagedLOD> root = tile("ZOKTmark0", osg::Vec3(0, 0, 0));
    root->setName("PoRoot");
    osg::StateSet* ss = root->getOrCreateStateSet();
    ss->addUniform(new osg::Uniform("spacing", 6.0f));
    ss->addUniform(new osg::Uniform("currentNodeSize", 2.0f));
    ss->addUniform(new osg::Uniform("offset", osg::Vec3(-1, -1, -1)));
    cloud.lidar->addChild(root.get());
    osg::ref_ptr<osg::PagedLOD> child = tile("ZOKTmark7", osg::Vec3(0, -300, 0)); // its own point out of view
    finer(root.get(), 1.0f)->addChild(child.get());
    // depth 0: 1.5 x 6 x 100 / (1 x 100) = 9 pixels
    cloud.frame();
    cloud.frame();
    const int big = cloud.red();
    // the finer tile of its octant drawn: depth 1, 4.5 pixels
    root->setRange(1, 0, kFar);
    cloud.frame();
    cloud.frame();
    const int small = cloud.red();
    EXPECT_GE(big, 64);
    EXPECT_LE(big, 100);
    EXPECT_GE(small, 9);
    EXPECT_LE(small, 30);
    // a fixed limit wins over the computed size
    cloud.lidar->getStateSet()->getUniform("PotreeMaxSize")->set(2.0f);
    cloud.frame();
    EXPECT_LE(cloud.red(), 6);
}
