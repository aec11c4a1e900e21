// The C interface, start-up, the render thread and the frame-loop requests.
#include "Handlers.h"
#include "TrackStore.h"

#include <compat/files.h>
#include <compat/textcodec.h>
#include <compat/winmsg.h>
#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <earth/EarthManipulator.h>
#include <earth/Map.h>

#include <osgViewer/View>

#include <QSet>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

// ------------------------------------------------------------ exported data
extern "C" {
osg::ref_ptr<Cmodify_area> eh_Area;
osg::ref_ptr<Cmodify_line> eh_Line;
osg::ref_ptr<Cmeasure_line> eh_measureline;
osg::ref_ptr<Cmodify_point> eh_Point;
osg::ref_ptr<CAirLinePoint> eh_Airlinepoint;
}
osg::ref_ptr<Cassist> m_Showassitlay;
osg::ref_ptr<Ccompass> eh_Compass;
osg::ref_ptr<CcreateScale> eh_createscale;
CShowlocallay* m_Showlocallay = nullptr;
std::string m_findstr;
HWND m_hwnd = nullptr;
bool m_assitshow = false;
int nTerrastage = 0;

int fnTerrastage() { return 42; }

using terrastage::post;
using terrastage::stateMutex;

namespace {

// Host-side state that is not the handlers' (track ids, layer tables).
std::mutex& hostMutex()
{
    static std::mutex m;
    return m;
}
std::string lastTrackId;
QSet<QString> trackGroups; // ids whose group exists (or was asked for)

std::string text(const char* local) { return compat::LocalToUtf8(local ? local : ""); }

// Copies a UTF-8 text as GBK into a caller's buffer of `size` bytes: cut at
// a whole character, always terminated.
void copyOut(const std::string& utf8, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    const std::string gbk = compat::Utf8ToLocal(utf8);
    size_t n = 0;
    while (n < gbk.size()) {
        const size_t step = (static_cast<unsigned char>(gbk[n]) >= 0x81 && n + 1 < gbk.size()) ? 2 : 1;
        if (n + step > size - 1)
            break;
        n += step;
    }
    std::memcpy(out, gbk.data(), n);
    out[n] = '\0';
}

// ------------------------------------------------------------ render thread
class OsgRenderThreadDLL : public QThread
{
public:
    std::string dataFolder;

protected:
    void run() override
    {
        // The hub that runs is the one this library is linked with (a second
        // copy would have a second request queue); the data folder's copy
        // only has to be there.
        const std::string hub = compat::NativePath(dataFolder + "/libScenehub.so");
        if (!compat::FileExists(hub.c_str())) {
            std::cout << "Scenehub.dll加载失败" << std::flush;
            std::cerr << "\n(no " << hub << ")" << std::endl;
            return;
        }
        osgRun();
    }
};
OsgRenderThreadDLL* g_renderThread = nullptr;

// Stops the frame loop at unload, before the objects it draws go away.
struct StopAtUnload
{
    ~StopAtUnload() { Uninitosg(); }
} g_stopAtUnload;

// A host may end without Uninitosg. Exit handlers and the destructors of
// statics run in the reverse order of their registration, and start-up and
// the first frames make statics of their own (the hub, shader caches) after
// this library was loaded: so the stop is registered again after start-up
// and then after frames 1, 2, 4, 8, ..., and so runs before them.
void stopAtExit() { Uninitosg(); }

// The surest stop: when main returns (or the main thread calls exit), glibc
// runs that thread's thread_local destructors before any exit handler or
// static destructor, and so before statics made lazily by frames drawn later
// (the frame counting above and below only narrows that window).
struct StopWhenTheMainThreadEnds
{
    bool armed = false;
    ~StopWhenTheMainThreadEnds()
    {
        if (armed)
            Uninitosg();
    }
};
thread_local StopWhenTheMainThreadEnds t_stopAtMainExit;

struct StopBeforeFrameStatics : osg::NodeCallback
{
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        if (++frames == next) {
            std::atexit(&stopAtExit);
            next *= 2;
        }
        traverse(node, nv);
    }
    unsigned long frames = 0, next = 1;
};

void removeNamedChildren(osg::Group* group, const std::string& name)
{
    if (!group)
        return;
    for (unsigned i = 0; i < group->getNumChildren();) {
        if (group->getChild(i)->getName() == name)
            group->removeChild(i);
        else
            ++i;
    }
}

// ------------------------------------------------------------ requests
struct FlyTo : osg::Referenced
{
    double lon, lat;
    FlyTo(double x, double y) : lon(x), lat(y) {}
};
struct LayerSwitch : osg::Referenced
{
    std::string name;
    bool on;
    LayerSwitch(const std::string& n, bool o) : name(n), on(o) {}
};

// What a request may act on: the globe's viewer, map and main view (each may
// be missing), and the object that came with the request.
struct Scene
{
    CXViewer* viewer = nullptr;
    earth::MapNode* map = nullptr;
    osgViewer::View* view = nullptr;
    osg::Referenced* object = nullptr;
    osg::Node* node() const { return dynamic_cast<osg::Node*>(object); }
    osg::Group* group() const { return dynamic_cast<osg::Group*>(object); }
    earth::ImageLayer* layer() const { return dynamic_cast<earth::ImageLayer*>(object); }
};
using Request = void (*)(const Scene& s, const std::string& argument);

void addHandler(const Scene& s, const std::string&)
{
    if (auto* handler = dynamic_cast<osgGA::GUIEventHandler*>(s.object); s.view && handler)
        s.view->addEventHandler(handler);
}
void addToMap(const Scene& s, const std::string&)
{
    if (s.map && s.node())
        s.map->addChild(s.node());
}
void showLocalLayer(const Scene& s, bool on)
{
    if (s.layer())
        s.layer()->setVisible(on);
}
void showAssistLayer(const Scene& s, bool on)
{
    if (s.node())
        s.node()->setNodeMask(on ? 1 : 0);
}

// Every request the library posts to itself, served on the frame thread. The
// names are the library's own (terrastageRequestNames gives them to hosts).
const std::pair<const char*, Request> kRequests[] = {
    {"addeh_area", addHandler},
    {"addeh_line", addHandler},
    {"addeh_measure", addHandler},
    {"addeh_point", addHandler},
    {"addeh_compass", addHandler},
    {"addeh_showassitlay", addHandler},
    {"addpicker",
     [](const Scene& s, const std::string& a) {
         if (s.map)
             addHandler(s, a);
     }},
    {"addchild", addToMap},
    {"createScale",
     [](const Scene& s, const std::string&) {
         if (s.viewer)
             s.viewer->addViewPointLable();
     }},
    {"add_locallay",
     [](const Scene& s, const std::string&) {
         if (s.layer() && s.map)
             s.map->getMap()->insertLayer(s.layer(), 2);
     }},
    {"show_locallay", [](const Scene& s, const std::string&) { showLocalLayer(s, true); }},
    {"close_locallay", [](const Scene& s, const std::string&) { showLocalLayer(s, false); }},
    {"delete_locallay",
     [](const Scene& s, const std::string&) {
         if (s.layer() && s.map)
             s.map->getMap()->removeLayer(s.layer());
     }},
    {"online_layer",
     [](const Scene& s, const std::string&) {
         auto* sw = dynamic_cast<LayerSwitch*>(s.object);
         earth::Layer* online = sw && s.map ? s.map->getMap()->getLayerByName(sw->name) : nullptr;
         if (online) {
             online->setEnabled(sw->on);
             if (sw->on)
                 online->setVisible(true);
         }
     }},
    {"add_assislay", addToMap},
    {"show_assislay", [](const Scene& s, const std::string&) { showAssistLayer(s, true); }},
    {"close_assislay", [](const Scene& s, const std::string&) { showAssistLayer(s, false); }},
    {"delete_assislay",
     [](const Scene& s, const std::string&) {
         if (osg::Group* group = s.group()) {
             if (s.map)
                 s.map->removeChild(group);
             group->removeChildren(0, group->getNumChildren());
         }
     }},
    {"delete_all_assislay", [](const Scene& s, const std::string&) { removeNamedChildren(s.map, "Splicelayers"); }},
    {"remove_area",
     [](const Scene&, const std::string&) {
         osg::Group* areas = eh_Area.valid() ? eh_Area->m_group.get() : nullptr;
         while (areas && areas->getNumChildren() > 0) {
             if (osg::Group* first = areas->getChild(0)->asGroup())
                 first->removeChildren(0, first->getNumChildren());
             areas->removeChild(0u);
         }
     }},
    {"remove_Line",
     [](const Scene& s, const std::string&) {
         if (s.map && eh_Line.valid())
             eh_Line->m_group->removeChildren(0, eh_Line->m_group->getNumChildren());
     }},
    {"remove_measure",
     [](const Scene& s, const std::string& a) {
         if (s.map && eh_measureline.valid())
             removeNamedChildren(eh_measureline->m_measureRoot.get(), a);
     }},
    {"remove_point",
     [](const Scene& s, const std::string& a) {
         if (s.viewer && eh_Point.valid())
             removeNamedChildren(eh_Point->m_pointGroup.get(), a);
     }},
    {"adddrawimage",
     [](const Scene& s, const std::string&) {
         if (eh_measureline.valid() && s.node())
             eh_measureline->m_measureRoot->addChild(s.node());
     }},
    {"modifypointaddchild",
     [](const Scene& s, const std::string&) {
         if (eh_Point.valid() && s.node())
             eh_Point->m_pointGroup->addChild(s.node());
     }},
    {"AirLinePointaddchild",
     [](const Scene& s, const std::string&) {
         if (eh_Airlinepoint.valid() && s.node())
             eh_Airlinepoint->m_rootGroup->addChild(s.node());
     }},
    {"drawtracks",
     [](const Scene& s, const std::string&) {
         if (auto* batch = dynamic_cast<TrackBatch*>(s.object))
             if (eh_Airlinepoint.valid())
                 eh_Airlinepoint->drawTrackPoints(*batch);
     }},
    {"removetrack",
     [](const Scene&, const std::string& a) {
         if (eh_Airlinepoint.valid())
             eh_Airlinepoint->removeTrackGroup(a);
     }},
    {"flyto",
     [](const Scene& s, const std::string&) {
         if (auto* to = dynamic_cast<FlyTo*>(s.object))
             terrastage::flyTo(to->lon, to->lat);
     }},
};

void onHubRequest(const char* command, const char* argument, void* object)
{
    osg::ref_ptr<osg::Referenced> obj = static_cast<osg::Referenced*>(object);
    if (object)
        obj->unref_nodelete(); // the reference post() took now lives in obj
    const char* cmd = command ? command : "";
    for (const auto& request : kRequests) {
        if (std::strcmp(request.first, cmd) != 0)
            continue;
        Scene s;
        s.viewer = g_pCXviewer;
        s.map = s.viewer ? s.viewer->m_mapNode.get() : nullptr;
        s.view = s.viewer ? s.viewer->getViewer() : nullptr;
        s.object = obj.get();
        request.second(s, argument ? argument : "");
        return;
    }
}

void createEditHandlers()
{
    if (!eh_Area.valid()) {
        eh_Area = new Cmodify_area();
        post("addeh_area", eh_Area.get());
    }
    if (!eh_Line.valid()) {
        eh_Line = new Cmodify_line();
        post("addeh_line", eh_Line.get());
    }
    if (!eh_measureline.valid()) {
        eh_measureline = new Cmeasure_line();
        post("addeh_measure", eh_measureline.get());
    }
    if (!eh_Point.valid()) {
        eh_Point = new Cmodify_point();
        post("addeh_point", eh_Point.get());
    }
    if (!eh_Airlinepoint.valid())
        eh_Airlinepoint = new CAirLinePoint();
    if (!m_Showlocallay)
        m_Showlocallay = new CShowlocallay();
    if (!m_Showassitlay.valid()) {
        m_Showassitlay = new Cassist();
        post("addeh_showassitlay", m_Showassitlay.get());
    }
}

bool haveMap() { return g_pCXviewer && g_pCXviewer->m_mapNode.valid(); }

// With stateMutex() held.
void clearLocked()
{
    if (eh_Area.valid()) {
        eh_Area->stopMode();
        eh_Area->reset();
    }
    if (eh_Line.valid()) {
        eh_Line->stopMode();
        eh_Line->reset();
    }
    if (eh_measureline.valid())
        eh_measureline->resetMeasure();
    if (eh_Point.valid())
        eh_Point->reset();
    if (m_Showassitlay.valid())
        m_Showassitlay->m_pickingArmed = false;
}

// Ends every mode, then starts a drawing tool's (none without a map).
void startDrawing(DrawHandler* handler, HWND notify)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    clearLocked();
    if (haveMap() && handler)
        handler->startMode(notify);
}

// Copies a drawing tool's result for the host; a null `out` is ignored.
template <typename Handler, typename T>
void readResult(const osg::ref_ptr<Handler>& handler, T Handler::*member, T* out)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    if (out && handler.valid())
        *out = handler.get()->*member;
}

void loadLocalMap(const char* path, bool show, int zone, const char* dataFolder)
{
    const QString key = QString::fromStdString(compat::NativePath(text(path)));
    std::lock_guard<std::mutex> lock(hostMutex());
    if (!m_Showlocallay)
        return;
    auto known = m_Showlocallay->layers.find(key);
    if (show && known != m_Showlocallay->layers.end()) {
        if (known->valid())
            post("show_locallay", known->get());
    } else if (show) {
        osg::ref_ptr<earth::ImageLayer> layer = m_Showlocallay->createLayer(key, zone, text(dataFolder));
        if (layer.valid()) {
            post("add_locallay", layer.get());
            m_Showlocallay->layers.insert(key, layer);
        }
    } else if (known != m_Showlocallay->layers.end()) {
        post("close_locallay", known->get());
    }
}

void deleteLocalIma(const char* path)
{
    const QString key = QString::fromStdString(compat::NativePath(text(path)));
    std::lock_guard<std::mutex> lock(hostMutex());
    if (!m_Showlocallay)
        return;
    auto known = m_Showlocallay->layers.find(key);
    if (known == m_Showlocallay->layers.end())
        return;
    post("delete_locallay", known->get());
    m_Showlocallay->layers.erase(known);
}

} // namespace

void clearFun()
{
    std::lock_guard<std::mutex> lock(stateMutex());
    clearLocked();
}

extern "C" {

void Initosg(void* /*parent*/, int width, int height, HWND window, const char* dataFolder)
{
    std::lock_guard<std::mutex> lock(hostMutex());
    if (g_renderThread)
        return; // once per process
    const std::string folder = text(dataFolder);
    if (g_pCXviewer) {
        // A host with a globe of its own, which it draws and serves the
        // hub for (the platform host): the globe joins that viewer and
        // its frame loop instead of making a second viewer and thread.
        g_renderThread = new OsgRenderThreadDLL();
        g_renderThread->dataFolder = folder;
        createEditHandlers();
        osgRegisterCallback(&onHubRequest);
        return;
    }
    g_renderThread = new OsgRenderThreadDLL();
    g_renderThread->dataFolder = folder;
    osgInit(window, folder.c_str()); // the viewer reads its map from the data folder
    if (g_pCXviewer) {
        g_pCXviewer->m_dataFolder = folder;
        if (osgViewer::View* view = g_pCXviewer->getViewer())
            view->getCamera()->setViewport(0, 0, width, height);
    }
    createEditHandlers();
    osgRegisterCallback(&onHubRequest);
    post("createScale");
    osg::ref_ptr<osg::Group> exitGuard = new osg::Group();
    exitGuard->setName("StopAtExit");
    exitGuard->setUpdateCallback(new StopBeforeFrameStatics());
    post("addchild", exitGuard.get());
    terrastage::setStopping(false);
    std::atexit(&stopAtExit);
    if (::syscall(SYS_gettid) == ::getpid()) // only the main thread's end is the host's end
        t_stopAtMainExit.armed = true;
    g_renderThread->start(QThread::InheritPriority);
}

void Uninitosg()
{
    OsgRenderThreadDLL* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(hostMutex());
        thread = g_renderThread;
    }
    if (!thread || !thread->isRunning())
        return;
    terrastage::setStopping(true);
    osgStop();
    if (QThread::currentThread() == thread)
        return; // from a notification: the loop ends once it returned
    // The render thread may be waiting for this thread to take a
    // notification: keep running its messages until the thread has ended.
    while (!thread->wait(10))
        compat::ProcessPendingMessages();
}

const char* const* terrastageRequestNames()
{
    static const std::vector<const char*> names = [] {
        std::vector<const char*> v;
        for (const auto& request : kRequests)
            v.push_back(request.first);
        v.push_back(nullptr);
        return v;
    }();
    return names.data();
}

void setNotifyCallback(TerrastageNotifyProc proc) { terrastage::setNotifyProc(proc); }

void Create_scane() { post("createScale"); }

void Earth_Compass() {}

void setRegionalMode(HWND notify) { startDrawing(eh_Area.get(), notify); }

void getAirArea(double* out) { readResult(eh_Area, &Cmodify_area::m_area, out); }

void getAirAreaPoints(std::vector<double>* out) { readResult(eh_Area, &Cmodify_area::m_areaPoints, out); }

void romoveRegionalMode()
{
    std::lock_guard<std::mutex> lock(stateMutex());
    if (!g_pCXviewer || !eh_Area.valid())
        return;
    clearLocked();
    eh_Area->removeAll();
}

void setAirlineMode(HWND notify) { startDrawing(eh_Line.get(), notify); }

void getAirLineDistance(double* out) { readResult(eh_Line, &Cmodify_line::m_length, out); }

void getAirLinePoints(std::vector<double>* out) { readResult(eh_Line, &Cmodify_line::m_linePoints, out); }

void removeAirlineMode()
{
    std::lock_guard<std::mutex> lock(stateMutex());
    if (!g_pCXviewer || !eh_Line.valid())
        return;
    eh_Line->removeAll();
    clearLocked();
}

void openRanging(const char* dataFolder)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    clearLocked();
    if (!eh_measureline.valid())
        return;
    if (g_pCXviewer)
        eh_measureline->open(text(dataFolder));
    else
        eh_measureline->m_dataFolder = text(dataFolder);
}

void addTargetPoint(HWND notify, const char* id, const char* imageId, const char* type, float lon, float lat,
                    const char* folder)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    clearLocked();
    if (!eh_Point.valid())
        return;
    eh_Point->m_notifyWindow = notify;
    if (!notify || !haveMap())
        return;
    eh_Point->m_modeToken.reset(new char(0));
    eh_Point->m_modeOn = true;
    eh_Point->placeTarget(QString::fromStdString(text(id)), QString::fromStdString(text(imageId)),
                          QString::fromStdString(text(type)), lon, lat, text(folder));
}

void removeTargetPoint(const char* id)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    if (eh_Point.valid())
        eh_Point->postRemovePoint(QString::fromStdString(text(id)));
}

void getPointInfor(char* id, char* imageId, char* type, float* lon, float* lat, bool* highlighted, int* clickKind)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    if (!eh_Point.valid())
        return;
    copyOut(eh_Point->m_selId.toStdString(), id, 20);
    copyOut(eh_Point->m_selImageId.toStdString(), imageId, 20);
    copyOut(eh_Point->m_selType.toStdString(), type, 10);
    if (lon)
        *lon = eh_Point->m_selLongitude;
    if (lat)
        *lat = eh_Point->m_selLatitude;
    if (highlighted)
        *highlighted = eh_Point->m_selHighlighted;
    if (clickKind)
        *clickKind = eh_Point->m_selClickKind;
}

void LoadSpliceMarkLayers(HWND notify, const char* name, double lon, double lat, double /*value5*/,
                          double angleDeg, double /*value7*/, double /*value8*/, double width, double height,
                          double scale, bool show)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    clearLocked();
    if (!m_Showassitlay.valid())
        return;
    m_Showassitlay->m_notifyWindow = notify;
    if (!g_pCXviewer)
        return;
    if (haveMap()) {
        m_Showassitlay->m_pickingArmed = true;
        m_Showassitlay->m_spliceGroup = new osg::Group();
        m_Showassitlay->m_spliceGroup->setName("Splicelayers");
    }
    m_Showassitlay->loadFrameLayer(text(name), lon, lat, angleDeg, width, height, scale, show);
}

void getPolygonInfor(char* out)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    if (m_Showassitlay.valid())
        copyOut(m_Showassitlay->m_selectedName, out, 20);
}

void deleteassitlay(const char* name)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    if (m_Showassitlay.valid())
        m_Showassitlay->deleteLayer(text(name));
}

void deleteAllAssitlay()
{
    std::lock_guard<std::mutex> lock(stateMutex());
    if (m_Showassitlay.valid())
        m_Showassitlay->deleteAllLayers();
}

void drawMapPoint(const char** ids, const char** records, int count, const char* folder)
{
    std::lock_guard<std::mutex> lock(hostMutex());
    if (!haveMap() || !eh_Airlinepoint.valid())
        return;
    osg::ref_ptr<TrackBatch> batch = new TrackBatch();
    batch->folder = text(folder);
    std::string id;
    for (int i = 0; i < count; ++i) {
        const std::string one = text(ids ? ids[i] : nullptr);
        if (one.empty())
            continue; // a track needs an id
        const std::string record = text(records ? records[i] : nullptr);
        terrastage::addTrackPoints(one, record);
        const QStringList& stored = _qmap[QString::fromStdString(one)];
        if (!stored.isEmpty())
            batch->records.emplace_back(one, stored.last().toStdString());
        id = one;
    }
    if (id.empty())
        return;
    // A returning id goes on in the group it already has; only an id seen
    // for the first time gets a new group (and another track's points are
    // dropped from the store).
    if (id != lastTrackId) {
        lastTrackId = id;
        if (!trackGroups.contains(QString::fromStdString(id))) {
            trackGroups.insert(QString::fromStdString(id));
            terrastage::dropOtherTrack();
        }
    }
    post("drawtracks", batch.get());
    if (id != m_findstr) {
        m_findstr = id;
        terrastage::markShownTrack(QString::fromStdString(id));
    }
}

void removeTrack(const char* id)
{
    std::lock_guard<std::mutex> lock(hostMutex());
    const std::string one = text(id);
    if (eh_Airlinepoint.valid()) {
        post("removetrack", nullptr, one);
        trackGroups.remove(QString::fromStdString(one == "0" ? std::string("plane") : one));
    }
    _qmap.clear();
    lastTrackId.clear();
}

void Quick_Local(double lon, double lat)
{
    if (!haveMap())
        return;
    post("flyto", new FlyTo(lon, lat));
}

void LoadLocalMap(const char* path, bool show, int zone, const char* dataFolder)
{
    loadLocalMap(path, show, zone, dataFolder);
}

void spliceSuperpositon(const char* path, bool show, int zone, const char* dataFolder)
{
    loadLocalMap(path, show, zone, dataFolder);
}

void DeleteLocalIma(const char* path) { deleteLocalIma(path); }

void DeleteSuperpositon(const char* path) { deleteLocalIma(path); }

void LoadOnlineMap(bool on)
{
    if (!haveMap())
        return;
    post("online_layer", new LayerSwitch("googleTagImage", on));
}

} // extern "C"
