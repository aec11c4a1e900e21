// The plug-in's entry: the flight tools (Tools.h). They live as long as
// the module; Engine's command map and the scene hub's registry hold them.
#include "Tools.h"

#include <engine/EngineExport.h>

ENGINE_PLUGIN_ENTRY void Create()
{
    flightpath::createTools();
}
