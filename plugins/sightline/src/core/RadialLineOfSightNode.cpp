/*
 * Lays out evenly spaced spokes around an eye on the globe and draws the area they sweep, coloured
 * by where each spoke is first obstructed. The setters only store values: a new centre, spoke
 * count or ground takes effect at the next build, a new colour when the vertices are next written.
 * build creates untested spokes and the geometry, so setRadius does nothing before it. setRadius
 * then updates the hits in m_spokes, and writeVertices turns them into triangles in the same
 * arrays.
 */
#include "RadialLineOfSightNode.h"

#include "OsgArrays.h"

#include <earth/TerrainEngineNode.h>
#include <scenehub/CommandHandler.h>

#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Quat>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <cmath>

namespace sightline {

RadialLineOfSightNode::RadialLineOfSightNode(osg::Node* terrain) : m_terrain(terrain)
{
    setNodeMask(Scenehub::kOverlayMask); // what Scenehub::markOverlay sets, without linking the hub
}

void RadialLineOfSightNode::setCenter(const osg::Vec3d& centre)
{
    m_centre = centre;
}

void RadialLineOfSightNode::setSpokeCount(int n)
{
    m_spokeCount = n < 1 ? 1 : n;
}

void RadialLineOfSightNode::setVisibleColor(const osg::Vec4f& colour)
{
    m_visible = colour;
}

void RadialLineOfSightNode::setBlockedColor(const osg::Vec4f& colour)
{
    m_blocked = colour;
}

// An empty m_skipped marks the field as supplied by the caller, so build keeps it. Passing null
// makes build look up the terrain's own field again.
void RadialLineOfSightNode::setGround(GroundField* ground)
{
    m_ground = ground;
    m_skipped = nullptr;
}

osg::Vec3d RadialLineOfSightNode::endOf(size_t k) const
{
    // The modulo lets the last wedge ask for spoke n and get spoke 0. The spoke list must not be
    // empty.
    return m_spokes[k % m_spokes.size()].direction * m_radius;
}

osg::Vec3d RadialLineOfSightNode::innerOf(size_t k) const
{
    const Spoke& s = m_spokes[k % m_spokes.size()];
    return s.hit ? s.direction * s.hitDistance : s.direction * m_radius;
}

bool RadialLineOfSightNode::build()
{
    // The checks come before any change, so a refused build leaves the earlier spokes and disc in
    // place. A zero centre has no direction to use as up.
    if (m_spokeCount < 1 || !m_terrain.valid() || m_radius < 0 || m_centre.length2() == 0)
        return false;
    m_spokes.clear();
    // A valid m_skipped means the field came from an engine found by an earlier build, so both are
    // looked up afresh.
    if (!m_ground.valid() || m_skipped.valid()) {
        earth::TerrainEngineNode* engine = findTerrain(m_terrain.get());
        m_skipped = engine;
        m_ground = terrainField(engine);
    }
    m_groundRevision = m_ground.valid() ? m_ground->revision() : 0;
    osg::Vec3d up = m_centre;
    up.normalize();
    // A direction perpendicular to up: (0, 1, -y/z) away from the equator,
    // the local north-south tangent on it.
    osg::Vec3d side = std::fabs(m_centre.z()) > 1e-9 * m_centre.length()
                          ? osg::Vec3d(0, 1, -m_centre.y() / m_centre.z())
                          : osg::Vec3d(0, 0, 1);
    // For the first choice the product with up is already y - y = 0 before scaling, so this only
    // removes rounding. Near the equator it removes the small z share of up.
    side = side - up * (side * up);
    side.normalize();
    for (int i = 0; i < m_spokeCount; ++i) {
        Spoke s;
        // With 20 spokes the step is 18 degrees, so spoke 5 stands at 90 degrees to side.
        s.direction = osg::Quat(i * 2.0 * osg::PI / m_spokeCount, up) * side;
        m_spokes.push_back(s);
    }
    const size_t n = m_spokes.size();
    m_geometry = new osg::Geometry;
    // Each wedge takes three triangles with their own vertices, so 20 spokes need 180.
    // writeVertices relies on this size and on the array types.
    m_geometry->setVertexArray(new osg::Vec3dArray(9 * n));
    m_geometry->setColorArray(filled<osg::Vec4Array>(9 * n, m_visible), osg::Array::BIND_PER_VERTEX);
    auto* normals = new osg::Vec3Array(1);
    (*normals)[0].set(0, 0, 1);
    m_geometry->setNormalArray(normals, osg::Array::BIND_OVERALL);
    m_geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, int(9 * n)));
    // The arrays are rewritten in place when the radius changes; a display list would go on
    // showing the old vertices.
    m_geometry->setUseDisplayList(false);
    m_geometry->setUseVertexBufferObjects(true);
    writeVertices();

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(m_geometry.get());
    osg::StateSet* state = geode->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    auto* material = new osg::Material;
    material->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 1, 1));
    state->setAttributeAndModes(material, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    // The vertices are offsets from the eye; this translation places them in the world.
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform(osg::Matrixd::translate(m_centre));
    transform->getOrCreateStateSet()->setRenderBinDetails(11, "DepthSortedBin");
    transform->addChild(geode.get());
    // Drops the disc of an earlier build, along with any other child added to this node.
    removeChildren(0, getNumChildren());
    addChild(transform.get());
    return true;
}

void RadialLineOfSightNode::writeVertices()
{
    auto* v = static_cast<osg::Vec3dArray*>(m_geometry->getVertexArray());
    auto* c = static_cast<osg::Vec4Array*>(m_geometry->getColorArray());
    const size_t n = m_spokes.size();
    for (size_t w = 0; w < n; ++w) {
        const size_t b = 9 * w;
        const osg::Vec3d iw = innerOf(w), iw1 = innerOf(w + 1), ew = endOf(w), ew1 = endOf(w + 1);
        (*v)[b + 0] = osg::Vec3d();
        (*v)[b + 1] = iw1;
        (*v)[b + 2] = iw;
        (*v)[b + 3] = iw;
        (*v)[b + 4] = iw1;
        (*v)[b + 5] = ew1;
        (*v)[b + 6] = iw;
        (*v)[b + 7] = ew1;
        (*v)[b + 8] = ew;
        // One obstructed spoke is enough to colour the outer part. With radius 100, spoke w hit at
        // 40 and w + 1 free, the inner points lie at 40 and 100: the triangle at b + 3 collapses
        // and the one at b + 6 shows the blocked part. With both spokes free, both triangles have
        // no area.
        const bool blocked = m_spokes[w].hit || m_spokes[(w + 1) % n].hit;
        for (int k = 3; k < 9; ++k)
            (*c)[b + k] = blocked ? m_blocked : m_visible;
        for (int k = 0; k < 3; ++k)
            (*c)[b + k] = m_visible;
    }
    v->dirty();
    c->dirty();
    m_geometry->dirtyBound();
}

void RadialLineOfSightNode::setRadius(double r, double tolerance)
{
    if (!m_geometry.valid() || std::fabs(m_radius - r) <= tolerance)
        return;
    // Must be taken before m_radius is overwritten.
    const bool grows = r > m_radius;
    m_radius = r < 1.0 ? 1.0 : r;
    if (grows) {
        // no rays where the scene has nothing to meet (a walked ground alone)
        const bool cast = m_terrain->getBound().valid();
        osg::ref_ptr<osgUtil::IntersectorGroup> group = new osgUtil::IntersectorGroup;
        std::vector<std::pair<size_t, osg::ref_ptr<osgUtil::LineSegmentIntersector>>> tested;
        for (size_t k = 0; k < m_spokes.size(); ++k) {
            // A longer radius cannot bring a nearer obstruction, so a spoke already hit keeps its
            // distance.
            if (m_spokes[k].hit)
                continue;
            osg::ref_ptr<osgUtil::LineSegmentIntersector> ray;
            if (cast) {
                ray = new osgUtil::LineSegmentIntersector(m_centre, m_centre + m_spokes[k].direction * m_radius);
                group->addIntersector(ray.get());
            }
            // Kept even without a ray, because the ground walk below goes through the same list.
            tested.emplace_back(k, ray);
        }
        // All rays share one traversal of the scene. The engine in m_skipped is left to the walk.
        if (cast)
            castRays(m_terrain.get(), group.get(), m_skipped.get());
        for (auto& t : tested)
            if (t.second.valid() && t.second->containsIntersections()) {
                m_spokes[t.first].hit = true;
                m_spokes[t.first].hitDistance =
                    (t.second->getFirstIntersection().getWorldIntersectPoint() - m_centre).length();
            }
        if (m_ground.valid()) {
            // the terrain anew when it has new tiles, else from where its
            // ground was last found below the spoke
            const unsigned revision = m_ground->revision();
            // Distances found clear on the old tiles no longer count. frameAt is either -1 or
            // above 0, so it cannot match the new start of 0.
            if (revision != m_groundRevision)
                for (Spoke& s : m_spokes)
                    s.clearTo = 0;
            m_groundRevision = revision;
            std::vector<GroundRay> rays(tested.size());
            for (size_t i = 0; i < tested.size(); ++i) {
                const Spoke& s = m_spokes[tested[i].first];
                rays[i].direction = s.direction;
                // The walk ends at the ray's hit, since only ground nearer than that matters. This
                // is why the rays are cast first.
                rays[i].to = s.hit ? s.hitDistance : m_radius;
                // clearTo can lie beyond the new radius: cleared to 80, shrunk to 40 and grown to
                // 60, the range runs from 60 to 60 and is empty.
                rays[i].from = std::min(s.clearTo, rays[i].to);
                // The saved frame point is usable only if it belongs to exactly this start
                // distance.
                rays[i].fromKnown = s.frameAt == rays[i].from;
                rays[i].fromFrame = s.frame;
            }
            walkGround(*m_ground, m_centre, rays);
            for (size_t i = 0; i < tested.size(); ++i) {
                Spoke& s = m_spokes[tested[i].first];
                s.clearTo = std::max(s.clearTo, rays[i].clear);
                // Only a walk that covered a non-empty range without a hit leaves an end point to
                // resume from.
                s.frameAt = rays[i].hit < 0 && rays[i].to > rays[i].from ? rays[i].to : -1;
                s.frame = rays[i].toFrame;
                if (rays[i].hit >= 0) {
                    s.hit = true;
                    s.hitDistance = rays[i].hit;
                }
            }
        }
    } else {
        // A hit exactly at the new radius is freed too. clearTo stays, so growing again need not
        // repeat the ground walk.
        for (Spoke& s : m_spokes)
            if (s.hit && s.hitDistance >= m_radius)
                s.hit = false;
    }
    writeVertices();
}

int RadialLineOfSightNode::blockedSpokes() const
{
    int count = 0;
    for (const Spoke& s : m_spokes)
        count += s.hit ? 1 : 0;
    return count;
}

double RadialLineOfSightNode::obstructionDistance(int k) const
{
    // The range check also covers a node not yet built, whose spoke list is empty.
    if (k < 0 || size_t(k) >= m_spokes.size() || !m_spokes[size_t(k)].hit)
        return 0;
    return m_spokes[size_t(k)].hitDistance;
}

} // namespace sightline
