// Mark points: placed by the host, selected by the user.
#include "Handlers.h"

#include <earth/GeoData.h>

#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgViewer/View>

using namespace earth::Symbology;
using earth::Annotation::CircleNode;
using earth::Annotation::PlaceNode;

// Draws each mark as a circle with an icon, and lets the mouse select one while m_modeOn is set.
// placeTarget stores a record in m_targets and posts the finished mark to the frame thread. select
// turns the picked circle yellow, copies the matching record into the m_sel fields and moves the
// view there; the host then reads those fields through getPointInfor. Both sides share this state
// under stateMutex.
Cmodify_point::Cmodify_point()
{
    m_pointGroup = new osg::Group();
    m_pointGroup->setName("SignManagerpoint");
    m_pick = new terrastage::PickCallback<CircleNode>(m_pointGroup.get());
    m_picker = terrastage::makePicker(m_pick.get(), nullptr);

    m_normalStyle.getOrCreate<PolygonSymbol>()->fill()->color() = Color(0, 1, 0, 1);
    AltitudeSymbol* alt = m_normalStyle.getOrCreate<AltitudeSymbol>();
    alt->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    alt->verticalOffset() = NumericExpression(0.1);
    LineSymbol* line = m_normalStyle.getOrCreate<LineSymbol>();
    line->stroke()->color() = Color(1, 1, 1, 1);
    line->stroke()->width() = 0.1f;
    line->stroke()->widthUnits() = earth::Units::PIXELS;
    m_highlightStyle.getOrCreate<PolygonSymbol>()->fill()->color() = Color(1, 1, 0, 1);
    // The highlight gets its own copy of the altitude settings, so a selected circle is draped on
    // the terrain like the others. It has no line symbol, so the white outline belongs to the
    // normal style alone.
    m_highlightStyle.add(new AltitudeSymbol(*alt));

    if (terrastage::mapNode())
        terrastage::post("addchild", m_pointGroup.get());
}

void Cmodify_point::placeTarget(const QString& id, const QString& imageId, const QString& type, float lon, float lat,
                                const std::string& folder)
{
    earth::MapNode* map = terrastage::mapNode();
    if (!map)
        return;
    osg::ref_ptr<osg::Group> mark = new osg::Group();
    m_targets.push_back({id, imageId, type, lon, lat});
    const std::string name = id.toStdString();

    osg::ref_ptr<CircleNode> circle =
        new CircleNode(earth::GeoPoint(map->getMapSRS(), lon, lat, 0.0, earth::ALTMODE_RELATIVE),
                       earth::Distance(5.0, earth::Units::PIXELS), m_normalStyle);
    circle->setMapNode(map);
    circle->setName(name);
    mark->addChild(circle.get());
    // remove_point looks for this name among the children of m_pointGroup, so the group needs the
    // id as well as the circle.
    mark->setName(name);
    terrastage::tag(circle.get());

    bool isNumber = false;
    const int kind = type.toInt(&isNumber);
    // A type that is not a number counts as kind 0: "3" asks for icon 3, "abc" for icon 0.
    const std::string icon = terrastage::iconFile(folder, isNumber ? kind : 0);
    osg::ref_ptr<osg::Image> image =
        icon.empty() ? nullptr : osgDB::readRefImageFile(icon, osgDB::Registry::instance()->getOptions());
    Style textOnly;
    textOnly.getOrCreate<TextSymbol>();
    osg::ref_ptr<PlaceNode> place = new PlaceNode(
        map, earth::GeoPoint(map->getMapSRS(), lon, lat, 5.0, earth::ALTMODE_ABSOLUTE), image.get(), "", textOnly);
    mark->addChild(place.get());
    // Posted last, so the frame thread receives the mark with both its children in place.
    terrastage::post("modifypointaddchild", mark.get());
}

// Marks sharing the id are removed together when the request is served; their records stay in
// m_targets.
void Cmodify_point::postRemovePoint(const QString& id)
{
    terrastage::post("remove_point", nullptr, id.toStdString());
}

// Ends the selection mode but keeps m_targets and the drawn marks, so marks placed earlier can be
// selected once the mode is on again.
void Cmodify_point::reset()
{
    m_doubleClickSeen = false;
    m_modeOn = false;
    m_selId.clear();
    m_selImageId.clear();
    m_selType.clear();
    m_selLongitude = m_selLatitude = 0;
    m_selHighlighted = false;
    m_highlighted.clear(); // a highlighted circle stays yellow
    m_modeToken.reset();
}

bool Cmodify_point::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // Filled under the lock but sent after it is released: a host that answers the notice by
    // calling getPointInfor takes the same mutex, which is not recursive, and would otherwise
    // deadlock.
    terrastage::Notice notice;
    {
        std::lock_guard<std::mutex> lock(terrastage::stateMutex());
        if (!m_modeOn || !dynamic_cast<osgViewer::View*>(&aa))
            return false;
        using GEA = osgGA::GUIEventAdapter;
        const auto type = ea.getEventType();
        const unsigned button = ea.getButton();
        if (type == GEA::PUSH && button == GEA::LEFT_MOUSE_BUTTON) {
            m_selHighlighted = false;
            clearHighlight();
        } else if (type == GEA::RELEASE && button == GEA::RIGHT_MOUSE_BUTTON) {
            // getPointInfor hands this on to the host; 0 stands for the right button.
            m_selClickKind = 0;
            select(notice);
        } else if (type == GEA::DOUBLECLICK && button == GEA::LEFT_MOUSE_BUTTON) {
            if (!m_doubleClickSeen) {
                m_selClickKind = 1;
                m_doubleClickSeen = true;
            }
            select(notice);
        }
    }
    notice.send();
    return false;
}

// select clears before it adds, so the list holds one circle at most and restoring the front one
// is enough.
void Cmodify_point::clearHighlight()
{
    if (!m_highlighted.empty())
        m_highlighted.front()->setStyle(m_normalStyle);
    m_highlighted.clear();
}

void Cmodify_point::select(terrastage::Notice& notice)
{
    if (!m_pick.valid())
        return;
    m_selHighlighted = false;
    clearHighlight();
    // With nothing picked, the old highlight is already gone and no notice is filled in.
    if (m_pick->m_pickedId == -999)
        return;
    osg::ref_ptr<CircleNode> circle = earth::Registry::objectIndex()->get<CircleNode>(m_pick->m_pickedId);
    if (!circle.valid())
        return;
    m_highlighted.push_back(circle);
    circle->setStyle(m_highlightStyle);
    const QString t = QString::fromStdString(circle->getText());
    if (!t.isEmpty())
        for (const TargetRecord& r : m_targets)
            if (r.id.toStdString() == t.toStdString()) {
                m_selId = t;
                m_selImageId = r.imageId;
                m_selType = r.type;
                m_selLongitude = r.longitude;
                m_selLatitude = r.latitude;
                // Set only when a record matched; the circle turns yellow either way.
                m_selHighlighted = true;
            }
    terrastage::flyTo(float(circle->getPosition().x()), float(circle->getPosition().y()));
    notice.set(m_notifyWindow, 2026, 3, "绘制标记点");
}
