// The octree point store against the Python writer (testing/octreecloud):
// node files byte for byte, 32-bit flags, the flag slot found through the
// attribute list, loading and its refusals, box and polygon queries against
// NumPy and shapely, marking, and the exact determinant sign against Python
// integers.
#include "OctreeStore.h"
#include "OctreeUtilities.h"
#include "PolygonTest.h"
#include "SpacingGrid.h"

#include <pyrun.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace Potree;

namespace {

// Returns 0 when stat fails, so a path that is gone reads as inode 0 and no error is raised.
unsigned long inode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs body as a Python script and returns what it printed. The script text uses sys, np and D
// without importing or setting them, so phototest::python has to provide them; this helper only
// puts testing/octreecloud on the module path and imports it as oc.
std::string py(const std::string& dir, const std::string& body)
{
    // Without SUITE_SOURCE_DIR the path falls back to the current directory. The null check must
    // stay, since building a std::string from a null pointer is undefined.
    const char* src = std::getenv("SUITE_SOURCE_DIR");
    return phototest::python(dir, "sys.path.insert(0, '" + std::string(src ? src : ".") +
                                      "/testing/octreecloud')\nimport octreecloud as oc\n" + body);
}

// Maps each regular file under dir to "inode#contents". The inode part is all digits, so the first
// '#' is the separator even when the contents hold that character; the marking test splits the
// entries on this rule.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    // Contents and inode numbers: a file replaced with the same bytes
    // shows too.
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[e.path().string()] =
                std::to_string(inode(e.path().string())) + "#" +
                phototest::readFile(e.path().string());
    return files;
}

// Builds a list in the order given. The order matters, because the readers and writers lay out a
// node file by it. An unknown name makes parse throw, which fails the calling test.
PointAttributeList listOf(const std::vector<std::string>& names)
{
    PointAttributeList l;
    for (const auto& n : names)
        l.add(PointAttribute::parse(n));
    return l;
}

} // namespace

// Pins the ordinal, element count and byte size of each kind, since node files are laid out from
// these sizes, and checks that a kind's name parses back to that kind.
TEST(PointAttributes, Kinds)
{
    // Ordinals run from 0 to 7 and then jump to 10, so they cannot be taken from a kind's place in
    // this table.
    const struct
    {
        PointAttribute kind;
        int ordinal, elements, bytes;
    } table[] = {{PointAttribute::POSITION_CARTESIAN, 0, 3, 12}, {PointAttribute::COLOR_PACKED, 1, 4, 4},
                 {PointAttribute::INTENSITY, 2, 1, 2},           {PointAttribute::CLASSIFICATION, 3, 1, 1},
                 {PointAttribute::NORMAL_SPHEREMAPPED, 4, 2, 2}, {PointAttribute::NORMAL_OCT16, 5, 2, 2},
                 {PointAttribute::NORMAL, 6, 3, 12},             {PointAttribute::USINGFLAGS, 7, 1, 4},
                 {PointAttribute::POSITION_GEOCENTRIC, 10, 3, 12}};
    for (const auto& t : table) {
        EXPECT_EQ(t.kind.ordinal, t.ordinal);
        EXPECT_EQ(t.kind.elements, t.elements);
        EXPECT_EQ(t.kind.byteSize, t.bytes);
        EXPECT_EQ(PointAttribute::parse(t.kind.name), t.kind);
    }
    // Equality goes by the ordinal: this object shares 10 with POSITION_GEOCENTRIC but has another
    // name and zero sizes, and must still compare equal.
    PointAttribute copy(10, "other", 0, 0);
    EXPECT_EQ(copy, PointAttribute::POSITION_GEOCENTRIC);
    // The record size is the sum of the attribute sizes: 12 + 4 + 2 + 1 = 19 bytes.
    EXPECT_EQ(listOf({"POSITION_CARTESIAN", "COLOR_PACKED", "INTENSITY", "CLASSIFICATION"}).byteSize(), 19);
    // Names must match whole and in case: a lower-case spelling or a mere prefix of a valid name
    // is refused, and the message quotes the text as given.
    for (const char* bad : {"position_cartesian", "POSITION", "", "RGB"}) {
        try {
            PointAttribute::parse(bad);
            // Reached only if parse did not throw. The failure is not fatal, so the remaining
            // names are still tried.
            ADD_FAILURE() << bad;
        } catch (const PotreeException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid PointAttribute name: '") + bad + "'");
        }
    }
}

// One node written by Python and by the store's writer: the same bytes; the
// reader gets every field back, flags with all 32 bits and the geocentric
// offsets too; the flag slot is found through the list, wherever it is.
TEST(OctreeNodeFile, SameBytesAsPythonWriter)
{
    const std::string dir = phototest::freshDir("gizmo_node_file");
    // Expected sizes are a 48-byte header plus 100 records. The first list has 12 + 4 + 2 + 1 + 4
    // = 23 bytes a point, so 48 + 2300 = 2348; the second has 12 + 4 + 12 + 12 + 1 = 41. The flags
    // come last in one list and second in the other, so a fixed flag position would fail.
    const struct
    {
        std::vector<std::string> attributes;
        std::size_t bytes;
    } lists[] = {
        {{"POSITION_CARTESIAN", "COLOR_PACKED", "INTENSITY", "CLASSIFICATION", "USINGFLAGS"}, 2348},
        {{"POSITION_CARTESIAN", "USINGFLAGS", "NORMAL", "POSITION_GEOCENTRIC", "CLASSIFICATION"}, 48 + 100 * 41},
    };
    for (const auto& l : lists) {
        std::string names;
        for (const auto& n : l.attributes)
            names += "'" + n + "',";
        // The seed is fixed, so both lists are tested on the same points. Every array is generated
        // each time and attrs picks which ones reach the file. Flags are drawn from the full range
        // up to 2^32 - 1.
        py(dir, "rng = np.random.default_rng(5)\n"
                "pts = {'xyz': rng.uniform(0, 50, (100, 3)), 'rgb': rng.integers(0, 256, (100, 3)),\n"
                "       'intensity': rng.integers(0, 65536, 100), 'classification': rng.integers(0, 20, 100),\n"
                "       'flags': rng.integers(0, 2**32, 100, dtype=np.uint64), 'geocentric': rng.uniform(-9, 9, (100, 3))}\n"
                "pts['rgb'][3] = 0\n"
                "attrs = [" + names + "]\n"
                "oc.write_node(D + '/py.bin', [0, 0, 0], [50, 50, 50], attrs, pts, 0.25, 3, 2)\n"
                "np.save(D + '/pts.npy', np.column_stack([pts['xyz'].astype(np.float32), pts['flags'], pts['classification']]))\n");
        const PointAttributeList attrs = listOf(l.attributes);
        const BoundingBox box({0, 0, 0}, {50, 50, 50});
        const std::string bytes = phototest::readFile(dir + "/py.bin");
        // Fatal on purpose: the byte loops below run up to bytes.size(), and a wrong size would
        // make the later comparisons meaningless.
        ASSERT_EQ(bytes.size(), l.bytes);
        OSGPointReader reader(dir + "/py.bin", box, attrs);
        ASSERT_TRUE(reader.ok()) << reader.error();
        std::vector<Point> points;
        while (reader.advance())
            points.push_back(reader.current());
        ASSERT_EQ(points.size(), 100u);
        // A reader that kept 16 bits of the flags could never exceed 0xffff. With 100 draws over
        // 32 bits, at least one is practically certain to be larger.
        uint32_t maxFlags = 0;
        for (const Point& p : points)
            maxFlags = std::max(maxFlags, p.flags);
        EXPECT_GT(maxFlags, 0xffffu);
        {
            // The count 100 and the values 0.25, 3 and 2 repeat what oc.write_node was given, as
            // the files are compared byte for byte; 0.25 is exact in float32, so its narrowing
            // changes nothing. The block ends the writer's life before its file is read back.
            OSGPointWriter writer(dir + "/cpp.bin", box, attrs, 100, 0.25f, 3, 2);
            for (const Point& p : points)
                writer.addPoint(p);
            ASSERT_TRUE(writer.finish());
        }
        EXPECT_EQ(phototest::readFile(dir + "/cpp.bin"), bytes);
        // Flags of point 7 patched in place: only its four bytes change.
        ASSERT_TRUE(reader.writeFlags(7, 0xA1B2C3D4u));
        // The reader is finished before the file is opened again, so that the patch is looked for
        // on disk after the reader is done with it.
        reader.finish();
        const std::string patched = phototest::readFile(dir + "/py.bin");
        std::size_t differing = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            differing += bytes[i] != patched[i];
        // An upper bound and not an equality, because a random old byte may already equal the new
        // one.
        EXPECT_LE(differing, 4u);
        // Python reads the value back independently, which shows that the patch hit point 7 and
        // has the right byte order. The byte count alone would not show either.
        EXPECT_EQ(py(dir, "attrs = [" + names + "]\nprint(hex(int(oc.read_node(D + '/py.bin', attrs)['flags'][7])))"),
                  "0xa1b2c3d4");
        // Several points in one write of the flag block: only their flags.
        OSGPointReader again(dir + "/py.bin", box, attrs);
        ASSERT_TRUE(again.writeFlags(std::vector<int64_t>{3, 50, 99}, 0x01020304u));
        // Indices run from 0 to 99, so 100 is one past the end and the write must be refused.
        // Index 99 in the batch above is the last valid one.
        EXPECT_FALSE(again.writeFlags(std::vector<int64_t>{100}, 1u));
        again.finish();
        const std::string batch = phototest::readFile(dir + "/py.bin");
        // Compared with the patched file and not with the first bytes, so the earlier change to
        // point 7 is not counted again. Three points of four bytes give at most 12 differences;
        // the lower bound of 3 catches a batch that reports success but writes little or nothing.
        differing = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            differing += patched[i] != batch[i];
        EXPECT_LE(differing, 12u);
        EXPECT_GE(differing, 3u);
        // Point 7 is read along with the batch to show that its earlier value survived. Python's
        // hex drops the leading zero, so 0x01020304 prints as 0x1020304.
        EXPECT_EQ(py(dir, "attrs = [" + names + "]\nf = oc.read_node(D + '/py.bin', attrs)['flags']\n"
                          "print(' '.join(hex(int(f[k])) for k in (3, 7, 50, 99)))"),
                  "0x1020304 0xa1b2c3d4 0x1020304 0x1020304");
    }
}

// A node file must be exactly as long as its count demands. Ten points of 23 bytes after the
// 48-byte header make 278 bytes, so 277 and 279 are both refused.
TEST(OctreeNodeFile, ShortOrLongFilesGiveNoPoints)
{
    const std::string dir = phototest::freshDir("gizmo_node_short");
    // tiny.bin ends inside the header. negative.bin is a bare header whose first four bytes, the
    // point count, are all ones, which is -1 as a signed number.
    py(dir, "oc.write_node(D + '/n.bin', [0,0,0], [1,1,1], oc.DEFAULT_ATTRIBUTES, {'xyz': np.zeros((10, 3))}, 1.0, 0, 0)\n"
            "b = open(D + '/n.bin', 'rb').read()\n"
            "open(D + '/short.bin', 'wb').write(b[:-1])\nopen(D + '/long.bin', 'wb').write(b + b'x')\n"
            "open(D + '/tiny.bin', 'wb').write(b[:20])\n"
            "open(D + '/negative.bin', 'wb').write(b'\\xff\\xff\\xff\\xff' + b[4:48])\n");
    const PointAttributeList attrs = listOf({"POSITION_CARTESIAN", "COLOR_PACKED", "INTENSITY", "CLASSIFICATION",
                                             "USINGFLAGS"});
    for (const char* name : {"short.bin", "long.bin", "tiny.bin", "negative.bin", "absent.bin"}) {
        SCOPED_TRACE(name);
        // absent.bin is never written, so a file that cannot be opened has to end in the same
        // state as a damaged one.
        OSGPointReader r(dir + "/" + name, BoundingBox({0, 0, 0}, {1, 1, 1}), attrs);
        EXPECT_FALSE(r.ok());
        // After a failed open the reader has to stay inert: advance gives no point and writeFlags
        // refuses, so a caller that loops without asking ok() gets nothing.
        EXPECT_FALSE(r.advance());
        EXPECT_FALSE(r.writeFlags(0, 1));
    }
    // The control case: the undamaged file opens with the same box and list, so the refusals above
    // come from the damage and not from the arguments.
    OSGPointReader good(dir + "/n.bin", BoundingBox({0, 0, 0}, {1, 1, 1}), attrs);
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(good.pointCount(), 10);
}

namespace {
// A cloud of `n` points on a 0.5 grid (exact in float32) in [0, 200)^2 x
// [0, 50), written by Python with chunks of two levels.
std::string makeCloud(const std::string& name, int n, int capacity)
{
    const std::string dir = phototest::freshDir(name);
    // Doubling, rounding and halving puts coordinates on multiples of 0.5, and z is then divided
    // by 4: 13.3 becomes 13.5, or 3.375 in z. Both are exact in float32, so tests can compare for
    // equality. The 256 box halves to whole numbers, which puts node faces on grid values. The
    // node names go to nodes.txt and the points to xyz.npy for the callers. The fixed seed makes
    // equal arguments give equal clouds.
    py(dir, "rng = np.random.default_rng(11)\n"
            "xyz = np.round(rng.uniform(0, 200, (" + std::to_string(n) + ", 3)) * 2) / 2\n"
            "xyz[:, 2] /= 4\n"
            "np.save(D + '/xyz.npy', xyz)\n"
            "order = oc.write_cloud(D + '/cloud', {'xyz': xyz, 'classification': (xyz[:, 0] // 20).astype(np.uint8)},\n"
            "                       node_capacity=" + std::to_string(capacity) + ", step=2, spacing=2.0,\n"
            "                       box=([0, 0, 0], [256, 256, 256]))\n"
            "open(D + '/nodes.txt', 'w').write(' '.join(order))\n");
    return dir;
}
} // namespace

// Compares the tree in both directions: every name Python wrote must be found, and the tree may
// hold no further node. The point counts must add up to the whole cloud, so none are lost or
// counted twice between levels.
TEST(OctreeStore, LoadsTheHierarchy)
{
    const std::string dir = makeCloud("gizmo_octree_load", 20000, 500);
    OctreeStore store(dir + "/cloud");
    std::string error;
    // Fatal, because a refused load leaves root() null and the lines below dereference it.
    ASSERT_TRUE(store.loadState(error)) << error;
    std::istringstream names(phototest::readFile(dir + "/nodes.txt"));
    std::string n;
    std::size_t count = 0;
    uint64_t points = 0;
    while (names >> n) {
        OctreeNode* node = store.root()->findNode(n);
        ASSERT_NE(node, nullptr) << n;
        EXPECT_TRUE(fs::exists(node->filePath())) << node->filePath();
        points += node->pointCount;
        ++count;
    }
    std::size_t inTree = 0;
    store.root()->traverse([&](OctreeNode&) { ++inTree; });
    EXPECT_EQ(inTree, count);
    EXPECT_EQ(points, 20000u);
    EXPECT_EQ(store.pointCount(), 20000);
    // Naming with a step of 5 (the store's own), as the format fixes it.
    EXPECT_EQ(store.root()->name(), "r");
    EXPECT_EQ(store.root()->hierarchyPath(), "r/");
}

// Each case damages a cloud in one way and expects the load to fail with a message, to leave no
// tree behind and to change nothing on disk.
TEST(OctreeStore, RefusesBrokenClouds)
{
    const std::string base = makeCloud("gizmo_octree_bad", 3000, 200);
    // The node cases break the tie between count and length from different sides: bytes cut off, a
    // count below zero, and a count one higher than the records present. The hierarchy cases do it
    // between the .hrc files and the nodes, once with a node missing and once with a chunk that
    // belongs to no node.
    const struct
    {
        const char* name;
        const char* damage;   // Python on the copy in C
    } cases[] = {
        {"no cloud.js", "os.remove(C + '/cloud.js')"},
        {"truncated node", "p = C + '/data/r/r0.bin'; b = open(p, 'rb').read(); open(p, 'wb').write(b[:-7])"},
        {"hierarchy naming an absent node", "os.remove(C + '/data/r/r0.bin')"},
        {"negative count in a node's header",
         "p = C + '/data/r/r0.bin'; b = bytearray(open(p, 'rb').read()); b[0:4] = (-3).to_bytes(4, 'little', signed=True); open(p, 'wb').write(b)"},
        {"node header counting past its end",
         "p = C + '/data/r/r0.bin'; b = bytearray(open(p, 'rb').read()); n = int.from_bytes(b[0:4], 'little'); b[0:4] = (n + 1).to_bytes(4, 'little'); open(p, 'wb').write(b)"},
        {"hierarchy file of no node",
         "os.makedirs(C + '/data/r/01', exist_ok=True); open(C + '/data/r/01/r0123456.hrc', 'wb').write(bytes(5))"},
        {"LAS", "import json; d = json.load(open(C + '/cloud.js')); d['pointAttributes'] = 'LAS'; json.dump(d, open(C + '/cloud.js', 'w'))"},
        {"unknown attribute", "import json; d = json.load(open(C + '/cloud.js')); d['pointAttributes'][1] = 'RGB'; json.dump(d, open(C + '/cloud.js', 'w'))"},
        {"not JSON", "open(C + '/cloud.js', 'w').write('{\"points\": ')"},
        {"no data folder", "import shutil; shutil.rmtree(C + '/data')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new copy of the base cloud, so damage does not add up and each
        // refusal has one cause.
        const std::string copy = phototest::freshDir("gizmo_octree_bad_copy");
        ASSERT_TRUE(copyDirectoryTree(base + "/cloud", copy + "/cloud"));
        py(copy, std::string("import shutil\nC = D + '/cloud'\n") + c.damage + "\n");
        // Taken after the damage and before the load, so a loader that repaired, rewrote or
        // removed anything would show up in the comparison at the end.
        const auto before = snapshot(copy);
        OctreeStore store(copy + "/cloud");
        std::string error;
        EXPECT_FALSE(store.loadState(error));
        EXPECT_FALSE(error.empty());
        if (std::string(c.damage).find("r0.bin") != std::string::npos) // the message names the file
            EXPECT_NE(error.find(copy + "/cloud/data/r/r0.bin"), std::string::npos) << error;
        EXPECT_EQ(store.root(), nullptr);
        EXPECT_EQ(snapshot(copy), before);
    }
}

// Runs both queries on a million points and lets NumPy and shapely select from the same
// coordinates. The full sets of points are compared, not only their counts.
TEST(OctreeStore, QueriesMatchNumpyAndShapely)
{
    const std::string dir = makeCloud("gizmo_octree_query", 1000000, 20000);
    OctreeStore store(dir + "/cloud");
    std::string error;
    ASSERT_TRUE(store.loadState(error)) << error;
    // Writes the positions raw. np.fromfile reads them as float64 in rows of three, so position
    // has to be three packed doubles.
    auto dump = [&](const std::vector<Point>& pts, const std::string& file) {
        std::ofstream o(dir + "/" + file, std::ios::binary);
        for (const Point& p : pts)
            o.write(reinterpret_cast<const char*>(&p.position), sizeof p.position);
    };
    // A box whose faces lie on node faces (128) and on grid values.
    std::vector<Point> inBox;
    // Both faces are inclusive, as in the NumPy selection. A point at x = 128 lies on the face
    // shared by two halves of the 256 box, so the query must also look into nodes that merely
    // touch the box.
    store.pointsInBox({64, 20.5, 10}, {128, 150, 30}, inBox);
    dump(inBox, "box.bin");
    // A concave ring with vertices and edges on the grid (points on it count).
    // Drawn at some height: the test looks at x and y only.
    const std::vector<Vector3> ring = {{10, 10, 45}, {150, 20, 45}, {120, 80, 45}, {60, 60, 45},
                                       {40, 140, 45}, {10, 100, 45}, {10, 10, 45}};
    std::vector<Point> inRing;
    Point lowest, highest;
    // Besides the points, the call hands back the ones with the least and greatest z; these are
    // checked against the z range of the reference selection.
    store.pointsInPolygon(ring, inRing, lowest, highest);
    dump(inRing, "ring.bin");
    // The store returns points in its own order, so both sides are sorted by x, then y, then z
    // before comparing. The reference goes through float32 first, as the stored coordinates did.
    // contains leaves out the boundary and touches adds it, which together give the rule that
    // points on the ring count.
    const std::string verdict = py(dir,
        "from shapely.geometry import Polygon\nfrom shapely import vectorized\n"
        "xyz = np.load(D + '/xyz.npy').astype(np.float32).astype(np.float64)\n"
        "def rows(a): return a[np.lexsort(a.T[::-1])]\n"
        "box = np.fromfile(D + '/box.bin').reshape(-1, 3)\n"
        "sel = xyz[(xyz >= [64, 20.5, 10]).all(1) & (xyz <= [128, 150, 30]).all(1)]\n"
        "ok_box = len(box) == len(sel) and np.array_equal(rows(box), rows(sel))\n"
        "poly = Polygon([(10,10),(150,20),(120,80),(60,60),(40,140),(10,100)])\n"
        "cov = vectorized.contains(poly, xyz[:,0], xyz[:,1]) | vectorized.touches(poly, xyz[:,0], xyz[:,1])\n"
        "ring = np.fromfile(D + '/ring.bin').reshape(-1, 3)\n"
        "ref = xyz[cov]\n"
        "ok_ring = len(ring) == len(ref) and np.array_equal(rows(ring), rows(ref))\n"
        "on_edge = int(vectorized.touches(poly, xyz[:,0], xyz[:,1]).sum())\n"
        "print(int(ok_box), len(box), int(ok_ring), len(ring), on_edge, ref[:,2].min(), ref[:,2].max())\n");
    std::istringstream v(verdict);
    int okBox = 0, okRing = 0, onEdge = 0;
    std::size_t nBox = 0, nRing = 0;
    double zMin = 0, zMax = 0;
    // All seven values must parse. A Python traceback would stop here and be shown through
    // verdict.
    ASSERT_TRUE(v >> okBox >> nBox >> okRing >> nRing >> onEdge >> zMin >> zMax) << verdict;
    EXPECT_EQ(okBox, 1) << nBox << " " << inBox.size();
    EXPECT_EQ(okRing, 1) << nRing << " " << inRing.size();
    // Without points on the boundary the inclusive rule would go untested, and an almost empty box
    // result would prove little, hence these two lower bounds.
    EXPECT_GT(onEdge, 0);
    EXPECT_GT(nBox, 1000u);
    EXPECT_EQ(lowest.position.z, zMin);
    EXPECT_EQ(highest.position.z, zMax);
}

// Marks a few points in two nodes and checks, from snapshots around the flush, which files changed
// and what changed in them.
TEST(OctreeStore, MarkingRewritesOnlyTheMarkedNodes)
{
    const std::string dir = makeCloud("gizmo_octree_mark", 5000, 300);
    OctreeStore store(dir + "/cloud");
    std::string error;
    ASSERT_TRUE(store.loadState(error)) << error;
    // Points of two nodes, taken from their files.
    std::vector<OctreeNode*> nodes;
    store.root()->traverse([&](OctreeNode& n) {
        if (n.level == 2 && nodes.size() < 2)
            nodes.push_back(&n);
    });
    ASSERT_EQ(nodes.size(), 2u);
    const auto before = snapshot(dir + "/cloud");
    // The value is 0x10004. One bit lies above the low 16, so a path that narrowed the flags would
    // lose it.
    store.flagValue = 0x10000u | 4u;
    std::size_t queued = 0;
    // Queues up to five points from each file. The index is tested before advance, so no sixth
    // point is read, and queued counts what was really handed over.
    for (OctreeNode* n : nodes) {
        OSGPointReader r(n->filePath(), n->box, store.attributes());
        for (int i = 0; i < 5 && r.advance(); ++i, ++queued)
            store.addMarkPoint(r.current());
    }
    // A point outside the cloud's box must not disturb the flush or add to markedCount, which is
    // compared with queued alone.
    Point nowhere;
    nowhere.position = {-5, -5, -5};
    store.addMarkPoint(nowhere);
    ASSERT_TRUE(store.flush(&error)) << error;
    EXPECT_EQ(store.markedCount.load(), queued);
    const auto after = snapshot(dir + "/cloud");
    // Equal counts mean that no temporary file stays behind in the cloud folder. A renamed file
    // would make before.at throw further down.
    ASSERT_EQ(after.size(), before.size());
    std::size_t changed = 0;
    for (const auto& [path, bytes] : after) {
        if (bytes == before.at(path))
            continue;
        ++changed;
        EXPECT_TRUE(path == nodes[0]->filePath() || path == nodes[1]->filePath()) << path;
        // Only flags differ, ORed with the value.
        const OctreeNode* n = path == nodes[0]->filePath() ? nodes[0] : nodes[1];
        const std::string& old = before.at(path);
        // Cuts off the inode at the first '#', leaving the node's old bytes. They are written to
        // was.bin below, outside the cloud folder, so the later snapshot of the cloud does not see
        // them.
        const std::string oldBytes = old.substr(old.find('#') + 1);
        // Replaced through a temporary (a new file), not rewritten in place.
        EXPECT_NE(old.substr(0, old.find('#')), bytes.substr(0, bytes.find('#')));
        OSGPointReader was(phototest::write(dir + "/was.bin", oldBytes), n->box, store.attributes());
        OSGPointReader now(path, n->box, store.attributes());
        int flagged = 0;
        // Old and new file are read in step, so point k is compared with point k. This relies on
        // the rewrite keeping the order of the points.
        while (was.advance() && now.advance()) {
            const Point& a = was.current();
            const Point& b = now.current();
            EXPECT_EQ(a.position.x, b.position.x);
            EXPECT_EQ(a.position.z, b.position.z);
            EXPECT_EQ(a.classification, b.classification);
            // Flags are merged with OR: bits that were set stay set. Exactly five changed points
            // per node are expected, so neighbours that were not queued must keep their flags.
            if (a.flags != b.flags) {
                EXPECT_EQ(b.flags, a.flags | store.flagValue);
                ++flagged;
            }
        }
        EXPECT_EQ(flagged, 5);
    }
    EXPECT_EQ(changed, 2u);
    // A second flush writes nothing and unloads.
    ASSERT_TRUE(store.flush(&error));
    // Inodes are part of the snapshot, so even a rewrite with identical bytes would fail here. The
    // queue must therefore be empty after the first flush.
    EXPECT_EQ(snapshot(dir + "/cloud"), after);
    EXPECT_FALSE(nodes[0]->isInMemory);
}

// The result is 0 for inside, 1 for on an edge or vertex, and 2 for outside.
TEST(PolygonTest, PointInRing)
{
    // The shapes aim at rays through vertices. From (11, 5) in the spike, a horizontal ray meets
    // the tip at (12, 5) exactly and the point must still be inside; (3, 10) is level with the
    // triangle's apex and must stay outside.
    const std::vector<Vector3> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const std::vector<Vector3> triangle = {{0, 0}, {10, 0}, {5, 10}, {0, 0}};
    const std::vector<Vector3> spike = {{0, 0}, {10, 0}, {12, 5}, {10, 10}, {0, 10}, {0, 0}};
    // The ring is taken as given, with no closing edge implied. Here the side from (10, 10) back
    // to (10, 0) is missing, so (5, 5) counts as outside until the first vertex is repeated at the
    // end. Callers must close their rings.
    const std::vector<Vector3> open = {{10, 0}, {0, 0}, {0, 10}, {10, 10}};
    std::vector<Vector3> closed = open;
    closed.push_back(open.front());
    const struct
    {
        const std::vector<Vector3>* ring;
        Vector3 p;
        int expected;
    } table[] = {{&square, {5, 5}, 0},   {&square, {10, 5}, 1},   {&square, {0, 0}, 1},    {&square, {5, 0}, 1},
                 {&square, {15, 5}, 2},  {&square, {-1, 5}, 2},   {&triangle, {5, 10}, 1}, {&triangle, {3, 10}, 2},
                 {&spike, {11, 5}, 0},   {&open, {5, 5}, 2},      {&closed, {5, 5}, 0}};
    for (const auto& t : table)
        EXPECT_EQ(pointInPolygon(t.p, *t.ring), t.expected) << t.p.x << "," << t.p.y;
}

// Checks the sign of a * d - b * c for arguments a, b, c, d, in cases where rounding the two
// products would lose it.
TEST(PolygonTest, ExactDeterminantSignAgainstPythonIntegers)
{
    // With these arguments the exact value is (t^2 - 6t + 9) - (t^2 - 6t + 5) = 4, so the sign is
    // 1. Just below 2^100 neighbouring doubles are 2^47 apart, so both products round to the same
    // number and the plain difference is 0.
    const double t = 1125899906842624.0;   // 2^50
    EXPECT_EQ(exactDeterminantSign(t - 3, t - 1, t - 5, t - 3), 1);
    EXPECT_EQ((t - 3) * (t - 3) - (t - 1) * (t - 5), 0.0);   // the float64 products tie
    const std::string dir = phototest::freshDir("gizmo_determinant");
    // The four kinds are wide random values, second rows that nearly are a multiple k/8 of the
    // first, small values that often give exactly zero, and four nearly equal values. Negating a
    // and c in the last kind flips the sign. All inputs stay near 2^50 or below, well under 2^53,
    // so storing them as float64 is exact while Python computes the determinant in unbounded
    // integers.
    py(dir, "import random\nrandom.seed(7)\nrows = []\nB = 2**50\n"
            "for i in range(100000):\n"
            "    kind = i % 4\n"
            "    if kind == 0:\n"
            "        a, b, c, d = (random.randint(-B, B) for _ in range(4))\n"
            "    elif kind == 1:\n"
            "        a, b = random.randint(-B, B), random.randint(-B, B)\n"
            "        k = random.randint(1, 7)\n"
            "        c, d = a * k // 8 + random.randint(-2, 2), b * k // 8 + random.randint(-2, 2)\n"
            "    elif kind == 2:\n"
            "        a, b, c, d = (random.randint(-40, 40) for _ in range(4))\n"
            "    else:\n"
            "        x = random.randint(1, B // 4); a, b, c, d = x + random.randint(-5, 5), x + random.randint(-5, 5), x + random.randint(-5, 5), x + random.randint(-5, 5)\n"
            "        if random.random() < 0.5: a, c = -a, -c\n"
            "    det = a * d - b * c\n"
            "    rows.append((a, b, c, d, (det > 0) - (det < 0)))\n"
            "np.array(rows, dtype=np.float64).tofile(D + '/cases.bin')\n");
    std::ifstream in(dir + "/cases.bin", std::ios::binary);
    // One record: a, b, c, d and the expected sign, all as float64.
    double row[5];
    int cases = 0, zeros = 0, floatWrong = 0;
    while (in.read(reinterpret_cast<char*>(row), sizeof row)) {
        ++cases;
        const int s = exactDeterminantSign(row[0], row[1], row[2], row[3]);
        ASSERT_EQ(s, int(row[4])) << row[0] << " " << row[1] << " " << row[2] << " " << row[3];
        zeros += row[4] == 0;
        const double naive = row[0] * row[3] - row[1] * row[2];
        floatWrong += ((naive > 0) - (naive < 0)) != int(row[4]);
    }
    // Guards against a short or empty file, with which the loop would pass without checking much.
    EXPECT_EQ(cases, 100000);
    EXPECT_GT(zeros, 10);
    EXPECT_GT(floatWrong, 10);   // the table holds cases plain products get wrong
}

// Pins the octant numbering and the acceptance rule of the spacing grid, with the boundary values
// where an off-by-one would show.
TEST(OctreeBoxes, OctantsAndSpacingGrid)
{
    const BoundingBox box({0, 0, 0}, {8, 8, 8});
    // The index has one bit per axis. Child 1 is upper in z and lower in y, so z is the lowest
    // bit; child 7 is upper in all three.
    EXPECT_EQ(childBox(box, 7).min.x, 4);
    EXPECT_EQ(childBox(box, 0).max.z, 4);
    EXPECT_EQ(childBox(box, 1).min.z, 4);
    EXPECT_EQ(childBox(box, 1).min.y, 0);
    // The maximum corner is held in the last octant, and a point on the middle planes belongs to
    // the upper one.
    EXPECT_EQ(childIndexOf(box, {8, 8, 8}), 7);
    EXPECT_EQ(childIndexOf(box, {0, 0, 0}), 0);
    EXPECT_EQ(childIndexOf(box, {4, 4, 4}), 7);
    // Slightly below the box still gives octant 0, while half a box below gives a negative index.
    // This fits scaling to two halves and truncating: 2 * -1 / 8 = -0.25 becomes 0, but 2 * -4 / 8
    // = -1 stays -1. A caller must be ready for a negative result.
    EXPECT_EQ(childIndexOf(box, {-1, 0, 0}), childIndexOf(box, {0, 0, 0}));
    EXPECT_LT(childIndexOf(box, {-4, 0, 0}), 0);

    // Cells five spacings wide: 100 / (1 * 5) = 20 a side.
    SpacingGrid grid(BoundingBox({0, 0, 0}, {100, 100, 100}), 1.0f);
    EXPECT_EQ(grid.cellCount(0), 20);
    EXPECT_TRUE(grid.tryAdd({10, 10, 10}));
    // Only 0.5 from the accepted point, so it is refused and leaves accepted() unchanged.
    EXPECT_FALSE(grid.tryAdd({10.5, 10, 10}));
    EXPECT_TRUE(grid.tryAdd({11, 10, 10}));         // exactly one spacing
    EXPECT_EQ(grid.accepted(), 2);
    // Neighbouring cells (the border at 15), either created first.
    EXPECT_TRUE(grid.tryAdd({14.8, 50, 50}));
    // 14.8 and 15.2 fall in different cells but are 0.4 apart, so a test of the point's own cell
    // alone would wrongly accept the second. The pair at 70 repeats this in the opposite order.
    EXPECT_FALSE(grid.tryAdd({15.2, 50, 50}));
    EXPECT_TRUE(grid.tryAdd({15.2, 70, 70}));
    EXPECT_FALSE(grid.tryAdd({14.8, 70, 70}));
    // 100 / 5 gives 20, one past the last cell index 19, so the maximum face has to be clamped.
    EXPECT_TRUE(grid.tryAdd({100, 100, 100}));      // the maximum face: last cell
    EXPECT_FALSE(grid.wouldAccept({99.5, 100, 100}));
    // The same point passes under a lower limit given with the call. Asking does not add the
    // point, as the count below confirms.
    EXPECT_TRUE(grid.wouldAccept({99.5, 100, 100}, 0.2f));
    grid.addWithoutTest({30, 30, 30});
    grid.addWithoutTest({30, 30, 30});
    // The five are 10 and 11, one from each pair at the cell border, and the corner. Points added
    // without the test do not count.
    EXPECT_EQ(grid.accepted(), 5);
    // Narrower than five spacings: no cells along that axis, index -1.
    SpacingGrid thin(BoundingBox({0, 0, 0}, {4, 100, 100}), 1.0f);
    // 4 / (1 * 5) = 0.8 truncates to no cell. The spacing rule must hold all the same, so a point
    // 0.5 away is still refused.
    EXPECT_EQ(thin.cellCount(0), 0);
    EXPECT_TRUE(thin.tryAdd({1, 1, 1}));
    EXPECT_FALSE(thin.tryAdd({1.5, 1, 1}));
}

TEST(OctreeUtilities, BoxesTextsAndFiles)
{
    // The empty box, as a description without boxes or intensity range has.
    const BoundingBox empty = emptyBox();
    // The empty box is inverted: min is the largest double and max the smallest positive normal
    // one.
    EXPECT_EQ(empty.min.x, 1.7976931348623157e308);
    EXPECT_EQ(empty.max.y, 2.2250738585072014e-308);
    EXPECT_EQ(empty.size.z, 1.7976931348623157e308);
    CloudDescription d;
    std::string error;
    // Leaves out the tight box and the intensity range, so a successful parse shows that these are
    // optional and keep their defaults.
    ASSERT_TRUE(d.parse(R"({"boundingBox": {"lx": 0, "ly": 0, "lz": 0, "ux": 8, "uy": 8, "uz": 8},
        "pointAttributes": ["POSITION_CARTESIAN"], "spacing": 1, "scale": 0.001, "hierarchyStepSize": 5,
        "points": 0})", error)) << error;
    EXPECT_EQ(d.tightBoundingBox.min.z, empty.min.z);
    EXPECT_EQ(d.tightBoundingBox.max.x, empty.max.x);
    EXPECT_EQ(d.intensityMax, 65536.0f);

    // The largest signed value is wanted, not the largest magnitude: -3 loses to 2, and wins only
    // when the others are lower still.
    EXPECT_EQ(largestComponent({1, -3, 2}), 2);
    EXPECT_EQ(largestComponent({-5, -3, -4}), -3);
    // Negative zero counts as zero. NaN is neither zero nor below zero, and the expected result
    // for it is 1.
    const struct { float v; int sign; } signs[] = {{0.0f, 0}, {-0.0f, 0}, {-1e-30f, -1}, {2.5f, 1}, {NAN, 1}};
    for (const auto& c : signs)
        EXPECT_EQ(signOf(c.v), c.sign) << c.v;

    // Text made of whitespace alone must come out empty from either side, and whitespace between
    // words must stay.
    const struct { std::string text, left, right, both; } trims[] = {
        {" \t a b \n", "a b \n", " \t a b", "a b"}, {"", "", "", ""}, {" \r\v\f ", "", "", ""}, {"x", "x", "x", "x"}};
    for (const auto& c : trims) {
        EXPECT_EQ(trimLeft(c.text), c.left);
        EXPECT_EQ(trimRight(c.text), c.right);
        EXPECT_EQ(trimBoth(c.text), c.both);
    }
    using Parts = std::vector<std::string>;
    // Empty pieces are dropped, whether leading, trailing or between two separators, so positions
    // in the result do not show which fields were empty.
    EXPECT_EQ(splitBy("", ','), Parts{});
    EXPECT_EQ(splitBy(",,a,,b,", ','), (Parts{"a", "b"}));
    EXPECT_EQ(splitBy("abc", ','), Parts{"abc"});
    // The second argument is a set of single characters, not one separator string.
    EXPECT_EQ(splitByAny(" x;y  z;", " ;"), (Parts{"x", "y", "z"}));
    EXPECT_EQ(upperCased("r01.Bin"), "R01.BIN");
    // A suffix longer than the text is simply no match, and an empty suffix matches.
    const struct { std::string text, suffix; bool exact, noCase; } suffixes[] = {
        {"r014.BIN", ".bin", false, true}, {"r014.bin", ".bin", true, true}, {"in", ".bin", false, false},
        {"r.hrc", ".bin", false, false}, {"", "", true, true}};
    for (const auto& c : suffixes) {
        EXPECT_EQ(hasSuffix(c.text, c.suffix), c.exact) << c.text;
        EXPECT_EQ(hasSuffixNoCase(c.text, c.suffix), c.noCase) << c.text;
    }
    EXPECT_TRUE(equalsNoCase("Cloud.JS", "cloud.js"));
    EXPECT_FALSE(equalsNoCase("cloud.js", "cloud.j"));

    // A tree with a nested folder into a destination that already holds one
    // of its files: that file's error, the rest copied, the old file kept.
    const std::string dir = phototest::freshDir("octree_utilities");
    fs::create_directories(dir + "/src/sub/deeper");
    fs::create_directories(dir + "/dst");
    const std::map<std::string, std::string> files{
        {"a.txt", "a"}, {"b.txt", "bb"}, {"sub/c.txt", "ccc"}, {"sub/deeper/d.txt", "dddd"}};
    for (const auto& f : files)
        std::ofstream(dir + "/src/" + f.first) << f.second;
    std::ofstream(dir + "/dst/a.txt") << "kept";
    // The error for the existing file is expected on stderr, so it is captured and checked. The
    // call still returns true, so a caller cannot learn from the result that a file was skipped.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(copyDirectoryTree(dir + "/src", dir + "/dst"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(dir + "/dst/a.txt"), std::string::npos) << said;
    // One line in all: the collision is reported once and no other file causes a message.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(phototest::readFile(dir + "/dst/a.txt"), "kept");
    for (const auto& f : files)
        if (f.first != "a.txt")
            EXPECT_EQ(phototest::readFile(dir + "/dst/" + f.first), f.second) << f.first;
    EXPECT_EQ(fileSizeOf(dir + "/dst/sub/deeper/d.txt"), 4);
    // A missing file gives -1, which keeps it apart from an empty one of size 0.
    EXPECT_EQ(fileSizeOf(dir + "/nowhere.bin"), -1);

    // A missing source, a file as source, a destination that cannot be made.
    const struct { std::string from, to, message; } refused[] = {
        {dir + "/nowhere", dir + "/out1", "Source directory " + dir + "/nowhere does not exist or is not a directory.\n"},
        {dir + "/src/b.txt", dir + "/out2", "Source directory " + dir + "/src/b.txt does not exist or is not a directory.\n"},
        {dir + "/src", dir + "/no/such/out3", ""}};
    for (const auto& c : refused) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(copyDirectoryTree(c.from, c.to)) << c.from;
        const std::string text = testing::internal::GetCapturedStderr();
        // An empty message marks the case whose wording may depend on the system, so only the path
        // is looked for. There the parent folder is missing too, which shows that parents are not
        // created.
        if (c.message.empty())
            EXPECT_NE(text.find(c.to), std::string::npos) << text;
        else
            EXPECT_EQ(text, c.message);
        EXPECT_FALSE(fs::exists(c.to));
    }
}

// The order of breadth-first visits is checked through the levels alone: they must never fall,
// must end at the deepest level, and must be as many as the nodes traverse finds.
TEST(OctreeStore, Walks)
{
    const std::string dir = makeCloud("gizmo_octree_walks", 3000, 200);
    OctreeStore store(dir + "/cloud");
    std::string error;
    ASSERT_TRUE(store.loadState(error)) << error;
    std::vector<int> levels;
    store.root()->traverseBreadthFirst([&](OctreeNode& n) { levels.push_back(n.level); });
    std::size_t all = 0;
    int deepest = 0;
    store.root()->traverse([&](OctreeNode& n) {
        ++all;
        deepest = std::max(deepest, n.level);
    });
    ASSERT_EQ(levels.size(), all);
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
    EXPECT_EQ(levels.back(), deepest);
    // With fewer levels the check of hierarchy(2) below would have nothing to leave out.
    EXPECT_GE(deepest, 2);
    const auto two = store.root()->hierarchy(2);
    ASSERT_FALSE(two.empty());
    EXPECT_EQ(two.front(), store.root());
    for (OctreeNode* n : two)
        EXPECT_LT(n->level, 2);
    // hierarchy(2) means levels 0 and 1: the root and its existing children. Slots in children may
    // be null, so they are counted and not assumed to be eight.
    EXPECT_EQ(two.size(), 1 + std::count_if(store.root()->children.begin(), store.root()->children.end(),
                                            [](const auto& c) { return bool(c); }));
    int below = 0;
    // Started from a node below the root, the breadth-first walk calls nothing, so it is of use
    // from the root only. The r0 node exists here, as the fixed seed gives the same cloud as in
    // RefusesBrokenClouds, which edits r0.bin.
    store.root()->children[0]->traverseBreadthFirst([&](OctreeNode&) { ++below; });
    EXPECT_EQ(below, 0);
    // x = 0 lies on the box's lower face, which counts as inside.
    EXPECT_TRUE(store.root()->containsPoint({0, 5, 5}, {0, 0, 0}, {10, 10, 10}));
}
