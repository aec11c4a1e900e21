// 点选拆除 ("607 A_HideModel"): each left release over a building model
// hides it (the model stays in the scene and the object database; its id
// goes to the object manager's hidden list); a right release stops the
// picking until the hub makes the handler current again.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

namespace sightline {

class HideAll : public e3d::Gizmo, public CXCommandHandler
{
public:
    HideAll();

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override { m_stop = 0; }
    void ExitInstance() override { m_stop = 0; }

    int stopFlag() const { return m_stop; }

private:
    int m_stop = 0;
};

} // namespace sightline
