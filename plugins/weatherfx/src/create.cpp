// The plug-in's entry: four point-cloud render modes, snow and rain.
#include "precipitationtools.h"
#include "rendermodetools.h"

#include <engine/EngineExport.h>

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("默认模式", new LRmodeDEF());
    DynamicClass("类别模式", new LRmodeCLA());
    DynamicClass("高程模式", new LRmodeELE());
    DynamicClass("强度模式", new LRmodeINT());
    DynamicClass("雪效", new snowEffect());
    DynamicClass("雨效", new rainEffect());
}
