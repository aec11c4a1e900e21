// "绘制航域": a flight area drawn with the mouse. Each activation hangs a
// fresh "Trackarea" group under the map node; left clicks add corners (a
// polygon with a vertex editor on it), the pointer's motion closes a preview
// line through the moving point, a right click ends the area.
#pragma once

#include "FlightTool.h"

#include <earth/FeatureNode.h>
#include <earth/AnnotationEditor.h>
#include <earth/Style.h>

#include <vector>

namespace flightpath {

class Cairtrack_area : public FlightTool
{
    Q_OBJECT
public:
    Cairtrack_area();

    void Active() override;
    void Deactive() override;

    virtual void AddPoint(const osg::Vec3d& point);
    virtual void MovePoint(const osg::Vec3d& point);
    virtual void EndDraw();

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;

    osg::Group* areaGroup() const { return m_pAreaGroup.get(); }
    // The group of a fresh activation (what Active makes).
    void newGroup();

public slots:
    void showvalue(double d_value1, double* _BL, int _size);

private:
    std::vector<osg::Vec3d> m_areaPoints;
    earth::Symbology::Style m_polygonStyle{""};
    earth::Annotation::FeatureNode* m_pAreaNode = nullptr;
    osg::ref_ptr<earth::Annotation::FeatureEditor> m_pAreaEditor;
    earth::Symbology::Style m_previewStyle{""};
    earth::Annotation::FeatureNode* m_pPreviewNode = nullptr;
    osg::ref_ptr<osg::Group> m_pAreaGroup;
    ClickRule m_click;
    int m_state = 2;  // 0 ready, 1 drawing, 2 off
    bool m_switchOff = false;
};

} // namespace flightpath
