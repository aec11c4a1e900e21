/*
 * Turns a viewpoint message into numbers and moves a view's camera to them. parseViewpointText
 * checks the prefix and the field count before it writes anything, so a refused text leaves the
 * caller's values as they were. applyViewpoint takes the parsed values, with angles already in
 * degrees.
 */
#include "ViewpointText.h"

#include <scenehub/CommandHandler.h>

#include <earth/EarthManipulator.h>
#include <earth/Viewpoint.h>

#include <osgViewer/View>

#include <cstdlib>

namespace sightline {

const char* const kViewpointPrefix = "设置三维视点:";

bool parseViewpointText(const std::string& text, ViewpointValues& out)
{
    const std::string prefix = kViewpointPrefix;
    if (text.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::vector<std::string> f = Scenehub::splitStr(text.substr(prefix.size()), ",");
    if (f.size() != 6)
        return false;
    out.x = std::atof(f[0].c_str());
    out.y = std::atof(f[1].c_str());
    out.z = std::atof(f[2].c_str());
    out.range = std::atof(f[3].c_str());
    // A pitch of -0.785398 in the message becomes about -45 here.
    out.pitchDegrees = std::atof(f[4].c_str()) * 180.0 / 3.141592653589793;
    out.headingDegrees = std::atof(f[5].c_str()) * 180.0 / 3.141592653589793;
    return true;
}

bool applyViewpoint(osgViewer::View* view, const ViewpointValues& v)
{
    if (!view)
        return false;
    auto* manipulator = dynamic_cast<earth::Util::EarthManipulator*>(view->getCameraManipulator());
    if (!manipulator) {
        manipulator = new earth::Util::EarthManipulator;
        view->setCameraManipulator(manipulator, true);
    }
    // Heading goes before pitch in this call, the reverse of their order in the message.
    manipulator->setViewpoint(earth::Viewpoint("", v.x, v.y, v.z, v.headingDegrees, v.pitchDegrees, v.range), 0.0);
    return true;
}

} // namespace sightline
