#include "DBPoint.h"

#include <scenehub/Scenehub.h>

#include <algorithm>
#include <cmath>

std::list<CPPoint> DBPoint::recordsCopy()
{
    std::lock_guard<std::mutex> lock(m_recordsMutex);
    return getPoints();
}

osg::Group* DBPoint::buildNodes(std::list<CPPoint>& records, bool named)
{
    osg::ref_ptr<osg::Group> group = new osg::Group;
    for (CPPoint& record : records) {
        osg::ref_ptr<osg::Node> node = createFeatureNode(record);
        if (!node)
            continue;
        node->setUserData(new CPPoint(record));
        if (named)
            node->setName(record.gid);
        group->addChild(node.get());
    }
    return group.release();
}

osg::Group* DBPoint::createNode()
{
    std::list<CPPoint> records = recordsCopy();
    return buildNodes(records, true);
}

osg::Group* DBPoint::createNode(earth::GeoExtent extent)
{
    extentPointVisitor inside(extent);
    accept(inside);
    return buildNodes(inside.records(), false);
}

osg::Vec3d DBPoint::getPosition(CPPoint& record)
{
    double z = g_playerManager.getHeight(record.x, record.y);
    if (record.depth != 0 || std::isnan(record.depth))
        z -= record.depth;
    return osg::Vec3d(record.x, record.y, z);
}

std::list<CPPoint> DBPoint::recordsInside(const earth::GeoExtent& e)
{
    std::lock_guard<std::mutex> lock(m_recordsMutex);
    const std::list<CPPoint>& all = getPoints();
    if (m_inOrder.size() != all.size()) { // records are only ever added
        m_inOrder.clear();
        for (const CPPoint& r : all)
            m_inOrder.push_back(&r);
        m_byX.clear();
        for (unsigned i = 0; i < m_inOrder.size(); ++i)
            if (!std::isnan(m_inOrder[i]->x)) // never inside
                m_byX.push_back(i);
        std::stable_sort(m_byX.begin(), m_byX.end(),
                         [this](unsigned a, unsigned b) { return m_inOrder[a]->x < m_inOrder[b]->x; });
    }
    const auto xOf = [this](unsigned i) { return m_inOrder[i]->x; };
    auto from = std::upper_bound(m_byX.begin(), m_byX.end(), e.xMin(),
                                 [&](double x, unsigned i) { return x < xOf(i); });
    std::vector<unsigned> inside;
    for (auto it = from; it != m_byX.end() && xOf(*it) < e.xMax(); ++it) {
        const double y = m_inOrder[*it]->y;
        if (e.yMin() < y && y < e.yMax())
            inside.push_back(*it);
    }
    std::sort(inside.begin(), inside.end());
    std::list<CPPoint> kept;
    for (unsigned i : inside)
        kept.push_back(*m_inOrder[i]);
    return kept;
}

void extentPointVisitor::apply(DBPoint* point)
{
    m_records.splice(m_records.end(), point->recordsInside(m_extent));
}
