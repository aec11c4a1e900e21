// fastpair_strip_bench [--work DIR] [--strips N] [--frames N] [--width W] [--height H] [--repeat N]
// fastpair_strip_bench --mosaic-only PROJECT LIST EO GSD
// fastpair_strip_bench --sift-only IMAGE ours|opencv ROUNDS   (one side alone, for a profiler)
//
// On flight strips cut from a synthetic orthophoto (testing/stripblock):
// 1. the strip mosaic: Fastpair's block pass (strip transforms from the
//    Trans.txt companions, world file, every image drawn into Mosic.tif
//    through its two affines) as its own process, beside gdalwarp -r near
//    mosaicking the same images with the same affines given as
//    geotransforms; wall time and peak memory of each whole process (wait4),
//    the best of N runs taken in turn, and the share of pixels on which the
//    two mosaics agree;
// 2. the CPU SIFT detector (DetectSiftFeatures) beside OpenCV's SIFT
//    (detectAndCompute, its defaults) on the same grey frame, one thread
//    each, the best of N rounds taken in turn.
// The second form is the mosaic pass alone on a finished project (what
// part 1 times).
#include "fastpair/CpuSift.h"
#include "fastpair/StripMatch.h"

#include "compat/files.h"

#include "stripblock.h"

#include <gdal_priv.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct ProcessFigures
{
    double seconds = 1e30;
    double peakMiB = 0;
    bool ok = false;
};

// Runs argv as a child process; its wall time and peak resident memory.
ProcessFigures runProcess(const std::vector<std::string>& args)
{
    ProcessFigures f;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid)
        return f;
    f.seconds = since(t0);
    f.peakMiB = ru.ru_maxrss / 1024.0;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

std::string self()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

int mosaicOnly(const std::string& project, const std::string& list, const std::string& eo, double gsd)
{
    stripblock::Project prj;
    std::string why;
    if (!stripblock::ReadProject(project, list, eo, prj, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    ProcessInput input;
    input.imageGsd = input.mosaicGsd = gsd;
    Fun_MosicStrips(input, (project + "/ImgCoor/").c_str(), prj.strips, prj.betLists, (project + "/Mosic.tif").c_str(),
                    (project + "/Mosic.tfw").c_str(), prj.centres);
    return compat::FileExists((project + "/Mosic.tif").c_str()) ? 0 : 1;
}

// Writes one VRT per image with its geotransform in the mosaic's
// georeference; returns their paths in drawing order.
std::vector<std::string> gdalSources(const std::string& work, const std::string& project, const std::string& list)
{
    std::vector<stripblock::Placement> placements;
    std::string why;
    if (!stripblock::ReadPlacements(project, list, placements, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return {};
    }
    GDALDataset* m = static_cast<GDALDataset*>(GDALOpen((project + "/Mosic.tif").c_str(), GA_ReadOnly));
    if (!m)
        return {};
    std::array<double, 6> g{};
    m->GetGeoTransform(g.data());
    GDALClose(m);
    std::vector<std::string> out;
    GDALDriver* vrt = GetGDALDriverManager()->GetDriverByName("VRT");
    for (size_t k = 0; k < placements.size(); ++k) {
        GDALDataset* src = static_cast<GDALDataset*>(GDALOpen(placements[k].imagePath.c_str(), GA_ReadOnly));
        const std::string path = work + "/src" + std::to_string(k) + ".vrt";
        GDALDataset* v = vrt->CreateCopy(path.c_str(), src, FALSE, nullptr, nullptr, nullptr);
        std::array<double, 6> gt = stripblock::GeoTransform(placements[k], 1.0, g);
        v->SetGeoTransform(gt.data());
        GDALClose(v);
        GDALClose(src);
        out.push_back(path);
    }
    return out;
}

double agreement(const std::string& a, const std::string& b)
{
    GDALDataset* da = static_cast<GDALDataset*>(GDALOpen(a.c_str(), GA_ReadOnly));
    GDALDataset* db = static_cast<GDALDataset*>(GDALOpen(b.c_str(), GA_ReadOnly));
    double share = -1;
    if (da && db && da->GetRasterXSize() == db->GetRasterXSize() && da->GetRasterYSize() == db->GetRasterYSize() &&
        da->GetRasterCount() == db->GetRasterCount()) {
        const int W = da->GetRasterXSize(), H = da->GetRasterYSize(), B = da->GetRasterCount();
        std::vector<unsigned char> pa(size_t(W) * H * B), pb(pa.size());
        if (da->RasterIO(GF_Read, 0, 0, W, H, pa.data(), W, H, GDT_Byte, B, nullptr, B, 0, 1, nullptr) == CE_None &&
            db->RasterIO(GF_Read, 0, 0, W, H, pb.data(), W, H, GDT_Byte, B, nullptr, B, 0, 1, nullptr) == CE_None) {
            size_t used = 0, same = 0;
            for (size_t p = 0; p < size_t(W) * H; ++p) {
                bool anyA = false, anyB = false, eq = true;
                for (int k = 0; k < B; ++k) {
                    anyA |= pa[p * B + k] != 0;
                    anyB |= pb[p * B + k] != 0;
                    eq &= pa[p * B + k] == pb[p * B + k];
                }
                used += anyA || anyB;
                same += (anyA || anyB) && eq;
            }
            share = used ? double(same) / double(used) : 0;
        }
    }
    if (da)
        GDALClose(da);
    if (db)
        GDALClose(db);
    return share;
}

} // namespace

// One side of the SIFT comparison alone, for a profiler: `ours` or `opencv`
// on the grey image, `rounds` times, one thread.
int siftOnly(const std::string& image, const std::string& side, int rounds)
{
    cv::setNumThreads(1);
    const cv::Mat grey = cv::imread(image, cv::IMREAD_GRAYSCALE);
    if (grey.empty() || (side != "ours" && side != "opencv"))
        return 2;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point t0 = Clock::now();
        size_t n = 0;
        double t = 0;
        uint64_t hash = 1469598103934665603ull; // FNV-1a of every record: same features, same hash
        if (side == "ours") {
            SiftFeature* f = nullptr;
            n = size_t(DetectSiftFeatures(grey.data, grey.cols, grey.rows, 1, grey.step[0], &f));
            t = since(t0);
            for (size_t k = 0; k < n; ++k) {
                const SiftFeature& q = f[k];
                const double fields[4] = {q.x, q.y, q.scale, q.orientation};
                const auto* bytes = reinterpret_cast<const unsigned char*>(fields);
                for (size_t b = 0; b < sizeof fields; ++b)
                    hash = (hash ^ bytes[b]) * 1099511628211ull;
                for (int d = 0; d < q.descrLength; ++d)
                    hash = (hash ^ uint64_t(q.descr[d])) * 1099511628211ull;
            }
            // SIFT_DUMP=FILE writes the records as text (x y scale orientation
            // and the descriptor), for comparing two builds feature by feature.
            if (const char* dump = std::getenv("SIFT_DUMP")) {
                if (FILE* out = std::fopen(dump, "w")) {
                    for (size_t k = 0; k < n; ++k) {
                        std::fprintf(out, "%.17g %.17g %.17g %.17g", f[k].x, f[k].y, f[k].scale, f[k].orientation);
                        for (int d = 0; d < f[k].descrLength; ++d)
                            std::fprintf(out, " %g", double(f[k].descr[d]));
                        std::fprintf(out, "\n");
                    }
                    std::fclose(out);
                }
            }
            std::free(f);
        } else {
            std::vector<cv::KeyPoint> k;
            cv::Mat d;
            cv::SIFT::create()->detectAndCompute(grey, cv::noArray(), k, d);
            t = since(t0);
            n = k.size();
        }
        std::printf("%s: %.3f s, %zu features", side.c_str(), t, n);
        if (side == "ours")
            std::printf(", records %016llx", static_cast<unsigned long long>(hash));
        std::printf("\n");
    }
    return 0;
}

int main(int argc, char** argv)
{
    GDALAllRegister();
    if (argc == 6 && std::string(argv[1]) == "--mosaic-only")
        return mosaicOnly(argv[2], argv[3], argv[4], std::atof(argv[5]));
    if (argc == 5 && std::string(argv[1]) == "--sift-only")
        return siftOnly(argv[2], argv[3], std::atoi(argv[4]));

    std::string work = "/tmp/fastpair_strip_bench";
    int strips = 3, frames = 6, width = 1600, height = 1200, repeat = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--work")
            work = argv[i + 1];
        else if (a == "--strips")
            strips = std::atoi(argv[i + 1]);
        else if (a == "--frames")
            frames = std::atoi(argv[i + 1]);
        else if (a == "--width")
            width = std::atoi(argv[i + 1]);
        else if (a == "--height")
            height = std::atoi(argv[i + 1]);
        else if (a == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    const double gsd = 0.05;
    std::system(("rm -rf '" + work + "' && mkdir -p '" + work + "/prj'").c_str());
    std::string log;
    const std::string data = work + "/strips";
    char options[160];
    std::snprintf(options, sizeof options, "--strips %d --frames %d --width %d --height %d", strips, frames, width, height);
    if (!stripblock::Make(data, options, &log)) {
        std::fprintf(stderr, "%s\n", log.c_str());
        return 1;
    }
    const std::string prj = work + "/prj", list = data + "/strips.lst", eo = data + "/eo_strips.eo";
    std::printf("%d strips x %d frames of %d x %d, 3 bands\n", strips, frames, width, height);

    // The whole road once, by the fastpair program beside this one (the
    // measured processes are started from a small parent: a child's peak
    // memory counts its parent's pages up to its exec).
    const std::string bin = self().substr(0, self().rfind('/'));
    const ProcessFigures road = runProcess({bin + "/fastpair", "--strips", "--gsd", std::to_string(gsd), "--project",
                                            prj, "--list", list, "--pos", eo, data});
    std::printf("whole strip road once (fastpair --strips: extraction, matching, passes, mosaic, turn): %.2f s, "
                "peak %.1f MiB%s\n",
                road.seconds, road.peakMiB, road.ok ? "" : " (failed)");
    Clock::time_point t0;

    const std::vector<std::string> sources = gdalSources(work, prj, list);
    GDALDataset* m = static_cast<GDALDataset*>(GDALOpen((prj + "/Mosic.tif").c_str(), GA_ReadOnly));
    if (sources.empty() || !m) {
        std::fprintf(stderr, "no mosaic or no sources\n");
        return 1;
    }
    double g[6];
    m->GetGeoTransform(g);
    const int W = m->GetRasterXSize(), H = m->GetRasterYSize();
    GDALClose(m);
    std::printf("mosaic %d x %d\n", W, H);
    std::vector<std::string> warp = {"gdalwarp", "-q", "-overwrite", "-r", "near", "-srcnodata", "0", "-dstnodata", "0",
                                     "-te", std::to_string(g[0]), std::to_string(g[3] + H * g[5]),
                                     std::to_string(g[0] + W * g[1]), std::to_string(g[3]), "-ts", std::to_string(W),
                                     std::to_string(H)};
    warp.insert(warp.end(), sources.begin(), sources.end());
    warp.push_back(work + "/peer.tif");
    const std::vector<std::string> ours = {self(), "--mosaic-only", prj, list, eo, std::to_string(gsd)};

    ProcessFigures bestOurs, bestPeer;
    for (int r = 0; r < repeat; ++r) {
        const ProcessFigures a = runProcess(ours), b = runProcess(warp);
        if (a.ok && a.seconds < bestOurs.seconds)
            bestOurs = a;
        if (b.ok && b.seconds < bestPeer.seconds)
            bestPeer = b;
    }
    std::printf("\nstrip mosaic (whole process, best of %d)      time s   peak MiB\n", repeat);
    std::printf("  Fastpair block pass (Fun_MosicStrips)   %8.3f   %8.1f\n", bestOurs.seconds, bestOurs.peakMiB);
    std::printf("  gdalwarp -r near, same affines          %8.3f   %8.1f\n", bestPeer.seconds, bestPeer.peakMiB);
    std::printf("  ratio ours / gdalwarp                   %8.2f   %8.2f\n", bestOurs.seconds / bestPeer.seconds,
                bestOurs.peakMiB / bestPeer.peakMiB);
    std::printf("  pixels that agree: %.2f %%\n", 100.0 * agreement(prj + "/Mosic.tif", work + "/peer.tif"));

    // CPU SIFT beside OpenCV's on one frame, one thread each.
    cv::setNumThreads(1);
    const cv::Mat grey = cv::imread(data + "/S1_002.tif", cv::IMREAD_GRAYSCALE);
    double oursT = 1e30, cvT = 1e30;
    int oursN = 0;
    size_t cvN = 0;
    for (int r = 0; r < repeat; ++r) {
        t0 = Clock::now();
        SiftFeature* f = nullptr;
        oursN = DetectSiftFeatures(grey.data, grey.cols, grey.rows, 1, grey.step[0], &f);
        oursT = std::min(oursT, since(t0));
        std::free(f);
        t0 = Clock::now();
        std::vector<cv::KeyPoint> k;
        cv::Mat d;
        cv::SIFT::create()->detectAndCompute(grey, cv::noArray(), k, d);
        cvT = std::min(cvT, since(t0));
        cvN = k.size();
    }
    std::printf("\nSIFT on one %d x %d frame (one thread, best of %d)   time s   features\n", grey.cols, grey.rows,
                repeat);
    std::printf("  Fastpair DetectSiftFeatures (2 octaves)   %8.3f   %8d\n", oursT, oursN);
    std::printf("  OpenCV SIFT detectAndCompute (defaults)   %8.3f   %8zu\n", cvT, cvN);
    std::printf("  ratio ours / OpenCV                       %8.2f\n", oursT / cvT);
    return 0;
}
