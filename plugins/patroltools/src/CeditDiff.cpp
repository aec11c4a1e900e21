/*
 * Lets the user select anomaly overlays on the globe, read the value under a click, and inspect,
 * retag or delete the records behind them. handle() turns mouse and key events into the lists
 * m_selection and m_candidates, and highlight() shows the choice on the overlays themselves. Menus
 * and dialogs are requested by signals without arguments, so the point or item concerned is stored
 * in a member before the emit. walkRequest() finds the checked items that contain the point,
 * gather() turns the selected overlays into the records of m_diffs, and the menu actions work on
 * m_current and m_diffs. The picker and the selection frame are attached and detached through
 * texts answered in OnMessage().
 */
#include "CeditDiff.h"

#include <patrolcore/AVWindow.h>
#include <patrolcore/IPTRLContext.h>
#include <patrolcore/InspectionDialogs.h>
#include <patrolcore/InspectionServices.h>
#include <patrolcore/KoImageWindow.h>
#include <patrolcore/KoRecords.h>
#include <patrolcore/ParaSet.h>
#include <patrolcore/StationWindow.h>

#include <engine/IEngineContext.h>
#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/ElevationQuery.h>
#include <earth/GLUtils.h>
#include <earth/Geometry.h>
#include <earth/Layer.h>
#include <earth/ObjectIndex.h>
#include <earth/SpatialReference.h>
#include <earth/VirtualProgram.h>

#include <osg/Image>
#include <osg/Uniform>
#include <osgDB/ReadFile>
#include <osgViewer/View>

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

using namespace patroltools;
using earth::Annotation::ImageOverlay;
using Adapter = osgGA::GUIEventAdapter;

namespace {

// With an alpha of 1, mix() returns the highlight colour outright and clamp() brings its 255 down
// to 1: a grey of (0.5, 0.5, 0.5) becomes (1, 1, 0). The clamp is needed because highlight()
// passes 255 and not 1.
const char* const kHighlightSource =
    "#version 330\n"
    "uniform vec4 oe_anno_highlight_color;\n"
    "void oe_anno_highlight_frag(inout vec4 color)\n"
    "{\n"
    "    color.rgb = clamp(mix(color.rgb, oe_anno_highlight_color.rgb, oe_anno_highlight_color.a), 0.0, 1.0);\n"
    "}\n";

// An anomaly overlay: an indexed ImageOverlay in the list of a
// "diffImageOverlay" group (orthophotos and surface models are overlays too).
bool isOverlay(earth::ObjectID id)
{
    // Tests the same two levels that overlays() walks down, here from the overlay upwards. Only
    // the first parent counts at each level.
    osg::ref_ptr<ImageOverlay> overlay = earth::Registry::objectIndex()->get<ImageOverlay>(id);
    osg::Group* list = overlay.valid() && overlay->getNumParents() ? overlay->getParent(0) : nullptr;
    return list && list->getNumParents() && list->getParent(0)->getName() == "diffImageOverlay";
}

// Geographic coordinates of a world point (the engine context's map
// system, else the map's).
bool toGeographic(const osg::Vec3d& world, osg::Vec3d& geo)
{
    // On a miss geo is left untouched, so callers have to test the result before they use it.
    if (Scenehub::isMiss(world))
        return false;
    osg::ref_ptr<earth::SpatialReference> srs;
    if (e3d::IEngineContext* engine = e3d::IEngineContext::Instance())
        srs = engine->GetMapSRS();
    const earth::SpatialReference* use = srs.valid() ? srs.get() : (mapNode() ? mapNode()->getMapSRS() : nullptr);
    return use && use->getGeographicSRS()->transformFromWorld(world, geo);
}

// Gives the left button to the globe's own dragging or takes it away. A Shift drag that draws the
// frame needs it taken away, or the globe would turn under the rectangle; whoever takes it has to
// see that it is given back.
void setManipulatorDrag(bool drag)
{
    earth::Util::EarthManipulator* manipulator = g_pCXviewer ? g_pCXviewer->getEarthManipulator() : nullptr;
    if (!manipulator)
        return;
    manipulator->getSettings()->bindMouse(drag ? earth::Util::EarthManipulator::ACTION_EARTH_DRAG
                                               : earth::Util::EarthManipulator::ACTION_NULL,
                                          Adapter::LEFT_MOUSE_BUTTON);
}

} // namespace

CeditDiff::CeditDiff() : Gizmo("307 edit diff "), m_key("307 edit diff "), m_menu(new QMenu()), m_picker(&isOverlay, false)
{
    name = "查看\\编辑异常";
    toolTip = "查看\\编辑当前显示区域的异常信息";
    commandType = "巡检工具";
    cursor = QCursor(Qt::PointingHandCursor);
    icon = QIcon(":/Patroltools/images/lookup.png");
    connect(this, &CeditDiff::signal_eidtDff, this, &CeditDiff::eidtDff);
    connect(this, &CeditDiff::signal_checkDff, this, &CeditDiff::checkDff);
    connect(this, &CeditDiff::signal_deleteDff, this, &CeditDiff::OnDeleteDff);
    // The actions carry no arguments: they work on m_current and m_diffs, which walkRequest()
    // fills before it opens the menu.
    connect(m_menu->addAction(tr("删除")), &QAction::triggered, this, &CeditDiff::OnDeleteItem);
    QMenu* attributes = m_menu->addMenu(tr("属性设置"));
    connect(attributes->addAction(tr("建构筑物")), &QAction::triggered, this, &CeditDiff::OnSetbuild);
    connect(attributes->addAction(tr("重物占压")), &QAction::triggered, this, &CeditDiff::OnSetoccupy);
    connect(attributes->addAction(tr("深挖")), &QAction::triggered, this, &CeditDiff::OnSump);
    connect(attributes->addAction(tr("塌陷")), &QAction::triggered, this, &CeditDiff::OnCollapse);
    connect(attributes->addAction(tr("自定义")), &QAction::triggered, this, &CeditDiff::OnSetother);
}

CeditDiff::~CeditDiff()
{
    // The menu was created without a parent widget, so nothing else deletes it. Its actions and
    // the submenu go with it.
    delete m_menu;
}

void CeditDiff::Active()
{
    osgCmd("查看\\编辑异常");
    setStatbarTip("查看\\编辑当前显示区域的异常信息");
    m_texts.push("addPick");
    if (m_toggledOff) {
        m_state = 2;
        setChecked(toolButton, false);
    } else {
        m_state = 1;
        setChecked(toolButton, true);
    }
    m_frameLine = nullptr;
    m_frameStyle = earth::Symbology::Style();
    auto* line = m_frameStyle.getOrCreate<earth::Symbology::LineSymbol>();
    line->stroke()->color() = earth::Symbology::Color(1, 0, 0, 1);
    line->stroke()->width() = 2.0f;
    auto* altitude = m_frameStyle.getOrCreate<earth::Symbology::AltitudeSymbol>();
    altitude->verticalOffset() = earth::Symbology::NumericExpression(0.1);
    altitude->technique() = earth::Symbology::AltitudeSymbol::TECHNIQUE_DRAPE;
    altitude->clamping() = earth::Symbology::AltitudeSymbol::CLAMP_TO_TERRAIN;
    // The old group has to leave the map before the pointer is overwritten; afterwards nothing
    // here could find it except by name.
    if (m_frameGroup && mapNode())
        mapNode()->removeChild(m_frameGroup.get());
    m_frameGroup = new osg::Group;
    earth::GLUtils::setGlobalDefaults(m_frameGroup->getOrCreateStateSet());
    m_texts.push("FrameSelect");
}

void CeditDiff::Deactive()
{
    m_items.clear();
    m_checkPoint.reset();
    // A Shift drag may have left the left button unbound, and without this the globe could no
    // longer be dragged once the tool is off.
    setManipulatorDrag(true);
    if (m_label && mapNode())
        mapNode()->removeChild(m_label.get());
    m_texts.push("removePick");
    unhighlightAll(m_selection);
    // Has to be read before setChecked() below, which would make it true every time.
    m_toggledOff = !isChecked(toolButton);
    clearSoon(this, m_toggledOff);
    m_state = 2;
    setChecked(toolButton, false);
}

void CeditDiff::OnMessage(std::string text)
{
    earth::MapNode* map = mapNode();
    if (text == "addPick" && m_texts.take(text)) {
        m_picker.install();
    } else if (text == "removePick" && m_texts.take(text)) {
        m_picker.remove();
    } else if (text == "FrameSelect" && m_texts.take(text)) {
        if (map && m_frameGroup) {
            m_frameGroup->setName("FrameSelect");
            // Both Active() and the removal branch push this text. A group accepts the same child
            // twice, so without the test the frame could hang in the map two times.
            if (!map->containsNode(m_frameGroup.get()))
                map->addChild(m_frameGroup.get());
        }
    } else if (text == "RemoveFrameSelect" && m_texts.take(text)) {
        // Detaches the frame, empties its rectangle and asks for it to be attached again, so the
        // next Shift drag starts with a blank frame already in the scene.
        if (map)
            for (unsigned i = 0; i < map->getNumChildren(); ++i)
                if (map->getChild(i)->getName() == "FrameSelect") {
                    map->removeChild(i, 1);
                    // Leaves at once, since the removal has shifted the indices of the children
                    // that follow.
                    break;
                }
        if (m_frameLine && m_frameLine->getFeature()->getGeometry()) {
            m_frameLine->getFeature()->getGeometry()->clear();
            m_frameLine->init();
        }
        m_texts.push("FrameSelect");
    }
}

// Looks only into the first child of each "diffImageOverlay" group, which holds the list of
// overlays. The result owns references, so its entries outlive a change of the map; without a map
// it is empty.
std::vector<CeditDiff::OverlayRef> CeditDiff::overlays()
{
    std::vector<OverlayRef> out;
    earth::MapNode* map = mapNode();
    for (unsigned i = 0; map && i < map->getNumChildren(); ++i) {
        osg::Group* diff = map->getChild(i)->asGroup();
        if (!diff || diff->getName() != "diffImageOverlay" || diff->getNumChildren() == 0)
            continue;
        osg::Group* first = diff->getChild(0)->asGroup();
        for (unsigned j = 0; first && j < first->getNumChildren(); ++j)
            if (auto* overlay = dynamic_cast<ImageOverlay*>(first->getChild(j)))
                out.push_back(overlay);
    }
    return out;
}

void CeditDiff::highlight(ImageOverlay* overlay, bool on)
{
    if (!on) {
        // The highlight taken off again: an overlay without state of its own
        // is drawn with the others of its map, in one draw.
        osg::StateSet* state = overlay->getStateSet();
        if (!state)
            return;
        if (earth::VirtualProgram* program = earth::VirtualProgram::get(state)) {
            program->removeShader("oe_anno_highlight_frag");
            // The program goes only when no function is left in it, so shader functions set by
            // others survive.
            if (program->getNumFunctions() == 0)
                state->removeAttribute(program);
        }
        state->removeUniform("oe_anno_highlight_color");
        // Every kind of state has to be gone before the set is dropped; a single mode or texture
        // of another owner keeps it.
        if (state->getAttributeList().empty() && state->getModeList().empty() && state->getUniformList().empty() &&
            state->getTextureAttributeList().empty() && state->getTextureModeList().empty() &&
            state->getDefineList().empty())
            overlay->setStateSet(nullptr);
        return;
    }
    osg::StateSet* state = overlay->getOrCreateStateSet();
    earth::VirtualProgram* program = earth::VirtualProgram::getOrCreate(state);
    // The function runs in the lighting stage, when the fragment already has its image colour, and
    // so can replace it.
    program->setFunction("oe_anno_highlight_frag", kHighlightSource, earth::ShaderComp::LOCATION_FRAGMENT_LIGHTING, 0.6f);
    osg::ref_ptr<osg::Uniform> colour = new osg::Uniform(osg::Uniform::FLOAT_VEC4, "oe_anno_highlight_color", 1);
    colour->set(osg::Vec4f(255, 255, 0, 1));
    state->addUniform(colour.get(), osg::StateAttribute::ON);
}

// Reads the mark back from the state set, so it needs neither of the lists. A null overlay, a
// missing uniform or an alpha of 0.5 or less counts as not highlighted.
bool CeditDiff::isHighlighted(ImageOverlay* overlay)
{
    osg::StateSet* state = overlay ? overlay->getStateSet() : nullptr;
    osg::Uniform* colour = state ? state->getUniform("oe_anno_highlight_color") : nullptr;
    osg::Vec4f value;
    return colour && colour->get(value) && value.w() > 0.5f;
}

// The mark sits on the overlay and not in the list: an overlay that is in both m_selection and
// m_candidates loses it when either list is cleared.
void CeditDiff::unhighlightAll(std::vector<OverlayRef>& list)
{
    for (OverlayRef& overlay : list)
        highlight(overlay.get(), false);
    list.clear();
}

// The argument must not be m_selection itself, which is emptied before the argument is read.
void CeditDiff::select(const std::vector<OverlayRef>& chosen)
{
    unhighlightAll(m_selection);
    for (const OverlayRef& overlay : chosen) {
        highlight(overlay.get(), true);
        m_selection.push_back(overlay);
    }
}

// Goes from world to geographic coordinates and from there to the projection of the item's
// station, in which the dom extent is tested. It answers false if the station, the dom or the
// projection is missing. The projected point is written before the extent test, so it can change
// even when the answer is false.
bool CeditDiff::contains(Ko_StationItem& item, const osg::Vec3d& world, osg::Vec2d& projected)
{
    Ko_Station station;
    if (!item.GetParent(5, station) || !item.readdom() || station.projection.empty())
        return false;
    osg::ref_ptr<earth::SpatialReference> srs = earth::SpatialReference::create(station.projection);
    osg::Vec3d geo, xy;
    if (!srs.valid() || !srs->getGeographicSRS()->transformFromWorld(world, geo) ||
        !srs->getGeographicSRS()->transform(geo, srs.get(), xy))
        return false;
    projected.set(xy.x(), xy.y());
    return item.dom.contain(xy.x(), xy.y());
}

void CeditDiff::showLabel(const osg::Vec3d& world)
{
    earth::MapNode* map = mapNode();
    StationWindow* window = stationWindow();
    osg::Vec3d geo;
    if (!map || !window || !toGeographic(world, geo))
        return;
    earth::ElevationQuery query(map->getMap());
    float elevation = query.getElevation(earth::GeoPoint(map->getMapSRS()->getGeographicSRS(), geo.x(), geo.y()), 0.1);
    // A height this low means that the terrain gave no value; the label is then placed near height
    // 0 instead of far below the ground.
    if (elevation < -9999.0f)
        elevation = 0.0f;
    m_items = window->GetSelectedStationItem();
    for (Ko_StationItem& item : m_items) {
        osg::Vec2d xy;
        if (!window->IsDiffChecked(item) || !contains(item, world, xy))
            continue;
        // Kept as soon as an item contains the point, even if the height difference turns out to
        // be unreadable and the search goes on.
        m_checkPoint = xy;
        double dz = 0;
        if (!item.readdiffvz() || !item.diff.GetdZ(xy.x(), xy.y(), dz))
            continue;
        earth::Symbology::Style style;
        auto* text = style.getOrCreate<earth::Symbology::TextSymbol>();
        text->size() = 14.0f;
        text->font() = "simhei.ttf";
        text->encoding() = earth::Symbology::TextSymbol::ENCODING_UTF8;
        text->fill() = earth::Symbology::Color(1, 1, 1, 1);
        // The old label goes only when a new value is ready, so a click beside the data leaves the
        // last one standing.
        if (m_label)
            map->removeChild(m_label.get());
        // A missing picture leaves the value without its point mark.
        const osg::ref_ptr<osg::Image> mark = osgDB::readImageFile("icon/PlacePoint.png");
        // Six significant digits: 0.1234567 reads 0.123457. The extra 0.2 lifts the label off the
        // ground.
        m_label = new earth::Annotation::PlaceNode(
            map, earth::GeoPoint(map->getMapSRS(), geo.x(), geo.y(), elevation + 0.2, earth::ALTMODE_ABSOLUTE),
            mark.get(), QString::number(dz, 'g', 6).toStdString(), style);
        map->addChild(m_label.get());
        return;
    }
}

// Selects by extent and not by the drawn pixel, so overlays hidden beneath others are found as
// well. The hits go to m_candidates, while m_selection is left empty.
void CeditDiff::forcedPick(const osg::Vec3d& world)
{
    m_selection.clear();
    osg::Vec3d g;
    if (!toGeographic(world, g))
        return;
    std::vector<OverlayRef> all = overlays(), under;
    for (OverlayRef& overlay : all) {
        // The comparison is strict: with an extent from 10 to 20, a point at exactly 20 is
        // outside.
        const earth::Symbology::Bounds b = overlay->getBounds();
        if (b.xMin() < g.x() && g.x() < b.xMax() && b.yMin() < g.y() && g.y() < b.yMax())
            under.push_back(overlay);
    }
    auto listed = [](const std::vector<OverlayRef>& list, const OverlayRef& o) {
        return std::find(list.begin(), list.end(), o) != list.end();
    };
    // With Ctrl the hits join the earlier candidates, and every overlay is then marked or unmarked
    // to match. An overlay hit twice is listed twice, which does not matter to the membership
    // test.
    if (m_ctrlDown) {
        m_candidates.insert(m_candidates.end(), under.begin(), under.end());
        for (OverlayRef& overlay : all)
            if (!listed(m_candidates, overlay))
                highlight(overlay.get(), false);
        for (OverlayRef& overlay : m_candidates)
            highlight(overlay.get(), true);
        return;
    }
    unhighlightAll(m_candidates);
    m_candidates = under;
    for (OverlayRef& overlay : all)
        if (!listed(under, overlay))
            highlight(overlay.get(), false);
    if (under.empty())
        return;
    // Without Ctrl all hits remain candidates, but only the one with the nearest centre is marked:
    // of two centres at distances 0.3 and 0.1 the second wins. On a tie the first one found stays.
    OverlayRef nearest;
    double best = 99999999999999.0;
    for (OverlayRef& overlay : under) {
        const double d = (overlay->getCenter() - osg::Vec2d(g.x(), g.y())).length();
        if (d < best) {
            best = d;
            nearest = overlay;
        }
    }
    highlight(nearest.get(), true);
}

void CeditDiff::hoverPick()
{
    // Candidates come from the other selection mode; their marks would otherwise remain after a
    // change of the setting.
    unhighlightAll(m_candidates);
    const int hover = m_picker.hoverId();
    if (!m_ctrlDown) {
        // A plain click replaces the selection only when the object under the pointer has changed.
        // With 7 picked last and 9 hovered, 7 is unmarked and 9 taken; a second click on 9 changes
        // nothing, and one on empty ground clears the selection.
        if (hover == HoverPick::kNone || hover != m_lastPickId) {
            unhighlightAll(m_selection);
            m_lastPickId = HoverPick::kNone;
        }
        if (hover != HoverPick::kNone && hover != m_lastPickId) {
            m_lastPickId = hover;
            if (OverlayRef overlay = earth::Registry::objectIndex()->get<ImageOverlay>(hover)) {
                highlight(overlay.get(), true);
                m_selection.push_back(overlay);
            }
        }
    } else if (hover != HoverPick::kNone) {
        // With Ctrl each click toggles one overlay and leaves the others selected.
        if (OverlayRef overlay = earth::Registry::objectIndex()->get<ImageOverlay>(hover)) {
            auto it = std::find(m_selection.begin(), m_selection.end(), overlay);
            if (it != m_selection.end()) {
                m_selection.erase(it);
                highlight(overlay.get(), false);
            } else {
                highlight(overlay.get(), true);
                m_selection.push_back(overlay);
            }
        }
    }
}

// Redraws the selection rectangle from m_frameStart to the given point. The line needs five points
// to close: a start of (0,0) and a pointer at (4,3) give (0,0), (4,0), (4,3), (0,3), (0,0). The
// node is made on first use and then refilled.
void CeditDiff::frameTo(const osg::Vec3d& m)
{
    earth::MapNode* map = mapNode();
    if (!map || !m_frameGroup)
        return;
    if (!m_frameLine) {
        osg::ref_ptr<earth::Features::Feature> feature =
            new earth::Features::Feature(new earth::Symbology::LineString(), map->getMapSRS(), m_frameStyle);
        m_frameLine = new earth::Annotation::FeatureNode(feature.get());
        m_frameLine->setMapNode(map);
        m_frameGroup->addChild(m_frameLine.get());
    }
    earth::Symbology::Geometry* line = m_frameLine->getFeature()->getGeometry();
    line->clear();
    m_frameLine->setStyle(m_frameStyle);
    const osg::Vec3d& s = m_frameStart;
    line->push_back(s);
    line->push_back(osg::Vec3d(m.x(), s.y(), 0));
    line->push_back(m);
    line->push_back(osg::Vec3d(s.x(), m.y(), 0));
    line->push_back(s);
    m_frameLine->init();
}

bool CeditDiff::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view || m_state != 1)
        return false;
    ParaSet* para = parameters();
    const bool forced = para && para->para.selectStyle;
    const int x = int(ea.getX()), y = int(ea.getY());
    osg::Vec3d map;
    switch (ea.getEventType()) {
    case Adapter::PUSH: {
        if (ea.getButton() != Adapter::LEFT_MOUSE_BUTTON)
            break;
        m_pressX = m_dragX = x;
        m_pressY = m_dragY = y;
        m_leftDown = true;
        const osg::Vec3d world = Scenehub::pick(view, ea);
        if (Scenehub::isMiss(world))
            break;  // the sky: no label, no selection
        // With Shift held the press begins a frame, so no value label is wanted.
        if (!m_shiftDown)
            showLabel(world);
        if (forced)
            forcedPick(world);
        else
            hoverPick();
        // Comes after the pick, because the request works on the selection the pick has just made.
        if (m_deleteDown) {
            m_deletePoint = world;
            emit signal_deleteDff();
        }
        break;
    }
    case Adapter::RELEASE:
        if (ea.getButton() == Adapter::LEFT_MOUSE_BUTTON) {
            m_pressX = x;
            m_pressY = y;
            // The frame is finished: its rectangle is taken away, the selection stays, and the
            // next frame starts from here.
            if (m_shiftDown && toMap(Scenehub::pick(view, ea), map)) {
                m_frameStart = map;
                m_texts.push("RemoveFrameSelect");
            }
            m_leftDown = false;
        } else if (ea.getButton() == Adapter::RIGHT_MOUSE_BUTTON && isClick(x, y, m_pressX, m_pressY)) {
            // The click is measured from the last pointer move, as PUSH stores no position for the
            // right button. A right drag therefore opens no menu.
            const osg::Vec3d world = Scenehub::pick(view, ea);
            if (!Scenehub::isMiss(world)) {
                m_menuPoint = world;
                emit signal_eidtDff();
            }
        }
        break;
    case Adapter::DOUBLECLICK:
        if (ea.getButton() == Adapter::LEFT_MOUSE_BUTTON) {
            const osg::Vec3d world = Scenehub::pick(view, ea);
            StationWindow* window = stationWindow();
            if (Scenehub::isMiss(world) || !window)
                break;
            m_items = window->GetSelectedStationItem();
            // The first selected item that contains the point wins. Unlike the label and the menu,
            // this does not ask whether its differences are checked.
            for (Ko_StationItem& item : m_items) {
                osg::Vec2d xy;
                if (contains(item, world, xy)) {
                    m_checkPoint = xy;
                    m_current = item;
                    emit signal_checkDff();
                    break;
                }
            }
        }
        break;
    case Adapter::DRAG:
        if (!m_leftDown || forced)
            break;
        if (!m_shiftDown) {
            setManipulatorDrag(true);
            break;
        }
        // Done before the pick, so the globe stops following the pointer even when the drag
        // crosses the sky.
        setManipulatorDrag(false);
        if (!toMap(Scenehub::pick(view, ea), map))
            break;
        frameTo(map);
        // The selection is worked out again only after the pointer has moved by at least one pixel
        // since the last time.
        if ((std::abs(x - m_dragX) > 0 || std::abs(y - m_dragY) > 0) && m_frameLine) {
            const earth::Symbology::Bounds b = m_frameLine->getFeature()->getGeometry()->getBounds();
            for (OverlayRef& overlay : overlays()) {
                const osg::Vec2d c = overlay->getCenter();
                auto it = std::find(m_selection.begin(), m_selection.end(), overlay);
                // An overlay belongs to the frame when its centre does, however much of its area
                // is covered. The test works both ways: shrinking the frame, or starting a new one
                // elsewhere, drops overlays selected before.
                if (!b.contains(c.x(), c.y())) {
                    if (it != m_selection.end()) {
                        highlight(overlay.get(), false);
                        m_selection.erase(it);
                    }
                } else if (it == m_selection.end()) {
                    highlight(overlay.get(), true);
                    m_selection.push_back(overlay);
                }
            }
            m_dragX = x;
            m_dragY = y;
        }
        break;
    case Adapter::MOVE:
        m_pressX = x;
        m_pressY = y;
        // The frame start follows the pointer while no button is down. PUSH does not set it, so a
        // Shift drag begins where the pointer last moved.
        if (toMap(Scenehub::pick(view, ea), map))
            m_frameStart = map;
        break;
    case Adapter::KEYDOWN:
        // Takes the left Ctrl key from the globe's manipulator, since here it means adding to the
        // selection.
        if (g_pCXviewer && g_pCXviewer->getEarthManipulator())
            g_pCXviewer->getEarthManipulator()->getSettings()->bindKey(earth::Util::EarthManipulator::ACTION_NULL,
                                                                      Adapter::KEY_Control_L);
        if (ea.getKey() == Adapter::KEY_Control_L) {
            m_ctrlDown = true;
        } else if (ea.getKey() == Adapter::KEY_Shift_L) {
            m_shiftDown = true;
        } else if (ea.getKey() == Adapter::KEY_Delete && !m_deleteDown) {
            // One request per press: the key's repeats ask nothing more.
            m_deleteDown = true;
            m_pressX = x;
            m_pressY = y;
            const osg::Vec3d world = Scenehub::pick(view, ea);
            if (!Scenehub::isMiss(world)) {
                m_deletePoint = world;
                emit signal_deleteDff();
            }
        }
        break;
    case Adapter::KEYUP:
        if (ea.getKey() == Adapter::KEY_Control_L) {
            m_ctrlDown = false;
        } else if (ea.getKey() == Adapter::KEY_Shift_L) {
            m_shiftDown = false;
            m_pressX = x;
            m_pressY = y;
            if (toMap(Scenehub::pick(view, ea), map))
                m_frameStart = map;
            // Letting go of Shift removes the rectangle only; the overlays it selected stay
            // marked.
            m_texts.push("RemoveFrameSelect");
        } else if (ea.getKey() == Adapter::KEY_Delete) {
            m_deleteDown = false;
        }
        break;
    default:
        break;
    }
    return false;
}

// Fills m_diffs with the item's records for the selected overlays, and the caller's item with the
// data to work on. It returns false when nothing is selected, the list cannot be read or no
// selected overlay belongs to the item.
bool CeditDiff::gather(Ko_StationItem& item)
{
    AVWindow* table = anomalyWindow();
    StationWindow* window = stationWindow();
    if (!table || !window)
        return false;
    // Emptied before the first check that can fail on the selection, so records of an earlier
    // request are not acted on again.
    m_diffs.clear();
    if (m_selection.empty())
        return false;
    // The table's copy is preferred for the item it shows, as it can hold edits that a new read
    // would miss.
    const bool shown = table->curdiffdata.diffitem.id == item.id;
    if (shown) {
        item = table->curdiffdata.diffitem;
    } else if (!item.readclassfi()) {
        // The overlays stay on the globe when their list file goes (deleted
        // on disk since they were loaded): say why nothing can be done.
        const QString path = QString::fromStdString(item.diff.classdiffpath);
        warn((QFileInfo::exists(path) ? tr("异常信息文件无法读取：") : tr("异常信息文件不存在：")) + path, BoxWarning);
        return false;
    }
    for (OverlayRef& overlay : m_selection) {
        SdiffData patch;
        // Overlays of other items are not found by name here and drop out, so a selection across
        // several items is split item by item.
        if (item.diff.GetdiffdataByname(overlay->getName(), patch))
            m_diffs.push_back(patch);
    }
    if (m_diffs.empty())
        return false;
    // The table moves to another item only after a record was found; a request that comes to
    // nothing leaves its contents alone.
    if (!shown && window->SetcurrentdiffSelected(item)) {
        table->clear();
        table->curdiffdata.diffitem = item;
        table->AddData();
    }
    return true;
}

void CeditDiff::walkRequest(const osg::Vec3d& world, bool deleting)
{
    StationWindow* window = stationWindow();
    AVWindow* table = anomalyWindow();
    if (!window || !table)
        return;
    m_items = window->GetSelectedStationItem();
    for (Ko_StationItem& item : m_items) {
        osg::Vec2d xy;
        if (!window->IsDiffChecked(item) || !contains(item, world, xy))
            continue;
        // A copy, since gather() may overwrite its argument and the entry in m_items should stay
        // as it was.
        Ko_StationItem current = item;
        if (!gather(current))
            continue;
        // Taken from the table, which gather() has brought to this item, so the actions start from
        // the data on show.
        m_current = table->curdiffdata.diffitem;
        if (deleting)
            OnDeleteItem();
        else
            m_menu->exec(QCursor::pos());
        // A deletion resets m_current. If it is still set, an attribute may have changed, and the
        // table's newer copy is taken over.
        if (m_current)
            m_current = table->curdiffdata.diffitem;
    }
}

void CeditDiff::requestAt(const osg::Vec3d& world, bool deleting)
{
    walkRequest(world, deleting);
}

void CeditDiff::eidtDff()
{
    walkRequest(m_menuPoint, false);
}

void CeditDiff::OnDeleteDff()
{
    walkRequest(m_deletePoint, true);
}

void CeditDiff::OnDeleteItem()
{
    AVWindow* table = anomalyWindow();
    if (!m_current || !table)
        return;
    const int answer =
        ptrl::ShowMessageBox(mainWidget(), "提示", "是否删除变形信息?", ptrl::Question, ptrl::OkCancelButtons);
    // The box had the keyboard while it was up: the Delete key was let go
    // there and the view never heard of it. Still taken as held, it would
    // make the next click on an anomaly ask to delete that one.
    m_deleteDown = false;
    // 0 stands for OK; any other answer keeps the records and m_current.
    if (answer != 0)
        return;
    table->DeleteItems(*m_current, m_diffs);
    // Tells walkRequest() that there is nothing left to refresh for this item.
    m_current.reset();
}

// Writes one attribute text to all gathered records and hands them to the table together.
// m_current stays set, so walkRequest() can fetch the result. Without a current item nothing
// happens.
void CeditDiff::setAttribute(const QString& text)
{
    AVWindow* table = anomalyWindow();
    if (!m_current || !table)
        return;
    for (SdiffData& patch : m_diffs)
        patch.attri = text.toStdString();
    table->SetItemAtrii(*m_current, m_diffs);
}

void CeditDiff::OnSetbuild() { setAttribute(QStringLiteral("建构筑物")); }
void CeditDiff::OnSetoccupy() { setAttribute(QStringLiteral("重物占压")); }
void CeditDiff::OnSump() { setAttribute(QStringLiteral("深挖")); }
void CeditDiff::OnCollapse() { setAttribute(QStringLiteral("塌陷")); }
void CeditDiff::OnSetweightthing() { setAttribute(QStringLiteral("重物")); }

void CeditDiff::OnSetother()
{
    const ptrl::DiffAttributeResult result = ptrl::RunDiffAttributeDialog();
    // A cancelled dialog leaves the attributes as they were; an accepted one passes its text on
    // unchecked, even if it is empty.
    if (result.accepted)
        setAttribute(result.text);
}

// Shows the double-clicked spot in the image window and selects it in the table. It needs both
// m_checkPoint and m_current, which handle() stores before the signal.
void CeditDiff::checkDff()
{
    AVWindow* table = anomalyWindow();
    StationWindow* window = stationWindow();
    IPTRLContext* context = IPTRLContext::Instance();
    if (!m_checkPoint || !m_current || !table || !window || !context)
        return;
    Ko_StationItem item = *m_current;
    if (table->curdiffdata.diffitem.id == item.id) {
        item = table->curdiffdata.diffitem;
    } else if (window->SetcurrentdiffSelected(item)) {
        table->clear();
        table->curdiffdata.diffitem = item;
        table->AddData();
        // Read back after AddData(), so the steps below use the item as the table now holds it.
        item = table->curdiffdata.diffitem;
    }
    SdiffData probe, found;
    // The centre is the clicked point and not that of the record found; only the grid size, corner
    // and cell size come from the record. Where no record covers the point, valid stays false and
    // the zoom still gets the position.
    probe.center[0] = m_checkPoint->x();
    probe.center[1] = m_checkPoint->y();
    probe.valid = item.diff.GetdiffdataBycoor(probe.center[0], probe.center[1], found);
    if (probe.valid) {
        probe.ncols = found.ncols;
        probe.nrows = found.nrows;
        probe.xllcorner = found.xllcorner;
        probe.yllcorner = found.yllcorner;
        probe.cellsize = found.cellsize;
    }
    // If the context has no image window of this type the zoom is skipped, and the table selection
    // below still takes place.
    if (auto* images = dynamic_cast<KoImageWindow*>(context->GetImageWindow())) {
        images->CreatZoomItem(item, probe);
        // The host may keep the image window hidden until it has something.
        images->show();
        images->raise();
    }
    table->SetSelectedbycoor(item, probe.center[0], probe.center[1]);
}
