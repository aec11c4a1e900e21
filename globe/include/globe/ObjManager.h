// The process-wide scene object manager (only what the viewer relies on so
// far: its enterprise kinds and its three groups) and the command event
// handler that runs the viewer's frame commands on every frame.
#pragma once

#include <globe/GlobeExport.h>

#include <osg/Group>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

#include <map>

namespace OBJManage {

class GLOBE_EXPORT CObjManager : public osg::Referenced
{
public:
    CObjManager();

    // True when the enterprise map holds the id with kind 1 (terrain).
    bool isEnterTerrain(int id) const;
    void setEnterpriseKind(int id, int kind) { m_enterprises[id] = kind; }

    osg::Group* getTerrainGroup() const { return m_terrain.get(); }
    osg::Group* getBuildingGroup() const { return m_building.get(); }
    osg::Group* getPipeGroup() const { return m_pipe.get(); }
    void setGroups(osg::Group* terrain, osg::Group* building, osg::Group* pipe);

    // Empties the three groups and lets go of them.
    void Release();

protected:
    ~CObjManager() override;

private:
    std::map<int, int> m_enterprises;
    osg::ref_ptr<osg::Group> m_terrain, m_building, m_pipe;
};

// Creates the manager on first use; never null.
GLOBE_EXPORT CObjManager* GetObjManager();

class GLOBE_EXPORT CmdProcessEventHandler : public osgGA::GUIEventHandler
{
public:
    // Runs the frame commands of g_pCXviewer on frame events; never consumes.
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
};

// release false: the one instance (made on first use); true: drops it, null.
GLOBE_EXPORT CmdProcessEventHandler* GetCmdProcessEventHandler(bool release);

} // namespace OBJManage

// Cull callback of the point-cloud group: passes itself on to every child
// so paged point-cloud tiles below carry it too.
class GLOBE_EXPORT pagelodCullCallBack : public osg::NodeCallback
{
public:
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;
};
