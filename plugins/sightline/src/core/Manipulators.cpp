/*
 * Provides two camera manipulators: one turns on the spot after the pointer, the other holds a
 * fixed view. In the first, each frame event becomes the newest of a stored pair, and the time
 * between the two scales the turn. Sideways turns go into m_rotation and up or down turns into
 * m_pitch, and the matrices combine both with the eye. The orientation towards the target is set
 * by home(), not by the constructor.
 */
#include "Manipulators.h"

#include "SightLine.h"

#include <osg/Node>

namespace sightline {

driveManip::driveManip(osg::Node* node, const osg::Vec3d& eye, const osg::Vec3d& centre, const osg::Vec3d& up)
    : m_eye(eye), m_centre(centre), m_up(up)
{
    if (node)
        setNode(node);
}

void driveManip::setByMatrix(const osg::Matrixd& matrix)
{
    m_eye = matrix.getTrans();
    m_rotation = matrix.getRotate();
}

void driveManip::setByInverseMatrix(const osg::Matrixd&)
{
}

osg::Matrixd driveManip::getMatrix() const
{
    // Matrices apply from left to right: pitch about the camera's own x axis, then the rotation,
    // then the move to the eye. getInverseMatrix() undoes these in reverse order, so the two must
    // be changed together.
    return osg::Matrixd::rotate(m_pitch, osg::Vec3d(1, 0, 0)) * osg::Matrixd::rotate(m_rotation) *
           osg::Matrixd::translate(m_eye);
}

osg::Matrixd driveManip::getInverseMatrix() const
{
    return osg::Matrixd::translate(-m_eye) * osg::Matrixd::rotate(m_rotation.inverse()) *
           osg::Matrixd::rotate(-m_pitch, osg::Vec3d(1, 0, 0));
}

void driveManip::setNode(osg::Node* node)
{
    m_node = node;
    if (getAutoComputeHomePosition())
        computeHomeFromTarget();
}

const osg::Node* driveManip::getNode() const
{
    return m_node.get();
}

osg::Node* driveManip::getNode()
{
    return m_node.get();
}

void driveManip::computeHomeFromTarget()
{
    if (!m_node.valid())
        return;
    // The eye moves a tenth of the way to the target: from 0 towards 100 it lands on 10. The false
    // below also switches automatic home computation off, so a later setNode() does not move it on
    // to 19.
    m_eye = m_eye + (m_centre - m_eye) / 10.0;
    setHomePosition(m_eye, m_centre, m_up, false);
}

void driveManip::setTransformation(const osg::Vec3d& eye, const osg::Vec3d& centre, const osg::Vec3d& up)
{
    m_eye = eye;
    osg::Vec3d f = centre - eye;
    f.normalize();
    osg::Vec3d s = f ^ up;
    s.normalize();
    osg::Vec3d u = s ^ f;
    u.normalize();
    // The columns are side, up and backward, which turns world directions into camera ones; the
    // inverse is stored because getMatrix() needs camera to world. up need not be perpendicular to
    // the view, but must not be parallel to it, or the side vector vanishes.
    osg::Matrixd rotation(s.x(), u.x(), -f.x(), 0, s.y(), u.y(), -f.y(), 0, s.z(), u.z(), -f.z(), 0, 0, 0, 0, 1);
    m_rotation = rotation.getRotate().inverse();
}

void driveManip::home(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    setTransformation(_homeEye, _homeCenter, _homeUp);
    m_pitch = 0;
    aa.requestRedraw();
    aa.requestContinuousUpdate(false);
    // With the pointer at the window's centre the normalized coordinates are 0, so the view does
    // not start turning again straight after going home.
    aa.requestWarpPointer((ea.getXmin() + ea.getXmax()) / 2.0f, (ea.getYmin() + ea.getYmax()) / 2.0f);
    m_last = nullptr;
    m_previous = nullptr;
}

bool driveManip::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getEventType() != osgGA::GUIEventAdapter::FRAME)
        return false;
    addMouseEvent(ea);
    if (calcMovement(ea, aa))
        aa.requestRedraw();
    return false;
}

void driveManip::addMouseEvent(const osgGA::GUIEventAdapter& ea)
{
    m_previous = m_last;
    m_last = &ea;
}

bool driveManip::calcMovement(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_last.valid() || !m_previous.valid())
        return false;
    double dt = m_last->getTime() - m_previous->getTime();
    if (dt < 0)
        dt = 0;
    if (m_previous->getButtonMask() == osgGA::GUIEventAdapter::MIDDLE_MOUSE_BUTTON) {
        m_pitch = 0;
        m_last = nullptr;
        m_previous = nullptr;
        home(ea, aa);
        return true;
    }
    const double x = m_last->getXnormalized(), y = m_last->getYnormalized();
    if (x != 0.0) {
        // The axis is the camera's up before pitch, which this turn leaves unchanged, so sideways
        // motion adds no roll. With x = 0.5 and dt = 0.2 s the turn is -1 degree.
        const osg::Vec3d up = m_rotation * osg::Vec3d(0, 1, 0);
        m_rotation = m_rotation * osg::Quat(osg::DegreesToRadians(-(x * 10.0 * dt)), up);
    }
    if (y != 0.0)
        m_pitch += y * 0.2 * dt;
    return true;
}

ViewFromManip::ViewFromManip(const osg::Vec3d& eye, const osg::Vec3d& centre)
    : m_eye(eye), m_center(centre), m_up(cameraUp(eye, centre))
{
}

osg::Matrixd ViewFromManip::getMatrix() const
{
    return osg::Matrixd::inverse(getInverseMatrix());
}

osg::Matrixd ViewFromManip::getInverseMatrix() const
{
    return osg::Matrixd::lookAt(m_eye, m_center, m_up);
}

} // namespace sightline
