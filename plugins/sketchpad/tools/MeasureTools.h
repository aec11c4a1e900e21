// The measuring tools (straight, spatial and ground distance, area, angle,
// height difference): they draw the measured figure and red labels into
// their "MEASURE" group; MeasureRemove takes every such group away.
#pragma once

#include "DrawTool.h"
#include "DrawingNodes.h"

#include <vector>

namespace sketchpad {

class MeasureTool : public DrawTool
{
    Q_OBJECT
public:
    MeasureTool(const ToolNames& names, RightClick variant);
    void movePoint(const osg::Vec3d& mapPoint) override;
    const std::vector<osg::Vec3d>& points() const { return m_points; }

protected:
    void setUp() override;
    virtual earth::Symbology::Style makeStyle() const = 0;
    // The line of the held points (built when missing).
    void drawLine(bool rhumb);
    void forget();

    earth::Symbology::Style m_lineStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_lineNode, m_previewNode;
    std::vector<osg::Vec3d> m_points;
    osg::ref_ptr<earth::Annotation::PlaceNode> m_label;
};

class CMeasureAngle : public MeasureTool
{
public:
    CMeasureAngle();
    void addPoint(const osg::Vec3d& mapPoint) override;
    void finish() override;
    // Angle in degrees at the second of three points, labelled there; 0
    // (and no label) otherwise, or when an arm has no length.
    double computeAngle();

protected:
    earth::Symbology::Style makeStyle() const override;
    void appendAgain(const osg::Vec3d& p) override { m_points.push_back(p); }
};

class CMeasureGroundLine : public MeasureTool
{
public:
    CMeasureGroundLine();
    void addPoint(const osg::Vec3d& mapPoint) override;
    void finish() override;

protected:
    earth::Symbology::Style makeStyle() const override;
};

class CMeasureHeight : public MeasureTool
{
public:
    CMeasureHeight();
    void addPoint(const osg::Vec3d& mapPoint) override;
    void finish() override;

protected:
    earth::Symbology::Style makeStyle() const override;
};

// Straight distance: segments measured in the UTM plane of their first
// point; every point from the second on is labelled with the length so far,
// the last one once more when the right click ends the line.
class CMeasureLine : public MeasureTool
{
public:
    CMeasureLine();
    void addPoint(const osg::Vec3d& mapPoint) override;
    void finish() override;
    virtual double length() const;

protected:
    CMeasureLine(const ToolNames& names);
    earth::Symbology::Style makeStyle() const override;
    virtual bool rhumb() const { return false; }
    // Every label of this activation, in order (the latest is m_label).
    void label(const osg::Vec3d& at);
};

// Spatial distance: chords through space between the points, heights included.
class CMeasureSpaceLine : public CMeasureLine
{
public:
    CMeasureSpaceLine();
    double length() const override;

protected:
    earth::Symbology::Style makeStyle() const override;
    bool rhumb() const override { return true; }
};

// Area in the UTM plane of the first vertex, labelled at the last vertex
// when the right click ends the polygon. After the first polygon of an
// activation the rubber line is red.
class CMeasurePolygon : public MeasureTool
{
public:
    CMeasurePolygon();
    void addPoint(const osg::Vec3d& mapPoint) override;
    void movePoint(const osg::Vec3d& mapPoint) override;
    void finish() override;
    earth::Annotation::FeatureNode* polygonNode() const { return m_polygonNode.get(); }
    earth::Annotation::FeatureNode* rubberNode() const { return m_previewNode.get(); }
    const earth::Symbology::Style& rubberStyle() const { return m_lineStyle; }

protected:
    void setUp() override;
    earth::Symbology::Style makeStyle() const override;

    earth::Symbology::Style m_polygonStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_polygonNode;
};

// Removes every direct child of the map node named "MEASURE", whichever
// tool made it; the button never stays checked.
class MeasureRemove : public e3d::Gizmo, public CXCommandHandler
{
public:
    MeasureRemove();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}
};

} // namespace sketchpad
