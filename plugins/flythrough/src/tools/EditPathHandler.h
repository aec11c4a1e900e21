// "736 P_EditPathHandler" 编辑路径: a SphereDragger on every point of the
// current curve; a drag moves the point and rebuilds the curve; the first
// right click stores the points under the curve's own path name (writing
// "road.xml") and removes the balls, the second hides the curve.
#pragma once

#include "FlyTool.h"
#include "SphereDragger.h"

#include <osg/Array>

#include <vector>

namespace flythrough {

class EditPathHandler : public FlyTool
{
    Q_OBJECT
public:
    class PointDraggerCallback : public CityLayout::SphereDragger::PositionChangedCallback
    {
    public:
        PointDraggerCallback(int index, EditPathHandler* handler) : m_index(index), m_handler(handler) {}
        void positionChanged(CityLayout::SphereDragger*, const osg::Vec3d& position) override;

    private:
        int m_index;
        EditPathHandler* m_handler;
    };

    EditPathHandler();
    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override;
    void ExitInstance() override;

    void movePoint(int index, const osg::Vec3d& position);
    // The right click's work, apart from the event.
    void rightClick();
    int state() const { return m_state; }
    const std::vector<CityLayout::SphereDragger*>& draggers() const { return m_draggers; }

private:
    void removeDraggers();

    osg::ref_ptr<osg::Vec3dArray> m_points;
    std::string m_storedName;
    std::vector<CityLayout::SphereDragger*> m_draggers; // the scene group holds them
    std::string m_curveName;
    int m_state = 3;
};

} // namespace flythrough
