// Board radiance of a 1080 x 1280 four-band capture: the calibration page's
// computation (band read and corrected sums over the board rectangle, the
// calibration already read) beside NumPy doing the same sums on the same
// files. Best of N runs; seconds for the four bands.
#include "boardradiance.h"
#include "skylookprocessing/bandcalibration.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

namespace {

// Runs python3 with args and blocks until it ends. With out, the child's standard output is
// captured and trimmed, even when the run fails; without it, the child writes straight to this
// program's own streams.
bool run(const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    p.start("/usr/bin/python3", args);
    // The limit is ten minutes. waitForFinished is also false when the process could not start, so
    // the exit code counts only for a run that ended.
    const bool ok = p.waitForFinished(600000) && p.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 and is raised to 1, so best always comes from a real pass.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString dir = QDir::temp().filePath("boardradiance_bench");
    // An existing folder is reused as it stands; delete it after changing these arguments, or the
    // old images are measured.
    if (!QDir(dir).exists()
        && !run({BOARD_FIXTURE_SCRIPT, "bands", dir, "--dn", "random", "--poly", "1,1e-4,2e-6,-1e-9,0,0,0", "--cal",
                 "1.05,0.51,0.01", "--exposure", "0.0021", "--gain", "1.02", "--black", "1088"})) {
        fprintf(stderr, "fixture failed\n");
        return 1;
    }
    QStringList paths;
    for (const char* tag : {"555nm", "660nm", "720nm", "840nm"})
        paths << QStringLiteral("%1/IMG_0001_%2.tif").arg(dir, tag);
    // Read before any timing starts; cal[k] belongs to paths[k].
    skyproc::BandCalibration cal[4];
    for (int k = 0; k < 4; ++k)
        if (!skyproc::readBandCalibration(paths[k], cal[k])) {
            fprintf(stderr, "no calibration in %s\n", qPrintable(paths[k]));
            return 1;
        }

    // Corners are inclusive: 400 to 699 is 300 pixels. arg repeats rect for the script, so change
    // both together.
    struct Region {
        const char* name;
        boardradiance::BoardRect rect;
        QString arg;
    } regions[] = {{"whole image", {0, 0, 1079, 1279}, "0,0,1079,1279"},
                   {"board 300x300", {400, 500, 699, 799}, "400,500,699,799"}};
    printf("board radiance, 4 bands of 1080 x 1280, best of %d\n", n);
    for (const Region& r : regions) {
        double best = 1e9, sum = 0;
        for (int i = 0; i < n; ++i) {
            QElapsedTimer t;
            t.start();
            // Reset on each pass, so the printed sum is that of one pass and does not grow with n.
            sum = 0;
            for (int k = 0; k < 4; ++k) {
                double mean = 0;
                boardradiance::getHawkAreaDNAndLValue(r.rect, paths[k], cal[k], mean);
                sum += mean;
            }
            best = std::min(best, t.nsecsElapsed() / 1e9);
        }
        QString numpy;
        if (!run({BOARD_NUMPY_SCRIPT, QString::number(n), r.arg, paths.join(',')}, &numpy)) {
            fprintf(stderr, "numpy side failed\n");
            return 1;
        }
        // The script's first word is its time in seconds; the second, its sum, is printed as text
        // with the digits it wrote.
        const QStringList parts = numpy.split(' ');
        const double theirs = parts.value(0).toDouble();
        printf("%-14s ours %.4f s  numpy %.4f s  ratio %.2f  (sum of means ours %.9g, numpy %s)\n", r.name, best,
               theirs, best / theirs, sum, qPrintable(parts.value(1)));
    }
    return 0;
}
