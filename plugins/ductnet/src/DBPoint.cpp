/*
 * Turns a feature's point records into scene nodes and finds those strictly inside an extent. Both
 * createNode forms collect record pointers under the mutex, then build after releasing it, so list
 * elements must keep their addresses. Extent queries share one lazily built index, sorted by x.
 */
#include "DBPoint.h"

#include <scenehub/Scenehub.h>

#include <algorithm>
#include <cmath>

std::list<CPPoint> DBPoint::recordsCopy()
{
    // The mutex is not recursive, so a getPoints override must not lock it again.
    std::lock_guard<std::mutex> lock(m_recordsMutex);
    return getPoints();
}

osg::Group* DBPoint::buildNodes(const std::vector<const CPPoint*>& records, bool named)
{
    osg::ref_ptr<osg::Group> group = new osg::Group;
    for (const CPPoint* record : records) {
        // the node's own copy, made once, is what the feature builds from
        osg::ref_ptr<CPPoint> copy = new CPPoint(*record);
        osg::ref_ptr<osg::Node> node = createFeatureNode(*copy);
        if (!node)
            continue;
        // The node's reference keeps the copy alive after this loop's own reference goes.
        node->setUserData(copy.get());
        if (named)
            node->setName(record->gid);
        group->addChild(node.get());
    }
    // Gives up ownership without deleting: the caller must take the group into a ref_ptr.
    return group.release();
}

osg::Group* DBPoint::createNode()
{
    std::vector<const CPPoint*> records;
    {
        std::lock_guard<std::mutex> lock(m_recordsMutex);
        for (const CPPoint& r : getPoints())
            records.push_back(&r);
    }
    // The records stay where they are: a feature's list is filled once and
    // never changed after.
    return buildNodes(records, true);
}

osg::Group* DBPoint::createNode(earth::GeoExtent extent)
{
    return buildNodes(pointersInside(extent), false);
}

osg::Vec3d DBPoint::getPosition(CPPoint& record)
{
    double z = g_playerManager.getHeight(record.x, record.y);
    if (record.depth != 0 || std::isnan(record.depth))
        z -= record.depth;
    return osg::Vec3d(record.x, record.y, z);
}

std::vector<const CPPoint*> DBPoint::pointersInside(const earth::GeoExtent& e)
{
    std::lock_guard<std::mutex> lock(m_recordsMutex);
    const std::list<CPPoint>& all = getPoints();
    // Only a changed count triggers a rebuild; replacing or reordering records at the same count
    // would leave the index stale.
    if (m_inOrder.size() != all.size()) { // records are only ever added
        m_inOrder.clear();
        for (const CPPoint& r : all)
            m_inOrder.push_back(&r);
        m_byX.clear();
        // NaN would break the ordering that the sort and binary search rely on.
        for (unsigned i = 0; i < m_inOrder.size(); ++i)
            if (!std::isnan(m_inOrder[i]->x)) // never inside
                m_byX.push_back(i);
        std::stable_sort(m_byX.begin(), m_byX.end(),
                         [this](unsigned a, unsigned b) { return m_inOrder[a]->x < m_inOrder[b]->x; });
    }
    const auto xOf = [this](unsigned i) { return m_inOrder[i]->x; };
    // Skips x equal to xMin: for x values 1, 3, 3, 7 and the range 1 to 7, the walk covers just
    // the two 3s.
    auto from = std::upper_bound(m_byX.begin(), m_byX.end(), e.xMin(),
                                 [&](double x, unsigned i) { return x < xOf(i); });
    std::vector<unsigned> inside;
    for (auto it = from; it != m_byX.end() && xOf(*it) < e.xMax(); ++it) {
        const double y = m_inOrder[*it]->y;
        if (e.yMin() < y && y < e.yMax())
            inside.push_back(*it);
    }
    // Back from x order to list order: positions 4, 1 become 1, 4.
    std::sort(inside.begin(), inside.end());
    std::vector<const CPPoint*> kept;
    kept.reserve(inside.size());
    for (unsigned i : inside)
        kept.push_back(m_inOrder[i]);
    return kept;
}

std::list<CPPoint> DBPoint::recordsInside(const earth::GeoExtent& e)
{
    std::list<CPPoint> kept;
    for (const CPPoint* r : pointersInside(e))
        kept.push_back(*r);
    return kept;
}

void extentPointVisitor::apply(DBPoint* point)
{
    // Moves the temporary list's elements without copying; repeated visits accumulate.
    m_records.splice(m_records.end(), point->recordsInside(m_extent));
}
