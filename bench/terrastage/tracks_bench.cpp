// The embedded globe under load, as a host sees it: an X window, Initosg,
// the render thread running frames back to back.
//
// - Frame time with 100 tracks of 10,000 points each, fed by the host with
//   drawMapPoint (100 records a call), drawn by Terrastage (one draped line
//   node per track); beside it the same 100 polylines as plain OSG line
//   strips at the terrain's heights, in the same window, viewer and map.
// - The same tracks live: each gains a point every 100 ms (100 records a
//   call from another thread) while the frames are timed; beside it the
//   plain strips, each gaining a point every 100 ms added to its arrays.
// - Request round trip: the host places a mark (addTargetPoint) at the view
//   centre and right-clicks it (events put into the window's event queue);
//   the time until message 2026 arrives with the new mark's id read by
//   getPointInfor: host call -> request carried out between frames -> the
//   mark picked -> blocking notify to the host. At the library's own frame
//   pacing (10 ms) and with frames back to back.
//
// usage: terrastage_tracks_bench [seconds of frames to time]
#include <terrastage/Terrastage.h>

#include <compat/cstring.h>
#include <compat/winmsg.h>
#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>
#include <earth/Viewpoint.h>

#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgDB/DatabasePager>
#include <osgViewer/View>

#include <X11/Xlib.h>
#undef None
#undef Status
#undef Bool

#include "globewindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const int kW = 800, kH = 600, kTracks = 100, kPoints = 10000;
const double kLon = 110.5, kLat = 30.5;

double trackLon(int i) { return 110.0 + 1.0 * i / (kPoints - 1); }
double trackLat(int t, int i) { return 30.0 + 0.01 * t + 0.002 * std::sin(i * 0.01); }

void onFrame(const std::function<void()>& f) { suitetest::runOnFrame(f, 600000); }

void pump(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end)
        compat::WaitPendingMessages(5);
}

// Frames until the requests are drained and the pager is idle.
void settle()
{
    int quiet = 0;
    for (int i = 0; i < 4000 && quiet < 20; ++i) {
        bool busy = g_playerManager.pending() > 0;
        onFrame([&] {
            osgDB::DatabasePager* pager = g_pCXviewer->getViewer()->getDatabasePager();
            busy = busy || pager->getRequestsInProgress() || pager->getFileRequestListSize() > 0 ||
                   pager->getDataToMergeListSize() > 0;
        });
        quiet = busy ? 0 : quiet + 1;
    }
}

double msPerFrame(double seconds)
{
    const unsigned first = osgFrameCount();
    const auto start = Clock::now();
    pump(int(seconds * 1000));
    const unsigned frames = osgFrameCount() - first;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / std::max(1u, frames);
}

// A plain OSG strip's point: on the terrain plus 1 m, world coordinates.
osg::Vec3d plainPoint(earth::MapNode* map, int t, int i)
{
    static const osg::EllipsoidModel em;
    double h = 0.0;
    map->getTerrainEngine()->getHeight(trackLon(i), trackLat(t, i), h);
    osg::Vec3d p;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(trackLat(t, i)), osg::DegreesToRadians(trackLon(i)), h + 1.0,
                                 p.x(), p.y(), p.z());
    return p;
}

// The plain strips; live, each gains the points wanted in the update
// traversal, added to its arrays as a plain OSG program would.
struct PlainTracks : osg::Group
{
    PlainTracks() { setUpdateCallback(new Grow()); }
    struct Grow : osg::NodeCallback
    {
        void operator()(osg::Node* node, osg::NodeVisitor* nv) override
        {
            auto* self = static_cast<PlainTracks*>(node);
            for (; self->have < self->wanted; ++self->have)
                for (size_t t = 0; t < self->lines.size(); ++t) {
                    osg::Geometry* g = self->lines[t].get();
                    auto* v = static_cast<osg::Vec3Array*>(g->getVertexArray());
                    v->push_back(plainPoint(self->map, int(t), self->have) - self->origins[t]);
                    v->dirty();
                    static_cast<osg::DrawArrays*>(g->getPrimitiveSet(0))->setCount(GLsizei(v->size()));
                    g->dirtyBound();
                }
            traverse(node, nv);
        }
    };
    earth::MapNode* map = nullptr;
    std::vector<osg::ref_ptr<osg::Geometry>> lines;
    std::vector<osg::Vec3d> origins;
    std::atomic<int> wanted{kPoints};
    int have = kPoints;
};

std::string g_wanted;
Clock::time_point g_answered;
bool g_seen = false;

LRESULT receive(UINT msg, WPARAM, LPARAM)
{
    if (msg != 2026)
        return 0;
    char id[20], image[20], type[10];
    float lon, lat;
    bool highlighted;
    int kind;
    getPointInfor(id, image, type, &lon, &lat, &highlighted, &kind);
    if (g_wanted == id) {
        g_answered = Clock::now();
        g_seen = true;
    }
    return 0;
}

// Milliseconds from addTargetPoint to the 2026 that names the new mark;
// median and worst of `rounds`.
std::pair<double, double> roundTrips(HWND receiver, const std::string& data, int rounds)
{
    osgViewer::View* view = g_pCXviewer->getViewer();
    auto* gw = dynamic_cast<osgViewer::GraphicsWindow*>(view->getCamera()->getGraphicsContext());
    osgGA::EventQueue* q = gw->getEventQueue();
    std::vector<double> ms;
    std::string previous;
    for (int k = 0; k < rounds; ++k) {
        const std::string id = "M" + std::to_string(k);
        if (!previous.empty())
            removeTargetPoint(previous.c_str());
        g_wanted = id;
        g_seen = false;
        const auto start = Clock::now();
        addTargetPoint(receiver, id.c_str(), "IMG", "9", float(kLon), float(kLat), data.c_str());
        while (!g_seen && Clock::now() - start < std::chrono::seconds(10)) {
            q->mouseMotion(kW / 2 + (k & 1), kH / 2);
            q->mouseButtonRelease(kW / 2 + (k & 1), kH / 2, 3);
            compat::WaitPendingMessages(1);
        }
        if (!g_seen)
            return {-1, -1};
        ms.push_back(std::chrono::duration<double, std::milli>(g_answered - start).count());
        previous = id;
        pump(30);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
    const std::string data = "/tmp/terrastage_tracks_bench";
    const std::string make = std::string(SOURCE_DIR) + "/samples/terrastagedemo/make_data.sh";
    if (std::system(("rm -rf " + data + " && bash " + make + " " + data + " " LIB_DIR " >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "cannot make the data folder\n");
        return 1;
    }
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window window = suitetest::openMappedWindow(display, kW, kH);
    const HWND receiver = compat::RegisterReceiver(&receive);
    Initosg(nullptr, kW, kH, reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), data.c_str());
    if (!g_pCXviewer) {
        std::fprintf(stderr, "no viewer\n");
        return 1;
    }
    pump(500);
    onFrame([] {
        g_pCXviewer->m_earthManipulator->setViewpoint(earth::Viewpoint("", kLon, kLat, 0.0, 0.0, -90.0, 150000.0),
                                                      0.0);
    });
    settle();

    // round trips on the empty globe, at the library's pacing and unpaced
    const auto paced = roundTrips(receiver, data, 30);
    osgSetFramePeriod(0);
    const auto unpaced = roundTrips(receiver, data, 30);
    removeTargetPoint(("M" + std::to_string(29)).c_str());
    settle();
    const double empty = msPerFrame(seconds);

    // 100 tracks of 10,000 points through the C interface
    std::vector<std::string> ids, records(kTracks);
    std::vector<const char*> idp, recp(kTracks);
    for (int t = 0; t < kTracks; ++t)
        ids.push_back(compat::FormatC("%05d", t + 1));
    for (const std::string& s : ids)
        idp.push_back(s.c_str());
    const auto feedStart = Clock::now();
    for (int i = 0; i < kPoints; ++i) {
        for (int t = 0; t < kTracks; ++t) {
            records[t] = compat::FormatC("%.7f,%.7f,9", trackLon(i), trackLat(t, i));
            recp[t] = records[t].c_str();
        }
        drawMapPoint(idp.data(), recp.data(), kTracks, data.c_str());
    }
    const double feedMs = std::chrono::duration<double, std::milli>(Clock::now() - feedStart).count();
    settle();
    const double ours = msPerFrame(seconds);

    // live: every track gains a point every 100 ms, fed from another thread
    std::atomic<bool> feeding{true};
    std::thread live([&] {
        std::vector<std::string> recs(kTracks);
        std::vector<const char*> recp2(kTracks);
        for (int i = kPoints; feeding; ++i) {
            const auto next = Clock::now() + std::chrono::milliseconds(100);
            for (int t = 0; t < kTracks; ++t) {
                recs[t] = compat::FormatC("%.7f,%.7f,9", trackLon(i), trackLat(t, i));
                recp2[t] = recs[t].c_str();
            }
            drawMapPoint(idp.data(), recp2.data(), kTracks, data.c_str());
            std::this_thread::sleep_until(next);
        }
    });
    pump(500);
    const double liveMs = msPerFrame(seconds);
    feeding = false;
    live.join();
    settle();
    for (const std::string& s : ids)
        removeTrack(s.c_str());
    settle();

    // the same polylines in plain OSG
    osg::ref_ptr<PlainTracks> plain = new PlainTracks();
    onFrame([&] {
        earth::MapNode* map = g_pCXviewer->getMapNode();
        plain->map = map;
        for (int t = 0; t < kTracks; ++t) {
            osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array();
            const osg::Vec3d origin = plainPoint(map, t, 0);
            for (int i = 0; i < kPoints; ++i)
                v->push_back(plainPoint(map, t, i) - origin);
            osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
            g->setVertexArray(v.get());
            osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array();
            c->push_back(osg::Vec4(1, 1, 0, 0.75f));
            g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
            g->addPrimitiveSet(new osg::DrawArrays(GL_LINE_STRIP, 0, kPoints));
            g->setDataVariance(osg::Object::DYNAMIC);
            plain->lines.push_back(g);
            plain->origins.push_back(origin);
            osg::ref_ptr<osg::Geode> geode = new osg::Geode();
            geode->addDrawable(g.get());
            geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
            osg::ref_ptr<osg::MatrixTransform> xf = new osg::MatrixTransform(osg::Matrixd::translate(origin));
            xf->addChild(geode.get());
            plain->addChild(xf.get());
        }
        map->addChild(plain.get());
    });
    settle();
    const double peer = msPerFrame(seconds);

    // live: each plain strip gains a point every 100 ms, added to its arrays
    feeding = true;
    std::thread plainLive([&] {
        while (feeding) {
            const auto next = Clock::now() + std::chrono::milliseconds(100);
            ++plain->wanted;
            std::this_thread::sleep_until(next);
        }
    });
    pump(500);
    const double peerLive = msPerFrame(seconds);
    feeding = false;
    plainLive.join();

    std::printf("embedded globe, %d x %d window, render thread unpaced, %.0f s of frames each\n", kW, kH, seconds);
    std::printf("  empty globe             %.2f ms a frame\n", empty);
    std::printf("  %d tracks x %d points: Terrastage %.2f ms a frame, plain OSG %.2f ms a frame, ratio %.2f\n",
                kTracks, kPoints, ours, peer, ours / peer);
    std::printf("  the same, each track gaining a point every 100 ms: Terrastage %.2f ms a frame, plain OSG %.2f ms a "
                "frame, ratio %.2f\n",
                liveMs, peerLive, liveMs / peerLive);
    std::printf("  feeding the tracks      %.0f ms for %d drawMapPoint calls of %d records\n", feedMs, kPoints,
                kTracks);
    std::printf("  round trip (addTargetPoint -> 2026 with the new id), median / worst of 30:\n");
    std::printf("    paced at 10 ms        %.2f / %.2f ms\n", paced.first, paced.second);
    std::printf("    frames back to back   %.2f / %.2f ms\n", unpaced.first, unpaced.second);
    Uninitosg();
    compat::UnregisterReceiver(receiver);
    return 0;
}
