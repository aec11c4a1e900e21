// A plain scene event handler that turns double clicks on the globe into
// the corners of one translucent yellow area draped on the terrain, in the
// group given to it. No tool creates it; a creator adds it to a view and
// sets its parent group. It never consumes an event.
#pragma once

#include <earth/FeatureNode.h>
#include <earth/Style.h>

#include <osg/Group>
#include <osgGA/GUIEventHandler>

#include <vector>

namespace flightpath {

class CEventHanler_test : public osgGA::GUIEventHandler
{
public:
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    void setParentGroup(osg::Group* group) { m_parentGroup = group; }
    // Adds one corner (map longitude, latitude, height).
    void addCorner(const osg::Vec3d& point);
    earth::Annotation::FeatureNode* areaNode() const { return m_areaNode.get(); }
    // The area's style: yellow fill 55 %, draped, cyan outline 1 px.
    static earth::Symbology::Style areaStyle();

private:
    std::vector<osg::Vec3d> m_vertices;
    earth::Symbology::Style m_areaStyle;
    bool m_styleReady = false;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_areaNode;
    osg::ref_ptr<osg::Group> m_parentGroup;
};

} // namespace flightpath
