// Atlasdemo's window on a real page: its form, the tile download over a
// polygon the page reports (loopback tile server, some tiles missing), and
// the sample overlays drawn and removed by id.
#include <gtest/gtest.h>

#include "mainwindow.h"
#include "testsupport.h"
#include "tileserverpeer.h"
#include "webmaptestkit.h"

#include <webatlas/qbrowser.h>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QToolButton>
#include <QWebEngineView>

using namespace webmaptest;

namespace {

// Qt WebEngine needs this attribute before the application object exists, so it is set while the
// file's statics are initialised, ahead of main. The returned value only gives the constant
// something to hold.
const bool kShareContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// The expected tiles come from a script, not from the program under test, so the two can be
// checked against each other. Lines without exactly two fields, such as the empty one after the
// last newline, are dropped. A script that fails to start gives an empty list, which the callers'
// size checks catch.
QList<QPoint> tilesOf(const QString& a, const QString& b, int zoom)
{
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

// The first button with exactly this text, or nullptr. The test clicks the result at once, so the
// texts it passes must match the form's.
QToolButton* buttonWithText(MainWindow& w, const QString& text)
{
    for (QToolButton* b : w.findChildren<QToolButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

// The stages build on each other: the server's address is written to the settings before the
// window is made, the second download is told from the first by the length of the request log, and
// the deletions count on the overlays drawn before them.
TEST(AtlasWindow, DownloadsThePolygonsTilesAndDrawsTheSamples)
{
    // The tile servers of the settings are the loopback peer; one tile answers 404.
    const QString lb = "115.7,39.8", rt = "116.9,40.1";
    const QList<QPoint> tiles = tilesOf(lb, rt, 10);
    // Also guards the index 2 used below for the missing tile.
    ASSERT_EQ(tiles.size(), 6);
    const QString root = suitetest::freshDir("server");
    QDir().mkpath(root + "/config");
    TileServerPeer server;
    const QString requests = root + "/requests.txt";
    ASSERT_TRUE(server.start(root, {"--missing", QString("%1,%2").arg(tiles[2].x()).arg(tiles[2].y()), "--log", requests}));
    const QString ini = suitetest::tempBase() + "/webatlas.ini";
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One arg() call fills all four places of %1, while {n} stays in the text as it is.
        f.write(QString("[tiles]\npatternA=%1/a{n}\npatternB=%1/b{n}\npatternC=%1/c{n}\npatternD=%1/d{n}\n"
                        "timeoutMs=3000\n")
                    .arg(server.url())
                    .toUtf8());
    }
    // Set before the window is made, so that its settings can come from this file.
    qputenv("WEBATLAS_SETTINGS", ini.toLocal8Bit());

    const PageFolder page = makePageFolder("page");
    MainWindow w(nullptr, page.relative);
    QList<bool> loads;
    // Connected before the event loop gets to run, so the first load result is not missed.
    QObject::connect(&w.map(), &Webatlas::signalPageLoadFinished, [&](bool ok) { loads << ok; });
    w.show();
    EXPECT_EQ(w.size(), QSize(893, 600));
    EXPECT_FALSE(w.form()->lineEdit->isVisible());
    EXPECT_FALSE(w.form()->toolButton->isVisible());
    EXPECT_EQ(w.form()->spinBox->value(), 4);
    EXPECT_EQ(w.form()->spinBox_2->maximum(), 19);
    EXPECT_EQ(w.form()->comboBox->itemText(1), "卫星图");
    EXPECT_EQ(w.tileFolder(), QDir::cleanPath(page.root + "/tile"));
    ASSERT_TRUE(suitetest::waitUntil([&] { return !loads.isEmpty(); }, 30000));
    ASSERT_TRUE(loads.last());
    QWebEngineView* view = w.map().getQBrowser()->view();
    ASSERT_TRUE(waitForMap(view));
    // Offline first: the page and its scripts come from the local page folder.
    EXPECT_EQ(view->url().scheme(), "file") << view->url().toString().toStdString();
    EXPECT_TRUE(view->url().toLocalFile().startsWith(page.root + "/config")) << view->url().toString().toStdString();

    // No polygon yet: the download button does nothing.
    buttonWithText(w, "下载离线地图")->click();
    // The click runs its slot before it returns, so the label can be read at once.
    EXPECT_EQ(w.form()->label_3->text(), "");

    // The page reports a closed polygon; its box corners are the download's.
    evalJs(view, QString("receiveData('overlaycomplete', ['116,40,10,10', '116.5,39.9,40,30', '%1,%2'])").arg(rt, lb));
    // The last entry of the path above reads "116.9,40.1,115.7,39.8", both corners in one. Level
    // 10 is the one given to tilesOf, so the same six tiles are due.
    w.form()->spinBox_2->setValue(10);
    buttonWithText(w, "下载离线地图")->click();
    // Waits for the beginning of the text only, so that a download ending with other counts fails
    // in the comparison below and shows them, not by running out of time.
    ASSERT_TRUE(suitetest::waitUntil([&] { return w.form()->label_3->text().startsWith("下载完成"); }, 30000))
        << w.form()->label_3->text().toStdString();
    // The count takes in the tile answered with 404: six are done, though only five files are
    // expected on disk.
    EXPECT_EQ(w.form()->label_3->text(), "下载完成:6/6");
    QStringList want, got;
    for (int i = 0; i < tiles.size(); ++i)
        if (i != 2)
            want << QString("%1/%2/%3.jpg").arg(10).arg(tiles[i].x()).arg(tiles[i].y());
    QDirIterator it(w.tileFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        got << QDir(w.tileFolder()).relativeFilePath(it.next());
    // The folder is walked in no set order, so both lists are sorted before they are compared.
    want.sort();
    got.sort();
    EXPECT_EQ(got, want);

    // Two more polygons: the download covers the last one only, at its
    // level, with satellite tiles when "卫星图" is chosen.
    auto requested = [&] {
        // Read anew on each call, as the server goes on adding lines.
        QFile f(requests);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    };
    // The lines so far belong to the first download; mid(before) leaves those of the second.
    const int before = requested().size();
    const QList<QPoint> satellite = tilesOf(lb, rt, 9);
    ASSERT_EQ(satellite.size(), 4);
    evalJs(view, "receiveData('overlaycomplete', ['100,20,1,1', '101,21,2,2', '101,21,100,20'])");
    evalJs(view, QString("receiveData('overlaycomplete', ['116,40,10,10', '%1,%2'])").arg(rt, lb));
    w.form()->comboBox->setCurrentIndex(1);
    w.form()->spinBox_2->setValue(9);
    buttonWithText(w, "下载离线地图")->click();
    // The whole text is compared here, because the label still holds "下载完成:6/6" from the first
    // download and its beginning alone would match at once.
    ASSERT_TRUE(suitetest::waitUntil([&] { return w.form()->label_3->text() == "下载完成:4/4"; }, 30000))
        << w.form()->label_3->text().toStdString();
    const QStringList second = requested().mid(before);
    ASSERT_EQ(second.size(), 4) << second.join("\n").toStdString();
    // Compared index by index, so the requests must also come in the script's order. The blank
    // after 9 ends the level, so that 90 would not match.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(second[i].startsWith(QString("sate %1 %2 9 ").arg(satellite[i].x()).arg(satellite[i].y())))
            << second[i].toStdString();
    for (const QPoint& t : satellite)
        EXPECT_TRUE(QFile::exists(QString("%1/9/%2/%3.jpg").arg(w.tileFolder()).arg(t.x()).arg(t.y())));

    // A converted point becomes the marker "201" there.
    evalJs(view, "receiveData('pixelToPoint', '121.5,31.2')");
    // Gives an empty text unless exactly one overlay has the id, so a second marker "201" would
    // fail the test as a missing one does.
    auto marker201 = [&] {
        return evalJs(view, "var m = overlaysWithId('201'); m.length == 1 ? m[0].getPosition().lng + ',' + "
                            "m[0].getPosition().lat : ''").toString();
    };
    EXPECT_TRUE(suitetest::waitUntil([&] { return marker201() == "121.5,31.2"; })) << marker201().toStdString();

    // Sample overlays by their ids, read back from the page.
    auto count = [&](const QString& id) {
        return evalJs(view, QString("overlaysWithId('%1').length").arg(id)).toInt();
    };
    for (const char* b : {"绘制区域", "绘制多边形", "绘制扇形", "绘制目标点"})
        buttonWithText(w, b)->click();
    // "105" is the last marker of the last button clicked; once it is there, the earlier overlays
    // can be counted without a wait of their own.
    ASSERT_TRUE(suitetest::waitUntil([&] { return count("105") == 1; }));
    for (const char* id : {"001", "10003-23", "004", "005", "100", "101", "102", "103", "104", "105"})
        EXPECT_EQ(count(id), 1) << id;
    buttonWithText(w, "更改状态")->click();
    EXPECT_TRUE(suitetest::waitUntil(
        [&] { return evalJs(view, "overlaysWithId('004')[0].getStrokeColor()").toString() == "green"; }));
    buttonWithText(w, "删除多边形")->click();
    buttonWithText(w, "删除目标点")->click();
    // The marker is deleted after the polygon and the sectors, so its absence is the sign to count
    // those too.
    ASSERT_TRUE(suitetest::waitUntil([&] { return count("100") == 0; }));
    for (const char* id : {"10003-23", "004", "005"})
        EXPECT_EQ(count(id), 0) << id;
    for (const char* id : {"001", "101", "102", "103", "104", "105"})
        EXPECT_EQ(count(id), 1) << id;

    // Three moving tracks: an icon marker and 100 segments each, the map at
    // zoom 14 on the last point of "126"; then removed one after the other.
    buttonWithText(w, "绘制轨迹")->click();
    // The click comes back only after all rounds and their pauses, so the counts need no waiting:
    // 1 marker and 100 segments make 101.
    for (const char* id : {"124", "125", "126"})
        EXPECT_EQ(count(id), 101) << id;
    EXPECT_TRUE(suitetest::waitUntil([&] { return evalJs(view, "map.getZoom()").toInt() == 14; }));
    buttonWithText(w, "删除轨迹点")->click();
    for (const char* id : {"124", "125", "126"})
        EXPECT_EQ(count(id), 0) << id;
    // No button clicked here deletes the circle, so it must outlast all the removals.
    EXPECT_EQ(count("001"), 1);
}
