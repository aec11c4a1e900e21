// A modelled surface: an osg::Geometry whose arrays and primitive sets are
// built from its inputs by update(). Colour arrays, state sets and the like
// are the caller's and update() leaves them alone.
#pragma once

#include <lofting/Export.h>

#include <osg/Geometry>

namespace osgModeling {

class LOFTING_EXPORT Model : public osg::Geometry
{
public:
    Model();
    Model(const Model& other, const osg::CopyOp& op = osg::CopyOp::SHALLOW_COPY);
    META_Object(osgModeling, Model)

    // Builds the surface when an input changed since the last build (or
    // nothing was built yet); with force, always.
    void update(bool force = false);

protected:
    ~Model() override;
    // True when the inputs changed since the last build.
    virtual bool inputsChanged() const { return false; }
    // Replaces the vertex, normal and texture coordinate arrays and the
    // primitive sets.
    virtual void updateImplementation() {}
};

} // namespace osgModeling
