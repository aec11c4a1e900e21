// The angle, ground distance and height difference tools: they draw the
// measured path and red labels into their "MEASURE" group.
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

} // namespace sketchpad
