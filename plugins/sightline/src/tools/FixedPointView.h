// 定点观察 ("882 A_FixedPointView"): two left clicks fix an observer and a
// target (a red sight line while the target is chosen); a right click
// puts the camera near the observer looking at the target (driveManip,
// turning with the pointer), a second right click, or the hub ending the
// tool, gives the globe its own manipulator back.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <osg/Geode>

namespace sightline {

class FixedPointView : public e3d::Gizmo, public CXCommandHandler
{
public:
    FixedPointView();
    ~FixedPointView() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override;
    void ExitInstance() override;

    int state() const { return m_state; }

private:
    void clearResult();
    void updateSightLine();
    void restoreManipulator();

    int m_state = 0;
    // The observation's manipulator went onto the view and the globe's has
    // not come back yet.
    bool m_observing = false;
    osg::Vec3d m_observer{-500.0, 0, 0};
    osg::Vec3d m_target;
    osg::ref_ptr<osg::Geode> m_sightLine;
};

} // namespace sightline
