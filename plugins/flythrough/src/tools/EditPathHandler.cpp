/*
 * Edits the current path's points with one sphere dragger per point. Each dragger's callback
 * passes its index to movePoint, which changes the array and shows a new curve. The first right
 * click stores the path and removes the draggers, and the second clears the curve. m_state follows
 * this as 0, 1 and 2, while 3 means there was no curve to edit.
 */
#include "EditPathHandler.h"

#include "CXPathManager.h"

#include <globe/CXViewer.h>

namespace flythrough {

void EditPathHandler::PointDraggerCallback::positionChanged(CityLayout::SphereDragger*, const osg::Vec3d& position)
{
    m_handler->movePoint(m_index, position);
}

EditPathHandler::EditPathHandler()
    : FlyTool("736 P_EditPathHandler", "编辑路径", "编辑路径", "路径", "editPath.png")
{
}

void EditPathHandler::Active()
{
    osgCmd("编辑路径");
    setStatbarTip(QStringLiteral("编辑路径：对绘制路径进行编辑修改"));
}

void EditPathHandler::Deactive()
{
    emit isrun(false);
}

void EditPathHandler::InitInstance()
{
    CityLayout::Bezier3Curve* curve = CXPathManager::Instance()->GetCurrentCurve();
    if (!curve) {
        m_state = 3;
        return;
    }
    curve->show(true);
    // Set before the draggers are made, because movePoint needs the array as soon as a callback
    // fires.
    m_points = curve->points();
    m_curveName = curve->pathName();
    osg::Group* scene = g_pCXviewer ? g_pCXviewer->getScene() : nullptr;
    for (unsigned i = 0; i < m_points->size(); ++i) {
        osg::ref_ptr<CityLayout::SphereDragger> dragger = new CityLayout::SphereDragger();
        dragger->addPositionChangedCallback(new PointDraggerCallback(int(i), this));
        dragger->setPosition((*m_points)[i]);
        if (scene)
            scene->addChild(dragger.get());
        m_draggers.push_back(dragger.get());
    }
    m_state = 0;
}

// Leaving while still editing removes the draggers without storing the path. After a right click
// the list is already empty and the call changes nothing.
void EditPathHandler::ExitInstance()
{
    if (m_state != 3)
        removeDraggers();
}

void EditPathHandler::removeDraggers()
{
    osg::Group* scene = g_pCXviewer ? g_pCXviewer->getScene() : nullptr;
    for (CityLayout::SphereDragger* dragger : m_draggers)
        if (scene)
            scene->removeChild(dragger);
    m_draggers.clear();
    m_points = nullptr;
}

void EditPathHandler::movePoint(int index, const osg::Vec3d& position)
{
    // Also rejects a callback that arrives after removeDraggers has dropped the array.
    if (!m_points.valid() || index < 0 || index >= int(m_points->size()))
        return;
    (*m_points)[index] = position;
    // The origin is the first point, so dragging point 0 moves it too.
    osg::ref_ptr<CityLayout::Bezier3Curve> curve =
        new CityLayout::Bezier3Curve(m_points.get(), m_points->front(), 20);
    // A new curve starts without the path's name, so it is given again for later edits.
    curve->setPathName(m_curveName);
    CXPathManager::Instance()->SetCurrentCurve(curve.get());
}

void EditPathHandler::rightClick()
{
    CXPathManager* store = CXPathManager::Instance();
    if (m_state == 0) {
        // Stored under the path the curve shows, not whatever name is current.
        m_storedName = m_curveName;
        // Storing has to come before removeDraggers, which sets m_points to null.
        if (store->ReplacePath(m_storedName, m_points.get()) && !store->writeError().isEmpty())
            tell(store->writeError());
        removeDraggers();
        m_state = 1;
    } else if (m_state == 1) {
        store->SetCurrentCurve(nullptr);
        m_state = 2;
    }
}

bool EditPathHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE &&
        ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON)
        rightClick();
    return false;
}

} // namespace flythrough
