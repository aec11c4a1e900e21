// The process-wide scene object manager: the enterprises of the object
// database (buildings, terrain pieces, pipes) under the viewer's building,
// terrain and pipe groups, new objects filed into each enterprise's
// quadtree, objects deleted and found by id; and the id lists the tools
// share (placements being edited, hidden, highlighted and coloured ids).
//
// Object ids are 64-bit here and 32-bit in the object database: an id that
// does not fit is refused (nothing is deleted or filed by a cut-off id).
// Everything runs on the frame thread, except isFiledDirectly, which the
// quadtree reader asks from the database pager's thread.
#pragma once

#include <globe/GlobeExport.h>

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/Vec3d>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace DBManage {
class EnterProperty;
class QuadTreeProperty;
class ShowObjProperty;
}

namespace OBJManage {

class CModel;

// A placement handed between the tools and the manager.
struct GLOBE_EXPORT modeData
{
    long long id = 0;
    osg::Vec3d scale{1, 1, 1};
    osg::Vec3d position; // longitude, latitude (degrees), height (metres)
    osg::Vec3d attitude; // heading, pitch, roll (degrees)
};

// One enterprise: an identity transform carrying the root quadtree tile
// (a paged node reading "<root id>.qtn") and the models filed later.
class GLOBE_EXPORT Enterprise : public osg::Referenced
{
public:
    Enterprise();
    bool Init(DBManage::EnterProperty* record);
    bool LoadRootTile(int rootTileId);
    osg::MatrixTransform* getNode() const { return m_node.get(); }
    int getType() const { return m_type; }
    int getID() const { return m_id; }
    void addModel(osg::Node* model);

private:
    int m_id;
    int m_type;
    osg::ref_ptr<osg::MatrixTransform> m_node;
};

class GLOBE_EXPORT CObjManager : public osg::Referenced
{
public:
    CObjManager();
    CObjManager(const CObjManager& rhs);
    CObjManager& operator=(const CObjManager& rhs);

    // Opens the object database and puts one node per enterprise under the
    // viewer's building (kind 0), terrain (kind 1) or pipe (other) group.
    void Init(std::string path);
    // Empties the three groups and lets go of them; tables and lists stay.
    void Release();

    // The model with that id under the viewer's root group, as a walk of the
    // group would find it (the last match met wins); looked up in an index.
    CModel* GetObj(long long id);
    // Files the object in its enterprise's quadtree, saves the node, and
    // attaches a new model node; returns null in every case.
    CModel* AddObjToSceneTree(DBManage::ShowObjProperty* record);
    // Appends the id to the root node's list and saves it.
    bool AddObjToSceneTreeRoot(DBManage::ShowObjProperty* record);
    // Deletes the object record (and, with a node id, the id from that
    // node's list); the scene is left to the caller.
    void DelObjFromSceneTree(long long id);
    void DelObjFromSceneTree(long long id, long long nodeId);
    bool isEnterTerrain(int id) const;
    std::map<int, int> getEnterIDMap() const { return m_enterKinds; }
    // True for an object attached by AddObjToSceneTree in this session (the
    // quadtree reader leaves those out rather than show them twice).
    bool isFiledDirectly(long long id) const;

    // Edit list: one placement per id.
    bool GetEditModelData(long long id, modeData& out) const;
    void AddOrChangeEditObjId(const modeData& data);
    void RemoveEditObjId(long long id);
    bool ObjIsEdit(long long id) const;
    // Hidden list: no duplicates.
    void AddHideObjId(long long id);
    void AddHideObjId(const std::vector<long long>& ids);
    void removeHideObjId(const std::vector<long long>& ids);
    bool isHideObject(long long id) const;
    std::vector<long long> GetHideObjs() const { return m_hidden; }
    void ClearAllHideObjs() { m_hidden.clear(); }
    // Highlight and colour lists: duplicates kept; Del removes the first.
    bool AddHighLightObj(long long id);
    bool GetHightLightObj(std::vector<long long>& out) const;
    bool DelHighLightObj(long long id);
    bool ClearHighLightObjList();
    bool AddColorObj(long long id);
    bool GetColorObj(std::vector<long long>& out) const;
    bool DelColorObj(long long id);
    bool ClearColorObjList();
    bool isModelHighlight(int id) const;
    bool isModelColor(int id) const;

    void GetQtnEnterVec(std::vector<long long>& out) const { out = m_qtnEnterVec; }
    // Kept for the tools that call them; they do nothing.
    void setPipeVisibile(std::string, int, int) {}
    void setVisibleByID(long long, int) {}
    void UpdateMappingMat() {}

    osg::Group* getTerrainGroup() const { return m_terrain.get(); }
    osg::Group* getBuildingGroup() const { return m_building.get(); }
    osg::Group* getPipeGroup() const { return m_pipe.get(); }
    Enterprise* getEnterprise(int id) const;

protected:
    ~CObjManager() override;

private:
    std::map<int, osg::ref_ptr<Enterprise>> m_enterprises;
    osg::ref_ptr<osg::Group> m_building, m_pipe, m_terrain;
    std::vector<long long> m_qtnEnterVec;
    std::list<modeData> m_edit;
    std::vector<long long> m_hidden;
    std::vector<long long> m_highlight;
    std::vector<long long> m_color;
    std::map<int, int> m_enterKinds;
    std::set<long long> m_filedDirectly;
    mutable std::mutex m_filedLock;
};

// Creates the manager on first use; never null.
GLOBE_EXPORT CObjManager* GetObjManager();

// The walk that GetObj stands for: from a group, each child that is a model
// with the id is taken (the rest of that group is left), the others are
// walked into. Kept for comparison with the index (tests, benchmark).
class GLOBE_EXPORT getobjNodeVistor : public osg::NodeVisitor
{
public:
    explicit getobjNodeVistor(long long id);
    void apply(osg::PagedLOD& node) override;
    void apply(osg::Group& node) override;
    CModel* result() const { return m_result; }

private:
    void visitChildren(osg::Group& node);
    long long m_id;
    CModel* m_result;
};

class GLOBE_EXPORT CmdProcessEventHandler : public osgGA::GUIEventHandler
{
public:
    // Runs the frame commands of g_pCXviewer on frame events; never consumes.
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
};

// release false: the one instance (made on first use); true: drops it, null.
GLOBE_EXPORT CmdProcessEventHandler* GetCmdProcessEventHandler(bool release);

} // namespace OBJManage
