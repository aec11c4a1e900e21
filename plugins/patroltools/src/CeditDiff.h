// "307 edit diff " (查看\编辑异常): works on the anomaly overlays of the
// shown observations on the globe (ImageOverlays under the map node's
// "diffImageOverlay" groups, named by patch number, tagged in the object
// index). A click selects the hovered overlay (Ctrl adds or removes), a
// Shift-drag selects those whose centres lie in the longitude/latitude
// rectangle, forced selection mode tests the clicked point against every
// overlay's bounds; a click also shows the height difference as a label.
// A right click opens "删除" and "属性设置" for the selection, the Delete
// key asks and deletes it (once per press), a double click opens the zoom
// view. Every change goes through the anomaly window (AVWindow), which
// records the undo steps. Clicks on the sky do nothing.
#pragma once

#include "HoverPicker.h"
#include "ToolKit.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <patrolcore/KoItems.h>
#include <patrolcore/SdiffData.h>

#include <earth/FeatureNode.h>
#include <earth/ImageOverlay.h>
#include <earth/Style.h>

#include <osg/Group>

#include <optional>
#include <vector>

class QMenu;

class CeditDiff : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    using OverlayRef = osg::ref_ptr<earth::Annotation::ImageOverlay>;

    CeditDiff();
    ~CeditDiff() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    const std::vector<OverlayRef>& selection() const { return m_selection; }
    // Selects overlays as a click or a rectangle would (tests, scripts).
    void select(const std::vector<OverlayRef>& overlays);
    // Every anomaly overlay under the map node, in child order.
    static std::vector<OverlayRef> overlays();
    // Whether an overlay is highlighted (yellow).
    static bool isHighlighted(earth::Annotation::ImageOverlay* overlay);
    QMenu* menu() const { return m_menu; }
    // The request of a right click or the Delete key at a world point.
    void requestAt(const osg::Vec3d& world, bool deleting);

signals:
    void signal_eidtDff();
    void signal_deleteDff();
    void signal_checkDff();

public slots:
    void eidtDff();
    void OnDeleteItem();
    void OnDeleteDff();
    void OnSetbuild();
    void OnSetoccupy();
    void OnSump();
    void OnCollapse();
    void OnSetweightthing();
    void OnSetother();
    void checkDff();

private:
    void setAttribute(const QString& text);
    void highlight(earth::Annotation::ImageOverlay* overlay, bool on);
    void unhighlightAll(std::vector<OverlayRef>& list);
    bool contains(Ko_StationItem& item, const osg::Vec3d& world, osg::Vec2d& projected);
    bool gather(Ko_StationItem& item);
    void showLabel(const osg::Vec3d& world);
    void forcedPick(const osg::Vec3d& world);
    void hoverPick();
    void frameTo(const osg::Vec3d& map);
    void walkRequest(const osg::Vec3d& world, bool deleting);

    std::string m_key;
    int m_pressX = 0, m_pressY = 0;
    bool m_toggledOff = false;
    bool m_leftDown = false;
    QMenu* m_menu;
    osg::Vec3d m_menuPoint, m_deletePoint;
    int m_state = 0;
    std::vector<Ko_StationItem> m_items;
    std::optional<Ko_StationItem> m_current;  // the observation of the request
    std::vector<SdiffData> m_diffs;
    std::optional<osg::Vec2d> m_checkPoint;
    osg::ref_ptr<earth::Annotation::PlaceNode> m_label;
    HoverPicker m_picker;
    int m_lastPickId = HoverPick::kNone;
    bool m_ctrlDown = false, m_shiftDown = false, m_deleteDown = false;
    int m_dragX = 0, m_dragY = 0;
    osg::Vec3d m_frameStart;
    std::vector<OverlayRef> m_candidates;
    std::vector<OverlayRef> m_selection;
    earth::Symbology::Style m_frameStyle;
    osg::ref_ptr<earth::Annotation::FeatureNode> m_frameLine;
    osg::ref_ptr<osg::Group> m_frameGroup;
    patroltools::OwnTexts m_texts;
};
