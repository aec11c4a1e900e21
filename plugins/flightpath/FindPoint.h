// "定位点": typed positions marked on the globe. The button switches the
// tool on and off; each activation that switches it on shows a fresh entry
// window and hangs a fresh "find_point" group under the map node. Each
// accepted entry places one mark "标记点" ("ROIPoint"), in the frame loop:
// the window side queues the position and pushes "find_point".
#pragma once

#include "FindPointDialog.h"
#include "FlightTool.h"

#include <earth/PlaceNode.h>

#include <QPointer>

#include <mutex>
#include <vector>

namespace flightpath {

class Cfind_airpoint : public FlightTool
{
    Q_OBJECT
public:
    Cfind_airpoint();
    ~Cfind_airpoint() override;

    void Active() override;
    void Deactive() override;
    void OnMessage(std::string text) override;

    find_airpoint_dlg* dialog() const { return m_findDialog; }
    osg::Group* pointGroup() const { return m_pointGroup.get(); }
    const std::vector<osg::Vec3d>& points() const { return m_points; }
    int state() const { return m_findState; }

public slots:
    void SlotFind_pointClose();
    void SlotFind_pointOk();
    void SlotFind_pointIn();

private:
    void queueMark(const osg::Vec3d& position);
    void placeMark(const osg::Vec3d& position);

    QPointer<find_airpoint_dlg> m_findDialog;
    bool m_switchOff = false;
    int m_findState = 2;
    std::vector<osg::Vec3d> m_points;
    osg::ref_ptr<osg::Group> m_pointGroup;
    osg::ref_ptr<earth::Annotation::PlaceNode> m_lastMarker;
    std::mutex m_pendingLock;
    std::vector<osg::Vec3d> m_pending;  // GUI side to frame loop
};

} // namespace flightpath
