// Assist layers: outlines of image frames laid over the globe.
#include "Geodesy.h"
#include "Handlers.h"

#include <earth/GLUtils.h>
#include <earth/Geometry.h>

#include <osgViewer/View>

using namespace earth::Symbology;
using earth::Annotation::FeatureNode;
using earth::Features::Feature;

namespace {

// Builds the outline style shared by the three states, which differ in colour and width. The line
// is clamped to the terrain on the GPU, and the small vertical offset and the depth bias of at
// least 100 m keep the ground from hiding it.
Style frameStyle(const osg::Vec4f& stroke, float width)
{
    Style style;
    // Alpha 0 makes the fill fully transparent.
    style.getOrCreate<PolygonSymbol>()->fill()->color() = Color(1, 1, 1, 0);
    AltitudeSymbol* alt = style.getOrCreate<AltitudeSymbol>();
    alt->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = AltitudeSymbol::TECHNIQUE_GPU;
    alt->verticalOffset() = NumericExpression(0.1);
    RenderSymbol* render = style.getOrCreate<RenderSymbol>();
    render->depthOffset()->enabled() = true;
    render->depthOffset()->minBias() = earth::Distance(100.0, earth::Units::METERS);
    LineSymbol* line = style.getOrCreate<LineSymbol>();
    line->stroke()->color() = Color(stroke);
    line->stroke()->width() = width;
    line->stroke()->widthUnits() = earth::Units::PIXELS;
    return style;
}

} // namespace

Cassist::Cassist()
{
    m_creationStyle = frameStyle(osg::Vec4f(1, 0, 0, 1), 3.5f);
    m_normalStyle = frameStyle(osg::Vec4f(1, 0, 0, 1), 2.0f);
    m_highlightStyle = frameStyle(osg::Vec4f(1, 1, 0, 1), 2.0f);
    // Without a map there is no picker and m_pick stays null, which handle checks before it reads
    // a picked id.
    if (terrastage::mapNode()) {
        m_pick = new terrastage::PickCallback<FeatureNode>();
        m_picker = terrastage::makePicker(m_pick.get(), nullptr);
    }
}

// Shows, hides or creates the frame stored under a name. Hiding an unknown name does nothing.
// Showing a known one only posts a request, so a new position, angle or size passed with it is
// ignored until the layer has been deleted.
void Cassist::loadFrameLayer(const std::string& name, double lon, double lat, double angleDeg, double width,
                             double height, double scale, bool show)
{
    const QString key = QString::fromStdString(name);
    auto known = m_layers.find(key);
    if (!show) {
        if (known != m_layers.end())
            terrastage::post("close_assislay", known->get());
        return;
    }
    if (known != m_layers.end()) {
        terrastage::post("show_assislay", known->get());
        return;
    }
    earth::MapNode* map = terrastage::mapNode();
    std::vector<osg::Vec3d> corners;
    // A centre off the globe has no frame (it would be drawn anywhere).
    if (!map || !m_spliceGroup.valid() || !terrastage::frameCorners(lon, lat, angleDeg, width, height, scale, corners))
        return;
    earth::GLUtils::setGlobalDefaults(m_spliceGroup->getOrCreateStateSet());
    osg::ref_ptr<Feature> feature = new Feature(new LineString(), map->getMapSRS(), m_creationStyle);
    osg::ref_ptr<FeatureNode> node = new FeatureNode(map, feature.get(), Style());
    node->setName(name);
    // The tag enters the node in the object index; handle uses that index to turn a picked id back
    // into this node.
    terrastage::tag(node.get());
    Geometry* g = feature->getGeometry();
    g->insert(g->end(), corners.begin(), corners.end());
    // A LineString is not closed by itself, so the first corner is added again at the end.
    g->push_back(corners.front());
    node->setStyle(m_creationStyle);
    m_spliceGroup->addChild(node.get());
    // The table keeps the group and not the outline node, so later show, hide and delete requests
    // for this name carry the group.
    m_layers.insert(key, m_spliceGroup);
    terrastage::post("add_assislay", m_spliceGroup.get());
}

void Cassist::deleteLayer(const std::string& name)
{
    auto it = m_layers.find(QString::fromStdString(name));
    if (it == m_layers.end())
        return;
    // Posted before the erase, while the iterator is still valid. post takes its own reference, so
    // the group outlives its table entry until the request is served.
    terrastage::post("delete_assislay", it->get());
    m_layers.erase(it);
}

void Cassist::deleteAllLayers()
{
    // With the names forgotten, the next load of any of them builds its outline anew.
    m_layers.clear();
    terrastage::post("delete_all_assislay");
}

// Swaps in a new feature with the same geometry and the given style. The node itself stays, and
// with it the name that handle reports.
void Cassist::restyle(FeatureNode* node, const Style& style)
{
    earth::MapNode* map = terrastage::mapNode();
    if (!map)
        return;
    osg::ref_ptr<Feature> feature = new Feature(node->getFeature()->getGeometry(), map->getMapSRS(), style);
    node->setFeature(feature.get());
    node->setStyle(style);
}

bool Cassist::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // Filled under the lock and sent after it is released, because the host may call back into the
    // library while it handles the message.
    terrastage::Notice notice;
    {
        std::lock_guard<std::mutex> lock(terrastage::stateMutex());
        if (!m_pickingArmed || !dynamic_cast<osgViewer::View*>(&aa) || !m_pick.valid())
            return false;
        using GEA = osgGA::GUIEventAdapter;
        // The picker's last result; -999 stands for no hit here.
        const int id = m_pick->m_pickedId;
        const auto type = ea.getEventType();
        const bool left = ea.getButton() == GEA::LEFT_MOUSE_BUTTON;
        if (type == GEA::PUSH && left && id != 0) {
            // A push on the outline picked last changes nothing, while a push on empty ground
            // clears the selection each time. Push 7: it is highlighted. Push 7 again: no change.
            // Push -999: 7 gets its normal style back and nothing is selected. Push 7: highlighted
            // again.
            if (id == -999 || id != m_lastPickedId) {
                m_lastPickedId = id;
                if (m_selected.valid())
                    restyle(m_selected.get(), m_normalStyle);
                m_selected = nullptr;
                if (id != -999) {
                    osg::ref_ptr<FeatureNode> node = earth::Registry::objectIndex()->get<FeatureNode>(id);
                    // The id may belong to some other kind of object; the typed lookup then gives
                    // null and the selection stays empty.
                    if (node.valid()) {
                        m_selected = node;
                        restyle(node.get(), m_highlightStyle);
                    }
                }
            }
        } else if (type == GEA::DOUBLECLICK && left && id != -999) {
            osg::ref_ptr<FeatureNode> node = earth::Registry::objectIndex()->get<FeatureNode>(id);
            if (node.valid()) {
                m_selected = node;
                restyle(node.get(), m_normalStyle);
                // The view goes to the middle of the outline's bounding box, in map coordinates.
                const Bounds b = node->getFeature()->getGeometry()->getBounds();
                terrastage::flyTo(b.center().x(), b.center().y());
                m_selectedName = node->getName();
                notice.set(m_notifyWindow, 2027, 4, "返回边框编号");
            }
        }
    }
    // Runs for every event that gets past the checks above; send returns at once when there is no
    // window or text. The false result leaves the event to the other handlers.
    notice.send();
    return false;
}
