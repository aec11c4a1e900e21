// bench_gizmo extract <cloud folder> <repeat> [mesh dump]
//   the level-2 surfaces of the runway A (500000, 4420000, 50) -> B (500000,
//   4417000, 40) in EPSG:32650; the cloud's offset (496000, 4416000, 0).
//   Prints "points <n> over <m> seconds <median>"; with a dump file, writes
//   the surface triangles in the runway frame (x y z per corner, a line
//   each) for the peer.
// bench_gizmo cluster <xyz float64 file> <repeat>
//   Prints "points <n> clusters <m> seconds <median>".
#include "Clustering.h"
#include "OverLimit.h"
#include "RunwayFrame.h"

#include <earth/SpatialReference.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace gizmo;

namespace {

// Taking v by value lets the sort reorder a copy, so the caller's times keep their run order. An
// even count gives the upper of the two middle values: four times yield index 2, the third
// smallest. It needs at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Setup runs once, outside the timing: the frame must be set up before the shape can take its drop
// to B, and the model must be built before it is meshed. Each failure prints the shared error text
// and returns 1 through the comma operator.
int extract(const std::string& folder, int repeat, const char* dump)
{
    RunwayFrame frame;
    std::string error;
    RunwayInput in{{500000, 4420000, 50}, {500000, 4417000, 40}, false, "EPSG:32650", 3000, 100};
    if (!frame.setUp(in, error))
        return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    RunwayShape shape{3000, 100, frame.dropToB(), 2, {}};
    ClearanceModel model;
    std::vector<SurfaceMesh> meshes;
    if (!buildClearanceModel(presetParameters(2), shape, model, error) ||
        !meshClearanceModel(model, frame, meshes, error))
        return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    if (dump) {
        std::ofstream o(dump);
        // The stream's default of 6 significant digits would round 1234.5678 to 1234.57.
        o.precision(12);
        // The mesh heights include kSurfaceLift, so it is taken off again here. Each triangle
        // gives three lines, one per corner index.
        for (const SurfaceMesh& m : meshes)
            for (const auto& t : m.triangles)
                for (int i : t)
                    o << m.frame[std::size_t(i)].x << " " << m.frame[std::size_t(i)].y << " "
                      << m.frame[std::size_t(i)].z - kSurfaceLift << "\n";
    }
    CloudPlacement cloud;
    cloud.offset = {496000, 4416000, 0};
    cloud.system = earth::SpatialReference::create("EPSG:32650");
    std::vector<double> times;
    std::size_t over = 0;
    int64_t points = 0;
    for (int r = 0; r < repeat; ++r) {
        // A new store for each run keeps state held by the previous one out of the timing; loading
        // it stays outside the clock too.
        Potree::OctreeStore store(folder);
        if (!store.loadState(error))
            return std::fprintf(stderr, "%s\n", error.c_str()), 1;
        points = store.pointCount();
        std::atomic<bool> cancel{false};
        std::atomic<int> progress{0};
        const auto t0 = std::chrono::steady_clock::now();
        const OverLimitResult result = extractOverLimitPoints(store, frame, meshes, cloud, 1, cancel, progress);
        // The clock is read while result is still alive, so freeing its points is not timed.
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        over = result.points.size();
    }
    std::printf("points %lld over %zu seconds %.4f\n", static_cast<long long>(points), over, median(times));
    return 0;
}

int cluster(const std::string& file, int repeat)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<Potree::Point> points;
    double xyz[3];
    // Each record is 24 bytes, three doubles in the machine's own byte order. A short last record
    // ends the loop without adding a point: 50 bytes give two points.
    while (in.read(reinterpret_cast<char*>(xyz), sizeof xyz)) {
        Potree::Point p;
        p.position = {xyz[0], xyz[1], xyz[2]};
        points.push_back(p);
    }
    std::vector<double> times;
    std::size_t clusters = 0;
    for (int r = 0; r < repeat; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        // The temporary result is destroyed within this statement, so its release counts in the
        // measured time, unlike in extract.
        clusters = clusterInPlane(points, 9.0).size();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("points %zu clusters %zu seconds %.4f\n", points.size(), clusters, median(times));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "extract")
        return extract(argv[2], std::stoi(argv[3]), argc > 4 ? argv[4] : nullptr);
    if (argc >= 4 && std::string(argv[1]) == "cluster")
        return cluster(argv[2], std::stoi(argv[3]));
    // Reached for an unknown mode or too few arguments; status 2 sets this apart from the 1 that
    // extract returns on failure.
    std::fprintf(stderr, "usage: bench_gizmo extract <cloud> <repeat> [dump] | cluster <xyz file> <repeat>\n");
    return 2;
}
