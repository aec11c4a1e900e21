// Blockpose's steps on a generated project with given poses, for the
// benchmarks beside OpenCV and COLMAP:
//
//   bench_blockpose intersect PROJECT_LIST POSES REPEAT OUT
//       track intersection (CVoxCube2Sb::QFJH_new, the incremental driver's
//       call), timed in the process on a fresh copy of the tracks per repeat
//       (the copy is not timed). Prints the tracks, pair intersections,
//       intersected points and the median seconds; OUT receives "name X Y Z"
//       of the points of the last repeat.
//   bench_blockpose adjust PROJECT_LIST POSES WORK
//       the tracks intersected from the poses, then one bundle run with
//       error-point removal (Write_cmr_inpts_adjustment_new, intrinsics
//       held) on the exchange files in WORK.
//
// POSES: lines "image qw qx qy qz X Y Z" (the camera row's quaternion and the
// centre), one for every image of the list.
#include "blockpose/CVoxCube2Sb.h"
#include "blockpose/ProjectFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lists = std::vector<std::vector<PointQFJH>>;

// The project's tracks as the main entry reads them, every image posed.
bool readPosedTracks(CVoxCube2Sb& block, const std::string& list, const std::string& poseFile, Lists& lists)
{
    const std::string P = blockpose::ProjectFolder(list.c_str()).str();
    const std::string name = blockpose::ProjectName(list.c_str()).str();
    const blockpose::Reporter* r = &block.GetReporter();
    ImageListBlock rows;
    std::vector<CameraFormat> cameras;
    std::vector<POS> none;
    std::vector<PointQFJH> controls;
    if (!ReadLstFile(rows, list.c_str(), r) || !ReadCmrFile((P + "/" + name + ".cmr").c_str(), cameras, r))
        return false;
    AttachCameraToList(rows, cameras);
    if (!block.ReadVoxcTPS_new((P + "/Detail/" + name + ".tps").c_str(), lists, rows.rows, none, controls))
        return false;
    std::map<std::string, std::vector<double>> poses;
    std::ifstream in(poseFile);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string image;
        std::vector<double> v(7);
        if (s >> image >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6])
            poses[image] = v;
    }
    for (std::vector<PointQFJH>& l : lists) {
        const auto p = poses.find(l.front().imageName.str());
        if (p == poses.end()) {
            std::fprintf(stderr, "no pose for %s\n", l.front().imageName.str().c_str());
            return false;
        }
        const std::vector<double>& v = p->second;
        for (PointQFJH& o : l) {
            o.qw = v[0];
            o.qx = v[1];
            o.qy = v[2];
            o.qz = v[3];
            o.Xs = v[4];
            o.Ys = v[5];
            o.Zs = v[6];
            o.orientationMark = kPoseAdjusted;
            o.refinedFocal = o.focalLength / o.pixelSize;
        }
    }
    return true;
}

int intersect(CVoxCube2Sb& block, const Lists& lists, int repeat, const char* outFile)
{
    // Tracks of 2 to 40 views are intersected, every pair of their views.
    std::map<std::string, int> views;
    for (const std::vector<PointQFJH>& l : lists)
        for (const PointQFJH& o : l)
            ++views[o.pointName.str()];
    size_t tracks = 0, pairs = 0;
    for (const auto& [point, n] : views)
        if (n >= 2 && n <= 40) {
            ++tracks;
            pairs += size_t(n) * size_t(n - 1) / 2;
        }
    double plane[4] = {0, 0, 1, 0};   // the ground of the generated block
    std::vector<double> seconds;
    Lists work;
    for (int r = 0; r < repeat; ++r) {
        work = lists;
        const auto start = std::chrono::steady_clock::now();
        block.QFJH_new(work, 0.0, plane);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::set<std::string> written;
    std::string out;
    for (const std::vector<PointQFJH>& l : work)
        for (const PointQFJH& o : l)
            if (o.status == kStatusAccepted && written.insert(o.pointName.str()).second) {
                char row[160];
                std::snprintf(row, sizeof row, "%s %.6f %.6f %.6f\n", o.pointName.str().c_str(), o.X, o.Y, o.Z);
                out += row;
            }
    std::ofstream(outFile) << out;
    std::sort(seconds.begin(), seconds.end());
    std::printf("tracks %zu pairs %zu points %zu seconds %.6f\n", tracks, pairs, written.size(),
                seconds[seconds.size() / 2]);
    return 0;
}

int adjust(CVoxCube2Sb& block, Lists& lists, const std::string& list, const std::string& W)
{
    double plane[4] = {0, 0, 1, 0};
    block.QFJH_new(lists, 0.0, plane);
    std::vector<Image_pair_info> pairs;
    std::vector<std::vector<Image_pair_info>> steps;
    std::vector<int> removed;
    double minimumRound = 0;
    int freeze = 0, mode = 0;
    float axes[4] = {0, 0, 0, 0};
    block.Write_cmr_inpts_adjustment_new(lists, pairs, steps, removed, minimumRound, freeze,
                                         (W + "/in_pts.txt").c_str(), (W + "/in_cmrs.txt").c_str(), list.c_str(),
                                         W.c_str(), nullptr, false, false, mode, axes);
    std::printf("removed images %zu\n", removed.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "intersect" && argc == 6) || (mode == "adjust" && argc == 5))) {
        std::fprintf(stderr, "usage: bench_blockpose intersect PROJECT_LIST POSES REPEAT OUT\n"
                             "       bench_blockpose adjust PROJECT_LIST POSES WORK\n");
        return 2;
    }
    blockpose::Reporter quiet;
    quiet.progress = [](const std::string&) {};
    quiet.message = [](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); };
    CVoxCube2Sb block;
    block.SetReporter(quiet);
    Lists lists;
    if (!readPosedTracks(block, argv[2], argv[3], lists))
        return 1;
    if (mode == "intersect")
        return intersect(block, lists, std::max(1, std::atoi(argv[4])), argv[5]);
    return adjust(block, lists, argv[2], argv[4]);
}
