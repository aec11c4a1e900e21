// 通视分析 ("880 A_VisibilityAnalysis"): the line of sight between two
// picked points, green up to the first obstruction and red beyond it; the
// second click reports both heights to the host ("通视分析"), which may
// answer "ViewFromOne:" / "ViewFromTwo:" to look from one point at the
// other. A right click clears. The globe's manipulator comes back when the
// hub ends the tool.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <osg/Geode>
#include <osg/Geometry>

namespace sightline {

class VisibilityAnalysis : public e3d::Gizmo, public CXCommandHandler
{
public:
    VisibilityAnalysis();
    ~VisibilityAnalysis() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override;
    void ExitInstance() override;

    // The host report's argument for two heights ("12.5,2.5e+06,").
    static std::string reportText(double startZ, double endZ);

private:
    void createSightLine(const osg::Vec3d& start, const osg::Vec4f& colour);
    void setSightLineSplit(const osg::Vec3d& hit, const osg::Vec3d& end);
    void testVisibility(const osg::Vec3d& start, const osg::Vec3d& end);
    void clearSightLine();
    void restoreManipulator();

    int m_moveCount = 0;
    int m_nState = 0;
    osg::Vec3d m_startPoint, m_endPoint;
    osg::Vec4f m_visibleColor{0, 1, 0, 1}, m_blockedColor{1, 0, 0, 1};
    osg::ref_ptr<osg::Geode> m_lineGeode;
    osg::ref_ptr<osg::Geometry> m_lineGeometry;
    bool m_bArmed = false;
    bool m_bViewing = false; // our manipulator is on the main view
    int m_pressX = 0, m_pressY = 0;
};

} // namespace sightline
