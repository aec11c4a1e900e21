// The plug-in's entry: each drawing, measuring and scene object tool is created once,
// filed with the command framework under its key (by its constructor) and
// with the scene hub under its hub name. The tools live as long as the
// module.
#include "BasicTools.h"
#include "CAddModel.h"
#include "CAddSimpleModel.h"
#include "COpenLabel.h"
#include "CWaterPolygon.h"
#include "CreateLabel.h"
#include "MeasureTools.h"
#include "PlotTools.h"

#include <earth/FlatteningLayer.h>
#include <earth/LayerPlugin.h>
#include <engine/EngineExport.h>

#include <osgDB/Registry>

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

// osgEarth's terrain-flattening layer type, known as "flattened_elevation"
// while the plug-in is loaded.
struct FlatteningType
{
    osg::ref_ptr<earth::LayerPlugin> loader =
        new earth::PluginLoader<earth::Util::FlatteningLayer, earth::Util::FlatteningLayerOptions>("flattened_elevation");
    FlatteningType()
    {
        if (osgDB::Registry* registry = osgDB::Registry::instance())
            registry->addReaderWriter(loader.get());
    }
    ~FlatteningType()
    {
        if (osgDB::Registry* registry = osgDB::Registry::instance(false))
            registry->removeReaderWriter(loader.get());
    }
} flatteningType;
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
    DynamicClass("多模型", new CAddModel());
    DynamicClass("模型", new CAddSimpleModel());
    DynamicClass("cmeasuregroundline", new CMeasureGroundLine());
    DynamicClass("添加水体", new CWaterPolygon());
    DynamicClass("打开标注", new COpenLabel());
    DynamicClass("创建标注", new CreateLabel());
}
