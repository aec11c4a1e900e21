// "3081 draw special area" (添加特殊面): left clicks add the vertices of a
// polygon clamped to the terrain (a rubber band shows how it closes through
// the pointer), a right click adds the last one and finishes; the polygon
// style dialog names and styles it, OK stores it through the long-pipeline
// window (row of `specialarea`, tree item), labels it, hands its "ROIArea"
// group (outline child 0, label child 1) to the scene dataset and tags the
// group in the object index. An area needs three vertices; a click on the
// sky adds none; a store the window refuses takes the drawing away.
#pragma once

#include "ToolKit.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <earth/FeatureNode.h>
#include <earth/Style.h>

#include <osg/Group>

#include <QPointer>

#include <vector>

#include "CdrawPolygonDlg.h"

class Cdrawspeicalarea : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    Cdrawspeicalarea();
    ~Cdrawspeicalarea() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    CdrawPolygonDlg* dialog() const { return m_dialog; }
    size_t vertexCount() const;

signals:
    void msg_waring(QString text);

public slots:
    void OnWaring(QString text);
    void SlotClose();
    void SlotOK();

private:
    void addVertex(const osg::Vec3d& vertex);
    void rubberBandTo(const osg::Vec3d& point);
    earth::Symbology::Style areaStyle() const;

    std::string m_key;
    int m_pressX = 0, m_pressY = 0;
    bool m_toggledOff = false;
    QPointer<CdrawPolygonDlg> m_dialog;
    int m_state = 0;  // 0 never activated, 1 drawing, 2 not drawing
    std::vector<osg::Vec3d> m_vertices;
    earth::Symbology::Style m_areaStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_areaNode;
    earth::Symbology::Style m_lineStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_rubberNode;
    osg::ref_ptr<osg::Group> m_areaGroup;
    patroltools::OwnTexts m_texts;
};
