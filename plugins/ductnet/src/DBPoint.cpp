#include "DBPoint.h"

#include <scenehub/Scenehub.h>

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

void extentPointVisitor::apply(DBPoint* point)
{
    const earth::GeoExtent& e = m_extent;
    m_records.splice(m_records.end(), point->recordsWhere([&e](const CPPoint& r) {
        return e.xMin() < r.x && r.x < e.xMax() && e.yMin() < r.y && r.y < e.yMax();
    }));
}
