// The object index: numbers for objects of the scene, so that a picker can
// say which object is under the mouse. A node is tagged with an id; picking
// reports the id of the innermost tagged node above what it hit, and the
// id leads back to the object. Ids are positive and never reused. The
// index does not keep its objects alive: an id of an object that is gone
// looks up as nothing. All calls are thread-safe.
#pragma once

#include <earth/Export.h>

#include <osg/Node>
#include <osg/Referenced>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

#include <map>
#include <mutex>

namespace earth {

typedef int ObjectID;

class EARTH_EXPORT ObjectIndex : public osg::Referenced
{
public:
    ObjectIndex() = default;

    // A new id for an object (0 for null).
    ObjectID insert(osg::Referenced* object);
    // The object of an id as a T; null when the id is unknown, the object
    // is gone or is no T. The lookup holds the index's lock.
    template <typename T> osg::ref_ptr<T> get(ObjectID id) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return dynamic_cast<T*>(lookup(id));
    }
    void remove(ObjectID id);

    // Tags a node with a new id for the object (its own id when the node is
    // the object) and returns it; a node tagged again takes the new id.
    ObjectID tagNode(osg::Node* node, osg::Referenced* object);
    void tagNode(osg::Node* node, ObjectID id);
    ObjectID tagDrawable(osg::Drawable* drawable, osg::Referenced* object);
    void removeTag(osg::Node* node);
    // The id a node is tagged with; 0 when none.
    ObjectID getObjectID(const osg::Node* node) const;
    // The id of the innermost tagged node of a path (leaf last); 0 when none.
    ObjectID getObjectID(const osg::NodePath& path) const;

protected:
    ~ObjectIndex() override = default;

private:
    osg::Referenced* lookup(ObjectID id) const;

    mutable std::mutex _mutex;
    ObjectID _next = 0;
    mutable std::map<ObjectID, osg::observer_ptr<osg::Referenced>> _objects;
    mutable std::map<const osg::Node*, std::pair<osg::observer_ptr<osg::Node>, ObjectID>> _tags;
};

// Process-wide services of the earth layer.
class EARTH_EXPORT Registry
{
public:
    static Registry* instance();
    static ObjectIndex* objectIndex() { return instance()->getObjectIndex(); }
    ObjectIndex* getObjectIndex() const { return _objectIndex.get(); }

private:
    Registry();
    osg::ref_ptr<ObjectIndex> _objectIndex;
};

} // namespace earth
