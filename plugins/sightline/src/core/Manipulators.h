// The camera manipulators of the analysis tools.
//
// driveManip: the fixed-point view. The camera stands near an observer
// point looking at a target and turns towards the side of the window where
// the pointer is (up to 10 degrees a second sideways, 0.2 radians a second
// up or down), on frame events; the middle button alone returns it home.
//
// ViewFromManip: the visibility tool's hand-over: the camera stands at one
// point looking at another, with the local vertical at the eye as up, and
// handles no event.
#pragma once

#include <osg/Quat>
#include <osg/Vec3d>
#include <osg/observer_ptr>
#include <osgGA/CameraManipulator>
#include <osgGA/GUIEventAdapter>

namespace sightline {

class driveManip : public osgGA::CameraManipulator
{
public:
    driveManip(osg::Node* node, const osg::Vec3d& eye, const osg::Vec3d& centre, const osg::Vec3d& up);

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void setByMatrix(const osg::Matrixd& matrix) override;
    void setByInverseMatrix(const osg::Matrixd& matrix) override;
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;
    void setNode(osg::Node* node) override;
    const osg::Node* getNode() const override;
    osg::Node* getNode() override;
    void home(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using osgGA::CameraManipulator::home;

    void setTransformation(const osg::Vec3d& eye, const osg::Vec3d& centre, const osg::Vec3d& up);
    const osg::Vec3d& eye() const { return m_eye; }
    double pitch() const { return m_pitch; }

protected:
    ~driveManip() override = default;

private:
    void computeHomeFromTarget();
    void addMouseEvent(const osgGA::GUIEventAdapter& ea);
    bool calcMovement(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);

    osg::Vec3d m_eye;
    osg::Quat m_rotation;
    double m_pitch = 0;
    osg::Vec3d m_centre;
    osg::Vec3d m_up;
    osg::ref_ptr<const osgGA::GUIEventAdapter> m_last, m_previous;
    osg::observer_ptr<osg::Node> m_node;
};

class ViewFromManip : public osgGA::CameraManipulator
{
public:
    ViewFromManip(const osg::Vec3d& eye, const osg::Vec3d& centre);

    void setByMatrix(const osg::Matrixd&) override {}
    void setByInverseMatrix(const osg::Matrixd&) override {}
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;
    const osg::Vec3d& up() const { return m_up; }

protected:
    ~ViewFromManip() override = default;

private:
    osg::Vec3d m_eye, m_center, m_up;
};

} // namespace sightline
