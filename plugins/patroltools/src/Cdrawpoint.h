// "3082 draw point " (添加特殊点): a left click on the globe places a pending
// placemark, the special point dialog names it, OK stores it through the
// long-pipeline window (row of `specialpoint`, tree item), hands its
// "ROIPoint" group to the scene dataset and tags the group in the object
// index. A click on the sky places nothing.
#pragma once

#include "ToolKit.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <osg/Group>
#include <osg/Vec3d>

#include <QPointer>

#include "CDrawPointDlg.h"
class QMenu;

class Cdrawpoint : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    Cdrawpoint();
    ~Cdrawpoint() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    // Places or moves the pending placemark (map coordinates).
    virtual void DrawPoint(osg::Vec3d point);
    virtual void DrawPointExtra(int) {}
    virtual void DrawPointDone() {}

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    CDrawPointDlg* dialog() const { return m_dlg; }

signals:
    void msg_waring(QString text);
    void signal_eidtpt();

public slots:
    void SlotClose();
    void SlotOK();
    void eidtPt();
    void OnWaring(QString text);

private:
    std::string m_key;
    QPointer<CDrawPointDlg> m_dlg;
    osg::ref_ptr<osg::Group> m_group;
    osg::ref_ptr<earth::Annotation::PlaceNode> m_placeNode;
    osg::Vec3d m_lastPoint{0, 0, 0};
    bool m_hasPoint = false;
    bool m_active = false;
    int m_state = 0;  // 0 drawing, 1 busy, 2 off
    int m_pressX = 0, m_pressY = 0;
    QMenu* m_menu;
    patroltools::OwnTexts m_texts;
};
