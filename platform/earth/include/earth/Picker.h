// Picking on the CPU with OSG's intersectors: what lies under a window
// point of a view (a line through it for surfaces, a small window around
// it for lines and points), nearest first.
#pragma once

#include <earth/Export.h>
#include <earth/ObjectIndex.h>

#include <osg/Node>
#include <osgGA/GUIEventHandler>
#include <osgUtil/LineSegmentIntersector>

#include <set>

namespace osgViewer {
class View;
}

namespace earth {

// Window coordinates (the camera's viewport frame, y up) of event
// coordinates of a view; false when its camera has no viewport.
EARTH_EXPORT bool toWindow(osgViewer::View* view, float x, float y, float& wx, float& wy);

// An event handler that tells callbacks which tagged object (object index)
// lies under the mouse.
class EARTH_EXPORT Picker : public osgGA::GUIEventHandler
{
public:
    class EARTH_EXPORT Callback : public osg::Referenced
    {
    public:
        // The innermost tagged node above the nearest hit had this id.
        virtual void onHit(ObjectID /*id*/) {}
        // Nothing tagged under the mouse.
        virtual void onMiss() {}
        // The tagged objects the callback is after: one it does not count
        // does not hide, at the same depth, one it counts.
        virtual bool counts(ObjectID /*id*/) { return true; }
        // Which events pick: by default releases.
        virtual bool accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter& /*aa*/)
        {
            return ea.getEventType() == osgGA::GUIEventAdapter::RELEASE;
        }
    };

    // Picks at a window point (event coordinates of the view) and tells the
    // callback; true on a hit.
    virtual bool pick(osgViewer::View* view, float x, float y, Callback* callback) = 0;
};

// What the intersectors found under a window point, nearest first.
class EARTH_EXPORT IntersectionPicker
{
public:
    typedef osgUtil::LineSegmentIntersector::Intersection Hit;
    typedef std::multiset<Hit> Hits;
    enum Limit { NO_LIMIT = 0, LIMIT_ONE_PER_DRAWABLE = 1, LIMIT_ONE = 2, LIMIT_NEAREST = 3 };

    // root null: the view's scene. buffer: pixels around the point in which
    // lines and points count as hit.
    IntersectionPicker(osgViewer::View* view, osg::Node* root = nullptr, unsigned traversalMask = ~0u,
                       float buffer = 5.0f, Limit limit = LIMIT_NEAREST);

    void setLimit(const Limit& value) { _limit = value; }
    void setTraversalMask(unsigned value) { _mask = value; }
    void setBuffer(float value) { _buffer = value; }

    // x, y: window coordinates as the view's events give them. False when
    // nothing is hit.
    bool pick(float x, float y, Hits& results) const;

    // The nearest node of a type on a hit's path (leaf first); null when none.
    template <typename T> T* getNode(const Hit& hit) const
    {
        for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend(); ++it)
            if (T* t = dynamic_cast<T*>(*it))
                return t;
        return nullptr;
    }
    // The ids of the tagged objects the hits fall in.
    bool getObjectIDs(const Hits& hits, std::set<ObjectID>& out) const;

private:
    osgViewer::View* _view;
    osg::ref_ptr<osg::Node> _root;
    unsigned _mask;
    float _buffer;
    Limit _limit;
};

} // namespace earth
