// The viewpoint handler (hub name 设置三维视点): a pushed text
// "设置三维视点:x,y,z,range,pitch,heading" (degrees, metres, radians) puts
// the main view's camera there at once. It takes no input.
#pragma once

#include <scenehub/CommandHandler.h>

namespace sightline {

class CSetting3DView : public CXCommandHandler
{
public:
    CSetting3DView();
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
};

} // namespace sightline
