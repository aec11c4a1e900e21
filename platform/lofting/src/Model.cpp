/*
 * Rebuilds the surface when forced or out of date, then invalidates the GL objects and bounds.
 */
#include <lofting/Model.h>

namespace osgModeling {

Model::Model() = default;

Model::Model(const Model& other, const osg::CopyOp& op) : osg::Geometry(other, op) {}

Model::~Model() = default;

void Model::update(bool force)
{
    if (!force && !inputsChanged())
        return;
    updateImplementation();
    dirtyGLObjects();
    dirtyBound();
}

} // namespace osgModeling
