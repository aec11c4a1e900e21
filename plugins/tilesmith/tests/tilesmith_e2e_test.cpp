// Tilesmith in the real globehost: the entry's eight tools (four panel
// switches and the opacity slider in the tool bar instead of buttons, the
// slicer, TMS to MBTiles and MBTiles to TMS as buttons in that order), the
// station panel hidden and shown again by two clicks, the globe's imagery
// faded by the slider, and the "tmsToMbtiles" dialog opened by its hot key.
// TMS to MBTiles run from its button on a set gdal2tiles.py made with its
// default (mercator) profile: the store holds the set's tiles byte for byte.
#include "globehostharness.h"
#include "testsupport.h"
#include "tmsfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

using globehosttest::Globehost;
using globehosttest::TestDatabase;

namespace {

// The picture of an area of the window.
QImage area(Globehost& host, const QRect& rect)
{
    return host.screenshot().copy(rect);
}

// Runs xdotool; its answer, trimmed, goes to `out`.
bool runXdotool(const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start("xdotool", args);
    const bool ok = p.waitForFinished(10000) && p.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return ok;
}

QString xdotool(const QStringList& args)
{
    QString out;
    runXdotool(args, &out);
    return out;
}

// The size of a window.
QSize windowSize(const QString& id)
{
    const QString shell = xdotool({"getwindowgeometry", "--shell", id});
    return QSize(shell.section("WIDTH=", 1).section('\n', 0, 0).toInt(),
                 shell.section("HEIGHT=", 1).section('\n', 0, 0).toInt());
}

// A visible window of the host titled `title` (a dialog, smaller than the
// main window), waited for up to `timeoutMs`.
QString windowNamed(Globehost& host, const QString& title, int timeoutMs = 20000)
{
    QString id;
    suitetest::waitUntil(
        [&] {
            const QStringList ids = xdotool({"search", "--onlyvisible", "--pid",
                                             QString::number(host.process().processId()), "--name", "^" + title + "$"})
                                        .split('\n', Qt::SkipEmptyParts);
            for (const QString& candidate : ids)
                if (windowSize(candidate).width() < 1000)
                    id = candidate;
            return !id.isEmpty();
        },
        timeoutMs);
    return id;
}

// Runs a program to its end; true when it exits with 0.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Keys typed into a window after it has been given the keyboard focus.
void keysTo(const QString& window, const QStringList& keys)
{
    // Without a window manager a chooser can open off the screen: it is
    // brought onto it, as a manager would place it.
    runXdotool({"windowmove", "--sync", window, "100", "100"});
    runXdotool({"windowraise", window});
    runXdotool({"windowfocus", "--sync", window});
    for (const QString& k : keys)
        runXdotool(k.startsWith("type:") ? QStringList{"type", "--delay", "20", k.mid(5)} : QStringList{"key", k});
}

// "z/x/y" -> bytes of every tile row of a store, as the sqlite3 tool reads it.
QMap<QString, QByteArray> storeTiles(const QString& db)
{
    QMap<QString, QByteArray> tiles;
    QProcess p;
    p.start("sqlite3", {db, "SELECT zoom_level || '/' || tile_column || '/' || tile_row, hex(tile_data) FROM tiles;"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return tiles;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split('|');
        if (parts.size() == 2)
            tiles.insert(parts[0], QByteArray::fromHex(parts[1].toLatin1()));
    }
    return tiles;
}

// The host's visible windows at least `minWidth` wide.
QStringList windowsOf(Globehost& host, int minWidth)
{
    QStringList wide;
    for (const QString& id : xdotool({"search", "--onlyvisible", "--pid", QString::number(host.process().processId()),
                                      "--name", ".*"})
                                 .split('\n', Qt::SkipEmptyParts))
        if (windowSize(id).width() >= minWidth)
            wide << id;
    return wide;
}

// Return pressed again while a file chooser stays (a loaded machine can
// drop a key while the chooser takes the focus); true once it has gone.
bool chooserGone(Globehost& host, const QString& chooser)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (suitetest::waitUntil([&] { return !windowsOf(host, 420).contains(chooser); }, 5000))
            return true;
        runXdotool({"windowfocus", "--sync", chooser});
        runXdotool({"key", "Return"});
    }
    return !windowsOf(host, 420).contains(chooser);
}

// A window of the host, 420 pixels wide or more, that is not in `before`
// (a file chooser just opened), waited for up to `timeoutMs`.
QString newWindow(Globehost& host, const QStringList& before, int timeoutMs = 20000)
{
    QString id;
    suitetest::waitUntil(
        [&] {
            for (const QString& candidate : windowsOf(host, 420))
                if (!before.contains(candidate))
                    id = candidate;
            return !id.isEmpty();
        },
        timeoutMs);
    return id;
}

} // namespace

TEST(TilesmithEndToEnd, PanelSwitchesAndOpacitySlider)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Tilesmith"})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F8", "602 p_CMD_CTMSTOMBTILES");
    host.useToolbarReport();
    ASSERT_TRUE(host.start(QSize(1400, 720))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("提示：已加载插件 libTilesmith.so")) << host.output().toStdString();

    // The switches' cyan texts, the layer switch's own cyan, the slider's caption.
    const QRect cyan = host.waitForColour(qRgb(23, 210, 235), 20);
    ASSERT_FALSE(cyan.isEmpty()) << host.why().toStdString();
    EXPECT_FALSE(host.waitForColour(qRgb(13, 212, 235), 10).isEmpty());
    const QRect caption = host.waitForColour(qRgb(10, 231, 252), 10);
    ASSERT_FALSE(caption.isEmpty());
    // Slicer and the two converters are buttons with pictures of their own,
    // TMS to MBTiles before MBTiles to TMS: eight tools in all.
    QStringList captions;
    QList<QRect> buttons;
    for (const Globehost::ToolButton& b : host.toolButtons())
        if (b.module == "libTilesmith.so") {
            captions << b.text;
            buttons << b.rect;
        }
    ASSERT_EQ(captions, (QStringList{"管线切片", "tmsToMbtiles", "mbtilesToTms"})) << host.why().toStdString();
    EXPECT_LT(buttons[0].right(), buttons[1].left()) << "the slicer first";
    EXPECT_LT(buttons[1].right(), buttons[2].left());
    const QImage shot = host.buttonsShown(buttons, "buttons");
    EXPECT_FALSE(globehosttest::samePicture(shot, buttons[0], buttons[1]));
    EXPECT_FALSE(globehosttest::samePicture(shot, buttons[1], buttons[2]));

    // "站点面板", the right-most of the three cyan switches: its panel (a
    // dock on the left) goes, and comes back on the second click.
    const QRect docks(0, 100, 270, 360);
    const QImage before = area(host, docks);
    const QPoint station(cyan.right() - 20, cyan.center().y());
    ASSERT_TRUE(host.click(station));
    QImage hidden;
    ASSERT_TRUE(suitetest::waitUntil([&] { hidden = area(host, docks); return hidden != before; }, 10000))
        << "the station panel did not go";
    ASSERT_TRUE(host.click(station));
    ASSERT_TRUE(suitetest::waitUntil([&] { return area(host, docks) != hidden; }, 10000))
        << "the station panel did not come back";

    // The slider's handle (at 100, the right end) dragged to the left end:
    // the globe's blue imagery fades into the grey behind it.
    const QRect view = host.waitForColour(qRgb(0, 0, 255), 2000);
    ASSERT_FALSE(view.isEmpty()) << "no blue globe drawn";
    const QPoint middle = view.center();
    const QPoint handle(caption.right() - 6, caption.top() - 22);
    QProcess drag;
    drag.start("xdotool", {"mousemove", "--window", host.window(), QString::number(handle.x()), QString::number(handle.y()),
                           "mousedown", "1", "mousemove", "--window", host.window(), QString::number(handle.x() - 120),
                           QString::number(handle.y()), "mouseup", "1"});
    ASSERT_TRUE(drag.waitForFinished(10000));
    const QImage faded = host.waitForScreen([&](const QImage& i) { return qBlue(i.pixel(middle)) < 200; }, 10000);
    host.screenshot("faded");
    ASSERT_FALSE(faded.isNull()) << "the imagery did not fade";
    EXPECT_GT(qRed(faded.pixel(middle)), 100) << "the grey behind shows through";

    // "602" by its hot key: the conversion dialog opens. Escape ends it and
    // a Ctrl+Q typed right behind it arrives while the dialog's own event
    // loop is still winding down: the program must end cleanly all the same
    // (the tool running the dialog is not destroyed under its own call).
    ASSERT_TRUE(host.key("F8"));
    const QString dialog = windowNamed(host, "TMS转换MBTILES");
    ASSERT_FALSE(dialog.isEmpty()) << "no conversion dialog";
    // On a loaded machine the keys can arrive before the program has moved
    // its keyboard focus to the dialog, and are lost: they are typed again
    // while the dialog stays. A Ctrl+Q lost after the dialog has gone is
    // typed again into the main window. Either way the program must end
    // cleanly.
    const auto shown = [&] {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(host.process().processId()), "--name",
                        "^TMS转换MBTILES$"}).contains(dialog);
    };
    for (int attempt = 0; attempt < 5 && host.running() && shown(); ++attempt) {
        ASSERT_TRUE(runXdotool({"key", "Escape", "ctrl+q"}));
        suitetest::waitUntil([&] { return !host.running() || !shown(); }, 5000);
    }
    ASSERT_FALSE(host.running() && shown()) << "the dialog did not take Escape";
    if (!host.waitForExit(15000) && host.running())
        EXPECT_TRUE(host.quit()) << host.why().toStdString();
    EXPECT_FALSE(host.running()) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(host.process().exitStatus() == QProcess::NormalExit && host.process().exitCode() == 0)
        << host.output().toStdString();
}

TEST(TilesmithEndToEnd, TmsToMbtilesFromItsButtonOnAGdal2tilesMercatorSet)
{
    // An orthophoto of an airport's size (about 7 x 5 km near Chengdu, in
    // degrees) sliced by gdal2tiles.py with its default profile: the tiles
    // are mercator, the TileMap's box is in degrees.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString script = QStringLiteral(
        "import sys, numpy as np\n"
        "from osgeo import gdal, osr\n"
        "w, h = 400, 300\n"
        "y, x = np.mgrid[0:h, 0:w]\n"
        "d = gdal.GetDriverByName('GTiff').Create(sys.argv[1], w, h, 3, gdal.GDT_Byte)\n"
        "d.SetGeoTransform([103.91, 0.07 / w, 0, 30.61, 0, -0.045 / h])\n"
        "s = osr.SpatialReference(); s.ImportFromEPSG(4326); d.SetProjection(s.ExportToWkt())\n"
        "d.GetRasterBand(1).WriteArray((x * 255 // (w - 1)).astype(np.uint8))\n"
        "d.GetRasterBand(2).WriteArray((y * 255 // (h - 1)).astype(np.uint8))\n"
        "d.GetRasterBand(3).WriteArray((128 + 100 * np.sin(x / 9.0) * np.cos(y / 7.0)).astype(np.uint8))\n"
        "d = None\n");
    ASSERT_TRUE(run(SUITE_PYTHON_FOR_TEST, {"-c", script, tmp.filePath("airport.tif")}));
    ASSERT_TRUE(run("gdal2tiles.py", {"-z", "12-14", "-w", "none", "-q", tmp.filePath("airport.tif"), tmp.filePath("tms")}));
    const QMap<QString, QByteArray> pngs = tmsTiles(tmp.filePath("tms"));
    ASSERT_GE(pngs.size(), 6);
    const QString xml = tmp.filePath("tms/tilemapresource.xml");
    ASSERT_TRUE(QFile::exists(xml));
    const QString store = tmp.filePath("airport.db");

    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Tilesmith"})) << host.why().toStdString();
    host.useDatabase(db);
    host.useToolbarReport();
    ASSERT_TRUE(host.start(QSize(1400, 720))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // The tmsToMbtiles button, then 选择路径 in its dialog, the set's
    // description typed into the file chooser, 转换, and the store's name typed.
    ASSERT_TRUE(host.clickToolButton("tmsToMbtiles")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("命令：602 p_CMD_CTMSTOMBTILES tmsToMbtiles")) << host.output().toStdString();
    suitetest::spin(1000);
    host.screenshot("tms_to_mbtiles");
    // The dialog: the host's one window of its size (410 x 162).
    QString dialog;
    for (const QString& id : windowsOf(host, 400))
        if (windowSize(id).width() < 430 && windowSize(id).height() < 200)
            dialog = id;
    ASSERT_FALSE(dialog.isEmpty()) << "no conversion dialog";
    const QString shell = xdotool({"getwindowgeometry", "--shell", dialog});
    const QPoint origin(shell.section("X=", 1).section('\n', 0, 0).toInt(), shell.section("Y=", 1).section('\n', 0, 0).toInt());
    const auto clickIn = [&](const QString&, const QPoint& at) {
        runXdotool({"mousemove", QString::number(origin.x() + at.x()), QString::number(origin.y() + at.y()), "click", "1"});
    };
    const QSize size = windowSize(dialog);
    QStringList before = windowsOf(host, 420);
    clickIn(dialog, {size.width() - 62, 72});
    const QString chooser = newWindow(host, before);
    ASSERT_FALSE(chooser.isEmpty()) << "no file chooser";
    suitetest::spin(500);
    keysTo(chooser, {"ctrl+a", "type:" + xml, "Return"});
    ASSERT_TRUE(chooserGone(host, chooser)) << "the file chooser stayed";
    before = windowsOf(host, 420);
    clickIn(dialog, {size.width() - 52, size.height() - 23});
    const QString saver = newWindow(host, before);
    ASSERT_FALSE(saver.isEmpty()) << "no save chooser";
    keysTo(saver, {"ctrl+a", "type:" + store, "Return"});
    ASSERT_TRUE(chooserGone(host, saver)) << "the save chooser stayed";

    const QString done = host.waitForLineStartingWith("转换", 60000);
    EXPECT_EQ(done, QStringLiteral("转换完成：%1 个瓦片").arg(pngs.size())) << host.output().toStdString();
    host.screenshot("tms_to_mbtiles_done");
    // Every tile of the set, at its column and TMS row, byte for byte.
    const QMap<QString, QByteArray> stored = storeTiles(store);
    EXPECT_EQ(stored.keys(), pngs.keys());
    EXPECT_TRUE(stored == pngs) << "a tile's bytes differ";
}
