/*
 * Turns middle clicks on obstacles into deletions while the tool is active. Activation sets the
 * flag that the event handler checks first, and a right click or deactivation clears it. Each
 * picked obstacle loses its scene node here, and its number then goes out in a signal for the
 * table side. The handler returns false on every path, so it never claims an event.
 */
#include "JKDeleteCluster.h"

#include "ObstaclePick.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>
#include <globe/CXViewer.h>

JKDeleteCluster::JKDeleteCluster() : e3d::Gizmo("376 F_JKDELETECLUSTER")
{
    name = "删除";
    toolTip = "删除";
    commandType = "净空分析";
    icon = QIcon(":/Gizmo/images/removecluster.png");
}

void JKDeleteCluster::Active()
{
    e3d::SceneHubLink::Cmd("删除");
    setStatbarTip("删除障碍物：鼠标中间进行障碍物的删除");
    m_picking = true;
}

void JKDeleteCluster::Deactive()
{
    m_picking = false;
    emit isrun(false);
}

bool JKDeleteCluster::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    if (!m_picking || ea.getEventType() != osgGA::GUIEventAdapter::PUSH || !g_pCXviewer)
        return false;
    if (ea.getButtonMask() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
        m_picking = false;
        return false;
    }
    if (ea.getButtonMask() != osgGA::GUIEventAdapter::MIDDLE_MOUSE_BUTTON)
        return false;
    const std::string analysis = e3d::IEngineContext::Instance()->GetProjectName().toStdString();
    for (const PickedObstacle& p :
         pickObstacles(g_pCXviewer->getViewer(), ea, g_pCXviewer->getRoot(), analysis)) {
        // This local reference keeps the node alive until the end of the pass, even if removeChild
        // drops the last other one.
        osg::ref_ptr<osg::Node> keep = p.node;
        p.group->removeChild(p.node);
        e3d::Console::Instance()->Message("删除障碍物：" + std::to_string(p.id));
        emit sendSelectName(p.id);
    }
    return false;
}
