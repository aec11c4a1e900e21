// The plug-in's entry: the help and version-notes tools.
#include "helptools.h"

#include <engine/EngineExport.h>

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("帮助", new CHelp());
    DynamicClass("版本号及更新日志", new CAboutThisVersion());
}
