// Octree point clouds through addLiDARFile: a cloud folder or its cloud.js
// becomes a layer of the LiDAR group named by the folder, its points placed
// on the globe from the cloud's origin and reference system, which go into
// the tables, and shaded by the globe's point program with its whole flags;
// a folder that is not such a cloud changes nothing.
#include "hostoctreecloud.h"
#include "hostpointclouds.h"

#include <engine/PointCloudTables.h>

#include <earth/SpatialReference.h>

#include <osg/Geometry>
#include <osg/MatrixTransform>

#include <pyrun.h>

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>

namespace {

// Python source run by phototest::python, which has to supply sys, os, np and D. The seed is
// fixed, so each run writes the same 300 points. Each bad folder is a copy of c1 with one change:
// variant() hands change() the folder and the parsed cloud.js, then writes cloud.js back only if
// it still exists, so that nojs stays without one. cut takes 5 bytes off the end of r.bin and
// leaves cloud.js as it was.
const char* kClouds = R"(
sys.path.insert(0, os.environ.get('SUITE_SOURCE_DIR', '.') + '/testing/octreecloud')
import octreecloud as oc, shutil, json
rng = np.random.default_rng(5)
xyz = rng.uniform([100, 200, 10], [900, 700, 60], (300, 3))
flags = np.where(np.arange(300) % 3 == 0, 65537, 3).astype(np.uint32)
oc.write_cloud(D + '/c1', {'xyz': xyz, 'flags': flags}, node_capacity=50, step=2, spacing=10.0, projection='EPSG:32650',
               offset=[500000, 4400000, 5])
np.savetxt(D + '/first.txt', xyz[:1])
oc.write_cloud(D + '/flat', {'xyz': np.column_stack([xyz[:, :2], np.full(300, 7.0)])}, node_capacity=50, step=2,
               spacing=10.0, projection='EPSG:32650', offset=[500000, 4400000, 5])
def variant(name, change):
    shutil.copytree(D + '/c1', D + '/' + name)
    js = json.load(open(D + '/' + name + '/cloud.js'))
    change(D + '/' + name, js)
    if os.path.exists(D + '/' + name + '/cloud.js'):
        json.dump(js, open(D + '/' + name + '/cloud.js', 'w'))
variant('nojs', lambda d, js: os.remove(d + '/cloud.js'))
variant('las', lambda d, js: js.update(pointAttributes='LAS'))
variant('srs', lambda d, js: js.update(projection='EPSG:999999'))
def cut(d, js):
    with open(d + '/data/r/r.bin', 'r+b') as f: f.truncate(os.path.getsize(d + '/data/r/r.bin') - 5)
variant('cut', cut)
)";

// Walks layer, first child, MatrixTransform, geometry. Gives null when the third level is not a
// MatrixTransform, but the layer and its first child must both be groups with a child. The pointer
// is borrowed from the layer.
const osg::Geometry* geometryOf(osg::Node* layer)
{
    auto* placed = dynamic_cast<osg::MatrixTransform*>(layer->asGroup()->getChild(0)->asGroup()->getChild(0));
    return placed ? placed->getChild(0)->asGeometry() : nullptr;
}

} // namespace

TEST(HostOctreeCloud, LoadsAFolderOrItsCloudJsIntoTheTables)
{
    // The folder must not hold an earlier run's copies, because shutil.copytree fails when its
    // target exists.
    const std::string dir = phototest::freshDir("host_octreecloud");
    phototest::python(dir, kClouds);
    const QString folder = QString::fromStdString(dir + "/c1");
    QObject window;
    osg::ref_ptr<osg::Group> lidar = new osg::Group;
    HostPointClouds clouds(&window);
    clouds.setLidarGroup(lidar);
    e3d::PointCloudTables& tables = clouds.tables();

    // The tables are keyed by the path as it was passed, so one cloud given in two spellings makes
    // two entries and two layers, both named c1.
    ASSERT_TRUE(clouds.addLiDARFile(folder));
    ASSERT_TRUE(clouds.addLiDARFile(folder + "/cloud.js"));
    ASSERT_EQ(lidar->getNumChildren(), 2u);
    for (const QString& key : {folder, folder + "/cloud.js"}) {
        SCOPED_TRACE(key.toStdString());
        // operator[] adds an empty entry for an unknown key, so a missing layer shows up as null
        // in the next check.
        osg::Node* layer = tables.layers[key.toStdString()].get();
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->getName(), "c1");
        EXPECT_EQ(tables.offsets[key.toStdString()], osg::Vec3d(500000, 4400000, 5));
        ASSERT_TRUE(tables.references[key.toStdString()].valid());
        EXPECT_TRUE(tables.references[key.toStdString()]->isProjected());
        const osg::Geometry* g = geometryOf(layer);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->getVertexArray()->getNumElements(), 300u);
        // shaded by the globe's point program, the flags whole (32 bits)
        const osg::StateSet* state = g->getStateSet();
        ASSERT_TRUE(state && state->getAttribute(osg::StateAttribute::PROGRAM));
        EXPECT_EQ(state->getAttribute(osg::StateAttribute::PROGRAM)->getName(), "Potree");
        const auto* flags = dynamic_cast<const osg::FloatArray*>(g->getVertexAttribArray(13));
        ASSERT_TRUE(flags);
        ASSERT_EQ(flags->size(), 300u);
        // Indices 0 to 299 hold 100 multiples of 3, flagged 65537, and 200 others, flagged 3.
        // 65537 needs 17 bits: cut to 16 it would read 1. A float still holds it exactly.
        EXPECT_EQ(std::count(flags->begin(), flags->end(), 65537.0f), 100);
        EXPECT_EQ(std::count(flags->begin(), flags->end(), 3.0f), 200);
    }
    // the first point read lands where the reference system puts it
    std::istringstream first(phototest::readFile(dir + "/first.txt"));
    // first.txt holds the point before the offset, so the offset is added ahead of the transform:
    // an x of 100 becomes 500100.
    osg::Vec3d p, world;
    first >> p.x() >> p.y() >> p.z();
    ASSERT_TRUE(tables.references[folder.toStdString()]->transformToWorld(p + osg::Vec3d(500000, 4400000, 5), world));
    osg::Node* layer = tables.layers[folder.toStdString()].get();
    auto* placed = static_cast<osg::MatrixTransform*>(layer->asGroup()->getChild(0)->asGroup()->getChild(0));
    const osg::Vec3Array* v = static_cast<const osg::Vec3Array*>(geometryOf(layer)->getVertexArray());
    // Vertices are relative to the MatrixTransform, so each is multiplied by its matrix before the
    // comparison. The nearest one is sought because the order of points in the geometry need not
    // be the order written.
    double nearest = 1e9;
    for (const osg::Vec3& q : *v)
        nearest = std::min(nearest, (osg::Vec3d(q) * placed->getMatrix() - world).length());
    EXPECT_LT(nearest, 0.05);

    // Tools read a filed cloud again through the tables, as it was loaded.
    ASSERT_TRUE(tables.read);
    for (const QString& key : {folder, folder + "/cloud.js"}) {
        // The node read back has the geometry as its direct child, two levels higher than in a
        // filed layer, so geometryOf does not fit here. This ref_ptr keeps the node alive for the
        // raw pointers below.
        const osg::ref_ptr<osg::Node> again = tables.read(key.toStdString());
        ASSERT_TRUE(again) << key.toStdString();
        const osg::Group* placed = again->asGroup();
        ASSERT_TRUE(placed && placed->getNumChildren());
        const osg::Geometry* g = placed->getChild(0)->asGeometry();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->getVertexArray()->getNumElements(), 300u);
    }
    // A path with no cloud gives a null node.
    EXPECT_FALSE(tables.read(dir + "/nowhere/cloud.js"));

    // The height range the height colouring spans: the cloud's own, and one
    // metre for a flat cloud (no division by zero in the shading).
    const struct { const char* folder; float low, high; } ranges[] = {{"c1", 15, 65}, {"flat", 12, 13}};
    // Expected heights include the offset's z of 5: c1 spans 10 to 60, so 15 to 65; flat lies at
    // 7, so 12, with the top raised to 13.
    for (const auto& r : ranges) {
        HostOctreeCloud cloud;
        QString why;
        ASSERT_TRUE(readOctreeCloud(QString::fromStdString(dir + "/" + r.folder), nullptr, cloud, why))
            << why.toStdString();
        const osg::StateSet* state = cloud.node->asGroup()->getChild(0)->getStateSet();
        float low = 0, high = 0;
        state->getUniform("minz")->get(low);
        state->getUniform("maxz")->get(high);
        // Random heights come close to 10 and 60 without reaching them, hence the half-metre
        // tolerance.
        EXPECT_NEAR(low, r.low, 0.5) << r.folder;
        EXPECT_NEAR(high, r.high, 0.5) << r.folder;
        EXPECT_GT(high, low) << r.folder;
    }
}

TEST(HostOctreeCloud, RefusesWhatIsNotAWholeOctreeCloud)
{
    const std::string dir = phototest::freshDir("host_octreecloud_bad");
    phototest::python(dir, kClouds);
    QObject window;
    osg::ref_ptr<osg::Group> lidar = new osg::Group;
    HostPointClouds clouds(&window);
    clouds.setLidarGroup(lidar);
    const struct
    {
        const char* folder;
        const char* why;
    } cases[] = {{"nojs", "没有 cloud.js"},
                 {"las", "不支持的节点格式：LAS"},
                 {"srs", "坐标系无效：EPSG:999999"},
                 {"cut", "节点文件不完整"}};
    // The group and tables are shared by all cases, so anything a refused folder left behind would
    // also fail the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = QString::fromStdString(dir + "/" + c.folder);
        HostOctreeCloud cloud;
        QString why;
        EXPECT_FALSE(readOctreeCloud(folder, nullptr, cloud, why));
        // Only the start of the message is compared, which leaves room for details such as a path
        // after it.
        EXPECT_TRUE(why.startsWith(c.why)) << why.toStdString();
        EXPECT_FALSE(cloud.node.valid());
        EXPECT_FALSE(clouds.addLiDARFile(folder));
        EXPECT_EQ(lidar->getNumChildren(), 0u);
        EXPECT_TRUE(clouds.tables().layers.empty());
        EXPECT_TRUE(clouds.tables().offsets.empty());
    }
}
