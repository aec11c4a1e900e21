// Gizmo's plug-in entry: the clearance model command and the clearance
// analysis command, with their scene hub handlers.
#include "JKMXZBD.h"
#include "Jkmanalysis.h"

#include <engine/EngineExport.h>

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("机场净空计算", new JKMXZBD());
    DynamicClass("净空分析", new Jkmanalysis());
}
