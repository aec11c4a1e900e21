// The plug-in's entry: the ten roaming and path tools, each created once,
// filed with the command framework under its key (by its constructor) and
// with the scene hub under its hub name. The path store keeps "road.xml"
// in the host's base folder.
#include "CFlyVisual.h"
#include "CXGeneratePathHandler.h"
#include "CXPathManager.h"
#include "CXPathManagerCommand.h"
#include "EditPathHandler.h"
#include "FollowPathTools.h"
#include "VehicleVisual.h"
#include "ViewLock.h"

#include <engine/EngineExport.h>
#include <framekit/FramekitServices.h>

#include <QDir>

static void addResources()
{
    Q_INIT_RESOURCE(flythrough);
}

static void removeResources()
{
    Q_CLEANUP_RESOURCE(flythrough);
}

namespace {
struct Resources
{
    Resources() { addResources(); }
    ~Resources() { removeResources(); }
} resources;

flythrough::CXPathManager* const store = flythrough::CXPathManager::Instance();
} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    static bool created = false;
    if (created)
        return;
    created = true;
    using namespace flythrough;
    store->setFile(QDir(framekit::baseFolder()).filePath("road.xml"));
    DynamicClass("鼠标漫游", new MouseControl());
    DynamicClass("车行浏览", new VehicleVisual());
    DynamicClass("飞行模式", new CFlyVisual());
    DynamicClass("视点锁定", new STCenterControl());
    DynamicClass("绘制路径", new CXGeneratePathHandler());
    DynamicClass("编辑路径", new EditPathHandler());
    DynamicClass("沿路径飞行", new ViewFollowPath());
    DynamicClass("沿路径反向飞行", new ViewFollowReversePath());
    DynamicClass("结束飞行", new CXPathStopHandler());
    DynamicClass("路径管理", new CXPathManagerCommand());
}
