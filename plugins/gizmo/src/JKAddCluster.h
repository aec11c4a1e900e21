// "377 F_JKADDCLUSTER" 增加: asks the obstacle table for a new row and a
// drawing of the obstacle's outline on the globe.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

class JKAddCluster : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    JKAddCluster();

    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}

signals:
    void sendaddrow();
};
