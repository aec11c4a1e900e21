// "编辑航迹点": while on, a render-to-texture picker follows the mouse and
// remembers the tagged object under it; a left click paints that object's
// third child yellow, a click on empty ground paints the part marked last
// back to green. The button switches editing on and off.
#pragma once

#include "FlightTool.h"

#include <earth/RTTPicker.h>

#include <osg/observer_ptr>

#include <atomic>

namespace flightpath {

class PickCallback_editairpoint : public earth::Util::RTTPicker::Callback
{
public:
    void onHit(earth::ObjectID id) override;
    void onMiss() override { m_objectId = -999; }
    bool accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter& aa) override;

    int m_objectId = -999;
};

// Paints the part yellow (marking) or green (painting back).
void paintPart(osg::Group* part, bool marking);

class Cedit_airpoint : public FlightTool
{
    Q_OBJECT
public:
    Cedit_airpoint();

    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;

    earth::Util::RTTPicker* picker() const { return m_picker.get(); }
    PickCallback_editairpoint* pickCallback() const { return m_pickCallback.get(); }
    int editState() const { return m_editState; }
    // The view the picker goes on; the globe's main view when none is set.
    void setView(osgViewer::View* view) { m_view = view; }

private:
    void mark();

    bool m_switchOff = false;
    std::atomic<int> m_editState{2};
    int m_moveX = 0, m_moveY = 0;
    osg::ref_ptr<osg::Group> m_pickedGroup;
    osg::ref_ptr<osg::Group> m_highlighted;
    osg::ref_ptr<earth::Util::RTTPicker> m_picker;
    std::atomic<bool> m_hasPicker{false};
    osg::ref_ptr<PickCallback_editairpoint> m_pickCallback;
    osg::observer_ptr<osgViewer::View> m_view;
};

} // namespace flightpath
