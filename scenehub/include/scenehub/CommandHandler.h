// What tool plug-ins use of the scene hub: command handlers registered by
// name, made current with osgCmd (they then get the main view's events) and
// told of pushed texts with OnMessage; and picking the world point under
// the pointer.
#pragma once

#include <scenehub/Scenehub.h>

#include <osg/Vec3d>
#include <osgGA/GUIEventHandler>

namespace osgViewer {
class View;
}

class SCENEHUB_EXPORT CXCommandHandler : public osgGA::GUIEventHandler
{
public:
    // Frame thread: a text pushed with osgPush. Every handler sees every
    // text and acts only on its own.
    virtual void OnMessage(const std::string& text);

protected:
    ~CXCommandHandler() override = default;
};

// Registers a handler under a name (any thread); the hub keeps a reference.
// A name registered again takes the new handler in the old one's place.
SCENEHUB_EXPORT void DynamicClass(const std::string& name, CXCommandHandler* handler);

namespace Scenehub {

// The value pick returns when nothing lies under the pointer.
constexpr double kNoPick = -9999999.0;

// Frame thread: the world (geocentric) point of the terrain under the
// event's pointer (the whole scene when there is no terrain);
// (kNoPick, kNoPick, kNoPick) when nothing lies there.
SCENEHUB_EXPORT osg::Vec3d pick(osgViewer::View* view, const osgGA::GUIEventAdapter& event);

// True for pick's no-hit value; callers that tested for (0, 0, 0) use this.
SCENEHUB_EXPORT bool isMiss(const osg::Vec3d& world);

} // namespace Scenehub
