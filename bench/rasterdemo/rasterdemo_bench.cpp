// The host's own cost: Rasterdemo's "OverLappImageMosic" (fnTilestitch on a
// worker thread, every status message answered on the window's thread)
// beside the tilestitch program on the same folder of drone tiles.
//
//   build/bin/rasterdemo_bench [tiles per side = 4] [work folder = /tmp/rasterdemo_bench] [rounds = 3]
#include "mainwindow.h"
#include "notice.h"
#include "workers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// arg() replaces only the lowest-numbered marker, so its single call fills %1 and leaves %04d for
// Python. Centres lie 12 m and 9 m apart, which at 0.05 m per pixel is 240 and 180 pixels, the
// same amounts the scene grows by per tile; n = 4 gives 1360 x 1020 pixels and 16 tiles. The angle
// 10 + 7k goes both into the picture and into its tags, and the two must agree.
const char* const kScene = R"(
import sys, os
sys.path.insert(0, '%1')
import aerialscene as a
n, D = int(sys.argv[1]), sys.argv[2]
zone, west, north, gsd = 50, 500000.0, 4000000.0, 0.05
img = a.ortho(400 + 240 * n, 300 + 180 * n, 5)
os.makedirs(D + '/in', exist_ok=True)
centres = [(west + 15.0 + 12.0 * i, north - 12.0 - 9.0 * j) for j in range(n) for i in range(n)]
tags = []
for k, ((ec, nc), (lon, lat)) in enumerate(zip(centres, a.utm_to_lonlat(centres, zone, False))):
    p = D + '/in/DJI_%04d.JPG' % (k + 1)
    a.write_jpeg(p, a.overlay_tile(img, gsd, west, north, ec, nc, 10.0 + 7.0 * k, 500, 400, 0.05))
    tags.append((p, lon, lat, 80.0, 10.0 + 7.0 * k, -89.5, 0.2, 4.5))
a.tag_images(tags)
)";

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value, which the
// floor on rounds ensures. For an even count it returns the upper middle one: the third of four.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const QString dir = argc > 2 ? argv[2] : "/tmp/rasterdemo_bench";
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    // Deletes everything in the work folder, so that tiles from an earlier, larger run do not join
    // this one. Name a folder that holds nothing else.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    {
        // The stream is a temporary that closes at the end of the statement, so the script is
        // fully on disk before Python starts.
        std::ofstream(QString(dir + "/scene.py").toStdString()) << QString(kScene).arg(AERIALSCENE_DIR).toStdString();
        QProcess py;
        py.start("/usr/bin/python3", {dir + "/scene.py", QString::number(n), dir});
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            std::fprintf(stderr, "scene: %s\n", py.readAllStandardError().constData());
            return 1;
        }
    }
    const double wait = 0.02; // ten idle polls end each run: 0.2 s in both
    // The input folder, both pixel sizes and the wait must match the arguments given to tilestitch
    // below, or the two sides do different work.
    std::ofstream(QString(dir + "/fnTilestitch.cfg").toStdString())
        << "str_ImageInputFolder " << (dir + "/in").toStdString() << "\nstr_ImageSavePath "
        << (dir + "/ours.tif").toStdString()
        << "\nImgSrc_GSD 0.05\nImgDest_GSD 0.1\nstr_Yaw drone-dji:FlightYawDegree\n"
           "str_Pitch drone-dji:GimbalPitchDegree\nstr_Roll drone-dji:GimbalRollDegree\nmax_pitch 5\nmax_roll 5\n"
           "d_TimeSecond "
        << wait << "\n";

    rasterdemo::installLibraryMessageBoxes();
    rasterdemo::MainWindow window;
    // Points the window at the folder where fnTilestitch.cfg was just written.
    window.m_strAppDir = dir;
    std::vector<double> ours, peer;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        window.ui->action("actionOverLapp")->trigger();
        // Events must keep running here: the worker's status messages are answered on this thread,
        // and a plain blocking wait would leave them unanswered. The call does not sleep when
        // nothing is pending, so the end of the thread is noticed promptly.
        while (!window.m_pImageThread->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ours.push_back(t.nsecsElapsed() / 1e9);

        QProcess tool;
        // The clock restarts before the launch, so the peer's time includes process start-up,
        // while the window was built before its own clock began.
        t.restart();
        tool.start(QCoreApplication::applicationDirPath() + "/tilestitch",
                   {"overlay", dir + "/in", dir + "/peer.tif", "--src-gsd", "0.05", "--gsd", "0.1", "--wait",
                    QString::number(wait)});
        tool.waitForFinished(600000);
        peer.push_back(t.nsecsElapsed() / 1e9);
        if (tool.exitCode() != 0)
            std::fprintf(stderr, "tilestitch: exit %d\n%s\n", tool.exitCode(), tool.readAllStandardError().constData());
    }
    // A ratio of 1.05 means the host took 5 % longer than the program alone.
    std::fprintf(stderr, "%d tiles, median of %d rounds: Rasterdemo %.3f s, tilestitch %.3f s, ratio %.3f\n", n * n,
                 rounds, median(ours), median(peer), median(ours) / median(peer));
    return 0;
}
