// Times the processing products on one 1080 x 1280 four-band capture beside
// the well-known tools: gdal_calc.py for the NDVI and custom formula
// products, OpenCV's warpPerspective (Python) for the band warp.
#include "skylookprocessing/bandwarp.h"
#include "skylookprocessing/indexcalculation.h"
#include "skylookprocessing/processingpaths.h"
#include "skylookprocessing/vegetationcoverage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>


#include <cstdio>
#include <vector>

namespace {

const char kPython[] = "/usr/bin/python3";

// Returns wall seconds for one whole child process. The clock starts before the QProcess exists
// and stops before its output is read, so launch, interpreter start-up and exit all count. Passing
// -1 lifts QProcess's default 30 s limit. With out set, the caller also gets what the program
// printed, which is how the warp script hands back its own inner timing.
double runTimed(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return s;
}

QVariantMap task(const QString& dir, const QStringList& names)
{
    // A 3 x 3 matrix read row by row. Its last row is 0 0 1, so there is no perspective divide:
    // (1000, 1000) goes to (1000 + 1 + 2.5, -1 + 1000 - 1.5) = (1003.5, 997.5). The list carries
    // it three times for the four bands. The same nine numbers are repeated in main for the
    // single-band warps and as text for the Python script; change them together or the tools time
    // different work.
    const QVariantList h{1.0, 0.001, 2.5, -0.001, 1.0, -1.5, 0.0, 0.0, 1.0};
    return QVariantMap{{"id", 0},
                       {"name", "bench"},
                       {"cameraSN", "CA01"},
                       {"output", dir + "/out"},
                       {"colorIndex", 5},
                       {"originalPath", dir},
                       {"pathList", names},
                       {"radianceList", QVariantList{20000.0, 20000.0, 20000.0, 20000.0}},
                       {"refList", QVariantList{0.5, 0.5, 0.5, 0.5}},
                       {"regList", QVariantList{h, h, h}},
                       {"greyBoardComputeOrNot", 1}};
}

void row(const char* what, double ours, double theirs, const char* tool)
{
    // The ratio is ours over theirs, so below 1 means this code was faster: 0.5 s against 2 s
    // prints 0.25.
    std::printf("%-34s %8.4f s   %-30s %8.4f s   ratio %.2f\n", what, ours, tool, theirs, ours / theirs);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number; the floor of 1 makes sure each minimum below gets
    // at least one measurement.
    const int repeat = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // Removes the capture and all outputs when main returns, so results are left only in the
    // printed table.
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/capture";
    QDir().mkpath(dir + "/out");
    skyproc::setBaseFolder(tmp.path());
    std::printf("making a 1080 x 1280 four-band capture ...\n");
    runTimed(kPython, {SKYPROC_FIXTURE_SCRIPT, "capture", dir, "--width", "1080", "--height", "1280"});
    // Sorting by name fixes which file is which band, since the code below picks bands by
    // position. QDir::Files keeps the out folder from being listed.
    const QStringList names = QDir(dir).entryList({"*nm.tif"}, QDir::Files, QDir::Name);
    if (names.size() != 4) {
        std::fprintf(stderr, "fixture failed\n");
        return 1;
    }
    // Band numbers count from 1 and the list from 0, hence b2 is names[1].
    const QString b2 = dir + "/" + names[1], b3 = dir + "/" + names[2], b4 = dir + "/" + names[3];
    // Must stay the same expression as the second gdal_calc.py call, where A is b4, B is b2 and C
    // is b3.
    const QString formula = "(b4-b2)/(b4+b2)+0.5*b3";

    // Starting values in seconds, far above a real run, so the first round replaces them. Keeping
    // the minimum drops rounds slowed by other load or a cold file cache.
    double ndvi = 1e9, custom = 1e9, warp = 1e9, calcNdvi = 1e9, calcCustom = 1e9, cvWarp = 1e9, cvWarpCall = 1e9;
    double warpCore = 1e9;
    for (int i = 0; i < repeat; ++i) {
        // NDVI product: registration, calibration, index raster and image.
        {
            // A new worker each round, built before its timer starts so that construction is not
            // measured. The slot is called directly, so it runs on this thread and the clock is
            // read after it returns.
            CVegetationCoverageThread worker;
            worker.setRunFlag(0);
            QVariantMap t = task(dir, names);
            t["indexType"] = 0;
            QElapsedTimer timer;
            timer.start();
            worker.slotOnNDVIAndGNDVIAndNDWI(t);
            ndvi = std::min(ndvi, timer.nsecsElapsed() / 1e9);
        }
        // Custom formula product (index GeoTIFF, render GeoTIFF, JPEG).
        {
            CIndexCalculationThreadUnit worker;
            QVariantMap t = task(dir, names);
            t["list"] = QStringList{"BENCH", formula};
            worker.setComputeParam(t);
            QElapsedTimer timer;
            timer.start();
            worker.slotOnRunIndexCalculation();
            custom = std::min(custom, timer.nsecsElapsed() / 1e9);
        }
        // The cast to float comes before the subtraction because unsigned 16-bit samples would
        // wrap: 100 - 300 would become 65336 instead of -200.
        calcNdvi = std::min(calcNdvi, runTimed("gdal_calc.py", {"--quiet", "--overwrite", "-A", b4, "-B", b2, "--type=Float32",
                                                                "--outfile=" + dir + "/out/calc_ndvi.tif",
                                                                "--calc=(A.astype(float)-B)/(A.astype(float)+B)"}));
        calcCustom = std::min(calcCustom, runTimed("gdal_calc.py", {"--quiet", "--overwrite", "-A", b4, "-B", b2, "-C", b3,
                                                                    "--type=Float32", "--outfile=" + dir + "/out/calc_custom.tif",
                                                                    "--calc=(A.astype(float)-B)/(A.astype(float)+B)+0.5*C"}));
        // Warp of one band: the file-to-file step and the in-memory core.
        const QList<double> h{1.0, 0.001, 2.5, -0.001, 1.0, -1.5, 0.0, 0.0, 1.0};
        QElapsedTimer timer;
        timer.start();
        skyproc::warpBandImage(b2, dir + "/out/warp.tif", h);
        warp = std::min(warp, timer.nsecsElapsed() / 1e9);
        {
            // The zero-filled source is allocated before the clock restarts. The output vector
            // goes in empty, so sizing it belongs to the timed call.
            std::vector<uint16_t> src(1080 * 1280), out;
            timer.restart();
            skyproc::warpRaster(src.data(), 1080, 1280, h, out);
            warpCore = std::min(warpCore, timer.nsecsElapsed() / 1e9);
        }
        QString inner;
        // One run gives two figures: runTimed returns the time of the whole process, and inner
        // receives the seconds the script prints for itself.
        cvWarp = std::min(cvWarp, runTimed(kPython, {SKYPROC_BENCH_WARP_SCRIPT, b2, dir + "/out/cvwarp.tif",
                                                     "1,0.001,2.5,-0.001,1,-1.5,0,0,1", "1"}, &inner));
        cvWarpCall = std::min(cvWarpCall, inner.toDouble());
    }
    std::printf("\nbest of %d runs, one 1080 x 1280 four-band capture\n", repeat);
    // Each row pairs figures of like scope: whole process against full product, then file to file,
    // then the bare warp on both sides.
    row("NDVI product (full run)", ndvi, calcNdvi, "gdal_calc.py NDVI");
    row("custom formula product (full run)", custom, calcCustom, "gdal_calc.py same formula");
    row("band warp, file to file", warp, cvWarp, "python cv2.warpPerspective");
    row("band warp, in memory", warpCore, cvWarpCall, "cv2.warpPerspective call");
    std::printf("\nThe full runs also register, calibrate and render; gdal_calc.py and the\n"
                "Python warp include their interpreter start-up.\n");
    return 0;
}
