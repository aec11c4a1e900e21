// Distance measuring: vertices by left clicks, labels with the length from
// the first vertex, a final label with a close icon that removes the
// measurement when clicked.
#include "Geodesy.h"
#include "Handlers.h"

#include <compat/textcodec.h>

#include <earth/GLUtils.h>
#include <earth/GeoData.h>
#include <earth/Geometry.h>
#include <earth/ShaderUtils.h>

#include <osgDB/ReadFile>
#include <osgViewer/View>

using namespace earth::Symbology;
using earth::Annotation::FeatureNode;
using earth::Annotation::PlaceNode;
using earth::Features::Feature;

// Turns mouse events into a measurement drawn on the globe. open has to come first: it makes the
// group that handle requires and that takes the lines and labels, so removing that one group
// removes the whole measurement. Presses add to m_vertices, from which the line, the label lengths
// and the label names are derived; moves only redraw a rubber band. A double click names the group
// and closes it, after which presses test for labels until resetMeasure clears the flags.
Cmeasure_line::Cmeasure_line()
{
    m_lineStyle = terrastage::lineStyle(osg::Vec4f(1, 1, 0, 0.75f), 3.5f, 0.1);
    m_measureRoot = new osg::Group();
    m_pick = new terrastage::PickCallback<PlaceNode>(m_measureRoot.get());
    if (terrastage::mapNode())
        m_picker = terrastage::makePicker(m_pick.get(), nullptr);
    terrastage::post("addchild", m_measureRoot.get());
}

// Expects resetMeasure to have run, as openRanging does through clearLocked, because old vertices
// are not cleared here. The folder is kept even without a map.
void Cmeasure_line::open(const std::string& dataFolder)
{
    m_dataFolder = dataFolder;
    if (!terrastage::mapNode())
        return;
    m_active = true;
    m_currentMeasure = new osg::Group();
    // The group joins m_measureRoot on the frame thread, when the request is served; vertices may
    // be added to it before that.
    terrastage::post("adddrawimage", m_currentMeasure.get());
}

// Takes nothing out of the current group, so what is already drawn stays on the globe. Dropping
// the node pointers makes the next vertex start a new line.
void Cmeasure_line::resetMeasure()
{
    m_active = m_started = m_finished = m_doubleClicked = false;
    m_vertices.clear();
    m_lineNode = nullptr;
    m_rubberNode = nullptr;
}

// Returns false on every path, so other handlers still get the event. The lock is needed because
// host calls change the same state.
bool Cmeasure_line::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    std::lock_guard<std::mutex> lock(terrastage::stateMutex());
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!m_active || !view || !m_currentMeasure.valid())
        return false;
    using GEA = osgGA::GUIEventAdapter;
    const auto type = ea.getEventType();
    const unsigned button = ea.getButton();
    osg::Vec3d p;
    if (type == GEA::MOVE) {
        if (m_started && terrastage::pickMap(view, ea, p))
            updateRubberBand(p);
    } else if (type == GEA::PUSH && button == GEA::LEFT_MOUSE_BUTTON) {
        if (!m_finished) {
            if (!terrastage::pickMap(view, ea, p))
                return false;
            m_started = true;
            // The press is a vertex as long as the measurement is open; once it is finished, the
            // same press can only hit a label.
            addVertex(p);
        } else if (m_pick->m_pickedId != -999) {
            osg::ref_ptr<PlaceNode> label = earth::Registry::objectIndex()->get<PlaceNode>(m_pick->m_pickedId);
            if (label.valid())
                terrastage::post("remove_measure", nullptr, closeName(label.get())); // the whole measurement
        }
    } else if (type == GEA::DOUBLECLICK && button == GEA::LEFT_MOUSE_BUTTON) {
        // Set before addVertex and finishMeasure, since addVertex and addLabel both read it to
        // tell the closing click from an ordinary one.
        m_doubleClicked = true;
        terrastage::pickMap(view, ea, p);
        if (m_started) {
            ++m_measureCount;
            // The group needs its name before the final labels are made, because they copy it. In
            // the first measurement the vertex labels are 0p2, 0p3 and so on, while the group and
            // its final labels are named 1.
            m_currentMeasure->setName(std::to_string(m_measureCount));
            m_lineStyle.get<LineSymbol>()->stroke()->color() = Color(1, 1, 0, 1);
            addVertex(p);
            if (m_rubberNode.valid())
                m_rubberNode->getFeature()->style() = m_lineStyle;
            finishMeasure();
        }
        m_finished = true;
    } else if (type == GEA::RELEASE && button == GEA::RIGHT_MOUSE_BUTTON && !m_finished) {
        undoVertex();
    }
    return false;
}

// The name a click on a label removes. A final label carries its
// measurement's name. The last vertex's own label lies exactly under the
// final label with the close icon, so either may be the one picked there:
// it closes the measurement too. Any other label names nothing to remove.
std::string Cmeasure_line::closeName(const PlaceNode* label)
{
    for (unsigned i = 0; i < label->getNumParents(); ++i) {
        const osg::Group* measure = label->getParent(i);
        for (unsigned k = 0; k < measure->getNumChildren(); ++k) {
            const auto* final = dynamic_cast<const PlaceNode*>(measure->getChild(k));
            // Exact comparison works here because addLabel rounds both positions to float from the
            // same vertex.
            if (final && final != label && final->getName() == measure->getName() &&
                final->getPosition().x() == label->getPosition().x() &&
                final->getPosition().y() == label->getPosition().y())
                return measure->getName();
        }
    }
    // A final label returns the group's name; one such as 0p2 matches no finished group, so the
    // removal request finds nothing.
    return label->getName();
}

// The group owns the new node, so the raw pointer stays valid while the node is its child.
FeatureNode* Cmeasure_line::newLine()
{
    earth::MapNode* map = terrastage::mapNode();
    osg::ref_ptr<Feature> feature = new Feature(new LineString(), map->getMapSRS(), m_lineStyle);
    feature->geoInterp() = earth::GEOINTERP_GREAT_CIRCLE;
    FeatureNode* node = new FeatureNode(map, feature.get(), Style());
    node->addCullCallback(new earth::InstallViewportSizeUniform());
    m_currentMeasure->addChild(node);
    return node;
}

// Replaces all points and rebuilds the node with init. An empty list blanks the line but keeps the
// node for reuse.
void Cmeasure_line::setLine(FeatureNode* node, const std::vector<osg::Vec3d>& points)
{
    Geometry* g = node->getFeature()->getGeometry();
    g->clear();
    g->insert(g->end(), points.begin(), points.end());
    node->init();
}

// The vertex goes in first because the label's length and number are taken from m_vertices. The
// rubber band is blanked last, as the real line now covers its stretch.
void Cmeasure_line::addVertex(const osg::Vec3d& p)
{
    m_vertices.push_back(p);
    if (m_doubleClicked)
        m_vertices.pop_back(); // the double click's own press placed it
    if (!m_lineNode.valid()) {
        m_lineNode = newLine();
        if (m_measureRoot->getNumChildren() > 0)
            earth::GLUtils::setGlobalDefaults(
                m_measureRoot->getChild(m_measureRoot->getNumChildren() - 1)->getOrCreateStateSet());
    }
    // The first vertex gets no label, since there is no length yet.
    if (m_vertices.size() > 1)
        addLabel(p.x(), p.y(), totalLength());
    setLine(m_lineNode.get(), m_vertices);
    if (m_rubberNode.valid())
        setLine(m_rubberNode.get(), {});
}

void Cmeasure_line::updateRubberBand(const osg::Vec3d& p)
{
    // m_started stays true when undoVertex takes the last vertex away, so the list can be empty
    // here.
    if (m_vertices.empty())
        return;
    if (!m_rubberNode.valid())
        m_rubberNode = newLine();
    setLine(m_rubberNode.get(), {m_vertices.back(), p});
}

// The sum is narrowed to float, which keeps about seven digits: 1234567.89 becomes 1234567.875.
double Cmeasure_line::totalLength() const
{
    earth::MapNode* map = terrastage::mapNode();
    return float(terrastage::utmPathLength(m_vertices, map ? map->getMapSRS() : nullptr));
}

void Cmeasure_line::addLabel(double lon, double lat, double length)
{
    earth::MapNode* map = terrastage::mapNode();
    Style style;
    TextSymbol* text = style.getOrCreate<TextSymbol>();
    text->fill() = Color(1, 1, 0, 0.7f);
    text->size() = 10;
    text->font() = "simhei.ttf";
    text->encoding() = TextSymbol::ENCODING_UTF8;
    osg::ref_ptr<osg::Image> close;
    if (m_doubleClicked)
        close = osgDB::readRefImageFile(compat::NativePath(m_dataFolder + "/icon/Placemark_close.png"));
    const earth::GeoPoint at(map->getMapSRS(), float(lon), float(lat), 0.0, earth::ALTMODE_RELATIVE);
    osg::ref_ptr<PlaceNode> label = new PlaceNode(map, at, close.get(), terrastage::lengthLabel(length), style);
    label->setDynamic(true);
    label->setName(m_doubleClicked ? m_currentMeasure->getName()
                                   : std::to_string(m_measureCount) + "p" + std::to_string(m_vertices.size()));
    m_currentMeasure->addChild(label.get());
    terrastage::tag(label.get());
}

// The finished line keeps its points and only the pointer to it is dropped; the rubber band is
// emptied, as it would otherwise stay in the group.
void Cmeasure_line::finishMeasure()
{
    if (!m_vertices.empty())
        addLabel(m_vertices.back().x(), m_vertices.back().y(), totalLength());
    m_started = false;
    m_vertices.clear();
    if (m_rubberNode.valid())
        setLine(m_rubberNode.get(), {});
    m_lineNode = nullptr;
    m_rubberNode = nullptr;
}

void Cmeasure_line::undoVertex()
{
    if (m_vertices.empty())
        return;
    // Built before the pop, because the number in the name is the current vertex count: with three
    // vertices in the first measurement it is 0p3.
    const std::string last = std::to_string(m_measureCount) + "p" + std::to_string(m_vertices.size());
    // Counting down keeps the remaining indices right when removeChild shifts the later children.
    for (unsigned i = m_currentMeasure->getNumChildren(); i-- > 0;)
        if (m_currentMeasure->getChild(i)->getName() == last)
            m_currentMeasure->removeChild(i);
    m_vertices.pop_back();
    if (!m_vertices.empty()) {
        if (!m_lineNode.valid())
            m_lineNode = newLine();
        setLine(m_lineNode.get(), m_vertices);
        if (m_rubberNode.valid())
            setLine(m_rubberNode.get(), {});
        return;
    }
    if (m_rubberNode.valid())
        setLine(m_rubberNode.get(), {});
    // With no vertex left, the next press starts a new line node.
    m_lineNode = nullptr;
    m_rubberNode = nullptr;
}
