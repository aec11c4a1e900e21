// Editors: groups of draggers on an annotation's points. Dragging a handle
// over the terrain moves the point and rebuilds the annotation; the
// handles follow the annotation when it changes otherwise. Removing an
// editor's children takes its handles away.
#pragma once

#include <earth/Draggers.h>

#include <osg/Group>
#include <osg/observer_ptr>

namespace earth {
namespace Annotation {

class FeatureNode;
class CircleNode;

class EARTH_EXPORT AnnotationEditor : public osg::Group
{
public:
    // Handle colours (the pick colour shows while the mouse is over one).
    void setColor(const osg::Vec4f& color);
    const osg::Vec4f& getColor() const { return _color; }
    void setPickColor(const osg::Vec4f& color);
    const osg::Vec4f& getPickColor() const { return _pickColor; }

    void traverse(osg::NodeVisitor& nv) override;

protected:
    AnnotationEditor();
    ~AnnotationEditor() override = default;
    SphereDragger* addDragger(MapNode* mapNode, const GeoPoint& position, Dragger::PositionChangedCallback* cb);
    SphereDragger* dragger(unsigned i) const;
    // Puts the handles where the annotation's points are now.
    virtual void updateDraggers() = 0;

    osg::Vec4f _color{0, 1, 0, 1}, _pickColor{1, 1, 0, 1};
};

// A handle on every point of a feature node's geometry (holes and parts too).
class EARTH_EXPORT FeatureEditor : public AnnotationEditor
{
public:
    explicit FeatureEditor(FeatureNode* featureNode);
    FeatureNode* getFeatureNode() const { return _featureNode.get(); }
    // Makes the handles again from the geometry.
    void init();

    const char* className() const override { return "FeatureEditor"; }

protected:
    ~FeatureEditor() override = default;
    void updateDraggers() override;

private:
    friend struct FeaturePointMoved;
    void movePoint(unsigned index, const GeoPoint& position);
    osg::observer_ptr<FeatureNode> _featureNode;
};

// A handle on a circle's centre (moves the circle) and one on its rim at
// a bearing (sets the radius).
class EARTH_EXPORT CircleNodeEditor : public AnnotationEditor
{
public:
    explicit CircleNodeEditor(CircleNode* circleNode);
    CircleNode* getCircleNode() const { return _circleNode.get(); }
    void setBearing(const Angle& bearing);
    const Angle& getBearing() const { return _bearing; }

    const char* className() const override { return "CircleNodeEditor"; }

protected:
    ~CircleNodeEditor() override = default;
    void updateDraggers() override;

private:
    friend struct CircleHandleMoved;
    void moved(bool centre, const GeoPoint& position);
    GeoPoint rimPoint() const;
    osg::observer_ptr<CircleNode> _circleNode;
    Angle _bearing{90.0, Units::DEGREES};
};

} // namespace Annotation
} // namespace earth
