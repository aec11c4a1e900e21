// The over-limit extraction and the clustering on a cloud written by the
// Python writer: three clumps 5 m above the inner horizontal surface and one
// below the approach surface of a runway in EPSG:32650 give exactly three
// obstacles, equal to a SciPy + shapely + pyproj reference; the node files
// differ from a copy only in flags; a cancel leaves every file whole. And
// the names that reach SQL.
#include "AnalysisNames.h"
#include "Clustering.h"
#include "OverLimit.h"
#include "RunwayFrame.h"
#include "clearancescene.h"

#include <earth/SpatialReference.h>

#include <pyrun.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace gizmo;

namespace {

using clearancescene::Scene;
using clearancescene::makeScene;
using clearancescene::py;
using clearancescene::kReferenceScript;

// Every node file against its copy: the same points, flags aside; returns
// how many flags differ, each equal to `value` and each of a point above
// the surface.
int flagsChanged(const Scene& s, Potree::OctreeStore& store, uint32_t value)
{
    int changed = 0;
    store.root()->traverse([&](Potree::OctreeNode& n) {
        const std::string copy = s.dir + "/copy/data/" + n.path();
        Potree::OSGPointReader now(n.filePath(), n.box, store.attributes());
        Potree::OSGPointReader was(copy, n.box, store.attributes());
        EXPECT_TRUE(now.ok()) << now.error();
        EXPECT_EQ(now.pointCount(), was.pointCount());
        EXPECT_EQ(fs::file_size(n.filePath()), fs::file_size(copy));
        while (now.advance() && was.advance()) {
            const auto& a = now.current();
            const auto& b = was.current();
            EXPECT_EQ(a.position.x, b.position.x);
            EXPECT_EQ(a.position.y, b.position.y);
            EXPECT_EQ(a.position.z, b.position.z);
            EXPECT_EQ(a.classification, b.classification);
            if (a.flags != b.flags) {
                EXPECT_EQ(a.flags, value);
                // Only the clumps above the inner horizontal surface (110 m).
                EXPECT_GT(a.position.z, 110.0);
                ++changed;
            }
        }
    });
    return changed;
}

} // namespace

TEST(ClearanceAnalysis, ThreeObstaclesAsTheReference)
{
    Scene s;
    makeScene(s, "gizmo_analysis");
    Potree::OctreeStore store(s.dir + "/cloud");
    std::string error;
    ASSERT_TRUE(store.loadState(error)) << error;
    std::atomic<bool> cancel{false};
    std::atomic<int> progress{0};
    const uint32_t analysis = 0x00020007u;
    const OverLimitResult over =
        extractOverLimitPoints(store, s.frame, s.meshes, s.cloud, analysis, cancel, progress);
    ASSERT_TRUE(over.error.empty()) << over.error;
    EXPECT_FALSE(over.cancelled);
    EXPECT_EQ(over.points.size(), 75u);
    for (const std::string& name : over.surfaceNames)
        EXPECT_EQ(name, "内水平面");
    for (std::size_t i = 0; i < over.points.size(); ++i)
        EXPECT_NEAR(over.surfacePoints[i].position.z, 110.0, 0.01);
    EXPECT_EQ(flagsChanged(s, store, analysis), 75);

    const ClusterResult clusters = clusterObstacles(over.points, over.surfacePoints, over.surfaceNames);
    ASSERT_EQ(clusters.obstacles.size(), 3u);
    std::istringstream ref(py(s.dir, kReferenceScript));
    const earth::SpatialReference* geo = s.cloud.system->getGeographicSRS();
    int matched = 0;
    double lon, lat, h, area, top, overLimit;
    int members;
    while (ref >> lon >> lat >> h >> area >> top >> overLimit >> members) {
        for (const Obstacle& o : clusters.obstacles) {
            osg::Vec3d g;
            ASSERT_TRUE(s.cloud.system->transform(
                osg::Vec3d(o.centre.x + s.cloud.offset.x, o.centre.y + s.cloud.offset.y, o.centre.z), geo, g));
            if (std::fabs(g.x() - lon) > 1e-6 || std::fabs(g.y() - lat) > 1e-6)
                continue;
            ++matched;
            EXPECT_NEAR(o.centre.z, h, 1e-3);
            EXPECT_NEAR(o.area, area, 1e-3);
            EXPECT_NEAR(o.top, top, 1e-4);
            EXPECT_NEAR(o.overLimit, overLimit, 0.01);
            EXPECT_EQ(int(o.members.size()), members);
            EXPECT_EQ(o.surfaceName, "内水平面");
            EXPECT_EQ(o.category, 6);
        }
    }
    EXPECT_EQ(matched, 3);
}

TEST(ClearanceAnalysis, CancelBetweenNodesLeavesFilesWhole)
{
    Scene s;
    makeScene(s, "gizmo_analysis_cancel");
    for (int stopAfter : {0, 2}) {
        SCOPED_TRACE(stopAfter);
        Potree::OctreeStore store(s.dir + "/cloud");
        std::string error;
        ASSERT_TRUE(store.loadState(error)) << error;
        std::atomic<bool> cancel{stopAfter == 0};
        std::atomic<int> progress{0};
        int nodes = 0;
        const OverLimitResult over = extractOverLimitPoints(
            store, s.frame, s.meshes, s.cloud, 9, cancel, progress,
            [&](const Potree::OctreeNode&) { cancel = ++nodes >= stopAfter; });
        EXPECT_TRUE(over.cancelled);
        EXPECT_EQ(flagsChanged(s, store, 9), int(over.points.size()));
    }
}

TEST(ClearanceAnalysis, ThinningAndPlaneClusters)
{
    auto at = [](double x, double y, double z) {
        Potree::Point p;
        p.position = {x, y, z};
        return p;
    };
    // Three within 0.8 (squared) keep one; two keep both; plane neighbours
    // are closer than 3, exactly 3 apart is not.
    EXPECT_EQ(thinPoints({at(0, 0, 0), at(0.5, 0, 0), at(0, 0.5, 0)}).size(), 1u);
    EXPECT_EQ(thinPoints({at(0, 0, 0), at(0.5, 0, 0)}).size(), 2u);
    EXPECT_EQ(clusterInPlane({at(0, 0, 0), at(3, 0, 50)}, 9.0).size(), 2u);
    EXPECT_EQ(clusterInPlane({at(0, 0, 0), at(2.9, 0, 50)}, 9.0).size(), 1u);
    EXPECT_DOUBLE_EQ(polygonArea(convexHull({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {2, 1, 0}})), 12.0);
    EXPECT_EQ(convexHull({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}).size(), 2u);
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(clusterObstacles({at(0, 0, 0)}, {at(0, 0, 0)}, {"x"}, 9.0, &cancel).cancelled);
}

TEST(ClearanceAnalysis, NamesThatReachSql)
{
    const struct
    {
        const char* name;
        bool ok;
    } names[] = {{"净空分析1", true}, {"run_2", true},        {"a'b", false},  {"a`b", false},
                 {"a b", false},      {"x;drop table t", false}, {"", false}, {"../up", false}};
    for (const auto& n : names) {
        EXPECT_EQ(isValidAnalysisName(n.name), n.ok) << n.name;
        EXPECT_EQ(resultTableName(n.name).empty(), !n.ok) << n.name;
    }
    EXPECT_EQ(resultTableName("run_2"), "`jcjk_database`.`run_2_table`");
    // A cycle in the unit tree: every unit once, the walk ends.
    const std::map<std::string, std::vector<std::string>> below = {
        {"总部", {"一分部", "二分部"}}, {"一分部", {"总部", "三分部"}}, {"三分部", {"一分部"}}};
    const auto units = walkUnits("总部", [&](const std::string& u) {
        auto it = below.find(u);
        return it == below.end() ? std::vector<std::string>{} : it->second;
    });
    EXPECT_EQ(units, (std::vector<std::string>{"总部", "一分部", "二分部", "三分部"}));
}
