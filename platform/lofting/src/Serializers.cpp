// Scene files (.osgt, .osgb) keep lofted surfaces: a Model or Loft is
// written as the geometry it holds and read back as such (the curves are
// inputs, not kept).
#include <lofting/Loft.h>

#include <osgDB/ObjectWrapper>
#include <osgDB/Registry>

namespace model_wrapper {
REGISTER_OBJECT_WRAPPER(osgModeling_Model, new osgModeling::Model, osgModeling::Model,
                        "osg::Object osg::Node osg::Drawable osg::Geometry osgModeling::Model")
{
}
} // namespace model_wrapper

namespace loft_wrapper {
REGISTER_OBJECT_WRAPPER(osgModeling_Loft, new osgModeling::Loft, osgModeling::Loft,
                        "osg::Object osg::Node osg::Drawable osg::Geometry osgModeling::Model osgModeling::Loft")
{
}
} // namespace loft_wrapper
