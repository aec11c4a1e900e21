/*
 * Flies a craft model at a set height from keyboard and mouse and supplies the view matrix that
 * watches it. handle() updates the held keys, speed, height and eye offset, then applies the held
 * keys; moveTo() sets the position and reorient() recomputes the craft's matrix, the eye and the
 * point that gives the flight direction. These three are derived from position, heading and
 * offsets, so a change to one of those needs reorient() before the next step or view.
 */
#include "Followfly.h"

#include <osgDB/ReadFile>
#include <osgViewer/View>

namespace flythrough {

Followfly::Followfly(osgViewer::View* view, const osg::Vec3d& start, const osg::EllipsoidModel* ellipsoid,
                     const std::string& modelFile)
    : m_craftPosition(start), m_view(view), m_ellipsoid(ellipsoid ? ellipsoid : new osg::EllipsoidModel())
{
    m_craftTransform = new osg::MatrixTransform();
    m_craftModel = osgDB::readRefNodeFile(modelFile, osgDB::Registry::instance()->getOptions());
    if (m_craftModel.valid()) {
        // Shifts the model so that the centre of its bounds is the origin; the craft then turns
        // about its middle wherever the model's own origin lies.
        osg::ref_ptr<osg::MatrixTransform> inner =
            new osg::MatrixTransform(osg::Matrixd::translate(-osg::Vec3d(m_craftModel->getBound().center())));
        inner->addChild(m_craftModel.get());
        // PROTECTED keeps lighting on even under a parent state that overrides it to off; the
        // light itself has no such protection.
        inner->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
        inner->getOrCreateStateSet()->setMode(GL_LIGHT0, osg::StateAttribute::ON);
        m_craftTransform->addChild(inner.get());
    }
    reorient();
    if (view && view->getSceneData() && view->getSceneData()->asGroup())
        view->getSceneData()->asGroup()->addChild(m_craftTransform.get());
}

Followfly::~Followfly()
{
    osg::ref_ptr<osgViewer::View> view;
    if (m_view.lock(view) && view->getSceneData() && view->getSceneData()->asGroup())
        view->getSceneData()->asGroup()->removeChild(m_craftTransform.get());
}

void Followfly::moveTo(const osg::Vec3d& point)
{
    // Only latitude and longitude are taken from the point; its height is replaced by
    // m_flyingHeight. A straight step therefore does not gain height over the curved globe, and
    // the arrow keys change height by calling this with the unchanged position. The start height
    // given to the constructor holds only until the first call.
    double lat, lon, h;
    m_ellipsoid->convertXYZToLatLongHeight(point.x(), point.y(), point.z(), lat, lon, h);
    m_ellipsoid->convertLatLongHeightToXYZ(lat, lon, m_flyingHeight, m_craftPosition.x(), m_craftPosition.y(),
                                           m_craftPosition.z());
    reorient();
}

void Followfly::reorient()
{
    osg::Vec3d up = m_craftPosition;
    up.normalize();
    m_localFrame.makeRotate(osg::Vec3d(0, 0, 1), up);
    const osg::Matrixd heading = osg::Matrixd::rotate(osg::DegreesToRadians(double(m_heading)), osg::Vec3d(0, 0, 1));
    const osg::Matrixd craft = heading * m_localFrame * osg::Matrixd::translate(m_craftPosition);
    m_craftTransform->setMatrix(craft);
    m_eye = m_eyeOffset * craft;
    m_ahead = m_aheadOffset * craft;
}

bool Followfly::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        // Restarts the drag from here, so that the first DRAG does not jump by the distance from
        // the previous one.
        m_lastX = ea.getXnormalized();
        m_lastY = ea.getYnormalized();
        break;
    case osgGA::GUIEventAdapter::DRAG: {
        const float dx = float(ea.getXnormalized() - m_lastX), dy = float(ea.getYnormalized() - m_lastY);
        m_lastX = ea.getXnormalized();
        m_lastY = ea.getYnormalized();
        // Coordinates run from -1 to 1 across the window, so a quarter of its width is dx = 0.5
        // and moves the eye 25 m at zoom 1. The zoom factor keeps the swing in proportion to the
        // eye's distance.
        m_eyeOffset.x() += dx * 50 * m_zoom;
        m_eyeOffset.z() += -dy * 50 * m_zoom;
        reorient();
        break;
    }
    case osgGA::GUIEventAdapter::KEYDOWN:
        switch (ea.getKey()) {
        case 'W': case 'w': m_forward = true; break;
        case 'A': case 'a': m_left = true; break;
        case 'D': case 'd': m_right = true; break;
        case osgGA::GUIEventAdapter::KEY_Up: m_flyingHeight += 2; moveTo(m_craftPosition); break;
        case osgGA::GUIEventAdapter::KEY_Down: m_flyingHeight -= 2; moveTo(m_craftPosition); break;
        case ')': m_speed += 1; break;
        // Whole steps down from 2 stop at 1, so the craft cannot be brought to a halt or reversed.
        case '(': if (m_speed > 1) m_speed -= 1; break;
        default: break;
        }
        break;
    case osgGA::GUIEventAdapter::KEYUP:
        switch (ea.getKey()) {
        case 'W': case 'w': m_forward = false; break;
        case 'A': case 'a': m_left = false; break;
        case 'D': case 'd': m_right = false; break;
        default: break;
        }
        break;
    case osgGA::GUIEventAdapter::SCROLL:
        if (ea.getScrollingMotion() == osgGA::GUIEventAdapter::SCROLL_UP) {
            // m_zoom has to change by the same factor as the offset, since the drag scales by it.
            // One notch up and one down do not cancel: 60 m becomes 66 m, then 59.4 m.
            m_zoom *= 1.1;
            m_eyeOffset *= 1.1;
            reorient();
        } else if (ea.getScrollingMotion() == osgGA::GUIEventAdapter::SCROLL_DOWN) {
            m_zoom *= 0.9;
            m_eyeOffset *= 0.9;
            reorient();
        }
        break;
    default:
        break;
    }
    if (m_forward) {
        // m_ahead lies on the eye's side of the craft, so the step leads away from it, along local
        // -y. It ignores m_eyeOffset: dragging the view does not change the flight direction.
        osg::Vec3d step = m_craftPosition - m_ahead;
        step.normalize();
        moveTo(m_craftPosition + step * m_speed);
    }
    if (m_left) {
        // Applied on every event while the key is held; 144 events make a full turn.
        m_heading += 2.5f;
        reorient();
    }
    if (m_right) {
        m_heading -= 2.5f;
        reorient();
    }
    return false;
}

osg::Matrixd Followfly::getMatrix() const
{
    return osg::Matrixd::rotate(m_matrixAngles.x(), osg::Vec3d(1, 0, 0), m_matrixAngles.y(), osg::Vec3d(0, 1, 0),
                                m_matrixAngles.z(), osg::Vec3d(0, 0, 1)) *
           osg::Matrixd::translate(m_matrixTranslation);
}

osg::Matrixd Followfly::getInverseMatrix() const
{
    osg::Vec3d up = m_craftPosition;
    up.normalize();
    return osg::Matrixd::lookAt(m_eye, m_craftPosition, up);
}

} // namespace flythrough
