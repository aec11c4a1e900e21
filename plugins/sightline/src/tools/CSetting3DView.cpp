/*
 * Moves the main view's camera from a pushed text: OnMessage parses it into values, and a text
 * that fails to parse leaves the camera alone.
 */
#include "CSetting3DView.h"

#include "ToolSupport.h"
#include "core/ViewpointText.h"

namespace sightline {

CSetting3DView::CSetting3DView() = default;

bool CSetting3DView::handle(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&)
{
    return false;
}

void CSetting3DView::OnMessage(std::string text)
{
    ViewpointValues values;
    if (parseViewpointText(text, values))
        applyViewpoint(mainView(), values);
}

} // namespace sightline
