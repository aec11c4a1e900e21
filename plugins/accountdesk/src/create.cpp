// The plug-in's entry: the two tools, each filed in the command map under
// its key and with the scene hub under its display name.
#include "accounttools.h"

#include <engine/EngineExport.h>

ENGINE_PLUGIN_ENTRY void Create()
{
    auto* manage = new CManageUsers();
    DynamicClass("用户管理", manage);
    auto* personal = new CPersonalInfomation();
    DynamicClass("个人信息", personal);
}
