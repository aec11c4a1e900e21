// Tubes along lines: every line of an OGR file ("OpenLine:") on the terrain
// minus a depth, or one point list in scene coordinates ("OpenKml:").
#include "CXPipeLineCtrl.h"
#include "Parallel.h"

#include <globe/CXViewer.h>
#include <lofting/Loft.h>
#include <lofting/Sweep.h>

#include <earth/ElevationQuery.h>
#include <earth/Feature.h>
#include <earth/FeatureSource.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <osg/Geode>
#include <osg/LOD>
#include <osg/MatrixTransform>
#include <osg/PositionAttitudeTransform>
#include <osg/Shape>
#include <osg/ShapeDrawable>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

osg::Geode* sphere(const osg::Vec3& centre, float radius, float detail, const osg::Vec4f& color)
{
    osg::ref_ptr<osg::TessellationHints> hints = new osg::TessellationHints;
    hints->setDetailRatio(detail);
    osg::ref_ptr<osg::ShapeDrawable> drawable = new osg::ShapeDrawable(new osg::Capsule(centre, radius, 0.0f), hints.get());
    drawable->setColor(color);
    osg::Geode* geode = new osg::Geode;
    geode->addDrawable(drawable.get());
    return geode;
}

struct TubeStyle
{
    osg::ref_ptr<osgModeling::Curve> circles[3];
    // The circles made ready for sweeping once, and per level the texture
    // coordinates and strips of the first tube: every straight tube of a
    // level has the same (s round, t along, the same indices), so the tubes
    // share them and keep only their own vertices and normals.
    lofting::SweepSection sections[3];
    osg::ref_ptr<osg::Vec2Array> texCoords[3];
    std::vector<osg::ref_ptr<osg::DrawElementsUInt>> strips[3];
    osg::ref_ptr<osg::Vec4dArray> colors;
    osg::Vec4f color;
    float radius;

    // The joint sphere near (detail 1) and far (detail 0.4), centred at the
    // origin: tessellated once, shared by every joint of the style.
    osg::ref_ptr<osg::Geode> joints[2];

    // The joint geodes for the next joint. A geode serves at most
    // kJointsPerGeode joints, then a shallow copy (the same sphere) serves
    // the next ones: a node looks a parent up in its list of parents when
    // that parent goes, so one geode under every joint of a file of
    // thousands of lines made removing the file quadratic.
    static constexpr unsigned kJointsPerGeode = 256;
    unsigned jointsServed = 0;
    void nextJoint()
    {
        if (++jointsServed > kJointsPerGeode) {
            for (osg::ref_ptr<osg::Geode>& joint : joints)
                joint = new osg::Geode(*joint, osg::CopyOp::SHALLOW_COPY);
            jointsServed = 1;
        }
    }

    TubeStyle(float r, const osg::Vec4f& c) : color(c), radius(r)
    {
        joints[0] = sphere(osg::Vec3(), r, 1.0f, c);
        joints[1] = sphere(osg::Vec3(), r, 0.4f, c);
        const int steps[3] = {10, 20, 60};
        for (int k = 0; k < 3; ++k) {
            osg::ref_ptr<osg::Vec3Array> ring = new osg::Vec3Array;
            for (int a = 0; a <= 360; a += steps[k]) {
                const float angle = float(a) * float(osg::PI) / 180.0f;
                ring->push_back(osg::Vec3(std::cos(angle) * r, std::sin(angle) * r, 0.0f));
            }
            circles[k] = new osgModeling::Curve;
            circles[k]->setPath(ring.get());
            sections[k] = lofting::SweepSection(std::vector<osg::Vec3d>(ring->begin(), ring->end()));
        }
        colors = new osg::Vec4dArray;
        colors->push_back(osg::Vec4d(c));
    }
};

// The tube of level k along `path`: what Loft::update builds of the path
// and the level's circle, with the level's shared arrays where they hold
// the same values.
void sweepTube(osgModeling::Loft& loft, const std::vector<osg::Vec3d>& path, TubeStyle& style, int k)
{
    const lofting::SweepMesh mesh = lofting::sweepPrepared(path, style.sections[k]);
    loft.setVertexArray(new osg::Vec3Array(mesh.vertices.begin(), mesh.vertices.end()));
    loft.setNormalArray(new osg::Vec3Array(mesh.normals.begin(), mesh.normals.end()), osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::Vec2Array>& shared = style.texCoords[k];
    if (!shared.valid() && !mesh.empty())
        shared = new osg::Vec2Array(mesh.texCoords.begin(), mesh.texCoords.end());
    const bool sameTexCoords = shared.valid() && shared->size() == mesh.texCoords.size() &&
                               std::equal(mesh.texCoords.begin(), mesh.texCoords.end(), shared->begin());
    loft.setTexCoordArray(0, sameTexCoords ? shared.get() : new osg::Vec2Array(mesh.texCoords.begin(), mesh.texCoords.end()),
                          osg::Array::BIND_PER_VERTEX);
    std::vector<osg::ref_ptr<osg::DrawElementsUInt>>& strips = style.strips[k];
    if (strips.empty())
        for (const std::vector<unsigned>& strip : mesh.strips)
            strips.push_back(new osg::DrawElementsUInt(GL_QUAD_STRIP, strip.begin(), strip.end()));
    bool same = strips.size() == mesh.strips.size();
    for (size_t i = 0; same && i < strips.size(); ++i)
        same = strips[i]->size() == mesh.strips[i].size() &&
               std::equal(mesh.strips[i].begin(), mesh.strips[i].end(), strips[i]->begin());
    for (size_t i = 0; i < mesh.strips.size(); ++i)
        loft.addPrimitiveSet(same ? strips[i].get()
                                  : new osg::DrawElementsUInt(GL_QUAD_STRIP, mesh.strips[i].begin(), mesh.strips[i].end()));
}

// The straight tube of level k along `segment`: what sweepTube builds, its
// vertices and normals written straight into the loft's arrays and the
// level's shared texture coordinates and strip (every straight tube has the
// same). sweepTube makes the shared ones the first time.
void straightTube(osgModeling::Loft& loft, const osg::Vec3d& end, const lofting::SegmentSweep& segment, TubeStyle& style,
                  int k)
{
    if (!style.texCoords[k].valid() || style.strips[k].size() != 1) {
        sweepTube(loft, {osg::Vec3d(), end}, style, k);
        return;
    }
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    segment.rings(style.sections[k], vertices->asVector(), normals->asVector());
    loft.setVertexArray(vertices.get());
    loft.setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
    loft.setTexCoordArray(0, style.texCoords[k].get(), osg::Array::BIND_PER_VERTEX);
    loft.addPrimitiveSet(style.strips[k][0].get());
}

// One transform per segment: the tube in three levels of detail and, at an
// inner vertex, the style's joint sphere in two, placed at the vertex.
// Zero-length segments are skipped.
void buildSegments(const std::vector<osg::Vec3d>& p, TubeStyle& style, osg::Group* parent)
{
    const size_t n = p.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        const osg::Vec3 d(p[i + 1] - p[i]);
        if (!(d.length() > 0.0f))
            continue;
        osg::ref_ptr<osg::MatrixTransform> mt = new osg::MatrixTransform(osg::Matrixd::translate(p[i]));
        osg::ref_ptr<osgModeling::Curve> path = new osgModeling::Curve;
        osg::ref_ptr<osg::Vec3Array> ends = new osg::Vec3Array(2); // (0, 0, 0) and d
        (*ends)[1] = d;
        path->setPath(ends.get());
        // the path as the loft reads its curve: from (0, 0, 0) to end
        const osg::Vec3d end(d);
        lofting::SegmentSweep segment;
        const bool straight = segment.set(osg::Vec3d(), end);
        osg::ref_ptr<osg::Geode> tubes[3];
        for (int k = 0; k < 3; ++k) {
            osg::ref_ptr<osgModeling::Loft> loft = new osgModeling::Loft;
            loft->setProfile(path.get());
            loft->addShape(style.circles[k].get());
            if (straight)
                straightTube(*loft, end, segment, style, k);
            else
                sweepTube(*loft, {osg::Vec3d(), end}, style, k);
            loft->setColorArray(style.colors.get(), osg::Array::BIND_OVERALL);
            tubes[k] = new osg::Geode;
            tubes[k]->addDrawable(loft.get());
        }
        const float length = 2.0f * (d / 2.0f).length();
        float nearR = 100, middle = 800, farR = 6400;
        if (length > 50) {
            nearR = 2 * length;
            middle = 16 * length;
            farR = 128 * length;
        }
        osg::ref_ptr<osg::LOD> lod = new osg::LOD;
        lod->setRange(2, middle, farR); // the range list sized once; addChild sets each range
        lod->addChild(tubes[0].get(), 0, nearR);
        lod->addChild(tubes[1].get(), nearR, middle);
        lod->addChild(tubes[2].get(), middle, farR);
        mt->addChild(lod.get());
        if (i + 1 < n - 1) {
            osg::ref_ptr<osg::LOD> joint = new osg::LOD;
            joint->setRange(1, 150.0f, 1000.0f);
            style.nextJoint();
            for (int k = 0; k < 2; ++k) {
                osg::ref_ptr<osg::PositionAttitudeTransform> at = new osg::PositionAttitudeTransform;
                at->setPosition(osg::Vec3d(d));
                at->addChild(style.joints[k].get());
                joint->addChild(at.get(), k == 0 ? 0.0f : 150.0f, k == 0 ? 150.0f : 1000.0f);
            }
            joint->setCenter(d);
            mt->addChild(joint.get());
        }
        parent->addChild(mt.get());
    }
}

// The line parts of a geometry, each its own list of points.
void lineParts(const earth::Symbology::Geometry* g, std::vector<std::vector<osg::Vec3d>>& parts)
{
    if (!g)
        return;
    if (auto* multi = dynamic_cast<const earth::Symbology::MultiGeometry*>(g)) {
        for (const auto& part : multi->getComponents())
            lineParts(part.get(), parts);
        return;
    }
    parts.emplace_back(g->begin(), g->end());
}

// A feature's line parts in scene coordinates.
using Line = std::vector<std::vector<osg::Vec3d>>;

// Segments per worker thread at the least: a smaller file is built on the
// calling thread alone.
const size_t kSegmentsPerWorker = 1000;

// One group of segments per line, in the lines' order. A big file is cut
// into runs of consecutive lines built at once on the cores the process may
// use; each run has a style of its own, since hanging a tube under a
// style's shared arrays and spheres writes to them.
std::vector<osg::ref_ptr<osg::Group>> buildLines(const std::vector<Line>& lines, const osg::Vec4f& color)
{
    size_t segments = 0;
    for (const Line& line : lines)
        for (const std::vector<osg::Vec3d>& part : line)
            segments += part.empty() ? 0 : part.size() - 1;
    const size_t workers =
        std::max<size_t>(1, std::min<size_t>({ductnet::workThreads(), segments / kSegmentsPerWorker, lines.size()}));
    std::vector<osg::ref_ptr<osg::Group>> groups(lines.size());
    ductnet::forEachIndex(workers, [&](size_t w) {
        TubeStyle style(1.0f, color);
        for (size_t i = lines.size() * w / workers; i < lines.size() * (w + 1) / workers; ++i) {
            groups[i] = new osg::Group;
            for (const std::vector<osg::Vec3d>& points : lines[i])
                buildSegments(points, style, groups[i].get());
        }
    });
    return groups;
}

} // namespace

bool CXPipeLineCtrl::openLine(std::string path, float depth, osg::Vec4f& color)
{
    earth::Drivers::OGRFeatureOptions options;
    options.name() = "pipeline";
    options.url() = path;
    options.buildSpatialIndex() = true;
    options.openWrite() = false;
    osg::ref_ptr<earth::Features::FeatureSource> source = earth::Features::FeatureSourceFactory::create(options);
    if (!source.valid() || source->open().isError())
        return false;
    const earth::Features::FeatureProfile* profile = source->getFeatureProfile();
    const earth::SpatialReference* srs = profile ? profile->getSRS() : nullptr;
    if (!srs)
        return false;
    osg::ref_ptr<earth::Features::FeatureCursor> cursor = source->createFeatureCursor();
    osg::ref_ptr<osg::Group> root = new osg::Group;
    const earth::Map* map = g_pCXviewer && g_pCXviewer->getMapNode() ? g_pCXviewer->getMapNode()->getMap() : nullptr;
    // One query for the whole file: the height tiles it reads are kept for
    // the next line instead of being read again for each.
    std::unique_ptr<earth::ElevationQuery> query(map ? new earth::ElevationQuery(map) : nullptr);
    // Every line read and placed in scene coordinates here, then the tubes.
    std::vector<Line> lines;
    while (cursor.valid() && cursor->hasMore()) {
        osg::ref_ptr<earth::Features::Feature> feature = cursor->nextFeature();
        if (!feature.valid())
            continue;
        lines.emplace_back();
        lineParts(feature->getGeometry(), lines.back());
        for (std::vector<osg::Vec3d>& points : lines.back()) {
            if (query)
                query->getElevations(points, srs, true, 0.0);
            for (osg::Vec3d& p : points)
                p.z() -= depth;
            srs->transform(points, srs->getGeocentricSRS());
        }
    }
    for (const osg::ref_ptr<osg::Group>& group : buildLines(lines, color))
        root->addChild(group.get());
    // The pipe group owns the root; without one nothing is registered.
    if (!g_pCXviewer || !g_pCXviewer->getPipeGroup())
        return false;
    g_pCXviewer->getPipeGroup()->addChild(root.get());
    m_lines.emplace(path, root.get());
    return true;
}

bool CXPipeLineCtrl::openKml(std::string name, std::vector<osg::Vec3d>* points, float radius, float heightOffset,
                             osg::Vec4f& color)
{
    std::vector<osg::Vec3d> p = points ? *points : std::vector<osg::Vec3d>();
    TubeStyle style(radius, color);
    osg::ref_ptr<osg::Group> root = new osg::Group;
    for (osg::Vec3d& v : p)
        v.z() += heightOffset;
    buildSegments(p, style, root.get());
    // The pipe group owns the root; without one nothing is registered.
    if (!g_pCXviewer || !g_pCXviewer->getPipeGroup())
        return false;
    g_pCXviewer->getPipeGroup()->addChild(root.get());
    m_lines.emplace(name, root.get());
    return true;
}
