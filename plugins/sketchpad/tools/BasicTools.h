// The point, polyline, circle and polygon tools and the clearing tool.
#pragma once

#include "DrawTool.h"
#include "DrawingNodes.h"

#include <earth/AnnotationEditor.h>
#include <earth/CircleNode.h>

#include <vector>

namespace sketchpad {

// Yellow points of 15 pixels, one point set per activation; activation
// also adds the ocean layer to the map once.
class DrawPoint : public DrawTool
{
public:
    DrawPoint();
    void addPoint(const osg::Vec3d& mapPoint) override;
    void movePoint(const osg::Vec3d&) override {}
    void finish() override;
    bool toMapPoint(osg::Vec3d& point) override;
    void OnMessage(std::string text) override;
    // Null from setUp() until a click has made the node.
    earth::Annotation::FeatureNode* pointNode() const { return m_pointNode.get(); }

protected:
    void setUp() override;

private:
    earth::Symbology::Style m_pointStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_pointNode;
    std::vector<osg::Vec3d> m_points;
    // Not reset by setUp(): the layer is added once in the tool's lifetime, not once per
    // activation.
    bool m_oceanAdded = false;
};

// Draws one feature that grows with the clicks, while a second one shows the segment to the
// pointer.
class CDrawLine : public DrawTool
{
public:
    CDrawLine();
    void addPoint(const osg::Vec3d& mapPoint) override;
    void movePoint(const osg::Vec3d& mapPoint) override;
    void finish() override {}

protected:
    void setUp() override;

private:
    earth::Symbology::Style m_lineStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_lineNode, m_previewNode;
    std::vector<osg::Vec3d> m_points;
};

// The first click sets the centre; later clicks and pointer moves set the radius to their distance
// from it in metres, until finish() lets go of the circle.
class DrawCircle : public DrawTool
{
public:
    DrawCircle();
    void addPoint(const osg::Vec3d& mapPoint) override;
    void movePoint(const osg::Vec3d& mapPoint) override;
    void finish() override;
    // Raises z by 5 after the base conversion, so centre and radius points are lifted alike.
    bool toMapPoint(osg::Vec3d& point) override;

protected:
    void setUp() override;

private:
    void setRadius(const osg::Vec3d& p);
    earth::Symbology::Style m_circleStyle;
    // The zero vector means that no centre has been set.
    osg::Vec3d m_centre;
    osg::ref_ptr<earth::Annotation::CircleNode> m_circleNode;
    osg::ref_ptr<earth::Annotation::CircleNodeEditor> m_circleEditor;
};

// Fills a polygon from the fixed points and draws an open outline from the first point through the
// pointer to the last. The editor is rebuilt on each click because it is made for a given set of
// vertices.
class DrawPolygon : public DrawTool
{
public:
    DrawPolygon();
    void addPoint(const osg::Vec3d& mapPoint) override;
    void movePoint(const osg::Vec3d& mapPoint) override;
    void finish() override;

protected:
    void setUp() override;
    void beforeRightPoint() override;
    void afterRightPoint() override;

private:
    std::vector<osg::Vec3d> m_points;
    earth::Symbology::Style m_polygonStyle, m_outlineStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_polygonNode, m_outlineNode;
    osg::ref_ptr<earth::Annotation::FeatureEditor> m_polygonEditor;
};

// Removes every "DRAW" group from the map node; its button never stays on.
class DrawRemove : public e3d::Gizmo, public CXCommandHandler
{
public:
    DrawRemove();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}
};

} // namespace sketchpad
