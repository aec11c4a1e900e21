/*
 * Drives a car model over the ground from the keyboard and supplies the view matrix that watches
 * it. handle() keeps flags for the held keys and moves or turns the car by them; moveTo() finds
 * the ground and sets the position, and reorient() derives the car's matrix and the eye from
 * position and heading. The eye in turn gives the direction of the next step, so reorient() has to
 * follow each change of position or heading.
 */
#include "FollowCar.h"

#include "Ground.h"

#include <osgDB/ReadFile>
#include <osgViewer/View>

namespace flythrough {

FollowCar::FollowCar(osgViewer::View* view, const osg::Vec3d& start, osg::Node* ground,
                     const osg::EllipsoidModel* ellipsoid, const std::string& modelFile)
    : m_matrixTranslation(start + osg::Vec3d(0, -10, 1)), m_carPosition(start), m_view(view), m_ground(ground),
      m_ellipsoid(ellipsoid ? ellipsoid : new osg::EllipsoidModel())
{
    createCar(modelFile);
    if (view && view->getSceneData() && view->getSceneData()->asGroup())
        view->getSceneData()->asGroup()->addChild(m_carTransform.get());
}

FollowCar::~FollowCar()
{
    // The view is only observed and may be gone by now; lock() holds it while the car is taken out
    // of its scene.
    osg::ref_ptr<osgViewer::View> view;
    if (m_view.lock(view) && view->getSceneData() && view->getSceneData()->asGroup())
        view->getSceneData()->asGroup()->removeChild(m_carTransform.get());
}

void FollowCar::createCar(const std::string& modelFile)
{
    m_carTransform = new osg::MatrixTransform();
    if (!m_carModel.valid()) {
        // When the read fails the transform stays empty, and position, heading and eye still work.
        m_carModel = osgDB::readRefNodeFile(modelFile, osgDB::Registry::instance()->getOptions());
        if (m_carModel.valid())
            m_carTransform->addChild(m_carModel.get());
    }
    reorient();
}

void FollowCar::reorient()
{
    osg::Vec3d up = m_carPosition;
    up.normalize();
    m_localFrame.makeRotate(osg::Vec3d(0, 0, 1), up);
    const osg::Matrixd heading = osg::Matrixd::rotate(osg::DegreesToRadians(double(m_heading)), osg::Vec3d(0, 0, 1));
    // Row vectors take the left factor first: turn about local z, tilt z to the geocentric up,
    // then place. On the globe's +z axis with heading 0 the eye is the car's position plus (0,
    // -10, 2).
    const osg::Matrixd car = heading * m_localFrame * osg::Matrixd::translate(m_carPosition);
    m_carTransform->setMatrix(car);
    m_eye = osg::Vec3d(0, -m_distance, 2) * car;
}

bool FollowCar::moveTo(const osg::Vec3d& point)
{
    double lat, lon, h;
    m_ellipsoid->convertXYZToLatLongHeight(point.x(), point.y(), point.z(), lat, lon, h);
    osg::Vec3d hit;
    if (!topSurface(m_ground.get(), *m_ellipsoid, lat, lon, h + 20.0, hit))
        return false;
    // The cast comes from the globe's centre, not along the ellipsoid's normal, so the hit can lie
    // slightly off lat, lon; only its height is used. A hit at 12 m puts the car at 12.5 m.
    double hitLat, hitLon, h2;
    m_ellipsoid->convertXYZToLatLongHeight(hit.x(), hit.y(), hit.z(), hitLat, hitLon, h2);
    m_ellipsoid->convertLatLongHeightToXYZ(lat, lon, h2 + 0.5, m_carPosition.x(), m_carPosition.y(),
                                           m_carPosition.z());
    reorient();
    return true;
}

bool FollowCar::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    const int key = ea.getKey();
    if (ea.getEventType() == osgGA::GUIEventAdapter::KEYDOWN) {
        switch (key) {
        case 'W': case 'w': m_forward = true; break;
        case 'S': case 's': m_backward = true; break;
        case 'A': case 'a': m_left = true; break;
        case 'D': case 'd': m_right = true; break;
        case osgGA::GUIEventAdapter::KEY_Up: m_matrixAngles.x() += osg::DegreesToRadians(1.0); break;
        case osgGA::GUIEventAdapter::KEY_Down: m_matrixAngles.x() -= osg::DegreesToRadians(1.0); break;
        default: break;
        }
    } else if (ea.getEventType() == osgGA::GUIEventAdapter::KEYUP) {
        switch (key) {
        case 'W': case 'w': m_forward = false; break;
        case 'S': case 's': m_backward = false; break;
        case 'A': case 'a': m_left = false; break;
        case 'D': case 'd': m_right = false; break;
        default: break;
        }
    }
    // Reached by every event, not just keys, so a held key keeps the car moving. The line from the
    // eye falls 2 m in 10, so a step covers about 0.98 m along the ground.
    osg::Vec3d step = m_carPosition - m_eye;
    step.normalize();
    if (m_forward)
        moveTo(m_carPosition + step);
    if (m_backward)
        moveTo(m_carPosition - step);
    if (m_left) {
        m_heading += 2.5f;
        reorient();
    }
    if (m_right) {
        m_heading -= 2.5f;
        reorient();
    }
    return false;
}

osg::Matrixd FollowCar::getMatrix() const
{
    return osg::Matrixd::rotate(m_matrixAngles.x(), osg::Vec3d(1, 0, 0), m_matrixAngles.y(), osg::Vec3d(0, 1, 0),
                                m_matrixAngles.z(), osg::Vec3d(0, 0, 1)) *
           osg::Matrixd::translate(m_matrixTranslation);
}

osg::Matrixd FollowCar::getInverseMatrix() const
{
    osg::Vec3d up = m_carPosition;
    up.normalize();
    return osg::Matrixd::lookAt(m_eye, m_carPosition, up);
}

} // namespace flythrough
