// The water tool: left clicks draw a polygon (blue outline, a rubber band
// from the first vertex through the pointer to the last), a right click
// closes it and lays an animated water surface over it (WaterShaders.h,
// images under "data/water/"). Outline and surface go into a "MEASURE"
// group of the activation, so clearing the measurements removes them.
// A surface needs three vertices or more.
#pragma once

#include "DrawTool.h"

#include <earth/FeatureNode.h>
#include <earth/Style.h>

#include <osg/Texture2D>

#include <vector>

namespace sketchpad {

class CWaterPolygon : public DrawTool
{
    Q_OBJECT
public:
    CWaterPolygon();

    void Active() override;
    void Deactive() override;
    void addPoint(const osg::Vec3d& mapPoint) override { AddPoint(mapPoint); }
    void movePoint(const osg::Vec3d& mapPoint) override { MovePoint(mapPoint); }
    void finish() override { FinishDraw(); }

    virtual void AddPoint(const osg::Vec3d& mapPoint);
    virtual void MovePoint(const osg::Vec3d& mapPoint);
    virtual void FinishDraw();

    // A texture of the image file (1024 square, mipmapped, repeating); one
    // without an image when the file does not read; null for an empty path.
    static osg::ref_ptr<osg::Texture2D> LoadTexture(const std::string& path);
    // The surface over map points: a transform to the first point's world
    // position holding the geode; null for fewer than three points.
    static osg::ref_ptr<osg::MatrixTransform> buildSurface(const std::vector<osg::Vec3d>& mapPoints);

protected:
    void beforeRightPoint() override;
    void afterRightPoint() override;

private:
    std::vector<osg::Vec3d> m_vertices;
    earth::Symbology::Style m_outlineStyle, m_rubberStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_outlineNode, m_rubberNode;
};

} // namespace sketchpad
