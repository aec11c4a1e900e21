/*
 * Gives the area tools common access to the globe, the inspection context and the drawing styles.
 * The accessors look up the viewer or context on each call and pass a null on instead of failing,
 * so callers test what they get. Picking goes through one replaceable function shared by the whole
 * plug-in, while styles are built anew for each caller.
 */
#include "LineworksScene.h"

#include <globe/CXViewer.h>
#include <scenehub/CommandHandler.h>

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/IWindows.h>
#include <patrolcore/InspectionServices.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/PipelineDataSet.h>
#include <patrolcore/StationWindow.h>

#include <earth/GeoData.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/Style.h>

#include <limits>

using namespace earth;

namespace lineworks {

namespace {

// A static inside the function is built on first use, so the slot is ready whichever code asks
// first.
PickFunction& pickSlot()
{
    static PickFunction pick;
    return pick;
}

IDataset* dataset(int type)
{
    IPTRLContext* context = IPTRLContext::Instance();
    IDataManager* data = context ? context->GetDatasetManager() : nullptr;
    return data ? data->GetDataset(type) : nullptr;
}

} // namespace

MapNode* mapNode()
{
    return g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
}

PickFunction setPickFunction(PickFunction pick)
{
    // The old function is handed back so that a caller can restore it later. Setting an empty
    // function brings back the hub's pick.
    PickFunction old = std::move(pickSlot());
    pickSlot() = std::move(pick);
    return old;
}

osg::Vec3d pickWorld(osgViewer::View* view, const osgGA::GUIEventAdapter& event)
{
    if (pickSlot())
        return pickSlot()(view, event);
    return Scenehub::pick(view, event);
}

bool isMiss(const osg::Vec3d& world)
{
    // The hub decides what a miss is, so a replacement pick has to return the hub's no-hit value
    // to report one.
    return Scenehub::isMiss(world);
}

bool toGeographic(osg::Vec3d& point)
{
    MapNode* map = mapNode();
    GeoPoint geo;
    // The conversion goes into a separate GeoPoint, so a failure leaves the caller's point as it
    // was.
    if (!map || !geo.fromWorld(map->getMapSRS(), point))
        return false;
    point = osg::Vec3d(geo.x(), geo.y(), geo.z());
    return true;
}

Symbology::Style areaStyle(const QColor& fill, float opacity, const QColor& border, int width, bool lift)
{
    Symbology::Style s;
    // Colour channels go from 0..255 to 0..1, so 255, 255, 0 becomes 1, 1, 0. The alpha of the
    // QColor is ignored; `opacity` takes its place.
    s.getOrCreate<Symbology::PolygonSymbol>()->fill()->color() =
        Symbology::Color(fill.red() / 255.0f, fill.green() / 255.0f, fill.blue() / 255.0f, opacity);
    Symbology::LineSymbol* line = s.getOrCreate<Symbology::LineSymbol>();
    line->stroke()->color() = Symbology::Color(border.red() / 255.0f, border.green() / 255.0f, border.blue() / 255.0f, 0.65f);
    line->stroke()->width() = float(width);
    line->stroke()->widthUnits() = Units::PIXELS;
    Symbology::AltitudeSymbol* alt = s.getOrCreate<Symbology::AltitudeSymbol>();
    alt->clamping() = Symbology::AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = Symbology::AltitudeSymbol::TECHNIQUE_GPU;
    if (lift)
        alt->verticalOffset() = 0.1;
    Symbology::RenderSymbol* render = s.getOrCreate<Symbology::RenderSymbol>();
    // With the depth test off, terrain drawn earlier can't hide the area.
    render->depthTest() = false;
    render->depthOffset()->minBias() = Distance(100.0);
    return s;
}

Symbology::Style labelStyle()
{
    Symbology::Style s;
    Symbology::TextSymbol* text = s.getOrCreate<Symbology::TextSymbol>();
    text->size() = 15.0f;
    text->font() = "simhei.ttf";
    text->encoding() = Symbology::TextSymbol::ENCODING_UTF8;
    return s;
}

osg::Vec3d boundsCentre(const std::vector<osg::Vec3d>& points)
{
    // No vertices give (0, 0, 0); front() below needs at least one.
    if (points.empty())
        return osg::Vec3d();
    // Starting from a real vertex keeps the origin out of the box. Vertices (0,0,0), (10,0,0) and
    // (10,4,2) give (5,2,1), which is not their average.
    osg::Vec3d lo = points.front(), hi = points.front();
    for (const osg::Vec3d& p : points)
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    return (lo + hi) * 0.5;
}

std::vector<osg::Vec3d> verticesOf(const Symbology::Geometry* geometry)
{
    if (!geometry)
        return {};
    return std::vector<osg::Vec3d>(geometry->begin(), geometry->end());
}

StationWindow* stationWindow()
{
    IPTRLContext* context = IPTRLContext::Instance();
    // The cast also gives null when the context's window is of another type.
    return context ? dynamic_cast<StationWindow*>(context->GetStationWindow()) : nullptr;
}

PipelineDataSet* pipelineData()
{
    return dynamic_cast<PipelineDataSet*>(dataset(PipelineDataSetType));
}

OsgDataSet* sceneData()
{
    return dynamic_cast<OsgDataSet*>(dataset(OsgDataSetType));
}

QWidget* mainWidget()
{
    IPTRLContext* context = IPTRLContext::Instance();
    return context ? context->GetMainWidget() : nullptr;
}

void log(const std::string& text)
{
    IPTRLContext* context = IPTRLContext::Instance();
    // Without a message window the text is dropped silently.
    if (IMsgWindow* window = context ? context->GetMsgWindow() : nullptr)
        window->insetlog(text);
}

int message(QWidget* parent, const QString& text, bool question)
{
    // A plain message has one button, so its result carries no choice; only a question needs its
    // answer checked.
    return ptrl::ShowMessageBox(parent, "提示", text.toStdString(), question ? ptrl::Question : ptrl::Critical,
                                question ? ptrl::OkCancelButtons : ptrl::OkButton);
}

} // namespace lineworks
