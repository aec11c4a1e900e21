/*
 * Builds a placed, paged model node from an object record and writes its state back as a record.
 * Init reads the fields and the attribute text, looks for the detail files on disk and gives each
 * a distance range in one osg::PagedLOD. placeAgain then puts that node, the attitude and the
 * scale into the style, and setStyle and applyPlacement turn these into the child and the matrix.
 * SetModelData takes the same path from placeAgain on, so it relies on the paged node that Init
 * made. SaveAdjustmentModel goes the other way, through createPropertyStr. Assignments to m_ID
 * also move the model's entry in ModelIndex.
 */
#include "ModelIndex.h"

#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <earth/FileUtils.h>
#include <earth/MapNode.h>
#include <earth/XmlUtils.h>

#include <objectdb/DBManage.h>

#include <osg/Material>
#include <osgDB/FileUtils>
#include <osgViewer/View>

#include <tinyxml.h>

#include <cmath>
#include <locale>
#include <sstream>

namespace OBJManage {

namespace {

// Init and createPropertyStr share these words, so changing one makes stored attribute texts
// unreadable in that part. The names of the root and point elements are only written; reading does
// not check them.
const char* const kRoot = "模型";
const char* const kFileName = "文件名";
const char* const kPoint = "Pt3d";
const char* const kTranslation = "平移";
const char* const kAttitude = "角度姿态";
const char* const kScale = "缩放";

// Returns an object nobody references yet; the static ref_ptr of the caller takes ownership.
osg::Material* sharedMaterial(const osg::Vec4& diffuse)
{
    osg::Material* m = new osg::Material();
    m->setDiffuse(osg::Material::FRONT_AND_BACK, diffuse);
    return m;
}

// Created on first use, shared by every model of the process.
osg::Material* highlightMaterial()
{
    static osg::ref_ptr<osg::Material> m = sharedMaterial(osg::Vec4(1, 1, 0, 1));
    return m.get();
}

// A separate object from the highlight material, because the setters take a material off by its
// pointer.
osg::Material* colorMaterial()
{
    static osg::ref_ptr<osg::Material> m = sharedMaterial(osg::Vec4(1, 0, 0, 1));
    return m.get();
}

// A decimal number in the C locale whatever the host's locale; the leading
// number of the text, 0 when there is none (as the files were always read).
double number(const char* text)
{
    // "12.5m" gives 12.5; text without a leading number, or with one too large for a double, sets
    // the fail state and gives 0.
    std::istringstream s(text);
    s.imbue(std::locale::classic());
    double v = 0.0;
    s >> v;
    return s.fail() ? 0.0 : v;
}

// Always writes a point as decimal separator, so number() can read the text back: 0.1 becomes
// "0.100000". Amounts below half a millionth are lost.
std::string fixed6(double v)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.setf(std::ios::fixed);
    s.precision(6);
    s << v;
    return s.str();
}

// x, y, z of a "Pt3d" element (upper case first), stopping at the first one missing.
void readTriple(const earth::XmlElement& e, osg::Vec3f& out)
{
    // Components after a missing one keep their earlier value: with X and Z but no Y, only x is
    // read. In a new model that leaves 1 for scale and 0 for the others.
    const char* names[3][2] = {{"X", "x"}, {"Y", "y"}, {"Z", "z"}};
    const earth::XmlAttributes& attrs = e.getAttrs();
    for (int i = 0; i < 3; ++i) {
        auto v = attrs.find(names[i][0]);
        if (v == attrs.end())
            v = attrs.find(names[i][1]);
        if (v == attrs.end())
            return;
        out[i] = static_cast<float>(number(v->second.c_str()));
    }
}

// An empty path counts as missing, which covers the sibling names Init leaves empty when the path
// has no "crude".
bool fileExists(const std::string& path)
{
    return !path.empty() && osgDB::fileExists(path);
}

const LodDistances& row(bool other)
{
    if (g_pCXviewer)
        return other ? g_pCXviewer->getOtherDistance() : g_pCXviewer->getLessSixtyDistance();
    return other ? kOtherDistanceDefault : kLessSixtyDistanceDefault;
}

} // namespace

// ---------------------------------------------------------------- ObjectId
CModel::ObjectId& CModel::ObjectId::operator=(long long id)
{
    // The index must be told before m_value changes, since the move needs the old id as well as
    // the new one.
    ModelIndex::move(m_owner, m_value, id);
    m_value = id;
    return *this;
}

// ---------------------------------------------------------------- CModel
CModel::CModel(earth::MapNode* mapNode, const earth::Symbology::Style& style)
    : m_ID(this), m_enterID(0), m_visible(true), m_radius(0.0), m_lodType(0), m_pos(0, 0, 0), m_angle(0, 0, 0),
      m_scale(1, 1, 1), m_translate(0, 0, 0), m_qtnID(0), m_mapNode(mapNode)
{
    ModelIndex::add(this, 0);
    setStyle(style);
}

// m_ID is built with the new node as owner and gets its value only in the body, after the node has
// been entered under 0. The assignment then moves that entry, and both models stand in the index
// under the same id.
CModel::CModel(const CModel& rhs, const osg::CopyOp& copyop)
    : osg::MatrixTransform(rhs, copyop), m_ID(this), m_enterID(rhs.m_enterID), m_fileName(rhs.m_fileName),
      m_name(rhs.m_name), m_visible(rhs.m_visible), m_radius(rhs.m_radius), m_lodType(rhs.m_lodType), m_pos(rhs.m_pos),
      m_angle(rhs.m_angle), m_scale(rhs.m_scale), m_translate(rhs.m_translate), m_qtnID(rhs.m_qtnID),
      m_style(rhs.m_style), m_position(rhs.m_position), m_mapNode(rhs.m_mapNode), m_paged(rhs.m_paged)
{
    ModelIndex::add(this, 0);
    m_ID = rhs.m_ID.m_value;
}

CModel::~CModel()
{
    // Runs while m_ID still exists; the entry is named by pointer and present id, so other models
    // with that id are not meant.
    ModelIndex::remove(this, m_ID.m_value);
}

earth::MapNode* CModel::getMapNode() const
{
    osg::ref_ptr<earth::MapNode> map;
    // The model does not keep the map alive; once the map is gone the lock fails and the result is
    // null.
    return m_mapNode.lock(map) ? map.get() : nullptr;
}

void CModel::setMapNode(earth::MapNode* mapNode)
{
    m_mapNode = mapNode;
}

void CModel::setStyle(const earth::Symbology::Style& style)
{
    m_style = style;
    // Every child goes, including any added from outside. When placeAgain comes through here,
    // m_paged still holds the paged node, so it survives being taken out and put back.
    removeChildren(0, getNumChildren());
    if (const auto* symbol = m_style.get<earth::Symbology::ModelSymbol>())
        if (symbol->getModel())
            addChild(symbol->getModel());
    applyPlacement();
}

void CModel::setPosition(const earth::GeoPoint& position)
{
    m_position = position;
    applyPlacement();
}

void CModel::applyPlacement()
{
    // Without a usable position the frame is the identity, so the model stays at the origin with
    // just its scale and rotation.
    osg::Matrixd local;
    if (!m_position.isValid() || !m_position.createLocalToWorld(local))
        local.makeIdentity();
    double heading = 0, pitch = 0, roll = 0, sx = 1, sy = 1, sz = 1;
    if (const auto* s = m_style.get<earth::Symbology::ModelSymbol>()) {
        heading = s->heading()->eval();
        pitch = s->pitch()->eval();
        roll = s->roll()->eval();
        sx = s->scaleX()->eval();
        sy = s->scaleY()->eval();
        sz = s->scaleZ()->eval();
    }
    // heading turns clockwise seen from above, as compass headings do
    const osg::Quat rotation(osg::DegreesToRadians(roll), osg::Vec3d(0, 1, 0), osg::DegreesToRadians(pitch),
                             osg::Vec3d(1, 0, 0), osg::DegreesToRadians(-heading), osg::Vec3d(0, 0, 1));
    // OSG multiplies row vectors, so the leftmost factor acts first: scale, then rotation, then
    // the frame of the position. Within the rotation, roll comes before pitch and pitch before
    // heading. A heading of 90 turns the model's +y axis to +x, which is from north to east.
    setMatrix(osg::Matrixd::scale(sx, sy, sz) * osg::Matrixd::rotate(rotation) * local);
}

// Steps shared by Init and SetModelData: the style carries the paged node,
// attitude and scale; the position is on the viewer's map.
void CModel::placeAgain()
{
    // Works on a copy of the style, so its other symbols are kept while the model symbol is filled
    // in.
    earth::Symbology::Style style(m_style);
    auto* symbol = style.getOrCreate<earth::Symbology::ModelSymbol>();
    symbol->setModel(m_paged.get());
    symbol->heading() = earth::Symbology::NumericExpression(m_angle.x());
    symbol->pitch() = earth::Symbology::NumericExpression(m_angle.y());
    symbol->roll() = earth::Symbology::NumericExpression(m_angle.z());
    symbol->scaleX() = earth::Symbology::NumericExpression(m_scale.x());
    symbol->scaleY() = earth::Symbology::NumericExpression(m_scale.y());
    symbol->scaleZ() = earth::Symbology::NumericExpression(m_scale.z());
    // The viewer's map wins over the model's own and is remembered; with neither, the position is
    // read as wgs84 longitude and latitude.
    earth::MapNode* map = g_pCXviewer && g_pCXviewer->getMapNode() ? g_pCXviewer->getMapNode() : getMapNode();
    if (map)
        m_mapNode = map;
    const earth::SpatialReference* srs =
        map ? map->getMapSRS() : earth::SpatialReference::get("wgs84");
    m_position = earth::GeoPoint(srs, m_pos.x(), m_pos.y(), m_pos.z(), earth::ALTMODE_ABSOLUTE);
    setStyle(style);
}

// Returns false for a null record, an empty or unreadable attribute text, a missing file name, or
// when no usable detail file exists. Except for the null record, the plain fields and the id are
// already taken over by then, but no paged node has been attached.
bool CModel::Init(DBManage::ShowObjProperty* record)
{
    if (!record)
        return false;
    m_ID = record->m_ID;
    m_enterID = record->m_EnterID;
    m_visible = record->m_Visible != 0;
    m_radius = record->m_Radius;
    m_name = record->m_Name;
    m_lodType = record->m_LodType;
    m_pos.set(record->m_X, record->m_Y, record->m_Z);
    setName(m_name);
    if (record->m_Attribute.empty())
        return false;

    // The attribute text comes from the object database: it is read as every
    // XML text of the globe is (nesting bounded, text padded for the parser).
    std::istringstream text(record->m_Attribute);
    const osg::ref_ptr<earth::XmlDocument> doc = earth::XmlDocument::load(text);
    const earth::XmlElement* root = nullptr;
    // The first element is the root whatever its name; a text that did not load gives an empty
    // list and leaves root null.
    for (const auto& n : doc ? doc->getChildren() : earth::XmlNodeList())
        if (!root && n->isElement())
            root = static_cast<const earth::XmlElement*>(n.get());
    if (!root || root->getAttrs().count(kFileName) == 0)
        return false;
    m_fileName = root->getAttr(kFileName);

    // the crude file names the others: "crude" in its path becomes "fine",
    // "middle" or "crude2"
    const std::string crude =
        earth::toUnixPath((g_pCXviewer ? g_pCXviewer->m_modelFolder : std::string()) + m_fileName);
    std::string fine, middle, crude2;
    // The first "crude" in the whole path is replaced, folder included: "m/crude/7.osgb" gives
    // "m/fine/7.osgb" and "m/middle/7.osgb".
    const size_t at = crude.find("crude");
    if (at != std::string::npos && at < 1000) {
        fine = std::string(crude).replace(at, 5, "fine");
        middle = std::string(crude).replace(at, 5, "middle");
        crude2 = std::string(crude).replace(at, 5, "crude2");
    }

    // The text of an element, not its name, tells which triple it holds.
    for (const auto& n : root->getChildren()) {
        if (!n->isElement())
            continue;
        const auto& e = static_cast<const earth::XmlElement&>(*n);
        const std::string t = e.getText();
        if (t == kAttitude)
            readTriple(e, m_angle);
        else if (t == kScale)
            readTriple(e, m_scale);
        else if (t == kTranslation)
            readTriple(e, m_translate);
    }

    // Far limits of fine, middle, crude and crude2. A radius of 59 takes the row for less than
    // sixty, 60 the other one. Type 1 fixes the crude limit at 6000, and if that reaches T3 the
    // crude2 level drops out below.
    double T0, T1, T2, T3;
    if (m_radius < 15) {
        T0 = 1000;
        T1 = T2 = T3 = 0;
    } else {
        const LodDistances& d = row(m_radius >= 60);
        T0 = d.fine;
        T1 = d.middle;
        T2 = d.crude;
        T3 = d.crude2;
        if (m_lodType == 1)
            T2 = 6000;
    }

    m_paged = new osg::PagedLOD();
    // The centre is the local origin because the model's matrix does the placing.
    m_paged->setCenter(osg::Vec3d(0, 0, 0));
    m_paged->setRadius(m_radius);
    m_paged->setRangeMode(osg::LOD::DISTANCE_FROM_EYE_POINT);
    float priority = 0.0f;
    if (m_lodType == 0) {
        priority = 0.1f;
        if (g_pCXviewer)
            m_paged->setDatabaseOptions(g_pCXviewer->getDatabaseOptions());
    } else if (m_lodType == 1) {
        priority = 0.2f;
    }

    unsigned child = 0;
    // Levels must be added from coarsest to finest: PagedLOD loads its children by rising index
    // and shows the last one loaded while the next is on its way. The level that starts at 0 also
    // installs the cull callback.
    auto add = [&](const std::string& path, double nearD, double farD) {
        m_paged->setFileName(child, path);
        m_paged->setRange(child, float(nearD), float(farD));
        m_paged->setPriorityOffset(child, priority);
        ++child;
        if (nearD == 0.0) {
            osg::ref_ptr<CNCObj> cull = new CNCObj();
            cull->setEnterID(m_enterID);
            cull->setRadius(m_radius);
            cull->setPosition(m_pos);
            m_paged->setCullCallback(cull.get());
        }
    };
    const bool F = fileExists(fine), M = fileExists(middle), C = fileExists(crude), C2 = fileExists(crude2);
    const bool big = m_radius > 15;
    // Ranges join end to end, and one no longer than 1 is dropped. With limits 100, 300, 800 and
    // 800, crude2 is left out, crude gets 300 to 800 as child 0, middle 100 to 300 as child 1 and
    // fine 0 to 100 as child 2.
    if (F && M && C) {
        if (big) {
            if (C2 && T3 - T2 > 1)
                add(crude2, T2, T3);
            if (T2 - T1 > 1)
                add(crude, T1, T2);
            if (T1 - T0 > 1)
                add(middle, T0, T1);
        }
        add(fine, 0, T0);
    } else if (M && !F && !C) {
        // A lone file has to serve from the eye outwards, up to its own limit or, for a small
        // model, 1000.
        add(middle, 0, big ? T1 : 1000);
    } else if (C && !F && !M) {
        add(crude, 0, big ? T2 : 1000);
    } else if (C && M) {
        if (big && T2 - T1 > 1)
            add(crude, T1, T2);
        // Without a fine file the middle one is the finest: a small model
        // shows it near by rather than showing nothing at all.
        if (T1 > 0 || !big)
            add(middle, 0, big ? T1 : T0);
    } else if (C && F) {
        // With no middle file, crude starts where fine ends, so no gap opens between T0 and T1.
        if (big && T2 - T0 > 1)
            add(crude, T0, T2);
        add(fine, 0, T0);
    } else if (F && M) {
        if (big && T1 - T0 > 1)
            add(middle, T0, T1);
        add(fine, 0, T0);
    } else if (F) {
        add(fine, 0, big ? T0 : 1000);
    } else {
        // A crude2 file alone does not count; it is used only beside the full set of three.
        return false;
    }

    placeAgain();
    // Comes last, so it applies only to a model that was built; the early returns leave the mask
    // alone.
    setNodeMask(m_visible ? 0xff : 0x0);
    return true;
}

void CModel::SetObjVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    setNodeMask(visible ? 0xff : 0x0);
}

void CModel::SetModelHighLight(bool on)
{
    if (on) {
        // A state set holds one material at a time, so this replaces the colour material if that
        // was on.
        getOrCreateStateSet()->setAttributeAndModes(highlightMaterial(),
                                                    osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    } else if (GetObjManager()->isModelColor(static_cast<int>(m_ID))) {
        // Setting the colour again pushes the highlight out, so a model on the colour list turns
        // red and not plain.
        SetModelColor(1);
    } else if (osg::StateSet* ss = getStateSet()) {
        ss->removeAttribute(highlightMaterial());
    }
}

// Values other than 0 and 1 change nothing. Switching off takes away the colour material alone; a
// highlight that has replaced it stays.
void CModel::SetModelColor(int on)
{
    if (on == 1)
        getOrCreateStateSet()->setAttributeAndModes(colorMaterial(),
                                                    osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    else if (on == 0 && getStateSet())
        getStateSet()->removeAttribute(colorMaterial());
}

// Changes the node only, and data.id is not looked at; SaveAdjustmentModel is what stores the new
// placement.
void CModel::SetModelData(const modeData& data)
{
    m_pos = data.position;
    m_scale = osg::Vec3f(data.scale);
    m_angle = osg::Vec3f(data.attitude);
    placeAgain();
}

bool CModel::SaveAdjustmentModel()
{
    int id;
    // An id too large for the database's 32 bits is refused, as a cut-off id would name another
    // object's record.
    if (!DBManage::toObjectId(m_ID, id)) {
        OSG_WARN << "globe: object id " << static_cast<long long>(m_ID)
                 << " does not fit the object database; not saved" << std::endl;
        return false;
    }
    osg::ref_ptr<DBManage::ShowObjProperty> r = new DBManage::ShowObjProperty();
    r->m_ID = id;
    r->m_EnterID = m_enterID;
    // Taken from the node name, so a later setName is saved too.
    r->m_Name = getName();
    r->m_Visible = m_visible ? 1 : 0;
    r->m_Attribute = createPropertyStr();
    r->m_Radius = m_radius;
    r->m_X = m_pos.x();
    r->m_Y = m_pos.y();
    r->m_Z = m_pos.z();
    r->m_LodType = m_lodType;
    return DBManage::getDBManger()->ShowObjUpdateInfo(r.get());
}

std::string CModel::createPropertyStr() const
{
    // The document owns everything linked into it and frees the tree on return, so the elements
    // need no delete.
    TiXmlDocument doc;
    TiXmlElement* root = new TiXmlElement(kRoot);
    root->SetAttribute(kFileName, m_fileName.c_str());
    doc.LinkEndChild(root);
    const std::pair<const char*, const osg::Vec3f*> points[] = {
        {kTranslation, &m_translate}, {kAttitude, &m_angle}, {kScale, &m_scale}};
    for (const auto& p : points) {
        TiXmlElement* e = new TiXmlElement(kPoint);
        // Lower case names are what readTriple falls back to when the upper case ones are missing.
        e->SetAttribute("x", fixed6(p.second->x()).c_str());
        e->SetAttribute("y", fixed6(p.second->y()).c_str());
        e->SetAttribute("z", fixed6(p.second->z()).c_str());
        e->LinkEndChild(new TiXmlText(p.first));
        root->LinkEndChild(e);
    }
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    doc.Accept(&printer);
    return printer.Str();
}

bool CModel::updateLod()
{
    osgViewer::View* view = g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
    if (!view)
        return true;
    osg::Vec3d eye, centre, up;
    view->getCamera()->getViewMatrixAsLookAt(eye, centre, up);
    const double d = (eye - m_pos).length();
    const double dz = std::fabs(eye.z() - m_pos.z());
    if (g_pCXviewer->isTerrainGroup(m_enterID))
        return !(d >= 3000 && dz < 50 && m_radius < 1000);
    if (d == 0)
        return true;
    // The height allowance grows with distance: at 1600 a difference of 40 still gives true, at
    // 1800 it gives false. A radius of 1000 or more always gives true here.
    if (m_radius < 1000 && ((d >= 1500 && dz < 30) || (d >= 1700 && dz < 50) || (d >= 2000 && dz < 100)))
        return false;
    return true;
}

// ---------------------------------------------------------------- CNCObj
CNCObj::CNCObj(const CNCObj& rhs, const osg::CopyOp& copyop)
    : osg::Object(rhs, copyop), osg::Callback(rhs, copyop), osg::NodeCallback(rhs, copyop),
      osg::DrawableCullCallback(rhs, copyop), m_position(rhs.m_position), m_radius(rhs.m_radius),
      m_enterID(rhs.m_enterID)
{
}

void CNCObj::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    // The callback decides whether the walk goes on: on a node that is not a PagedLOD, nothing
    // below is visited.
    if (nv && dynamic_cast<osg::PagedLOD*>(node))
        traverse(node, nv);
}

bool CNCObj::shouldTraverse(osg::NodeVisitor*, osg::Drawable*, osg::RenderInfo*) const
{
    return true;
}

} // namespace OBJManage
