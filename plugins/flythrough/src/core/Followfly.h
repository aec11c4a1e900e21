// The fly mode's camera manipulator: a craft at a fixed height above the
// ellipsoid, flown with W (speed metres per event, ")" and "(" change the
// speed), A/D (2.5 degrees per event) and the Up/Down arrows (2 m), watched
// from the eye offset (60 m behind, 15 m up) that a drag swings and the
// wheel scales. The craft hangs in the view's scene while it lives.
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

class Followfly : public osgGA::CameraManipulator
{
public:
    Followfly(osgViewer::View* view, const osg::Vec3d& start, const osg::EllipsoidModel* ellipsoid,
              const std::string& modelFile = "../craft.ive");

    bool loaded() const { return m_craftModel.valid(); }
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void setByMatrix(const osg::Matrixd&) override {}
    void setByInverseMatrix(const osg::Matrixd&) override {}
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;

    void moveTo(const osg::Vec3d& point);
    double m_flyingHeight = 0.0;
    const osg::Vec3d& craftPosition() const { return m_craftPosition; }
    const osg::Vec3d& eyeOffset() const { return m_eyeOffset; }
    float speed() const { return m_speed; }
    double zoom() const { return m_zoom; }
    osg::MatrixTransform* craftTransform() const { return m_craftTransform.get(); }

protected:
    ~Followfly() override;

private:
    void reorient();

    double m_zoom = 1.0;
    osg::Vec3d m_eyeOffset{0, 60, 15};
    osg::Vec3d m_aheadOffset{0, 60, 0};
    osg::Vec3d m_eye, m_ahead;
    double m_lastX = 0.0, m_lastY = 0.0;
    osg::Vec3d m_matrixTranslation;
    osg::Vec3d m_matrixAngles{osg::PI_2, 0.0, 0.0};
    float m_speed = 2.0f;
    float m_heading = 0.0f;
    osg::Vec3d m_craftPosition;
    osg::Matrixd m_localFrame;
    bool m_forward = false, m_left = false, m_right = false;
    osg::ref_ptr<osg::Node> m_craftModel;
    osg::ref_ptr<osg::MatrixTransform> m_craftTransform;
    osg::observer_ptr<osgViewer::View> m_view;
    osg::ref_ptr<const osg::EllipsoidModel> m_ellipsoid;
};

} // namespace flythrough
