/*
 * Builds the swept surface as OSG geometry. Model::update() calls inputsChanged(), which compares
 * the curves and their revisions with those noted at the last build. When they differ,
 * updateImplementation() notes the new ones, sweeps and replaces the arrays.
 */
#include <lofting/Loft.h>
#include <lofting/Sweep.h>

#include <osg/PrimitiveSet>

namespace osgModeling {

namespace {

std::vector<osg::Vec3d> points(const Curve* curve)
{
    std::vector<osg::Vec3d> out;
    if (curve && curve->getPath())
        for (const osg::Vec3f& p : *curve->getPath())
            out.emplace_back(p);
    return out;
}

} // namespace

Loft::Loft() = default;

// Shares the curves even under a deep copy; _built starts false, so the copy's first update()
// rebuilds.
Loft::Loft(const Loft& other, const osg::CopyOp& op)
    : Model(other, op), _profile(other._profile), _shapes(other._shapes)
{
}

Loft::~Loft() = default;

void Loft::setProfile(Curve* path) { _profile = path; }

void Loft::addShape(Curve* shape)
{
    if (shape)
        _shapes.emplace_back(shape);
}

bool Loft::inputsChanged() const
{
    const Curve* shape = _shapes.empty() ? nullptr : _shapes.front().get();
    // The revisions catch points added to the same curve, which comparing pointers cannot see.
    return !_built || _builtProfile != _profile.get() || _builtShape != shape ||
           (_profile.valid() && _builtProfileRev != _profile->getRevision()) ||
           (shape && _builtShapeRev != shape->getRevision());
}

void Loft::updateImplementation()
{
    const Curve* shape = _shapes.empty() ? nullptr : _shapes.front().get();
    _built = true;
    _builtProfile = _profile.get();
    _builtShape = shape;
    _builtProfileRev = _profile.valid() ? _profile->getRevision() : 0;
    _builtShapeRev = shape ? shape->getRevision() : 0;

    const lofting::SweepMesh mesh = lofting::sweep(points(_profile.get()), points(shape));
    // Strips are appended below, so the old ones must go first; three distinct path points with a
    // right-angle bend give two, an empty mesh none.
    removePrimitiveSet(0, getNumPrimitiveSets());
    setVertexArray(new osg::Vec3Array(mesh.vertices.begin(), mesh.vertices.end()));
    setNormalArray(new osg::Vec3Array(mesh.normals.begin(), mesh.normals.end()), osg::Array::BIND_PER_VERTEX);
    setTexCoordArray(0, new osg::Vec2Array(mesh.texCoords.begin(), mesh.texCoords.end()),
                     osg::Array::BIND_PER_VERTEX);
    for (const std::vector<unsigned>& strip : mesh.strips)
        addPrimitiveSet(new osg::DrawElementsUInt(GL_QUAD_STRIP, strip.begin(), strip.end()));
}

} // namespace osgModeling
