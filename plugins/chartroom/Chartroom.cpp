// Chartroom: the thematic map. Create() files the tool "801 p_CREATEMAP"
// and registers its scene handler as "专题地图".
#include "CCreateMap.h"

#include <engine/EngineExport.h>

#include <QtGlobal>

static void initChartroomResources()
{
    Q_INIT_RESOURCE(chartroom);
}

ENGINE_PLUGIN_ENTRY void Create()
{
    initChartroomResources();
    auto* tool = new CCreateMap;
    DynamicClass("专题地图", tool);
}
