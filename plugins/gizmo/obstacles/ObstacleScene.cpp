/*
 * Builds and finds the scene nodes that show obstacles. Prisms are made in flat cloud coordinates
 * and placeCloudLocal can then set such a node on the globe, whereas importMarker starts from
 * longitude and latitude directly. Both placements take their matrix from localToWorld. New nodes
 * are returned in ref_ptrs for the caller to attach; analysisGroups returns plain pointers to
 * nodes the root holds.
 */
#include "ObstacleScene.h"

#include <earth/SpatialReference.h>

#include <osg/BlendFunc>
#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/ShapeDrawable>

namespace gizmo {

std::vector<osg::Group*> analysisGroups(osg::Group* root, const std::string& name)
{
    std::vector<osg::Group*> groups;
    if (!root || name.empty())
        return groups;
    // Only direct children are examined, and several may share the name, hence the list.
    for (unsigned i = 0; i < root->getNumChildren(); ++i)
        if (root->getChild(i)->getName() == name && root->getChild(i)->asGroup())
            groups.push_back(root->getChild(i)->asGroup());
    return groups;
}

osg::ref_ptr<osg::Geode> obstaclePrism(const std::vector<osg::Vec3f>& outline, float bottom, float top,
                                       const std::string& name)
{
    osg::ref_ptr<osg::Vec4Array> colour = [&] { auto* a = new osg::Vec4Array; a->push_back(osg::Vec4(1, 0.8f, 0.5f, 0.7f)); return a; }();
    osg::ref_ptr<osg::Vec3Array> normal = [&] { auto* a = new osg::Vec3Array; a->push_back(osg::Vec3(0, -1, 0)); return a; }();
    osg::ref_ptr<osg::Vec3Array> walls = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> roof = new osg::Vec3Array;
    // Each edge gives four wall vertices and each point one roof vertex, so a triangle yields 12
    // and 3. The modulo joins the last point to the first; no floor is made.
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const osg::Vec3f& a = outline[i];
        const osg::Vec3f& b = outline[(i + 1) % outline.size()];
        walls->push_back({a.x(), a.y(), top});
        walls->push_back({a.x(), a.y(), bottom});
        walls->push_back({b.x(), b.y(), bottom});
        walls->push_back({b.x(), b.y(), top});
        roof->push_back({a.x(), a.y(), top});
    }
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName(name);
    // Both geometries share one colour and one normal array, bound overall, so a single entry
    // covers all their vertices.
    for (auto [points, mode] : {std::pair{walls, GLenum(GL_QUADS)}, std::pair{roof, GLenum(GL_POLYGON)}}) {
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
        g->setVertexArray(points);
        g->setColorArray(colour, osg::Array::BIND_OVERALL);
        g->setNormalArray(normal, osg::Array::BIND_OVERALL);
        g->addPrimitiveSet(new osg::DrawArrays(mode, 0, points->size()));
        geode->addDrawable(g);
    }
    // The colour's alpha of 0.7 shows as transparency only with blending on.
    geode->getOrCreateStateSet()->setMode(GL_BLEND, osg::StateAttribute::ON);
    return geode;
}

namespace {

// Takes degrees and returns the matrix from local east, north, up axes to earth-centred
// coordinates. Without a system or its ellipsoid, OSG's default WGS84 ellipsoid is used.
osg::Matrixd localToWorld(const earth::SpatialReference* srs, double lon, double lat, double h)
{
    osg::Matrixd m;
    const osg::EllipsoidModel* e = srs ? srs->getEllipsoid() : nullptr;
    osg::EllipsoidModel wgs84;
    (e ? e : &wgs84)->computeLocalToWorldTransformFromLatLongHeight(osg::DegreesToRadians(lat),
                                                                    osg::DegreesToRadians(lon), h, m);
    return m;
}

} // namespace

osg::ref_ptr<osg::MatrixTransform> placeCloudLocal(osg::Node* node, const osg::Vec3d& offset,
                                                   const earth::SpatialReference* cloudSrs)
{
    if (!node || !cloudSrs)
        return nullptr;
    const osg::Vec3d c(node->getBound().center());
    // The offset turns cloud-local coordinates into those of cloudSrs: centre (10, 20, 5) with
    // offset (500000, 4000000, 0) is looked up at (500010, 4000020, 5).
    osg::Vec3d g;
    if (!cloudSrs->transform(c + offset, cloudSrs->getGeographicSRS(), g))
        return nullptr;
    osg::ref_ptr<osg::MatrixTransform> t = new osg::MatrixTransform;
    // OSG applies the left matrix first: the centre moves to zero, then onto the globe. In the
    // other order the shift would act along earth axes.
    t->setMatrix(osg::Matrixd::translate(-c) * localToWorld(cloudSrs->getGeographicSRS(), g.x(), g.y(), g.z()));
    t->setName(node->getName());
    t->addChild(node);
    return t;
}

osg::ref_ptr<osg::MatrixTransform> importMarker(double height, double lon, double lat, double z,
                                                const earth::SpatialReference* mapSrs, const std::string& name)
{
    osg::ref_ptr<osg::TessellationHints> hints = new osg::TessellationHints;
    // A ratio below 1 makes the cylinder coarser, with fewer facets to draw.
    hints->setDetailRatio(0.5f);
    // The cylinder is centred on its origin, so z marks its middle: height 40 at z = 100 spans 80
    // to 120.
    osg::ref_ptr<osg::ShapeDrawable> shape =
        new osg::ShapeDrawable(new osg::Cylinder(osg::Vec3(), 5.0f, float(height)), hints);
    shape->setColor(osg::Vec4(1, 1, 0.5f, 0.3f));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(shape);
    osg::ref_ptr<osg::MatrixTransform> t = new osg::MatrixTransform;
    t->setMatrix(localToWorld(mapSrs, lon, lat, z));
    t->getOrCreateStateSet()->setMode(GL_BLEND, osg::StateAttribute::ON);
    t->setName(name);
    t->addChild(geode);
    return t;
}

} // namespace gizmo
