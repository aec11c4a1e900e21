// The limitation surfaces: outlines against a second computation in Python,
// the meshes of a runway in EPSG:32650 read back through pyproj, and
// parameters that give no surface.
#include "ClearanceSurfaces.h"
#include "RunwayFrame.h"
#include "SurfaceMesh.h"

#include <pyrun.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

using namespace gizmo;

namespace {

// The folder of the Python scripts. Without SUITE_SOURCE_DIR the path is relative to the current
// folder, so the scripts are then found only from the source root.
std::string testsDir()
{
    const char* src = std::getenv("SUITE_SOURCE_DIR");
    return std::string(src ? src : ".") + "/plugins/gizmo/tests";
}

// Gives back what the script printed. A nonzero result marks the test as failed but does not stop
// it, so callers check the output themselves before they rely on it.
std::string runPython(const std::vector<std::string>& argv)
{
    std::string out;
    EXPECT_EQ(pyrun::runScript(argv, out), 0) << out;
    return out;
}

// A runway 3000 long whose end B lies 10 below A, which agrees with the frame tests below that set
// ends 3000 apart at heights 50 and 40.
RunwayShape shapeFor(int levelIndex, double w = 100.0)
{
    RunwayShape r;
    r.length = 3000;
    r.halfWidth = w;
    r.dropToB = 10;
    r.level = layoutLevel(levelIndex);
    return r;
}

} // namespace

TEST(ClearanceSurfaces, OutlinesMatchPythonRecomputation)
{
    std::istringstream ref(runPython({testsDir() + "/outline_reference.py"}));
    std::map<int, std::vector<Vec3>> expected;
    int level = 0, index = 0;
    Vec3 v;
    // Each record is level, index, x, y, z. The index is read only to get past it: points are
    // compared in the order printed.
    while (ref >> level >> index >> v.x >> v.y >> v.z)
        expected[level].push_back(v);
    ASSERT_EQ(expected.size(), 3u);
    for (int lv = 1; lv <= 3; ++lv) {
        SCOPED_TRACE(lv);
        std::string error;
        const std::vector<Vec3> outline = computeOutline(presetParameters(lv), shapeFor(lv), 0.0, error);
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(outline.size(), expected[lv].size()) << error;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            EXPECT_NEAR(outline[i].x, expected[lv][i].x, 1e-6) << i;
            EXPECT_NEAR(outline[i].y, expected[lv][i].y, 1e-6) << i;
            EXPECT_NEAR(outline[i].z, expected[lv][i].z, 1e-6) << i;
        }
    }
    std::string error;
    const std::vector<Vec3> one = computeOutline(presetParameters(1), shapeFor(1), 0.0, error);
    // Fixed figures that do not come from the script, so a mistake shared by both computations
    // still shows. They have two decimals, hence a tolerance of half a hundredth.
    EXPECT_NEAR(one[8].x, 6187.69, 0.005);
    EXPECT_NEAR(one[8].y, 1990.62, 0.005);
    const std::vector<Vec3> two = computeOutline(presetParameters(2), shapeFor(2), 0.0, error);
    EXPECT_NEAR(two[9].x, 9500.0, 0.005);
    EXPECT_NEAR(two[9].y, 2399.44, 0.005);
    EXPECT_NEAR(two[9].z, 269.94, 0.005);
}

TEST(ClearanceSurfaces, PresetsAndLevelFour)
{
    const SurfaceParameters two = presetParameters(2);
    // In the order of the parameter indices, which the refusal test below uses too: index 3 is
    // 8000, index 12 is 0.15 and index 17 is 13100.
    const double expected[SurfaceParameters::kCount] = {1500, 75, 20, 8000, 50, 180, 5500, 1, 180, 5000, 25,
                                                        380, 0.15, 3000, 10, 3500, 60, 13100, 30, 380, 380, 13100};
    for (int i = 0; i < SurfaceParameters::kCount; ++i)
        EXPECT_EQ(two[i], expected[i]) << i;
    for (int i = 0; i < SurfaceParameters::kCount; ++i) {
        // Level 0 has only zeros for a preset, and level 4 shares the values of level 3.
        EXPECT_EQ(presetParameters(0)[i], 0.0);
        EXPECT_EQ(presetParameters(4)[i], presetParameters(3)[i]);
    }
    ClearanceModel three, four;
    std::string error;
    ASSERT_TRUE(buildClearanceModel(presetParameters(3), shapeFor(3), three, error)) << error;
    ASSERT_TRUE(buildClearanceModel(presetParameters(4), shapeFor(4), four, error)) << error;
    // Compares the numbers of rings and of their points, not the coordinates. The ring counts must
    // agree first because the loop indexes both models.
    ASSERT_EQ(three.rings.size(), four.rings.size());
    for (std::size_t i = 0; i < three.rings.size(); ++i)
        ASSERT_EQ(three.rings[i].points.size(), four.rings[i].points.size());
}

TEST(ClearanceSurfaces, EqualEndsGiveTheSameOutlineAtBothEnds)
{
    RunwayShape flat = shapeFor(1);
    flat.dropToB = 0;
    ClearanceModel m;
    std::string error;
    ASSERT_TRUE(buildClearanceModel(presetParameters(1), flat, m, error)) << error;
    for (std::size_t i = 0; i < m.outlineA.size(); ++i) {
        // Exact equality, not nearness: without a drop, both ends must come out of the same
        // arithmetic.
        EXPECT_EQ(m.outlineA[i].x, m.outlineB[i].x);
        EXPECT_EQ(m.outlineA[i].y, m.outlineB[i].y);
        EXPECT_EQ(m.outlineA[i].z, m.outlineB[i].z);
    }
    // Transitional: P0..P3, P7..P11 and B's nine in reverse.
    EXPECT_EQ(m.rings[1].points.size(), 18u);
    RunwayShape sloped = shapeFor(1);
    // m still holds the flat runway's rings. Finding 21 points in rings[1] afterwards shows that a
    // build replaces them instead of appending.
    ASSERT_TRUE(buildClearanceModel(presetParameters(1), sloped, m, error)) << error;
    EXPECT_EQ(m.rings[1].points.size(), 21u);
}

// The six surfaces of each layout mesh without an added point: every ring
// is a simple polygon.
TEST(ClearanceSurfaces, EveryRingOfEveryLevelMeshes)
{
    RunwayFrame frame;
    RunwayInput in{{500000, 4420000, 50}, {500000, 4417000, 40}, false, "EPSG:32650", 3000, 100};
    std::string error;
    ASSERT_TRUE(frame.setUp(in, error)) << error;
    for (int lv = 1; lv <= 4; ++lv) {
        SCOPED_TRACE(lv);
        RunwayShape r = shapeFor(lv);
        // Heights count from end A. A straight fall of 10 over 3000 would give about -3 and -6
        // here, so -2 and -5 put real bends into the profile.
        r.keyProfile = {{-1000, 0, -2}, {-2000, 0, -5}};
        ClearanceModel m;
        ASSERT_TRUE(buildClearanceModel(presetParameters(lv), r, m, error)) << error;
        std::vector<SurfaceMesh> meshes;
        ASSERT_TRUE(meshClearanceModel(m, frame, meshes, error)) << error;
        std::map<std::string, int> perName;
        for (const SurfaceMesh& mesh : meshes) {
            ++perName[mesh.name];
            EXPECT_GE(mesh.triangles.size(), 1u);
            for (const Vec3& v : mesh.model)
                EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
        // Checked before the lookups below, since operator[] adds a missing name with count 0 and
        // would change the size.
        EXPECT_EQ(perName.size(), 6u);
        EXPECT_EQ(perName["升降带"], 1);
        EXPECT_EQ(perName["过渡面"], 2);
        EXPECT_EQ(perName["端净空"], lv == 1 ? 8 : 10);
        EXPECT_EQ(perName["外水平面"], lv == 3 || lv == 4 ? 2 : 4);
    }
}

TEST(ClearanceSurfaces, RunwayMeshThroughPyproj)
{
    RunwayFrame frame;
    // The lower end comes first here. The frame takes the higher one as A whatever the order, so
    // the drop to B stays positive.
    RunwayInput in{{500000, 4417000, 40}, {500000, 4420000, 50}, false, "EPSG:32650", 3000, 100};
    std::string error;
    ASSERT_TRUE(frame.setUp(in, error)) << error;
    EXPECT_EQ(frame.endA().y, 4420000);
    EXPECT_DOUBLE_EQ(frame.dropToB(), 10.0);
    RunwayShape r = shapeFor(2);
    ClearanceModel m;
    ASSERT_TRUE(buildClearanceModel(presetParameters(2), r, m, error)) << error;
    std::vector<SurfaceMesh> meshes;
    ASSERT_TRUE(meshClearanceModel(m, frame, meshes, error)) << error;
    const std::string dump = phototest::freshDir("gizmo_runway_mesh") + "/mesh.txt";
    {
        // The stream lives in its own block so that the file is closed and complete before Python
        // reads it.
        std::ofstream o(dump);
        // 17 digits carry a double through text unchanged; the default of 6 would round northings
        // such as 4417000.
        o.precision(17);
        const Vec3& origin = frame.origin();
        for (const SurfaceMesh& mesh : meshes) {
            o << "mesh\n";
            // Mesh vertices are relative to the frame's origin, which is added back to give full
            // EPSG:32650 coordinates.
            for (const Vec3& v : mesh.model)
                o << "v " << v.x + origin.x << " " << v.y + origin.y << " " << v.z + origin.z << "\n";
            for (const auto& t : mesh.triangles)
                o << "t " << t[0] << " " << t[1] << " " << t[2] << "\n";
        }
    }
    std::istringstream out(runPython({testsDir() + "/runway_mesh_heights.py", dump, "500000,4420000,50",
                                      "500000,4417000,40", "100", "-1600,2000", "750,0", "-1600,-2000"}));
    // One height for each probe point, in the order passed: 2000 to either side of the runway's
    // middle the surface is 60 above A's 50, and at 750 on the centre line it is 10 above, as a
    // rise of 1 in 75 gives.
    const double expected[] = {50 + 60, 50 + 10, 50 + 60};
    for (double e : expected) {
        int hits = 0;
        double height = 0;
        ASSERT_TRUE(out >> hits >> height);
        EXPECT_EQ(hits, 1);
        EXPECT_NEAR(height, e, 1.0);
    }
}

TEST(ClearanceSurfaces, ParametersWithoutSurfacesAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        int parameter;
        double value;
    };
    // Each case changes one entry of the level 2 preset, which builds when left alone, so the
    // refusal is due to that entry. For example, index 17 falls from 13100 to 2000, below the 3500
    // at index 15.
    const Case cases[] = {
        {"inner radius too small for the transitional edge", 15, 300},
        {"conical radius too small", 17, 2000},
        {"second slope 0", 4, 0},
        {"divergence 0", 12, 0},
        {"transitional slope 0", 14, 0},
        {"approach width reached beyond section 2", 3, 1000},
        {"not a number", 16, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceParameters p = presetParameters(2);
        p[c.parameter] = c.value;
        ClearanceModel m;
        std::string error;
        EXPECT_FALSE(buildClearanceModel(p, shapeFor(2), m, error));
        EXPECT_FALSE(error.empty());
        // A refusal must not leave a partly built model behind.
        EXPECT_TRUE(m.rings.empty());
    }
    ClearanceModel m;
    std::string error;
    EXPECT_FALSE(buildClearanceModel(presetParameters(0), shapeFor(0), m, error));
    EXPECT_FALSE(error.empty());
}

TEST(ClearanceSurfaces, RunwayFrameChecks)
{
    struct Case
    {
        const char* name;
        double length;
        bool ok;
    };
    // The ends are 3100 apart. The stated length may differ by up to 100 inclusive: 3050 is 50
    // off, 3000 exactly 100, and 2999.5 is refused at 100.5.
    for (const Case& c : {Case{"3100 apart for 3050 passes", 3050, true}, Case{"exactly 100", 3100 - 100, true},
                          Case{"100.5 off", 2999.5, false}}) {
        SCOPED_TRACE(c.name);
        RunwayFrame f;
        RunwayInput in{{500000, 4420000, 50}, {500000, 4416900, 40}, false, "EPSG:32650", c.length, 100};
        std::string error;
        EXPECT_EQ(f.setUp(in, error), c.ok) << error;
    }
    RunwayFrame f;
    std::string error;
    // The length matches the ends here, so only the coordinate system can cause the refusal.
    RunwayInput bad{{500000, 4420000, 50}, {500000, 4416900, 40}, false, "not a system", 3100, 100};
    EXPECT_FALSE(f.setUp(bad, error));
    // Geographic ends: the UTM zone of A; key points sorted by distance,
    // the one outside the ends' rectangle left out.
    RunwayInput geo{{117.0, 39.9, 30}, {117.0, 39.93, 20}, true, "", 3331, 100};
    // 0.03 degrees of latitude is about 3331 m, so the length check passes. The frame is reused
    // after a failed setUp.
    ASSERT_TRUE(f.setUp(geo, error)) << error;
    EXPECT_EQ(f.endA().z, 30);
    std::vector<int> rejected;
    const std::vector<Vec3> profile =
        f.keyProfile({{117.0, 39.92, 22}, {117.0, 39.91, 25}, {117.1, 39.91, 25}, {117.0, 39.9, 30}}, rejected);
    ASSERT_EQ(profile.size(), 3u);
    // Rejected entries are positions in the input list: 2 is the point at longitude 117.1.
    EXPECT_EQ(rejected, std::vector<int>{2});
    // End A was given last but comes out first, at x = -100 and height 0; x then falls towards B.
    EXPECT_NEAR(profile[0].x, -100.0, 1e-6);
    EXPECT_NEAR(profile[0].z, 0.0, 1e-6);
    EXPECT_LT(profile[2].x, profile[1].x);
    // Height 25 less A's 30.
    EXPECT_NEAR(profile[1].z, -5.0, 1e-6);
}
