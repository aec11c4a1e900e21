// Paged models in another reference system placed on the globe.
#include <scenehub/SRSTransUpdateCallback.h>

#include <earth/SpatialReference.h>

#include <osg/PagedLOD>
#include <osg/ValueObject>
#include <osgDB/Options>

namespace {

// Moves the node's bound and level-of-detail centre to its centre in the
// geocentric form of srs.
void relocate(osg::PagedLOD& node, earth::SpatialReference* srs, const osg::Vec3d& offset)
{
    // Read before anything is set: the radius carries over unchanged, and the centre is the
    // starting point of the move.
    const osg::BoundingSphere bound = node.getBound();
    const osg::Vec3d local = osg::Vec3d(bound.center()) + offset;
    // With a null srs the node is only shifted by offset.
    osg::Vec3d world = local;
    if (srs)
        srs->transform(local, srs->getECEF(), world);
    // Sum and transform run in double; only the result is narrowed. Near 6.37e6 a float steps by
    // 0.5, so each coordinate may round by up to 0.25.
    const osg::Vec3 centre(world);
    node.setInitialBound(osg::BoundingSphere(centre, bound.radius()));
    node.setCenter(centre);
}

} // namespace

namespace Scenehub {

// Moves a node once, however often it is visited; offset must not be null.
void convertPagedNode(osg::PagedLOD& node, earth::SpatialReference* srs, osg::Vec3d* offset)
{
    // A node without options cannot have been converted, since the other branch installs them.
    // Options already present stay as they are, without srs or offset.
    if (node.getDatabaseOptions()) {
        int done = 0;
        node.getUserValue("L", done);
        if (done == 1)
            return;
        relocate(node, srs, *offset);
    } else {
        relocate(node, srs, *offset);
        osg::ref_ptr<osgDB::Options> options = new osgDB::Options();
        // Plugin data is a bare pointer, so srs must outlive these options.
        options->setPluginData("srs", srs);
        // The options keep their own copy of the offset: loads that use them
        // may outlive the callback or visitor that made them.
        osg::ref_ptr<osg::Vec3dValueObject> kept = new osg::Vec3dValueObject("offset", *offset);
        options->getOrCreateUserDataContainer()->addUserObject(kept.get());
        // Points into kept, which the options' container keeps alive.
        options->setPluginData("offset", const_cast<osg::Vec3d*>(&kept->getValue()));
        node.setDatabaseOptions(options.get());
    }
    node.setUserValue("L", 1);
}

} // namespace Scenehub

SRSTransUpdateCallback::SRSTransUpdateCallback(earth::SpatialReference* srs, osg::Vec3d offset)
    : m_srs(srs), m_offset(offset)
{
}

SRSTransUpdateCallback::SRSTransUpdateCallback(const SRSTransUpdateCallback& other)
    : osg::Object(other, osg::CopyOp::SHALLOW_COPY), osg::Callback(other, osg::CopyOp::SHALLOW_COPY),
      osg::NodeCallback(other, osg::CopyOp::SHALLOW_COPY), m_srs(other.m_srs), m_offset(other.m_offset)
{
}

SRSTransUpdateCallback::~SRSTransUpdateCallback() = default;

void SRSTransUpdateCallback::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    // Replaces each child's own update callback. Repeating this every pass also covers children
    // paged in later.
    if (osg::Group* group = node->asGroup())
        for (unsigned i = 0; i < group->getNumChildren(); ++i)
            if (osg::Node* child = group->getChild(i))
                child->setUpdateCallback(this);
    // Must follow the loop, so that children run their new callback in this same pass.
    traverse(node, nv);
    if (auto* paged = dynamic_cast<osg::PagedLOD*>(node))
        Scenehub::convertPagedNode(*paged, m_srs, &m_offset);
}

// All children, not just those in the active distance range.
SetPageLodVisitor::SetPageLodVisitor(earth::SpatialReference* srs, osg::Vec3d offset)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_srs(srs), m_offset(offset)
{
}

void SetPageLodVisitor::apply(osg::PagedLOD& node)
{
    Scenehub::convertPagedNode(node, m_srs, &m_offset);
    traverse(node);
}
