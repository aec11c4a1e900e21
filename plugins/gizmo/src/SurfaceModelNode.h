// The clearance model as a scene graph: a transform to the model origin
// holding the surface group, whose six children group the meshes of the
// strip, transitional, approach, inner horizontal, conical and outer
// horizontal surfaces (each mesh a named, one-colour Geode).
#pragma once

#include "SurfaceMesh.h"

#include <osg/MatrixTransform>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace gizmo {

// `prefix` is airport name + "_" + runway number.
osg::ref_ptr<osg::MatrixTransform> createSurfaceModel(const std::vector<SurfaceMesh>& meshes, const Vec3& origin,
                                                      const std::string& prefix);

} // namespace gizmo
