// Tilestitch benchmark: per-image time of the growing overlay mosaic beside
// gdalwarp mosaicking the same tiles; NDVI images beside gdal_calc.py; band
// stacks beside the same work done with OpenCV's ECC registration
// (ecc_merge.py) and gdal_merge.py -separate. Peers are timed as whole
// processes.
//
// tilestitch_bench [tiles per side = 8] [captures = 8] [work folder] [all | bands]
#include "tilestitch/BandStack.h"
#include "tilestitch/Mosaic.h"
#include "tilestitch/Tilestitch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double run(const std::string& cmd)
{
    const double t0 = now();
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    return now() - t0;
}

double mean(const std::vector<double>& v, size_t a, size_t b)
{
    double s = 0;
    for (size_t i = a; i < b; ++i)
        s += v[i];
    return b > a ? s / double(b - a) : 0;
}

void overlayMosaic(const std::string& work)
{
    // 1. Overlay mosaic, one image at a time as the job's steps do it.
    std::ifstream list(work + "/tiles.txt");
    std::vector<double> times;
    std::vector<ExtentRecord> extent;
    GeoOrigin origin;
    const std::string out = work + "/ours.tif";
    std::string path;
    double lon, lat, yaw;
    const double t0 = now();
    while (list >> path >> lon >> lat >> yaw) {
        const double t = now();
        Fun_OverlayImage(path, out, yaw, lon, lat, 0.05, 0.05, extent, origin);
        times.push_back(now() - t);
    }
    Fun_FinishOverlay(out, extent, 0.05);
    const double ours = now() - t0;
    const size_t n = times.size(), tenth = std::max<size_t>(1, n / 10);
    const double warp = run("gdalwarp -q -overwrite -tr 0.05 0.05 -r near -srcnodata 0 -dstnodata 0 '" + work +
                            "'/tiles/t*.tif '" + work + "/gdalwarp.tif'");
    std::fprintf(stderr, "\noverlay mosaic of %zu tiles (0.05 m, final %.0f x %.0f m)\n", n, extent[0].east - extent[0].west,
                extent[0].north - extent[0].south);
    std::fprintf(stderr, "  per image by tenths of the flight (s):");
    for (size_t k = 0; k < 10 && n >= 10; ++k)
        std::fprintf(stderr, " %.3f", mean(times, k * n / 10, (k + 1) * n / 10));
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "  per image, first tenth: %.3f s, last tenth: %.3f s (ratio %.2f)\n", mean(times, 0, tenth),
                mean(times, n - tenth, n), mean(times, n - tenth, n) / mean(times, 0, tenth));
    std::fprintf(stderr, "  all images: ours %.2f s, gdalwarp %.2f s, ratio %.2f\n", ours, warp, ours / warp);

}

void indexImages(const std::string& work, int captures)
{
    // 2. NDVI of the stacks.
    const std::string stacks = work + "/stacks";
    std::system(("mkdir -p '" + work + "/ndvi' '" + work + "/calc'").c_str());
    const double t1 = now();
    Fun_CaculateIndexImage(stacks.c_str(), (work + "/ndvi").c_str(), 1);
    const double oursIndex = now() - t1;
    double calcTime = 0;
    for (int k = 0; k < captures; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "s%03d.tif", k);
        calcTime += run("gdal_calc.py --quiet --overwrite -A '" + stacks + "/" + name + "' --A_band=2 -B '" + stacks +
                        "/" + name + "' --B_band=4 --type=Float32 --outfile='" + work + "/calc/" + name +
                        "' '--calc=(B*1.0-A)/(B*1.0+A)'");
    }
    std::fprintf(stderr, "\nNDVI of %d stacks of 2000 x 1500 x 4: ours %.2f s, gdal_calc.py %.2f s, ratio %.2f\n", captures,
                oursIndex, calcTime, oursIndex / calcTime);

}

void bandStacks(const std::string& work, int captures)
{
    // 3. Band stacks of the captures: ours, then the same work by the peer
    // (ECC registration and warp of every band to the reference band, then
    // gdal_merge.py -separate), alternating with --repeat runs in a fresh
    // output folder each.
    std::system(("mkdir -p '" + work + "/stacked' '" + work + "/merged' '" + work + "/ecc'").c_str());
    const double t2 = now();
    Fun_CombinMutiBand((work + "/captures").c_str(), (work + "/stacked").c_str(), 5, 8, "Camera:Yaw", "Camera:Pitch",
                       "Camera:Roll", 1.0, "0", "0", 5, 5, 20, 0.0);
    const double oursStack = now() - t2;
    const double ecc = run("/usr/bin/python3 '" BENCH_DIR "/ecc_merge.py' '" + work + "/captures' '" + work + "/ecc' " +
                           std::to_string(captures) + " >&2");
    double merge = 0;
    for (int k = 1; k <= captures; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "IMG_%04d", k);
        const std::string c = work + "/ecc/" + name;
        merge += run("gdal_merge.py -q -separate -o '" + work + "/merged/" + name + ".tif' '" + c + "_555nm.tif' '" +
                     c + "_660nm.tif' '" + c + "_710nm.tif' '" + c + "_840nm.tif'");
    }
    std::fprintf(stderr,
                 "band stacks of %d captures (4 x 1280 x 960, registered): ours %.2f s; OpenCV ECC + warp %.2f s + "
                 "gdal_merge.py -separate %.2f s = %.2f s; ratio %.2f\n",
                 captures, oursStack, ecc, merge, ecc + merge, oursStack / (ecc + merge));
}

} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 8;
    const int captures = argc > 2 ? std::atoi(argv[2]) : 8;
    const std::string work = argc > 3 ? argv[3] : "/tmp/tilestitch_bench";
    const bool bandsOnly = argc > 4 && std::string(argv[4]) == "bands";
    std::system(("rm -rf '" + work + "' && mkdir -p '" + work + "'").c_str());
    std::printf("making data: %d x %d tiles of 800 x 600, %d captures ...\n", side, side, captures);
    run("/usr/bin/python3 '" BENCH_DIR "/make_data.py' '" AERIALSCENE_DIR "' '" + work + "' " + std::to_string(side) +
        " " + std::to_string(captures));

    // The orientation core and the filters print diagnostics on standard
    // output: the figures go to standard error.
    std::fflush(stdout);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);

    if (!bandsOnly) {
        overlayMosaic(work);
        indexImages(work, captures);
    }
    bandStacks(work, captures);
    return 0;
}
