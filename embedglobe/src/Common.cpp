/*
 * Gives the library's handlers their shared route to the scene, the map and the host. Scene
 * changes go out through post as named requests to the hub, and makePicker uses that route too.
 * Map access starts from g_pCXviewer, so without a viewer the map functions return null or false
 * or do nothing. Notices to the host go to a compat receiver, else to the registered callback,
 * else to a single line on the error stream. The callback and the stop flag are atomics; the
 * handlers' own state is guarded by the mutex handed out here.
 */
#include "Common.h"

#include <compat/textcodec.h>
#include <compat/winmsg.h>
#include <globe/CXViewer.h>
#include <scenehub/CommandHandler.h>

#include <earth/ElevationQuery.h>
#include <earth/EarthManipulator.h>
#include <earth/GeoData.h>
#include <earth/Viewpoint.h>

#include <osgViewer/View>

#include <atomic>
#include <iostream>
#include <set>

namespace terrastage {

std::mutex& stateMutex()
{
    // A local static is built on first use, and thread-safely, so the mutex is ready whatever
    // order the source files are initialised in.
    static std::mutex m;
    return m;
}

void post(const char* command, osg::Referenced* object, const std::string& argument)
{
    // This reference keeps the object alive while the request waits, even if the caller drops its
    // own. Code that serves a new command carrying an object must release it exactly once.
    if (object)
        object->ref(); // released by the frame-loop callback
    g_playerManager.OnCallback(command, argument, object);
}

earth::MapNode* mapNode() { return g_pCXviewer ? g_pCXviewer->m_mapNode.get() : nullptr; }

namespace {
std::atomic<TerrastageNotifyProc> g_notifyProc{nullptr};
std::atomic<bool> g_stopping{false};
} // namespace

TerrastageNotifyProc notifyProc() { return g_notifyProc.load(); }

void setNotifyProc(TerrastageNotifyProc proc) { g_notifyProc = proc; }

void setStopping(bool stopping) { g_stopping = stopping; }

// Call it without holding stateMutex: the receiver may call getters that take that mutex, and this
// call waits for the receiver to return.
void Notice::send() const
{
    if (!window || !text || g_stopping)
        return;
    const std::string gbk = compat::Utf8ToLocal(text);
    if (compat::IsReceiver(window)) {
        compat::SendTextRecord(window, message, code, gbk);
        return;
    }
    // Loaded once into a local, so a callback reset to null by another thread between test and
    // call does no harm.
    if (TerrastageNotifyProc proc = g_notifyProc.load()) {
        std::string copy = gbk; // lpData stays valid and writable for the call
        // cbData counts the bytes without the closing zero: six Chinese characters are 12 bytes in
        // GBK, so it is 12.
        COPYDATASTRUCT record{0, uint32_t(copy.size()), &copy[0]};
        proc(window, message, code, reinterpret_cast<LPARAM>(&record));
        return;
    }
    // Nothing would ever tell the host: say so once per window.
    static std::mutex mutex;
    static std::set<HWND> told;
    std::lock_guard<std::mutex> lock(mutex);
    // insert reports true only for a window not yet in the set, which limits the message to one
    // per window.
    if (told.insert(window).second)
        std::cerr << "Terrastage: message " << message << " for window 0x" << std::hex
                  << reinterpret_cast<uintptr_t>(window) << std::dec
                  << " has no receiver (a C host registers one with setNotifyCallback)" << std::endl;
}

bool pickMap(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out)
{
    const osg::Vec3d world = Scenehub::pick(view, ea);
    earth::MapNode* map = mapNode();
    // On a miss, out keeps its old value, so callers must test the result first.
    if (Scenehub::isMiss(world) || !map)
        return false;
    earth::GeoPoint p;
    p.fromWorld(map->getMapSRS(), world);
    out = osg::Vec3d(p.x(), p.y(), p.z());
    return true;
}

void tag(osg::Node* node) { earth::Registry::objectIndex()->tagNode(node, node); }

// Climbs through every parent, since an OSG node can have several. A node does not count as below
// itself.
bool isBelow(const osg::Node* node, const osg::Group* group)
{
    if (!node || !group)
        return false;
    for (unsigned i = 0; i < node->getNumParents(); ++i) {
        const osg::Group* parent = node->getParent(i);
        if (parent == group || isBelow(parent, group))
            return true;
    }
    return false;
}

osg::ref_ptr<earth::Util::RTTPicker> makePicker(earth::Picker::Callback* callback, const char* name)
{
    earth::MapNode* map = mapNode();
    if (!map)
        return nullptr;
    osg::ref_ptr<earth::Util::RTTPicker> picker = new earth::Util::RTTPicker(256);
    if (name)
        picker->setName(name);
    // Only what hangs below the map node can be picked.
    picker->addChild(map);
    picker->setDefaultCallback(callback);
    post("addpicker", picker.get());
    return picker;
}

void flyTo(double lon, double lat)
{
    earth::MapNode* map = mapNode();
    // A non-null map implies a viewer, so the order of the tests protects the second one.
    if (!map || !g_pCXviewer->m_earthManipulator.valid())
        return;
    earth::ElevationQuery query(map->getMap());
    double height = query.getElevation(
        earth::GeoPoint(map->getMapSRS(), lon, lat, 0.0, earth::ALTMODE_ABSOLUTE), 0.1);
    // No ground lies that low, so such a value means no elevation data; height 0 is used instead.
    if (height < -9999)
        height = 0;
    earth::Util::EarthManipulator* m = g_pCXviewer->m_earthManipulator.get();
    const earth::Viewpoint now = m->getViewpoint();
    // Heading, pitch and range are kept, and a duration of 0.0 makes the view jump without a
    // flight.
    m->setViewpoint(earth::Viewpoint("", lon, lat, height, now.getHeading(), now.getPitch(), now.getRange()), 0.0);
}

std::string iconFile(const std::string& folder, int type)
{
    static const char* const names[] = {"person.png", "car.png", "boat.png", "UAV.png"};
    // Types count from 1 and the table from 0: type 2 gives "car.png", while 0 or 5 gives an empty
    // path.
    if (type < 1 || type > 4)
        return std::string();
    return compat::NativePath(folder + "/icon/" + names[type - 1]);
}

earth::Symbology::Style lineStyle(const osg::Vec4f& colour, float width, double verticalOffset)
{
    using namespace earth::Symbology;
    Style style;
    LineSymbol* line = style.getOrCreate<LineSymbol>();
    line->stroke()->color() = Color(colour);
    line->stroke()->width() = width;
    AltitudeSymbol* alt = style.getOrCreate<AltitudeSymbol>();
    alt->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    // An offset of 0.0 leaves the symbol's offset unset.
    if (verticalOffset != 0.0)
        alt->verticalOffset() = NumericExpression(verticalOffset);
    return style;
}

} // namespace terrastage
