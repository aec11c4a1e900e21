/*
 * Switches a height colour ramp on the terrain on and off by way of text messages. Active pushes
 * the add or the remove text in turn and flips m_addNext; OnMessage hands a text to apply with the
 * viewer's map node, and apply changes the terrain. Other texts have no effect.
 */
#include "ContourMapTool.h"

#include <engine/SceneHubLink.h>

#include <globe/CXViewer.h>

#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

namespace {

// mapNode must not be null; a missing map or a missing "baseImage" layer is passed over.
void enableBaseImage(earth::MapNode* mapNode, bool enabled)
{
    if (earth::Layer* base = mapNode->getMap() ? mapNode->getMap()->getLayerByName("baseImage") : nullptr)
        base->setEnabled(enabled);
}

} // namespace

CcontourMap::CcontourMap() : Gizmo("613 p_CMD_CONTOURMAP")
{
    name = "高程渲染";
    toolTip = name;
    commandType = "工具";
    icon = QIcon(":/Tilesmith/images/height.png");
}

void CcontourMap::Active()
{
    e3d::SceneHubLink::Cmd("ccontourmap");
    setStatbarTip(QStringLiteral("高程渲染：按照地形高程进行不同颜色的渲染。"));
    if (m_addNext) {
        e3d::SceneHubLink::Push("addcontourmap");
        emit isrun(true);
        m_addNext = false;
    } else {
        e3d::SceneHubLink::Push("removecontourmap");
        emit isrun(false);
        m_addNext = true;
    }
}

void CcontourMap::OnMessage(std::string text)
{
    apply(g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr, text);
}

void CcontourMap::apply(earth::MapNode* mapNode, const std::string& text)
{
    if (!mapNode)
        return;
    earth::TerrainEngineNode* engine = mapNode->getTerrainEngine();
    if (text == "addcontourmap") {
        // Leaves before the base image is hidden, so the terrain keeps its picture when the ramp
        // cannot be installed.
        if (!engine)
            return;
        earth::Config conf;
        conf.set("opacity", "0.5");
        m_contourMap = new earth::Util::ContourMap(earth::ConfigOptions(conf));
        m_contourMap->setOpacity(0.5f);
        m_contourMap->onInstall(engine);
        enableBaseImage(mapNode, false);
    } else if (text == "removecontourmap") {
        // The base image comes back even if no ramp was installed. m_contourMap keeps its object
        // after onUninstall until the next add replaces it.
        if (m_contourMap && engine)
            m_contourMap->onUninstall(engine);
        enableBaseImage(mapNode, true);
    }
}
