// A path point's handle: a 5-pixel ball drawn on top of the scene that a
// press with any button picks up, a drag moves over the terrain (a drag
// over nothing leaves it where it was) and the release puts down, telling
// its callbacks the final position. Yellow, green while hovered.
#pragma once

#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgGA/GUIActionAdapter>
#include <osgGA/GUIEventAdapter>

#include <vector>

namespace CityLayout {

class SphereDragger : public osg::MatrixTransform
{
public:
    class PositionChangedCallback : public osg::Referenced
    {
    public:
        virtual void positionChanged(SphereDragger*, const osg::Vec3d&) {}
    };

    SphereDragger();
    virtual bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa);
    virtual void onHoverEnter();
    virtual void onHoverLeave();
    void traverse(osg::NodeVisitor& nv) override;

    void setPosition(const osg::Vec3d& position);
    const osg::Vec3d& position() const { return m_position; }
    void addPositionChangedCallback(PositionChangedCallback* callback);
    bool dragging() const { return m_dragging; }
    bool hovered() const { return m_hovered; }
    osg::Vec4 colour() const;

private:
    bool hitsMe(osgGA::GUIActionAdapter& aa, const osgGA::GUIEventAdapter& ea) const;

    bool m_dragging = false;
    bool m_hovered = false;
    osg::Vec3d m_position;
    osg::ShapeDrawable* m_drawable = nullptr;
    std::vector<osg::ref_ptr<PositionChangedCallback>> m_callbacks;
};

} // namespace CityLayout
