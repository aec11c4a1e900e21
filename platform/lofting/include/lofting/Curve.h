// A curve for lofting: a list of points, used either as the section (drawn in
// its own x-y plane, closed when its last point repeats its first) or as the
// path the section is swept along.
#pragma once

#include <lofting/Export.h>

#include <osg/Array>
#include <osg/Object>
#include <osg/ref_ptr>

namespace osgModeling {

class LOFTING_EXPORT Curve : public osg::Object
{
public:
    Curve();
    Curve(const Curve& other, const osg::CopyOp& op = osg::CopyOp::SHALLOW_COPY);
    META_Object(osgModeling, Curve)

    // Takes the array (shared, not copied); null empties the curve.
    void setPath(osg::Vec3Array* points);
    osg::Vec3Array* getPath() { return _path.get(); }
    const osg::Vec3Array* getPath() const { return _path.get(); }
    void addPathPoint(const osg::Vec3& point);

    // Grows with every change made through the curve, so a loft can tell
    // whether its surface is out of date. A shared array changed behind the
    // curve's back needs update(true) on the loft.
    unsigned getRevision() const { return _revision; }

protected:
    ~Curve() override;

private:
    osg::ref_ptr<osg::Vec3Array> _path;
    unsigned _revision = 0;
};

} // namespace osgModeling
