/*
 * Remembers where the left button went down and, on a release close enough to it, picks the scene
 * point under the cursor, converts it to the map's spatial reference and emits it as text.
 */
#include "CGetKeyPoint.h"

#include <globe/CXViewer.h>
#include <scenehub/CommandHandler.h>

#include <earth/GeoData.h>
#include <earth/MapNode.h>

#include <osgViewer/View>

CGetKeyPoint::CGetKeyPoint() : QWidget(nullptr) {}

bool CGetKeyPoint::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view || ea.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
        return false;
    if (ea.getEventType() == osgGA::GUIEventAdapter::PUSH) {
        m_click.press(ea.getX(), ea.getY());
        return false;
    }
    // A drag that ends farther away fails this test, so turning the globe emits no point.
    if (ea.getEventType() != osgGA::GUIEventAdapter::RELEASE || !m_click.isClick(ea.getX(), ea.getY()))
        return false;
    const osg::Vec3d world = Scenehub::pick(view, ea);
    if (Scenehub::isMiss(world))
        return false;
    earth::GeoPoint point;
    point.fromWorld(g_pCXviewer->getMapNode()->getMapSRS(), world);
    emit sendPoint(runwaydesk::keyPointText(point.vec3d()));
    return false;
}
