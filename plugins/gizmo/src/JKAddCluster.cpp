/*
 * Only announces the command and emits sendaddrow; JKClusterForm connects to that signal, stores
 * the row and starts the drawing.
 */
#include "JKAddCluster.h"

#include <engine/SceneHubLink.h>

JKAddCluster::JKAddCluster() : e3d::Gizmo("377 F_JKADDCLUSTER")
{
    name = "增加";
    toolTip = "增加";
    commandType = "净空分析";
    icon = QIcon(":/Gizmo/images/addcluster.png");
}

void JKAddCluster::Active()
{
    e3d::SceneHubLink::Cmd("增加");
    setStatbarTip("添加障碍物：左键开始绘制，自动捕捉点云，右键结束");
    emit sendaddrow();
}

void JKAddCluster::Deactive()
{
    emit isrun(false);
}
