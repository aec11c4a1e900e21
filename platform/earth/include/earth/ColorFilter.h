// Colour filters of image layers: GLSL functions that the terrain shader runs
// on a layer's colour after sampling it, installed in the layer's state set.
#pragma once

#include <earth/Export.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace osg {
class StateSet;
}

namespace earth {

class EARTH_EXPORT ColorFilter : public osg::Referenced
{
public:
    // The name of the filter's GLSL function ("void name(inout vec4 color)"),
    // unique to the filter object.
    virtual std::string getEntryPointFunctionName() const = 0;
    // Puts the function (at the fragment colouring location, after the
    // layer's sampling) and its uniforms into a state set; again is harmless.
    virtual void install(osg::StateSet* stateSet) const = 0;
    // Takes them out again.
    virtual void uninstall(osg::StateSet* stateSet) const = 0;

protected:
    ~ColorFilter() override = default;
};

typedef std::vector<osg::ref_ptr<ColorFilter>> ColorFilterChain;

} // namespace earth
