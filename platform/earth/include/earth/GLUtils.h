// GL state defaults for annotation groups.
#pragma once

#include <earth/Export.h>

namespace osg {
class StateSet;
}

namespace earth {
namespace GLUtils {

// Line width 1, point size 1, no line stipple and no smoothing: the state
// that feature and place annotations expect below a group, whatever its
// parents set.
EARTH_EXPORT void setGlobalDefaults(osg::StateSet* stateSet);

} // namespace GLUtils
} // namespace earth
