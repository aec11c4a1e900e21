// Places paged models whose coordinates are in another spatial reference,
// shifted by an offset, on the geocentric globe. Attached as the update
// callback of a model's root, the callback spreads over the subgraph and
// converts every osg::PagedLOD it reaches once: its bound and level-of-detail
// centre move to the converted centre (user value "L" = 1 marks it done),
// and a node without database options gets options whose plug-in data
// "srs" and "offset" point at the callback's reference and at a copy of the
// offset that the options keep, for the loading of its children.
// SetPageLodVisitor does the same conversion in one pass.
#pragma once

#include <scenehub/Scenehub.h>

#include <osg/NodeCallback>
#include <osg/NodeVisitor>
#include <osg/Vec3d>

namespace osg {
class PagedLOD;
}
namespace earth {
class SpatialReference;
}

class SCENEHUB_EXPORT SRSTransUpdateCallback : public osg::NodeCallback
{
public:
    SRSTransUpdateCallback(earth::SpatialReference* srs, osg::Vec3d offset);
    SRSTransUpdateCallback(const SRSTransUpdateCallback& other);
    ~SRSTransUpdateCallback() override;

    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

    earth::SpatialReference* m_srs; // not owned
    osg::Vec3d m_offset;
};

class SCENEHUB_EXPORT SetPageLodVisitor : public osg::NodeVisitor
{
public:
    SetPageLodVisitor(earth::SpatialReference* srs, osg::Vec3d offset);

    using osg::NodeVisitor::apply;
    void apply(osg::PagedLOD& node) override;

    earth::SpatialReference* m_srs; // not owned
    osg::Vec3d m_offset;
};

namespace Scenehub {
// Converts one paged node as both classes do; new database options keep a
// copy of `*offset`.
SCENEHUB_EXPORT void convertPagedNode(osg::PagedLOD& node, earth::SpatialReference* srs, osg::Vec3d* offset);
}
