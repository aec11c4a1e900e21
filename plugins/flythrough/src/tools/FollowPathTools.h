// Flight along the current curve: "737 P_ViewFollowPath" 沿路径飞行 (first
// point to last), "738 P_ViewFollowReversePath" 沿路径反向飞行 (last to
// first) and "739 P_PathStop" 结束飞行 (the camera back). A flight installs
// an animation-path manipulator on the main view; the earth manipulator and
// viewpoint found at the first flight are kept in the path store and put
// back when a flight is left or stopped. Up/Down change the height above
// the highest point (steps of 5 m, not below 5), Left/Right the pitch
// (5 m); the right button shows and hides the path.
#pragma once

#include "FlyTool.h"

#include <osg/AnimationPath>

namespace flythrough {

class FollowPathTool : public FlyTool
{
    Q_OBJECT
public:
    FollowPathTool(const char* key, const char* hubName, const char* tip, const char* icon, bool reverse);
    void Active() override;
    void Deactive() override;
    void InitInstance() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    osg::ref_ptr<osg::AnimationPath> createPathAnimation(const osg::Vec3dArray& points) const;

    double m_heightOffset = 5.0;
    double m_speed = 20.0;
    bool m_showPath = true;
    bool m_flying = false;
    double m_pitchOffset = 0.0;

private:
    void fly();

    const char* m_hubName;
    bool m_reverse;
};

class ViewFollowPath : public FollowPathTool
{
    Q_OBJECT
public:
    ViewFollowPath();
};

class ViewFollowReversePath : public FollowPathTool
{
    Q_OBJECT
public:
    ViewFollowReversePath();
};

class CXPathStopHandler : public FlyTool
{
    Q_OBJECT
public:
    CXPathStopHandler();
    void Active() override;
    void Deactive() override;
    void InitInstance() override;
};

// Puts the saved earth manipulator and viewpoint back on the main view
// (nothing when no flight has saved them).
void restoreSavedCamera();

} // namespace flythrough
