/*
 * Moves the vertices of model tiles, as they are read, from their own coordinate system into the
 * map's geocentric one. The read hook takes its settings from the plugin data of the options and
 * hands those options on to paged tiles, so finer levels pass through it too. A visitor stores a
 * geode's converted vertices relative to an anchor, and a transform above the geode puts the
 * anchor back.
 */
#include <globe/ReadosgbCallback.h>

#include <earth/SpatialReference.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/PagedLOD>
#include <osgDB/Registry>

namespace {

struct Entries
{
    osg::Matrixd inverse;
    osg::Vec3d offset;
    const earth::SpatialReference* srs = nullptr;
    const earth::SpatialReference* mapSrs = nullptr;
};

// Replaces a geode under its parent by a transform carrying its anchor.
osg::MatrixTransform* rewrite(osg::Geode* geode, const Entries& e)
{
    // The anchor can be read only after accept has run, since the visitor finds it in the
    // vertices. The inverse of pp's matrix cancels that matrix when the tile hangs below pp,
    // leaving vertex plus anchor.
    changevertex visitor(e.offset, e.srs, e.mapSrs);
    geode->accept(visitor);
    osg::MatrixTransform* xf = new osg::MatrixTransform(osg::Matrixd::translate(visitor.anchor()) * e.inverse);
    xf->addChild(geode);
    return xf;
}

void rewritePaged(osg::PagedLOD* plod, const osgDB::Options* options, const Entries& e)
{
    plod->setDatabaseOptions(const_cast<osgDB::Options*>(options));
    for (unsigned i = 0; i < plod->getNumChildren(); ++i)
        if (osg::Geode* g = plod->getChild(i)->asGeode()) {
            // Holds the geode while setChild swaps it for the transform that now owns it.
            osg::ref_ptr<osg::Geode> keep = g;
            plod->setChild(i, rewrite(g, e));
        }
}

} // namespace

ReadosgbCallback::ReadosgbCallback(earth::MapNode* mapNode) : m_mapNode(mapNode) {}

osgDB::ReaderWriter::ReadResult ReadosgbCallback::readNode(const std::string& fileName, const osgDB::Options* options)
{
    // readNodeImplementation goes straight to the plugins; readNode would call the callback in the
    // options and so come back here.
    osgDB::ReaderWriter::ReadResult result = osgDB::Registry::instance()->readNodeImplementation(fileName, options);
    if (!options || !dynamic_cast<ReadosgbCallback*>(options->getReadFileCallback()))
        return result;
    // The plugin data are bare pointers cast by key, so the objects must stay alive as long as the
    // options are used for paging.
    auto* pp = static_cast<osg::MatrixTransform*>(const_cast<void*>(options->getPluginData("pp")));
    auto* offset = static_cast<const osg::Vec3d*>(options->getPluginData("offset"));
    Entries e;
    e.srs = static_cast<const earth::SpatialReference*>(options->getPluginData("srs"));
    e.mapSrs = static_cast<const earth::SpatialReference*>(options->getPluginData("mapsrs"));
    if (!pp || !offset || !e.srs || !e.mapSrs || !result.getNode())
        return result; // incomplete options: the model stays as read
    e.inverse = osg::Matrixd::inverse(pp->getMatrix());
    e.offset = *offset;

    osg::Node* node = result.getNode();
    if (osg::PagedLOD* plod = dynamic_cast<osg::PagedLOD*>(node)) {
        rewritePaged(plod, options, e);
    } else if (osg::Geode* geode = node->asGeode()) {
        osg::ref_ptr<osg::Geode> keep = geode;
        return osgDB::ReaderWriter::ReadResult(rewrite(geode, e), osgDB::ReaderWriter::ReadResult::FILE_LOADED);
    } else if (osg::Group* group = node->asGroup()) {
        for (unsigned i = 0; i < group->getNumChildren(); ++i)
            if (osg::PagedLOD* child = dynamic_cast<osg::PagedLOD*>(group->getChild(i)))
                rewritePaged(child, options, e);
    }
    return result;
}

changevertex::changevertex(const osg::Vec3d& offset, const earth::SpatialReference* srs,
                           const earth::SpatialReference* mapSrs)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_offset(offset), m_srs(srs), m_mapSrs(mapSrs), m_anchor(0, 0, 0)
{
}

void changevertex::apply(osg::Geode& geode)
{
    for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
        apply(*geode.getDrawable(i));
    geode.dirtyBound();
}

void changevertex::apply(osg::Drawable& drawable)
{
    osg::Geometry* geometry = drawable.asGeometry();
    osg::Vec3Array* vertices = geometry ? dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray()) : nullptr;
    if (!vertices || vertices->empty() || !m_srs || !m_mapSrs)
        return;
    std::vector<osg::Vec3d> points;
    points.reserve(vertices->size());
    for (const osg::Vec3& v : *vertices)
        points.emplace_back(v.x() + m_offset.x(), v.y() + m_offset.y(), v.z() + m_offset.z());
    const earth::SpatialReference* target = m_mapSrs->getGeocentricSRS();
    if (!target || !m_srs->transform(points, target))
        return; // a failed transform leaves the tile as it was rather than scrambling it
    // The first converted vertex becomes the anchor for the whole geode. Geocentric values near
    // 6378137 m have float steps of 0.5 m, so storing them directly would make the model coarse;
    // differences from the anchor stay small and keep their precision.
    if (m_anchor == osg::Vec3d(0, 0, 0))
        m_anchor = points.front();
    for (size_t i = 0; i < points.size(); ++i)
        (*vertices)[i] = osg::Vec3(points[i] - m_anchor);
    vertices->dirty();
    geometry->dirtyBound();
}
