// The 3D window on a real viewer (pbuffer under Xvfb): the main view's size,
// the overlays it re-places on resize, the forwarders to the current tool,
// and the read-only delegate.
#include "OsgtWindow.h"
#include "enginetest.h"

#include <engine/EngineFactory.h>
#include <engine/NoEditDeletegate.h>

#include <globe/CXViewer.h>

#include <osg/Camera>
#include <osg/Group>
#include <osg/Viewport>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTableWidget>

#include <memory>

using namespace enginetest;

namespace {

// Casts the void* first to IOsgtWindow, the type the factory's pointer stands for, and only then
// down to OsgtWindow. A direct cast would miss any offset between the two. If the object is of
// another class the result is null.
std::unique_ptr<e3d::OsgtWindow> makeWindow()
{
    auto* w = static_cast<e3d::IOsgtWindow*>(e3d::EngineFactory::Create("OSGWindow"));
    return std::unique_ptr<e3d::OsgtWindow>(dynamic_cast<e3d::OsgtWindow*>(w));
}

// The root's reference keeps the camera alive after the local ref_ptr ends, so the returned
// pointer is good while the camera stays in the root. The viewport 1, 2, 3, 4 is a marker that
// shows whether a resize touched it.
osg::Camera* overlay(osg::Group* root, const char* name)
{
    osg::ref_ptr<osg::Camera> camera = new osg::Camera();
    camera->setName(name);
    camera->setViewport(1, 2, 3, 4);
    root->addChild(camera.get());
    return camera.get();
}

// Turns the viewport's doubles into whole numbers, in the order x, y, width, height, for an exact
// comparison.
std::vector<int> viewport(osg::Camera* camera)
{
    const osg::Viewport* v = camera->getViewport();
    return {int(v->x()), int(v->y()), int(v->width()), int(v->height())};
}

} // namespace

TEST(OsgtWindow, IsAFramelessUnpaintedWindow)
{
    auto window = makeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->focusPolicy(), Qt::ClickFocus);
    EXPECT_FALSE(window->updatesEnabled());
    EXPECT_EQ(window->GetSceneNodeA(), nullptr);
    // No viewer yet: no size, and a resize changes nothing.
    ASSERT_EQ(g_pCXviewer, nullptr);
    EXPECT_EQ(window->GetViewWidth(), 0);
    EXPECT_EQ(window->GetViewHeight(), 0);
    QResizeEvent resize(QSize(10, 10), QSize(5, 5));
    // sendEvent runs the handler before it returns, so this line passes if the handler copes
    // without a viewer.
    QCoreApplication::sendEvent(window.get(), &resize);
}

TEST(OsgtWindow, ReportsTheMainViewAndRePlacesTheLabelOverlays)
{
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    // Set before InitViewer; the window must later report this size as the main view's.
    viewer->setOffscreenSize(1280, 720);
    viewer->InitViewer();
    viewer->InitSceneGraph();
    ASSERT_NE(viewer->getViewer(), nullptr);
    osg::Group* root = viewer->getRoot();
    // Two cameras share the exact name, one has a longer name and one differs in case. Only the
    // first two may be moved.
    osg::Camera* first = overlay(root, "earthlabel");
    osg::Camera* second = overlay(root, "earthlabel");
    osg::Camera* longer = overlay(root, "earthlabel2");
    osg::Camera* upper = overlay(root, "EarthLabel");

    // The window is not handed the viewer, so it has to find it by itself.
    auto window = makeWindow();
    EXPECT_EQ(window->GetViewWidth(), 1280);
    EXPECT_EQ(window->GetViewHeight(), 720);
    QResizeEvent resize(QSize(1280, 720), QSize(640, 480));
    QCoreApplication::sendEvent(window.get(), &resize);
    // The 80 x 80 box goes to the far corner of the view: x is 1280 - 80 = 1200 and y is 720 - 80
    // = 640.
    EXPECT_EQ(viewport(first), (std::vector<int>{1200, 640, 80, 80}));
    EXPECT_EQ(viewport(second), (std::vector<int>{1200, 640, 80, 80}));
    EXPECT_EQ(viewport(longer), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(viewport(upper), (std::vector<int>{1, 2, 3, 4}));

    // A main camera without a viewport: nothing to place, nothing to report.
    viewer->getViewer()->getCamera()->setViewport(nullptr);
    EXPECT_EQ(window->GetViewWidth(), 0);
    // The same event again, now with no main viewport to measure from.
    QCoreApplication::sendEvent(window.get(), &resize);
    viewer->UnInitOSG();
}

TEST(OsgtWindow, ForwardsMouseEventsAndKeyReleasesToTheCurrentTool)
{
    // The journal is shared by the whole process, so lines of earlier tests have to go first.
    resetMessageCenter();
    auto window = makeWindow();
    // The local point is (10, 20) and the screen point (110, 220), so the offset to keep is (100,
    // 200).
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 20), QPointF(110, 220), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    window->ForwardMouseMove(&move); // no tool: the offset is still kept
    EXPECT_EQ(window->screenOffset(), QPoint(100, 200));
    EXPECT_TRUE(journal().empty());

    RecTool* tool = new RecTool("1 t");
    e3d::MessageCenter::SetActiveTool(tool);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(31, 41), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QKeyEvent keyDown(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent keyUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    window->ForwardKeyPress(&keyDown);
    window->ForwardKeyRelease(&keyUp);
    window->ForwardMouseMove(&move);
    window->ForwardMousePress(&press);
    // The press event also serves for the release and the double click, since the recording tool
    // ignores what the event holds.
    window->ForwardMouseRelease(&press);
    window->ForwardMouseDoubleClick(&press);
    // Six calls give five lines: a key press is not passed on to the tool. There is no "Active"
    // line either, so SetActiveTool is not expected to call Active.
    const std::vector<std::string> want = {"KeyRelease 1 t", "MouseMove 1 t", "MousePress 1 t", "MouseRelease 1 t",
                                           "MouseDoubleClick 1 t"};
    EXPECT_EQ(journal(), want);
    resetMessageCenter();
}

TEST(NoEditDeletegate, KeepsCellsFromBeingEdited)
{
    // The pass without the delegate is the control: there the edit must open a line edit, which
    // proves that the delegate is what prevents it in the other pass.
    for (bool readOnly : {false, true}) {
        QTableWidget table(1, 1);
        table.setItem(0, 0, new QTableWidgetItem("x"));
        std::unique_ptr<e3d::NoEditDeletegate> delegate(new e3d::NoEditDeletegate(&table));
        EXPECT_EQ(delegate->parent(), nullptr); // the caller owns it
        if (readOnly)
            table.setItemDelegate(delegate.get());
        table.show();
        table.edit(table.model()->index(0, 0));
        EXPECT_EQ(table.findChildren<QLineEdit*>().isEmpty(), readOnly) << readOnly;
        // The view does not own its delegate, and the delegate, declared after the table, is
        // deleted first. Detaching it keeps the table from holding a dead pointer.
        table.setItemDelegate(nullptr);
    }
}
