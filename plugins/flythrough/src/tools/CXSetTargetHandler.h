// The set-target tool (hub name 设置目标; no entry creates it): a left click
// on a building model of the object manager makes it the path store's
// highlighted target, a right click or "LoseTarget:" clears it.
#pragma once

#include "FlyTool.h"

namespace flythrough {

class CXSetTargetHandler : public FlyTool
{
    Q_OBJECT
public:
    CXSetTargetHandler();
    void Active() override;
    void Deactive() override;
    void InitInstance() override;
    void ExitInstance() override;
    void OnMessage(std::string text) override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

private:
    bool m_picked = false;
};

} // namespace flythrough
