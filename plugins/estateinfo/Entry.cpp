// Estateinfo's entry: the building property tool, its oblique-model variant
// and the owner search, each created once, filed with Engine under its key
// (by its constructor) and with the scene hub under its hub name.
#include "src/BuildingInfo.h"
#include "src/BuildingInfo_osgb.h"
#include "src/searchByName.h"

#include <engine/EngineExport.h>

static void addResources()
{
    Q_INIT_RESOURCE(estateinfo);
}

static void removeResources()
{
    Q_CLEANUP_RESOURCE(estateinfo);
}

namespace {
struct Resources
{
    Resources() { addResources(); }
    ~Resources() { removeResources(); }
} resources;
} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    static bool created = false;
    if (created)
        return;
    created = true;
    DynamicClass("房屋信息", new BuildingInfo());
    DynamicClass("不动产信息", new BuildingInfo_osgb());
    DynamicClass("户检索", new searchByName());
}
