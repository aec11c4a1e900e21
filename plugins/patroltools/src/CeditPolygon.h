// "309 edit polygon" (编辑特殊区域): edits the special features shown on the
// globe, high-consequence areas ("ROIPolygon" groups), special areas
// ("ROIArea") and special points ("ROIPoint"), each a group tagged in the
// object index whose record the scene dataset keeps. The feature under the
// mouse is tracked by a hover picker; a right click on it opens "删除" and
// "编辑", the Delete key deletes it (one deletion per press). Editing opens
// the polygon style or the point dialog, bound to the feature hovered when
// it opened; OK writes name, style and attribute to the row, renames the
// tree item, replaces the dataset's record and restyles the scene nodes.
#pragma once

#include "HoverPicker.h"
#include "ToolKit.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <patrolcore/KoRecords.h>

#include <osg/Group>

#include <QPointer>

#include "CDrawPointDlg.h"
#include "CdrawPolygonDlg.h"
class QAction;
class QMenu;

class CeditPolygon : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CeditPolygon();
    ~CeditPolygon() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // The group the menu, the Delete key and the dialogs act on.
    osg::Group* pickedGroup() const { return m_pickedGroup.get(); }
    void setPickedGroup(osg::Group* group) { m_pickedGroup = group; }
    CdrawPolygonDlg* polygonDialog() const { return m_polygonDlg; }
    CDrawPointDlg* pointDialog() const { return m_pointDlg; }
    bool pickerInstalled() const { return m_picker.installed(); }
    QMenu* menu() const { return m_menu; }

    bool GetPolygonRecord(osg::Group* group, Special_Polygon& record);
    bool GetAreaRecord(osg::Group* group, Special_Area& record);
    bool GetPointRecord(osg::Group* group, Special_Point& record);

signals:
    void signal_eidtPolygon();
    // The Delete key went down over a feature (handled on the GUI thread).
    void signal_deleteFeature();

public slots:
    void eidtPolygon();
    void SLOTDeletFeature_All();
    void SLOTEditPolygon();
    void SlotClose();
    void SlotOK();
    void SlotPointClose();
    void SlotPointOK();

private:
    void DeletePolygon();
    void DeleteArea();
    void DeletePoint();
    void detachPicked();
    // The group the picker last reported; null for none.
    osg::ref_ptr<osg::Group> hoveredGroup() const;

    std::string m_key;
    bool m_toggledOff = false;
    int m_lastX = 0, m_lastY = 0;
    bool m_deleteKeyDown = false;
    int m_state = 0;  // 0 never activated, 1 picking, 2 off
    QPointer<CdrawPolygonDlg> m_polygonDlg;
    QPointer<CDrawPointDlg> m_pointDlg;
    HoverPicker m_picker;
    Special_Polygon m_polygon;
    Special_Area m_area;
    Special_Point m_point;
    osg::ref_ptr<osg::Group> m_pickedGroup;
    osg::ref_ptr<osg::Group> m_editedGroup;  // bound when a dialog opens
    QMenu* m_menu;
    QAction* m_editAction;
    QAction* m_deleteAction;
    patroltools::OwnTexts m_texts;
};
