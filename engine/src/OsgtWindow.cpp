/*
 * Links the host's window to the globe viewer and the current tool. Mouse events and key releases
 * go to whatever tool MessageCenter reports at that moment, and are dropped when there is none.
 * Size queries and the resize handler read the main camera's viewport through one helper, which
 * yields null while the viewer is not ready. Qt's own painting is switched off, since the globe
 * draws here.
 */
#include "OsgtWindow.h"

#include <engine/ICommand.h>
#include <engine/MessageCenter.h>

#include <globe/CXViewer.h>

#include <osg/Camera>
#include <osg/Group>
#include <osg/Viewport>
#include <osgViewer/View>

#include <QMouseEvent>

namespace e3d {

namespace {

// The main camera's viewport, or null when the viewer, its view, the camera
// or the viewport is missing.
osg::Viewport* mainViewport()
{
    // The viewer can be missing before the globe starts, so the checks run in order and callers
    // must accept null.
    if (!g_pCXviewer || !g_pCXviewer->getViewer())
        return nullptr;
    osg::Camera* camera = g_pCXviewer->getViewer()->getCamera();
    return camera ? camera->getViewport() : nullptr;
}

} // namespace

IOsgtWindow::IOsgtWindow() : QWidget(nullptr, Qt::WindowFlags()) {}
IOsgtWindow::~IOsgtWindow() = default;

OsgtWindow::OsgtWindow()
{
    setWindowFlags(Qt::FramelessWindowHint);
    // The window takes the keyboard focus when clicked, not by tabbing.
    setFocusPolicy(Qt::ClickFocus);
    setUpdatesEnabled(false);
}

OsgtWindow::~OsgtWindow() = default;

void OsgtWindow::Reserved() {}

int OsgtWindow::GetViewWidth()
{
    osg::Viewport* viewport = mainViewport();
    // The viewport stores doubles, so the fraction is cut off; 0 means there is no viewport yet.
    return viewport ? static_cast<int>(viewport->width()) : 0;
}

int OsgtWindow::GetViewHeight()
{
    osg::Viewport* viewport = mainViewport();
    return viewport ? static_cast<int>(viewport->height()) : 0;
}

osg::Referenced* OsgtWindow::GetSceneNodeA() { return m_nodeD.get(); }
osg::Referenced* OsgtWindow::GetSceneNodeB() { return m_nodeB.get(); }
osg::Referenced* OsgtWindow::GetSceneNodeC() { return m_nodeC.get(); }
osg::Referenced* OsgtWindow::GetSceneNodeD() { return m_nodeA.get(); }

void OsgtWindow::ForwardKeyPress(QKeyEvent*)
{
    // Key presses are not passed on.
}

void OsgtWindow::ForwardKeyRelease(QKeyEvent* event)
{
    // Asked anew for each event, because a command may have changed the current tool since the
    // last one.
    if (ITool* tool = MessageCenter::GetActiveTool())
        tool->OnKeyRelease(event);
}

void OsgtWindow::ForwardMouseMove(QMouseEvent* event)
{
    // Global minus local position gives the corner: (500, 300) - (120, 80) = (380, 220). It is
    // stored even when no tool is active.
    m_screenOffset = event->globalPos() - event->pos();
    if (ITool* tool = MessageCenter::GetActiveTool())
        tool->OnMouseMove(event);
}

void OsgtWindow::ForwardMousePress(QMouseEvent* event)
{
    if (ITool* tool = MessageCenter::GetActiveTool())
        tool->OnMousePress(event);
}

void OsgtWindow::ForwardMouseRelease(QMouseEvent* event)
{
    if (ITool* tool = MessageCenter::GetActiveTool())
        tool->OnMouseRelease(event);
}

void OsgtWindow::ForwardMouseDoubleClick(QMouseEvent* event)
{
    if (ITool* tool = MessageCenter::GetActiveTool())
        tool->OnMouseDoubleClick(event);
}

void OsgtWindow::ReservedText(QString) {}
void OsgtWindow::ReservedA() {}
void OsgtWindow::ReservedB() {}
void OsgtWindow::ReservedC() {}
void OsgtWindow::ReservedName(std::string) {}
void OsgtWindow::ReservedD() {}

void OsgtWindow::resizeEvent(QResizeEvent*)
{
    // The size is taken from the viewport, not from the resize event, and without a viewport or
    // root node nothing is moved.
    osg::Viewport* viewport = mainViewport();
    osg::Group* root = g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
    if (!viewport || !root)
        return;
    const int w = static_cast<int>(viewport->width());
    const int h = static_cast<int>(viewport->height());
    for (unsigned i = 0; i < root->getNumChildren(); ++i) {
        osg::Node* child = root->getChild(i);
        // Only direct children of the root with this exact name are considered.
        if (child->getName() != "earthlabel")
            continue;
        // asCamera() gives null for other node types, which are skipped. The viewport origin is at
        // the bottom left, so with 1280 x 720 the 80 x 80 square starts at (1200, 640), touching
        // the top and right edges.
        if (osg::Camera* camera = child->asCamera())
            camera->setViewport(w - 80, h - 80, 80, 80);
    }
}

void OsgtWindow::enterEvent(QEvent*) {}
void OsgtWindow::leaveEvent(QEvent*) {}
void OsgtWindow::paintEvent(QPaintEvent*) {}

QPaintEngine* OsgtWindow::paintEngine() const
{
    // The globe paints this window; Qt must not (it may be a native
    // window painted on screen).
    return nullptr;
}

} // namespace e3d
