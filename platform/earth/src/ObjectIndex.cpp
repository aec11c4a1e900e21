/*
 * Gives objects numeric ids and tags scene nodes with them, so that a picked node path leads back
 * to an object. Neither table keeps its objects or nodes alive; entries whose target died are
 * dropped when met or in an occasional sweep. An id of 0 stands for no object.
 */
#include <earth/ObjectIndex.h>

#include <osg/Drawable>

namespace earth {

ObjectID ObjectIndex::insert(osg::Referenced* object)
{
    if (!object)
        return 0;
    std::lock_guard<std::mutex> lock(_mutex);
    const ObjectID id = ++_next;
    _objects[id] = object;
    return id;
}

osg::Referenced* ObjectIndex::lookup(ObjectID id) const
{
    auto it = _objects.find(id);
    if (it == _objects.end())
        return nullptr;
    if (!it->second.valid()) {
        _objects.erase(it);
        return nullptr;
    }
    return it->second.get();
}

void ObjectIndex::remove(ObjectID id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Tags with this id remain: getObjectID still returns it, but lookup then gives null.
    _objects.erase(id);
}

ObjectID ObjectIndex::tagNode(osg::Node* node, osg::Referenced* object)
{
    if (!node || !object)
        return 0;
    // insert() releases the mutex before the tag is written; holding it across both calls would
    // deadlock.
    const ObjectID id = insert(object);
    tagNode(node, id);
    return id;
}

void ObjectIndex::tagNode(osg::Node* node, ObjectID id)
{
    if (!node)
        return;
    std::lock_guard<std::mutex> lock(_mutex);
    // a node gone may have left its address to this one
    _tags[node] = std::make_pair(osg::observer_ptr<osg::Node>(node), id);
    // Sweeps out dead nodes when the table's size is a multiple of 1024, which spreads the cost
    // over many tags.
    if (_tags.size() % 1024 == 0)
        for (auto it = _tags.begin(); it != _tags.end();)
            it = it->second.first.valid() ? std::next(it) : _tags.erase(it);
}

ObjectID ObjectIndex::tagDrawable(osg::Drawable* drawable, osg::Referenced* object)
{
    return tagNode(drawable, object);
}

void ObjectIndex::removeTag(osg::Node* node)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _tags.erase(node);
}

ObjectID ObjectIndex::getObjectID(const osg::Node* node) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _tags.find(node);
    if (it == _tags.end())
        return 0;
    if (!it->second.first.valid()) { // the tagged node died; this is another at its address
        _tags.erase(it);
        return 0;
    }
    return it->second.second;
}

ObjectID ObjectIndex::getObjectID(const osg::NodePath& path) const
{
    // From the leaf towards the root, so the nearest tag wins: an untagged drawable below a group
    // tagged 7 gives 7.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (ObjectID id = getObjectID(*it))
            return id;
    return 0;
}

Registry::Registry() : _objectIndex(new ObjectIndex()) {}

Registry* Registry::instance()
{
    // Made on the first call and owned by the function; callers must not delete it.
    static Registry registry;
    return &registry;
}

} // namespace earth
