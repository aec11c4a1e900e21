// Projection arithmetic, command texts, page text and settings: no browser.
#include <gtest/gtest.h>

#include "webatlas/qmapclass.h"
#include "testsupport.h"
#include "webatlas/webatlas.h"
#include "webatlas/webatlasscript.h"
#include "webatlas/webatlassettings.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <unistd.h>
#include <cmath>
#include <limits>

namespace {

// Chromium will not start as root with its sandbox on: a process that links
// the map library turns it off when it runs as root, and only then, keeping
// the flags it was given.
TEST(WebEngineStart, SandboxOffForRootOnlyOtherFlagsKept)
{
    // Whole flags are counted, so a flag added twice fails as well. The run needs --disable-gpu in
    // this variable beforehand, as the second check looks for a flag that was given from outside.
    const QList<QByteArray> flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
    EXPECT_EQ(flags.count("--no-sandbox"), geteuid() == 0 ? 1 : 0) << flags.join(' ').toStdString();
    EXPECT_EQ(flags.count("--disable-gpu"), 1) << flags.join(' ').toStdString();
}

// The ten numbers of the band used at the equator, repeated here so that sx() can be called with a
// known band. Entries 0 and 2 are the constant parts, which is why they come back as x and y at
// the origin.
const QList<double> kBand0 = {-0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718,
                              0.46104986909093, 2351.343141331292, 1.58060784298199, 8.77738589078284,
                              0.37238884252424, 7.45};

TEST(Projection, OriginUsesBandZeroAndFallsInTileMinusOneZero)
{
    const QPointF p = Webatlas::lngLatToPoint(0, 0);
    EXPECT_DOUBLE_EQ(p.x(), -0.0003218135878613132);
    EXPECT_DOUBLE_EQ(p.y(), 0.00369383431289);
    // x is a tiny negative number and y a tiny positive one. Scaling by zoom changes neither sign,
    // so rounding down gives column -1 and row 0 at each zoom.
    for (int z = 4; z <= 19; ++z)
        EXPECT_EQ(Webatlas::lngLatToTileBaiDu(0, 0, z), QPoint(-1, 0)) << "zoom " << z;
}

TEST(Projection, BeijingPlanarPointAndTiles)
{
    const QPointF p = Webatlas::lngLatToPoint(116.404, 39.915);
    EXPECT_NEAR(p.x(), 12958175.0002, 1e-3);
    EXPECT_NEAR(p.y(), 4825923.7660, 1e-3);
    // At zoom 18 one pixel is one planar unit and a tile is 256 pixels wide: 12958175 / 256 =
    // 50617.9 and 4825923 / 256 = 18851.3, both rounded down.
    EXPECT_EQ(Webatlas::lngLatToTileBaiDu(116.404, 39.915, 18), QPoint(50617, 18851));
    // Each zoom step down halves the scale. Six steps divide by 64, so x becomes 202471 pixels,
    // and 202471 / 256 = 790.9 gives column 790.
    EXPECT_EQ(Webatlas::lngLatToTileBaiDu(116.404, 39.915, 12), QPoint(790, 294));
    EXPECT_EQ(Webatlas::lngLatToTileBaiDu(116.404, 39.915, 4), QPoint(3, 1));
}

TEST(Projection, WrapsLongitudeClampsLatitudeAndPicksBands)
{
    // 181 - 360 = -179. Points are compared with Qt's approximate equality, so rounding in the
    // wrapped value does no harm.
    EXPECT_EQ(Webatlas::lngLatToPoint(181, 10), Webatlas::lngLatToPoint(-179, 10));
    EXPECT_EQ(Webatlas::lngLatToPoint(30, 80), Webatlas::lngLatToPoint(30, 74));
    // NaN ends up at the upper latitude limit, so the result is an ordinary point and not NaN.
    EXPECT_EQ(Webatlas::lngLatToPoint(30, std::nan("")), Webatlas::lngLatToPoint(30, 74));
    EXPECT_EQ(Webatlas::lngLatToPoint(30, -80), Webatlas::lngLatToPoint(30, -74));
    // The southern latitude -33.9 must give the same result as band zero applied directly.
    EXPECT_EQ(Webatlas::lngLatToPoint(151.2, -33.9), Webatlas::sx(QPointF(151.2, -33.9), kBand0));
    // At latitude 0 the result is still 0.00369, so just south of the equator y turns negative
    // only if the sign is applied to the whole result, constant part included.
    EXPECT_LT(Webatlas::lngLatToPoint(0, -1e-9).y(), 0);
}

TEST(Projection, PixelAndTileNumbersFloorTowardsMinusInfinity)
{
    struct Case { QPoint pixel, tile; };
    // Integer division in C++ rounds towards zero and would put pixel -1 into tile 0 and pixel
    // -257 into tile -1. Rounding down gives -1 and -2, so the tiles next to zero are as wide as
    // the others.
    for (const Case& c : {Case{{-1, 255}, {-1, 0}}, Case{{256, 511}, {1, 1}}, Case{{0, -256}, {0, -1}},
                          Case{{-257, 0}, {-2, 0}}})
        EXPECT_EQ(Webatlas::pixelToTile(c.pixel), c.tile);
    // Zoom 18 has scale 1, which leaves just the rounding: 1000.7 becomes 1000 and -3.2 becomes
    // -4.
    EXPECT_EQ(Webatlas::pointToPixel(QPointF(1000.7, -3.2), 18), QPoint(1000, -4));
    // Two zoom steps below 18 divide by 4, and 1024 / 4 = 256.
    EXPECT_EQ(Webatlas::pointToPixel(QPointF(1024, 1024), 16), QPoint(256, 256));
}

TEST(Projection, DegenerateInputEndsInsteadOfLooping)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Webatlas::ft(5, 1, 1), 5);           // empty span
    EXPECT_EQ(Webatlas::ft(5, 3, 1), 5);           // inverted span
    // No number of steps brings infinity into the range, so it is handed back as it is.
    EXPECT_TRUE(std::isinf(Webatlas::ft(inf, -180, 180)));
    // Taking off 360 at a time would need about 2.8 billion steps here. The remainder gives the
    // same value at once.
    EXPECT_DOUBLE_EQ(Webatlas::ft(1e12 + 10, -180, 180), std::fmod(1e12 + 10 + 180, 360) - 180);
    // Both ends belong to the range: -540 + 360 = -180 and 540 - 360 = 180 stay as they are and
    // are not turned into each other.
    EXPECT_DOUBLE_EQ(Webatlas::ft(-540, -180, 180), -180);
    EXPECT_DOUBLE_EQ(Webatlas::ft(540, -180, 180), 180);
    EXPECT_EQ(Webatlas::lt(5, 0, 3), 3);
    EXPECT_EQ(Webatlas::lt(-5, 0, 3), 0);
    // Non-finite coordinates give the clamped edge tile, never a hang or undefined conversion.
    EXPECT_EQ(Webatlas::lngLatToTileBaiDu(inf, 0, 12), QPoint(INT_MAX / 256, 0));
    // INT_MIN / 256 is exactly -8388608, so rounding down and C++ division agree here.
    EXPECT_EQ(Webatlas::lngLatToTileBaiDu(-inf, 0, 12), QPoint(INT_MIN / 256, 0));
    // Converting NaN or 1e300 straight to int is undefined in C++, so fixed results are expected:
    // 0 for NaN and the largest int for a value too big.
    EXPECT_EQ(Webatlas::pointToPixel(QPointF(std::nan(""), 1e300), 18), QPoint(0, INT_MAX));
}

TEST(Script, FillIsOnePassAndQuotesStayOneString)
{
    using namespace WebatlasScript;
    // The inserted "50%2" must survive. Chained QString::arg calls would fill that marker as well
    // and give f('507',7).
    EXPECT_EQ(fill("f('%1',%2)", {"50%2", "7"}), "f('50%2',7)");
    // %10 means the tenth value, not the first one followed by a zero, which would read "a0|a".
    EXPECT_EQ(fill("%10|%1", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}), "j|a");
    // U+2028 counts as a line end in older JavaScript and would break off the string there, so it
    // is escaped like \n and \r.
    EXPECT_EQ(quoted("O'Brien\\n\r\n\"x\"\u2028"), "O\\'Brien\\\\n\\r\\n\\\"x\\\"\\u2028");
    EXPECT_EQ(number(0.5), "0.5");
    // number() writes six significant digits, which would be too coarse for coordinates. Those are
    // written with up to 17, as the coordinate test below shows.
    EXPECT_EQ(number(1.0 / 3), "0.333333");
    EXPECT_TRUE(isIdentifier("BMap"));
    EXPECT_TRUE(isIdentifier("_a$1"));
    // These names get pasted into script unquoted, so whatever is not a single plain identifier is
    // refused, dots and blanks included.
    for (const char* bad : {"", "1a", "BMap;alert(1)", "a.b", "a b"})
        EXPECT_FALSE(isIdentifier(bad)) << bad;
}

TEST(Script, MarkerCallsTakeTwoPartsOfThePoint)
{
    using namespace WebatlasScript;
    EXPECT_EQ(addMarker("cam1", false, "116.4,39.9", "k1"), "addMarker('cam1', 0, 60, '116.4,39.9', 2,'', 'k1')");
    // The third part of the point is dropped, and 117.0 is written as 117 because the number is
    // formatted anew.
    EXPECT_EQ(addMarker("cam2", false, "117.0,40.1,5", "k2"), "addMarker('cam2', 0, 60, '117,40.1', 2,'', 'k2')");
    EXPECT_EQ(addMarker("a'b", true, "1,2", "x"), "addMarker('a\\'b', 1, 60, '1,2', 2,'', 'x')");
    for (const char* bad : {"116.4", "a,b", "nan,1", "1,inf", "1');alert(1);('"})
        EXPECT_TRUE(addMarker("n", false, bad, "k").isEmpty()) << bad;
}

TEST(Script, CoordinatesAreWrittenAsJavaScriptNumbers)
{
    // The caller's digits never reach the page: "012" would be octal there and
    // "0116.41" no number at all.
    struct Case { const char* given; const char* written; };
    // In the last row the text is cut to the digits a double can hold, 116.40412345678901.
    const Case cases[] = {{"012,039.5", "12,39.5"},
                          {"0116.41, 039.91", "116.41,39.91"},
                          {" +1e2 ,-0.50", "100,-0.5"},
                          {"116.404123456789012,39.9", "116.40412345678901,39.9"}};
    for (const Case& c : cases) {
        // Adds the input to each failure message, since the checks below are the same for every
        // row.
        SCOPED_TRACE(c.given);
        const QString w = c.written;
        const QStringList p = w.split(',');
        EXPECT_EQ(WebatlasScript::addMarker("m", false, c.given, "k"), "addMarker('m', 0, 60, '" + w + "', 2,'', 'k')");
        EXPECT_EQ(WebatlasScript::callWithPoint("setPanTo", c.given), "setPanTo('" + w + "')");
        EXPECT_EQ(WebatlasScript::addPolygon(QString(c.given) + ",1,2", "BMap", "r", 1, 1, "r", 1, "k")
                      .split("\r\n")
                      .mid(1, 3),
                  QStringList({"    new BMap.Point(" + w + ")", "    ,", "    new BMap.Point(1,2)"}));
        // No path, width or height is given, so they come out as '' and 0,0. Only the start of the
        // call is compared, up to these values.
        QVariantMap m{{"lastPoint", c.given}, {"point", c.given}, {"opacity", 1}};
        EXPECT_TRUE(WebatlasScript::drawTrial(m).startsWith("drawTrial(''," + w + "," + w + ",0,0,")) << qPrintable(WebatlasScript::drawTrial(m));
    }
}

TEST(Script, PolygonStatementLines)
{
    // The fifth number has no partner and is dropped. A comma line follows each point, the last
    // one too; JavaScript ignores such a trailing comma in an array.
    const QString js = WebatlasScript::addPolygon("1,2,3,4,5", "BMap", "red", 2, 0.5, "blue", 0.25, "p'1");
    const QStringList lines = js.split("\r\n");
    const QStringList expected = {"var polygon = new BMap.Polygon([", "    new BMap.Point(1,2)", "    ,",
                                  "    new BMap.Point(3,4)", "    ,", "    ], {", "    strokeColor: 'red',",
                                  "    strokeWeight: 2,", "    strokeOpacity: 0.5,", "    fillColor: 'blue',",
                                  "    fillOpacity: 0.25", "    });", "    map.addOverlay(polygon);",
                                  "    polygon.id = 'p\\'1';"};
    EXPECT_EQ(lines, expected);
    // One bad argument empties the whole text, so half a statement never results: first the
    // namespace, then a coordinate, then an opacity that is not finite.
    EXPECT_TRUE(WebatlasScript::addPolygon("1,2", "BMap;x", "r", 1, 1, "r", 1, "k").isEmpty());
    EXPECT_TRUE(WebatlasScript::addPolygon("1,2,3,alert(1)", "BMap", "r", 1, 1, "r", 1, "k").isEmpty());
    EXPECT_TRUE(WebatlasScript::addPolygon("1,2", "BMap", "r", 1, std::nan(""), "r", 1, "k").isEmpty());
}

TEST(Script, TrackSectorAndCircle)
{
    QVariantMap m{{"id", "car'1"}, {"path", "icons/car.png"}, {"lastPoint", "121.1,31.2"}, {"point", "121.15,31.25"},
                  {"width", 32}, {"height", 24}, {"color", "#f00"}, {"weight", 3}, {"opacity", 0.5}};
    // Both points are written as bare numbers, four arguments in all, whereas addMarker passes its
    // point as one quoted string.
    EXPECT_EQ(WebatlasScript::drawTrial(m),
              "drawTrial('icons/car.png',121.1,31.2,121.15,31.25,32,24,'#f00',3,0.5,'car\\'1')");
    m["point"] = "121.15";
    EXPECT_TRUE(WebatlasScript::drawTrial(m).isEmpty());

    EXPECT_EQ(WebatlasScript::addSector("121,31", 500, 10, 80, 7, 2, 0.8, "red", "blue", "s1"),
              "addSector1('121,31', 500, 10, 80, 7,2,0.8,'red','blue','s1')");
    // With 10 and 10 in place of 10 and 80, and 0 in place of 7, no command is made.
    EXPECT_TRUE(WebatlasScript::addSector("121,31", 500, 10, 10, 0, 2, 0.8, "red", "blue", "s1").isEmpty());
    EXPECT_EQ(WebatlasScript::addCircle("121,31", 300, "red", 2, 0.5, "blue", 0.3, "c1"),
              "addCircle('121,31',300,'red',2,0.5,'blue',0.3,'c1')");
    EXPECT_EQ(WebatlasScript::callWithTexts("deleteTrial", {"a'\n"}), "deleteTrial('a\\'\\n')");
    EXPECT_EQ(WebatlasScript::callWithPoint("setPanTo", "1.5, 2"), "setPanTo('1.5,2')");
    EXPECT_TRUE(WebatlasScript::callWithPoint("setPanTo", "1.5").isEmpty());
}

TEST(Page, OfflineSatellitePage)
{
    QMapClass page;
    // The reset comes first because the setters after it hold what this page is to show.
    page.slotOnReset();
    page.setSatellite(1);
    page.setOffline(true);
    page.setZoom(8);
    page.setCenter("0,0");
    const QString html = page.buildPage();
    const QStringList lines = html.split("\r\n");
    EXPECT_EQ(lines.first(), "<html>");
    EXPECT_EQ(lines.last(), "</html>");
    // The page uses \r\n throughout; a line feed with any other character before it would match.
    EXPECT_FALSE(html.contains(QRegExp("[^\r]\n")));
    EXPECT_TRUE(lines.contains("<title>Qt地图模块Demo</title>"));
    EXPECT_TRUE(html.contains("mapType:BMAP_SATELLITE_MAP"));
    EXPECT_TRUE(lines.contains("  var map = new BMap.Map('map', {minZoom:4, maxZoom:19, enableMapClick:false, "
                               "mapType:BMAP_SATELLITE_MAP});"));
    EXPECT_TRUE(lines.contains("  var point = new BMap.Point(0,0);"));
    EXPECT_TRUE(lines.contains("  map.centerAndZoom(point, 8);"));
    EXPECT_TRUE(lines.contains("<script type=\"text/javascript\" src=\"qwebchannel.js\"></script>"));
    EXPECT_TRUE(lines.contains("<script type=\"text/javascript\" src=\"map_load.js\"></script>"));
    EXPECT_TRUE(lines.contains("<script type=\"text/javascript\" src=\"tools/DrawingManager_min.js\"></script>"));
    EXPECT_TRUE(html.contains("href=\"tools/DrawingManager_min.css\""));
    // The offline page must not refer to the online script address.
    EXPECT_FALSE(html.contains("/api?"));
    EXPECT_TRUE(lines.contains("    window.objName.slotOnReceiveData(type, data);"));
    // The command texts call these functions by name, for example addSector1 and drawTrial, so
    // renaming one here or there breaks the call in the page.
    for (const char* fn : {"addMarker", "deleteMarker", "addCircle", "addSector1", "EOffsetBearing", "drawTrial",
                           "deleteTrial", "deleteOverlay", "deleteOverlayById", "deleteMarkerById", "setMapCenter",
                           "setPanTo", "setZoom", "pixelToPointBaiDu", "setMarkerIcon", "setMarkerIconById",
                           "setOverlayStrokeColor", "setOverlayStrokeWeight", "setOverlayStrokeOpacity",
                           "setOverlayFillColor", "setOverlayFillOpacity", "setClickListener", "setOverOutListener",
                           "setDMOverlayId", "setDrawingManagerEnabled"})
        EXPECT_TRUE(html.contains(QString("function %1(").arg(fn))) << fn;
}

TEST(Page, OnlinePageUsesTheServiceSettings)
{
    QMapClass page;
    ASSERT_TRUE(page.setScriptAddress("http://127.0.0.1:8080/"));
    ASSERT_TRUE(page.setAccessKey("abcDEF0123456789abcDEF0123456789"));
    // Script address and key are set before the reset and still appear in the page, so the reset
    // leaves the service settings alone.
    page.slotOnReset();
    page.setOffline(false);
    page.setCenter("121.424362,31.175942");
    const QString html = page.buildPage();
    // The address was given with a trailing slash, yet only one slash comes before api. The & is
    // written as &amp; because it stands inside an HTML attribute.
    EXPECT_TRUE(html.contains("src=\"http://127.0.0.1:8080/api?v=3.0&amp;ak=abcDEF0123456789abcDEF0123456789\""));
    for (const char* lib : {"/library/CurveLine/1.5/src/CurveLine.min.js",
                            "/library/TextIconOverlay/1.2/src/TextIconOverlay_min.js",
                            "/library/MarkerClusterer/1.2/src/MarkerClusterer_min.js",
                            "/library/TrackAnimation/src/TrackAnimation_min.js",
                            "/library/DrawingManager/1.4/src/DrawingManager_min.js",
                            "/library/DrawingManager/1.4/src/DrawingManager_min.css"})
        EXPECT_TRUE(html.contains(QString("\"http://127.0.0.1:8080") + lib + "\"")) << lib;
    EXPECT_TRUE(html.contains("mapType:BMAP_NORMAL_MAP"));
    // No zoom was set, so 12 is the value left by the reset.
    EXPECT_TRUE(html.contains("map.centerAndZoom(point, 12);"));
    EXPECT_FALSE(html.contains("\"map_load.js\""));
}

TEST(Page, RefusesUnsafeSettingsAndLeavesOutABadCentre)
{
    QMapClass page;
    // Namespace, key and address are pasted into the page, so each setter checks its value and
    // returns false for one that could end the surrounding text or bring in another scheme or a
    // query.
    EXPECT_FALSE(page.setNamespace("BMap;alert(1)"));
    EXPECT_FALSE(page.setAccessKey("ab\"><script>"));
    EXPECT_FALSE(page.setScriptAddress("javascript:alert(1)"));
    EXPECT_FALSE(page.setScriptAddress("http://host/x?y=1"));
    EXPECT_TRUE(page.setNamespace("OfflineMap"));
    page.slotOnReset();
    page.setCenter("1);alert(2);(1");
    const QString html = page.buildPage();
    EXPECT_TRUE(html.contains("  var point = new OfflineMap.Point();"));
    EXPECT_FALSE(html.contains("centerAndZoom"));
    // "alert" was in the refused namespace as well as in the bad centre, so neither may have
    // reached the page.
    EXPECT_FALSE(html.contains("alert"));
    // BMapLib is a fixed name and does not follow the namespace set above.
    EXPECT_TRUE(html.contains("new BMapLib.DrawingManager(map"));
}

TEST(Settings, ReadsIniAndFallsBackOnInvalidValues)
{
    const QString dir = suitetest::freshDir("settings");
    const QString good = dir + "/good.ini";
    {
        // The file object goes out of scope at the end of this block, which flushes and closes it
        // before loadFile() reads the path.
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[map]\nscriptAddress=http://127.0.0.1:9000\naccessKey=KEY123\n"
                "[tiles]\npatternA=http://127.0.0.1:9000/a{n}\naskAboveTiles=50\ntimeoutMs=700\n");
    }
    const WebatlasSettings s = WebatlasSettings::loadFile(good);
    EXPECT_EQ(s.scriptAddress, "http://127.0.0.1:9000");
    EXPECT_EQ(s.accessKey, "KEY123");
    EXPECT_EQ(s.tileHostPatterns[0], "http://127.0.0.1:9000/a{n}");
    EXPECT_EQ(s.askAboveTiles, 50);
    EXPECT_EQ(s.tileTimeoutMs, 700);
    // The file has no namespace entry, so the default stays beside the values that were read.
    EXPECT_EQ(s.mapNamespace, "BMap");

    const QString bad = dir + "/bad.ini";
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[map]\nnamespace=\"x;y\"\naccessKey=KEY123\n");
    }
    // The key in this file is valid in itself, but the bad namespace makes the whole file fall
    // back to the defaults, so the key comes out empty.
    EXPECT_EQ(WebatlasSettings::loadFile(bad).accessKey, "");
    // validate() returns an empty text when there is nothing to object to, and the defaults must
    // pass it because they are what loading falls back on.
    EXPECT_TRUE(WebatlasSettings().validate().isEmpty());
}

} // namespace
