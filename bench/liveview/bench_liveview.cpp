// The station's live view at 1080p25: the simulated camera sends a 1920x1080
// H.264 clip over its TCP video link, the view (VideoWidget) decodes it
// through Reelview and shows every picture in its label on the GUI thread.
// Measured: this process's CPU seconds per picture shown, beside
// "ffmpeg -threads 1 -i clip -vf scale=WxH -pix_fmt bgra -f null -" on the
// same clip, scaled to the picture the view showed (the decode and scale
// floor); then resident memory every 15 s over minutes of live play,
// one camera connection after another (each renewal through the view's own
// request for a new socket).
//
//   bench_liveview [--seconds N] [--rounds R] [--minutes M] [--view WxH] [--source camera|rtp] [--work DIR]
#include "loopback.h"
#include "videocam.h"
#include "videowidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMap>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// CPU seconds of each thread of this process so far, by thread id (in the
// order the threads were made).
QMap<QString, double> threadSeconds()
{
    QMap<QString, double> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + tid + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = f.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' '); // fields from the state on
        if (fields.size() > 12)
            out[QStringLiteral("%1 ").arg(tid, 7) + line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1)] =
                (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return out;
}

double residentMB()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Runs the event loop for ms (sleeping between events, as the station does).
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(qMax(ms, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int seconds = 20, minutes = 3, rounds = 1, viewW = 1920, viewH = 1080;
    bool rtp = false; // the same clip as RTP on UDP (ffmpeg) instead of the camera's TCP link
    QString work = "/tmp/bench_liveview";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--seconds")
            seconds = args[i + 1].toInt();
        else if (args[i] == "--rounds")
            rounds = qMax(1, args[i + 1].toInt());
        else if (args[i] == "--minutes")
            minutes = args[i + 1].toInt();
        else if (args[i] == "--source")
            rtp = args[i + 1] == "rtp";
        else if (args[i] == "--work")
            work = args[i + 1];
        else if (args[i] == "--view") {
            viewW = args[i + 1].section('x', 0, 0).toInt();
            viewH = args[i + 1].section('x', 1, 1).toInt();
        }
    }
    QDir().mkpath(work);
    const int frames = seconds * 25;
    const QString clip = work + "/clip1080.mkv";
    printf("making %s (1920x1080, %d frames at 25/s)\n", qPrintable(clip), frames);
    fflush(stdout);
    if (!videocam::makeClip(clip, 1920, 1080, frames, 25, 50))
        return 1;

    VideoWidget view;
    view.setFixedSize(viewW, viewH);
    view.show();
    spin(500);
    int port = 0;
    const int listener = loopback::bindFree(SOCK_STREAM, &port);
    int socketVar = -1;
    std::unique_ptr<videocam::Peer> camera;
    auto nextCamera = [&]() -> bool {
        camera = videocam::startCamera(clip, port);
        socketVar = loopback::acceptWithin(listener, 10000);
        return socketVar >= 0;
    };

    // CPU per picture shown: one pass of the clip in real time. The camera
    // script runs in its own process, so only the view's work is counted.
    // Then the peer on the same clip; ours and the peer's take turns for
    // --rounds rounds (the machine's load drifts).
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        const int shownBefore = view.framesShown();
        const double before = cpuSeconds(RUSAGE_SELF);
        const QMap<QString, double> threadsBefore = threadSeconds();
        if (rtp) {
            const int udp = videocam::freeUdpPort();
            if (view.playVideo(QStringLiteral("rtp://127.0.0.1:%1").arg(udp)) != 0)
                return 1;
            camera = videocam::startRtpSender(clip, udp);
        } else if (!nextCamera() || view.playVideo(&socketVar) != 0) {
            return 1;
        }
        // The clip plays in real time; the GUI thread keeps working. The
        // player's threads end with the stream: their figures are read
        // every half second while they run.
        QMap<QString, double> threadsAfter;
        // The picture's size is read while it plays: once the stream has
        // ended, the view's next check clears its label.
        QSize picture;
        auto readThreads = [&] {
            const QMap<QString, double> now = threadSeconds();
            for (auto t = now.cbegin(); t != now.cend(); ++t)
                threadsAfter[t.key()] = t.value();
            const QSize shownSize = view.label()->pixmap(Qt::ReturnByValue).size();
            if (!shownSize.isEmpty())
                picture = shownSize;
        };
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, readThreads);
        sample.start(500);
        spin(seconds * 1000 + 3000);
        sample.stop();
        readThreads();
        camera->finish(30000);
        const int shown = view.framesShown() - shownBefore;
        const double cpu = cpuSeconds(RUSAGE_SELF) - before;
        view.stopVideo();
        if (socketVar >= 0)
            ::close(socketVar);

        // The peer: the same clip decoded on one thread and scaled to the
        // picture the view showed (bilinear, BGRA, as the player does).
        const QString scale =
            QStringLiteral("scale=%1:%2:flags=bilinear").arg(picture.width()).arg(picture.height());
        const double ffBefore = cpuSeconds(RUSAGE_CHILDREN);
        if (!videocam::run("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i",
                                      clip, "-vf", scale, "-pix_fmt", "bgra", "-f", "null", "-"},
                           600000))
            return 1;
        const double ffCpu = cpuSeconds(RUSAGE_CHILDREN) - ffBefore;

        printf("\nround %d\n%-62s %7s %8s %12s\n", round, "1080p25 H.264", "frames", "CPU s", "CPU ms/frame");
        printf("%-62s %7d %8.3f %12.3f\n",
               qPrintable(QStringLiteral("ffmpeg -threads 1 -i clip -vf %1 -pix_fmt bgra").arg(scale)), frames,
               ffCpu, 1000 * ffCpu / frames);
        printf("%-62s %7d %8.3f %12.3f\n",
               qPrintable(QString("live view %1x%2: %3 -> decode -> label")
                              .arg(viewW).arg(viewH).arg(rtp ? "RTP/UDP" : "camera link")), shown, cpu,
               shown ? 1000 * cpu / shown : 0.0);
        if (shown) {
            ratios.push_back((cpu / shown) / (ffCpu / frames));
            printf("ratio live view / ffmpeg (CPU per frame): %.2f\n", ratios.back());
        }
        printf("by thread (CPU ms per picture shown; the first is the GUI thread, the last two the receive and decode threads):\n");
        for (auto t = threadsAfter.cbegin(); t != threadsAfter.cend(); ++t) {
            const double ms = 1000 * (t.value() - threadsBefore.value(t.key())) / qMax(shown, 1);
            if (ms >= 0.05)
                printf("  %-40s %8.3f\n", qPrintable(t.key()), ms);
        }
        fflush(stdout);
    }
    if (ratios.size() > 1) {
        std::sort(ratios.begin(), ratios.end());
        printf("\nratios of %zu rounds: %.2f to %.2f, median %.2f\n", ratios.size(), ratios.front(), ratios.back(),
               ratios[ratios.size() / 2]);
    }

    if (minutes > 0) {
        printf("\nresident memory during %d min of live play (a new camera connection per pass):\n", minutes);
        QObject::connect(&view, &VideoWidget::signal_updateSocket, [&] {
            ::close(socketVar);
            if (nextCamera()) {
                view.stopVideo();
                view.playVideo(&socketVar);
            }
        });
        if (!nextCamera() || view.playVideo(&socketVar) != 0)
            return 1;
        QElapsedTimer t;
        t.start();
        for (int s = 0; s <= minutes * 60; s += 15) {
            spin(int(s * 1000 - t.elapsed()));
            printf("  t=%4ds  RSS %7.1f MB  pictures %d\n", s, residentMB(), view.framesShown());
            fflush(stdout);
        }
        view.stopVideo();
    }
    ::close(listener);
    return 0;
}
