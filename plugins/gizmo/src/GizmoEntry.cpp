// Gizmo's plug-in entry: the seven clearance and obstacle commands, each
// registered with the scene hub under its name.
#include "ClusterDisplay.h"
#include "JKAddCluster.h"
#include "JKCheckCluster.h"
#include "JKDeleteCluster.h"
#include "JKMXZBD.h"
#include "JKRemoveResult.h"
#include "Jkmanalysis.h"

#include <engine/EngineExport.h>

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("机场净空计算", new JKMXZBD());
    DynamicClass("净空分析", new Jkmanalysis());
    DynamicClass("显示/隐藏", new ClusterDisplay());
    DynamicClass("清空", new JKRemoveResult());
    DynamicClass("查询", new JKCheckCluster());
    DynamicClass("删除", new JKDeleteCluster());
    DynamicClass("增加", new JKAddCluster());
}
