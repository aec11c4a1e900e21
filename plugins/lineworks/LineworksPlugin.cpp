// Lineworks' entry: the two pipeline commands and the two high-consequence
// area tools, each registered with the scene hub under its display name.
#include "Cedit_Polygon.h"
#include "Clonglinedrawpolygon.h"
#include "PipelineCommands.h"

#include <engine/EngineExport.h>

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("新建管段", new Cnewpipeline());
    DynamicClass("删除管段", new Cdeletepipeline());
    DynamicClass("添加高后果区", new Clonglinedrawpolygon());
    DynamicClass("编辑高后果区", new Cedit_Polygon());
}
