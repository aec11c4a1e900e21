// The tool "203 draw polygon ": draws one high-consequence area on the
// globe under the "高后果区集" item selected in the station tree and
// stores it there. Active opens the style window; left presses add
// vertices, a guide line follows the pointer, the right button's release
// adds the last vertex and ends the drawing; "确定" stores the area as a
// row and tree item (StationWindow::AddPolygonNode), an area group
// "ROIPolygon" (polygon, label) under the map node tagged in the object
// index, and an entry of the scene dataset's polygon map.
#pragma once

#include "longline_drawPolygondl.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <earth/Style.h>

#include <osg/Group>
#include <osg/ref_ptr>

#include <QPointer>

#include <vector>

namespace earth {
namespace Annotation {
class FeatureNode;
}
}

class Clonglinedrawpolygon : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    Clonglinedrawpolygon();
    ~Clonglinedrawpolygon() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // State, read by tests.
    bool m_areaKept = false;
    bool m_drawOpen = false;
    QPointer<longline_drawPolygondl> m_styleDlg;
    int m_drawState = 0;  // 0 constructed, 1 drawing, 2 stopped
    std::vector<osg::Vec3d> m_points;
    earth::Symbology::Style m_areaStyle;
    earth::Annotation::FeatureNode* m_areaNode = nullptr;
    earth::Symbology::Style m_guideStyle;
    earth::Annotation::FeatureNode* m_guideNode = nullptr;
    osg::ref_ptr<osg::Group> m_areaGroup;

signals:
    void msg_waring(QString text);

public slots:
    void OnWaring(QString text);

private slots:
    void SlotClose();
    void SlotOK();

private:
    void AddAreaPoint(const osg::Vec3d& p);
    void UpdateGuideLine(const osg::Vec3d& p);
    void FinishDrawing();
    // Stops a start that opened no drawing.
    void setChecked(bool on);
    bool buttonUnchecked() const;

    bool m_checked = false;  // the button's state as last set (no button: the only record)
};
