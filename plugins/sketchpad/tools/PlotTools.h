// The seven plot tools: straight, diagonal and double arrows, gathering
// area, lune, parallel and sector search. Each keeps the clicked points of
// the figure under way and one feature node that shows it; outlines are
// computed on a copy without consecutive repeats, and too few distinct
// points leave the node as it was.
#pragma once

#include "DrawTool.h"
#include "DrawingNodes.h"

#include <functional>

namespace sketchpad {

class PlotTool : public DrawTool
{
    Q_OBJECT
public:
    // `minimum`: distinct points a figure needs; `completes`: a click that
    // draws the figure also ends it; `roundPoints`: clicked points kept in
    // single precision.
    PlotTool(const ToolNames& names, const earth::Symbology::Style& style, size_t minimum, bool completes,
             bool roundPoints);

    void addPoint(const osg::Vec3d& mapPoint) override;
    void movePoint(const osg::Vec3d& mapPoint) override;
    void finish() override;
    virtual void reset();

    const Points2& controlPoints() const { return m_controlPoints; }
    earth::Annotation::FeatureNode* currentNode() const { return m_currentNode.get(); }

protected:
    void setUp() override { m_style = m_activeStyle; }
    // Writes the figure of these points (already without repeats) into the node.
    virtual void draw(const Points2& points) = 0;
    virtual earth::Symbology::Geometry* newGeometry();
    void ensureNode();

    earth::Symbology::Style m_style, m_activeStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_currentNode;
    Points2 m_controlPoints;
    Points2 m_outlinePoints;
    size_t m_minimum;
    bool m_completes;
    bool m_roundPoints;
};

class DrawStraightArrow : public PlotTool
{
public:
    DrawStraightArrow();
    float headRatio = 5.f;

protected:
    void draw(const Points2& p) override;
};

class DrawDiagonalArrow : public PlotTool
{
public:
    DrawDiagonalArrow();
    float headRatio = 5.f;

protected:
    void draw(const Points2& p) override;
};

class DrawDoubleArrow : public PlotTool
{
public:
    DrawDoubleArrow();
    void addPoint(const osg::Vec3d& mapPoint) override;
    void movePoint(const osg::Vec3d& mapPoint) override;

protected:
    void draw(const Points2& p) override;
};

class DrawGatherPlace : public PlotTool
{
public:
    DrawGatherPlace();

protected:
    void draw(const Points2& p) override;
};

class DrawGeolune : public PlotTool
{
public:
    DrawGeolune();

protected:
    void draw(const Points2& p) override;
};

class ParallelSearch : public PlotTool
{
public:
    ParallelSearch();

protected:
    void draw(const Points2& p) override;
    earth::Symbology::Geometry* newGeometry() override;
};

class SectorSearch : public PlotTool
{
public:
    SectorSearch();

protected:
    void draw(const Points2& p) override;
    earth::Symbology::Geometry* newGeometry() override;
};

} // namespace sketchpad
