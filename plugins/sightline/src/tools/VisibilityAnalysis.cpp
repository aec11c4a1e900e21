/*
 * Shows whether one picked point can be seen from another. The first click creates a line of four
 * vertices, pointer moves test the sight and shift the split between its visible and blocked part,
 * and the second click fixes the end point and reports to the host. m_nState counts the fixed
 * points (0, 1, 2), while m_bArmed decides whether handle() listens at all. OnMessage() can then
 * swap the main view's manipulator, and restoreManipulator() puts the globe's back when the
 * instance ends.
 */
#include "VisibilityAnalysis.h"

#include "ToolSupport.h"
#include "core/Manipulators.h"
#include "core/OsgArrays.h"
#include "core/SightLine.h"

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>

#include <osg/Depth>
#include <osg/LineWidth>
#include <osgViewer/View>

#include <cmath>
#include <cstdio>

namespace sightline {

VisibilityAnalysis::VisibilityAnalysis() : Gizmo("880 A_VisibilityAnalysis")
{
    name = "通视分析";
    toolTip = "通视分析";
    commandType = "方案分析";
    icon = toolIcon("vilibilityAnalisis.png");
}

VisibilityAnalysis::~VisibilityAnalysis()
{
    clearSightLine();
}

void VisibilityAnalysis::Active()
{
    osgCmd("通视分析");
    m_bArmed = true;
    setStatbarTip(QStringLiteral("第一次点击鼠标左键确定起始点，第二次点击鼠标左键确认终结点，点击鼠标右键清除结果"));
}

void VisibilityAnalysis::Deactive()
{
    emit isrun(false);
}

void VisibilityAnalysis::InitInstance()
{
    m_moveCount = 0;
    m_nState = 0;
    m_visibleColor.set(0, 1, 0, 1);
    m_blockedColor.set(1, 0, 0, 1);
}

void VisibilityAnalysis::ExitInstance()
{
    clearSightLine();
    restoreManipulator();
}

// %g keeps six significant digits and drops trailing zeros: 1234.5678 and 80 give "1234.57,80,".
// Two such numbers stay well below 64 characters.
std::string VisibilityAnalysis::reportText(double startZ, double endZ)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g,", startZ, endZ);
    return text;
}

bool VisibilityAnalysis::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_bArmed)
        return false;
    osgViewer::View* view = viewOf(aa);
    const int x = static_cast<int>(ea.getX()), y = static_cast<int>(ea.getY());
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            m_pressX = x;
            m_pressY = y;
        }
        break;
    case osgGA::GUIEventAdapter::RELEASE: {
        // Less than 3 pixels on each axis makes a click: pressed at (100, 100), a release at (102,
        // 98) counts, while one at (103, 100) is a drag.
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON && std::abs(x - m_pressX) < 3 &&
            std::abs(y - m_pressY) < 3) {
            osg::Vec3d hit;
            if (!pickPoint(view, ea, hit))
                return false;
            if (m_nState == 0) {
                m_startPoint = hit;
                createSightLine(hit, m_visibleColor);
                m_nState = 1;
            } else if (m_nState == 1) {
                m_nState = 2;
                m_endPoint = hit;
                g_playerManager.OnCallback("通视分析", reportText(m_startPoint.z(), m_endPoint.z()), nullptr);
            }
        }
        if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            if (m_nState == 1) {
                clearSightLine();
                m_nState = 0;
            } else if (m_nState == 2) {
                clearSightLine();
                m_nState = 0;
                // Clearing a finished result also disarms the tool, so further clicks do nothing
                // until Active() runs again. Cancelling in state 1 leaves it armed.
                m_bArmed = false;
            }
        }
        break;
    }
    case osgGA::GUIEventAdapter::MOVE:
        // Three moves are counted and skipped and the fourth is tested, which spares a search of
        // the scene on every event.
        if (m_moveCount < 3) {
            ++m_moveCount;
            break;
        }
        m_moveCount = 0;
        if (m_nState == 1) {
            osg::Vec3d hit;
            if (pickPoint(view, ea, hit)) {
                m_endPoint = hit;
                testVisibility(m_startPoint, m_endPoint);
            }
        }
        break;
    default:
        break;
    }
    return false;
}

// Accepted only in state 2, when both points are fixed. The first 12 characters choose the
// direction and the rest is ignored.
void VisibilityAnalysis::OnMessage(std::string text)
{
    if (m_nState != 2 || text.size() < 12)
        return;
    const std::string head = text.substr(0, 12);
    const bool one = head == "ViewFromOne:";
    if (!one && head != "ViewFromTwo:")
        return;
    osgViewer::View* view = mainView();
    if (!view)
        return;
    view->setCameraManipulator(one ? new ViewFromManip(m_startPoint, m_endPoint)
                                   : new ViewFromManip(m_endPoint, m_startPoint),
                               true);
    m_bViewing = true;
}

// Acts once per change of view, and only if a ViewFromManip is still in place, so a different
// manipulator set in the meantime stays. Testing view also covers g_pCXviewer, because mainView()
// is null without it. Passing false keeps the camera from being sent to its home position.
void VisibilityAnalysis::restoreManipulator()
{
    if (!m_bViewing)
        return;
    m_bViewing = false;
    osgViewer::View* view = mainView();
    if (view && g_pCXviewer->getEarthManipulator() &&
        dynamic_cast<ViewFromManip*>(view->getCameraManipulator()))
        view->setCameraManipulator(g_pCXviewer->getEarthManipulator(), false);
}

void VisibilityAnalysis::createSightLine(const osg::Vec3d& start, const osg::Vec4f& colour)
{
    clearSightLine();
    m_lineGeode = makeLine({start, start, start, start}, colour, 1.5f);
    m_lineGeometry = m_lineGeode->getDrawable(0)->asGeometry();
    // makeLine() sets one colour for the whole line; the two segments need their own, hence one
    // per vertex.
    m_lineGeometry->setColorArray(filled<osg::Vec4Array>(4, colour), osg::Array::BIND_PER_VERTEX);
    if (osg::Group* root = sceneRoot())
        root->addChild(m_lineGeode.get());
}

// Vertices 0-1 are the visible segment and 2-3 the rest. With the start at 0, hit at 40 and end at
// 100 along the line, 0-40 gets the visible colour and 40-100 the blocked one. If hit equals end
// exactly, the second segment has no length and takes the visible colour too. The casts rely on
// the array types that createSightLine() set up.
void VisibilityAnalysis::setSightLineSplit(const osg::Vec3d& hit, const osg::Vec3d& end)
{
    if (!m_lineGeometry.valid())
        return;
    auto* v = static_cast<osg::Vec3dArray*>(m_lineGeometry->getVertexArray());
    auto* c = static_cast<osg::Vec4Array*>(m_lineGeometry->getColorArray());
    (*v)[1] = hit;
    (*v)[2] = hit;
    (*v)[3] = end;
    const osg::Vec4f second = hit == end ? m_visibleColor : m_blockedColor;
    (*c)[0] = (*c)[1] = m_visibleColor;
    (*c)[2] = (*c)[3] = second;
    v->dirty();
    c->dirty();
    m_lineGeometry->dirtyBound();
}

void VisibilityAnalysis::testVisibility(const osg::Vec3d& start, const osg::Vec3d& end)
{
    setSightLineSplit(firstObstruction(sceneRoot(), start, end), end);
}

// Resetting the counter makes a new line wait three moves before its first test.
void VisibilityAnalysis::clearSightLine()
{
    m_moveCount = 0;
    if (m_lineGeode.valid()) {
        detach(m_lineGeode.get());
        m_lineGeode = nullptr;
    }
}

} // namespace sightline
