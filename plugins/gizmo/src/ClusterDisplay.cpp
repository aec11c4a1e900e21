/*
 * Flips the visibility of the obstacle groups that analysisGroups finds under the current project
 * name, each by its own node mask.
 */
#include "ClusterDisplay.h"

#include "ObstacleScene.h"

#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>
#include <globe/CXViewer.h>

ClusterDisplay::ClusterDisplay() : e3d::Gizmo("374 F_CLUSTERDISPLAY")
{
    name = "显示/隐藏";
    toolTip = "显示/隐藏";
    commandType = "净空分析";
    icon = QIcon(":/Gizmo/images/start.png");
}

void ClusterDisplay::Active()
{
    e3d::SceneHubLink::Cmd("显示/隐藏");
    setStatbarTip("显示/隐藏：控制障碍物的显示和隐藏");
    if (!g_pCXviewer)
        return;
    const std::string analysis = e3d::IEngineContext::Instance()->GetProjectName().toStdString();
    // A group with mask 0 gets 1 and one with a non-zero mask gets 0.
    for (osg::Group* group : gizmo::analysisGroups(g_pCXviewer->getRoot(), analysis))
        group->setNodeMask(group->getNodeMask() ? 0 : 1);
}

void ClusterDisplay::Deactive()
{
    emit isrun(false);
}
