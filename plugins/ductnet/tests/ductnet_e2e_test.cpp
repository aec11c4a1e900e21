// Ductnet in globehost: the host loads the module (no Create), the control
// is set up with the view and reads the data folder's pipe tile file without
// a complaint; from the whole globe no pipe shows, and the eye is brought
// 600 m above the middle of the net with Sightline's 视点定位 (its button,
// the dialog's fields typed, 确定), where the ground fills the view and the paged leaves draw the net's
// magenta tubes round the view's centre. Closer (150 m), the four water
// wells round the middle show their lids, which "井盖" of the water points
// hides and shows again.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using globehosttest::Globehost;
using globehosttest::xdotool;

// The middle of the net, 311000 3542000 in UTM 49 N (cs2cs), as typed into
// 视点定位.
const QString kLon = "108.999270", kLat = "31.998334";

// The plug-ins a test loads beside Ductnet: Sightline, whose 视点定位
// brings the eye down as a person does it, and SightlineDriver, which
// reads the eye ("961 drv_eye" on F2) and the 3D window's place ("965
// drv_view" on F3); the tool bar report finds the button.
QStringList withLocate(Globehost& host, const QStringList& more = {})
{
    const QString lib = globehosttest::pluginFile("Ductnet").section('/', 0, -3);
    host.set("hotkeys/F2", "961 drv_eye");
    host.set("hotkeys/F3", "965 drv_view");
    host.useToolbarReport();
    QStringList plugins{"Ductnet", "Sightline", lib + "/sightlinedriver/libSightlineDriver.so"};
    for (const QString& name : more)
        plugins << lib + "/" + name;
    return plugins;
}

// 视点定位 to the middle of the net with the eye `km` above the ground,
// checked by the eye's height over the demo ground (the plane h = 100 (lon -
// 100) + 50 (lat - 20), the drawn tiles a few metres below it). Done again
// while the eye is not there: from far off the tool measures the distance
// from the coarse ground loaded at that moment, hundreds of metres below
// the real one here, and the eye ends on the ground.
bool locateAbove(Globehost& host, const QString& km)
{
    const double ground = 100 * (kLon.toDouble() - 100) + 50 * (kLat.toDouble() - 20);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!host.locate(kLon, kLat, km, "F2") || !host.key("F2"))
            return false;
        const QStringList eye = host.waitForLineStartingWith("眼 ", 10000).split(' ');
        if (eye.size() == 4 && std::abs(eye[3].toDouble() - ground - 1000 * km.toDouble()) < 10)
            return true;
    }
    return false;
}

// The lit hydrogen colour (255, 0, 197): red and blue in that ratio, no green.
// Counts such pixels of the image, and those within `near` (when given).
int magenta(const QImage& image, const QRect& near = QRect(), int* nearCount = nullptr)
{
    int n = 0;
    if (nearCount)
        *nearCount = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            const bool hit = r > 50 && g < 25 && std::abs(r * 197 - b * 255) < r * 255 / 5;
            n += hit;
            if (hit && nearCount && near.contains(x, y))
                ++*nearCount;
        }
    return n;
}

// Pixels of the buried military pipes within `box`: lit green (0, 255, 0)
// as drawn, or, with `through` set, green seen through the half
// transparent blue ground (green without red, any blue).
int green(const QImage& image, const QRect& box, bool through = false)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            n += through ? g > 60 && r < 40 : g > 80 && r < g / 3 && b < g / 3;
        }
    return n;
}

// Pixels of `a` and `b` within `box` that differ by more than 40 in a
// channel, per quadrant of the box (top left, top right, bottom left,
// bottom right).
std::array<int, 4> changed(const QImage& a, const QImage& b, const QRect& box)
{
    std::array<int, 4> n{0, 0, 0, 0};
    const QPoint c = box.center();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40 ||
                std::abs(qBlue(p) - qBlue(q)) > 40)
                ++n[(y > c.y() ? 2 : 0) + (x > c.x() ? 1 : 0)];
        }
    return n;
}

int total(const std::array<int, 4>& n)
{
    return n[0] + n[1] + n[2] + n[3];
}

// The names a scene file (.osgt) gives its parts: each MatrixTransform's
// (its class and a bracket, its ID and then its name) and the descriptions
// of the merged pipe geometries, one GID a segment ("UDC_Descriptions <n>
// {" and then n quoted lines).
QStringList partNames(const QString& path)
{
    QFile f(path);
    QStringList names;
    if (!f.open(QIODevice::ReadOnly))
        return names;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    static const QRegularExpression name("^\\s*Name \"(.*)\"\\s*$"), list("^\\s*UDC_Descriptions (\\d+) \\{\\s*$"),
        quoted("^\\s*\"(.*)\"\\s*$");
    for (int i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i].trimmed() == "osg::MatrixTransform {")
            for (int j = i + 1; j <= i + 2; ++j)
                if (const auto m = name.match(lines[j]); m.hasMatch())
                    names << m.captured(1);
        if (const auto m = list.match(lines[i]); m.hasMatch())
            for (int j = i + 1; j <= i + m.captured(1).toInt() && j < lines.size(); ++j)
                if (const auto q = quoted.match(lines[j]); q.hasMatch())
                    names << q.captured(1);
    }
    return names;
}

// The shell's answer, one row a line.
QStringList sqlite(const QString& db, const QString& sql)
{
    return suitetest::commandOutput(QString("sqlite3 '%1' \"%2\"").arg(db, sql)).split('\n', Qt::SkipEmptyParts);
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The net of make_pipe_fixture.py e2e and the water wells of
// make_point_fixture.py e2e in the host's base folder, "pipe.xml" naming
// them and the pipe tile file in the data folder.
void writeNet(Globehost& host)
{
    const QString script = suitetest::sourceDir() + "/plugins/ductnet/tests/make_pipe_fixture.py";
    suitetest::commandOutput(
        QString("cd '%1' && '%2' '%3' e2e | sqlite3 pipes.sqlite").arg(host.base, suitetest::python(), script));
    suitetest::commandOutput(QString("cd '%1' && '%2' '%3' e2e | sqlite3 pipes.sqlite")
                                 .arg(host.base, suitetest::python(),
                                      suitetest::sourceDir() + "/plugins/ductnet/tests/make_point_fixture.py"));
    ASSERT_TRUE(QFile::exists(host.base + "/pipes.sqlite"));
    // The host's current folder is its base folder, where "pipe.xml" is read.
    ASSERT_TRUE(writeFile(host.base + "/pipe.xml",
                          QString("<pipeline><conn><str>%1/pipes.sqlite</str></conn></pipeline>").arg(host.base).toUtf8()));
    ASSERT_TRUE(writeFile(host.base + "/data/net.pipe_qmv",
                          "srs=EPSG:32649\nextent=307000 3538000 315000 3546000\nbaseZ=1500\n"));
}

} // namespace

TEST(DuctnetE2e, LoadsAndOpensTheNet)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    // TestHub writes the paged leaves out (below) and, lacking a window of
    // the host that does it, pushes the lids' switch.
    ASSERT_TRUE(host.usePlugins(withLocate(host, {"hubplugins/libTestHub.so"}))) << host.why().toStdString();
    host.set("pipe/srs", "EPSG:32649");
    host.set("testhub/push_a", "LayerVisible:给水管点,井盖,0");
    host.set("testhub/push_b", "LayerVisible:给水管点,井盖,1");
    host.set("hotkeys/F6", "905 hub_push_a");
    host.set("hotkeys/F7", "906 hub_push_b");
    // The paged leaves written out as scene files.
    const QString dump = host.base + "/dump";
    ASSERT_TRUE(QDir().mkpath(dump));
    host.set("testhub/dump", dump);
    host.set("hotkeys/F8", "909 hub_dump");
    ASSERT_NO_FATAL_FAILURE(writeNet(host));

    ASSERT_TRUE(host.start(QSize(1000, 800))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLineContaining("libDuctnet.so")) << host.output().toStdString();
    // The 3D view, once the globe is drawn in it: the sky round the globe,
    // the colour at the window's right edge, below the tool bar.
    QRect sky;
    const QImage globe = host.waitForScreen([&sky](const QImage& image) {
        const QRgb corner = image.pixel(image.width() - 10, image.height() / 3);
        return corner != qRgb(0, 0, 0) && globehosttest::countColour(image, corner, &sky) > 50000 &&
               globehosttest::colourCount(image, sky) > 3; // the globe drawn in it

    });
    ASSERT_FALSE(globe.isNull()) << host.output().toStdString();
    host.screenshot("globe");
    EXPECT_LT(magenta(globe), 5); // from 20,000 km no pipe is drawn

    // The control read the data folder's pipe file at its first event.
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.hasLine("提示：管网已打开：net.pipe_qmv"); }, 30000))
        << host.output().toStdString();
    EXPECT_FALSE(host.hasLineContaining("错误：")) << host.output().toStdString();

    // Down to the net with 视点定位: the eye straight above its middle,
    // 600 m up.
    const QRect view = host.viewRect("F3");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint centre = view.center();
    ASSERT_TRUE(locateAbove(host, "0.6")) << host.why().toStdString() << host.output().toStdString();
    // The ground fills the view: no sky at its right edge nor at its centre.
    const QRgb skyColour = globe.pixel(globe.width() - 10, globe.height() / 3);
    const QImage closeUp = host.waitForScreen(
        [&](const QImage& image) {
            return image.pixel(image.width() - 10, image.height() / 3) != skyColour && image.pixel(centre) != skyColour;
        },
        30000);
    ASSERT_FALSE(closeUp.isNull()) << host.output().toStdString();

    // The four leaves round the eye page in and their tubes show: the
    // kinds' magenta over the ground, some of it round the view's centre.
    const QRect middle(centre - QPoint(60, 60), QSize(120, 120));
    int all = 0, nearCentre = 0;
    const QImage tubes = host.waitForScreen(
        [&](const QImage& image) {
            all = magenta(image, middle, &nearCentre);
            return all > 2000 && nearCentre > 0;
        },
        30000);
    host.screenshot("net");
    EXPECT_FALSE(tubes.isNull()) << "magenta pixels " << all << ", near the centre " << nearCentre << "\n"
                                 << host.output().toStdString();
    EXPECT_FALSE(host.hasLineContaining("错误：")) << host.output().toStdString();

    // The four leaves round the eye, as the pager built them: their
    // segments carry the GIDs of the join (run by the sqlite3 shell) whose
    // end points' rectangle meets the leaf: the segment from a survey number
    // that is there twice comes twice, the one to a missing point and the
    // one of no length do not come at all.
    QStringList leaves;
    for (int round = 0; round < 30 && leaves.size() < 4; ++round) {
        ASSERT_TRUE(host.key("F8"));
        ASSERT_FALSE(host.waitForLineStartingWith("分页已存 ").isEmpty()) << host.output().toStdString();
        leaves = QDir(dump).entryList({"*.3_*.pipe_pseudo_qmv.osgt"}, QDir::Files);
        if (leaves.size() < 4)
            suitetest::spin(1000);
    }
    ASSERT_EQ(leaves.size(), 4) << leaves.join(' ').toStdString();
    const QString db = host.base + "/pipes.sqlite";
    const QStringList lineGids = sqlite(db, "SELECT GID FROM ZNWK_QGLine");
    QStringList got, expected;
    for (const QString& leaf : leaves) {
        const auto key = QRegularExpression("^\\d+\\.3_(\\d+)_(\\d+)\\.").match(leaf);
        ASSERT_TRUE(key.hasMatch()) << leaf.toStdString();
        // Leaf x counts from the west, y from the north, 1 km each.
        const int x0 = 307000 + 1000 * key.captured(1).toInt(), y1 = 3546000 - 1000 * key.captured(2).toInt();
        for (const QString& n : partNames(dump + "/" + leaf))
            if (lineGids.contains(n))
                got << n;
        expected << sqlite(db, QString("SELECT GID FROM ZNWK_QGLine l, ZNWK_QGPoint a, ZNWK_QGPoint b "
                                       "WHERE l.起点物探号 = a.物探点号 AND l.终点物探号 = b.物探点号 "
                                       "AND NOT (a.X坐标 = b.X坐标 AND a.Y坐标 = b.Y坐标 AND l.起点埋深 = l.终点埋深) "
                                       "AND min(a.X坐标, b.X坐标) <= %1 AND max(a.X坐标, b.X坐标) >= %2 "
                                       "AND min(a.Y坐标, b.Y坐标) <= %3 AND max(a.Y坐标, b.Y坐标) >= %4")
                                   .arg(x0 + 1000)
                                   .arg(x0)
                                   .arg(y1)
                                   .arg(y1 - 1000));
    }
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected) << got.size() << " segments, " << expected.size() << " rows";
    EXPECT_EQ(got.count("DUPLICATE"), 2);
    EXPECT_EQ(got.count("ORPHAN") + got.count("ZERO"), 0);
    EXPECT_GT(got.size(), 80);

    // 150 m above the middle (视点定位 again): the wells 10 m off it, one in
    // each quadrant round the view's centre. Once the picture holds still,
    // the lids go and come back with "井盖" of the water points.
    ASSERT_TRUE(locateAbove(host, "0.15")) << host.why().toStdString() << host.output().toStdString();
    const QRect wells(centre - QPoint(160, 160), QSize(320, 320));
    QImage last;
    int still = 0; // pictures in a row without a change round the wells
    const QImage shown = host.waitForScreen(
        [&](const QImage& image) {
            still = !last.isNull() && total(changed(last, image, wells)) == 0 ? still + 1 : 0;
            last = image;
            return still >= 10;
        },
        30000);
    ASSERT_FALSE(shown.isNull()) << host.output().toStdString();
    host.screenshot("lids");
    ASSERT_TRUE(host.key("F6"));
    std::array<int, 4> gone{};
    const QImage hidden = host.waitForScreen(
        [&](const QImage& image) {
            gone = changed(shown, image, wells);
            return gone[0] > 3 && gone[1] > 3 && gone[2] > 3 && gone[3] > 3;
        },
        30000);
    host.screenshot("nolids");
    EXPECT_FALSE(hidden.isNull()) << "changed pixels per quadrant " << gone[0] << " " << gone[1] << " " << gone[2]
                                  << " " << gone[3];
    ASSERT_TRUE(host.key("F7"));
    std::array<int, 4> back{};
    const QImage again = host.waitForScreen(
        [&](const QImage& image) {
            back = changed(shown, image, wells);
            return total(back) <= total(gone) / 10;
        },
        30000);
    host.screenshot("lidsagain");
    EXPECT_FALSE(again.isNull()) << "pixels still changed " << total(back) << " of " << total(gone);
    EXPECT_FALSE(host.hasLineContaining("错误：")) << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

namespace {

// Whether the window has gone (it has no name any more).
bool windowGone(const QString& id, int timeoutMs = 20000)
{
    return suitetest::waitUntil([&] { return xdotool({"getwindowname", id}).isEmpty(); }, timeoutMs);
}

// Keys for a dialog of the host: focused first, as a person's click would.
void keysTo(const QString& id, const QStringList& keys)
{
    xdotool({"windowfocus", "--sync", id});
    for (const QString& k : keys)
        xdotool(k.startsWith("type:") ? QStringList{"type", k.mid(5)} : QStringList{"key", k});
}

// A vertex TestHub's dump wrote, in UTM 49 N, and how far below the demo
// ground it lies.
struct Placed
{
    double x, y, depth;
};

// The world vertices of "<name>.xyz" ("x y z" lines): x, y by cs2cs, the
// depth below the demo DEM's plane h = 100 (lon - 100) + 50 (lat - 20)
// (platform/earth/tests/fixtures/make_fixtures.py) from cs2cs's longitude,
// latitude and ellipsoidal height.
std::vector<Placed> placed(const QString& file)
{
    const QStringList utm = suitetest::commandOutput(QString("cs2cs -f %.4f EPSG:4978 EPSG:32649 < '%1'").arg(file))
                                .split('\n', Qt::SkipEmptyParts);
    const QStringList geo = suitetest::commandOutput(QString("cs2cs -f %.9f EPSG:4978 EPSG:4979 < '%1'").arg(file))
                                .split('\n', Qt::SkipEmptyParts);
    std::vector<Placed> out;
    for (int i = 0; i < utm.size() && i < geo.size(); ++i) {
        const QStringList a = utm[i].simplified().split(' '), b = geo[i].simplified().split(' ');
        if (a.size() >= 3 && b.size() >= 3) // b: latitude, longitude, height
            out.push_back({a[0].toDouble(), a[1].toDouble(),
                           100 * (b[1].toDouble() - 100) + 50 * (b[0].toDouble() - 20) - b[2].toDouble()});
    }
    return out;
}

// The numbers of a pushed text as TestHub's handler saw it ("甲 收到 <text>").
std::vector<double> pushedNumbers(const QString& line, const QString& prefix)
{
    std::vector<double> v;
    for (const QString& f : line.mid(line.indexOf(prefix) + prefix.size()).split(',', Qt::SkipEmptyParts))
        v.push_back(f.toDouble());
    return v;
}

// Horizontal distance from (x, y) to the line through the pairs of `xy`.
double toLine(double x, double y, const std::vector<double>& xy)
{
    double best = 1e30;
    for (size_t i = 0; i + 3 < xy.size(); i += 2) {
        const double ax = xy[i], ay = xy[i + 1], dx = xy[i + 2] - ax, dy = xy[i + 3] - ay;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

// Pixels of `box` that differ between two pictures by more than 40 in a
// channel, as a share of the box.
double changedShare(const QImage& a, const QImage& b, const QRect& box)
{
    return double(total(changed(a, b, box))) / (box.width() * box.height());
}

} // namespace

// A person's way through the pipe analyses: the menu 管线分析, clicks on
// the globe, the host's questions answered in its dialogs. The window fills
// the screen (1600 x 900 on a larger one), so that the dialogs are seen at
// the size a user has.
// A net in the data folder whose configuration is broken: the host says so
// in a message box at start, once; the leaves paged in later add none.
TEST(DuctnetE2e, AConfigurationFaultIsShownOnceAtStart)
{
    const struct {
        const char* what;
        const char* xml; // null: no pipe.xml
        QString title, line;
    } cases[] = {
        {"no pipe.xml", nullptr, "Ductnet", "错误：找不到管网配置文件，请检查!"},
        {"not a database", "<pipeline><conn><str>pipe.xml</str></conn></pipeline>", "Cannot open database",
         "错误：Cannot open database: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Globehost host;
        ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
        ASSERT_TRUE(host.usePlugins(withLocate(host))) << host.why().toStdString();
        host.set("pipe/srs", "EPSG:32649");
        ASSERT_NO_FATAL_FAILURE(writeNet(host));
        QFile::remove(host.base + "/pipe.xml");
        if (c.xml)
            ASSERT_TRUE(writeFile(host.base + "/pipe.xml", c.xml));
        ASSERT_TRUE(host.start(QSize(1000, 800))) << host.why().toStdString();
        const QString box = host.waitForWindow(c.title, 30000);
        ASSERT_FALSE(box.isEmpty()) << host.output().toStdString();
        suitetest::spin(500);
        host.screenshot(QString("config_") + (c.xml ? "database" : "missing"));
        keysTo(box, {"Escape"});
        ASSERT_TRUE(windowGone(box));
        // To the net (视点定位, 600 m up): its leaves page in and find the
        // same fault.
        ASSERT_TRUE(locateAbove(host, "0.6")) << host.why().toStdString() << host.output().toStdString();
        suitetest::spin(5000);
        EXPECT_TRUE(host.waitForWindow(c.title, 1000).isEmpty());
        EXPECT_EQ(host.lines().filter(c.line).size(), 1) << host.output().toStdString();
        EXPECT_TRUE(host.quit()) << host.output().toStdString();
    }
}

TEST(DuctnetE2e, AnalysesFromTheMenu)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    // TestHub reads: it writes out what the scene holds and prints the
    // texts the host pushes to the handlers.
    ASSERT_TRUE(host.usePlugins(withLocate(host, {"hubplugins/libTestHub.so", "widgetplugins/libTestWidgets.so"})))
        << host.why().toStdString();
    host.set("pipe/srs", "EPSG:32649");
    host.set("hotkeys/F9", "992 widget_report");
    // The digs' and the tunnel's vertices, written out by TestHub.
    const QString dump = host.base + "/dump";
    ASSERT_TRUE(QDir().mkpath(dump));
    host.set("testhub/dump", dump);
    host.set("testhub/dump_nodes", "创建隧道 沿线开挖 区域开挖");
    host.set("hotkeys/F8", "909 hub_dump");
    ASSERT_NO_FATAL_FAILURE(writeNet(host));
    // A line file for 打开管线文件…: west to east across the net's middle.
    const QString csv = host.base + "/line.csv", json = host.base + "/line.geojson";
    ASSERT_TRUE(writeFile(csv, "id,WKT\n1,\"LINESTRING (310900 3542050,311100 3542050)\"\n"));
    suitetest::commandOutput(QString("ogr2ogr -f GeoJSON -a_srs EPSG:32649 '%1' '%2' -oo GEOM_POSSIBLE_NAMES=WKT "
                                     "-oo KEEP_GEOM_COLUMNS=NO")
                                 .arg(json, csv));
    ASSERT_TRUE(QFile::exists(json));

    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QSize size = screen.width() <= 1920 && screen.height() <= 1080 ? screen : QSize(1600, 900);
    ASSERT_TRUE(host.start(size)) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(suitetest::waitUntil([&] { return host.hasLine("提示：管网已打开：net.pipe_qmv"); }, 30000))
        << host.output().toStdString();
    // 视点定位: 600 m above the middle of the net.
    const QRect view = host.viewRect("F3");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint centre = view.center();
    ASSERT_TRUE(locateAbove(host, "0.6")) << host.why().toStdString() << host.output().toStdString();
    const QRect middle(centre - QPoint(60, 60), QSize(120, 120));
    int nearCentre = 0;
    ASSERT_FALSE(host.waitForScreen([&](const QImage& image) { return magenta(image, middle, &nearCentre) > 2000; }, 30000)
                     .isNull())
        << host.output().toStdString();

    // Where the menu 管线分析 is.
    ASSERT_TRUE(host.key("F9"));
    const QStringList menu = host.waitForLineStartingWith("菜单 管线分析 ").split(' ');
    ASSERT_EQ(menu.size(), 6) << host.output().toStdString();
    const QPoint menuAt = QPoint(menu[2].toInt() + menu[4].toInt() / 2, menu[3].toInt() + menu[5].toInt() / 2) -
                          host.windowRect().topLeft();
    // Rows, in order: 地表透明度… 创建隧道 删除隧道 测试开挖 沿线开挖 删除沿线开挖
    // 区域开挖 删除区域开挖 横断面 地下浏览 地上浏览 高亮显示 管线图层管理 显示流向
    // 取消流向, then 打开管线文件… 打开KML管线….
    // The rows open below the menu's title: waited for (a loaded machine
    // can be slow to show them), and clicked again if they never came.
    const QRect rows(menuAt + QPoint(-20, 15), QSize(160, 200));
    auto row = [&](int index) {
        const QImage closed = host.screenshot();
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt) {
            ASSERT_TRUE(host.click(menuAt));
            open = !host.waitForScreen([&](const QImage& image) { return total(changed(closed, image, rows)) > 500; },
                                       5000)
                        .isNull();
        }
        ASSERT_TRUE(open) << "the menu 管线分析 did not open";
        suitetest::spin(200);
        QStringList keys{"key"};
        for (int i = 0; i <= index; ++i)
            keys << "Down";
        keys << "Return";
        xdotool(keys);
        suitetest::spin(500);
    };
    auto still = [&] {
        QImage last;
        int same = 0;
        return host.waitForScreen([&](const QImage& image) {
            same = !last.isNull() && changedShare(last, image, view) == 0 ? same + 1 : 0;
            last = image;
            return same >= 5;
        }, 30000);
    };
    const QImage ground = still();
    ASSERT_FALSE(ground.isNull());
    host.screenshot("menu_net");

    // 区域开挖: four clicks round the middle and a right click; the host asks
    // the depth; the pit opens under the outline and goes with 删除区域开挖.
    ASSERT_NO_FATAL_FAILURE(row(6));
    const QPoint corners[] = {centre + QPoint(-150, -100), centre + QPoint(150, -100), centre + QPoint(150, 100),
                              centre + QPoint(-150, 100)};
    for (const QPoint& p : corners) {
        ASSERT_TRUE(host.click(p));
        suitetest::spin(300);
    }
    ASSERT_TRUE(host.click(corners[3], 3));
    const QString depth = host.waitForWindow("区域开挖");
    ASSERT_FALSE(depth.isEmpty()) << host.output().toStdString();
    suitetest::spin(500);
    host.screenshot("menu_dig_depth");
    // 10 m: below the buried pipes.
    keysTo(depth, {"ctrl+a", "type:10", "Return"});
    ASSERT_TRUE(windowGone(depth));
    // The pit opens the ground: inside the outline the buried pipes (green)
    // show, and the tubes above the ground (15 m up) stay; elsewhere the
    // ground hides the buried ones still.
    const QRect pit(centre - QPoint(130, 80), QSize(260, 160)), outline(centre - QPoint(160, 110), QSize(320, 220));
    int inPit = 0;
    const int tubesBefore = magenta(ground, pit, &inPit) - inPit, inPitBefore = inPit;
    ASSERT_GT(inPitBefore, 200);
    EXPECT_LT(green(ground, view), 20);
    int outside = 0, buried = 0, buriedOutside = 0;
    EXPECT_FALSE(host.waitForScreen(
                         [&](const QImage& image) {
                             outside = magenta(image, pit, &inPit) - inPit;
                             buried = green(image, pit);
                             buriedOutside = green(image, view) - green(image, outline);
                             return buried > 300 && inPit > inPitBefore * 8 / 10 && outside > tubesBefore / 2;
                         },
                         30000)
                     .isNull())
        << "buried pipe pixels in the outline " << buried << ", tube pixels in it " << inPit << " of " << inPitBefore
        << ", outside it " << outside << " of " << tubesBefore;
    EXPECT_LT(buriedOutside, 20);
    host.screenshot("menu_dig");
    // The pit round the view's middle (311000 3542000): its rim at the
    // picked points, on the ground as drawn (the demo DEM's samples at the
    // terrain tiles' grid, up to some metres below the DEM between them),
    // its floor 10 m (the depth asked) straight below each of them.
    auto dumped = [&](const QString& name) {
        EXPECT_TRUE(host.key("F8"));
        EXPECT_FALSE(host.waitForLineStartingWith("分页已存 ").isEmpty()) << host.output().toStdString();
        return placed(dump + "/" + name + ".xyz");
    };
    auto nearMiddle = [](const Placed& v) { return std::hypot(v.x - 311000, v.y - 3542000) < 300; };
    const std::vector<Placed> pitVertices = dumped("区域开挖");
    ASSERT_GT(pitVertices.size(), 10u);
    int rim = 0, floor = 0;
    for (const Placed& v : pitVertices) {
        EXPECT_TRUE(nearMiddle(v)) << v.x << " " << v.y;
        EXPECT_LT(std::abs(v.depth), 15.0) << v.depth;
        for (const Placed& w : pitVertices)
            if (std::hypot(v.x - w.x, v.y - w.y) < 0.01 && std::abs(w.depth - v.depth - 10) < 0.01) {
                ++rim;
                break;
            } else if (std::hypot(v.x - w.x, v.y - w.y) < 0.01 && std::abs(v.depth - w.depth - 10) < 0.01) {
                ++floor;
                break;
            }
    }
    EXPECT_GT(rim, 4);
    EXPECT_EQ(rim + floor, int(pitVertices.size()));
    ASSERT_NO_FATAL_FAILURE(row(7));
    EXPECT_FALSE(host.waitForScreen(
                         [&](const QImage& image) {
                             magenta(image, pit, &inPit);
                             buried = green(image, pit);
                             return inPit > inPitBefore * 9 / 10 && buried < 20;
                         },
                         30000)
                     .isNull())
        << "tube pixels in the outline after 删除区域开挖 " << inPit << " of " << inPitBefore << ", buried " << buried;

    // 创建隧道 and 沿线开挖: a line of two clicks, the host asks the sizes.
    // The corridor (20 m wide) along the buried pipe 60 pixels (42 m)
    // south of the middle.
    const int corridorRow = 60;
    for (const auto& [index, title] : {std::make_pair(1, QString("创建隧道")), std::make_pair(4, QString("沿线开挖"))}) {
        const int y = index == 4 ? corridorRow : 0;
        ASSERT_NO_FATAL_FAILURE(row(index));
        // A loaded host can still be taking up the tool, or meshing the
        // ground again after the pit went, when the first click comes; a
        // person waits for the view to settle before clicking, and so does
        // this (a click that misses the ground is rightly ignored).
        ASSERT_FALSE(still().isNull());
        ASSERT_TRUE(host.click(centre + QPoint(-100, y)));
        suitetest::spin(300);
        ASSERT_TRUE(host.click(centre + QPoint(100, y)));
        suitetest::spin(300);
        ASSERT_TRUE(host.click(centre + QPoint(100, y), 3));
        const QString dialog = host.waitForWindow(title);
        ASSERT_FALSE(dialog.isEmpty()) << title.toStdString() << "\n" << host.output().toStdString();
        suitetest::spin(500);
        host.screenshot("menu_" + QString(index == 1 ? "tunnel" : "corridor"));
        keysTo(dialog, index == 4 ? QStringList{"ctrl+a", "type:10", "Tab", "ctrl+a", "type:20", "Return"}
                                  : QStringList{"Return"});
        ASSERT_TRUE(windowGone(dialog));
    }
    // The corridor opens the ground over the buried pipe along it.
    const QRect corridorBand(centre + QPoint(-90, corridorRow - 14), QSize(180, 28));
    EXPECT_FALSE(host.waitForScreen([&](const QImage& image) { return (buried = green(image, corridorBand)) > 150; },
                                    30000)
                     .isNull())
        << "buried pipe pixels in the corridor " << buried;
    host.screenshot("menu_corridor_dug");
    // The tunnel under the clicked line (the host's answer: width, height,
    // depth and the line's x, y): every vertex within half the width of the
    // line, from the depth to the depth and the height below the ground.
    const std::vector<double> tunnel =
        pushedNumbers(host.waitForLineStartingWith("甲 收到 SetUpTunnel:"), "SetUpTunnel:");
    ASSERT_GE(tunnel.size(), 7u) << host.output().toStdString();
    const std::vector<double> tunnelLine(tunnel.begin() + 3, tunnel.end());
    // The corridor: its side points on the ground and at the depth below it.
    const std::vector<double> corridor = pushedNumbers(host.waitForLineStartingWith("甲 收到 DigByLine:"), "DigByLine:");
    ASSERT_GE(corridor.size(), 9u) << host.output().toStdString();
    const std::vector<Placed> tunnelVertices = dumped("创建隧道"), corridorVertices = placed(dump + "/沿线开挖.xyz");
    ASSERT_GT(tunnelVertices.size(), 10u);
    double shallow = 1e30, deep = -1e30;
    for (const Placed& v : tunnelVertices) {
        EXPECT_LT(toLine(v.x, v.y, tunnelLine), tunnel[0] / 2 + 0.05) << v.x << " " << v.y;
        EXPECT_TRUE(nearMiddle(v)) << v.x << " " << v.y;
        shallow = std::min(shallow, v.depth);
        deep = std::max(deep, v.depth);
    }
    EXPECT_NEAR(shallow, tunnel[2], 0.05);
    EXPECT_NEAR(deep, tunnel[2] + tunnel[1], 0.05);
    ASSERT_GT(corridorVertices.size(), 10u);
    for (const Placed& v : corridorVertices) {
        double side = 1e30;
        for (size_t i = 1; i + 1 < corridor.size(); i += 2)
            side = std::min(side, std::hypot(v.x - corridor[i], v.y - corridor[i + 1]));
        EXPECT_LT(side, 0.05) << v.x << " " << v.y;
        EXPECT_LT(std::min(std::abs(v.depth), std::abs(v.depth - corridor[0])), 0.05) << v.depth;
        EXPECT_TRUE(nearMiddle(v)) << v.x << " " << v.y;
    }

    // 横断面: a click, a move, a right click: the host shows both ends.
    ASSERT_NO_FATAL_FAILURE(row(8));
    ASSERT_TRUE(host.click(centre + QPoint(-80, 40)));
    suitetest::spin(300);
    ASSERT_TRUE(host.moveTo(centre + QPoint(80, 40)));
    suitetest::spin(300);
    ASSERT_TRUE(host.click(centre + QPoint(80, 40), 3));
    const QStringList transect = host.waitForLineStartingWith("提示：横断面：").mid(7).split(',');
    ASSERT_EQ(transect.size(), 4) << host.output().toStdString();

    // 打开管线文件…: the file chooser, then the depth (20 m above the
    // ground, to be seen from above): an orange tube across the middle.
    ASSERT_NO_FATAL_FAILURE(row(15));
    const QString chooser = host.waitForWindow("打开管线文件");
    ASSERT_FALSE(chooser.isEmpty()) << host.output().toStdString();
    suitetest::spin(500);
    host.screenshot("menu_line_file");
    keysTo(chooser, {"ctrl+a", "type:" + json, "Return"});
    ASSERT_TRUE(windowGone(chooser));
    const QString depthDialog = host.waitForWindow("打开管线文件");
    ASSERT_FALSE(depthDialog.isEmpty()) << host.output().toStdString();
    suitetest::spin(500);
    host.screenshot("menu_line_depth");
    keysTo(depthDialog, {"ctrl+a", "type:-20", "Return"});
    ASSERT_TRUE(windowGone(depthDialog));
    int orange = 0;
    EXPECT_FALSE(host.waitForScreen(
                         [&](const QImage& image) {
                             orange = 0;
                             for (int y = view.top(); y < view.bottom(); ++y)
                                 for (int x = view.left(); x < view.right(); ++x) {
                                     const QRgb c = image.pixel(x, y);
                                     orange += qRed(c) > 120 && qGreen(c) > qRed(c) / 4 && qGreen(c) < qRed(c) * 3 / 4 &&
                                               qBlue(c) < 40;
                                 }
                             return orange > 300;
                         },
                         30000)
                     .isNull())
        << "orange pixels " << orange;
    host.screenshot("menu_line");

    // 地表透明度…: at the 50 % asked for, the buried diagonal pipe shows
    // through the ground north-east of the middle, away from the corridor.
    const QRect northEast(centre + QPoint(0, -80), QSize(120, 70));
    const int throughBefore = green(host.screenshot(), northEast, true);
    EXPECT_LT(throughBefore, 10);
    ASSERT_NO_FATAL_FAILURE(row(0));
    const QString opacity = host.waitForWindow("地表透明度…");
    ASSERT_FALSE(opacity.isEmpty()) << host.output().toStdString();
    suitetest::spin(500);
    host.screenshot("menu_opacity");
    keysTo(opacity, {"Return"});
    ASSERT_TRUE(windowGone(opacity));
    int through = 0;
    EXPECT_FALSE(host.waitForScreen([&](const QImage& image) { return (through = green(image, northEast, true)) > 60; },
                                    30000)
                     .isNull())
        << "buried pipe pixels seen through the ground " << through << ", before " << throughBefore;
    host.screenshot("menu_transparent");

    // The picking lines, pits and masks are read by the view's own
    // intersections (the status bar's height under the mouse) without a
    // complaint about their vertices.
    EXPECT_FALSE(host.output().contains("does not support Vec3d")) << host.output().toStdString();

    EXPECT_FALSE(host.hasLineContaining("错误：")) << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// Close to the ground nothing is cut off and picks land where clicked: 视点定位
// (Sightline's tool button) puts the eye 50 m above the middle of the net,
// where the ground and the tubes fill the view; 横断面 there (a click, a
// move, a right click) reports both ends at the clicked place, a few
// metres from the middle, not on the far side of the globe.
TEST(DuctnetE2e, FiftyMetresAboveTheGroundPicksTheClickedPlace)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins(withLocate(host, {"widgetplugins/libTestWidgets.so"}))) << host.why().toStdString();
    host.set("pipe/srs", "EPSG:32649");
    host.set("hotkeys/F9", "992 widget_report");
    ASSERT_NO_FATAL_FAILURE(writeNet(host));
    ASSERT_TRUE(host.start(QSize(1000, 800))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(suitetest::waitUntil([&] { return host.hasLine("提示：管网已打开：net.pipe_qmv"); }, 30000))
        << host.output().toStdString();
    const QRect view = host.viewRect("F9");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint centre = view.center();
    // The sky round the whole globe, at the view's top right corner.
    QRgb sky = 0;
    ASSERT_FALSE(host.waitForScreen([&](const QImage& image) {
        sky = image.pixel(view.right() - 10, view.top() + 10);
        return globehosttest::countColour(image, sky) > 20000 && image.pixel(centre) != sky;
    }, 30000).isNull()) << host.output().toStdString();

    // 视点定位: 50 m above the ground.
    ASSERT_TRUE(locateAbove(host, "0.05")) << host.why().toStdString() << host.output().toStdString();
    // No sky in the view: the ground 50 m down is not cut off.
    int seen = 0;
    EXPECT_FALSE(host.waitForScreen([&](const QImage& image) {
        return (seen = globehosttest::countColour(image.copy(view), sky)) < 20;
    }, 20000).isNull()) << "sky pixels in the view " << seen;
    host.screenshot("at-50m");

    // 横断面 from the menu 管线分析 (its ninth row).
    ASSERT_TRUE(host.key("F9"));
    const QStringList menu = host.waitForLineStartingWith("菜单 管线分析 ").split(' ');
    ASSERT_EQ(menu.size(), 6) << host.output().toStdString();
    const QPoint menuAt = QPoint(menu[2].toInt() + menu[4].toInt() / 2, menu[3].toInt() + menu[5].toInt() / 2) -
                          host.windowRect().topLeft();
    ASSERT_TRUE(host.click(menuAt));
    suitetest::spin(800);
    xdotool({"key", "--delay", "100", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    suitetest::spin(500);
    ASSERT_TRUE(host.click(centre + QPoint(-80, 40)));
    suitetest::spin(300);
    ASSERT_TRUE(host.moveTo(centre + QPoint(80, 40)));
    suitetest::spin(300);
    ASSERT_TRUE(host.click(centre + QPoint(80, 40), 3));
    const QStringList ends = host.waitForLineStartingWith("提示：横断面：").mid(7).split(',');
    ASSERT_EQ(ends.size(), 4) << host.output().toStdString();
    // The middle's geocentric x and y on the demo ground (the plane
    // h = 100 (lon - 100) + 50 (lat - 20)); the far side's are the negatives.
    const double lon = 108.999270 * M_PI / 180, lat = 31.998334 * M_PI / 180;
    const double h = 100 * (108.999270 - 100) + 50 * (31.998334 - 20);
    const double a = 6378137.0, e2 = 6.69437999014e-3;
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    const double x = (n + h) * std::cos(lat) * std::cos(lon), y = (n + h) * std::cos(lat) * std::sin(lon);
    for (int i = 0; i < 4; i += 2) {
        EXPECT_NEAR(ends[i].toDouble(), x, 60.0) << ends.join(',').toStdString();
        EXPECT_NEAR(ends[i + 1].toDouble(), y, 60.0) << ends.join(',').toStdString();
    }
    EXPECT_FALSE(host.hasLineContaining("错误：")) << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
