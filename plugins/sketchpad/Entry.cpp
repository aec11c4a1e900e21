// The plug-in's entry: each drawing and measuring tool is created once,
// filed with the command framework under its key (by its constructor) and
// with the scene hub under its hub name. The tools live as long as the
// module.
#include "BasicTools.h"
#include "MeasureTools.h"
#include "PlotTools.h"

#include <engine/EngineExport.h>

#include <QtGlobal>

static void addResources()
{
    Q_INIT_RESOURCE(sketchpad);
}

static void removeResources()
{
    Q_CLEANUP_RESOURCE(sketchpad);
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
    // A second call (the host loads a plug-in once) must not file the keys twice.
    static bool created = false;
    if (created)
        return;
    created = true;
    using namespace sketchpad;
    // In the order of the tool bar.
    DynamicClass("点", new DrawPoint());
    DynamicClass("折线", new CDrawLine());
    DynamicClass("圆", new DrawCircle());
    DynamicClass("多边形", new DrawPolygon());
    DynamicClass("双箭形", new DrawDoubleArrow());
    DynamicClass("直箭形", new DrawStraightArrow());
    DynamicClass("斜箭形", new DrawDiagonalArrow());
    DynamicClass("聚集区", new DrawGatherPlace());
    DynamicClass("弓形", new DrawGeolune());
    DynamicClass("平行搜索区", new ParallelSearch());
    DynamicClass("扇形搜索区", new SectorSearch());
    DynamicClass("clear", new DrawRemove());
    DynamicClass("measureline", new CMeasureLine());
    DynamicClass("measureheight", new CMeasureHeight());
    DynamicClass("measurespaceline", new CMeasureSpaceLine());
    DynamicClass("measurepoly", new CMeasurePolygon());
    DynamicClass("measureremove", new MeasureRemove());
    DynamicClass("measureangle", new CMeasureAngle());
    DynamicClass("cmeasuregroundline", new CMeasureGroundLine());
}
