#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

namespace OBJManage {

CObjManager::CObjManager() = default;
CObjManager::~CObjManager() = default;

bool CObjManager::isEnterTerrain(int id) const
{
    auto it = m_enterprises.find(id);
    return it != m_enterprises.end() && it->second == 1;
}

void CObjManager::setGroups(osg::Group* terrain, osg::Group* building, osg::Group* pipe)
{
    m_terrain = terrain;
    m_building = building;
    m_pipe = pipe;
}

void CObjManager::Release()
{
    for (osg::ref_ptr<osg::Group>* g : {&m_terrain, &m_building, &m_pipe}) {
        if (g->valid())
            (*g)->removeChildren(0, (*g)->getNumChildren());
        *g = nullptr;
    }
}

CObjManager* GetObjManager()
{
    static osg::ref_ptr<CObjManager> manager = new CObjManager();
    return manager.get();
}

bool CmdProcessEventHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    if (!ea.getHandled() && ea.getEventType() == osgGA::GUIEventAdapter::FRAME && g_pCXviewer)
        g_pCXviewer->getFrameQueue().runPending();
    return false;
}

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

void pagelodCullCallBack::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    if (osg::Group* group = node->asGroup())
        for (unsigned i = 0; i < group->getNumChildren(); ++i)
            if (group->getChild(i)->getCullCallback() != this)
                group->getChild(i)->setCullCallback(this);
    traverse(node, nv);
}
