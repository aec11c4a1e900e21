// The embedded globe in a real X window under Xvfb, loaded as a host loads
// it (dlopen and look-up by name), driven with real mouse events (xdotool,
// through the X server's test extension): area drawing, mark selection, a
// local GeoTIFF read back from the screen, measuring labels, tracks fed
// from another thread and a live track's line growing.
#include <gtest/gtest.h>

#include <terrastage/TerrastageApi.h>

#include <compat/cstring.h>
#include <compat/textcodec.h>
#include <compat/winmsg.h>
#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <earth/EarthManipulator.h>
#include <earth/ElevationQuery.h>
#include <earth/FeatureNode.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/PlaceNode.h>
#include <earth/TerrainEngineNode.h>
#include <earth/Viewpoint.h>

#include <osg/CoordinateSystemNode>
#include <osg/NodeVisitor>
#include <osgDB/DatabasePager>
#include <osgViewer/View>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Status
#undef Bool

#include "globewindow.h"
#include "testsupport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <thread>

namespace {

constexpr int kWidth = 640, kHeight = 480;

std::string env(const char* name) { return std::getenv(name) ? std::getenv(name) : ""; }

std::string shell(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

void onFrame(const std::function<void()>& f) { ASSERT_TRUE(suitetest::runOnFrame(f)); }

struct Notification
{
    UINT msg;
    WPARAM code;
    uint32_t cbData;
    std::string text; // as sent (GBK)
    double area = 0;
    std::vector<double> points;
    std::string id, imageId, type;
    float lon = 0, lat = 0;
    bool highlighted = false;
    int kind = -1;
};

TerrastageApi api;
std::vector<Notification> g_notes;

LRESULT receive(UINT msg, WPARAM code, LPARAM record)
{
    Notification n;
    n.msg = msg;
    n.code = code;
    n.cbData = reinterpret_cast<const COPYDATASTRUCT*>(record)->cbData;
    n.text = compat::RecordText(record);
    // the host reads the results while the globe waits for it
    if (msg == 2024) {
        api.getAirArea(&n.area);
        api.getAirAreaPoints(&n.points);
    } else if (msg == 2025) {
        api.getAirLineDistance(&n.area);
        api.getAirLinePoints(&n.points);
    } else if (msg == 2027) {
        // a buffer larger than the documented 20 bytes: nothing past them
        // may be written
        char name[24];
        std::memset(name, 'x', sizeof name);
        api.getPolygonInfor(name);
        n.id.assign(name, sizeof name);
    } else if (msg == 2026) {
        char id[20], image[20], type[10];
        api.getPointInfor(id, image, type, &n.lon, &n.lat, &n.highlighted, &n.kind);
        n.id = id;
        n.imageId = image;
        n.type = type;
    }
    g_notes.push_back(n);
    return 0;
}

// Keeps the host's messages running for a while.
// Each target's group (id + "Airlinepoint") below the map node; on the
// frame thread.
void forEachTrackGroup(const std::function<void(osg::Group*)>& f)
{
    earth::MapNode* map = g_pCXviewer->getMapNode();
    for (unsigned i = 0; i < map->getNumChildren(); ++i) {
        if (map->getChild(i)->getName() != "AirlinePoint")
            continue;
        osg::Group* root = map->getChild(i)->asGroup();
        for (unsigned k = 0; k < root->getNumChildren(); ++k)
            f(root->getChild(k)->asGroup());
    }
}

void pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
        compat::WaitPendingMessages(10);
}

// The globe draws a frame every kFramePeriodMs: plenty for the checks
// here, and a fraction of the software GL work of its default rate.
constexpr int kFramePeriodMs = 50;

// Keeps the host's messages running until the globe has drawn n more
// frames (two minutes at most: software GL on a busy machine is slow).
void frames(unsigned n)
{
    const unsigned end = osgFrameCount() + n;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (osgFrameCount() < end && std::chrono::steady_clock::now() < limit)
        compat::WaitPendingMessages(10);
    EXPECT_GE(osgFrameCount(), end) << "the globe stopped drawing";
}

void xdo(const std::string& args)
{
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    frames(3);
}

class EmbeddedGlobe : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        XInitThreads();
        s_display = XOpenDisplay(nullptr);
        ASSERT_NE(s_display, nullptr);
        s_data = suitetest::freshDir("tsdata").toStdString();
        const QString shared = suitetest::terrastageData();
        ASSERT_FALSE(shared.isEmpty());
        ASSERT_TRUE(suitetest::copyFolder(shared, QString::fromStdString(s_data))); // the tests add files
        std::string error;
        ASSERT_TRUE(api.load(env("SUITE_BINARY_DIR") + "/lib/libTerrastage.so", error)) << error;
        s_window = suitetest::openMappedWindow(s_display, kWidth, kHeight);
        s_receiver = compat::RegisterReceiver(&receive);
        api.Initosg(nullptr, kWidth, kHeight, reinterpret_cast<HWND>(static_cast<uintptr_t>(s_window)),
                    s_data.c_str());
        api.Initosg(nullptr, 10, 10, nullptr, "/nowhere"); // ignored
        ASSERT_NE(g_pCXviewer, nullptr);
        osgSetFramePeriod(kFramePeriodMs);
        const unsigned start = osgFrameCount();
        for (int i = 0; i < 6000 && osgFrameCount() < start + 5; ++i) // a minute at most
            pump(10);
        ASSERT_GE(osgFrameCount(), start + 5);
    }

    static void TearDownTestSuite()
    {
        api.Uninitosg();
        compat::UnregisterReceiver(s_receiver);
    }

protected:
    // Looks straight down at (lon, lat) from `range` metres and waits until
    // the terrain under it has loaded.
    static void lookAt(double lon, double lat, double range)
    {
        onFrame([&] {
            earth::MapNode* map = g_pCXviewer->getMapNode();
            earth::ElevationQuery q(map->getMap());
            const double h = q.getElevation(earth::GeoPoint(map->getMapSRS(), lon, lat, 0, earth::ALTMODE_ABSOLUTE));
            g_pCXviewer->m_earthManipulator->setViewpoint(
                earth::Viewpoint("", lon, lat, h < -9999 ? 0.0 : h, 0.0, -90.0, range), 0.0);
        });
        // One look a frame (onFrame waits for the next one); quiet once
        // neither the pager nor the terrain's loader has had work for 5
        // frames in a row.
        int quiet = 0;
        for (int i = 0; i < 1200 && quiet < 5; ++i) {
            bool busy = false;
            onFrame([&] {
                osgDB::DatabasePager* pager = g_pCXviewer->getViewer()->getDatabasePager();
                busy = g_pCXviewer->getMapNode()->getTerrainEngine()->getNumPendingTiles() > 0 ||
                       pager->getRequestsInProgress() || pager->getFileRequestListSize() > 0 ||
                       pager->getDataToMergeListSize() > 0;
            });
            quiet = busy ? 0 : quiet + 1;
        }
        frames(10);
    }

    // Screen position (X coordinates, origin top left) of a point on the ground.
    static osg::Vec2d screenOf(double lon, double lat)
    {
        osg::Vec3d window;
        onFrame([&] {
            earth::MapNode* map = g_pCXviewer->getMapNode();
            earth::ElevationQuery q(map->getMap());
            double h = q.getElevation(earth::GeoPoint(map->getMapSRS(), lon, lat, 0, earth::ALTMODE_ABSOLUTE));
            if (h < -9999)
                h = 0;
            osg::Vec3d world;
            map->getMapSRS()->transformToWorld(osg::Vec3d(lon, lat, h), world);
            const osg::Camera* cam = g_pCXviewer->getViewer()->getCamera();
            window = world * (cam->getViewMatrix() * cam->getProjectionMatrix() *
                              cam->getViewport()->computeWindowMatrix());
        });
        return osg::Vec2d(window.x(), kHeight - window.y());
    }

    static void moveTo(const osg::Vec2d& p)
    {
        xdo("mousemove " + std::to_string(int(std::lround(p.x()))) + " " + std::to_string(int(std::lround(p.y()))));
    }
    static void clickAt(const osg::Vec2d& p, int button = 1)
    {
        // arrive from a pixel away, so the hover picker sees a move
        moveTo(p + osg::Vec2d(1, 1));
        moveTo(p);
        xdo("click " + std::to_string(button));
    }

    // A double click where the pointer is; then the host runs its messages
    // while the globe draws a second's worth of frames.
    static void doubleClick()
    {
        xdo("click --repeat 2 --delay 80 1");
        frames(20);
    }

    // Left clicks on every ground point (lon, lat) but the last, and a double
    // click on the last: how a user draws an area, a line or a measure.
    static void drawThrough(const std::vector<osg::Vec2d>& points)
    {
        for (size_t i = 0; i + 1 < points.size(); ++i)
            clickAt(screenOf(points[i].x(), points[i].y()));
        moveTo(screenOf(points.back().x(), points.back().y()));
        doubleClick();
    }

    // The message's code, and its record: the GBK text and its length.
    static void expectRecord(const Notification& n, unsigned code, const char* utf8)
    {
        const std::string gbk = compat::Utf8ToLocal(utf8);
        EXPECT_EQ(n.code, code);
        EXPECT_EQ(n.cbData, gbk.size());
        EXPECT_EQ(n.text, gbk);
    }

    // The window's pixel a little right of and below its centre, read back
    // from the X server.
    static osg::Vec3i screenPixel()
    {
        XImage* img = XGetImage(s_display, s_window, kWidth / 2 + 40, kHeight / 2 + 40, 1, 1, AllPlanes, ZPixmap);
        const unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return osg::Vec3i(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255));
    }

    // Waits up to ms for that pixel to show about `rgb`; returns what it shows.
    static osg::Vec3i waitForColour(const osg::Vec3i& rgb, int ms)
    {
        osg::Vec3i now;
        for (int waited = 0; waited < ms; waited += 100) {
            pump(100);
            now = screenPixel();
            if (std::abs(now.x() - rgb.x()) < 40 && std::abs(now.y() - rgb.y()) < 40 && std::abs(now.z() - rgb.z()) < 40)
                break;
        }
        return now;
    }

    // A 3-band GeoTIFF of one colour made with GDAL: `geo` is its geotransform
    // and `srs` what osr imports it from (Python expressions).
    static void makeTiff(const std::string& path, const std::string& geo, const std::string& srs,
                         const osg::Vec3i& rgb)
    {
        const std::string py = "import numpy as np\n"
                               "from osgeo import gdal, osr\n"
                               "ds = gdal.GetDriverByName('GTiff').Create('" + path + "', 64, 64, 3, gdal.GDT_Byte)\n"
                               "ds.SetGeoTransform(" + geo + ")\n"
                               "s = osr.SpatialReference(); s." + srs + "; ds.SetProjection(s.ExportToWkt())\n"
                               "for b, v in enumerate((" + std::to_string(rgb.x()) + ", " + std::to_string(rgb.y()) +
                               ", " + std::to_string(rgb.z()) + ")):\n"
                               "    ds.GetRasterBand(b + 1).WriteArray(np.full((64, 64), v, np.uint8))\n"
                               "ds = None\n";
        ASSERT_EQ(std::system((env("SUITE_PYTHON") + " -c \"" + py + "\"").c_str()), 0);
    }

    // Metres east and north of (lon, lat) as degrees.
    static osg::Vec2d offset(double lon, double lat, double east, double north)
    {
        const double m = 111320.0;
        return osg::Vec2d(lon + east / (m * std::cos(lat * M_PI / 180)), lat + north / m);
    }

    // The sum of the straight lines between the geocentric positions of a
    // lon/lat list, at the terrain's heights: a flight line's length.
    static double chordOf(const std::vector<double>& lonLat)
    {
        std::vector<osg::Vec3d> ecef;
        onFrame([&] {
            earth::MapNode* map = g_pCXviewer->getMapNode();
            earth::ElevationQuery q(map->getMap());
            const osg::EllipsoidModel wgs84;
            for (size_t i = 0; i + 1 < lonLat.size(); i += 2) {
                double h = q.getElevation(
                    earth::GeoPoint(map->getMapSRS(), lonLat[i], lonLat[i + 1], 0, earth::ALTMODE_ABSOLUTE));
                osg::Vec3d p;
                wgs84.convertLatLongHeightToXYZ(osg::DegreesToRadians(lonLat[i + 1]), osg::DegreesToRadians(lonLat[i]),
                                                h < -9999 ? 0.0 : h, p.x(), p.y(), p.z());
                ecef.push_back(p);
            }
        });
        double total = 0;
        for (size_t i = 0; i + 1 < ecef.size(); ++i)
            total += (ecef[i + 1] - ecef[i]).length();
        return total;
    }

    static size_t count(UINT msg)
    {
        size_t n = 0;
        for (const auto& note : g_notes)
            n += note.msg == msg;
        return n;
    }

    static Display* s_display;
    static Window s_window;
    static std::string s_data;
    static HWND s_receiver;
};

Display* EmbeddedGlobe::s_display = nullptr;
Window EmbeddedGlobe::s_window = 0;
std::string EmbeddedGlobe::s_data;
HWND EmbeddedGlobe::s_receiver = nullptr;

} // namespace

TEST_F(EmbeddedGlobe, AreaOfThreeClicksAndADoubleClickIsReportedOnce)
{
    const double lon = 110.0, lat = 30.0;
    lookAt(lon, lat, 600);
    api.setRegionalMode(s_receiver);
    g_notes.clear();
    drawThrough({offset(lon, lat, -50, -50), offset(lon, lat, 50, -50), offset(lon, lat, 50, 50),
                 offset(lon, lat, -50, 50)});
    ASSERT_EQ(count(2024), 1u);
    const Notification& n = g_notes.front();
    expectRecord(n, 1, "绘制航域");
    EXPECT_EQ(n.cbData, 8u);
    ASSERT_EQ(n.points.size(), 8u);
    EXPECT_NEAR(n.area, 10000.0, 1500.0); // clicks land on whole pixels

    // the same corners measured with pyproj in UTM and the shoelace formula
    std::ostringstream pts;
    pts.precision(12);
    for (double v : n.points)
        pts << v << " ";
    const std::string py =
        "import sys\n"
        "from pyproj import Transformer\n"
        "v = [float(x) for x in sys.argv[1:]]\n"
        "lon, lat = v[0::2], v[1::2]\n"
        "zone = int((lon[0] + 180) / 6 + 1) if lon[0] < 0 else int(lon[0] / 6 + 31)\n"
        "t = Transformer.from_crs('+proj=longlat +ellps=WGS84', '+proj=utm +zone=%d +ellps=WGS84' % zone, always_xy=True)\n"
        "x, y = t.transform(lon, lat)\n"
        "n = len(x)\n"
        "print('%.6f' % (abs(sum(x[i] * y[(i + 1) % n] - x[(i + 1) % n] * y[i] for i in range(n))) / 2))\n";
    const std::string reference =
        shell(env("SUITE_PYTHON") + " -c \"" + py + "\" " + pts.str());
    ASSERT_FALSE(reference.empty());
    EXPECT_NEAR(n.area, std::stod(reference), 0.01 * std::stod(reference));

    // a click elsewhere edits nothing and tells nothing
    clickAt(screenOf(lon, lat));
    frames(10);
    EXPECT_EQ(count(2024), 1u);
    api.romoveRegionalMode();
}

TEST_F(EmbeddedGlobe, RightClickOnAMarkReportsItsRecord)
{
    const double lon = 110.01, lat = 30.01;
    lookAt(lon, lat, 600);
    g_notes.clear();
    api.addTargetPoint(s_receiver, "00001", "IMG-0001", "2", float(lon), float(lat), s_data.c_str());
    frames(10);
    clickAt(screenOf(lon, lat), 3);
    frames(16);
    ASSERT_EQ(count(2026), 1u);
    const Notification& n = g_notes.front();
    expectRecord(n, 3, "绘制标记点");
    EXPECT_EQ(n.cbData, 10u);
    EXPECT_EQ(n.id, "00001");
    EXPECT_EQ(n.imageId, "IMG-0001");
    EXPECT_EQ(n.type, "2");
    EXPECT_FLOAT_EQ(n.lon, float(lon));
    EXPECT_TRUE(n.highlighted);
    EXPECT_EQ(n.kind, 0);

    // a mark id longer than the host's 20-byte buffer comes back cut, terminated
    const double lon2 = 110.0115;
    const std::string longId = "标记-0123456789-ABCDEFGH"; // 26 bytes in GBK
    api.addTargetPoint(s_receiver, compat::Utf8ToLocal(longId).c_str(), "IMG-0002", "7", float(lon2), float(lat),
                       s_data.c_str());
    frames(10);
    g_notes.clear();
    clickAt(screenOf(lon2, lat), 3);
    frames(16);
    ASSERT_EQ(count(2026), 1u);
    EXPECT_EQ(g_notes.front().id, compat::Utf8ToLocal(longId).substr(0, 19));
    EXPECT_EQ(g_notes.front().imageId, "IMG-0002");
    api.removeTargetPoint("00001");
}

TEST_F(EmbeddedGlobe, ALocalGeoTiffShowsItsColour)
{
    const double lon = 111.0, lat = 31.0;
    lookAt(lon, lat, 3000);
    const std::string tif = s_data + "/magenta.tif";
    makeTiff(tif, "[110.95, 0.1 / 64, 0, 31.05, 0, -0.1 / 64]", "ImportFromEPSG(4326)", osg::Vec3i(200, 40, 170));
    const osg::Vec3i before = screenPixel();
    api.LoadLocalMap(tif.c_str(), true, 0, s_data.c_str());
    const osg::Vec3i after = waitForColour(osg::Vec3i(200, 40, 170), 10000);
    EXPECT_NEAR(after.x(), 200, 40) << "before " << before.x() << "," << before.y() << "," << before.z();
    EXPECT_NEAR(after.y(), 40, 40);
    EXPECT_NEAR(after.z(), 170, 40);
    // hidden again: the base map shows
    api.LoadLocalMap(tif.c_str(), false, 0, s_data.c_str());
    frames(16);
    const osg::Vec3i hidden = screenPixel();
    EXPECT_GT(std::abs(hidden.x() - after.x()) + std::abs(hidden.y() - after.y()) + std::abs(hidden.z() - after.z()),
              60);
}

// A folder (a path ending in "/") is read as the tile set cut beside its
// image, <folder>/DOM/dom.xml: the tiles show.
TEST_F(EmbeddedGlobe, AFolderShowsItsTileSet)
{
    const double lon = 112.0, lat = 31.0;
    lookAt(lon, lat, 3000);
    const std::string folder = s_data + "/tileset/";
    ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
    makeTiff(folder + "cyan.tif", "[111.95, 0.1 / 64, 0, 31.05, 0, -0.1 / 64]", "ImportFromEPSG(4326)",
             osg::Vec3i(30, 200, 210));
    ASSERT_EQ(std::system((env("SUITE_PYTHON") + " /usr/bin/gdal2tiles.py -q -p geodetic --tmscompatible -z 8-12 " +
                           folder + "cyan.tif " + folder + "DOM >/dev/null && cp " + folder +
                           "DOM/tilemapresource.xml " + folder + "DOM/dom.xml")
                              .c_str()),
              0);
    api.LoadLocalMap(folder.c_str(), true, 0, s_data.c_str());
    const osg::Vec3i after = waitForColour(osg::Vec3i(30, 200, 210), 10000);
    EXPECT_NEAR(after.x(), 30, 40);
    EXPECT_NEAR(after.y(), 200, 40);
    EXPECT_NEAR(after.z(), 210, 40);
    api.LoadLocalMap(folder.c_str(), false, 0, s_data.c_str());
}

// A raster in UTM metres needs its zone: with zone 0 it adds nothing; with
// its zone it takes the projection file of that zone from the data folder.
TEST_F(EmbeddedGlobe, AUtmGeoTiffNeedsItsZone)
{
    const double lon = 111.3, lat = 31.3; // UTM zone 49 north
    lookAt(lon, lat, 3000);
    const std::string prj = s_data + "/prjPath/WGS84/UTM/WGS_1984_UTM_Zone_49N.prj";
    ASSERT_EQ(std::system(("mkdir -p '" + s_data + "/prjPath/WGS84/UTM' && " + env("SUITE_PYTHON") +
                           " -c \"from osgeo import osr; s = osr.SpatialReference(); s.ImportFromEPSG(32649); "
                           "open('" + prj + "', 'w').write(s.ExportToWkt())\"")
                              .c_str()),
              0);
    // 6.4 km square about the view centre
    const std::string tif = s_data + "/green_utm.tif";
    double e = 0, n = 0;
    {
        const std::string out =
            shell(env("SUITE_PYTHON") + " -c \"from pyproj import Transformer; t = Transformer.from_crs(4326, 32649, "
                                        "always_xy=True); print('%.3f %.3f' % t.transform(" +
                  std::to_string(lon) + ", " + std::to_string(lat) + "))\"");
        ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &e, &n), 2) << out;
    }
    const osg::Vec3i green(40, 190, 60);
    makeTiff(tif, compat::FormatC("[%.3f, 100, 0, %.3f, 0, -100]", e - 3200, n + 3200), "ImportFromEPSG(32649)",
             green);
    const osg::Vec3i before = screenPixel();
    api.LoadLocalMap(tif.c_str(), true, 0, s_data.c_str()); // no zone: no layer
    const osg::Vec3i without = waitForColour(green, 2000);
    EXPECT_GT(std::abs(without.y() - green.y()) + std::abs(without.x() - green.x()), 40)
        << "before " << before.x() << "," << before.y() << "," << before.z();
    api.LoadLocalMap(tif.c_str(), true, 49, s_data.c_str());
    const osg::Vec3i with = waitForColour(green, 10000);
    EXPECT_NEAR(with.x(), green.x(), 40);
    EXPECT_NEAR(with.y(), green.y(), 40);
    EXPECT_NEAR(with.z(), green.z(), 40);
    api.DeleteLocalIma(tif.c_str());
}

TEST_F(EmbeddedGlobe, MeasuringLabelsMetresThenKilometres)
{
    const double lon = 112.0, lat = 32.0;
    lookAt(lon, lat, 4000);
    api.openRanging(s_data.c_str());
    const osg::Vec2d second = offset(lon, lat, -300, 0), end = offset(lon, lat, 600, 0);
    drawThrough({offset(lon, lat, -600, 0), second, end});
    // name=text of every length label on the globe
    auto lengthLabels = [] {
        std::vector<std::string> texts;
        onFrame([&] {
            struct Find : osg::NodeVisitor
            {
                Find() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
                void apply(osg::Node& node) override
                {
                    if (auto* p = dynamic_cast<earth::Annotation::PlaceNode*>(&node))
                        if (p->getText().find("米") != std::string::npos)
                            texts.push_back(p->getName() + "=" + p->getText());
                    traverse(node);
                }
                std::vector<std::string> texts;
            } find;
            g_pCXviewer->getMapNode()->accept(find);
            texts = find.texts;
        });
        return texts;
    };
    const std::vector<std::string> labels = lengthLabels();
    // 0p2 at about 300 m; 0p3 (the double click's own vertex) and the two
    // final labels of measurement 1 at about 1.2 km
    ASSERT_EQ(labels.size(), 4u) << ::testing::PrintToString(labels);
    const char* names[] = {"0p2=", "0p3=", "1=", "1="};
    for (int i = 0; i < 4; ++i) {
        const std::string name = names[i];
        ASSERT_EQ(labels[i].substr(0, name.size()), name);
        const double value = std::stod(labels[i].substr(name.size()));
        if (i == 0) {
            EXPECT_NE(labels[i].find(" 米"), std::string::npos);
            EXPECT_NEAR(value, 300.0, 15.0);
        } else {
            EXPECT_NE(labels[i].find(" 千米"), std::string::npos);
            EXPECT_NEAR(value, 1.2, 0.05);
        }
    }

    // a click on a label along the line removes nothing; one on the final
    // label (with its close icon, over the last vertex's label) removes the
    // whole measurement: line and labels
    clickAt(screenOf(second.x(), second.y()));
    frames(20);
    EXPECT_EQ(lengthLabels().size(), 4u);
    clickAt(screenOf(end.x(), end.y()));
    for (int i = 0; i < 50 && !lengthLabels().empty(); ++i) // frames are slow on a busy machine
        pump(200);
    EXPECT_TRUE(lengthLabels().empty()) << ::testing::PrintToString(lengthLabels());
}

TEST_F(EmbeddedGlobe, TracksFedFromAnotherThreadDrawOneLineEach)
{
    lookAt(113.0, 33.0, 20000);
    const char* const tracks[] = {"T1", "T2", "T3", "plane"};
    std::thread feeder([&] {
        const std::string folder = s_data;
        for (int i = 0; i < 200; ++i)
            for (int t = 0; t < 4; ++t) {
                const double lon = 113.0 + i * 0.0002, lat = 33.0 + t * 0.01;
                // the plane's records are positions only
                const std::string rec = t == 3 ? compat::FormatC("%.6f,%.6f", lon, lat)
                                               : compat::FormatC("%.6f,%.6f,1", lon, lat);
                const char* ids[] = {tracks[t]};
                const char* recs[] = {rec.c_str()};
                api.drawMapPoint(ids, recs, 1, folder.c_str());
                if (i == 100) { // a record that is no position is skipped
                    const char* bad[] = {"not,a,point"};
                    api.drawMapPoint(ids, bad, 1, folder.c_str());
                }
            }
    });
    feeder.join();
    frames(20);
    struct Seen
    {
        int groups = 0, lines = 0, icons = 0;
        size_t points = 0;
    };
    // per target group: how often it is there, its lines, icons and points
    auto look = [] {
        std::map<std::string, Seen> seen;
        onFrame([&] {
            forEachTrackGroup([&](osg::Group* g) {
                Seen& s = seen[g->getName()];
                ++s.groups;
                for (unsigned c = 0; c < g->getNumChildren(); ++c) {
                    if (auto* line = dynamic_cast<earth::Annotation::FeatureNode*>(g->getChild(c))) {
                        ++s.lines;
                        s.points = line->getFeature()->getGeometry()->size();
                    }
                    s.icons += dynamic_cast<earth::Annotation::PlaceNode*>(g->getChild(c)) != nullptr;
                }
            });
        });
        return seen;
    };
    std::map<std::string, Seen> seen = look();
    EXPECT_EQ(seen.size(), 4u);
    for (const char* id : tracks) {
        const Seen& s = seen[std::string(id) + "Airlinepoint"];
        EXPECT_EQ(s.groups, 1) << id; // a returning id keeps its group
        EXPECT_EQ(s.lines, 1) << id;  // with one line node
        EXPECT_EQ(s.points, 200u) << id;
        EXPECT_EQ(s.icons, std::string(id) == "plane" ? 0 : 1) << id;
    }
    api.removeTrack("T2");
    api.removeTrack("0"); // the plane
    frames(6);
    seen = look();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.count("T1Airlinepoint") + seen.count("T3Airlinepoint"), 2u);
}

// A live track's new positions go onto its drawn line: the same geometry
// grows by the points added, and draws what a line built from all of the
// track's points draws.
TEST_F(EmbeddedGlobe, ALiveTrackGrowsItsDrawnLine)
{
    lookAt(113.0, 33.0, 20000);
    auto feed = [](int from, int to) {
        for (int i = from; i < to; ++i) {
            const std::string rec = compat::FormatC("%.6f,%.6f,9", 113.0 + i * 0.0002, 33.05 + (i % 7) * 0.00005);
            const char* ids[] = {"L1"};
            const char* recs[] = {rec.c_str()};
            api.drawMapPoint(ids, recs, 1, s_data.c_str());
        }
    };
    struct Drawn
    {
        osg::ref_ptr<const osg::Geometry> strip; // held: its address stays its own
        std::vector<osg::Vec3d> world;           // its vertices
        size_t points = 0;                       // the track's
    };
    // the first strip below a node, its vertices in world coordinates
    auto stripOf = [](osg::Node* node) {
        struct Find : osg::NodeVisitor
        {
            Find() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
            void apply(osg::Geode& geode) override
            {
                if (d.strip.valid() || !geode.getNumDrawables() || !geode.getDrawable(0)->asGeometry())
                    return;
                d.strip = geode.getDrawable(0)->asGeometry();
                const osg::Matrixd m = osg::computeLocalToWorld(getNodePath());
                if (auto* v = dynamic_cast<const osg::Vec3Array*>(d.strip->getVertexArray()))
                    for (const osg::Vec3& p : *v)
                        d.world.push_back(osg::Vec3d(p) * m);
            }
            Drawn d;
        } find;
        node->accept(find);
        return find.d;
    };
    // what the track's line node draws, and what a node built afresh from
    // its feature draws
    auto look = [&](Drawn& fresh) {
        Drawn out;
        onFrame([&] {
            forEachTrackGroup([&](osg::Group* g) {
                for (unsigned c = 0; g->getName() == "L1Airlinepoint" && c < g->getNumChildren(); ++c)
                    if (auto* line = dynamic_cast<earth::Annotation::FeatureNode*>(g->getChild(c))) {
                        out = stripOf(line);
                        out.points = line->getFeature()->getGeometry()->size();
                        osg::ref_ptr<earth::Annotation::FeatureNode> built = new earth::Annotation::FeatureNode(
                            g_pCXviewer->getMapNode(), line->getFeature(), line->getStyle());
                        fresh = stripOf(built.get());
                    }
            });
        });
        return out;
    };
    auto expectSame = [](const Drawn& got, const Drawn& want) {
        ASSERT_EQ(got.world.size(), want.world.size());
        double worst = 0.0;
        for (size_t i = 0; i < got.world.size(); ++i)
            worst = std::max(worst, (got.world[i] - want.world[i]).length());
        EXPECT_LT(worst, 0.01); // metres
    };

    feed(0, 300);
    frames(6);
    Drawn fresh;
    const Drawn before = look(fresh);
    ASSERT_TRUE(before.strip.valid());
    EXPECT_EQ(before.points, 300u);
    expectSame(before, fresh);

    feed(300, 310);
    frames(6);
    const Drawn after = look(fresh);
    EXPECT_EQ(after.points, 310u);
    EXPECT_EQ(after.strip.get(), before.strip.get()) << "the line was built again";
    EXPECT_EQ(after.world.size(), before.world.size() + 10); // segments shorter than the terrain's grid
    expectSame(after, fresh);
    api.removeTrack("L1");
}

// Editing a closed area takes only the area tool's own outlines: releasing
// on a point of a flight line changes and reports nothing.
TEST_F(EmbeddedGlobe, AreaEditingLeavesOtherToolsFeaturesAlone)
{
    const double lon = 114.0, lat = 34.0;
    lookAt(lon, lat, 800);
    api.setAirlineMode(s_receiver);
    g_notes.clear();
    const osg::Vec2d a = offset(lon, lat, -150, -60);
    drawThrough({a, offset(lon, lat, -150, 80)});
    ASSERT_EQ(count(2025), 1u);

    api.setRegionalMode(s_receiver);
    g_notes.clear();
    drawThrough({offset(lon, lat, 180, -100), offset(lon, lat, 260, -100), offset(lon, lat, 260, 60)});
    ASSERT_EQ(count(2024), 1u);
    double area = 0;
    api.getAirArea(&area);

    g_notes.clear();
    clickAt(screenOf(a.x(), a.y())); // on the flight line's first point
    frames(16);
    EXPECT_EQ(count(2024), 0u);
    double after = 0;
    api.getAirArea(&after);
    EXPECT_EQ(after, area);
    api.romoveRegionalMode();
    api.removeAirlineMode();
}

// A flight line of two clicks ends with the double click on its second
// point: one 2025, its chord length and its two points.
TEST_F(EmbeddedGlobe, FlightLineIsReportedWithItsLengthAndPoints)
{
    const double lon = 114.5, lat = 34.5;
    lookAt(lon, lat, 1000);
    api.setAirlineMode(s_receiver);
    g_notes.clear();
    const osg::Vec2d a = offset(lon, lat, -150, 0), b = offset(lon, lat, 150, 0);
    drawThrough({a, b});
    ASSERT_EQ(count(2025), 1u);
    const Notification& n = g_notes.front();
    expectRecord(n, 2, "绘制航迹");
    ASSERT_EQ(n.points.size(), 4u);
    EXPECT_NEAR(n.points[0], a.x(), 2e-5);
    EXPECT_NEAR(n.points[3], b.y(), 2e-5);
    EXPECT_NEAR(n.area, 300.0, 10.0); // clicks land on whole pixels
    EXPECT_NEAR(n.area, chordOf(n.points), 0.05);

    // dragging the second point 100 m north and letting go reshapes the
    // line: reported again, with the new points and length
    const osg::Vec2d b2 = offset(lon, lat, 150, 100);
    const osg::Vec2d from = screenOf(b.x(), b.y()), to = screenOf(b2.x(), b2.y());
    moveTo(from + osg::Vec2d(1, 1));
    moveTo(from);
    g_notes.clear();
    xdo("mousedown 1");
    for (int i = 1; i <= 4; ++i)
        moveTo(from + (to - from) * (i / 4.0));
    xdo("mouseup 1");
    frames(16);
    ASSERT_EQ(count(2025), 1u);
    const Notification& reshaped = g_notes.front();
    expectRecord(reshaped, 2, "绘制航迹");
    ASSERT_EQ(reshaped.points.size(), 4u);
    EXPECT_NEAR(reshaped.points[0], n.points[0], 1e-9); // the first point stays
    EXPECT_NEAR(reshaped.points[2], b2.x(), 5e-5); // a few pixels: the drag moves in steps
    EXPECT_NEAR(reshaped.points[3], b2.y(), 5e-5);
    EXPECT_NEAR(reshaped.area, std::hypot(300.0, 100.0), 10.0);
    EXPECT_NEAR(reshaped.area, chordOf(reshaped.points), 0.05);
    std::vector<double> points;
    api.getAirLinePoints(&points);
    EXPECT_EQ(points, reshaped.points);
    api.removeAirlineMode();
}

// A double click on an image frame's outline flies there and reports 2027;
// getPolygonInfor gives the frame's name, a long one cut at the host's 20
// bytes on a whole character and terminated.
TEST_F(EmbeddedGlobe, DoubleClickOnAFrameReportsItsName)
{
    const double lon = 115.0, lat = 35.0;
    lookAt(lon, lat, 800);
    const std::string name = compat::Utf8ToLocal("航片-0123456789-ABCDEF"); // 22 bytes in GBK
    // 2000 x 1000 pixels of 0.1 m, not turned: 200 m by 100 m about the centre
    api.LoadSpliceMarkLayers(s_receiver, name.c_str(), lon, lat, 0, 0.0, 0, 0, 2000, 1000, 0.1, true);
    frames(10);
    g_notes.clear();
    const osg::Vec2d west = screenOf(offset(lon, lat, -100, 0).x(), lat); // on the west edge
    moveTo(west + osg::Vec2d(1, 1)); // the hover picker sees a move
    moveTo(west);
    doubleClick();
    ASSERT_EQ(count(2027), 1u);
    const Notification& n = g_notes.front();
    expectRecord(n, 4, "返回边框编号");
    EXPECT_EQ(n.id.substr(0, 19), name.substr(0, 19));
    EXPECT_EQ(n.id[19], '\0');
    EXPECT_EQ(n.id.substr(20), "xxxx");

    // a double click beside the frame reports nothing
    g_notes.clear();
    const osg::Vec2d inside = offset(lon, lat, -40, 20);
    moveTo(screenOf(inside.x(), inside.y()));
    doubleClick();
    EXPECT_EQ(count(2027), 0u);
    api.deleteAllAssitlay();
}

// What Flightpath-like hosts link to by name: the handler slots and data
// as plain names, fnTerrastage and clearFun under their C++ names.
TEST_F(EmbeddedGlobe, ExportsTheNamesHostsLinkTo)
{
    void* lib = dlopen((env("SUITE_BINARY_DIR") + "/lib/libTerrastage.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    for (const char* name : {"eh_Area", "eh_Line", "eh_measureline", "eh_Point", "eh_Airlinepoint", "m_Showassitlay",
                             "m_Showlocallay", "eh_Compass", "eh_createscale", "_qmap", "fungetptList", "_Z9m_findstrB5cxx11",
                             "m_hwnd", "m_assitshow", "nTerrastage", "_Z8clearFunv"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    auto fn = reinterpret_cast<int (*)()>(dlsym(lib, "_Z12fnTerrastagev"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(*static_cast<HWND*>(dlsym(lib, "m_hwnd")), nullptr); // the host's slot, untouched
    auto area = static_cast<osg::ref_ptr<osg::Referenced>*>(dlsym(lib, "eh_Area"));
    EXPECT_TRUE(area->valid()); // made by Initosg
    dlclose(lib);
}

// Last, as it ends the globe for this process: Uninitosg while a
// notification waits for this thread delivers it and stops the render
// thread, at once rather than after a time-out.
TEST_F(EmbeddedGlobe, UninitosgWithANotificationInFlightDeliversItAndStops)
{
    const double lon = 116.0, lat = 36.0;
    lookAt(lon, lat, 600);
    api.setRegionalMode(s_receiver);
    g_notes.clear();
    const std::vector<osg::Vec2d> corners = {offset(lon, lat, -50, -50), offset(lon, lat, 50, -50),
                                             offset(lon, lat, 0, 50)};
    clickAt(screenOf(corners[0].x(), corners[0].y()));
    clickAt(screenOf(corners[1].x(), corners[1].y()));
    moveTo(screenOf(corners[2].x(), corners[2].y()));
    // the double click without running the host's messages: the globe stops
    // drawing once its notification waits for this thread
    ASSERT_EQ(std::system("xdotool click --repeat 2 --delay 80 1"), 0);
    unsigned last = osgFrameCount();
    for (int still = 0, i = 0; still < 10 && i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const unsigned now = osgFrameCount();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    ASSERT_EQ(count(2024), 0u);
    api.Uninitosg();
    EXPECT_EQ(count(2024), 1u) << "the notification in flight was not run";
    const unsigned stopped = osgFrameCount();
    pump(500);
    EXPECT_EQ(osgFrameCount(), stopped) << "the render thread still draws";
}
