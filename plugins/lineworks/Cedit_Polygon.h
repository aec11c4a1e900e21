// The tool "204 edit polygon ": while it is on, a hover picker reports the
// tagged scene object under the pointer; a right click (no drag) on a
// high-consequence area opens a menu with "删除" and "编辑", and the
// Delete key deletes the hovered area. Every deletion asks first. "编辑"
// opens the style window on the area's record; "确定" stores the record
// (row, tree item name, scene dataset) and restyles and relabels the area.
#pragma once

#include "longline_drawPolygondl.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <patrolcore/KoRecords.h>

#include <earth/Picker.h>

#include <osg/Group>
#include <osg/ref_ptr>

#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
namespace earth {
namespace Util {
class RTTPicker;
}
namespace Annotation {
class FeatureNode;
class PlaceNode;
}
}

// The hover picker's callback: the id of the group under the pointer.
class PickCallback_longline : public QWidget, public earth::Picker::Callback
{
public:
    PickCallback_longline() : QWidget(nullptr, Qt::WindowFlags()) {}
    void onHit(earth::ObjectID id) override;
    void onMiss() override { m_pickedId = -999; }
    bool accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter& aa) override;

    int m_pickedId = -999;
};

class Cedit_Polygon : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    Cedit_Polygon();
    ~Cedit_Polygon() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // The record of an area group in the scene dataset; false (record
    // untouched) when the dataset holds none for it.
    bool FindPolygon(osg::Group* group, Special_Polygon& record);
    // Deletes the area of m_pickedGroup after the user agreed.
    void DeletePolygon();

    // State, read by tests.
    bool m_uncheckedAtDeactive = false;
    int m_lastX = 0;
    int m_lastY = 0;
    QPointer<longline_drawPolygondl> m_dialog;
    bool m_deleteDown = false;
    int m_vertexCount = 0;
    int m_state = 0;  // 0 constructed, 1 listening, 2 off
    osg::ref_ptr<earth::Util::RTTPicker> m_picker;
    osg::ref_ptr<PickCallback_longline> m_pickCallback;
    Special_Polygon m_polygon;
    osg::ref_ptr<osg::Group> m_pickedGroup;
    QMenu* m_menu = nullptr;
    QAction* m_editAction = nullptr;
    QAction* m_deleteAction = nullptr;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_featureNode;
    osg::ref_ptr<earth::Annotation::PlaceNode> m_placeNode;

signals:
    void signal_eidtPolygon();

public slots:
    void eidtPolygon();
    void SLOTDeletFeature_All();
    void SLOTEditPolygon();
    void SlotClose();
    void SlotOK();

private:
    void setChecked(bool on);
    bool isArea(osg::Group* group) const;

    bool m_checked = false;  // the button's state as last set (no button: the only record)
};
