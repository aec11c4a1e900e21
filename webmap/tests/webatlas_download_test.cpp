// Tile download from a loopback tile server: which tiles, in which order, into
// which files, with progress, failures, time-outs, stopping and refusals.
#include <gtest/gtest.h>

#include "webatlas/mapdownload.h"
#include "hostconditions.h"
#include "screenboxes.h"
#include "testsupport.h"
#include "tileserverpeer.h"
#include "webatlas/webatlas.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <functional>

namespace {

// The lambda runs while globals are initialised, before main can construct the application object.
// Qt wants this attribute set before that object exists; set later, it would not take effect
// reliably.
const bool kShareContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// One line of the server's log, as split up by requests().
struct Request
{
    QString kind, server;
    int x, y, z;
};

// Qt's message handler is a plain function without a context argument, so the captured texts have
// to live in a global. downloadLogged() empties it before each capture.
QStringList g_log;
// Severity and source are dropped, so the tests that filter g_log match on the text alone.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log << text;
}

// Most tests call startServer() first, which also fills in store and logFile. The slot called by
// download() returns only when the download has ended, so log, files and progress can be checked
// on the next line.
class Download : public ::testing::Test
{
protected:
    void startServer(const QStringList& extra = {})
    {
        root = suitetest::freshDir("download");
        QDir().mkpath(root + "/config");
        logFile = root + "/requests.log";
        ASSERT_TRUE(server.start(root, QStringList{"--log", logFile} + extra));
        WebatlasSettings s = atlas.settings();
        // The letters stay visible in the address path, so the log shows which pattern a request
        // was built from. {n} is left in place for the library to fill in.
        s.tileHostPatterns = QStringList{server.url() + "/a{n}", server.url() + "/b{n}", server.url() + "/c{n}",
                              server.url() + "/d{n}"};
        s.tileTimeoutMs = 3000;
        ASSERT_TRUE(atlas.setSettings(s));
        // The signal carries several kinds of message, told apart by type; only the download
        // reports are kept. Each report is stored before the hook runs, so a hook that stops the
        // download still leaves its own report in progress.
        QObject::connect(&atlas, &Webatlas::signalQBReceiveDataFromJs, [this](QString type, QVariant data) {
            if (type != "downLoad_finish")
                return;
            progress << data.toMap();
            // The hook runs in the middle of the download, which lets a test stop it or try to
            // start another between two tiles.
            if (onProgress)
                onProgress(data.toMap());
        });
        store = root + "/tile";
    }
    // The whole log is read again on each call and never reset, so counts add up within a test: 6
    // after one full download, 12 after two.
    QList<Request> requests() const
    {
        QList<Request> out;
        QFile f(logFile);
        // A log that cannot be opened counts as no requests.
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            // A line holds kind, x, y, z and server, so "street 196 73 10" plus a server name
            // gives x=196, y=73, z=10. Anything without exactly five words is skipped, such as the
            // empty piece after the last line break.
            if (w.size() == 5)
                out.push_back({w[0], w[4], w[1].toInt(), w[2].toInt(), w[3].toInt()});
        }
        return out;
    }
    // The log as the server wrote it, for a failure's message.
    QString requestLog() const
    {
        QFile f(logFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The tile list of an independent computation, in download order.
    static QList<QPoint> pythonTiles(const QString& a, const QString& b, int zoom)
    {
        // The script prints one "x,y" pair to a line. If it fails to start or prints nothing the
        // list is empty, so a test should check the expected size before relying on a comparison.
        QProcess p;
        p.start(TileServerPeer::python(), {TileServerPeer::scriptDir() + "/baidutiles.py", a, b, QString::number(zoom)});
        p.waitForFinished(20000);
        QList<QPoint> out;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> xy = line.split(',');
            if (xy.size() == 2)
                out << QPoint(xy[0].toInt(), xy[1].toInt());
        }
        return out;
    }
    // downType 0 asks for street tiles and 1 for satellite tiles. The two corners go to the slot
    // as text, so malformed ones can be passed through as well.
    void download(const QString& lb, const QString& rt, int zoom, int downType = 0)
    {
        atlas.slotOnDownLoad({{"path", store}, {"leftBottom", lb}, {"rightTop", rt}, {"mapType", 0},
                              {"downType", downType}, {"zoom", zoom}});
    }
    // The six tiles of the test rectangle at zoom 10, with what was logged meanwhile in g_log.
    void downloadLogged()
    {
        g_log.clear();
        // The handler is global to the process. The former one is put back right after the
        // download, so later messages do not land in g_log.
        const QtMessageHandler old = qInstallMessageHandler(captureLog);
        download("115.7,39.8", "116.9,40.1", 10);
        qInstallMessageHandler(old);
    }

    Webatlas atlas;
    TileServerPeer server;
    QString root, store, logFile;
    QList<QVariantMap> progress;
    std::function<void(const QVariantMap&)> onProgress;
};

TEST_F(Download, ServerListsFollowTheHostPatterns)
{
    MapDownload d;
    d.setHostPatterns({"http://a{n}.x", "http://b{n}.x", "http://c{n}.x", "http://d{n}.x"});
    const QStringList map = d.mapServers();
    // The count fits five addresses from pattern a (one with an empty {n}, then 0 to 3) plus two,
    // tile and onlinelabel, for each of b0 to b7: 5 + 8 * 2 = 21.
    ASSERT_EQ(map.size(), 21);
    EXPECT_EQ(map.mid(0, 6), QStringList({"http://a.x/tile/", "http://a0.x/tile/", "http://a1.x/tile/",
                                          "http://a2.x/tile/", "http://a3.x/tile/", "http://b0.x/tile/"}));
    EXPECT_EQ(map[6], "http://b0.x/onlinelabel/");
    EXPECT_EQ(map[20], "http://b7.x/onlinelabel/");
    const QStringList sat = d.satelliteServers();
    ASSERT_EQ(sat.size(), 16);
    // Patterns c and d alternate, with c one number ahead: c1, d0, c2 and so on. Eight such pairs
    // make the 16 entries and put d7 at index 15.
    EXPECT_EQ(sat.mid(0, 3), QStringList({"http://c1.x/it/", "http://d0.x/it/", "http://c2.x/it/"}));
    EXPECT_EQ(sat[15], "http://d7.x/it/");
    // Only the tail is compared, so the check holds whichever server is picked. Negative tile
    // numbers keep their sign.
    EXPECT_TRUE(d.slotOnGetUrl(0, -3, 7, 5).endsWith("?qt=tile&x=-3&y=7&z=5&styles=pl"));
    EXPECT_TRUE(d.slotOnGetUrl(1, 3, -7, 5).endsWith("/it/u=x=3;y=-7;z=5;v=009;type=sate&fm=46"));
    EXPECT_EQ(d.slotOnGetUrl(2, 3, 7, 5), "");
}

TEST_F(Download, FetchesExactlyTheComputedTilesInOrderIntoTheTree)
{
    startServer();
    const QString lb = "115.7,39.8", rt = "116.9,40.1";
    const QList<QPoint> want = pythonTiles(lb, rt, 10);
    // Columns 196 to 198 and rows 73 to 74 make 3 * 2 = 6 tiles. Later tests name these tiles
    // directly, so another rectangle or zoom means changing their numbers too.
    ASSERT_EQ(want.size(), 6);
    download(rt, lb, 10); // corners in either order

    const QList<Request> got = requests();
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        // Comparing index by index checks the order of the requests as well as the set.
        EXPECT_EQ(QPoint(got[i].x, got[i].y), want[i]) << "request " << i;
        EXPECT_EQ(got[i].kind, "street");
        EXPECT_EQ(got[i].z, 10);
        QFile f(QString("%1/10/%2/%3.jpg").arg(store).arg(want[i].x()).arg(want[i].y()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
        // The served picture ends with its own kind and numbers, so this shows that the file holds
        // the reply for this very tile and not that of a neighbour.
        EXPECT_TRUE(f.readAll().endsWith(QString("tile:street,%1,%2,10").arg(want[i].x()).arg(want[i].y()).toUtf8()));
    }
    ASSERT_EQ(progress.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(progress[i]["currentCount"].toInt(), i + 1);
        EXPECT_EQ(progress[i]["tileCount"].toInt(), 6);
        // Only the sixth of the six reports may carry the finish mark.
        EXPECT_EQ(progress[i]["finish"].toBool(), i == 5);
    }
}

TEST_F(Download, PercentSignsInTheStoreAndHostsStayAsWritten)
{
    startServer();
    WebatlasSettings s = atlas.settings();
    for (QString& p : s.tileHostPatterns)
        p.replace("{n}", "%1A{n}");
    ASSERT_TRUE(atlas.setSettings(s));
    // With chained arg calls the inserted "%1" would be the lowest marker left, so the next call
    // would put the column into the folder name.
    store = root + "/tile%2%1";
    const QList<QPoint> want = pythonTiles("115.7,39.8", "116.9,40.1", 10);
    download("115.7,39.8", "116.9,40.1", 10);

    const QList<Request> got = requests();
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        EXPECT_EQ(QPoint(got[i].x, got[i].y), want[i]) << "request " << i;
        EXPECT_EQ(got[i].z, 10);
        EXPECT_TRUE(got[i].server.contains("%1A")) << qPrintable(got[i].server);
        // The store is joined with + here, because passing it through arg would alter the expected
        // path in just the way this test rules out.
        EXPECT_TRUE(QFile::exists(store + QString("/10/%1/%2.jpg").arg(want[i].x()).arg(want[i].y())));
    }
    // A misread marker would show up as an oddly named folder beside the store. The request log is
    // a file, so the directory filter leaves it out.
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"config", "tile%2%1"}));
    EXPECT_EQ(atlas.failedTiles(), 0);
}

TEST_F(Download, FailedLateAndUnstorableTilesCountAsFailed)
{
    startServer({"--fail", "196,74", "--slow", "197,73", "--slow-ms", "3000"});
    WebatlasSettings s = atlas.settings();
    // The fixture's 3000 ms equals the delay of the slow tile, so the limit must be well below it
    // for the time-out to be certain.
    s.tileTimeoutMs = 400;
    ASSERT_TRUE(atlas.setSettings(s));
    // A tile whose folder cannot be made (a file stands in its place) is not stored.
    QDir().mkpath(store + "/10");
    QFile blocker(store + "/10/198");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    downloadLogged();

    // A failed tile does not end the loop: the remaining ones are still requested, including both
    // in the blocked column 198.
    EXPECT_EQ(requests().size(), 6);
    EXPECT_FALSE(QFile::exists(store + "/10/196/74.jpg"));
    EXPECT_FALSE(QFile::exists(store + "/10/197/73.jpg"));
    EXPECT_TRUE(QFile::exists(store + "/10/196/73.jpg"));
    EXPECT_TRUE(QFile::exists(store + "/10/197/74.jpg"));
    EXPECT_EQ(atlas.failedTiles(), 4); // one error, one time-out, two unstorable
    // Failed tiles are reported like stored ones, so the count still reaches the total and the
    // finish mark still comes.
    ASSERT_EQ(progress.size(), 6);
    EXPECT_TRUE(progress.last()["finish"].toBool());
    EXPECT_GE(g_log.filter("download error").size(), 4);
    // No temporary files are left behind.
    EXPECT_EQ(QDir(store + "/10/197").entryList(QDir::Files), QStringList({"74.jpg"}));
}

TEST_F(Download, StoresOnlyWholePicturesAndCutsEndlessReplies)
{
    // A reply cut short inside its chunked body, a whole reply holding a cut
    // picture, one that never ends and a page that is no picture: none of them
    // is stored as a tile.
    startServer({"--cut", "196,73", "--endless", "196,74", "--not-image", "197,73", "--truncated", "198,73"});
    WebatlasSettings s = atlas.settings();
    s.tileTimeoutMs = 5000; // the endless reply must be cut by its size, not by the clock
    ASSERT_TRUE(atlas.setSettings(s));

    downloadLogged();

    EXPECT_EQ(requests().size(), 6) << qPrintable(requestLog()) << qPrintable(g_log.join('\n'));
    for (const char* tile : {"196/73", "196/74", "197/73", "198/73"})
        EXPECT_FALSE(QFile::exists(store + "/10/" + tile + ".jpg")) << tile;
    for (const char* tile : {"197/74", "198/74"})
        EXPECT_TRUE(QFile::exists(store + "/10/" + tile + ".jpg")) << tile;
    // One failure for each of the four bad replies.
    EXPECT_EQ(atlas.failedTiles(), 4);
    // Exactly one size message and no time-out message show that the endless reply was ended by
    // the size limit.
    EXPECT_EQ(g_log.filter("larger than").size(), 1) << qPrintable(g_log.join('\n'));
    EXPECT_EQ(g_log.filter("time-out").size(), 0);
}

TEST_F(Download, FullDiskStoresNoEmptyTiles)
{
    suitetest::SmallDisk disk(suitetest::freshDir("fulldisk").toStdString(), 64 * 1024);
    if (!disk.ready())
        GTEST_SKIP() << disk.why() << "; the full-disk check did not run";
    startServer();
    // startServer() sets store to the normal folder, so the move to the small disk has to come
    // after it.
    store = QString::fromStdString(disk.path()) + "/tile";
    ASSERT_TRUE(disk.fill());

    downloadLogged();

    EXPECT_EQ(requests().size(), 6);
    EXPECT_EQ(atlas.failedTiles(), 6);
    EXPECT_EQ(g_log.filter("cannot store").size(), 6);
    QStringList stored;
    // The search takes files of every name at any depth, so a leftover temporary file or an empty
    // tile would be found too.
    for (QDirIterator it(store, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        stored << it.next();
    EXPECT_TRUE(stored.isEmpty()) << qPrintable(stored.join(' '));
}

TEST_F(Download, StopEndsTheLoopAndClearsTheCounterLater)
{
    startServer();
    // The stop comes from within the second report, so a third request would mean the loop did not
    // look at the flag before going on.
    onProgress = [this](const QVariantMap& m) {
        if (m["currentCount"].toInt() == 2)
            atlas.slotOnDownLoadStop();
    };
    download("115.7,39.8", "116.9,40.1", 10);
    EXPECT_EQ(requests().size(), 2);
    EXPECT_EQ(progress.size(), 2);
    // The counter still reads 2 when download() returns and drops to 0 only afterwards, hence the
    // wait.
    EXPECT_EQ(atlas.handledTiles(), 2);
    EXPECT_TRUE(suitetest::waitUntil([&] { return atlas.handledTiles() == 0; }, 3000));
    // A new download starts afresh.
    onProgress = nullptr;
    progress.clear();
    download("116.40,39.91", "116.401,39.911", 10);
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress[0]["tileCount"].toInt(), 1); // two corners in one tile
    EXPECT_TRUE(progress[0]["finish"].toBool());
}

TEST_F(Download, SatelliteTilesAndDrawnPolygonRange)
{
    startServer();
    // The expected tiles are those of the rectangle in the last entry, 116.9,40.1 to 115.7,39.8.
    // Trailing numbers of the other entries, such as 90,5, would change the range if they were
    // taken for coordinates.
    const QStringList polygon = {"115.8,39.9,10,10", "116.8,40.0,90,5", "116.0,39.85,20,80", "116.9,40.1,115.7,39.8"};
    QString windowsStyle = store;
    // The slot gets a path with backslashes, while the files are looked for under the one with
    // slashes.
    windowsStyle.replace('/', '\\');
    atlas.slotOnDownLoadByRange({{"path", windowsStyle}, {"polygon_points", polygon}, {"mapType", 0}, {"downType", 1},
                                 {"zoom", 10}});
    const QList<QPoint> want = pythonTiles("115.7,39.8", "116.9,40.1", 10);
    const QList<Request> got = requests();
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, "sate");
        EXPECT_TRUE(got[i].server.startsWith("c") || got[i].server.startsWith("d"));
        EXPECT_EQ(QPoint(got[i].x, got[i].y), want[i]);
        EXPECT_TRUE(QFile::exists(QString("%1/10/%2/%3.jpg").arg(store).arg(got[i].x).arg(got[i].y)));
    }
}

TEST_F(Download, RefusesBadRequestsASecondDownloadAndUnconfirmedHugeOnes)
{
    startServer();
    // Bad input: nothing is requested and nothing reported.
    download("115.7,39.8", "116.9,40.1", 3);
    // 3 and 20 lie just outside the zooms 4 to 19 that the map page allows.
    download("115.7,39.8", "116.9,40.1", 20);
    download("115.7,39.8", "116.9,40.1", 10, 2);
    download("inf,39.8", "116.9,40.1", 10);
    download("115.7", "116.9,40.1", 10);
    // The only entry has two numbers, which do not make two corners.
    atlas.slotOnDownLoadByRange({{"path", store}, {"polygon_points", QStringList{"1,2"}}, {"zoom", 10}});
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(progress.isEmpty());

    // A second download while one runs is refused.
    onProgress = [this](const QVariantMap& m) {
        // This call is made while the outer download is still inside its first report. Had it been
        // accepted, the log would hold more than six requests.
        if (m["currentCount"].toInt() == 1)
            download("116.40,39.91", "116.401,39.911", 12);
    };
    download("115.7,39.8", "116.9,40.1", 10);
    EXPECT_EQ(requests().size(), 6);
    onProgress = nullptr;

    // Above the threshold the host is asked first.
    WebatlasSettings s = atlas.settings();
    // The rectangle has 6 tiles, so a limit of 4 brings up the question. The setting stays in
    // force for the rest of the test.
    s.askAboveTiles = 4;
    ASSERT_TRUE(atlas.setSettings(s));
    qint64 asked = 0;
    atlas.setDownloadConfirmation([&](qint64 n) { asked = n; return false; });
    download("115.7,39.8", "116.9,40.1", 10);
    EXPECT_EQ(asked, 6);
    // Still the six of the earlier download: a hook that answers false lets nothing through.
    EXPECT_EQ(requests().size(), 6);
    atlas.setDownloadConfirmation([&](qint64) { return true; });
    download("115.7,39.8", "116.9,40.1", 10);
    EXPECT_EQ(requests().size(), 12);

    // Without a hook of its own the widget asks in a box on the screen:
    // "No" clicked there downloads nothing, "Yes" the tiles.
    atlas.setDownloadConfirmation(nullptr);
    for (const QString& answer : {QStringLiteral("No"), QStringLiteral("Yes")}) {
        screenboxes::Clicker boxes;
        // The box opens inside download(), so it has to be answered from this callback. It returns
        // the index of the wanted button, or -1 when no visible message box has one.
        boxes.answerBy([&](const QString&, const QString&) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(w) && w->isVisible()) {
                    const QList<QPushButton*> buttons = screenboxes::buttonsOf(w);
                    for (int i = 0; i < buttons.size(); ++i)
                        if (buttons[i]->text().remove('&') == answer)
                            return i;
                }
            return -1;
        });
        download("115.7,39.8", "116.9,40.1", 10);
        ASSERT_EQ(boxes.texts().size(), 1) << answer.toStdString();
        EXPECT_EQ(boxes.texts()[0], "将下载 6 个瓦片，确定继续吗？");
        // The log stood at 12 before the loop. "No" comes first and leaves it there; "Yes" adds
        // six.
        EXPECT_EQ(requests().size(), answer == "No" ? 12 : 18);
    }
}

} // namespace
