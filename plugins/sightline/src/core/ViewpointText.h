// The viewpoint message: "设置三维视点:" followed by six decimal numbers
// joined by ",": longitude and latitude (degrees) and height (metres) of
// the focal point, the eye's distance from it (metres), pitch and heading
// (radians). A field that is not a number reads as 0; a text with another
// prefix or another number of fields is not a viewpoint message.
#pragma once

#include <string>

namespace osgViewer {
class View;
}

namespace sightline {

extern const char* const kViewpointPrefix;

struct ViewpointValues
{
    double x = 0, y = 0, z = 0, range = 0;
    double pitchDegrees = 0, headingDegrees = 0;
};

bool parseViewpointText(const std::string& text, ViewpointValues& out);

// Puts the view's earth manipulator (one is installed when the view has
// another kind) at the viewpoint without a flight. False without a view.
bool applyViewpoint(osgViewer::View* view, const ViewpointValues& values);

} // namespace sightline
