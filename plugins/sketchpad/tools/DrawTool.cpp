/*
 * Translates mouse events on the globe into the addPoint, movePoint and finish calls of a concrete
 * tool. Active makes the draw group and pushes a word; OnMessage attaches the group when that word
 * arrives. handle picks the map point, and m_state decides what a left click means: 0 starts a
 * figure, 1 continues it, 2 ignores it. Subclasses may change m_state inside addPoint or finish,
 * so the base sets it before calling them.
 */
#include "DrawTool.h"

#include <earth/GLUtils.h>
#include <earth/GeoData.h>
#include <earth/MapNode.h>
#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <osgViewer/View>

#include <QToolButton>

#include <cmath>

namespace sketchpad {

earth::MapNode* mapNode()
{
    return g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
}

DrawTool::DrawTool(const ToolNames& names, RightClick variant, bool defaultsInMessage)
    : Gizmo(names.key), m_names(names), m_variant(variant), m_defaultsInMessage(defaultsInMessage)
{
    name = names.name;
    toolTip = names.name;
    commandType = names.commandGroup;
    icon = QIcon(QString(":/Sketchpad/images/") + names.icon);
}

void DrawTool::Active()
{
    osgCmd(m_names.hubName);
    setStatbarTip(QString::fromUtf8(m_names.tip));
    setUp();
    m_view = g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
    m_drawGroup = new osg::Group;
    if (!m_defaultsInMessage)
        earth::GLUtils::setGlobalDefaults(m_drawGroup->getOrCreateStateSet());
    m_drawGroup->setName(m_names.groupName);
    osgPush(m_names.pushWord);
    // Deactive's reading of the button decides: if it was already unchecked, the tool starts
    // switched off and the button stays up.
    m_state = m_wasUnchecked ? 2 : 0;
    if (toolButton)
        toolButton->setChecked(!m_wasUnchecked);
}

void DrawTool::Deactive()
{
    // Without a button (no tool bar) the tool is never left switched off.
    m_wasUnchecked = toolButton && !toolButton->isChecked();
    m_state = 2;
    if (toolButton)
        toolButton->setChecked(false);
}

bool DrawTool::toMapPoint(osg::Vec3d& point)
{
    earth::MapNode* map = mapNode();
    if (!map)
        return false;
    earth::GeoPoint geo;
    geo.fromWorld(map->getMapSRS(), point);
    point = osg::Vec3d(geo.x(), geo.y(), geo.z());
    return true;
}

bool DrawTool::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view)
        return false;
    using E = osgGA::GUIEventAdapter;
    // A miss (sky) is told by the raw pick, before any conversion.
    auto picked = [&](osg::Vec3d& p) {
        p = Scenehub::pick(view, ea);
        return !Scenehub::isMiss(p) && toMapPoint(p);
    };
    // The press is truncated, the release is not: a press at 100.7 is kept as 100, so a release at
    // 103 still counts as a click and one at 103.2 does not.
    const float x = std::trunc(ea.getX()), y = std::trunc(ea.getY());
    osg::Vec3d p;
    switch (ea.getEventType()) {
    case E::PUSH:
        if (ea.getButton() == E::LEFT_MOUSE_BUTTON) {
            m_pressX = x;
            m_pressY = y;
        }
        break;
    case E::MOVE:
        // Right presses are not recorded, so during a figure the last move stands in for them in
        // the release test.
        if (m_state == 1) {
            m_pressX = x;
            m_pressY = y;
            if (picked(p))
                movePoint(p);
        }
        break;
    case E::RELEASE:
        // Written as a negation because NAN fails the comparison, so a release before any press is
        // dropped too.
        if (!(std::fabs(ea.getX() - m_pressX) <= 3 && std::fabs(ea.getY() - m_pressY) <= 3))
            break;
        if (ea.getButton() == E::LEFT_MOUSE_BUTTON) {
            if (m_state == 2 || !picked(p))
                break;
            if (m_state == 0)
                m_state = 1;
            addPoint(p);
        } else if (ea.getButton() == E::RIGHT_MOUSE_BUTTON) {
            const bool hit = picked(p);
            rightClick(hit, p);
        }
        break;
    default:
        break;
    }
    // Returning false lets the camera manipulator see the event as well.
    return false;
}

void DrawTool::rightClick(bool hit, const osg::Vec3d& p)
{
    if (m_state == 2) {
        if (m_variant == B || m_variant == F)
            m_state = 0;
        return;
    }
    if (m_state != 1)
        return;
    // Set before finish so that a tool can override it, as CWaterPolygon does with 0 to draw
    // again.
    if (m_variant != E)
        m_state = 2;
    // A right click on the sky ends the figure without a point.
    if (hit && m_variant != A && m_variant != B) {
        beforeRightPoint();
        addPoint(p);
        if (m_variant == E)
            appendAgain(p);
        afterRightPoint();
    }
    finish();
}

void DrawTool::OnMessage(std::string text)
{
    earth::MapNode* map = mapNode();
    if (text != m_names.pushWord || !map || !m_drawGroup)
        return;
    // A repeated message must not add the group twice.
    if (!map->containsNode(m_drawGroup.get()))
        map->addChild(m_drawGroup.get());
    if (m_defaultsInMessage)
        earth::GLUtils::setGlobalDefaults(m_drawGroup->getOrCreateStateSet());
}

} // namespace sketchpad
