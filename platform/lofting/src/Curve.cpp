/*
 * Keeps the points in a reference-counted array and raises _revision on each change, for Loft to
 * compare.
 */
#include <lofting/Curve.h>

namespace osgModeling {

Curve::Curve() = default;

// _revision is not copied: a copy counts from 0 again.
Curve::Curve(const Curve& other, const osg::CopyOp& op)
    : osg::Object(other, op),
      _path(other._path.valid() ? static_cast<osg::Vec3Array*>(op(other._path.get())) : nullptr)
{
}

Curve::~Curve() = default;

void Curve::setPath(osg::Vec3Array* points)
{
    _path = points;
    ++_revision;
}

void Curve::addPathPoint(const osg::Vec3& point)
{
    if (!_path.valid())
        _path = new osg::Vec3Array;
    _path->push_back(point);
    ++_revision;
}

} // namespace osgModeling
