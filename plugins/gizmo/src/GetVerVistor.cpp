#include "GetVerVistor.h"

#include <earth/SpatialReference.h>
#include <engine/IEngineContext.h>
#include <engine/PointCloudTables.h>

#include <osg/Geometry>

GetVerVistor::GetVerVistor() : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN)
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    m_tables = context ? e3d::PointCloudTables::Of(context->GetMainWindow()) : nullptr;
}

void GetVerVistor::apply(osg::Geode& geode)
{
    if (!m_tables)
        return;
    // A cloud without a reference system cannot be reached: the copy stays
    // as it is (the command checks the same entry before it runs this).
    const auto ref = m_tables->references.find(m_dataName);
    if (ref == m_tables->references.end() || !ref->second)
        return;
    const earth::SpatialReference* srs = ref->second.get();
    const earth::SpatialReference* ecef = srs->getECEF();
    if (!ecef)
        return;
    const auto found = m_tables->offsets.find(m_dataName);
    const osg::Vec3d origin = found == m_tables->offsets.end() ? osg::Vec3d() : found->second;

    for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
        osg::Geometry* geometry = geode.getDrawable(i) ? geode.getDrawable(i)->asGeometry() : nullptr;
        auto* vertices = geometry ? dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray()) : nullptr;
        if (!vertices)
            continue;
        for (osg::Vec3f& v : *vertices) {
            const osg::Vec3d p(double(v.x()) + m_offset.x(), double(v.y()) + m_offset.y(),
                               double(v.z()) + m_offset.z());
            osg::Vec3d q;
            if (!ecef->transform(p, srs, q))
                continue;  // a point the transformation refuses keeps its place
            v.set(float(q.x() - origin.x()), float(q.y() - origin.y()), float(q.z() - origin.z()));
        }
    }
}
