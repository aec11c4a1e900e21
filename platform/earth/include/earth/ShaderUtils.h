// Shader helpers for nodes drawn with composed programs.
#pragma once

#include <earth/Export.h>

#include <osg/NodeCallback>
#include <osg/ref_ptr>

#include <map>
#include <mutex>
#include <utility>

namespace osg {
class StateSet;
}

namespace earth {

// A cull callback that gives its node's subgraph the uniform
// "oe_ViewportSize" (vec2, pixels) of the viewport it is drawn into; each
// camera that draws the node gets its own value.
class EARTH_EXPORT InstallViewportSizeUniform : public osg::NodeCallback
{
public:
    static const char* uniformName() { return "oe_ViewportSize"; }
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

private:
    std::mutex _mutex;
    std::map<std::pair<int, int>, osg::ref_ptr<osg::StateSet>> _stateSets; // by viewport size
};

} // namespace earth
