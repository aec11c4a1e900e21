// Tilesmith: the panel switches, the slicer launcher, TMS to MBTiles and
// back, and the imagery opacity slider. Create() makes them in the tool bar's order and
// registers their scene handlers.
#include "DockTools.h"
#include "MbtilesToTmsTool.h"
#include "SliceLauncher.h"
#include "TerrainOpacity.h"
#include "TmsToMbtilesTool.h"

#include <engine/EngineExport.h>

static void initTilesmithResources()
{
    Q_INIT_RESOURCE(tilesmith);
}

ENGINE_PLUGIN_ENTRY void Create()
{
    initTilesmithResources();
    DynamicClass("ManageDiffWindow", makeManageDiffWindow());
    DynamicClass("ManageImageWindow", makeManageImageWindow());
    DynamicClass("ManageStationWindow", makeManageStationWindow());
    DynamicClass("管线切片", new CPtrlSliceTiles);
    DynamicClass("tmsToMbtiles", new CTmsToMbtiles);
    DynamicClass("mbtilesToTms", new CMbtilesToTms);
    DynamicClass("TerrainOpacity", new TerrainOpacity);
    DynamicClass("ManageWindows", makeManageBasicWindow());
}
