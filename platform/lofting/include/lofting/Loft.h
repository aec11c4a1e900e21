// A loft: the shape curve swept along the profile (path) curve, as quad
// strips with unit outward normals and texture coordinates on unit 0 (s round
// the shape, t along the path, both 0..1). How the shape is carried along the
// path is lofting::sweep (Sweep.h): no NaN on repeated points, no twist at
// bends, closed shapes kept closed.
//
//   osg::ref_ptr<osgModeling::Curve> path = new osgModeling::Curve;
//   path->addPathPoint(osg::Vec3(0, 0, 0));
//   path->addPathPoint(osg::Vec3(0, len, 0));
//   osg::ref_ptr<osgModeling::Loft> tube = new osgModeling::Loft;
//   tube->setProfile(path.get());
//   tube->addShape(circle.get());     // points in the x-y plane
//   tube->update(false);              // now a tube along +y
//
// The first shape added is the one swept; a loft without a profile or shape,
// or whose curves have too few distinct points, has no primitive sets.
#pragma once

#include <lofting/Curve.h>
#include <lofting/Model.h>

#include <vector>

namespace osgModeling {

class LOFTING_EXPORT Loft : public Model
{
public:
    Loft();
    Loft(const Loft& other, const osg::CopyOp& op = osg::CopyOp::SHALLOW_COPY);
    META_Object(osgModeling, Loft)

    void setProfile(Curve* path);
    Curve* getProfile() { return _profile.get(); }
    void addShape(Curve* shape);
    unsigned getNumShapes() const { return static_cast<unsigned>(_shapes.size()); }
    Curve* getShape(unsigned i) { return i < _shapes.size() ? _shapes[i].get() : nullptr; }

protected:
    ~Loft() override;
    bool inputsChanged() const override;
    void updateImplementation() override;

private:
    osg::ref_ptr<Curve> _profile;
    std::vector<osg::ref_ptr<Curve>> _shapes;
    bool _built = false;
    const Curve* _builtProfile = nullptr;
    const Curve* _builtShape = nullptr;
    unsigned _builtProfileRev = 0, _builtShapeRev = 0;
};

} // namespace osgModeling
