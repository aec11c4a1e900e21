// Times Fastpair's 8-bit conversion and quarter pyramid and Tessera's mosaic
// turn beside gdal_translate and gdalwarp on the same input. Each step runs
// in a child process so its seconds and peak memory are its own.
#include "fastpair/ImageRead.h"
#include "tessera/Tessera.h"

#include "compat/messagebox.h"

#include <gdal_priv.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What `measure` brings back from one child. A nonzero `status` is the child's own exit code, or
// -1 if a signal ended it, and makes `report` mark the line as failed.
struct Result
{
    double seconds;
    // Taken from `ru_maxrss`, which Linux counts in kilobytes.
    long peakKb;
    int status;
};

// Runs `work` in a child process; wall seconds and the child's peak RSS.
Result measure(const std::function<int()>& work)
{
    // The clock starts before the fork, so process start-up counts for the suite's steps and the
    // command-line tools alike.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // The child works on a copy of the parent's memory, so only files and the exit code come back.
    // `_exit` skips the stdio flush; otherwise report lines still buffered in the parent could be
    // printed again by each child.
    if (pid == 0)
        _exit(work());
    int status = 0;
    rusage usage{};
    // `wait4` rather than `waitpid`, because it also returns the resource usage of this one child.
    wait4(pid, &status, 0, &usage);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {s, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Replaces the calling process, so it may only be called inside `measure`'s child. It returns only
// when the program could not be started.
int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // `execvp` finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const int devnull = ::open("/dev/null", O_WRONLY);
    // Silences the tool's standard output only; its errors still reach the terminal through
    // stderr.
    dup2(devnull, 1);
    execvp(argv[0], argv.data());
    // 127 is the shell's code for a command not found; through `_exit` it becomes the step's
    // status.
    return 127;
}

void report(const char* what, const Result& suite, const char* tool, const Result& other)
{
    std::printf("%-22s suite %8.2f s %9ld kB | %-40s %8.2f s %9ld kB%s\n", what, suite.seconds, suite.peakKb, tool,
                other.seconds, other.peakKb, (suite.status || other.status) ? "  (a step failed)" : "");
}

} // namespace

int main(int argc, char** argv)
{
    const int size = argc > 1 ? std::atoi(argv[1]) : 6000;
    const std::string dir = argc > 2 ? argv[2] : "/tmp/photo_bench";
    std::system(("mkdir -p '" + dir + "'").c_str());
    // Message boxes become lines on stderr answered with OK, so no step waits for a user. The
    // children inherit the handler through the fork.
    compat::SetMessageBoxHandler([](const std::string& t, unsigned) {
        std::fprintf(stderr, "%s\n", t.c_str());
        return IDOK;
    });
    // Done before the first fork so that every child starts with the drivers registered.
    GDALAllRegister();

    // A 16-bit three-band image with a smooth pattern and noise.
    // Made in a child so the parent (whose memory every later child starts
    // with) stays small.
    const std::string src16 = dir + "/src16.tif";
    measure([&] {
        GDALDataset* ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(src16.c_str(), size, size, 3,
                                                                                    GDT_UInt16, nullptr);
        // North-up: 0.1 units a pixel from the corner (500000, 4000000), rows running south.
        double gt[6] = {500000, 0.1, 0, 4000000, 0, -0.1};
        ds->SetGeoTransform(gt);
        std::vector<uint16_t> row(static_cast<size_t>(size));
        // A fixed seed gives the same pixels in every run of the same size.
        unsigned seed = 1;
        for (int b = 1; b <= 3; ++b)
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    // Band 1 spans 1000 to 3198 (1000 + 1999 + 199) and band 3 reaches 5198:
                    // within 16 bits but beyond a byte, so the conversion really has to scale.
                    row[size_t(x)] = uint16_t(1000 * b + (x + y) % 2000 + (seed >> 20) % 200);
                }
                if (ds->GetRasterBand(b)->RasterIO(GF_Write, 0, y, size, 1, row.data(), size, 1, GDT_UInt16, 0, 0,
                                                   nullptr) != CE_None)
                    return 1;
            }
        // Closing writes out what GDAL still caches; `_exit` would drop it.
        GDALClose(ds);
        return 0;
    });
    std::printf("input: %d x %d, 3 bands, 16 bits (%s)\n", size, size, src16.c_str());

    const std::string out8 = dir + "/suite8.tif";
    std::remove(out8.c_str());
    const Result a = measure([&] {
        CImageReadPyramid r;
        return r.imageDataTo8Bit(src16.c_str(), out8.c_str(), "GTiff") == 0 ? 0 : 1;
    });
    const Result b = measure([&] {
        return run({"gdal_translate", "-q", "-ot", "Byte", "-scale", src16, dir + "/gdal8.tif"});
    });
    report("8-bit conversion", a, "gdal_translate -ot Byte -scale", b);

    const std::string quarter = dir + "/suite_q.tif";
    const Result c = measure([&] {
        CImageReadPyramid r;
        std::mutex lock;
        // Widened before the multiplication, as three bytes a pixel pass the range of int from
        // about 26,755 pixels a side. At 6000 it is 18,000 bytes a row before alignment, about 108
        // MB in all.
        const long long bytes = (long long)(fastpair::AlignedRow(size * 3)) * size;
        r.pData = new unsigned char[size_t(bytes)];
        // A quarter of the width and of the height is a sixteenth of the bytes; one full row is
        // added as room for rounding and row alignment. The capacities set below must match these
        // two allocations.
        r.pData2 = new unsigned char[size_t(bytes / 16 + fastpair::AlignedRow(size * 3))];
        r.dataCapacity = bytes;
        r.data2Capacity = bytes / 16 + fastpair::AlignedRow(size * 3);
        const bool ok = r.GetSinglePyramidImg_Zoom(nullptr, out8.c_str(), quarter.c_str(), 4, lock);
        r.Close();
        return ok ? 0 : 1;
    });
    const Result d = measure([&] {
        // Reads the suite's 8-bit file, not gdal_translate's, so both pyramids start from the same
        // pixels.
        return run({"gdal_translate", "-q", "-outsize", "25%", "25%", "-r", "average", out8, dir + "/gdal_q.tif"});
    });
    report("1/4 pyramid", c, "gdal_translate -outsize 25% 25% -r average", d);

    // The mosaic turn: Tessera against gdalwarp of the same image under a
    // rotated geotransform onto a north-up grid.
    const double angle = 0.3;
    const std::string turned = dir + "/suite_turned.tif";
    std::remove(turned.c_str());
    const Result e = measure([&] {
        CTessera().Fun_GetMosicSize((dir + "/suite_turned.tfw").c_str(), out8.c_str(), turned.c_str(), angle, 500000,
                                    4000000, 0.1);
        return 0;
    });
    const std::string vrt = dir + "/rotated.vrt";
    // Untimed preparation: the VRT only refers to the 8-bit file and gives it a new geotransform,
    // so gdalwarp's time below is the warp itself.
    measure([&] {
        GDALDataset* s = static_cast<GDALDataset*>(GDALOpen(out8.c_str(), GA_ReadOnly));
        GDALDataset* v = GetGDALDriverManager()->GetDriverByName("VRT")->CreateCopy(vrt.c_str(), s, FALSE, nullptr,
                                                                                   nullptr, nullptr);
        const double c0 = std::cos(angle), s0 = std::sin(angle);
        // The 0.1 pixel turned by 0.3 rad: a step along a row moves (0.0955, -0.0296), a step down
        // a column (-0.0296, -0.0955). Both keep the length 0.1 and stay at right angles.
        double gt[6] = {500000, 0.1 * c0, -0.1 * s0, 4000000, -0.1 * s0, -0.1 * c0};
        v->SetGeoTransform(gt);
        // The VRT is closed first, while the source it refers to is still open.
        GDALClose(v);
        GDALClose(s);
        return 0;
    });
    // gdalwarp would warp into an existing file instead of creating a new one with its own extent.
    std::remove((dir + "/gdal_turned.tif").c_str());
    const Result f = measure([&] { return run({"gdalwarp", "-q", "-r", "near", vrt, dir + "/gdal_turned.tif"}); });
    report("mosaic turn", e, "gdalwarp -r near", f);
    return 0;
}
