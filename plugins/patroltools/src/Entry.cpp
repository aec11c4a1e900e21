// The plug-in's entry: the eleven inspection tools, each filed with the
// command framework under its key (by its constructor) and with the scene
// hub under its registration name. The host creates the inspection context
// first: the undo and redo buttons connect to its anomaly window.
#include "Cdrawpoint.h"
#include "Cdrawspeicalarea.h"
#include "CeditDiff.h"
#include "CeditPolygon.h"
#include "OneShotCommands.h"
#include "UndoRedo.h"

#include <engine/EngineExport.h>

#include <QtGlobal>

// The image resources live as long as the module is loaded.
static void addResources()
{
    Q_INIT_RESOURCE(patroltools);
}

static void removeResources()
{
    Q_CLEANUP_RESOURCE(patroltools);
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
    DynamicClass("计算异常", new CcomputDiff());
    DynamicClass("查看\\编辑异常", new CeditDiff());
    DynamicClass("编辑特殊区域", new CeditPolygon());
    DynamicClass("添加特殊点", new Cdrawpoint());
    DynamicClass("输出报告", new Coutputreport());
    DynamicClass("输出shape", new Coutputshp());
    DynamicClass("参数设置", new CSetPara());
    DynamicClass("参数视图", new CsetViewPoint());
    DynamicClass("撤销", new CUndo());
    DynamicClass("重做", new CRedo());
    DynamicClass("添加特殊面", new Cdrawspeicalarea());
}
