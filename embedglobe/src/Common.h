// Pieces every handler of the library shares: the state mutex, posting to
// the frame loop, notifications, picking in map coordinates, tagging, the
// hover-pick callbacks and the styles' small builders.
#pragma once

#include <terrastage/Terrastage.h>

#include <earth/MapNode.h>
#include <earth/ObjectIndex.h>
#include <earth/Picker.h>
#include <earth/RTTPicker.h>
#include <earth/Style.h>

#include <osg/Group>
#include <osg/Vec3d>
#include <osgGA/GUIEventHandler>

#include <mutex>
#include <string>

namespace osgViewer {
class View;
}

namespace terrastage {

// Guards what the mouse handlers share with the host's calls.
std::mutex& stateMutex();

// Posts a frame-loop request; the object is kept alive until it was handled.
void post(const char* command, osg::Referenced* object = nullptr, const std::string& argument = std::string());

// The viewer's map node, or null (any thread; the viewer never changes it
// after start-up).
earth::MapNode* mapNode();

// The C hosts' notification procedure (setNotifyCallback), or null.
TerrastageNotifyProc notifyProc();
void setNotifyProc(TerrastageNotifyProc proc);

// Set once the render thread is asked to end: notifications are dropped
// from then on.
void setStopping(bool stopping);

// A notification decided under the state mutex and sent after it was
// released: to the compat receiver registered for the window, else to the
// host's notification procedure.
struct Notice
{
    HWND window = nullptr;
    unsigned message = 0;
    unsigned code = 0;
    const char* text = nullptr; // UTF-8; sent as GBK
    void set(HWND w, unsigned m, unsigned c, const char* t)
    {
        window = w;
        message = m;
        code = c;
        text = t;
    }
    void send() const;
};

// The picked map point (longitude, latitude, height) under the event's
// pointer; false when nothing lies there.
bool pickMap(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out);

// Registers a node with the object index (itself as the object).
void tag(osg::Node* node);

// True when node lies (at any depth) below group.
bool isBelow(const osg::Node* node, const osg::Group* group);

// Hover picking: the id of the last object of kind T under the moving
// pointer (below `owner` when one is given), -999 for nothing.
template <typename T> class PickCallback : public earth::Picker::Callback
{
public:
    explicit PickCallback(const osg::Group* owner = nullptr) : m_owner(owner) {}
    void onHit(earth::ObjectID id) override
    {
        osg::ref_ptr<T> node = earth::Registry::objectIndex()->get<T>(id);
        if (node.valid() && (!m_owner || isBelow(node.get(), m_owner)))
            m_pickedId = id;
    }
    void onMiss() override { m_pickedId = -999; }
    bool accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter&) override
    {
        return ea.getEventType() == osgGA::GUIEventAdapter::MOVE;
    }
    int m_pickedId = -999;

private:
    const osg::Group* m_owner;
};

// Makes a hover picker over the map node with `callback` and posts
// "addpicker"; null without a map node.
osg::ref_ptr<earth::Util::RTTPicker> makePicker(earth::Picker::Callback* callback, const char* name);

// Flies the view to (lon, lat) at the ground height, keeping heading, pitch
// and range; frame thread.
void flyTo(double lon, double lat);

// The icon file of a target type (1 person, 2 car, 3 boat, 4 UAV) under a
// data folder; empty for other types.
std::string iconFile(const std::string& folder, int type);

// A line style: stroke colour and width, clamped and draped with offset.
earth::Symbology::Style lineStyle(const osg::Vec4f& colour, float width, double verticalOffset);

} // namespace terrastage
