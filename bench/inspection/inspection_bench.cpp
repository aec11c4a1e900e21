// Times the inspection core's area filter and patch growing on a large dZ
// grid beside SciPy (uniform_filter + label), and its ".asc" grid writing
// and reading beside GDAL's AAIGrid driver, on the same grid.
//
// usage: inspection_bench [SIDE] [SCRATCH]   (default 10000 /tmp/inspection_bench)
#include "patrolcore/Ko_DiffData.h"

#include <gdal_priv.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

using Clock = std::chrono::steady_clock;

// A ratio below 1 means ours was quicker. The division is unguarded, so a peer time of 0 prints as
// inf.
void row(const char* what, double ours, double peer, const char* peerName)
{
    std::printf("%-34s ours %8.3f s   %-22s %8.3f s   ratio %.2f\n", what, ours, peerName, peer, ours / peer);
}

} // namespace

// Exits with 0 when both readers agree and the marked counts match, 1 when either differs, and 2
// when a GDAL raster transfer fails. The patch counts are only printed.
int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string dir = argc > 2 ? argv[2] : "/tmp/inspection_bench";
    QDir().mkpath(QString::fromStdString(dir));
    const float cell = 0.5f;
    const double minH = 2.0, minArea = 16.0, edge = 20.0;

    // A change map: noise below the threshold and many raised or sunk blocks.
    Ko_DiffData d("", side, side, 500000.0f, 4400000.0f, cell);
    // The cast comes before the product because side * side overflows a 32-bit int from 46341
    // upwards.
    d.values.resize(size_t(side) * side);
    // The fixed seed gives the same grid on each run with the same side.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (float& v : d.values)
        v = noise(rng);
    std::uniform_int_distribution<int> pos(0, side - 1), size(3, 60);
    // One block per 5000 cells: the default side of 10000 gives 20000 blocks, and a side of 70 or
    // less gives none.
    const int blocks = int(double(side) * side / 5000);
    for (int k = 0; k < blocks; ++k) {
        const int r0 = pos(rng), c0 = pos(rng), h = size(rng), w = size(rng);
        // Even k sinks and odd k raises, by 2 to 8, so that no block is smaller in size than minH:
        // k = 0 gives -2, k = 1 gives +3, k = 13 gives +8. Where blocks overlap, the later one
        // overwrites the earlier.
        const float dz = (k % 2 ? 1.0f : -1.0f) * (2.0f + float(k % 7));
        for (int r = r0; r < std::min(side, r0 + h); ++r)
            for (int c = c0; c < std::min(side, c0 + w); ++c)
                d.values[size_t(r) * side + c] = dz;
    }
    d.initmark();
    const std::string raw = dir + "/grid.f32";
    // The raw values are dumped before FilterdZ runs, so SciPy starts from the unfiltered grid.
    // The temporary stream closes at the end of this statement, which completes the file before
    // the script opens it.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(d.values.data()), std::streamsize(d.values.size() * sizeof(float)));

    std::printf("grid %d x %d (%.0f M cells), %d blocks\n", side, side, double(side) * side / 1e6, blocks);
    int progress = 0;
    auto t0 = Clock::now();
    d.FilterdZ(edge, minH, minArea, progress);
    auto t1 = Clock::now();
    d.ClassfiDiffData(progress);
    auto t2 = Clock::now();
    long marked = 0;
    for (unsigned char m : d.marks)
        marked += m;

    QProcess py;
    py.start("/usr/bin/python3", {QString(BENCH_DIR) + "/scipy_patches.py", QString::fromStdString(raw),
                                  QString::number(side), QString::number(side), QString::number(cell),
                                  QString::number(minH), QString::number(minArea), QString::number(edge), "-9999"});
    // -1 lifts Qt's default limit of 30 seconds, which a large grid could exceed.
    py.waitForFinished(-1);
    // The peer times come from the script's own JSON, not from timing the process here. If it
    // prints no valid JSON, every field reads as 0.
    const QJsonObject s = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    std::printf("marked cells: ours %ld, SciPy %d; patches: ours %zu, SciPy %d\n", marked, s["marked"].toInt(),
                d.diffdatas.size(), s["patches"].toInt());
    row("area filter (FilterdZ)", seconds(t0, t1), s["filter_s"].toDouble(), "SciPy uniform_filter");
    row("patches (ClassfiDiffData)", seconds(t1, t2), s["label_s"].toDouble(), "SciPy label");
    row("filter + patches", seconds(t0, t2), s["filter_s"].toDouble() + s["label_s"].toDouble(), "SciPy");

    // The same filtered grid (unmarked cells 0) through both writers and readers.
    std::vector<float> written(d.values.size());
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = d.marks[i] ? d.values[i] : 0.0f;
    const std::string ours = dir + "/ours.asc", theirs = dir + "/gdal.asc";
    d.diffpath = ours;
    t0 = Clock::now();
    d.SaveVz();
    t1 = Clock::now();
    GDALAllRegister();
    GDALDataset* mem = GetGDALDriverManager()->GetDriverByName("MEM")->Create("", side, side, 1, GDT_Float32, nullptr);
    mem->GetRasterBand(1)->SetNoDataValue(-9999);
    // GDAL's origin is the top left corner, so the northing is the lower edge plus the grid height
    // (4400000 + 10000 * 0.5 = 4405000 by default) and the row step is negative.
    double gt[6] = {500000.0, cell, 0, 4400000.0 + side * cell, 0, -cell};
    mem->SetGeoTransform(gt);
    if (mem->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, side, side, written.data(), side, side, GDT_Float32, 0, 0) !=
        CE_None)
        return 2;
    // Nine significant digits are enough to tell any two floats apart, so ten lose nothing.
    const char* opts[] = {"SIGNIFICANT_DIGITS=10", nullptr};
    t2 = Clock::now();
    GDALDataset* out = GetGDALDriverManager()->GetDriverByName("AAIGrid")->CreateCopy(
        theirs.c_str(), mem, FALSE, const_cast<char**>(opts), nullptr, nullptr);
    // Closing flushes the file, so it belongs inside the timed span.
    GDALClose(out);
    auto t3 = Clock::now();
    GDALClose(mem);
    row(".asc write", seconds(t0, t1), seconds(t2, t3), "GDAL AAIGrid");

    Ko_DiffData back;
    back.diffpath = ours;
    t0 = Clock::now();
    back.ReadVz();
    t1 = Clock::now();
    std::vector<float> gdalValues(size_t(side) * side);
    GDALDataset* in = static_cast<GDALDataset*>(GDALOpen(ours.c_str(), GA_ReadOnly));
    if (!in || in->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, side, side, gdalValues.data(), side, side, GDT_Float32,
                                              0, 0) != CE_None)
        return 2;
    GDALClose(in);
    t2 = Clock::now();
    row(".asc read (our file)", seconds(t0, t1), seconds(t1, t2), "GDAL AAIGrid");
    // Both arrays were parsed from ours.asc, so this compares the two readers, not the file with
    // the grid in memory.
    std::printf("read back equal: %s\n", back.values == gdalValues ? "yes" : "NO");
    return back.values == gdalValues && marked == s["marked"].toInt() ? 0 : 1;
}
