// Draggers: handles at geographic points that the mouse drags over the
// terrain. A press on a handle takes the drag: the events of the drag are
// marked handled, which the camera manipulator leaves alone, so the globe
// does not pan.
#pragma once

#include <earth/AnnotationNode.h>

#include <osgGA/GUIEventAdapter>
#include <osgGA/GUIActionAdapter>

#include <vector>

namespace osgGA {
class Event;
}

namespace earth {

class EARTH_EXPORT Dragger : public Annotation::GeoPositionNode
{
public:
    class EARTH_EXPORT PositionChangedCallback : public osg::Referenced
    {
    public:
        virtual void onPositionChanged(const Dragger* sender, const GeoPoint& position) = 0;
    };

    explicit Dragger(MapNode* mapNode);

    void addPositionChangedCallback(PositionChangedCallback* callback);
    void removePositionChangedCallback(PositionChangedCallback* callback);
    // Moves the handle; fireEvents: tell the callbacks.
    void setPosition(const GeoPoint& position, bool fireEvents);
    void setPosition(const GeoPoint& position) override { setPosition(position, true); }

    bool getDragging() const { return _dragging; }
    bool getHovered() const { return _hovered; }
    virtual void setColor(const osg::Vec4f& color) { _color = color; }
    const osg::Vec4f& getColor() const { return _color; }
    virtual void setPickColor(const osg::Vec4f& color) { _pickColor = color; }
    const osg::Vec4f& getPickColor() const { return _pickColor; }

    // The view's events (non-const: a taken one is marked handled).
    virtual bool handle(osgGA::Event* event, osgGA::GUIActionAdapter& aa);

    const char* className() const override { return "Dragger"; }

protected:
    ~Dragger() override = default;
    virtual void setHover(bool hovered) { _hovered = hovered; }

    osg::Vec4f _color{0, 1, 0, 1}, _pickColor{1, 1, 0, 1};

private:
    bool _dragging = false, _hovered = false;
    std::vector<osg::ref_ptr<PositionChangedCallback>> _callbacks;
};

// A screen-sized sphere.
class EARTH_EXPORT SphereDragger : public Dragger
{
public:
    explicit SphereDragger(MapNode* mapNode);
    void setColor(const osg::Vec4f& color) override;
    void setPickColor(const osg::Vec4f& color) override;
    // Diameter in pixels.
    void setSize(float pixels);
    float getSize() const { return _size; }

    const char* className() const override { return "SphereDragger"; }

protected:
    ~SphereDragger() override = default;
    void setHover(bool hovered) override;

private:
    void updateColor();
    float _size = 14.0f;
    osg::ref_ptr<osg::Vec4Array> _colours;
    osg::ref_ptr<osg::MatrixTransform> _scale;
};

} // namespace earth
