/*
 * Clears an analysis in separate steps. Activation marks the removal as pending and pushes
 * "removecolor"; the next event in handle takes the obstacle group off the root, and OnMessage
 * resets the cloud layer when the text arrives. Both look up the engine's project name when they
 * run, not at activation. The building countdown runs beside this: activation starts it, handle
 * advances it with each event and deactivation stops it.
 */
#include "JKRemoveResult.h"

#include "ResultClearing.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <earth/SpatialReference.h>
#include <engine/PointCloudTables.h>
#include <engine/SceneHubLink.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <osgDB/ReadFile>

JKRemoveResult::JKRemoveResult() : e3d::Gizmo("373 F_JKREMOVERESULT")
{
    name = "清空";
    // "清空" stands on other plug-ins' buttons too: the tip says what this one clears
    toolTip = "清空净空分析：清除净空分析结果";
    commandType = "净空分析";
    icon = QIcon(":/Gizmo/images/ljt.png");
}

namespace {

osg::Node* buildings()
{
    return g_pCXviewer ? g_pCXviewer->getBuilding() : nullptr;
}

} // namespace

void JKRemoveResult::Active()
{
    // Comes before the early return below, so a countdown left from an earlier activation ends
    // even when no cloud is loaded.
    m_countdown.stop(buildings());
    e3d::SceneHubLink::Cmd("清空");
    setStatbarTip("清空：净空分析结果清除，再次进行分析");
    osg::Group* lidar = g_pCXviewer ? g_pCXviewer->getLiDAR() : nullptr;
    // Without a cloud layer nothing becomes pending, so the obstacle group stays too.
    if (!lidar || lidar->getNumChildren() == 0)
        return;
    e3d::SceneHubLink::Push("removecolor");
    m_pendingRemoval = true;
    OBJManage::GetObjManager()->ClearColorObjList();
    m_countdown.start();
}

void JKRemoveResult::Deactive()
{
    m_pendingRemoval = false;
    // The buildings never stay hidden behind another tool.
    m_countdown.stop(buildings());
    emit isrun(false);
}

void JKRemoveResult::OnMessage(std::string text)
{
    if (text != "removecolor" || !g_pCXviewer)
        return;
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    e3d::PointCloudTables* tables = context ? e3d::PointCloudTables::Of(context->GetMainWindow()) : nullptr;
    if (!tables)
        return;
    std::string why;
    // The host reads its clouds as it loaded them (octree folders too).
    const gizmo::CloudReader read = tables->read ? gizmo::CloudReader(tables->read) : [](const std::string& path) {
        // Used when the host supplies no reader; a file that can't be read gives a null node.
        return osg::ref_ptr<osg::Node>(osgDB::readNodeFile(path));
    };
    const std::string analysis = context->GetProjectName().toStdString();
    if (!gizmo::resetAnalysisLayer(g_pCXviewer->getLiDAR(), *tables, analysis, read, &why))
        e3d::Console::Instance()->Warning("清空：" + why);
    else
        e3d::Console::Instance()->Prompt("清空：" + analysis + " 的点云已重新读取");
}

bool JKRemoveResult::handle(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&)
{
    if (!g_pCXviewer)
        return false;
    if (m_pendingRemoval) {
        osg::Group* root = g_pCXviewer->getRoot();
        const std::string analysis = e3d::IEngineContext::Instance()->GetProjectName().toStdString();
        // Removes the first direct child with the analysis's name and stops, since removal shifts
        // the later indices. An empty project name matches nothing, which keeps unnamed nodes in
        // place.
        for (unsigned i = 0; root && i < root->getNumChildren(); ++i)
            if (!analysis.empty() && root->getChild(i)->getName() == analysis) {
                root->removeChild(i);
                e3d::Console::Instance()->Message("清空：已移除 " + analysis + " 的障碍物");
                break;
            }
        // Cleared even when no group matched, so the search runs once per activation and not on
        // every event.
        m_pendingRemoval = false;
    }
    m_countdown.tick(buildings());
    return false;
}
