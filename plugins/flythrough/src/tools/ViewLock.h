// "656 F_CENTERCONTROL" 视点锁定: while the earth manipulator drives the
// view, a left click (press and release less than 3 pixels apart) on the
// terrain centres the view on the clicked point, marked in the root group;
// while locked, rotating and zooming work and panning does not (the focal
// point stays on the locked point); a right press or leaving the tool
// returns the view to where it was when the tool started, with the
// heading, pitch and range of that moment.
// "732 ST_MouseControl" 退出车飞行: gives the main view the viewer's earth
// manipulator back (the car or craft then leaves the scene).
#pragma once

#include "FlyTool.h"

#include <earth/EarthManipulator.h>
#include <earth/Viewpoint.h>

#include <osg/MatrixTransform>

namespace flythrough {

class STCenterControl : public FlyTool
{
    Q_OBJECT
public:
    STCenterControl();
    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // Locks on a world point (what a click does after its pick).
    void lockOn(const osg::Vec3d& world);
    void releaseLock();
    bool armed() const { return m_armed; }
    osg::MatrixTransform* lockTarget() const { return m_lockTarget.get(); }

private:
    // Puts the focal point back on the locked point when anything moved it.
    void holdFocus();

    bool m_armed = false;
    double m_pressX = 0.0, m_pressY = 0.0;
    osg::ref_ptr<earth::Util::EarthManipulator> m_savedManipulator;
    osg::ref_ptr<osg::MatrixTransform> m_lockTarget;
    earth::Viewpoint m_savedViewpoint;
    // While locked: the locked point (map coordinates) and the manipulator's
    // own bindings, given back at the release.
    osg::Vec3d m_lockedPoint;
    osg::ref_ptr<earth::Util::EarthManipulator::Settings> m_unlockedSettings;
};

class MouseControl : public FlyTool
{
    Q_OBJECT
public:
    MouseControl();
    void Active() override;
    void Deactive() override;
    void InitInstance() override;
};

} // namespace flythrough
