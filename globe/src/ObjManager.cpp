/*
 * Ties the object database to the scene graph. CObjManager::Init reads the enterprises and hangs a
 * paged root tile for each under the viewer's building, terrain or pipe group; later additions and
 * deletions edit the id lists kept in the quadtree records. GetObj finds a model in the scene
 * through ModelIndex, choosing among several as a full walk would. The manager also keeps lists of
 * edited, hidden, highlighted and coloured ids, and a frame handler runs the viewer's queued
 * commands. Of its state, only m_filedDirectly is guarded by a lock.
 */
#include "ModelIndex.h"
#include "QuadTreeTile.h"

#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <earth/MapNode.h>

#include <objectdb/DBManage.h>

#include <osg/Notify>
#include <osgDB/Options>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace OBJManage {

// ---------------------------------------------------------------- quadtree helpers
osg::Vec3d parseCentre(const std::string& text)
{
    const size_t first = text.find(','), last = text.rfind(',');
    // atof stops at the first character that is not part of a number, so no piece needs an exact
    // end: "116.5,39.9,50" gives 116.5, 39.9 and 50. Text without commas sets x alone and leaves y
    // and z at 0.
    const double x = std::atof(text.substr(0, first).c_str());
    const double y = first == std::string::npos ? 0.0 : std::atof(text.substr(first + 1).c_str());
    const double z = last == std::string::npos ? 0.0 : std::atof(text.substr(last + 1).c_str());
    return osg::Vec3d(x, y, z);
}

// Empty pieces are kept: "5,,7" gives "5", "" and "7", and empty text gives one empty piece.
// Callers have to skip them themselves.
std::vector<std::string> splitIds(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t pos = 0;
    for (size_t at = text.find(','); at != std::string::npos; at = text.find(',', pos)) {
        pieces.push_back(text.substr(pos, at - pos));
        pos = at + 1;
    }
    pieces.push_back(text.substr(pos));
    return pieces;
}

// Accepts a token only if all of it is a number that also fits an object id, so "" and "12x" are
// refused.
bool parseId(const std::string& token, int& out)
{
    const char* begin = token.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin || *end != '\0' || errno == ERANGE)
        return false;
    return DBManage::toObjectId(v, out);
}

// Builds an empty tile whose content is loaded on demand. The result has no owner yet, so the
// caller must attach it or hold it in a ref_ptr.
osg::PagedLOD* createQuadTreeTile(const DBManage::QuadTreeProperty& node, osgDB::Options* options)
{
    const earth::SpatialReference* srs = g_pCXviewer && g_pCXviewer->getMapNode()
                                             ? g_pCXviewer->getMapNode()->getMapSRS()
                                             : earth::SpatialReference::get("wgs84");
    osg::Vec3d world;
    // Distances and bounds are measured in geocentric world coordinates, so the stored centre is
    // converted first. If that fails, the tile is placed at the world origin.
    if (!srs->transform(parseCentre(node.m_Center), srs->getGeocentricSRS(), world))
        world.set(0, 0, 0);
    osg::PagedLOD* tile = new osg::PagedLOD();
    // Node 42 asks for "42.qtn"; osgDB picks the reader by that extension.
    tile->setFileName(0, std::to_string(node.m_ID) + ".qtn");
    // Until its child is loaded the tile has no geometry to take a bound from. Without this one it
    // could be culled and would then never request its file.
    tile->setInitialBound(osg::BoundingSphere(world, node.m_Width * 111000.0));
    tile->setCenter(world);
    tile->setRange(0, 0.0f, static_cast<float>(node.m_Range));
    if (options)
        tile->setDatabaseOptions(options);
    return tile;
}

// ---------------------------------------------------------------- Enterprise
Enterprise::Enterprise() : m_id(0), m_type(0) {}

bool Enterprise::Init(DBManage::EnterProperty* record)
{
    if (!record)
        return false;
    m_id = record->m_ID;
    m_type = record->m_Type;
    // The node must exist before LoadRootTile, which refuses to work without it. It remains when
    // the root tile cannot be read, so addModel still has a parent to add to.
    m_node = new osg::MatrixTransform();
    return LoadRootTile(record->m_RootTileID);
}

bool Enterprise::LoadRootTile(int rootTileId)
{
    osg::ref_ptr<DBManage::QuadTreeProperty> root = DBManage::getDBManger()->QuadTreeQueryInfo(rootTileId);
    if (!root.valid() || !m_node.valid())
        return false;
    m_node->addChild(createQuadTreeTile(*root, nullptr));
    return true;
}

void Enterprise::addModel(osg::Node* model)
{
    if (m_node.valid() && model)
        m_node->addChild(model);
}

// ---------------------------------------------------------------- CObjManager
CObjManager::CObjManager() = default;
CObjManager::~CObjManager() = default;

// The Referenced base is built afresh, so the copy starts with its own reference count instead of
// taking over that of rhs.
CObjManager::CObjManager(const CObjManager& rhs) : osg::Referenced()
{
    *this = rhs;
}

// The copy is shallow for scene objects: both managers then refer to the same enterprises and
// groups.
CObjManager& CObjManager::operator=(const CObjManager& rhs)
{
    if (this == &rhs)
        return *this;
    m_enterprises = rhs.m_enterprises;
    m_building = rhs.m_building;
    m_pipe = rhs.m_pipe;
    m_terrain = rhs.m_terrain;
    m_qtnEnterVec = rhs.m_qtnEnterVec;
    m_edit = rhs.m_edit;
    m_hidden = rhs.m_hidden;
    m_highlight = rhs.m_highlight;
    m_color = rhs.m_color;
    m_enterKinds = rhs.m_enterKinds;
    std::set<long long> filed;
    {
        // The set goes through a local copy so that the two locks are never held together. Two
        // threads assigning in opposite directions would otherwise be able to deadlock.
        std::lock_guard<std::mutex> lock(rhs.m_filedLock);
        filed = rhs.m_filedDirectly;
    }
    std::lock_guard<std::mutex> lock(m_filedLock);
    m_filedDirectly.swap(filed);
    return *this;
}

void CObjManager::Init(std::string path)
{
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    // A database that cannot be read is only reported; the set-up goes on with whatever records
    // the manager then holds.
    if (!db->ReadSQLiteDBFile(path))
        OSG_WARN << "globe: " << db->lastError() << std::endl;
    // The viewer must exist by now for tiles to be shown. Without it the groups are not fetched
    // here, and an enterprise whose group is null is recorded but not attached.
    if (g_pCXviewer) {
        m_building = g_pCXviewer->getBuilding();
        m_pipe = g_pCXviewer->getPipeGroup();
        m_terrain = g_pCXviewer->getTerrain();
    }
    DBManage::getDBManger()->ReadEnterProperty();
    const std::vector<osg::ref_ptr<DBManage::EnterProperty>> records = DBManage::getDBManger()->m_EnterPropertyVec;
    for (const auto& record : records) {
        m_enterKinds[record->m_ID] = record->m_Type;
        osg::ref_ptr<Enterprise> enterprise = new Enterprise();
        // Entered before its Init is tried, so getEnterprise also returns enterprises whose root
        // tile could not be loaded. Those are not added to a group.
        m_enterprises[record->m_ID] = enterprise;
        if (!enterprise->Init(record.get()))
            continue;
        // Type 0 goes to buildings, 1 to terrain and everything else to pipes.
        osg::Group* group = record->m_Type == 0 ? m_building.get() : record->m_Type == 1 ? m_terrain.get() : m_pipe.get();
        if (group)
            group->addChild(enterprise->getNode());
    }
}

// Empties the viewer's groups and drops this manager's references to them. The groups themselves
// live on while others hold them, and the enterprise table is kept.
void CObjManager::Release()
{
    for (osg::ref_ptr<osg::Group>* g : {&m_building, &m_terrain, &m_pipe}) {
        if (g->valid())
            (*g)->removeChildren(0, (*g)->getNumChildren());
        *g = nullptr;
    }
}

Enterprise* CObjManager::getEnterprise(int id) const
{
    auto it = m_enterprises.find(id);
    return it == m_enterprises.end() ? nullptr : it->second.get();
}

// Walks down the enterprise's quadtree to the smallest node suited to the object, adds the id to
// that node's stored list, then builds the model and hangs it straight under the enterprise. The
// direct attachment shows it without waiting for the tile to be read again, and m_filedDirectly
// remembers that this was done.
CModel* CObjManager::AddObjToSceneTree(DBManage::ShowObjProperty* record)
{
    if (!record)
        return nullptr;
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    const osg::Vec3d pos(record->m_X, record->m_Y, record->m_Z);
    const double d = 2.0 * record->m_Radius;
    osg::ref_ptr<DBManage::EnterProperty> enterprise = db->EnterQueryInfo(record->m_EnterID);
    if (!enterprise.valid())
        return nullptr;
    osg::ref_ptr<DBManage::QuadTreeProperty> node = db->QuadTreeQueryInfo(enterprise->m_RootTileID);
    bool stuck = false;
    std::set<int> visited; // a child list naming a node on the way down must not loop
    while (node.valid()) {
        visited.insert(node->m_ID);
        const osg::Vec3d c = parseCentre(node->m_Center);
        const double w = node->m_Width;
        const bool inside = std::fabs(pos.x() - c.x()) <= w / 2 && std::fabs(pos.y() - c.y()) <= w / 2;
        // The walk ends when the object lies outside the node, no child took it, the node is too
        // small or it is a leaf. With radius 10, d is 20 and the size test compares 40 with the
        // width: nodes 100 and 50 wide are passed, and one 25 wide takes the object.
        if (!inside || stuck || 2 * d > w || node->m_ChildIDs.empty()) {
            // The first id is written without a comma: "" becomes "7", and adding 9 then gives
            // "7,9".
            node->m_ObjIDs += node->m_ObjIDs.empty() ? std::to_string(record->m_ID) : "," + std::to_string(record->m_ID);
            db->QuadTreeUpdateInfo(node.get());
            osg::ref_ptr<CModel> model =
                new CModel(g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr, earth::Symbology::Style(""));
            model->Init(record);
            // Without its enterprise in the table (Init not run) the model is
            // not attached: it has nowhere to go.
            if (Enterprise* owner = getEnterprise(model->m_enterID)) {
                owner->addModel(model.get());
                std::lock_guard<std::mutex> lock(m_filedLock);
                m_filedDirectly.insert(model->m_ID);
            }
            // If no enterprise took the model, the local ref_ptr is its only owner here and
            // deletes it on return.
            model->setQtnID(node->m_ID);
            return nullptr;
        }
        osg::ref_ptr<DBManage::QuadTreeProperty> next;
        for (const std::string& token : splitIds(node->m_ChildIDs)) {
            int childId;
            // Unreadable ids and nodes already entered are passed over, as are children without a
            // record, so one bad entry does not end the search.
            if (!parseId(token, childId) || visited.count(childId))
                continue;
            osg::ref_ptr<DBManage::QuadTreeProperty> child = db->QuadTreeQueryInfo(childId);
            if (!child.valid())
                continue;
            const osg::Vec3d cc = parseCentre(child->m_Center);
            // Edges count as inside, so a point on the border of two children fits both; the one
            // listed first gets it.
            if (std::fabs(pos.x() - cc.x()) <= child->m_Width / 2 && std::fabs(pos.y() - cc.y()) <= child->m_Height / 2) {
                next = child;
                break;
            }
        }
        if (next.valid())
            node = next;
        else
            stuck = true;
    }
    return nullptr;
}

// Changes only the stored list of the root node; no model is created and no position is tested.
bool CObjManager::AddObjToSceneTreeRoot(DBManage::ShowObjProperty* record)
{
    if (!record)
        return false;
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    osg::ref_ptr<DBManage::EnterProperty> enterprise = db->EnterQueryInfo(record->m_EnterID);
    if (!enterprise.valid())
        return false;
    osg::ref_ptr<DBManage::QuadTreeProperty> root = db->QuadTreeQueryInfo(enterprise->m_RootTileID);
    if (!root.valid())
        return false;
    root->m_ObjIDs += "," + std::to_string(record->m_ID);
    return db->QuadTreeUpdateInfo(root.get());
}

// Removes the object's own record but leaves its id in the node lists; the overload with a node id
// cleans that node's list as well.
void CObjManager::DelObjFromSceneTree(long long id)
{
    int objectId;
    // A plain cast could hit another object: 4294967301 cut to 32 bits is 5.
    if (!DBManage::toObjectId(id, objectId)) {
        OSG_WARN << "globe: object id " << id << " does not fit the object database; nothing deleted" << std::endl;
        return;
    }
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    osg::ref_ptr<DBManage::ShowObjProperty> record = db->ShowObjQueryInfo(objectId);
    db->ShowObjDelInfo(objectId);
}

void CObjManager::DelObjFromSceneTree(long long id, long long nodeId)
{
    int objectId, quadId;
    if (!DBManage::toObjectId(id, objectId) || !DBManage::toObjectId(nodeId, quadId)) {
        OSG_WARN << "globe: object " << id << " or node " << nodeId
                 << " does not fit the object database; nothing deleted" << std::endl;
        return;
    }
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    osg::ref_ptr<DBManage::ShowObjProperty> record = db->ShowObjQueryInfo(objectId);
    // The record goes first, so the object is deleted even when the node is missing or its list is
    // empty.
    db->ShowObjDelInfo(objectId);
    osg::ref_ptr<DBManage::QuadTreeProperty> node = db->QuadTreeQueryInfo(quadId);
    if (!node.valid() || node->m_ObjIDs.empty() || node->m_ObjIDs == ",")
        return;
    // The list is rebuilt without the deleted id, empty pieces or repeats: removing 7 from
    // ",5,7,5,9" leaves "5,9". Order is kept, and ids are compared as text.
    std::vector<std::string> kept;
    const std::string gone = std::to_string(id);
    for (const std::string& token : splitIds(node->m_ObjIDs))
        if (!token.empty() && token != gone && std::find(kept.begin(), kept.end(), token) == kept.end())
            kept.push_back(token);
    std::string list;
    for (const std::string& token : kept)
        list += (list.empty() ? "" : ",") + token;
    node->m_ObjIDs = list;
    db->QuadTreeUpdateInfo(node.get());
}

// Answers from the kinds recorded by Init; an unknown enterprise counts as not terrain.
bool CObjManager::isEnterTerrain(int id) const
{
    auto it = m_enterKinds.find(id);
    return it != m_enterKinds.end() && it->second == 1;
}

bool CObjManager::isFiledDirectly(long long id) const
{
    std::lock_guard<std::mutex> lock(m_filedLock);
    return m_filedDirectly.count(id) != 0;
}

// ---------------------------------------------------------------- GetObj
namespace {

// A walk from the root reaches a model along a path when every node before
// it is shown (node mask) and no node on the way is itself a match (a match
// is taken, not walked into).
bool walkable(const osg::NodePath& path, long long id)
{
    // The last node is the model itself and is left out: a match is taken before its own mask
    // would matter. The root is checked for its mask but not as a match, because a walk compares
    // only children.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        if (path[i]->getNodeMask() == 0)
            return false;
        const CModel* m = dynamic_cast<const CModel*>(path[i]);
        if (i > 0 && m && m->m_ID == id)
            return false;
    }
    return true;
}

} // namespace

// Gives the same answer as a getobjNodeVistor walk from the root, but starts from the indexed
// models and looks upward. The strong references in candidates end with this call, so the returned
// pointer is valid only while the scene or someone else holds the model.
CModel* CObjManager::GetObj(long long id)
{
    osg::Group* root = g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
    if (!root)
        return nullptr;
    struct Visit
    {
        osg::NodePath path;
        CModel* model;
    };
    std::vector<osg::ref_ptr<CModel>> candidates = ModelIndex::find(id);
    std::vector<Visit> visits;
    for (const osg::ref_ptr<CModel>& model : candidates)
        for (const osg::NodePath& path : model->getParentalNodePaths(root))
            if (path.size() > 1 && path.front() == root && walkable(path, id))
                visits.push_back(Visit{path, model.get()});
    if (visits.empty())
        return nullptr;
    // A single visit needs no ordering: a match that could stop the walk earlier would have
    // produced a visit of its own.
    if (visits.size() == 1)
        return visits.front().model;

    // Several: as the walk goes, in a group the first matching child is
    // taken and the rest of the group is left; of the matches taken, the one
    // met last (the greatest child positions) wins.
    std::vector<std::vector<unsigned>> order(visits.size());
    // Each path becomes its list of child positions, for example {0, 5} for the sixth child of the
    // root's first child.
    for (size_t v = 0; v < visits.size(); ++v)
        for (size_t i = 1; i < visits[v].path.size(); ++i)
            order[v].push_back(visits[v].path[i - 1]->asGroup()->getChildIndex(visits[v].path[i]));
    int best = -1;
    for (size_t v = 0; v < visits.size(); ++v) {
        bool blocked = false;
        for (size_t i = 1; i < visits[v].path.size() && !blocked; ++i) {
            osg::Group* group = visits[v].path[i - 1]->asGroup();
            // If a group holds a match at 0, a tile at 1 and another match at 2, the walk leaves
            // at 0, so both the second match and anything inside the tile are blocked.
            for (const osg::ref_ptr<CModel>& other : candidates)
                if (group->containsNode(other.get()) &&
                    group->getChildIndex(other.get()) < order[v][i - 1])
                    blocked = true;
        }
        // Vectors compare from the front, so {2, 1} beats {0, 5}: the walk reaches the root's
        // third child later.
        if (!blocked && (best < 0 || order[v] > order[size_t(best)]))
            best = static_cast<int>(v);
    }
    return best < 0 ? nullptr : visits[size_t(best)].model;
}

getobjNodeVistor::getobjNodeVistor(long long id)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_id(id), m_result(nullptr)
{
}

void getobjNodeVistor::apply(osg::PagedLOD& node)
{
    visitChildren(node);
}

void getobjNodeVistor::apply(osg::Group& node)
{
    visitChildren(node);
}

// A match ends only the current group. The walk goes on in the groups above, and a later match
// overwrites m_result, so the last one stands. Calling accept lets the node mask hide a subtree,
// while the match test before it ignores the child's mask.
void getobjNodeVistor::visitChildren(osg::Group& node)
{
    for (unsigned i = 0; i < node.getNumChildren(); ++i) {
        osg::Node* child = node.getChild(i);
        CModel* model = dynamic_cast<CModel*>(child);
        if (model && model->m_ID == m_id) {
            m_result = model;
            return;
        }
        child->accept(*this);
    }
}

// ---------------------------------------------------------------- id lists
bool CObjManager::GetEditModelData(long long id, modeData& out) const
{
    for (const modeData& d : m_edit)
        if (d.id == id) {
            out = d;
            return true;
        }
    return false;
}

// Keeps one entry per id: for a known id only scale, position and attitude are replaced.
void CObjManager::AddOrChangeEditObjId(const modeData& data)
{
    for (modeData& d : m_edit)
        if (d.id == data.id) {
            d.scale = data.scale;
            d.position = data.position;
            d.attitude = data.attitude;
            return;
        }
    m_edit.push_back(data);
}

void CObjManager::RemoveEditObjId(long long id)
{
    for (auto it = m_edit.begin(); it != m_edit.end(); ++it)
        if (it->id == id) {
            m_edit.erase(it);
            return;
        }
}

bool CObjManager::ObjIsEdit(long long id) const
{
    modeData unused;
    return GetEditModelData(id, unused);
}

// The check keeps m_hidden free of duplicates.
void CObjManager::AddHideObjId(long long id)
{
    if (!isHideObject(id))
        m_hidden.push_back(id);
}

void CObjManager::AddHideObjId(const std::vector<long long>& ids)
{
    for (long long id : ids)
        AddHideObjId(id);
}

void CObjManager::removeHideObjId(const std::vector<long long>& ids)
{
    m_hidden.erase(std::remove_if(m_hidden.begin(), m_hidden.end(),
                                  [&ids](long long id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }),
                   m_hidden.end());
}

bool CObjManager::isHideObject(long long id) const
{
    return std::find(m_hidden.begin(), m_hidden.end(), id) != m_hidden.end();
}

namespace {

bool eraseFirst(std::vector<long long>& list, long long id)
{
    auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

// Repeats are kept, unlike in the hidden list. An id added twice stays highlighted after one
// DelHighLightObj, which removes a single entry; the colour list behaves the same way.
bool CObjManager::AddHighLightObj(long long id)
{
    m_highlight.push_back(id);
    return true;
}

bool CObjManager::GetHightLightObj(std::vector<long long>& out) const
{
    out = m_highlight;
    return true;
}

bool CObjManager::DelHighLightObj(long long id)
{
    return eraseFirst(m_highlight, id);
}

bool CObjManager::ClearHighLightObjList()
{
    m_highlight.clear();
    return true;
}

bool CObjManager::AddColorObj(long long id)
{
    m_color.push_back(id);
    return true;
}

bool CObjManager::GetColorObj(std::vector<long long>& out) const
{
    out = m_color;
    return true;
}

bool CObjManager::DelColorObj(long long id)
{
    return eraseFirst(m_color, id);
}

bool CObjManager::ClearColorObjList()
{
    m_color.clear();
    return true;
}

bool CObjManager::isModelHighlight(int id) const
{
    return std::find(m_highlight.begin(), m_highlight.end(), static_cast<long long>(id)) != m_highlight.end();
}

bool CObjManager::isModelColor(int id) const
{
    return std::find(m_color.begin(), m_color.end(), static_cast<long long>(id)) != m_color.end();
}

// Created on first use and owned by the static reference, so callers must not delete it.
CObjManager* GetObjManager()
{
    static osg::ref_ptr<CObjManager> manager = new CObjManager();
    return manager.get();
}

// ---------------------------------------------------------------- frame commands
bool CmdProcessEventHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    if (!ea.getHandled() && ea.getEventType() == osgGA::GUIEventAdapter::FRAME && g_pCXviewer)
        g_pCXviewer->getFrameQueue().runPending();
    return false;
}

// Releasing drops only this reference; a viewer still holding the handler keeps it alive. The next
// call without release creates a new one.
CmdProcessEventHandler* GetCmdProcessEventHandler(bool release)
{
    static osg::ref_ptr<CmdProcessEventHandler> handler;
    if (release) {
        handler = nullptr;
        return nullptr;
    }
    if (!handler)
        handler = new CmdProcessEventHandler();
    return handler.get();
}

} // namespace OBJManage
