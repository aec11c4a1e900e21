// Scene handler "按范围拆除现状": a polygon drawn with left clicks (the last
// vertex follows the pointer, an outline shows it) and closed with a right
// click, or given by "HideRegionalModel:x1,y1,x2,y2,...", hides every
// building whose centre lies in it.
#pragma once

#include <scenehub/CommandHandler.h>

#include <osg/Array>
#include <osg/Node>

namespace sightline {

class JHideRegionalBuilding : public CXCommandHandler
{
public:
    JHideRegionalBuilding();

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override;
    void ExitInstance() override;

    int state() const { return m_state; }
    const osg::Vec3dArray* polygon() const { return m_polygon.get(); }

private:
    void redrawOutline();

    osg::ref_ptr<osg::Node> m_outline;
    osg::ref_ptr<osg::Vec3dArray> m_polygon;
    int m_state = 0;
    osg::Vec3d m_lastPick;
};

} // namespace sightline
