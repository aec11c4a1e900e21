// The vehicle mode's camera manipulator: a car model on the ground, driven
// with W/S (one metre along the camera's line per event) and A/D (2.5
// degrees per event), every step dropped onto the topmost surface (up to
// 20 m above the step) and ridden 0.5 m above it, watched from 10 m behind
// and 2 m above. The car hangs in the view's scene while the manipulator
// lives.
#pragma once

#include <osg/CoordinateSystemNode>
#include <osg/MatrixTransform>
#include <osg/observer_ptr>
#include <osgGA/CameraManipulator>

#include <string>

namespace osgViewer {
class View;
}

namespace flythrough {

class FollowCar : public osgGA::CameraManipulator
{
public:
    // `ground` is what steps are dropped onto (the map node); the model is
    // read from `modelFile` (loaded() tells whether it could be).
    FollowCar(osgViewer::View* view, const osg::Vec3d& start, osg::Node* ground, const osg::EllipsoidModel* ellipsoid,
              const std::string& modelFile = "car1.ive");

    bool loaded() const { return m_carModel.valid(); }
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void setByMatrix(const osg::Matrixd&) override {}
    void setByInverseMatrix(const osg::Matrixd&) override {}
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;

    // Drops the car onto the ground at `point`; false (no move) when no
    // surface is there.
    bool moveTo(const osg::Vec3d& point);
    const osg::Vec3d& carPosition() const { return m_carPosition; }
    const osg::Vec3d& eyePoint() const { return m_eye; }
    osg::MatrixTransform* carTransform() const { return m_carTransform.get(); }
    osg::Node* carModel() const { return m_carModel.get(); }
    float heading() const { return m_heading; }

protected:
    ~FollowCar() override;

private:
    void createCar(const std::string& modelFile);
    void reorient();

    double m_distance = 10.0;
    osg::Vec3d m_eye;
    osg::Vec3d m_matrixTranslation;
    osg::Vec3d m_matrixAngles{osg::PI_2, 0.0, 0.0};
    float m_heading = 0.0f;
    osg::Vec3d m_carPosition;
    osg::ref_ptr<osg::MatrixTransform> m_carTransform;
    osg::Matrixd m_localFrame;
    osg::observer_ptr<osgViewer::View> m_view;
    bool m_forward = false, m_left = false, m_right = false, m_backward = false;
    osg::ref_ptr<osg::Node> m_carModel;
    osg::ref_ptr<osg::Node> m_ground;
    osg::ref_ptr<const osg::EllipsoidModel> m_ellipsoid;
};

} // namespace flythrough
