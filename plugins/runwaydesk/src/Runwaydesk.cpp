// Runwaydesk's entry: the three airport record tools, each registered with
// the scene hub under its display name.
#include "RunwayTools.h"

#include <engine/EngineExport.h>

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("机场信息录入", new CJichangInformation());
    DynamicClass("跑道信息录入", new CPaodaoInformation());
    DynamicClass("信息检索", new CSearchInformation());
}
