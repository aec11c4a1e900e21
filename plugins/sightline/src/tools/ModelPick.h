// The scene model (database-backed building) under the pointer: a polytope
// pick below a group, then the first hit whose node path holds a model.
#pragma once

namespace osg {
class Group;
}
namespace osgGA {
class GUIEventAdapter;
class GUIActionAdapter;
}
namespace osgUtil {
class PolytopeIntersector;
}
namespace OBJManage {
class CModel;
}

namespace sightline {

// Null when the pointer is outside the viewport or over no model.
OBJManage::CModel* pickModel(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa, osg::Group* group);

} // namespace sightline
