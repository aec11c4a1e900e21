// Spillmark's entry: the five oilfield commands, each registered with the
// scene hub under its display name.
#include "SpillmarkCommands.h"

#include <engine/EngineExport.h>

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("新建测区", new CnewMeasureArea());
    DynamicClass("删除测区", new CdeleteMeasureArea());
    DynamicClass("管线仿真", new CpipeSimulat());
    DynamicClass("标记特殊点", new Coildrawpoint());
    DynamicClass("标记特殊面", new Coildrawarea());
}
