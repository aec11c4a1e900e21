// The clearance scene of the analysis tests: a runway in EPSG:32650, its
// level-2 surfaces, and a cloud written by the Python writer with three
// clumps 5 m above the inner horizontal surface and one below the approach
// surface, over ground below every surface.
#pragma once

#include "OctreeUtilities.h"
#include "OverLimit.h"
#include "RunwayFrame.h"

#include <earth/SpatialReference.h>

#include "clearancereference.h"

#include <pyrun.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace clearancescene {

// Puts the import of the cloud writer in front of `body`. The scripts use sys, np and D without
// defining them, so phototest::python has to supply these.
inline std::string py(const std::string& dir, const std::string& body)
{
    const char* src = std::getenv("SUITE_SOURCE_DIR");
    return phototest::python(dir, "sys.path.insert(0, '" + std::string(src ? src : ".") +
                                      "/testing/octreecloud')\nimport octreecloud as oc\n" + body);
}

// The fixed seed repeats the same heights on each run. Each clump is 5 x 5 points at 1 m steps, 25
// points with a 16 m² hull; place(-1600, 2000) gives (498000, 4418500). The second clump mixes 20
// points of class 6 with 5 of class 1, and the tests still expect class 6 for it. The fourth,
// below the approach surface, is left out of clumps.npy, so the reference does not count it.
inline const char* kCloudScript = R"(
rng = np.random.default_rng(3)
O = np.array([496000.0, 4416000.0, 0.0])
gx, gy = np.meshgrid(np.arange(496500, 503500, 25.0), np.arange(4416200, 4421800, 25.0))
ground = np.column_stack([gx.ravel(), gy.ravel(), np.full(gx.size, 30.0)])
# Frame point (x, y) of the runway A (500000, 4420000) -> B (500000, 4417000), w = 100.
def place(fx, fy): return np.array([500000.0 - fy, 4420000.0 + fx + 100.0])
clumps = []
for fx, fy, z in [(-1600, 2000, 115.0), (-1600, -2500, 115.0), (-800, 3000, 115.0), (750, 0, 55.0)]:
    c = place(fx, fy)
    gxx, gyy = np.meshgrid(np.arange(5.0), np.arange(5.0))
    pts = np.column_stack([c[0] + gxx.ravel(), c[1] + gyy.ravel(), z + rng.uniform(0, 0.4, 25)])
    clumps.append(pts)
xyz = np.vstack([ground] + clumps) - O
cls = np.concatenate([np.full(len(ground), 2), np.full(25, 6), np.r_[np.full(20, 6), np.full(5, 1)], np.full(50, 6)])
oc.write_cloud(D + '/cloud', {'xyz': xyz, 'classification': cls.astype(np.uint8)}, node_capacity=4000, step=3,
               spacing=25.0, box=([0, 0, 0], [8192, 8192, 8192]))
np.save(D + '/clumps.npy', np.vstack(clumps[:3]))
)";

inline const std::string kReferenceScript = clearanceReferenceScript("EPSG:32650");

struct Scene
{
    std::string dir;
    gizmo::RunwayFrame frame;
    std::vector<gizmo::SurfaceMesh> meshes;
    gizmo::CloudPlacement cloud;
};

// Returns void because the ASSERT macros need it; a failed one leaves this function but not the
// calling test.
inline void makeScene(Scene& s, const std::string& name)
{
    s.dir = phototest::freshDir(name);
    py(s.dir, kCloudScript);
    // The ends are 4420000 - 4417000 = 3000 m apart, which matches the length given after the EPSG
    // code; the width is 100 m.
    gizmo::RunwayInput in{{500000, 4420000, 50}, {500000, 4417000, 40}, false, "EPSG:32650", 3000, 100};
    std::string error;
    ASSERT_TRUE(s.frame.setUp(in, error)) << error;
    // dropToB() is read from the frame, so setUp() has to come first.
    gizmo::RunwayShape shape{3000, 100, s.frame.dropToB(), 2, {}};
    gizmo::ClearanceModel model;
    ASSERT_TRUE(gizmo::buildClearanceModel(gizmo::presetParameters(2), shape, model, error)) << error;
    ASSERT_TRUE(gizmo::meshClearanceModel(model, s.frame, s.meshes, error)) << error;
    // Must equal O in kCloudScript, which was subtracted from the points before they were written.
    s.cloud.offset = {496000, 4416000, 0};
    s.cloud.system = earth::SpatialReference::create("EPSG:32650");
    // Copied before any analysis runs: flagsChanged() in analysis_test.cpp compares the node files
    // with this untouched state.
    ASSERT_TRUE(Potree::copyDirectoryTree(s.dir + "/cloud", s.dir + "/copy"));
}

} // namespace clearancescene
