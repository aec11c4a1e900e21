// The Sightline plug-in: the eight terrain analyses of the globe, six model
// tools and the three bookmark tools. Create() builds each tool once (the
// engine files it under its key and owns it) and registers the scene side of
// the analyses and model tools with the hub under their hub names. The
// bookmark tools keep no scene handler of the hub's; the viewpoint handler
// their list moves the view with is registered beside them, since a host
// cannot make one of this library's classes itself. The model deletion tool
// is built by no entry here.
#include "bookmarks/CAdd3DViewportBookmark.h"
#include "bookmarks/CBookmarkManager.h"
#include "bookmarks/CViewportBookmark.h"
#include "core/AreaHide.h"
#include "paging/HubControls.h"
#include "tools/CBuffer.h"
#include "tools/CLocation.h"
#include "tools/CLocationByModelName.h"
#include "tools/CModelAdjustment.h"
#include "tools/CQueryModelInfo.h"
#include "tools/CSetting3DView.h"
#include "tools/CTerrainProfile.h"
#include "tools/FixedPointView.h"
#include "tools/HideAll.h"
#include "tools/HeightControlAnalysis.h"
#include "tools/JHidePCBuilding.h"
#include "tools/JHideRegionalBuilding.h"
#include "tools/JUnHideModel.h"
#include "tools/SightScopeAnalysis.h"
#include "tools/TianWaFangHandler.h"
#include "tools/VisibilityAnalysis.h"
#include "tools/WaterCoverHandler.h"

#include <engine/EngineExport.h>

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource's initialiser where it stands: at
// global scope with C++ linkage, not inside the C entry point.
static void initSightlineResources()
{
    Q_INIT_RESOURCE(sightline);
}

namespace {

template <class Tool> void build(const char* hubName)
{
    auto* tool = new Tool;
    DynamicClass(hubName, tool);
}

// Load-time registrations, before Create: the hidden-building group, a
// second pick demolition under "拆除现状" (its command-map entry is replaced
// by Create's) and the two area demolition handlers. Never destroyed.
[[maybe_unused]] const bool hiddenGroupMade = sightline::hiddenBuildingGroup().valid();
DynamicClass registerSecondHideAll("拆除现状", new sightline::HideAll);
DynamicClass registerRegionalHide("按范围拆除现状", new sightline::JHideRegionalBuilding);
DynamicClass registerPlanningHide("按规划条件拆除现状", new sightline::JHidePCBuilding);
// The plug-in's two hub controls.
[[maybe_unused]] CXControl* const commonCtrl = sightline::CXCommonCtrl::instance();
[[maybe_unused]] CXControl* const loadCtrl = sightline::CXLoadCtrl::instance();

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    initSightlineResources();
    build<sightline::CBuffer>("缓冲区分析");
    build<sightline::CTerrainProfile>("剖面线分析");
    build<sightline::WaterCoverHandler>("水淹计算");
    build<sightline::TianWaFangHandler>("填挖方计算");
    build<sightline::VisibilityAnalysis>("通视分析");
    build<sightline::SightScopeAnalysis>("视域分析");
    build<sightline::FixedPointView>("定点观察");
    build<sightline::HeightControlAnalysis>("控高分析");
    build<sightline::CModelAdjustment>("模型调整");
    build<sightline::HideAll>("点选拆除");
    build<sightline::JUnHideModel>("显示模型");
    build<sightline::CQueryModelInfo>("模型查询");
    build<sightline::CLocationByModelName>("模型定位");
    build<sightline::CLocation>("视点定位");
    // The add tool first: the list links itself to an add tool that exists.
    new sightline::CAdd3DViewportBookmark;
    new sightline::CBookmarkManager;
    new sightline::CViewportBookmark;
    // The list's buttons push "设置三维视点:..."; without a receiver they
    // would move nothing.
    DynamicClass("设置三维视点", new sightline::CSetting3DView);
}
