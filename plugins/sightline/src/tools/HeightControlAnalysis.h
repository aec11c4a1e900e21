// 控高分析 ("883 A_HeightControlAnalysis"): a centre on the terrain, then a
// control height and a circular area that follow the pointer (a red line
// up to the height, its label, a green disc at that height); the building
// models in the area at least as tall turn yellow. A second left click
// confirms, a right click clears (the models get their own look back).
#pragma once

#include "core/HeightControlCandidates.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <osg/AutoTransform>
#include <osg/Geode>
#include <osg/MatrixTransform>

#include <vector>

namespace earth {
class SpatialReference;
namespace Annotation {
class PlaceNode;
}
}

namespace sightline {

class HeightControlAnalysis : public e3d::Gizmo, public CXCommandHandler
{
public:
    HeightControlAnalysis();
    ~HeightControlAnalysis() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override;
    void ExitInstance() override;

    // The label text of a control height ("35.500 米").
    static std::string heightText(double height);
    // Whether to gather again for an area radius after the last gathering
    // radius (0: none yet); sets the new gathering radius and the distance
    // to gather within.
    static bool shouldGather(double& lastRadius, double radius, double& gatherRadius);

private:
    void clearResult();
    bool pickTerrain(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out);
    // Depth of a world point in the main camera's normalised device
    // coordinates, and the world point at a normalised pointer position and
    // such a depth (the plane facing the viewer through the centre).
    double screenDepth(const osg::Vec3d& point) const;
    osg::Vec3d unprojectAtDepth(float x, float y, double depth) const;
    bool computeHeight(float x, float y, osg::Vec3d& pointer, double& height);
    void showResult(double radius, double height);
    void updateHeightLine();
    void updateHeightLabel();
    void updateAreaDisc(const osg::Vec3d& centre, const osg::Vec3d& up, double radius);
    void gatherCandidates(const osg::Vec3d& centre, double radius);

    int m_moveCount = -1;
    int m_state = 0;
    osg::Vec3d m_centre{-99999999.0, 0, 0};
    osg::Vec3d m_heightPoint;
    double m_centreDepth = 0;
    float m_pressX = 0, m_pressY = 0;
    osg::ref_ptr<osg::AutoTransform> m_labelTransform;
    osg::ref_ptr<osg::Geode> m_heightLine;
    osg::ref_ptr<osg::MatrixTransform> m_areaDisc;
    HeightControlCandidates m_candidates;
    double m_gatherRadius = 0;
};

} // namespace sightline
