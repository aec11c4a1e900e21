// Atlasdemo's tile download from its button beside a sequential curl loop
// over the same tiles: the page reports a polygon, "下载离线地图" fetches its
// tiles from the loopback tile server until the label reads "下载完成:N/N";
// then curl fetches the same URLs one after the other, one process a tile
// (as webmap_download_bench does), and one curl process fetches them all.
//
//   testing/run-with-display.sh build/bin/atlasdemo_download_bench [tiles per side = 20] [rounds = 3] >/dev/null
#include "loghandler.h"
#include "mainwindow.h"
#include "tileserverpeer.h"

#include <webatlas/mapdownload.h>
#include <webatlas/qbrowser.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times the program's own download against two curl runs over identical URLs. The set-up order
// matters: the tile server starts first, its address goes into a settings file named in the
// environment, and only then is the window built and the page given a polygon. Each round clicks
// the button, pumps events until the label reports the end, then reads the server's request log to
// learn which tiles were fetched and in what order. That list feeds both curl runs, so the three
// timings cover the same work, and medians over the rounds are printed.
QVariant evalJs(QWebEngineView* view, const QString& js)
{
    QVariant result;
    QEventLoop loop;
    view->page()->runJavaScript(js, [&](const QVariant& v) {
        result = v;
        loop.quit();
    });
    // Bounds the wait for an answer from the page. With none in five seconds the result stays an
    // invalid QVariant, whose toBool() is false, so the readiness check in main simply asks again.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// Tests the condition before the clock, so one that already holds returns true at once. The time
// limit is checked only between calls of done, which may itself run an event loop for a while, so
// the wait can last longer than ms. Events are pumped here because the page and the download need
// the GUI thread's loop to make progress.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Keeps the relative path of each file: from/a/b.js becomes to/a/b.js. The folder is made first
// because QFile::copy creates none, and copy does not replace a file that exists.
void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

// A file that cannot be opened counts as no lines. Empty parts are dropped so that the final
// newline adds none: "a\nb\n" gives 2, which main relies on when it uses the count as an offset
// into the log.
QStringList lines(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                       : QStringList();
}

// Takes a copy, so the caller's order of rounds is kept. The list must not be empty; an even count
// gives the upper middle value, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // This attribute and the Chromium flags below only take effect when set before the application
    // and the web engine start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, so the box has at least one tile
    // and median at least one round.
    const int side = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 20;
    const int rounds = argc > 2 ? std::max(1, QString(argv[2]).toInt()) : 3;

    QTemporaryDir tmp;
    // The program's log as it writes it: a line a message in its file and on
    // standard output (send that to /dev/null).
    LogHandler log;
    log.installMessageHandler(tmp.path() + "/log.txt");
    copyTree(QCoreApplication::applicationDirPath() + "/config", tmp.path() + "/config");
    const QString requests = tmp.path() + "/requests.txt";
    TileServerPeer server;
    if (!server.start(tmp.path(), {"--log", requests})) {
        std::fprintf(stderr, "cannot start the tile server\n");
        return 1;
    }
    const QString ini = tmp.path() + "/webatlas.ini";
    {
        // The inner block closes the file, which flushes it, before its path is handed on. The
        // single arg call replaces every %1 with the server's address and leaves {n} in place.
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(QString("[tiles]\npatternA=%1/a{n}\npatternB=%1/b{n}\npatternC=%1/c{n}\npatternD=%1/d{n}\n"
                        "askAboveTiles=1000000\n")
                    .arg(server.url())
                    .toUtf8());
    }
    qputenv("WEBATLAS_SETTINGS", ini.toLocal8Bit());

    // A box of side x side street tiles at level 16 near the map centre.
    const int zoom = 16;
    const QPoint first = Webatlas::lngLatToTileBaiDu(121.30, 31.10, zoom);
    // Each pass moves by the remaining tile difference times a rough tile size in degrees. For a
    // target 19 tiles east the first step is 19 * 0.004 = 0.076 degrees; once the point lies in
    // the wanted tile the difference is 0 and it stays put.
    auto corner = [&](int tx, int ty) {
        // The middle of tile (tx, ty), found by stepping over the level's tiles.
        double lng = 121.30, lat = 31.10;
        for (int i = 0; i < 60; ++i) {
            const QPoint t = Webatlas::lngLatToTileBaiDu(lng, lat, zoom);
            lng += (tx - t.x()) * 0.004;
            lat += (ty - t.y()) * 0.0034;
        }
        return QString("%1,%2").arg(lng, 0, 'f', 6).arg(lat, 0, 'f', 6);
    };
    const QString lb = corner(first.x(), first.y());
    // Both end tiles belong to the box, hence the minus 1: a side of 20 ends 19 tiles further on
    // and covers 400 tiles.
    const QString rt = corner(first.x() + side - 1, first.y() + side - 1);

    const QString pageFolder = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(tmp.path() + "/config");
    MainWindow window(nullptr, pageFolder);
    bool loaded = false;
    // Connected before the window is shown, so that the end of the page load is not missed.
    QObject::connect(&window.map(), &Webatlas::signalPageLoadFinished, [&](bool ok) { loaded = ok; });
    window.show();
    QWebEngineView* view = window.map().getQBrowser()->view();
    // The script check runs only after the load has been reported, and waits for the page's
    // function and map object, which the call below needs.
    if (!waitFor([&] { return loaded; }, 60000) ||
        !waitFor([&] { return evalJs(view, "typeof receiveData === 'function' && typeof map === 'object'").toBool(); },
                 30000)) {
        std::fprintf(stderr, "the map page did not load\n");
        return 1;
    }
    evalJs(view, QString("receiveData('overlaycomplete', ['%1,0,0', '%2,0,0', '%2,%1'])").arg(lb, rt));
    window.form()->spinBox_2->setValue(zoom);
    QToolButton* download = window.form()->toolButton_7;

    // Used only to build URLs. It gets the same four patterns in the same order as the settings
    // file.
    MapDownload urls;
    urls.setHostPatterns({server.url() + "/a{n}", server.url() + "/b{n}", server.url() + "/c{n}",
                          server.url() + "/d{n}"});
    std::vector<double> ours, peer, single;
    int tiles = 0;
    for (int r = 0; r < rounds; ++r) {
        // Starts the round without the tiles saved by the one before.
        QDir(window.tileFolder()).removeRecursively();
        // The log grows through the whole run and also records curl's requests, so this offset
        // marks where the round's own download begins.
        const int before = int(lines(requests).size());
        // Without this the finished text of the last round would end the wait below immediately.
        window.form()->label_3->clear();
        QElapsedTimer t;
        t.start();
        download->click();
        if (!waitFor([&] { return window.form()->label_3->text().startsWith(QStringLiteral("下载完成")); }, 600000)) {
            std::fprintf(stderr, "the download did not end: %s\n", qPrintable(window.form()->label_3->text()));
            return 1;
        }
        ours.push_back(t.nsecsElapsed() / 1e9);
        // The text after the slash is the total: "下载完成:400/400" gives 400.
        tiles = window.form()->label_3->text().section('/', 1).toInt();

        // The same tiles, in the same order, by curl.
        QStringList list;
        for (const QString& line : lines(requests).mid(before)) {
            const QStringList f = line.split(' ');
            if (f.size() >= 4)
                list << urls.slotOnGetUrl(0, f[1].toInt(), f[2].toInt(), f[3].toInt());
        }
        QFile file(tmp.path() + "/urls.txt");
        file.open(QIODevice::WriteOnly);
        // The closing newline matters: the shell's read reports failure on an unterminated last
        // line, and the loop would skip that tile.
        file.write(list.join('\n').toUtf8() + "\n");
        file.close();
        QDir(tmp.path() + "/curl").removeRecursively();
        QDir().mkpath(tmp.path() + "/curl");
        QProcess curl;
        curl.setWorkingDirectory(tmp.path() + "/curl");
        t.restart();
        // With -f an HTTP error makes curl fail, which ends the loop with exit code 1. Starting
        // bash and each curl is part of the measured time.
        curl.start("/bin/bash", {"-c", "n=0; while read -r u; do n=$((n+1)); curl -s -f -o \"$n.jpg\" \"$u\" || exit 1; "
                                       "done < ../urls.txt"});
        curl.waitForFinished(-1);
        peer.push_back(t.nsecsElapsed() / 1e9);

        // And by one curl process that keeps its connections (no start-up a tile).
        QString config;
        // Each tile gets a url and output pair. The "one-" prefix keeps these files apart from the
        // loop's "1.jpg" in the same folder.
        for (int i = 0; i < list.size(); ++i)
            config += QString("url = \"%1\"\noutput = \"one-%2.jpg\"\n").arg(list[i]).arg(i + 1);
        QFile cfg(tmp.path() + "/curl.cfg");
        cfg.open(QIODevice::WriteOnly);
        cfg.write(config.toUtf8());
        cfg.close();
        QProcess one;
        one.setWorkingDirectory(tmp.path() + "/curl");
        t.restart();
        one.start("curl", {"-s", "-f", "-K", "../curl.cfg"});
        one.waitForFinished(-1);
        single.push_back(t.nsecsElapsed() / 1e9);
        if (one.exitCode() != 0)
            std::fprintf(stderr, "one curl: exit %d\n", one.exitCode());
        // A mismatch is only reported; the round's times still enter the medians, so look for this
        // line before trusting a ratio.
        if (curl.exitCode() != 0 || list.size() != tiles)
            std::fprintf(stderr, "curl loop: exit %d, %lld URLs for %d tiles\n", curl.exitCode(),
                         static_cast<long long>(list.size()), tiles);
    }
    // The figures go to standard error because the program's log fills standard output.
    std::fprintf(stderr, "%d tiles (label %s), median of %d rounds, loopback server %s\n", tiles,
                 qPrintable(window.form()->label_3->text()), rounds, qPrintable(server.url()));
    std::fprintf(stderr, "%-30s %8.3f s  %8.1f tiles/s\n", "Atlasdemo 下载离线地图", median(ours),
                 tiles / median(ours));
    std::fprintf(stderr, "%-30s %8.3f s  %8.1f tiles/s\n", "sequential curl loop", median(peer),
                 tiles / median(peer));
    std::fprintf(stderr, "%-30s %8.3f s  %8.1f tiles/s\n", "one curl for all tiles", median(single),
                 tiles / median(single));
    // Below 1 the program was faster: 2 s against 4 s gives 0.5.
    std::fprintf(stderr, "ratio (time): %.3f beside the curl loop, %.3f beside one curl\n", median(ours) / median(peer),
                 median(ours) / median(single));
    return 0;
}
