/*
 * Draws what the inspection windows ask for on the earth: an observation's surface model,
 * orthophoto and anomaly patches, special points and areas, pipelines, buffers and raster files.
 * Requests arrive as rows of the HostUpcalls table, which the constructor adds and the destructor
 * takes away; a handler unpacks the signal's arguments and calls a method or a Specials register.
 * Loaded groups are kept in the object's own maps or, for anomalies and special objects, in the
 * scene dataset's registers, so closing can merely hide them and showing again costs no reload.
 * The extents noted while pictures are loaded are what flights to an observation use later.
 */
#include "hostinspectionscene.h"

#include "drapedimages.h"
#include "hostupcalls.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/KML.h>
#include <patrolcore/KoItems.h>
#include <patrolcore/KoRecords.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/ParaSet.h>
#include <patrolcore/PipelineDataSet.h>

#include <compat/textcodec.h>

#include <earth/EarthManipulator.h>
#include <earth/ElevationQuery.h>
#include <earth/TerrainEngineNode.h>
#include <earth/Feature.h>
#include <earth/FeatureNode.h>
#include <earth/GLUtils.h>
#include <earth/GeoData.h>
#include <earth/ImageOverlay.h>
#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/TileSource.h>
#include <earth/ObjectIndex.h>
#include <earth/PlaceNode.h>
#include <earth/SpatialReference.h>
#include <earth/Style.h>
#include <earth/Viewpoint.h>

#include <osg/ComputeBoundsVisitor>
#include <osgDB/Options>

#include <QFile>
#include <QFileInfo>
#include <QInputDialog>

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <memory>
#include <cmath>

using namespace earth;
using namespace earth::Annotation;

namespace {

const char* const diffGroupName = "diffImageOverlay";

e3d::Console* console()
{
    return e3d::Console::Instance();
}

// Argument i (from 1) of a relayed signal.
template <typename T>
T& arg(void* object, int i)
{
    // Slot 0 of a Qt argument array belongs to the return value, so the signal's first argument is
    // at index 1. The cast is unchecked: T must be exactly the type the signal declares at that
    // position.
    return *static_cast<T*>(static_cast<void**>(object)[i]);
}

OsgDataSet* sceneData()
{
    // Looked up afresh on each call, so no pointer to the dataset is kept here. The result is null
    // when there is no context, no data manager or no dataset of this type, and callers have to
    // test it.
    IPTRLContext* context = IPTRLContext::Instance();
    IDataManager* data = context ? context->GetDatasetManager() : nullptr;
    return data ? dynamic_cast<OsgDataSet*>(data->GetDataset(OsgDataSetType)) : nullptr;
}

std::string dateOf(const Ko_StationItem& obs)
{
    return Ko_Time::ToString(obs.obdata);
}

// The projection text of the observation's station: the long-pipeline
// station table first, then the oilfield one.
std::string projectionOf(Ko_StationItem& obs)
{
    Ko_Station station;
    // A long-pipeline station with an empty projection does not end the search; the oilfield
    // station is still tried. An empty result means that neither gave a text.
    if (obs.GetParent(5, station) && !station.projection.empty())
        return station.projection;
    Ko_OilStation oil;
    if (obs.GetParent(29, oil))
        return oil.projection;
    return std::string();
}

bool fileExists(const std::string& path)
{
    // An empty path and a directory both count as missing.
    return !path.empty() && QFileInfo(QString::fromStdString(compat::NativePath(path))).isFile();
}

osg::ref_ptr<ImageOverlay> overlayOf(MapNode* mapNode, const DrapedImage& d)
{
    // The four corners are set one by one, so a picture that lies turned or skewed in longitude
    // and latitude keeps its shape instead of being stretched over an upright box.
    osg::ref_ptr<ImageOverlay> overlay = new ImageOverlay(mapNode, d.image.get());
    overlay->setCorners(d.lowerLeft, d.lowerRight, d.upperLeft, d.upperRight);
    return overlay;
}

void detach(osg::Node* node)
{
    if (!node)
        return;
    // The reference keeps the node alive when its last parent lets go of it. Without it the loop
    // condition could read a deleted node.
    osg::ref_ptr<osg::Node> keep = node;
    // Each removal shortens the parent list, so parent 0 is a different one on the next turn,
    // until none is left.
    while (node->getNumParents())
        node->getParent(0)->removeChild(node);
}

Symbology::Style drapedStyle(const osg::Vec3f& fill, float opacity, const osg::Vec3f& border, int width)
{
    // The opacity is limited to 0..1 and the border to at least 1 wide, so a record with width 0
    // still gets an outline. Clamping and draping lay the shape on the terrain, which is why the
    // callers can give their points height 0.
    Symbology::Style s;
    s.getOrCreate<Symbology::PolygonSymbol>()->fill()->color() =
        Symbology::Color(fill.x(), fill.y(), fill.z(), std::clamp(opacity, 0.0f, 1.0f));
    s.getOrCreate<Symbology::LineSymbol>()->stroke()->color() = Symbology::Color(border.x(), border.y(), border.z(), 1);
    s.getOrCreate<Symbology::LineSymbol>()->stroke()->width() = float(std::max(width, 1));
    auto* alt = s.getOrCreate<Symbology::AltitudeSymbol>();
    alt->clamping() = Symbology::AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = Symbology::AltitudeSymbol::TECHNIQUE_DRAPE;
    return s;
}

Symbology::Style labelStyle()
{
    Symbology::Style s;
    Symbology::TextSymbol* text = s.getOrCreate<Symbology::TextSymbol>();
    text->size() = 18.0f;
    text->font() = "simhei.ttf";
    text->fill() = Symbology::Color::White;
    return s;
}

// The special objects are laid out as the drawing and editing tools make
// them, so that those tools edit loaded objects too: a group named after the
// kind ("ROIPoint", "ROIArea", "ROIPolygon") holding the place (a point),
// or the draped outline first and then the name (an area).

// A special point: its name at its coordinate.
void addSpecialContent(osg::Group* group, MapNode* mapNode, Special_Point& p)
{
    const SpatialReference* geo = mapNode->getMapSRS()->getGeographicSRS();
    // Height 0 relative to the terrain puts the name on the ground wherever the point lies.
    osg::ref_ptr<PlaceNode> place =
        new PlaceNode(GeoPoint(geo, p.coor.x(), p.coor.y(), 0, ALTMODE_RELATIVE), p.name, labelStyle());
    place->setMapNode(mapNode);
    place->setName(group->getName());
    Registry::objectIndex()->tagNode(place.get(), place.get());
    group->addChild(place);
}

// An area: its outline draped in its colours, and its name.
void addSpecialContent(osg::Group* group, MapNode* mapNode, Special_Area& a)
{
    const SpatialReference* geo = mapNode->getMapSRS()->getGeographicSRS();
    // Fewer than three points make no surface. The area then consists of its name alone, and the
    // label is the group's first child instead of its second.
    if (a.polygon.size() >= 3) {
        osg::ref_ptr<Symbology::Polygon> ring = new Symbology::Polygon();
        for (const osg::Vec3d& p : a.polygon)
            ring->push_back(osg::Vec3d(p.x(), p.y(), 0));
        osg::ref_ptr<FeatureNode> feature = new FeatureNode(
            new Features::Feature(ring.get(), geo,
                                  drapedStyle(a.fillcolor, a.fillopacity, a.bordercolor, a.borderwith)));
        feature->setMapNode(mapNode);
        feature->setName(group->getName());
        Registry::objectIndex()->tagNode(feature.get(), feature.get());
        group->addChild(feature);
    }
    osg::ref_ptr<PlaceNode> label =
        new PlaceNode(GeoPoint(geo, a.coor.x(), a.coor.y(), 0, ALTMODE_RELATIVE), a.name, labelStyle());
    label->setMapNode(mapNode);
    label->setName(group->getName());
    group->addChild(label);
}

// Shows, hides or removes the special objects of one register of the scene
// dataset (points, areas, high-consequence areas), found by record id.
template <typename Record, typename Store>
struct Specials
{
    Store store;       // returns the register's map
    const char* kind;  // the group's name

    osg::Group* find(int id)
    {
        // The register is keyed by the group, not by the record id, so the search walks through it
        // and returns the first entry whose stored record has this id.
        OsgDataSet* ds = sceneData();
        if (!ds)
            return nullptr;
        for (auto& entry : (ds->*store)())
            if (entry.second.id == id)
                return entry.first.get();
        return nullptr;
    }

    void show(MapNode* mapNode, Record& record, const char* what)
    {
        OsgDataSet* ds = sceneData();
        if (!mapNode || !ds) {
            console()->Warning(std::string("没有地球，") + what + "未显示：" + record.name);
            return;
        }
        // A record id already in the register gets its existing group back, with the content built
        // the first time. A new group is built and stored together with a copy of the record,
        // which is what find() compares against afterwards.
        osg::ref_ptr<osg::Group> group = find(record.id);
        if (!group) {
            group = new osg::Group;
            group->setName(kind);
            addSpecialContent(group.get(), mapNode, record);
            (ds->*store)().insert({group, record});
        }
        group->setNodeMask(~0u);
        // A registered group may be out of the scene, since clearAll() detaches such groups but
        // leaves them in the register. The test puts it back in that case and keeps a group that
        // is merely hidden from being added twice.
        if (!mapNode->containsNode(group.get()))
            mapNode->addChild(group.get());
    }

    void close(Record& record, int mode)
    {
        // The local reference holds the group while both the scene and the register give it up.
        osg::ref_ptr<osg::Group> group = find(record.id);
        if (!group)
            return;
        // Mode 1 takes the object out of the scene and forgets it, so the next show() builds it
        // anew. Other modes hide it and keep the register entry.
        if (mode == 1) {
            detach(group.get());
            if (OsgDataSet* ds = sceneData())
                (ds->*store)().erase(group);
        } else {
            group->setNodeMask(0);
        }
    }
};

using PointStore = std::map<GroupRef, Special_Point>& (OsgDataSet::*)();
using AreaStore = std::map<GroupRef, Special_Area>& (OsgDataSet::*)();
using PolygonStore = std::map<GroupRef, Special_Polygon>& (OsgDataSet::*)();

// The store is a pointer to a member function, applied to the dataset found at the time of the
// call. These globals therefore hold no scene data and can exist before the inspection context
// does.
Specials<Special_Point, PointStore> points{&OsgDataSet::getPipePoints, "ROIPoint"};
Specials<Special_Area, AreaStore> areas{&OsgDataSet::getPipeAreas, "ROIArea"};
Specials<Special_Polygon, PolygonStore> polygons{&OsgDataSet::getPipePolygons, "ROIPolygon"};

bool askProjectionWithDialog(const QString& station, QString& projection)
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(
        context ? context->GetMainWindow() : nullptr, QStringLiteral("设置投影信息"),
        QStringLiteral("测站 %1 的投影（EPSG 代码、PROJ 字符串或 WKT）").arg(station), projection, &ok);
    // On cancel the caller's text stays as it was and the result is false. On confirmation the
    // text is trimmed but not checked; setProjection() does the checking.
    if (ok)
        projection = text.trimmed();
    return ok;
}

// The overlay and label of one patch in the observation's registered
// anomaly group: state 1 shows, 0 hides, -2 removes them; other states
// change nothing.
void maskPatch(Ko_StationItem& obs, int index, int state)
{
    // Relies on the layout made by buildDiff(): child 0 holds the overlays, child 1 the labels,
    // and both name their nodes after the patch index. For index 7 and state -2 the node "7" is
    // removed from both holders.
    OsgDataSet* ds = sceneData();
    GroupRef group = ds ? ds->Getdiffgroup(obs) : GroupRef();
    if (!group || group->getNumChildren() < 2 || (state != 0 && state != 1 && state != -2))
        return;
    const std::string name = std::to_string(index);
    for (unsigned c = 0; c < 2; ++c) {
        osg::Group* holder = group->getChild(c)->asGroup();
        for (unsigned i = 0; holder && i < holder->getNumChildren(); ++i) {
            osg::Node* node = holder->getChild(i);
            if (node->getName() != name)
                continue;
            if (state == -2)
                holder->removeChild(i);
            else
                node->setNodeMask(state ? ~0u : 0);
            // Stops at the first match in this holder. After a removal the following children have
            // moved down by one, so the index could not simply be carried on.
            break;
        }
    }
}

// Serves both as the list of layer names that showStationItem() accepts and as the order in which
// "all" loads and adds them.
const std::vector<const char*> layerNames = {"dsm", "dom", "diff"};

} // namespace

HostInspectionScene::HostInspectionScene(MapNode* mapNode, Util::EarthManipulator* manipulator)
    : m_mapNode(mapNode), m_manipulator(manipulator), m_askProjection(askProjectionWithDialog)
{
    addRows();
}

HostInspectionScene::~HostInspectionScene()
{
    // The scene is emptied first, then the rows go. The handlers hold a bare pointer to this
    // object, so none of them may stay in the table once it is gone.
    clearAll();
    for (const std::string& row : m_rows)
        HostUpcalls::instance().removeRow(row);
}

HostInspectionScene::ProjectionAsker HostInspectionScene::setProjectionAsker(ProjectionAsker asker)
{
    ProjectionAsker previous = std::move(m_askProjection);
    // An empty asker brings back the dialog, so m_askProjection can always be called and
    // setProjection() does not test it. The asker replaced is returned so that the caller can
    // restore it.
    m_askProjection = asker ? std::move(asker) : ProjectionAsker(askProjectionWithDialog);
    return previous;
}

void HostInspectionScene::addRows()
{
    HostUpcalls& t = HostUpcalls::instance();
    // Notes the name of each row as it is set, because the destructor removes exactly the names in
    // m_rows. A row set directly on the table would outlive this object.
    auto row = [&](const std::string& command, HostUpcalls::Handler handler) {
        t.setRow(command, std::move(handler));
        m_rows.push_back(command);
    };
    row("msg_ShowStationItem", [this](const std::string&, void* o) {
        showStationItem(arg<Ko_StationItem>(o, 1), arg<std::string>(o, 2));
    });
    row("msg_CloseStationItem", [this](const std::string&, void* o) {
        closeStationItem(arg<Ko_StationItem>(o, 1), arg<std::string>(o, 2), arg<int>(o, 3));
    });
    row("msg_ItemLocation", [this](const std::string&, void* o) { locateItem(arg<Ko_StationItem>(o, 1)); });
    row("msg_nodeLocation", [this](const std::string&, void* o) { locateNode(arg<Ko_BasicNode>(o, 1)); });
    row("msg_SpolygonLocation", [this](const std::string&, void* o) { locateArea(arg<Special_Area>(o, 1)); });
    row("msg_KMZLocation", [this](const std::string&, void* o) {
        Ko_BasicNode& node = arg<Ko_BasicNode>(o, 1);
        // Lines are keyed by type and id together, since records of different types may carry the
        // same id.
        const auto it = m_lines.find({node.type, node.id});
        if (it == m_lines.end()) {
            console()->Warning("管线未显示，无法定位：" + node.name);
            return;
        }
        // The bounds are in world coordinates, so two opposite corners of the box are converted to
        // longitude and latitude. Which of them is further west or south is not known beforehand,
        // hence the min and max in the flight. An invalid box ends the request without a flight.
        osg::ComputeBoundsVisitor bounds;
        it->second->accept(bounds);
        const osg::BoundingBox& box = bounds.getBoundingBox();
        osg::Vec3d a, b;
        const SpatialReference* geo = m_mapNode.valid() ? m_mapNode->getMapSRS()->getGeographicSRS() : nullptr;
        if (!box.valid() || !geo || !geo->transformFromWorld(box.corner(0), a)
            || !geo->transformFromWorld(box.corner(7), b))
            return;
        flyTo(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    });
    row("msg_ShowSpoint", [this](const std::string&, void* o) {
        points.show(m_mapNode.get(), arg<Special_Point>(o, 1), "特殊点");
    });
    row("msg_CloseSpoint", [](const std::string&, void* o) { points.close(arg<Special_Point>(o, 1), arg<int>(o, 2)); });
    row("msg_ShowSArea", [this](const std::string&, void* o) {
        areas.show(m_mapNode.get(), arg<Special_Area>(o, 1), "特殊面");
    });
    row("msg_CloseSArea", [](const std::string&, void* o) { areas.close(arg<Special_Area>(o, 1), arg<int>(o, 2)); });
    row("msg_ShowSpolygon", [this](const std::string&, void* o) {
        polygons.show(m_mapNode.get(), arg<Special_Polygon>(o, 1), "高后果区");
    });
    row("msg_CloseSpolygon", [](const std::string&, void* o) {
        polygons.close(arg<Special_Polygon>(o, 1), arg<int>(o, 2));
    });
    row("msg_ShowKMZ", [this](const std::string&, void* o) {
        Ko_BasicNode& node = arg<Ko_BasicNode>(o, 1);
        const auto key = std::make_pair(node.type, node.id);
        // A line already loaded is just made visible again. Its file is read anew only after
        // msg_CloseKMZ with mode 1 has dropped the group.
        if (m_lines.count(key)) {
            m_lines[key]->setNodeMask(~0u);
            return;
        }
        if (!m_mapNode.valid()) {
            console()->Warning("没有地球，管线未显示：" + node.name);
            return;
        }
        // osgDB finds the reader by the extension in any case ("Line.KML").
        const std::string path = compat::NativePath(node.kmzstr);
        if (node.kmzstr.empty() || !fileExists(path)) {
            console()->Warning("管线文件不存在：" + node.kmzstr);
            return;
        }
        Drivers::KMLOptions_NEW options;
        std::vector<osg::Vec3d> coordinates;
        osg::ref_ptr<osgDB::Options> read = new osgDB::Options;
        // The options carry the bare address of the vector, so it has to stay alive until the load
        // has returned.
        read->setPluginData("pipeLineCoors", &coordinates);
        std::string why;
        osg::ref_ptr<osg::Node> line = KML::load(path, m_mapNode.get(), read.get(), options, &why);
        if (!line) {
            console()->Error("管线文件无法读取：" + node.kmzstr + "（" + why + "）");
            return;
        }
        osg::ref_ptr<osg::Group> group = new osg::Group;
        group->setName(node.name);
        group->addChild(line);
        // A look may have been chosen before the line was ever shown, or before it was closed;
        // setLineLook() keeps it under the same key.
        if (m_lineLooks.count(key))
            applyLineLook(group.get(), m_lineLooks[key]);
        m_mapNode->addChild(group);
        m_lines[key] = group;
    });
    row("msg_SetKMZ", [this](const std::string&, void* o) { setLineLook(arg<Ko_BasicNode>(o, 1)); });
    row("msg_CloseKMZ", [this](const std::string&, void* o) {
        Ko_BasicNode& node = arg<Ko_BasicNode>(o, 1);
        const auto it = m_lines.find({node.type, node.id});
        if (it == m_lines.end())
            return;
        // Mode 1 drops the group but leaves the chosen look in m_lineLooks, so a line that is
        // loaded again appears as before. Other modes hide the group.
        if (arg<int>(o, 2) == 1) {
            detach(it->second.get());
            m_lines.erase(it);
        } else {
            it->second->setNodeMask(0);
        }
    });
    // The long-pipeline window passes a station, the oilfield window the
    // node part of its oilfield station.
    row("msg_SetProj(Ko_Station&)", [this](const std::string&, void* o) { setProjection(arg<Ko_Station>(o, 1)); });
    // Both rows first cast to the type the signal really passed and only then let it convert to
    // the node that setProjection() takes. A void pointer cannot be turned into a base of its
    // object directly.
    row("msg_SetProj(Ko_BasicNode&)", [this](const std::string&, void* o) { setProjection(arg<Ko_BasicNode>(o, 1)); });
    row("msg_ClaerAllOsgData", [this](const std::string&, void*) { clearAll(); });

    // The anomaly table's requests on the shown overlay: one patch or a list.
    for (const char* list : {"std::vector<SdiffData>&", "vector<SdiffData>&"}) {
        // Rows are told apart by the text of the signature, so both spellings of the vector type
        // get a row. The signature is needed because a list and a single patch come under the same
        // signal name.
        row(std::string("msg_DeleteDiff(") + list + ",Ko_StationItem&)", [](const std::string&, void* o) {
            for (SdiffData& p : arg<std::vector<SdiffData>>(o, 1))
                maskPatch(arg<Ko_StationItem>(o, 2), p.index, -2);
        });
        row(std::string("msg_MaskDiff(") + list + ",Ko_StationItem&,int)", [](const std::string&, void* o) {
            for (SdiffData& p : arg<std::vector<SdiffData>>(o, 1))
                maskPatch(arg<Ko_StationItem>(o, 2), p.index, arg<int>(o, 3));
        });
    }
    row("msg_DeleteDiff(SdiffData&,Ko_StationItem&)", [](const std::string&, void* o) {
        maskPatch(arg<Ko_StationItem>(o, 2), arg<SdiffData>(o, 1).index, -2);
    });
    row("msg_MaskDiff(SdiffData&,Ko_StationItem&,int)", [](const std::string&, void* o) {
        maskPatch(arg<Ko_StationItem>(o, 2), arg<SdiffData>(o, 1).index, arg<int>(o, 3));
    });
    // The layer window: raster files as image layers; the network layers
    // and the assist layer have no source here.
    for (const char* kind : {"locallayitem", "jogglayitem"}) {
        // The two kinds of file layer share their handlers. The path is the layer's identity
        // throughout, so showing, deleting and locating must be given the same string.
        row(std::string("msg_show") + kind, [this](const std::string&, void* o) {
            showRaster(arg<QString>(o, 1), arg<bool>(o, 2));
        });
        row(std::string("msg_delete") + kind, [this](const std::string&, void* o) { removeRaster(arg<QString>(o, 1)); });
        row(std::string("msg_Localtion") + kind, [this](const std::string&, void* o) { locateRaster(arg<QString>(o, 1)); });
    }
    // These signals carry their on/off flag as the first argument. Switching off needs no message,
    // as nothing was drawn.
    for (const char* online : {"msg_showonlineimg", "msg_showonlinemap", "msg_showassislay"})
        row(online, [](const std::string& command, void* o) {
            if (arg<bool>(o, 1))
                console()->Warning(std::string(command == "msg_showassislay" ? "辅助图层" : "网络图层") +
                                   "没有数据源，未显示");
        });
    row("msg_deletessislay", [](const std::string&, void*) {});
    row("msg_Analysis", [this](const std::string&, void* o) { showBuffer(arg<Ko_BasicNode>(o, 1), arg<bool>(o, 2)); });
    // The undo and redo tools take the anomaly window's names themselves.
    row("msg_undo", [](const std::string&, void*) {});
    row("msg_redo", [](const std::string&, void*) {});
    row("msg_DiffLocation", [this](const std::string&, void* o) {
        SdiffData& patch = arg<SdiffData>(o, 1);
        std::string why;
        const SpatialReference* station = drapedimages::stationSystem(projectionOf(arg<Ko_StationItem>(o, 2)), &why);
        DrapedImage image;
        // The tests run from left to right, so the station system and the map node are known to
        // exist before patchCorners() uses them. If the station system was found but there is no
        // earth, the reason is still empty and the message supplies its own. The patch need not be
        // drawn for this, since its place is computed from its own data.
        if (!station || !m_mapNode.valid()
            || !drapedimages::patchCorners(patch, station, m_mapNode->getMapSRS()->getGeographicSRS(), image, &why)) {
            console()->Warning("异常 " + std::to_string(patch.index) + " 无法定位：" + (why.empty() ? "没有地球" : why));
            return;
        }
        double w, s, e, n;
        image.bounds(w, s, e, n);
        flyTo(w, s, e, n);
    });
}

namespace {

// The file's corners in longitude and latitude; false when GDAL cannot open
// it or it has no place on the earth.
bool rasterBounds(const QString& path, double& west, double& south, double& east, double& north, std::string* why)
{
    // Errors are reported verbosely so that CPLGetLastErrorMsg() has a text when opening fails.
    // The caller's reason pointer is written without a test and must not be null.
    GDALDatasetUniquePtr ds(GDALDataset::Open(QFile::encodeName(path).constData(), GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR));
    double g[6];
    if (!ds || ds->GetGeoTransform(g) != CE_None || !ds->GetSpatialRef()) {
        *why = ds ? "没有地理参考" : CPLGetLastErrorMsg();
        return false;
    }
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    // Since GDAL 3 this system would otherwise expect latitude first; the traditional order makes
    // x the longitude and y the latitude, as the minima and maxima below assume.
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> toWgs84(
        OGRCreateCoordinateTransformation(ds->GetSpatialRef(), &wgs84));
    if (!toWgs84) {
        *why = CPLGetLastErrorMsg();
        return false;
    }
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    double x[4], y[4];
    // The picture's corners in pixels, going round from the upper left. The affine transform turns
    // them into map coordinates: with g = {500000, 2, 0, 4000000, 0, -2} and 100 by 50 pixels, the
    // corner (100, 50) lands at x = 500200 and y = 3999900.
    const int px[4] = {0, w, w, 0}, py[4] = {0, 0, h, h};
    for (int i = 0; i < 4; ++i) {
        x[i] = g[0] + px[i] * g[1] + py[i] * g[2];
        y[i] = g[3] + px[i] * g[4] + py[i] * g[5];
    }
    if (!toWgs84->Transform(4, x, y)) {
        *why = "坐标无法转换";
        return false;
    }
    // After rotation or reprojection no particular corner is sure to be the westernmost or
    // northernmost, so all four are compared.
    west = *std::min_element(x, x + 4);
    east = *std::max_element(x, x + 4);
    south = *std::min_element(y, y + 4);
    north = *std::max_element(y, y + 4);
    return true;
}

} // namespace

namespace {

// The outline of the area within `radius` metres of a line given in
// longitude and latitude: buffered in the UTM zone of its first point
// (OGR with GEOS) and given back in longitude and latitude.
bool lineBuffer(const std::vector<osg::Vec3d>& line, double radius, std::vector<osg::Vec3d>& outline, std::string* why)
{
    if (line.size() < 2) {
        *why = "管线不足两个点";
        return false;
    }
    // The geometries below keep pointers to these two systems. Being declared first, they are
    // destroyed last.
    OGRSpatialReference geographic, utm;
    geographic.SetWellKnownGeogCS("WGS84");
    geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // UTM zones are 6 degrees wide and start at 180 degrees west: longitude 116.4 gives
    // floor(296.4 / 6) + 1 = 50, thus EPSG 32650 in the north and 32750 in the south. Longitude
    // 180 would give 61 and is held at 60.
    const int zone = std::clamp(int(std::floor((line[0].x() + 180.0) / 6.0)) + 1, 1, 60);
    utm.importFromEPSG((line[0].y() >= 0 ? 32600 : 32700) + zone);
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRLineString path;
    for (const osg::Vec3d& p : line)
        path.addPoint(p.x(), p.y());
    path.assignSpatialReference(&geographic);
    if (path.transformTo(&utm) != OGRERR_NONE) {
        *why = "坐标无法转换";
        return false;
    }
    // The line is in metres by now, so the radius can be used as it is. The 8 is the number of
    // segments for a quarter circle at the rounded ends and bends.
    std::unique_ptr<OGRGeometry> area(path.Buffer(radius, 8));
    // Only a single polygon goes on, because toPolygon() below casts without checking. wkbFlatten
    // ignores a height dimension in the type.
    if (!area || area->IsEmpty() || wkbFlatten(area->getGeometryType()) != wkbPolygon) {
        *why = CPLGetLastErrorMsg();
        return false;
    }
    area->assignSpatialReference(&utm);
    if (area->transformTo(&geographic) != OGRERR_NONE) {
        *why = "坐标无法转换";
        return false;
    }
    // Only the outer ring is taken. Where a line closes on itself and the buffer leaves a hole,
    // the area drawn covers the hole too.
    const OGRLinearRing* ring = area->toPolygon()->getExteriorRing();
    outline.clear();
    for (int i = 0; ring && i < ring->getNumPoints(); ++i)
        outline.emplace_back(ring->getX(i), ring->getY(i), 0.0);
    return outline.size() >= 3;
}

} // namespace

LineLook HostInspectionScene::lineLook(int type, int id) const
{
    // Looked up with find, so asking for a line without a chosen look returns the default and
    // stores nothing.
    const auto found = m_lineLooks.find({type, id});
    return found == m_lineLooks.end() ? LineLook() : found->second;
}

void HostInspectionScene::setLineLook(Ko_BasicNode& node)
{
    if (!m_mapNode.valid()) {
        console()->Warning("没有地球，管线渲染方式未设置：" + node.name);
        return;
    }
    const auto key = std::make_pair(node.type, node.id);
    // The dialog works on a copy that starts from the present look. Cancelling leaves both the
    // stored look and the drawn line as they were.
    LineLook look = lineLook(node.type, node.id);
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    if (!askLineLook(context ? context->GetMainWindow() : nullptr, QString::fromStdString(node.name), look))
        return;
    m_lineLooks[key] = look;
    const auto shown = m_lines.find(key);
    // A line that is loaded, even if hidden, changes at once. Otherwise the look waits in
    // m_lineLooks for msg_ShowKMZ, and the message says so.
    if (shown != m_lines.end())
        applyLineLook(shown->second.get(), look);
    console()->Prompt("管线渲染方式：" + node.name + "，" + colourName(look.colour).toStdString() + "，线宽 " +
                      std::to_string(look.width) + (shown == m_lines.end() ? "（显示时使用）" : ""));
}

void HostInspectionScene::showBuffer(Ko_BasicNode& node, bool shown)
{
    const auto key = std::make_pair(node.type, node.id);
    auto found = m_buffers.find(key);
    // Switching off removes the buffer instead of hiding it, so switching on again computes it
    // with the radius then in force. While it is drawn, a further request to show it changes
    // nothing.
    if (!shown) {
        if (found != m_buffers.end()) {
            detach(found->second.get());
            m_buffers.erase(found);
        }
        return;
    }
    if (found != m_buffers.end() || !m_mapNode.valid()) {
        if (!m_mapNode.valid())
            console()->Warning("没有地球，缓冲分析未显示：" + node.name);
        return;
    }
    ParaSet* para = ParaSet::Current();
    // Without project parameters the radius is 100 metres.
    const double radius = para ? double(para->para.bufferValue) : 100.0;
    std::vector<osg::Vec3d> outline;
    std::string why;
    // The radius is tested first, so no buffering is tried with zero or less, and the message can
    // tell that case from a reason given by lineBuffer().
    if (radius <= 0 || !lineBuffer(node.GetKmzData(), radius, outline, &why)) {
        console()->Warning("缓冲分析无法进行：" + node.name + "：" + (radius <= 0 ? "缓冲区半径为 0" : why));
        return;
    }
    osg::ref_ptr<Symbology::Polygon> ring = new Symbology::Polygon();
    for (const osg::Vec3d& p : outline)
        ring->push_back(p);
    osg::ref_ptr<FeatureNode> feature = new FeatureNode(
        new Features::Feature(ring.get(), m_mapNode->getMapSRS()->getGeographicSRS(),
                              drapedStyle(osg::Vec3f(1.0f, 0.85f, 0.0f), 0.35f, osg::Vec3f(1.0f, 0.6f, 0.0f), 2)));
    feature->setMapNode(m_mapNode.get());
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->setName(node.name + " 缓冲区");
    group->addChild(feature);
    m_mapNode->addChild(group);
    m_buffers[key] = group;
    console()->Prompt("缓冲分析：" + node.name + "，半径 " + std::to_string(int(radius)) + " 米");
}

bool HostInspectionScene::showRaster(const QString& path, bool shown)
{
    Map* map = m_mapNode.valid() ? m_mapNode->getMap() : nullptr;
    if (!map) {
        if (shown)
            console()->Warning("没有地球，图层未显示：" + path.toStdString());
        return false;
    }
    const std::string name = path.toStdString();
    // The path serves as the layer's name. A layer already on the map is switched on or off and
    // its file is not opened again.
    if (Layer* layer = map->getLayerByName(name)) {
        layer->setVisible(shown);
        return true;
    }
    if (!shown)
        return true;
    // The bounds themselves are not used here. The call makes sure that GDAL can open the file and
    // place it on the earth before a layer is added, and gives the reason if not.
    double w, s, e, n;
    std::string why;
    if (!rasterBounds(path, w, s, e, n, &why)) {
        console()->Warning("图层无法显示：" + name + "：" + why);
        return false;
    }
    Drivers::GDALOptions gdal;
    gdal.url(QFile::encodeName(path).toStdString());
    map->addLayer(new ImageLayer(name, gdal));
    return true;
}

void HostInspectionScene::removeRaster(const QString& path)
{
    Map* map = m_mapNode.valid() ? m_mapNode->getMap() : nullptr;
    if (Layer* layer = map ? map->getLayerByName(path.toStdString()) : nullptr)
        map->removeLayer(layer);
}

void HostInspectionScene::locateRaster(const QString& path)
{
    // The extent comes from the file, not from the map, so a raster that is not shown can be
    // located as well.
    double w, s, e, n;
    std::string why;
    if (rasterBounds(path, w, s, e, n, &why))
        flyTo(w, s, e, n);
    else
        console()->Warning("图层无法定位：" + path.toStdString() + "：" + why);
}

osg::Group* HostInspectionScene::layer(int observation, const std::string& name) const
{
    // Anomaly groups live in the scene dataset's register, the other two kinds in m_layers. The
    // pointer returned owns nothing: a caller that is about to remove the group must take a
    // reference first, as closeStationItem() does. Parameters called layer hide this method, hence
    // the calls through this.
    if (name == "diff") {
        Ko_StationItem key;
        key.id = observation;
        OsgDataSet* ds = sceneData();
        return ds ? ds->Getdiffgroup(key).get() : nullptr;  // the register keeps it alive
    }
    const auto it = m_layers.find({observation, name});
    return it == m_layers.end() ? nullptr : it->second.get();
}

void HostInspectionScene::showStationItem(Ko_StationItem& obs, const std::string& layer)
{
    // A layer that cannot be shown gives its own warning and does not keep the following ones from
    // being tried.
    if (layer == "all") {
        for (const char* name : layerNames)
            showLayer(obs, name);
        return;
    }
    if (std::find(layerNames.begin(), layerNames.end(), layer) == layerNames.end()) {
        console()->Warning("未知的观测图层：" + layer);
        return;
    }
    showLayer(obs, layer);
}

bool HostInspectionScene::showLayer(Ko_StationItem& obs, const std::string& layer)
{
    const std::string title = "观测 " + dateOf(obs) + " 的" + (layer == "dsm" ? "DSM" : layer == "dom" ? "DOM" : "异常");
    if (!m_mapNode.valid()) {
        console()->Warning("没有地球，" + title + "未显示");
        return false;
    }
    // Shown before: shown again.
    if (osg::Group* shown = this->layer(obs.id, layer)) {
        // Before any check of projection or files, so a layer once loaded comes back even if its
        // file has gone since. An anomaly group that clearAll() detached is still registered and
        // is added to the earth again here.
        shown->setNodeMask(~0u);
        if (!m_mapNode->containsNode(shown))
            m_mapNode->addChild(shown);
        return true;
    }
    std::string why;
    const std::string projection = projectionOf(obs);
    const SpatialReference* station = drapedimages::stationSystem(projection, &why);
    if (!station) {
        console()->Warning(title + "未显示：" + why);
        return false;
    }
    const SpatialReference* geo = m_mapNode->getMapSRS()->getGeographicSRS();
    osg::ref_ptr<osg::Group> group;
    if (layer == "diff") {
        // the caller's record stays as it was; the register keeps the loaded copy
        Ko_StationItem loaded = obs;
        group = buildDiff(loaded, station);
        if (!group)
            return false;
        // The key is itself a map from observation id to group. That is why closeStationItem()
        // looks for the id with count() and clearAll() runs through the key's entries.
        if (OsgDataSet* ds = sceneData())
            ds->addDiffMap(DiffKey{{obs.id, group}}, loaded);
    } else {
        const std::string& path = layer == "dsm" ? obs.dsm.path : obs.dom.path;
        if (!fileExists(path)) {
            console()->Warning(title + "未显示：文件不存在：" + path);
            return false;
        }
        DrapedImage image;
        const bool ok = layer == "dsm" ? drapedimages::surfaceModel(path, station, geo, image, &why)
                                       : drapedimages::orthophoto(path, station, geo, image, &why);
        if (!ok) {
            console()->Warning(title + "未显示：" + why);
            return false;
        }
        // Done only once the picture has loaded, so a failed layer leaves no extent for
        // locateItem() to fly to.
        keepExtent(obs.id, image);
        group = new osg::Group;
        group->setName(layer + ":" + std::to_string(obs.id));
        osg::ref_ptr<ImageOverlay> overlay = overlayOf(m_mapNode.get(), image);
        overlay->setName(group->getName());
        Registry::objectIndex()->tagNode(overlay.get(), overlay.get());
        group->addChild(overlay);
        m_layers[{obs.id, layer}] = group;
    }
    m_mapNode->addChild(group);
    return true;
}

osg::ref_ptr<osg::Group> HostInspectionScene::buildDiff(Ko_StationItem& obs, const SpatialReference* station)
{
    const std::string title = "观测 " + dateOf(obs) + " 的异常未显示：";
    if (!fileExists(obs.diff.diffpath)) {
        console()->Warning(title + "文件不存在：" + obs.diff.diffpath);
        return nullptr;
    }
    if (!fileExists(obs.diff.classdiffpath)) {
        console()->Warning(title + "文件不存在：" + obs.diff.classdiffpath);
        return nullptr;
    }
    // The record is filled from the class file first, then coloured, and only then are the patches
    // turned into images. Both steps change the record, which is why showLayer() passes a copy.
    if (!obs.readclassfi()) {
        console()->Warning(title + "异常文件无法读取：" + obs.diff.classdiffpath);
        return nullptr;
    }
    obs.diff.ComputDiffcolor();
    const SpatialReference* geo = m_mapNode->getMapSRS()->getGeographicSRS();
    ParaSet* para = ParaSet::Current();

    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->setName(diffGroupName);
    // The order of the children is fixed: maskPatch() takes child 0 as the overlays and child 1 as
    // the labels. The third group starts empty.
    osg::ref_ptr<osg::Group> overlays = new osg::Group, labels = new osg::Group, extra = new osg::Group;
    group->addChild(overlays);
    group->addChild(labels);
    group->addChild(extra);
    // This mask governs the labels as a whole, while each label has its own mask below; a label is
    // seen only when both let it through. Without project parameters the labels are hidden.
    labels->setNodeMask(para && para->para.showLable ? 1 : 0);
    int failed = 0;
    for (SdiffData& patch : obs.diff.diffdatas) {
        // Patches marked invalid are passed over silently and do not count as failed.
        if (!patch.valid)
            continue;
        DrapedImage image;
        std::string why;
        if (!drapedimages::anomalyPatch(patch, station, geo, image, &why)) {
            ++failed;
            continue;
        }
        keepExtent(obs.id, image);
        const std::string name = std::to_string(patch.index);
        osg::ref_ptr<ImageOverlay> overlay = overlayOf(m_mapNode.get(), image);
        overlay->setName(name);
        overlay->setNodeMask(patch.shown ? ~0u : 0);
        Registry::objectIndex()->tagNode(overlay.get(), overlay.get());
        overlays->addChild(overlay);
        osg::Vec3d centre;
        // If the centre cannot be converted, the label goes to the lower left corner of the
        // picture, so that it still stands at its patch.
        if (!station->transform(osg::Vec3d(patch.center[0], patch.center[1], 0), geo, centre))
            centre.set(image.lowerLeft.x(), image.lowerLeft.y(), 0);
        osg::ref_ptr<PlaceNode> label =
            new PlaceNode(GeoPoint(geo, centre.x(), centre.y(), 0, ALTMODE_RELATIVE), name, labelStyle());
        label->setMapNode(m_mapNode.get());
        label->setName(name);
        label->setNodeMask(patch.shown ? ~0u : 0);
        labels->addChild(label);
    }
    // One message for all failures instead of one for each patch. The group is returned
    // regardless: of 40 patches with 3 failures, 37 are drawn.
    if (failed)
        console()->Warning("观测 " + dateOf(obs) + " 有 " + std::to_string(failed) + " 个异常无法显示");
    return group;
}

void HostInspectionScene::closeStationItem(Ko_StationItem& obs, const std::string& layer, int mode)
{
    if (layer == "all") {
        for (const char* name : layerNames)
            closeStationItem(obs, name, mode);
        return;
    }
    // Holds the group through the detaching and the erasing below, which may give up the last
    // other references to it.
    osg::ref_ptr<osg::Group> group = this->layer(obs.id, layer);
    if (!group)
        return;
    // Hiding keeps the group registered and its extent known, so it can still be located and shown
    // again without loading.
    if (mode != 1) {
        group->setNodeMask(0);
        return;
    }
    detach(group.get());
    if (layer == "diff") {
        if (OsgDataSet* ds = sceneData()) {
            DiffMap& map = ds->getDiffMap();
            // Erasing invalidates the iterator, so the loop goes on from the one that erase()
            // returns and steps forward only past entries that stay.
            for (auto it = map.begin(); it != map.end();)
                it = it->first.count(obs.id) ? map.erase(it) : std::next(it);
        }
    } else {
        m_layers.erase({obs.id, layer});
    }
    // The extent goes when none of the three layers is left. Hidden layers still count: with the
    // DSM removed and the DOM hidden the extent remains, and it is not narrowed to the DOM.
    bool drawn = false;
    for (const char* name : layerNames)
        drawn = drawn || this->layer(obs.id, name);
    if (!drawn)
        m_extents.erase(obs.id);
}

void HostInspectionScene::keepExtent(int observation, const DrapedImage& image)
{
    std::array<double, 4> e;
    image.bounds(e[0], e[1], e[2], e[3]);
    // The extent grows to cover each picture loaded: a DSM from 116.0 to 116.2 and a DOM from
    // 116.1 to 116.3 give 116.0 to 116.3. In the array the order is west, south, east, north.
    const auto it = m_extents.find(observation);
    if (it != m_extents.end()) {
        e[0] = std::min(e[0], it->second[0]);
        e[1] = std::min(e[1], it->second[1]);
        e[2] = std::max(e[2], it->second[2]);
        e[3] = std::max(e[3], it->second[3]);
    }
    m_extents[observation] = e;
}

void HostInspectionScene::flyTo(double west, double south, double east, double north)
{
    if (!m_manipulator.valid() || !m_mapNode.valid()) {
        console()->Warning("没有地球，无法定位");
        return;
    }
    const double lon = (west + east) / 2, lat = (south + north) / 2;
    // The range shows the whole extent, a few hundred metres at least.
    const double metresPerDegree = 111320.0;
    // A degree of longitude shrinks with the cosine of the latitude. For 0.01 by 0.01 degrees at
    // latitude 60 the width is about 557 m and the height 1113 m, so the range is 1.6 * 1113,
    // about 1781 m. A single point has no size and gets the 300 m.
    const double width = (east - west) * metresPerDegree * std::cos(osg::DegreesToRadians(lat));
    const double height = (north - south) * metresPerDegree;
    const double range = std::max(300.0, 1.6 * std::max(width, height));
    // The focus on the ground: the elevation data's height there, or the
    // drawn surface's where that is higher (coarse tiles), so the eye stays
    // above the terrain.
    double ground = 0;
    ElevationQuery query(m_mapNode->getMap());
    const float h =
        query.getElevation(GeoPoint(m_mapNode->getMapSRS()->getGeographicSRS(), lon, lat, 0, ALTMODE_ABSOLUTE));
    // Without usable elevation data the ground stays at 0 until the drawn surface is asked. With
    // 50 m from the data and 62 m drawn, the focus is at 62 m.
    if (h != NO_DATA_VALUE && std::isfinite(h))
        ground = h;
    double drawn = 0;
    if (TerrainEngineNode* terrain = m_mapNode->getTerrainEngine())
        if (terrain->getHeight(lon, lat, drawn))
            ground = std::max(ground, drawn);
    // North is up and the pitch of -89 degrees looks almost straight down.
    m_manipulator->setViewpoint(Viewpoint("", lon, lat, ground, 0, -89, range), m_flightSeconds);
}

void HostInspectionScene::locateItem(Ko_StationItem& obs)
{
    // Works from the extents noted at loading, so an observation none of whose pictures has been
    // loaded cannot be located, while one whose layers are hidden can.
    const auto it = m_extents.find(obs.id);
    if (it == m_extents.end()) {
        console()->Warning("观测 " + dateOf(obs) + " 未显示，无法定位");
        return;
    }
    flyTo(it->second[0], it->second[1], it->second[2], it->second[3]);
}

void HostInspectionScene::locateNode(Ko_BasicNode& node)
{
    // A point is passed as an extent without size, which flyTo() answers with its smallest range.
    flyTo(node.coor.x(), node.coor.y(), node.coor.x(), node.coor.y());
}

void HostInspectionScene::locateArea(Special_Area& area)
{
    if (area.polygon.empty()) {
        locateNode(area);
        return;
    }
    // The limits start reversed, so the first point sets all four and later ones widen them.
    double w = 180, s = 90, e = -180, n = -90;
    for (const osg::Vec3d& p : area.polygon) {
        w = std::min(w, p.x());
        e = std::max(e, p.x());
        s = std::min(s, p.y());
        n = std::max(n, p.y());
    }
    flyTo(w, s, e, n);
}

void HostInspectionScene::setProjection(Ko_BasicNode& node)
{
    PipelineDataSet* db = PipelineDataSet::Current();
    if (!db || !db->GetConncetDBState(1)) {
        console()->Warning("没有打开的巡检工程，无法设置投影信息");
        return;
    }
    // Type 29 is looked up as an oilfield station and any other type as a long-pipeline station,
    // the same two codes that projectionOf() asks for.
    const int code = node.type == 29 ? 29 : 5;
    Ko_StationBase station;
    // The station is read from the database by its id, so the update below writes back the stored
    // record with a new projection, not whatever the window's node holds.
    if (!db->QueryNode("where id=" + std::to_string(node.id), code, station)) {
        console()->Warning("测站不存在：" + node.name);
        return;
    }
    QString text = QString::fromStdString(station.projection);
    if (!m_askProjection(QString::fromStdString(station.name), text))
        return;
    std::string why;
    // The text must yield a usable coordinate system before it is saved; otherwise the station
    // keeps its old one. Layers already loaded stay where they are, since showLayer() does not
    // project them again.
    if (!drapedimages::stationSystem(text.toStdString(), &why)) {
        console()->Warning("投影信息未设置：" + why);
        return;
    }
    station.projection = text.toStdString();
    if (!db->UpdateNode(station, code)) {
        console()->Error("测站 " + station.name + " 的投影信息保存失败");
        return;
    }
    console()->Prompt("测站 " + station.name + " 的投影信息已设置");
}

void HostInspectionScene::clearAll()
{
    // Detaching comes before clearing, because the maps are the only way here to reach the groups.
    // Raster layers belong to the map and are not touched.
    for (auto& entry : m_layers)
        detach(entry.second.get());
    m_layers.clear();
    for (auto& entry : m_lines)
        detach(entry.second.get());
    m_lines.clear();
    m_lineLooks.clear(); // the next project's ids name other lines
    for (auto& entry : m_buffers)
        detach(entry.second.get());
    m_buffers.clear();
    m_extents.clear();
    // What the register holds leaves the scene; the windows empty it.
    if (OsgDataSet* ds = sceneData()) {
        // The groups are in the keys, and for anomalies one key may hold several. The entries
        // stay, so a later request to show one of these objects finds its group and adds it to the
        // earth again.
        for (auto& entry : ds->getDiffMap())
            for (auto& group : entry.first)
                detach(group.second.get());
        for (auto& entry : ds->getPipePoints())
            detach(entry.first.get());
        for (auto& entry : ds->getPipeAreas())
            detach(entry.first.get());
        for (auto& entry : ds->getPipePolygons())
            detach(entry.first.get());
    }
}
