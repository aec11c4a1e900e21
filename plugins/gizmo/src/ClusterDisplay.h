// "374 F_CLUSTERDISPLAY" 显示/隐藏: each activation hides the current
// analysis's obstacle groups, or shows them again (node mask 1).
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

class ClusterDisplay : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    ClusterDisplay();

    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}
};
