// Tile download speed from a loopback tile server: the widget's downloader
// beside a sequential curl loop over the same URLs.
#include "webatlas/mapdownload.h"
#include "tileserverpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

// Both timed parts run one after the other in this process against the same server, so the second
// finds whatever the first left warm.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // With the default 20 the run covers 20 x 20 = 400 tiles.
    const int side = argc > 1 ? QString(argv[1]).toInt() : 20; // side x side tiles
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/config");

    TileServerPeer server;
    if (!server.start(tmp.path())) {
        std::fprintf(stderr, "cannot start the tile server\n");
        return 1;
    }
    MapDownload download;
    download.setHostPatterns({server.url() + "/a{n}", server.url() + "/b{n}", server.url() + "/c{n}",
                              server.url() + "/d{n}"});
    int tiles = 0, failed = 0;
    QStringList urls;
    // The slot gathers the URLs as the downloader reports them, and the curl loop later reads that
    // same list. The lambda has no context object, so Qt calls it directly in the thread that
    // emits the signal.
    QObject::connect(&download, &MapDownload::signalFinsh, [&](QString url, QString, int, int, bool error) {
        ++tiles;
        failed += error;
        urls << url;
    });

    const int x0 = 50600, y0 = 18840, zoom = 18;
    QElapsedTimer t;
    t.start();
    download.slotOnStart();
    // The ranges end at side - 1 past their start: for side 20, x runs from 50600 to 50619 and y
    // from 18840 to 18859.
    download.slotOnDownloadBaiDu(tmp.path() + "/tile", 0, x0, x0 + side - 1, y0, y0 + side - 1, zoom);
    const double ours = t.elapsed() / 1000.0;

    QFile list(tmp.path() + "/urls.txt");
    list.open(QIODevice::WriteOnly);
    // The last newline matters: the shell's read returns false on an unterminated line, and the
    // loop would leave out the last URL.
    list.write(urls.join('\n').toUtf8() + "\n");
    list.close();
    QDir().mkpath(tmp.path() + "/curl");
    // The clock restarts only now, so writing the list is not counted, while starting bash is.
    t.restart();
    QProcess curl;
    curl.setWorkingDirectory(tmp.path() + "/curl");
    curl.start("/bin/bash", {"-c", "n=0; while read -r u; do n=$((n+1)); curl -s -o \"$n.jpg\" \"$u\" || exit 1; "
                                   "done < ../urls.txt"});
    // -1 lifts QProcess's default limit of 30 seconds, which would cut a long run short.
    curl.waitForFinished(-1);
    const double theirs = t.elapsed() / 1000.0;

    std::printf("tiles: %d (failed %d), loopback server %s\n", tiles, failed, qPrintable(server.url()));
    std::printf("%-28s %8.3f s  %8.1f tiles/s\n", "Webatlas MapDownload", ours, tiles / ours);
    std::printf("%-28s %8.3f s  %8.1f tiles/s%s\n", "sequential curl loop", theirs, tiles / theirs,
                curl.exitCode() == 0 ? "" : "  (curl failed)");
    return 0;
}
