// "372 F_JKMANALYSIS" 净空分析: the clearance analysis of a loaded point
// cloud against the clearance model (the run itself is GizmoCore's
// extractOverLimitPoints and clusterObstacles).
#pragma once

#include <engine/CommandPlugin.h>
#include <scenehub/CommandHandler.h>

class Jkmanalysis : public e3d::CommandPlugin, public CXCommandHandler
{
    Q_OBJECT
public:
    Jkmanalysis();
    void Execute() override;
    void InitInstance() override {}
    void ExitInstance() override {}

signals:
    void sendAddColor(QString name);

private:
    int m_analysisNumber = 1;
};
