// The widget with a real browser engine: offline and online pages, the map
// drawn with the service's projection and tile numbering, clicks, overlays and
// the polygon drawing tool coming back through the bridge.
#include <gtest/gtest.h>

#include "webatlas/qbrowser.h"
#include "testsupport.h"
#include "tileserverpeer.h"
#include "webatlas/webatlas.h"
#include "webmaptestkit.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QMutex>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <cmath>

using namespace webmaptest;

namespace {

// QtWebEngine wants shared GL contexts before the application object exists.
const bool kShareContexts = [] {
    // Runs while globals are initialised, before main can create the application; the returned
    // true only gives the lambda a constant to fill.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Centre and zoom are shared by the pages and the projection helpers below, so expected and real
// pixels come from the same numbers.
const double kLng = 116.404, kLat = 39.915;
const int kZoom = 12, kW = 800, kH = 600;

struct Message
{
    QString type;
    QVariant data;
};

// A host window with the widget's view filling it, and every message recorded.
class MapHost
{
public:
    // The zero margins make view pixels equal window pixels. All three signals are connected
    // before a test can load a page, so no message or load result is missed.
    MapHost()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        atlas.slotOnSetLayout(layout);
        window.resize(kW, kH);
        window.show();
        QObject::connect(&atlas, &Webatlas::signalQBReceiveDataFromJs,
                         [this](QString type, QVariant data) { messages.push_back({type, data}); });
        // raw holds what the page sent, messages what Webatlas passed on after reshaping;
        // comparing both shows where a message was changed or dropped.
        QObject::connect(atlas.getQBrowser(), &QBrowser::signalReceiveDataFromJs,
                         [this](QString type, QVariant data) { raw.push_back({type, data}); });
        QObject::connect(&atlas, &Webatlas::signalPageLoadFinished, [this](bool ok) { loads.push_back(ok); });
    }
    QWebEngineView* view() { return atlas.getQBrowser()->view(); }
    // QWebEngineView takes its mouse input through a child widget, its focus proxy. Events sent to
    // the view itself would not reach the page.
    QWidget* input() { return view()->focusProxy() ? view()->focusProxy() : view(); }
    // Waits for the first load result, then returns the latest. The short circuit keeps last() off
    // an empty list after a time-out.
    bool waitLoaded() { return suitetest::waitUntil([this] { return !loads.isEmpty(); }, 30000) && loads.last(); }
    // Finds the first message of a type at or after index from, including ones already recorded.
    // nullptr means the time ran out, so with a short time-out a test can also show that a message
    // did not come. The result points into the list and must be read before that list is cleared.
    const Message* waitFor(const QList<Message>& list, const QString& type, int from = 0, int timeoutMs = 10000)
    {
        const Message* found = nullptr;
        suitetest::waitUntil([&] {
            for (int i = from; i < list.size(); ++i)
                if (list[i].type == type) {
                    found = &list[i];
                    return true;
                }
            return false;
        }, timeoutMs);
        return found;
    }
    // Two presses close in time: the engine counts its own clicks from event time stamps.
    void doubleClick(QPoint p)
    {
        // The stamp is static so that it keeps rising across calls and hosts.
        static ulong stamp = 1000000000;
        const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                      QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
        for (QEvent::Type t : types) {
            QMouseEvent e(t, p, input()->mapToGlobal(p), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            // Stamps 20 ms apart put the two presses 40 ms apart, close enough to count as a
            // double click.
            e.setTimestamp(stamp += 20);
            QApplication::sendEvent(input(), &e);
        }
        // A gap of five seconds keeps the next call from joining this one as further clicks.
        stamp += 5000;
    }
    void click(QPoint p)
    {
        // Moving first lets the page see the pointer arrive, which the overlay_over check relies
        // on.
        QTest::mouseMove(input(), p);
        QTest::mouseClick(input(), Qt::LeftButton, Qt::NoModifier, p);
    }

    QWidget window;
    Webatlas atlas;
    QList<Message> messages;
    QList<Message> raw;
    QList<bool> loads;
};

// Where lng,lat lands in the view when the map is centred on kLng,kLat at kZoom.
QPointF expectedPixel(double lng, double lat)
{
    // One planar unit is one pixel at zoom 18, so at zoom 12 the factor is 2^-6 = 1/64.
    const double s = std::pow(2.0, kZoom - 18);
    const QPointF c = Webatlas::lngLatToPoint(kLng, kLat);
    const QPointF p = Webatlas::lngLatToPoint(lng, lat);
    // y is subtracted because planar y grows north and view y grows down: a point 640 units east
    // and 640 north of the centre lands at (410, 290).
    return QPointF(kW / 2.0 + (p.x() - c.x()) * s, kH / 2.0 - (p.y() - c.y()) * s);
}

// The planar point under view pixel (vx, vy).
QPointF planarAt(double vx, double vy)
{
    const double s = std::pow(2.0, kZoom - 18);
    const QPointF c = Webatlas::lngLatToPoint(kLng, kLat);
    // The inverse of expectedPixel: pixel (410, 290) gives the centre plus 640 in x and y.
    return QPointF(c.x() + (vx - kW / 2.0) / s, c.y() - (vy - kH / 2.0) / s);
}

// Each test gets its own host showing the offline map. A failed ASSERT in SetUp keeps the test
// body from running, so the tests may take a loaded map for granted.
class OfflineMap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = makePageFolder("offline");
        writeTiles(page.root, "tile", kLng, kLat, kZoom, 3, 3);
        host.atlas.slotOnImageLoad(QString("%1,%2").arg(kLng).arg(kLat), page.relative, kZoom);
        ASSERT_TRUE(host.waitLoaded());
        ASSERT_TRUE(waitForMap(host.view()));
    }
    PageFolder page;
    MapHost host;
};

TEST_F(OfflineMap, TilesAndMarkerLandWhereTheProjectionSays)
{
    const double mLng = 116.45, mLat = 39.94;
    host.atlas.slotOnAddMarker({""}, false, {QString("%1,%2").arg(mLng).arg(mLat)}, {"1001"});
    // The test polls until the page holds the overlay and then lets animations end; a picture
    // taken earlier could show the pin elsewhere.
    ASSERT_TRUE(suitetest::waitUntil([&] { return evalJs(host.view(), "map.getOverlays().length").toInt() == 1; }));
    ASSERT_TRUE(waitForAnimations(host.view()));
    const QImage shot = host.view()->grab().toImage();
    // The pixel arithmetic below needs one image pixel per view pixel; a scaled display fails here
    // with a clear cause.
    ASSERT_EQ(shot.size(), QSize(kW, kH));
    shot.save(suitetest::tempBase() + "/offline-map.png");

    // Every sampled pixel shows the tile that the tile arithmetic names.
    const double s = std::pow(2.0, kZoom - 18);
    const QPointF marker = expectedPixel(mLng, mLat);
    int checked = 0;
    // The grid gives 15 rows and 24 columns, 360 samples at most. The step of 23 shares no factor
    // with 256, so samples fall on varying places within the tiles.
    for (int vy = 80; vy < 420; vy += 23) {
        for (int vx = 70; vx < 600; vx += 23) {
            if (std::abs(vx - marker.x()) < 45 && std::abs(vy - marker.y()) < 45)
                continue;
            const QPointF p = planarAt(vx + 0.5, vy + 0.5);
            const double bx = p.x() * s, by = p.y() * s;
            // floor rounds down for negative values too: bx = 1000 is tile 3 at offset 232, bx =
            // -10 is tile -1 at offset 246.
            const double fx = bx - 256 * std::floor(bx / 256), fy = by - 256 * std::floor(by / 256);
            // Samples within four pixels of a tile's edge are skipped, since rounding there could
            // show the neighbour.
            if (fx < 4 || fx > 252 || fy < 4 || fy > 252)
                continue;
            const int tx = int(std::floor(bx / 256)), ty = int(std::floor(by / 256));
            EXPECT_TRUE(matchesTile(QColor(shot.pixel(vx, vy)), tx, ty))
                << "pixel " << vx << "," << vy << " shows " << qPrintable(QColor(shot.pixel(vx, vy)).name())
                << ", tile " << tx << "," << ty << " is " << qPrintable(tileColour(tx, ty).name());
            ++checked;
        }
    }
    // Without this, a grid whose samples were all skipped would pass.
    EXPECT_GT(checked, 100);

    // The marker's pin: red pixels whose tip is at the expected pixel.
    int left = kW, right = -1, bottom = -1;
    // right starts at -1, so it stays negative when no red pixel is found and the ASSERT below
    // reports it.
    for (int y = int(marker.y()) - 45; y < int(marker.y()) + 45; ++y)
        for (int x = int(marker.x()) - 45; x < int(marker.x()) + 45; ++x) {
            const QColor c(shot.pixel(x, y));
            if (c.red() > 170 && c.green() < 110 && c.blue() < 110) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, 0) << "no marker near " << marker.x() << "," << marker.y();
    EXPECT_NEAR((left + right) / 2.0, marker.x(), 2.0);
    // bottom is the last red row; its lower edge, bottom + 1, is where the tip touches the point.
    EXPECT_NEAR(bottom + 1, marker.y(), 2.5);
}

TEST_F(OfflineMap, ClickOnTheBareMapComesBackWithItsPixelAndPoint)
{
    host.click(QPoint(300, 200));
    const Message* raw = host.waitFor(host.raw, "click");
    ASSERT_NE(raw, nullptr);
    // The page sends lng,lat,x,y; the host gets the last two only.
    const QStringList parts = raw->data.toString().split(',');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[2] + "," + parts[3], "300,200");
    const QPointF got = Webatlas::lngLatToPoint(parts[0].toDouble(), parts[1].toDouble());
    const QPointF want = planarAt(300, 200);
    // One view pixel covers 2^6 = 64 planar units at zoom 12, so the tolerance of 1.5 pixels is 96
    // units.
    const double pixel = std::pow(2.0, 18 - kZoom);
    EXPECT_NEAR(got.x(), want.x(), 1.5 * pixel);
    EXPECT_NEAR(got.y(), want.y(), 1.5 * pixel);

    const Message* shaped = host.waitFor(host.messages, "click_pixel");
    ASSERT_NE(shaped, nullptr);
    EXPECT_EQ(shaped->data.toString(), "300,200");

    QTest::mouseClick(host.input(), Qt::RightButton, Qt::NoModifier, QPoint(310, 210));
    const Message* right = host.waitFor(host.messages, "rightclick_pixel");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->data.toString(), "310,210");
}

TEST_F(OfflineMap, OverlayClickOverAndOut)
{
    // arg writes six significant digits, just enough for 116.434 and 39.895. A centre with more
    // digits would be rounded here, and the marker could miss the pixel that expectedPixel
    // computes.
    const QString point = QString("%1,%2").arg(kLng + 0.03).arg(kLat - 0.02);
    host.atlas.slotOnAddMarker({"cam"}, false, {point}, {"1001"});
    host.atlas.slotOnSetClickListener("1001");
    host.atlas.slotOnSetOverOutListener("1001");
    ASSERT_TRUE(suitetest::waitUntil([&] { return evalJs(host.view(), "map.getOverlays().length").toInt() == 1; }));
    ASSERT_TRUE(waitForAnimations(host.view()));
    const QPointF tip = expectedPixel(kLng + 0.03, kLat - 0.02);
    // expectedPixel gives the pin's tip; 15 pixels higher lies its body, which can take the click.
    const QPoint head(int(tip.x()), int(tip.y()) - 15);
    host.click(head);
    const Message* m = host.waitFor(host.messages, "overlay_click");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->data.toString().startsWith("1001,")) << qPrintable(m->data.toString());
    // The id, then lng,lat,x,y as in a bare click.
    EXPECT_EQ(m->data.toString().split(',').size(), 5);
    EXPECT_NE(host.waitFor(host.messages, "overlay_over"), nullptr);
    // A click on an overlay is not a click on the bare map.
    EXPECT_EQ(host.waitFor(host.raw, "click", 0, 1000), nullptr);
    // Leaving the pin triggers overlay_out; this point is well clear of it.
    QTest::mouseMove(host.input(), QPoint(100, 500));
    EXPECT_NE(host.waitFor(host.messages, "overlay_out"), nullptr);
}

TEST_F(OfflineMap, DrawnPolygonComesBackWithItsPoints)
{
    host.atlas.slotOnSetDrawingManagerEnabled(true);
    ASSERT_TRUE(suitetest::waitUntil([&] { return evalJs(host.view(), "drawingManager._isOpen").toBool(); }));
    const QList<QPoint> corners = {{200, 150}, {420, 170}, {330, 380}};
    // Waiting for each corner before the next click keeps the presses in order and stops two from
    // being taken as one double click.
    auto vertices = [&] { return evalJs(host.view(), "drawingManager._points.length").toInt(); };
    host.click(corners[0]);
    ASSERT_TRUE(suitetest::waitUntil([&] { return vertices() == 1; }));
    host.click(corners[1]);
    ASSERT_TRUE(suitetest::waitUntil([&] { return vertices() == 2; }));
    EXPECT_EQ(evalJs(host.view(), "map.getOverlays().length").toInt(), 0); // the rubber band is no overlay
    QTest::mouseMove(host.input(), corners[2]);
    // The double click both sets the third corner and ends the polygon.
    host.doubleClick(corners[2]);

    const Message* m = host.waitFor(host.messages, "polygon_points");
    ASSERT_NE(m, nullptr);
    const QStringList list = m->data.toStringList();
    // Three corners as lng,lat,x,y and a fourth entry for the box: right, top, left, bottom.
    ASSERT_EQ(list.size(), 4) << qPrintable(list.join(" | "));
    for (int i = 0; i < 3; ++i) {
        const QStringList v = list[i].split(',');
        ASSERT_EQ(v.size(), 4);
        EXPECT_NEAR(v[2].toDouble(), corners[i].x(), 1.0);
        EXPECT_NEAR(v[3].toDouble(), corners[i].y(), 1.0);
    }
    const QStringList box = list[3].split(',');
    ASSERT_EQ(box.size(), 4);
    EXPECT_GT(box[0].toDouble(), box[2].toDouble()); // right top east of left bottom
    EXPECT_GT(box[1].toDouble(), box[3].toDouble()); // and north of it
    // No clicks reached the host while drawing.
    EXPECT_EQ(host.waitFor(host.messages, "click_pixel", 0, 500), nullptr);

    // The page converts the box's pixel corners back: right top first.
    QString leftBottom, rightTop;
    // Marks where the new messages start, so that earlier ones are not counted as answers.
    const int before = host.messages.size();
    // mid drops the box entry. The corners' x run from 200 to 420 and their y from 150 to 380; as
    // y grows down, left bottom takes the largest y.
    host.atlas.getRangePoint(list.mid(0, 3), kZoom, &leftBottom, &rightTop);
    EXPECT_EQ(leftBottom, "200,380");
    EXPECT_EQ(rightTop, "420,150");
    ASSERT_TRUE(suitetest::waitUntil([&] {
        int n = 0;
        for (int i = before; i < host.messages.size(); ++i)
            n += host.messages[i].type == "polygon_pixelToPoint";
        return n == 2;
    }, 10000));
    QStringList answers;
    for (int i = before; i < host.messages.size(); ++i)
        if (host.messages[i].type == "polygon_pixelToPoint")
            answers << host.messages[i].data.toString();
    // The first answer belongs to the right top corner, the second to the left bottom, so they are
    // held against box[0] and box[3].
    EXPECT_NEAR(answers[0].split(',')[0].toDouble(), box[0].toDouble(), 1e-9);
    EXPECT_NEAR(answers[1].split(',')[1].toDouble(), box[3].toDouble(), 1e-9);

    host.atlas.slotOnSetDMOverlayId("area1");
    EXPECT_EQ(evalJs(host.view(), "overlaysWithId('area1').length").toInt(), 1);
}

TEST_F(OfflineMap, OutsideTextsStayTextAndOverlaysFollowTheirIds)
{
    // Holds a single quote, a backslash, a double quote, closing markup and a line end, which
    // could break the script or the label if pasted in raw.
    const QString name = "O'Brien\\\"</div><b>x</b>\n";
    host.atlas.slotOnAddMarker({name}, true, {"116.41,39.91"}, {"k'1"});
    host.atlas.slotOnAddSector("116.40,39.92", 800, 30, 30, 5, 2, 0.8, "red", "blue", "sec");
    host.atlas.slotOnAddCircle("116.39,39.90", 500, "red", 2, 0.5, "blue", 0.3, "circle'1");
    // Digits as callers write them: a leading zero must not make them octal or no number.
    host.atlas.slotOnAddPolygon("0116.38,039.90,116.39,39.91,116.37,012", "BMap", "red", 2, 0.5, "blue", 0.3, "poly");
    QVariantMap track{{"id", "car1"}, {"path", "nothing.png"}, {"lastPoint", "0116.40,039.90"},
                      {"point", "116.41,39.905"}, {"width", 16}, {"height", 16}, {"color", "#00f"}, {"weight", 3},
                      {"opacity", 0.5}};
    host.atlas.slotOnDrawTrial(track);
    // The second step starts where the first ended, so the track has two pieces but one moving
    // marker.
    track["lastPoint"] = track["point"];
    track["point"] = "116.42,39.91";
    host.atlas.slotOnDrawTrial(track);
    // Seven: marker, sector, circle and polygon, plus one marker and two lines for car1.
    ASSERT_TRUE(suitetest::waitUntil([&] { return evalJs(host.view(), "map.getOverlays().length").toInt() == 7; }));

    waitForAnimations(host.view());
    host.view()->grab().save(suitetest::tempBase() + "/overlays.png");
    EXPECT_EQ(evalJs(host.view(), "overlaysWithId(\"k'1\")[0].getLabel().content").toString(), name);
    EXPECT_EQ(evalJs(host.view(), "document.querySelector('.bmap-label').textContent").toString(), name);
    // No b element may exist: the name must appear as text, not as parsed markup.
    EXPECT_EQ(evalJs(host.view(), "document.querySelectorAll('.bmap-label b').length").toInt(), 0);
    // A sector with equal bearings: centre, one edge point, centre.
    EXPECT_EQ(evalJs(host.view(), "overlaysWithId('sec')[0].getPath().length").toInt(), 3);
    EXPECT_EQ(evalJs(host.view(), "overlaysWithId('car1').length").toInt(), 3); // one marker, two line pieces
    EXPECT_EQ(evalJs(host.view(), "overlaysWithId('poly')[0].getPath().length").toInt(), 3);
    EXPECT_DOUBLE_EQ(evalJs(host.view(), "overlaysWithId('poly')[0].getPath()[0].lng").toDouble(), 116.38);
    EXPECT_DOUBLE_EQ(evalJs(host.view(), "overlaysWithId('poly')[0].getPath()[2].lat").toDouble(), 12);

    host.atlas.slotOnSetOverlayStrokeColor("poly", "#123456");
    host.atlas.slotOnSetOverlayFillOpacity("poly", 0.75);
    EXPECT_TRUE(suitetest::waitUntil([&] {
        return evalJs(host.view(), "overlaysWithId('poly')[0].getStrokeColor()").toString() == "#123456";
    }));
    EXPECT_DOUBLE_EQ(evalJs(host.view(), "overlaysWithId('poly')[0].getFillOpacity()").toDouble(), 0.75);

    host.atlas.slotOnDeleteTrial("car1");
    host.atlas.deleteOverlayById("circle'1");
    host.atlas.slotOnDeleteMarker({name});
    // The three overlays of car1, the circle and the marker are gone, so the sector and the
    // polygon remain.
    EXPECT_TRUE(suitetest::waitUntil([&] { return evalJs(host.view(), "map.getOverlays().length").toInt() == 2; }));

    host.atlas.slotOnSetMapZoom(14);
    EXPECT_TRUE(suitetest::waitUntil([&] { return evalJs(host.view(), "map.getZoom()").toInt() == 14; }));

    // The rest of the API that hosts' own scripts may reach runs without errors.
    const QString smoke = R"JS((function(){ try {
        var m = new BMap.Marker(new BMap.Point(116.4, 39.9), {enableDragging: true});
        map.addOverlay(m);
        m.setLabel(new BMap.Label('x', {offset: new BMap.Size(5, 5)}));
        m.getLabel().setContent('y'); m.getLabel().setStyle({color: 'red', fontSize: '14px'});
        m.setIcon(new BMap.Icon('a.png', new BMap.Size(10, 12), {anchor: new BMap.Size(5, 12)}));
        m.setAnimation(BMAP_ANIMATION_BOUNCE); m.setAnimation(null); m.setTop(true); m.disableDragging();
        m.setPosition(new BMap.Point(116.41, 39.91)); m.hide(); m.show();
        var l = new BMap.Label('free', {position: new BMap.Point(116.4, 39.9)}); map.addOverlay(l);
        var c = new BMap.Circle(new BMap.Point(116.4, 39.9), 100); map.addOverlay(c);
        c.setRadius(200); c.setCenter(new BMap.Point(116.41, 39.9)); c.setStrokeStyle('dashed');
        var pl = new BMap.Polyline([new BMap.Point(116.4, 39.9), new BMap.Point(116.5, 39.95)]);
        map.addOverlay(pl); pl.setPath(pl.getPath().concat([new BMap.Point(116.6, 39.9)]));
        var b = pl.getBounds(); if (!b.containsPoint(new BMap.Point(116.45, 39.92))) return 'bounds';
        map.removeOverlay(pl); map.removeOverlay(l); deleteOverlay(0);
        map.setMapType(BMAP_SATELLITE_MAP); map.setMapType(BMAP_NORMAL_MAP);
        map.panTo(new BMap.Point(116.40, 39.915)); map.zoomIn(); map.zoomOut(); map.checkResize();
        map.setViewport([new BMap.Point(116.3, 39.8), new BMap.Point(116.5, 40.0)]);
        if (!(map.getDistance(new BMap.Point(116, 40), new BMap.Point(117, 40)) > 80000)) return 'distance';
        var back = map.pixelToPoint(map.pointToPixel(new BMap.Point(116.42, 39.93)));
        if (Math.abs(back.lng - 116.42) > 1e-3 || Math.abs(back.lat - 39.93) > 1e-3) return 'round trip';
        if (getBounds().isEmpty()) return 'getBounds';
        drawingManager.setDrawingMode(BMAP_DRAWING_POLYLINE); drawingManager.open(); drawingManager.close();
        map.clearOverlays();
        return map.getOverlays().length === 0 ? 'ok' : 'clear';
    } catch (e) { return String(e && e.stack || e); } })())JS";
    EXPECT_EQ(evalJs(host.view(), smoke).toString(), "ok");
}

// Records every URL the page asks for (called on the engine's IO thread).
class RequestLog : public QWebEngineUrlRequestInterceptor
{
public:
    // Only records: no request is blocked or redirected. The lock is needed because taken runs on
    // the test's thread.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        QMutexLocker lock(&mutex);
        urls << info.requestUrl();
    }
    QList<QUrl> taken()
    {
        QMutexLocker lock(&mutex);
        return urls;
    }
    QMutex mutex;
    QList<QUrl> urls;
};

TEST(OfflinePage, NeverLeavesTheLocalDisk)
{
    const PageFolder page = makePageFolder("local-only");
    writeTiles(page.root, "tile", kLng, kLat, kZoom, 3, 3);
    RequestLog log;
    // The profile does not own log, so it is taken off again before log goes out of scope.
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(&log);
    {
        // The inner scope ends the page before the interceptor is removed, so its last requests
        // are recorded too.
        MapHost host;
        host.atlas.slotOnImageLoad(QString("%1,%2").arg(kLng).arg(kLat), page.relative, kZoom);
        ASSERT_TRUE(host.waitLoaded());
        ASSERT_TRUE(waitForMap(host.view()));
        host.atlas.slotOnAddMarker({"m"}, false, {"116.41,39.92"}, {"k"});
        host.atlas.slotOnSetMapZoom(13);
        ASSERT_TRUE(waitForMap(host.view()));
    }
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr);
    const QList<QUrl> urls = log.taken();
    // Guards against an empty log, with which the loop below would prove nothing.
    EXPECT_GT(urls.size(), 10);
    bool sawTile = false;
    for (const QUrl& u : urls) {
        EXPECT_TRUE(u.scheme() == "file" || u.scheme() == "data" || u.scheme() == "qrc") << qPrintable(u.toString());
        // A tile of zoom 12 in the log shows that map requests, not only page files, were seen.
        sawTile = sawTile || u.path().contains("/tile/12/");
    }
    EXPECT_TRUE(sawTile);
}

TEST(SatelliteMap, ShowsTheSatelliteStoreAndSwitchesBack)
{
    const PageFolder page = makePageFolder("satellite");
    writeTiles(page.root, "tile", kLng, kLat, kZoom, 3, 3, 200);
    // The two stores differ in the last argument, 200 against 90, which matchesTile takes as well,
    // so the colour tells them apart.
    writeTiles(page.root, "satellite", kLng, kLat, kZoom, 3, 3, 90);
    MapHost host;
    QString folder = page.relative;
    // Backslashes check that a folder in Windows spelling works too; replace changes the local
    // copy.
    host.atlas.slotOnSetSatellite(QString("%1,%2").arg(kLng).arg(kLat), folder.replace('/', '\\'), kZoom);
    ASSERT_TRUE(host.waitLoaded());
    ASSERT_TRUE(waitForMap(host.view()));

    // The view's centre shows the tile under the map's centre.
    const double s = std::pow(2.0, kZoom - 18);
    const QPoint probe(kW / 2 + 10, kH / 2 + 10);
    const QPointF p = planarAt(probe.x() + 0.5, probe.y() + 0.5);
    const int tx = int(std::floor(p.x() * s / 256)), ty = int(std::floor(p.y() * s / 256));
    QColor seen(host.view()->grab().toImage().pixel(probe));
    EXPECT_TRUE(matchesTile(seen, tx, ty, 90)) << qPrintable(seen.name());

    evalJs(host.view(), "map.setMapType(BMAP_NORMAL_MAP)");
    ASSERT_TRUE(waitForMap(host.view()));
    seen = QColor(host.view()->grab().toImage().pixel(probe));
    EXPECT_TRUE(matchesTile(seen, tx, ty, 200)) << qPrintable(seen.name());
}

TEST(OfflineUse, DownloadedTilesShowOnTheOfflinePage)
{
    const PageFolder page = makePageFolder("download-then-show");
    TileServerPeer server;
    ASSERT_TRUE(server.start(page.root));
    MapHost host;
    WebatlasSettings s = host.atlas.settings();
    s.tileHostPatterns = QStringList{server.url() + "/a{n}", server.url() + "/b{n}", server.url() + "/c{n}",
                                     server.url() + "/d{n}"};
    ASSERT_TRUE(host.atlas.setSettings(s));
    host.atlas.slotOnDownLoad({{"path", page.root + "/tile"}, {"leftBottom", "116.30,39.85"},
                               {"rightTop", "116.50,39.98"}, {"mapType", 0}, {"downType", 0}, {"zoom", kZoom}});
    // There is no wait here: the slot returns after the download, with its last message already
    // recorded.
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_TRUE(host.messages.last().data.toMap()["finish"].toBool());

    host.atlas.slotOnImageLoad(QString("%1,%2").arg(kLng).arg(kLat), page.relative, kZoom);
    ASSERT_TRUE(host.waitLoaded());
    ASSERT_TRUE(waitForMap(host.view()));
    // The peer's tiles are one grey-blue (60, 120, 180).
    const QColor seen(host.view()->grab().toImage().pixel(kW / 2 + 20, kH / 2 + 20));
    EXPECT_NEAR(seen.red(), 60, 10) << qPrintable(seen.name());
    EXPECT_NEAR(seen.green(), 120, 10);
    EXPECT_NEAR(seen.blue(), 180, 10);
}

TEST(HostPage, LocalFileIsShownUpToItsFirstZeroByte)
{
    const QString dir = suitetest::freshDir("hostpage");
    QFile f(dir + "/page.html");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The zero byte is added as a char because inside the literal it would end the text early.
    f.write(QByteArray("<html><body><div id='x'>地图 ok</div></body></html>") + '\0' + "<p id='tail'>tail</p>");
    f.close();
    MapHost host;
    host.atlas.slotOnRunJs(""); // nothing to run, nothing happens
    // The missing file must give no load result at all, which is why loads holds one entry at the
    // end.
    host.atlas.slotOnLoadBaiDuMap(dir + "/missing.html");
    host.atlas.slotOnLoadBaiDuMap(dir + "/page.html");
    ASSERT_TRUE(host.waitLoaded());
    EXPECT_EQ(host.loads.size(), 1);
    EXPECT_EQ(evalJs(host.view(), "document.getElementById('x').textContent").toString(), "地图 ok");
    // !! turns the null of a missing element into false.
    EXPECT_FALSE(evalJs(host.view(), "!!document.getElementById('tail')").toBool());
    EXPECT_EQ(host.view()->url(), QUrl::fromLocalFile(dir + "/page.html"));
}

TEST(Bridge, MessagesAreReshapedForTheHost)
{
    Webatlas atlas;
    EXPECT_EQ(atlas.objectName(), "Object:Webatlas");
    QList<Message> got;
    QObject::connect(&atlas, &Webatlas::signalQBReceiveDataFromJs,
                     [&](QString type, QVariant data) { got.push_back({type, data}); });
    QBrowser* b = atlas.getQBrowser();
    // A null outType means the message must not reach the host.
    struct Case { const char* type; QVariant data; const char* outType; QVariant outData; };
    const QStringList polygon = {"1,2,3,4", "5,6,7,8", "9,10,11,12", "9,10,1,2"};
    // The last three rows are an unknown type, missing data and a click with two parts instead of
    // four; pageMessage returns false for each.
    const Case cases[] = {
        {"click", "116.1,39.2,300,200", "click_pixel", "300,200"},
        {"rightclick", "116.1,39.2,5,6", "rightclick_pixel", "5,6"},
        {"overlay_click", "1001,116.1,39.2,5,6", "overlay_click", "1001,116.1,39.2,5,6"},
        {"overlay_rightclick", "1001,1,2,3,4", "overlay_rightclick", "1001,1,2,3,4"},
        {"overlay_over", "1001", "overlay_over", "1001"},
        {"overlay_out", "1001", "overlay_out", "1001"},
        {"overlaycomplete", polygon, "polygon_points", polygon},
        {"pixelToPoint", "116.1,39.2", "polygon_pixelToPoint", "116.1,39.2"},
        {"bounds", "1,2,3,4", nullptr, {}},
        {"click", QVariant(), nullptr, {}},
        {"click", "1,2", nullptr, {}},
    };
    for (const Case& c : cases) {
        got.clear();
        // Emitting by hand needs no page. The connections are direct, so got is filled when emit
        // returns.
        emit b->signalReceiveDataFromJs(c.type, c.data);
        if (!c.outType) {
            EXPECT_TRUE(got.isEmpty()) << c.type;
            continue;
        }
        ASSERT_EQ(got.size(), 1) << c.type;
        EXPECT_EQ(got[0].type, c.outType);
        EXPECT_EQ(got[0].data, c.outData) << c.type;
    }
}

TEST(Bridge, TileRangesAreFilledForEveryZoomInEitherCornerOrder)
{
    Webatlas atlas;
    atlas.slotOnGetTileCount("116.3,39.8", "116.5,40.0");
    const QList<QPoint> lo = atlas.lowestTiles(), hi = atlas.highestTiles();
    atlas.slotOnGetTileCount("116.5,40.0", "116.3,39.8");
    EXPECT_EQ(atlas.lowestTiles(), lo);
    EXPECT_EQ(atlas.highestTiles(), hi);
    // Zooms 4 to 19 give 16 entries; zoom z sits at index z - 4.
    ASSERT_EQ(lo.size(), 16);
    for (int z = 4; z <= 19; ++z) {
        EXPECT_EQ(lo[z - 4], Webatlas::lngLatToTileBaiDu(116.3, 39.8, z));
        EXPECT_EQ(hi[z - 4], Webatlas::lngLatToTileBaiDu(116.5, 40.0, z));
    }
    // inf parses as a double but is not finite, and "1" below has no second number.
    atlas.slotOnGetTileCount("inf,1", "1,2"); // refused: ranges stay
    EXPECT_EQ(atlas.lowestTiles(), lo);
    atlas.slotOnGetTileCount("1", "1,2");
    EXPECT_EQ(atlas.lowestTiles(), lo);
}

TEST(Bridge, CallerMistakesAreSkippedNotFatal)
{
    Webatlas atlas;
    // The start values show that an empty list clears both outputs instead of leaving them.
    QString leftBottom = "x", rightTop = "y";
    atlas.getRangePoint({}, 12, &leftBottom, &rightTop);
    EXPECT_TRUE(leftBottom.isEmpty());
    EXPECT_TRUE(rightTop.isEmpty());
    // "1,2" has no pixel and is skipped. The others give x 30 and 10, y 40 and 50, hence left
    // bottom 10,50 and right top 30,40.
    atlas.getRangePoint({"1,2", "1,2,30,40", "1,2,10,50"}, 12, &leftBottom, &rightTop);
    EXPECT_EQ(leftBottom, "10,50");
    EXPECT_EQ(rightTop, "30,40");
    atlas.slotOnAddMarker({"a", "b", "c"}, false, {"1,2"}, {"k1", "k2"}); // fewer points and keys than names
    // One number is no point, so drawTrial refuses; the sector after it asks for zero steps and is
    // refused too.
    atlas.slotOnDrawTrial({{"id", "t"}, {"lastPoint", "1"}});
    atlas.slotOnAddSector("1,2", 10, 5, 5, 0, 1, 1, "r", "r", "s");
    atlas.slotOnDownLoad({});
    atlas.slotOnDownLoadByRange({});
    // Empty requests must not count any tile as handled.
    EXPECT_EQ(atlas.handledTiles(), 0);
}

TEST(OnlineMap, PageLoadsTheServiceScriptsAndTilesFromItsAddress)
{
    const PageFolder page = makePageFolder("online");
    writeTiles(page.root, "tile", kLng, kLat, kZoom, 3, 3);
    const QString log = page.root + "/requests.log";
    TileServerPeer server;
    ASSERT_TRUE(server.start(page.root, {"--log", log}));

    MapHost host;
    WebatlasSettings s = host.atlas.settings();
    s.scriptAddress = server.url();
    s.accessKey = "abc123DEF";
    ASSERT_TRUE(host.atlas.setSettings(s));
    const QString localPage = makePageFolder("online-page").relative; // scripts only for qwebchannel.js
    // With the local map_load.js gone, the page cannot quietly use that copy in place of the
    // server's scripts.
    QFile::remove(suitetest::tempBase() + "/online-page/config/map_load.js");
    host.atlas.slotOnLoadOnlineMap(QString("%1,%2").arg(kLng).arg(kLat), localPage, kZoom);
    ASSERT_TRUE(host.waitLoaded());
    ASSERT_TRUE(waitForMap(host.view()));

    // A loaded tile's own address tells which source it came from.
    const QString src = evalJs(host.view(), "document.querySelector('img.leaflet-tile-loaded').src").toString();
    EXPECT_TRUE(src.startsWith(server.url() + "/tile/12/")) << qPrintable(src);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The server's log proves that version and key travelled with the request, which the map on
    // screen would not show.
    EXPECT_TRUE(f.readAll().contains("api v=3.0&ak=abc123DEF"));

    host.click(QPoint(300, 200));
    const Message* m = host.waitFor(host.messages, "click_pixel");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->data.toString(), "300,200");
}

} // namespace
