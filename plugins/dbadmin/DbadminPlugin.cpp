// Dbadmin's entry: the database and account commands, each registered with
// the scene hub under its display name.
#include "DbadminCommands.h"

#include <engine/EngineExport.h>

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("数据库管理", new CmanageDB());
    DynamicClass("用户管理", new CmanageUser());
}
