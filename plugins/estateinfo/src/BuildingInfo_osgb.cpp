/*
 * Builds simple building models from two feature files and lets the user pick a building and light
 * up its storeys. The first event handled loads the files: each footprint becomes a coloured shell
 * under child 0 of the viewer's property group and a five-storey group under child 1, and each
 * room outline is repeated on the storeys of its building. Shells and storey groups are tied
 * together by name, which pickShell uses to find the storeys that hoverFloor may colour. Vertices
 * are stored as offsets from one anchor, which the matrices of both children add back.
 */
#include "BuildingInfo_osgb.h"

#include "BuildingInfo.h"
#include "EstateScene.h"

#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>
#include <framekit/myMessageBox.h>
#include <globe/CXViewer.h>

#include <earth/Feature.h>
#include <earth/FeatureSource.h>
#include <earth/GeoData.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/Progress.h>
#include <earth/SpatialReference.h>
#include <earth/VirtualProgram.h>

#include <osg/Geode>
#include <osgViewer/View>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTimer>

namespace {

const osg::Vec4 kShellColour(1, 0, 0, 0.5f);
const osg::Vec4 kSelectedColour(1, 1, 0, 0.5f);

osg::Material* material(const osg::Vec4& diffuse)
{
    auto* m = new osg::Material;
    // With colour mode OFF the diffuse set here counts, not the vertex colours.
    m->setColorMode(osg::Material::OFF);
    m->setDiffuse(osg::Material::FRONT_AND_BACK, diffuse);
    return m;
}

// Changes the existing material in place. This recolours one shell alone because each shell was
// given its own material when it was built; a node without one is left as it is.
void setShellColour(osg::Node* shell, const osg::Vec4& diffuse)
{
    osg::StateSet* ss = shell ? shell->getStateSet() : nullptr;
    if (auto* m = ss ? dynamic_cast<osg::Material*>(ss->getAttribute(osg::StateAttribute::MATERIAL)) : nullptr)
        m->setDiffuse(osg::Material::FRONT_AND_BACK, diffuse);
}

// Text that does not parse as a number counts as 0, so a building with an unreadable "elemin"
// stands at height 0.
float number(const earth::Features::Feature* f, const char* name)
{
    bool ok = false;
    const float v = QString::fromStdString(f->getString(name)).toFloat(&ok);
    return ok ? v : 0.0f;
}

// Returns null both when no source can be made and when it does not open; callers test the source
// before asking for its profile.
osg::ref_ptr<earth::Features::FeatureSource> openSource(const std::string& name, const std::string& file)
{
    earth::Drivers::OGRFeatureOptions options;
    options.name() = name;
    options.url() = file;
    options.buildSpatialIndex() = true;
    options.openWrite() = true;
    osg::ref_ptr<earth::Features::FeatureSource> source = earth::Features::FeatureSourceFactory::create(options);
    if (!source.valid() || source->open().isError())
        return nullptr;
    return source;
}

// Corners in file coordinates at height z, as offsets from the anchor.
std::vector<osg::Vec3f> ring(const earth::SpatialReference* fileSrs, const earth::SpatialReference* ecef,
                             const std::vector<osg::Vec3d>& corners, const std::vector<double>& z,
                             const osg::Vec3d& anchor)
{
    std::vector<osg::Vec3f> out;
    for (size_t i = 0; i < corners.size(); ++i) {
        // z needs one height per corner, in the same order.
        earth::GeoPoint p(fileSrs, corners[i].x(), corners[i].y(), z[i], earth::ALTMODE_ABSOLUTE);
        earth::GeoPoint w;
        p.transform(ecef, w);
        // The subtraction is done in double before narrowing. Earth-centred coordinates run to
        // millions of metres, where neighbouring floats lie up to half a metre apart; offsets from
        // a nearby anchor keep the detail.
        out.push_back(osg::Vec3f(w.vec3d() - anchor));
    }
    return out;
}

std::vector<double> levels(size_t n, double z)
{
    return std::vector<double>(n, z);
}

} // namespace

// Adds two shader functions to the node: the vertex one passes on the texture coordinates of unit
// 0, and the fragment one replaces the colour computed so far with the texture sample, so earlier
// colouring does not show.
void installTestPlaneProgram(osg::Node* node)
{
    if (!node)
        return;
    osg::StateSet* ss = node->getOrCreateStateSet();
    auto* vp = new earth::VirtualProgram(0xffffffffu);
    // gl_Position as the composed main declares it (one stage, one qualifier)
    vp->setFunction("mytestplane",
                    "#version 330 compatibility\n"
                    "invariant gl_Position;\n"
                    "void mytestplane(inout vec4 vertex) { gl_TexCoord[0] = gl_MultiTexCoord0; }\n",
                    earth::ShaderComp::LOCATION_VERTEX_VIEW, 1.0f);
    vp->setFunction("testfrag",
                    "#version 330 compatibility\n"
                    "uniform sampler2D baseTexturepum;\n"
                    "void testfrag(inout vec4 color) { color = texture2D(baseTexturepum, gl_TexCoord[0].st); }\n",
                    earth::ShaderComp::LOCATION_FRAGMENT_LIGHTING, 1.0f);
    ss->setAttributeAndModes(vp, osg::StateAttribute::ON);
    // The sampler reads texture unit 0, matching the coordinates the vertex function passes on.
    ss->addUniform(new osg::Uniform("baseTexturepum", 0), osg::StateAttribute::ON);
}

BuildingInfo_osgb::BuildingInfo_osgb() : e3d::Gizmo("802 p_BuildingInfo_osgb")
{
    // An empty variable counts as unset; the default is relative, so it is looked up in the
    // working folder.
    const QByteArray folder = qgetenv("ESTATEINFO_FOOTPRINTS");
    m_footprints = folder.isEmpty() ? std::string("testroom") : folder.toStdString();
    name = "不动产信息";
    toolTip = "不动产信息";
    commandType = "不动产";
    icon = QIcon(":/Estateinfo/images/house.png");
}

void BuildingInfo_osgb::Active()
{
    e3d::SceneHubLink::Cmd("不动产信息");
}

void BuildingInfo_osgb::Deactive()
{
    emit isrun(false);
}

// Works in two passes, buildings first and then rooms, because rooms are hung into storeys that
// the first pass creates. False does not mean that nothing was built: when only the room file is
// missing or unreadable, the shells are already in the scene.
bool BuildingInfo_osgb::extrudeBuildingsAndRooms(const std::string& buildingFile, const std::string& roomFile)
{
    const std::string wallPath = m_textures + "/roomwall.jpg", floorPath = m_textures + "/roomfloor.jpg";
    // One of the two textures is enough to go on; only when both are missing does the load stop.
    if (!QFileInfo::exists(QString::fromStdString(wallPath)) && !QFileInfo::exists(QString::fromStdString(floorPath)))
        return false;
    if (!QFileInfo::exists(QString::fromStdString(buildingFile)))
        return false;
    auto* context = e3d::IEngineContext::Instance();
    QSqlDatabase db = context ? context->GetDatabase() : QSqlDatabase();
    if (!db.open()) {
        // The frame loop must not wait on a person: the box comes after it.
        QTimer::singleShot(0, qApp, [] {
            myMessageBox::showMyMessageBox(nullptr, "Warning", QStringLiteral("无法打开数据库！"), MsgInformation,
                                           MsgButtonOk, true);
        });
        return false;
    }
    osg::Group* property = g_pCXviewer ? g_pCXviewer->getbuilding_forProperty() : nullptr;
    earth::MapNode* mapNode = g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
    // The property group must already have two transforms as its first children: child 0 takes the
    // shells and child 1 the storeys.
    auto* shells = property && property->getNumChildren() > 1
                       ? dynamic_cast<osg::MatrixTransform*>(property->getChild(0)) : nullptr;
    auto* floors = property && property->getNumChildren() > 1
                       ? dynamic_cast<osg::MatrixTransform*>(property->getChild(1)) : nullptr;
    if (!shells || !floors || !mapNode)
        return false;
    osg::ref_ptr<earth::Features::FeatureSource> source = openSource("buildings", buildingFile);
    const earth::Features::FeatureProfile* profile = source.valid() ? source->getFeatureProfile() : nullptr;
    if (!profile || !profile->getSRS())
        return false;
    const earth::SpatialReference* fileSrs = profile->getSRS();
    const earth::SpatialReference* ecef = mapNode->getMapSRS()->getGeocentricSRS();
    osg::Vec3d anchorCorner, anchor;
    bool anchored = false;
    osg::ref_ptr<earth::ProgressCallback> progress = new earth::ProgressCallback;
    osg::ref_ptr<earth::Features::FeatureCursor> cursor =
        source->createFeatureCursor(earth::Symbology::Query(), progress.get());
    while (cursor.valid() && cursor->hasMore()) {
        osg::ref_ptr<earth::Features::Feature> f = cursor->nextFeature();
        const earth::Symbology::Geometry* g = f.valid() ? f->getGeometry() : nullptr;
        if (!g || g->size() < 3)
            continue; // no footprint, no shell
        const std::vector<osg::Vec3d> corners(g->begin(), g->end());
        // The anchor is fixed once, at the first footprint whose first corner is not the origin.
        // Later rings are measured from it, so it must not change afterwards.
        if (!anchored && corners[0] != osg::Vec3d()) {
            anchorCorner = corners[0];
            earth::GeoPoint p(fileSrs, anchorCorner, earth::ALTMODE_ABSOLUTE), w;
            p.transform(ecef, w);
            anchor = w.vec3d();
            shells->setMatrix(osg::Matrix::translate(anchor));
            anchored = true;
        }
        FootprintBuilding b{f->getString("buildnum"), number(f.get(), "elemin"), number(f.get(), "floorele"), 5};
        // m_buildings and the children of floors grow together, one entry per footprint. The room
        // pass relies on this and uses one index for both, which requires floors to be empty at
        // the start.
        m_buildings.push_back(b);
        // With base 10 and storey height 3, H is 15: the walls run from 10 to 25 and the top face
        // lies at 26, one unit above them.
        const float E = b.baseElevation, F = b.floorHeight, H = 5 * F;
        osg::ref_ptr<osg::MatrixTransform> shell = new osg::MatrixTransform;
        shell->setName(b.name);
        shell->getOrCreateStateSet()->setAttributeAndModes(material(kShellColour), osg::StateAttribute::ON);
        const size_t n = corners.size();
        shell->addChild(estate::makeTexturedFace(ring(fileSrs, ecef, corners, levels(n, E + H + 1), anchor), "", "top"));
        shell->addChild(estate::makeTexturedFace(ring(fileSrs, ecef, corners, levels(n, E), anchor), "", "bottom"));
        for (size_t i = 0; i < n; ++i) {
            // Wraps round to close the outline: with four corners, the wall from corner 3 ends at
            // corner 0.
            const size_t j = (i + 1) % n;
            // The corners go round the wall, along the bottom from i to j and back along the top,
            // so they form a quad that does not cross itself.
            shell->addChild(estate::makeTexturedFace(
                ring(fileSrs, ecef, {corners[i], corners[j], corners[j], corners[i]}, {E, E, E + H, E + H}, anchor),
                "", "wall"));
        }
        shells->addChild(shell.get());
        osg::ref_ptr<osg::MatrixTransform> building = new osg::MatrixTransform;
        building->setName(b.name);
        // The storeys start empty and are filled by index in the room pass. hoverFloor knows them
        // by the name "ceng" and by being transforms.
        for (int k = 0; k < 5; ++k) {
            auto* storey = new osg::MatrixTransform;
            storey->setName("ceng");
            building->addChild(storey);
        }
        floors->addChild(building.get());
    }
    // The floors get the same translation as the shells, since the room rings are offsets from the
    // same anchor.
    floors->setMatrix(osg::Matrix::translate(anchor));
    if (!QFileInfo::exists(QString::fromStdString(roomFile)))
        return false;
    osg::ref_ptr<earth::Features::FeatureSource> rooms = openSource("rooms", roomFile);
    const earth::Features::FeatureProfile* roomProfile = rooms.valid() ? rooms->getFeatureProfile() : nullptr;
    if (!roomProfile || !roomProfile->getSRS())
        return false;
    const earth::SpatialReference* roomSrs = roomProfile->getSRS();
    cursor = rooms->createFeatureCursor(earth::Symbology::Query(), progress.get());
    while (cursor.valid() && cursor->hasMore()) {
        osg::ref_ptr<earth::Features::Feature> f = cursor->nextFeature();
        const earth::Symbology::Geometry* g = f.valid() ? f->getGeometry() : nullptr;
        if (!g || g->size() < 3)
            continue; // a room without geometry adds nothing
        const std::vector<osg::Vec3d> corners(g->begin(), g->end());
        const size_t n = corners.size();
        const std::string owner = f->getString("buildid");
        // A room belongs to the buildings whose "buildnum" equals its "buildid". The search goes
        // on after a match, so buildings that share a number each get the room.
        for (size_t k = 0; k < m_buildings.size() && k < floors->getNumChildren(); ++k) {
            const FootprintBuilding& b = m_buildings[k];
            if (b.name != owner)
                continue;
            osg::Group* building = floors->getChild(k)->asGroup();
            for (int fl = 0; fl < b.floorCount && building && unsigned(fl) < building->getNumChildren(); ++fl) {
                // With base 10 and storey height 3, storey 2 runs from 16 to 19. No ceiling is
                // built: the floor of the next storey lies at this z1.
                const float z0 = b.baseElevation + float(fl) * b.floorHeight;
                const float z1 = b.baseElevation + float(fl + 1) * b.floorHeight;
                // A plain group on purpose of the search in hoverFloor, which climbs to the
                // nearest MatrixTransform: that has to be the storey, not the room.
                auto* room = new osg::Group;
                // Even storeys are light grey and odd ones white, counted from 0.
                room->getOrCreateStateSet()->setAttributeAndModes(
                    material(fl % 2 == 0 ? osg::Vec4(0.8f, 0.8f, 0.8f, 1) : osg::Vec4(1, 1, 1, 1)),
                    osg::StateAttribute::ON);
                room->addChild(estate::makeTexturedFace(ring(roomSrs, ecef, corners, levels(n, z0), anchor),
                                                        floorPath, "bottom"));
                for (size_t i = 0; i < n; ++i) {
                    const size_t j = (i + 1) % n;
                    room->addChild(estate::makeTexturedFace(
                        ring(roomSrs, ecef, {corners[i], corners[j], corners[j], corners[i]}, {z0, z0, z1, z1},
                             anchor),
                        wallPath, "wall"));
                }
                building->getChild(fl)->asGroup()->addChild(room);
            }
        }
    }
    return true;
}

bool BuildingInfo_osgb::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // The load is tried once, at the first event, and is not repeated if it fails. It runs inside
    // the event call, so that event takes as long as the load.
    if (!m_loaded) {
        extrudeBuildingsAndRooms(m_footprints + "/building.shp", m_footprints + "/room.shp");
        if (g_pCXviewer)
            installTestPlaneProgram(g_pCXviewer->getOSGBData());
        m_loaded = true;
    }
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    osg::Group* property = g_pCXviewer ? g_pCXviewer->getbuilding_forProperty() : nullptr;
    if (!view || !property || property->getNumChildren() < 2)
        return false;
    const auto type = ea.getEventType();
    if (type == osgGA::GUIEventAdapter::KEYDOWN) {
        const int key = ea.getKey();
        osg::Node* root = key == 'j' || key == 'J' ? property->getChild(0)
                          : key == 'k' || key == 'K' ? property->getChild(1) : nullptr;
        // J switches the shells and K the storeys between mask 0 and 1. A full mask thus becomes 0
        // and then 1, which still meets the mask 3 that hoverFloor picks with.
        if (root)
            root->setNodeMask(root->getNodeMask() == 0 ? 1 : 0);
        else if ((key == 'c' || key == 'C') && m_state == BuildingSelected)
            setStatbarTip(QStringLiteral("该建筑物无户型信息拉取失败，请右键取消重新选择建筑物"));
        return false;
    }
    if (type == osgGA::GUIEventAdapter::RELEASE) {
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON && m_state == NoSelection)
            pickShell(view, ea.getX(), ea.getY());
        else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON && m_state == BuildingSelected) {
            setStatbarTip(QStringLiteral("取消选中建筑物，请单击建筑物以重新选择"));
            m_state = NoSelection;
            if (m_selectedShell.valid()) {
                setShellColour(m_selectedShell.get(), kShellColour);
                m_selectedShell = nullptr;
            }
        }
    } else if (type != osgGA::GUIEventAdapter::MOVE) {
        // Other events, such as pushes, drags and frames, end here. Moves and releases go on, so
        // the click that selects a shell also tests for a storey under the pointer.
        return false;
    }
    if (m_state == BuildingSelected)
        hoverFloor(view, ea.getX(), ea.getY());
    return false;
}

// Relies on handle having checked the viewer and the two children of the property group.
void BuildingInfo_osgb::pickShell(osgViewer::View* view, float x, float y)
{
    osg::Group* property = g_pCXviewer->getbuilding_forProperty();
    Scenehub::Picker picker(view, property->getChild(0), 0xffffffffu, 5.0f, Scenehub::Picker::LIMIT_ONE);
    Scenehub::Picker::Hits hits;
    if (!insideViewport(view, x, y) || !picker.pick(x, y, hits))
        return;
    for (const auto& hit : hits) {
        osg::MatrixTransform* shell = nullptr;
        // Climbs from the hit leaf and stops at the nearest transform, which is the shell; the
        // parent of all shells is a transform too, but lies higher up.
        for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend() && !shell; ++it)
            shell = dynamic_cast<osg::MatrixTransform*>(*it);
        if (!shell)
            continue;
        if (m_selectedShell.valid())
            setShellColour(m_selectedShell.get(), kShellColour);
        m_selectedShell = shell;
        osg::Group* floors = property->getChild(1)->asGroup();
        // The storey group was given the shell's name when both were built, so equal names mean
        // the same building; with duplicates the last one is kept.
        for (unsigned i = 0; floors && i < floors->getNumChildren(); ++i)
            if (floors->getChild(i)->getName() == shell->getName())
                m_selectedFloors = dynamic_cast<osg::MatrixTransform*>(floors->getChild(i));
        setShellColour(shell, kSelectedColour);
        setStatbarTip(QStringLiteral("已选中建筑物ID:") + QString::fromStdString(shell->getName()) +
                      QStringLiteral(";按C键拉出悬停楼层,右键取消选中"));
        m_state = BuildingSelected;
        emit signalBuilidingProperty(QString::fromStdString(shell->getName()));
        return;
    }
}

void BuildingInfo_osgb::hoverFloor(osgViewer::View* view, float x, float y)
{
    osg::Group* property = g_pCXviewer->getbuilding_forProperty();
    // The pick starts at the storeys' root, so the shell around them does not block the ray.
    Scenehub::Picker picker(view, property->getChild(1), 3u, 5.0f, Scenehub::Picker::LIMIT_ONE);
    Scenehub::Picker::Hits hits;
    if (!insideViewport(view, x, y) || !picker.pick(x, y, hits))
        return;
    for (const auto& hit : hits) {
        osg::MatrixTransform* floor = nullptr;
        for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend() && !floor; ++it)
            floor = dynamic_cast<osg::MatrixTransform*>(*it);
        if (!floor)
            continue;
        // Removing the storey's material brings back the rooms' own colours. This happens at a hit
        // only; over empty space the last storey stays coloured.
        if (m_hoveredFloor.valid() && m_hoveredFloor->getStateSet())
            m_hoveredFloor->getStateSet()->removeAttribute(osg::StateAttribute::MATERIAL);
        // Only storeys of the selected building light up; a hit on another building just clears
        // the old colour.
        if (floor->getName() == "ceng" && floor->getNumParents() > 0 && floor->getParent(0) == m_selectedFloors) {
            // The rooms below have materials of their own, which would win over their parent's;
            // OVERRIDE makes the storey's colour prevail.
            floor->getOrCreateStateSet()->setAttributeAndModes(
                material(osg::Vec4(0, 1, 1, 1)), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
            m_hoveredFloor = floor;
        }
    }
}
