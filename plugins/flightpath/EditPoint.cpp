/*
 * Lets the user mark track points by colour. Messages put the picker on the view or take it off;
 * the picker's callback keeps the id of the object under the mouse, and handle reads that id when
 * a button is released or double clicked. Marking works only while the edit state is 1 and a
 * callback exists, so the "addpick" message must have been handled first.
 */
#include "EditPoint.h"

#include <earth/MapNode.h>
#include <earth/ObjectIndex.h>
#include <earth/VirtualProgram.h>
#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <osg/Uniform>
#include <osgViewer/View>

#include <cmath>

namespace flightpath {

namespace {

// The colour's alpha is the mixing weight. paintPart passes alpha 1, which replaces the rgb
// completely and leaves the fragment's own alpha as it was.
const char* kHighlightShader =
    "uniform vec4 oe_anno_highlight_color; \n"
    "void oe_anno_highlight_frag(inout vec4 color) {\n"
    "    color.rgb = mix(color.rgb, oe_anno_highlight_color.rgb, oe_anno_highlight_color.a); \n"
    "}\n";

osg::ref_ptr<osg::Group> indexedGroup(int id)
{
    return earth::Registry::objectIndex()->get<osg::Group>(id);
}

} // namespace

void PickCallback_editairpoint::onHit(earth::ObjectID id)
{
    // An id that names no indexed group leaves the remembered one unchanged; only onMiss resets it
    // to -999.
    if (indexedGroup(id).valid())
        m_objectId = id;
}

// Picking runs on mouse moves alone, so a click uses the result of an earlier move.
bool PickCallback_editairpoint::accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter&)
{
    return ea.getEventType() == osgGA::GUIEventAdapter::MOVE;
}

void paintPart(osg::Group* part, bool marking)
{
    if (!part)
        return;
    osg::ref_ptr<osg::Uniform> colour = new osg::Uniform(osg::Uniform::FLOAT_VEC4, "oe_anno_highlight_color", 1);
    colour->set(marking ? osg::Vec4f(1, 1, 0, 1) : osg::Vec4f(0, 1, 0, 1));
    osg::StateSet* state = part->getOrCreateStateSet();
    earth::VirtualProgram::getOrCreate(state)->setFunction("oe_anno_highlight_frag", kHighlightShader,
                                                           earth::ShaderComp::LOCATION_FRAGMENT_LIGHTING, 0.6f);
    // A state set holds one uniform per name, so painting again replaces the earlier colour.
    state->addUniform(colour.get(), osg::StateAttribute::ON);
}

Cedit_airpoint::Cedit_airpoint() : FlightTool({"909 edit_track_airpoint", "编辑航迹点", "选择航迹点是否高亮"}) {}

void Cedit_airpoint::Active()
{
    osgCmd("编辑航迹点");
    setStatbarTip(QString::fromUtf8("选择航迹点是否高亮"));
    osgPush("addpick");
    m_editState = m_switchOff ? 2 : 1;
    setButton(!m_switchOff);
    m_highlighted = new osg::Group;
}

void Cedit_airpoint::Deactive()
{
    if (m_hasPicker)
        osgPush("removePick");
    // The button has to be read before setButton(false) below changes it. Found unchecked here, it
    // makes the next Active leave editing off.
    m_switchOff = toolButton && !toolButton->isChecked();
    m_editState = 2;
    setButton(false);
}

void Cedit_airpoint::OnMessage(std::string text)
{
    osg::ref_ptr<osgViewer::View> view = m_view.get();
    if (!view && g_pCXviewer)
        view = g_pCXviewer->getViewer();
    if (text == "removePick") {
        if (view && m_picker.valid())
            view->removeEventHandler(m_picker.get());
    } else if (text == "addpick") {
        // A picker left on the view by an earlier activation goes first.
        if (view && m_picker.valid())
            view->removeEventHandler(m_picker.get());
        m_picker = new earth::Util::RTTPicker(256);
        if (earth::MapNode* map = mapNode())
            m_picker->addChild(map);
        m_pickCallback = new PickCallback_editairpoint();
        m_picker->setDefaultCallback(m_pickCallback.get());
        if (view)
            view->addEventHandler(m_picker.get());
        m_hasPicker = true;
    }
}

void Cedit_airpoint::mark()
{
    // The part is child index 2, so a group with two children or fewer has none; a child that is
    // not a group gives null as well. Either way the previous mark stays.
    osg::Group* part = m_pickedGroup.valid() && m_pickedGroup->getNumChildren() > 2
                           ? m_pickedGroup->getChild(2)->asGroup()
                           : nullptr;
    if (!part)
        return;
    paintPart(part, true);
    m_highlighted = part;
}

bool Cedit_airpoint::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!dynamic_cast<osgViewer::View*>(&aa) || m_editState != 1 || !m_pickCallback.valid())
        return false;
    const int id = m_pickCallback->m_objectId;
    m_pickedGroup = indexedGroup(id);
    using E = osgGA::GUIEventAdapter;
    const bool left = ea.getButton() == E::LEFT_MOUSE_BUTTON;
    switch (ea.getEventType()) {
    case E::MOVE:
        m_moveX = int(ea.getX());
        m_moveY = int(ea.getY());
        break;
    case E::RELEASE:
        if (!left)
            break;
        // A miss paints the last marked part back and forgets it, so a second release on empty
        // ground does nothing.
        if (id != -999) {
            mark();
        } else if (m_highlighted.valid()) {
            paintPart(m_highlighted.get(), false);
            m_highlighted = nullptr;
        }
        break;
    case E::DOUBLECLICK:
        // The click must lie within 3 units of the last move on both axes: after a move to (100,
        // 50), a double click at (103, 47) marks and one at (104, 50) does not.
        if (left && id != -999 && std::abs(int(ea.getX()) - m_moveX) <= 3 && std::abs(int(ea.getY()) - m_moveY) <= 3)
            mark();
        break;
    default:
        break;
    }
    return false;
}

} // namespace flightpath
