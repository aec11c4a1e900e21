/*
 * Lets the user pick one building model and records its ID as the target in the shared
 * CXPathManager. Starting the tool clears the old target, and m_picked then allows a single
 * successful pick until the tool starts or ends again.
 */
#include "CXSetTargetHandler.h"

#include "CXPathManager.h"

#include <globe/CModel.h>
#include <globe/CXViewer.h>

#include <osgViewer/View>

namespace flythrough {

CXSetTargetHandler::CXSetTargetHandler() : FlyTool("629 P_SetTarget", "设置目标", "设置目标", "路径", "Center.png") {}

void CXSetTargetHandler::Active()
{
    osgCmd("设置目标");
}

void CXSetTargetHandler::Deactive()
{
    emit isrun(false);
}

void CXSetTargetHandler::InitInstance()
{
    CXPathManager::Instance()->ClearTarget();
    m_picked = false;
}

// Leaves the target set, so it outlasts the tool.
void CXSetTargetHandler::ExitInstance()
{
    m_picked = false;
}

void CXSetTargetHandler::OnMessage(std::string text)
{
    // 11 is the length of "LoseTarget:"; anything after the colon is ignored.
    if (text.compare(0, 11, "LoseTarget:") == 0)
        CXPathManager::Instance()->ClearTarget();
}

bool CXSetTargetHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getEventType() != osgGA::GUIEventAdapter::RELEASE)
        return false;
    if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
        CXPathManager::Instance()->ClearTarget();
        return false;
    }
    osg::Group* buildings = g_pCXviewer ? g_pCXviewer->getBuilding() : nullptr;
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    // A node mask of 0 means the buildings are hidden, and hidden ones are not picked.
    if (ea.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON || m_picked || !buildings ||
        buildings->getNodeMask() == 0 || !view)
        return false;
    Scenehub::Picker picker(view, buildings, 0xffffffffu, 5.0f, Scenehub::Picker::LIMIT_ONE);
    Scenehub::Picker::Hits hits;
    if (!picker.pick(ea.getX(), ea.getY(), hits))
        return false;
    // A hit lists the nodes leading to the geometry, so the model is looked for along that path.
    // The first CModel found wins and ends the search; hits without one leave m_picked false, and
    // the user can click again.
    for (const auto& hit : hits)
        for (osg::Node* node : hit.nodePath)
            if (auto* model = dynamic_cast<OBJManage::CModel*>(node)) {
                CXPathManager::Instance()->SetTarget(static_cast<long long>(model->m_ID));
                m_picked = true;
                return false;
            }
    return false;
}

} // namespace flythrough
