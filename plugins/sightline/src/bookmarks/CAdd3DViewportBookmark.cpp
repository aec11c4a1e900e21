/*
 * Saves the current view of the globe as a bookmark, together with a picture of the window. An
 * activation arms the grab, reads the view and asks for a name; save() then checks the name, waits
 * for the picture, copies it and inserts the row, stopping at the first step that fails. The grab
 * callback stays installed and is armed anew for each activation. A completed save emits the
 * signal on which the bookmark dock refills.
 */
#include "CAdd3DViewportBookmark.h"

#include "bookmarks/AddBookmarkDialog.h"
#include "tools/ToolSupport.h"

#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>
#include <framekit/myMessageBox.h>
#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <QCoreApplication>
#include <QSqlError>
#include <osgViewer/View>

#include <cmath>

namespace sightline {

namespace {

void critical(const QString& text)
{
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("Database Error"), text, MsgCritical, MsgButtonOk, true);
}

QWidget* mainWindow()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    return context ? context->GetMainWindow() : nullptr;
}

} // namespace

CAdd3DViewportBookmark::CAdd3DViewportBookmark() : Gizmo("905 p_Add3DViewportBookmark"), m_key("905 p_Add3DViewportBookmark")
{
    name = "添加三维书签";
    toolTip = "添加三维书签";
    commandType = "书签";
    icon = toolIcon("add3DBookmark.png");
    if (e3d::IEngineContext* context = e3d::IEngineContext::Instance())
        m_db = context->GetDatabase();
    // A host without any database has said so already; a box at every start
    // would only repeat it ("Driver not loaded"). A save then reports it.
    if (m_db.isValid() && !m_db.open())
        critical(m_db.lastError().text());
}

QString CAdd3DViewportBookmark::thumbnailFolder()
{
    return QCoreApplication::applicationDirPath() + "/bookmarkImage";
}

void CAdd3DViewportBookmark::Active()
{
    setStatbarTip(QStringLiteral("添加当前场景为三维书签"));
    InitInstance();
}

void CAdd3DViewportBookmark::Deactive()
{
    emit isrun(false);
}

void CAdd3DViewportBookmark::OnMessage(std::string text)
{
    // Only the first six characters count, so "OnInit" followed by more text is accepted too.
    if (text.compare(0, 6, "OnInit") == 0)
        installGrab();
}

void CAdd3DViewportBookmark::installGrab()
{
    osgViewer::View* view = mainView();
    if (!view)
        return;
    osg::Camera* camera = view->getCamera();
    // A main camera without a graphics context draws nothing to a window itself; the first slave's
    // camera then supplies the context and carries the callback.
    const bool own = camera->getGraphicsContext() != nullptr;
    if (!own && view->getNumSlaves() > 0)
        camera = view->getSlave(0)._camera.get();
    osg::GraphicsContext* gc = camera ? camera->getGraphicsContext() : nullptr;
    // With double buffering the frame is drawn in the back buffer before the swap, so it is read
    // there; without it, or without a known context, the front buffer is used.
    const GLenum buffer = gc && gc->getTraits() && gc->getTraits()->doubleBuffer ? GL_BACK : GL_FRONT;
    m_grab = new WindowCaptureCallback(buffer, grabFile().toStdString());
    if (own)
        camera->setFinalDrawCallback(m_grab.get());
    else if (camera)
        camera->setInitialDrawCallback(m_grab.get());
}

bool CAdd3DViewportBookmark::currentView(BookmarkView& out) const
{
    osgViewer::View* view = mainView();
    earth::MapNode* map = mapNode();
    auto* manip = view ? dynamic_cast<earth::Util::EarthManipulator*>(view->getCameraManipulator()) : nullptr;
    if (!manip || !map)
        return false;
    const earth::Viewpoint vp = manip->getViewpoint();
    // Reset first: when the ray through the window's centre meets no terrain, as with a view of
    // the sky, x, y and z stay 0 and the function still returns true.
    out = BookmarkView();
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    const double w = context ? context->GetOsgWindow()->GetViewWidth() : 0;
    const double h = context ? context->GetOsgWindow()->GetViewHeight() : 0;
    osgUtil::LineSegmentIntersector::Intersections hits;
    // The path holds just the map node, so objects that hang elsewhere in the scene are not hit.
    osg::NodePath path{map};
    if (view->computeIntersections(view->getCamera(), osgUtil::Intersector::WINDOW, float(w / 2), float(h / 2), path,
                                   hits, 0xffffffffu)) {
        osg::Vec3d geo;
        // The hits are sorted along the ray, so begin() is the one nearest the eye.
        map->getMapSRS()->transformFromWorld(hits.begin()->getWorldIntersectPoint(), geo);
        out.x = geo.x();
        out.y = geo.y();
        out.z = geo.z();
    }
    // acos(-1) is pi, so a pitch of -90 degrees is kept as about -1.570796. Note that rotation
    // takes the pitch and angle the heading.
    const double toRad = std::acos(-1.0) / 180.0;
    out.scale = vp.getRange();
    out.rotation = vp.getPitch() * toRad;
    out.angle = vp.getHeading() * toRad;
    return true;
}

void CAdd3DViewportBookmark::InitInstance()
{
    // The tool is no hub handler, so a host's "OnInit" may never reach it:
    // the first activation installs the grab then.
    if (!m_grab.valid())
        installGrab();
    // Armed before the name dialog opens, so a frame drawn while the user types can already supply
    // the picture that save() waits for.
    if (m_grab.valid())
        m_grab->arm();
    // Read before the dialog as well, so the stored numbers belong to the moment of activation and
    // not to that of the OK.
    BookmarkView view;
    if (!currentView(view))
        return;
    AddBookmarkDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    save(dialog.name(), view);
}

bool CAdd3DViewportBookmark::save(const QString& name, const BookmarkView& view)
{
    const QString problem = bookmarkNameProblem(name);
    if (!problem.isEmpty()) {
        myMessageBox::showMyMessageBox(name.isEmpty() ? mainWindow() : nullptr, QStringLiteral("提示"), problem,
                                       MsgWarning, MsgButtonOk, true);
        return false;
    }
    // The grab armed at activation is written at the next frame.
    if (m_grab.valid() && !m_grab->waitGrabbed(3000))
        return false;
    // The picture comes before the row: a name whose file exists is refused here, so no second row
    // is added under it as long as that file is there.
    if (!saveThumbnail(grabFile(), thumbnailFolder(), name))
        return false;
    BookmarkTable table(m_db);
    // The stored path is relative to the program's folder, for "东门" bookmarkImage/东门.bmp, and must
    // agree with thumbnailFolder().
    if (!table.add(name, "bookmarkImage/" + name + ".bmp", view)) {
        critical(table.lastError());
        return false;
    }
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("保存书签"), QStringLiteral("书签保存成功！"), MsgInformation,
                                   MsgButtonOk, true);
    // Emitted only after the insert, since the dock answers by reading the table again.
    emit sigAdd3DBookmark();
    return true;
}

} // namespace sightline
