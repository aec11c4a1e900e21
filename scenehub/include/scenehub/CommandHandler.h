// What tool plug-ins use of the scene hub: command handlers registered by
// name, made current with osgCmd (they then get the main view's events) and
// told of pushed texts with OnMessage; picking the world point under the
// pointer; the polytope picker; the text splitter; and the node-mask bit of
// the tools' own overlays, which analysis rays skip.
#pragma once

#include <scenehub/Scenehub.h>

#include <osg/Vec3d>
#include <osgGA/GUIEventHandler>
#include <osgUtil/PolytopeIntersector>

#include <set>
#include <string>
#include <vector>

namespace osgViewer {
class View;
}

// The scene side of a tool. The hub never owns a handler: a handler that is
// destroyed leaves the hub's registry (and stops being current) in its
// destructor, so tools may be deleted by whoever owns them. Destroy a
// handler on the frame thread (the platform host's GUI thread) or before
// the frame loop starts.
class SCENEHUB_EXPORT CXCommandHandler : public osgGA::GUIEventHandler
{
public:
    CXCommandHandler();
    ~CXCommandHandler() override;

    using osgGA::GUIEventHandler::handle;
    // Frame thread: the main view's events while this handler is current;
    // the action adapter is the view. False lets the event go on.
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    // Frame thread: a text pushed with osgPush. Every handler sees every
    // text and acts only on its own.
    virtual void OnMessage(std::string text);
    // Frame thread: osgCmd made this handler current (also when it was
    // current already, after its ExitInstance).
    virtual void InitInstance();
    // Frame thread: this handler stops being current (osgCmd named another
    // handler or named it again, or the hub is detached).
    virtual void ExitInstance();
};

// Registers a handler under a name (any thread), for the process's life or
// until the handler is destroyed. A token: `DynamicClass(name, this);` or
// `DynamicClass token(name, this);`. A name registered again takes the new
// handler in the old one's place (and its place in the order).
class SCENEHUB_EXPORT DynamicClass
{
public:
    DynamicClass(std::string name, CXCommandHandler* handler);
};

namespace Scenehub {

// The value pick and buildPick return when nothing lies under the pointer.
constexpr double kNoPick = -9999999.0;

// The node-mask bit of a tool's own overlays (lines, labels, discs, marks it
// draws): a node whose mask is this bit alone is drawn (cameras cull with
// every bit) but never met by a ray cast with kRayMask. Analysis rays, pick
// and buildPick use kRayMask.
constexpr unsigned kOverlayMask = 0x80000000u;
constexpr unsigned kRayMask = ~kOverlayMask;
// Gives `node` the overlay mask (null: nothing). Hiding it later with mask
// 0 and showing it again with markOverlay keeps it out of the rays.
SCENEHUB_EXPORT void markOverlay(osg::Node* node);

// Frame thread: the world (geocentric) point of the terrain under the
// event's pointer (the whole scene when there is no terrain);
// (kNoPick, kNoPick, kNoPick) when nothing lies there.
SCENEHUB_EXPORT osg::Vec3d pick(osgViewer::View* view, const osgGA::GUIEventAdapter& event);

// Frame thread: the world point of the nearest building or model under the
// pointer (the viewer's building, oblique-photography, simple-model and
// model groups); (kNoPick, kNoPick, kNoPick) when none is there. Callers
// that want the ground behind try pick on that miss.
SCENEHUB_EXPORT osg::Vec3d buildPick(osgViewer::View* view, const osgGA::GUIEventAdapter& event);

// True for pick's no-hit value; callers that tested for (0, 0, 0) use this.
SCENEHUB_EXPORT bool isMiss(const osg::Vec3d& world);

// The pieces of `text` between the separators, in order, empty pieces
// kept: n separators give n + 1 pieces, so "" gives [""] and "a," gives
// ["a", ""]. An empty separator gives [text].
SCENEHUB_EXPORT std::vector<std::string> splitStr(const std::string& text, const std::string& separator);

// Picks with a polytope of ±buffer pixels around a window point, below a
// root node: every kind of primitive (surfaces, lines, points) counts.
class SCENEHUB_EXPORT Picker
{
public:
    // The intersector's limits: every hit, the nearest per drawable, or only
    // the nearest hit (LIMIT_ONE and LIMIT_NEAREST).
    enum Limit { NO_LIMIT = 0, LIMIT_ONE_PER_DRAWABLE = 1, LIMIT_ONE = 2, LIMIT_NEAREST = 3 };
    typedef osgUtil::PolytopeIntersector::Intersection Hit;
    typedef std::set<Hit> Hits;

    // root null: the view's scene. The view is not owned.
    Picker(osgViewer::View* view, osg::Node* root, unsigned mask = kRayMask, float buffer = 5.0f,
           Limit limit = LIMIT_ONE);
    virtual ~Picker();

    // x, y: the view's event coordinates (as GUIEventAdapter::getX/getY).
    // Adds the hits, nearest first, each with its node path from the root
    // down to the drawable; false when nothing is hit.
    bool pick(float x, float y, Hits& hits) const;

private:
    osgViewer::View* m_view;
    osg::ref_ptr<osg::Node> m_root;
    unsigned m_mask;
    float m_buffer;
    Limit m_limit;
};

} // namespace Scenehub
