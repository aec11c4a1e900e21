// "373 F_JKREMOVERESULT" 清空: takes the current analysis's results off the
// globe (its obstacle group, the flagged points of its cloud, the building
// colours) so that the analysis can run again; the buildings are hidden
// for a count-down of hub events and then get their mask back.
#pragma once

#include "BuildingCountdown.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

class JKRemoveResult : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    JKRemoveResult();

    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using CXCommandHandler::handle;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

private:
    bool m_pendingRemoval = false;
    gizmo::BuildingCountdown m_countdown;
};
