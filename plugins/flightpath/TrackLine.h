// "航迹跟踪": shows the track window (a second view of the host's scene) and
// draws a track line with the mouse in a fresh "Trackline" group of each
// activation: left clicks add vertices, the pointer's motion a preview
// segment, a right click ends the line (a second right click re-arms).
#pragma once

#include "FlightTool.h"

#include <earth/FeatureNode.h>
#include <earth/Style.h>

#include <vector>

namespace flightpath {

class Cairtrack_line : public FlightTool
{
    Q_OBJECT
public:
    Cairtrack_line();

    void Active() override;
    void Deactive() override;

    virtual void AddPoint(const osg::Vec3d& point);
    virtual void MovePoint(const osg::Vec3d& point);
    virtual void EndDraw() {}

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;

    osg::Group* drawGroup() const { return m_pDrawGroup.get(); }
    int drawState() const { return m_drawState; }
    void newGroup();

private:
    earth::Symbology::Style m_lineStyle{""};
    earth::Annotation::FeatureNode* m_pLineNode = nullptr;
    earth::Symbology::Style m_previewStyle{""};
    earth::Annotation::FeatureNode* m_pPreviewNode = nullptr;
    std::vector<osg::Vec3d> m_linePoints;
    osg::ref_ptr<osg::Group> m_pDrawGroup;
    ClickRule m_click;
    int m_drawState = 0;
    bool m_switchOff = false;
};

} // namespace flightpath
