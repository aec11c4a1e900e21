/*
 * Builds a set of annotations under a map node and then changes the view and the map on a frame
 * schedule. The constructor hangs one group under the map node, adds the annotations to it and
 * tags most of them in the global object index, so that the picker can tell them apart and
 * HoverReport can print their ids. frame works later on the map node and the image path kept by
 * the constructor, and m_extra carries the added layer from one call to the one that removes it.
 * With a null map node the constructor stops early and frame does nothing.
 */
#include "scene.h"

#include <earth/AnnotationEditor.h>
#include <earth/CircleNode.h>
#include <earth/EarthManipulator.h>
#include <earth/FeatureNode.h>
#include <earth/GLUtils.h>
#include <earth/ImageOverlay.h>
#include <earth/KML.h>
#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/ModelNode.h>
#include <earth/ObjectIndex.h>
#include <earth/PlaceNode.h>
#include <earth/RTTPicker.h>

#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osgDB/Options>
#include <osgDB/ReadFile>
#include <osgViewer/View>

#include <cstdio>

using namespace earth;
using namespace earth::Annotation;
using Symbology::Color;
using Symbology::Style;

namespace {

// Makes the style shared by polygon, line and circle: the shape is projected onto the terrain and
// so follows the relief. A fill with alpha 0 creates no polygon symbol, which leaves an outline
// only.
Style draped(const Color& fill, const Color& stroke, float width)
{
    Style s;
    if (fill.a() > 0)
        s.getOrCreate<Symbology::PolygonSymbol>()->fill()->color() = fill;
    s.getOrCreate<Symbology::LineSymbol>()->stroke()->color() = stroke;
    // getOrCreate returns the line symbol made above, so colour and width end up on the same
    // stroke.
    s.getOrCreate<Symbology::LineSymbol>()->stroke()->width() = width;
    auto* alt = s.getOrCreate<Symbology::AltitudeSymbol>();
    alt->clamping() = Symbology::AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = Symbology::AltitudeSymbol::TECHNIQUE_DRAPE;
    alt->verticalOffset() = Symbology::NumericExpression(0.1);
    return s;
}

// Prints the tagged object under the mouse when it changes.
struct HoverReport : Picker::Callback
{
    void onHit(ObjectID id) override { report(id); }
    void onMiss() override { report(-999); }
    bool accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter&) override
    {
        // Picks run on plain mouse moves only; moves with a button held arrive as DRAG events and
        // report nothing.
        return ea.getEventType() == osgGA::GUIEventAdapter::MOVE;
    }
    // Drops repeats by comparing with the last id. Since last starts at -999, misses before the
    // first hit stay silent: the ids -999, 5, 5, -999 print "hover 5" and "hover -999".
    void report(int id)
    {
        if (id == last)
            return;
        last = id;
        std::printf("hover %d\n", id);
        // Output to a pipe is buffered, and input_test.cpp waits for these lines while the demo is
        // still running.
        std::fflush(stdout);
    }
    int last = -999;
};

} // namespace

DemoScene::DemoScene(MapNode* mapNode, osgViewer::View* view, const std::string& dataFolder)
    : m_mapNode(mapNode), m_group(new osg::Group()), m_extraFile(dataFolder + "/fixtures/overlay.tif")
{
    const std::string kmlFile = dataFolder + "/demo_line.kml";
    const std::string overlayImageFile = dataFolder + "/demo_overlay.png";
    if (!mapNode)
        return;
    const SpatialReference* srs = mapNode->getMapSRS();
    m_group->setName("demoScene");
    // State set on the group is inherited by the nodes added below it.
    GLUtils::setGlobalDefaults(m_group->getOrCreateStateSet());
    mapNode->addChild(m_group.get());
    ObjectIndex* index = Registry::objectIndex();

    // a draped polygon with draggable corners, and a draped line
    osg::ref_ptr<Symbology::Polygon> area = new Symbology::Polygon();
    // Four corners, counter-clockwise; the ring is left open, as the polygon joins the last point
    // to the first.
    for (const osg::Vec3d& p : {osg::Vec3d(109.0, 29.0, 0), osg::Vec3d(111.0, 29.0, 0), osg::Vec3d(111.5, 30.5, 0),
                                osg::Vec3d(109.5, 31.0, 0)})
        area->push_back(p);
    osg::ref_ptr<FeatureNode> polygon =
        new FeatureNode(new Features::Feature(area.get(), srs, draped(Color(1, 0, 0, 0.6f), Color::Yellow, 3)));
    polygon->setMapNode(mapNode);
    polygon->setName("polygon");
    m_group->addChild(polygon.get());
    // The node is passed both as the object and as the node to tag, so its id leads back to the
    // annotation itself.
    index->tagNode(polygon.get(), polygon.get());
    osg::ref_ptr<FeatureEditor> editor = new FeatureEditor(polygon.get());
    // input_test.cpp finds the handles by this green, the polygon by its red fill and the route by
    // its cyan, so new colours need new tests there.
    editor->setColor(osg::Vec4f(0, 1, 0, 1));
    editor->setName("EditPolygon");
    m_group->addChild(editor.get());

    osg::ref_ptr<Symbology::LineString> route = new Symbology::LineString();
    for (const osg::Vec3d& p : {osg::Vec3d(104.0, 25.0, 0), osg::Vec3d(107.0, 28.0, 0), osg::Vec3d(113.0, 27.0, 0),
                                osg::Vec3d(117.0, 33.0, 0)})
        route->push_back(p);
    // The fill's alpha of 0 makes draped leave out the polygon symbol.
    osg::ref_ptr<FeatureNode> line =
        new FeatureNode(new Features::Feature(route.get(), srs, draped(Color(0, 0, 0, 0), Color::Cyan, 4)));
    line->setMapNode(mapNode);
    m_group->addChild(line.get());
    index->tagNode(line.get(), line.get());

    // places with Chinese labels
    Style label;
    Symbology::TextSymbol* text = label.getOrCreate<Symbology::TextSymbol>();
    text->size() = 20.0f;
    // The place names need a font with Chinese glyphs.
    text->font() = "simhei.ttf";
    text->fill() = Color::White;
    struct Place
    {
        const char* name;
        double lon, lat;
    };
    for (const Place& p : {Place{"武汉", 114.3, 30.6}, Place{"长沙", 112.9, 28.2}, Place{"重庆", 106.5, 29.6}}) {
        // The altitude is relative: 50 m above the terrain, whatever its height there.
        osg::ref_ptr<PlaceNode> place = new PlaceNode(GeoPoint(srs, p.lon, p.lat, 50.0, ALTMODE_RELATIVE), p.name, label);
        place->setMapNode(mapNode);
        m_group->addChild(place.get());
        index->tagNode(place.get(), place.get());
    }

    // a circle, a model and a draped image
    osg::ref_ptr<CircleNode> circle = new CircleNode();
    circle->setMapNode(mapNode);
    circle->set(GeoPoint(srs, 115.0, 35.0, 0.0, ALTMODE_RELATIVE), Distance(80000.0),
                draped(Color(1, 1, 0, 0.55f), Color::White, 1));
    circle->setName("circle");
    m_group->addChild(circle.get());
    index->tagNode(circle.get(), circle.get());

    Style modelStyle;
    osg::ref_ptr<osg::Geode> tower = new osg::Geode();
    // Centre 10000 and height 20000 make the cylinder span 0 to 20000, so its foot, not its
    // middle, sits at the model's position.
    tower->addDrawable(new osg::ShapeDrawable(new osg::Cylinder(osg::Vec3(0, 0, 10000), 3000.0f, 20000.0f)));
    modelStyle.getOrCreate<Symbology::ModelSymbol>()->setModel(tower.get());
    modelStyle.getOrCreate<Symbology::AltitudeSymbol>()->clamping() = Symbology::AltitudeSymbol::CLAMP_TO_TERRAIN;
    osg::ref_ptr<ModelNode> model = new ModelNode(mapNode, modelStyle);
    model->setPosition(GeoPoint(srs, 112.0, 33.0, 0.0, ALTMODE_ABSOLUTE));
    m_group->addChild(model.get());
    index->tagNode(model.get(), model.get());

    osg::ref_ptr<osg::Image> picture = osgDB::readRefImageFile(overlayImageFile);
    // A missing picture costs only the overlay; the message goes to stderr, where scene_test.cpp
    // checks that it is absent.
    if (picture.valid()) {
        osg::ref_ptr<ImageOverlay> overlay = new ImageOverlay(mapNode, picture.get());
        // West, south, east, north in degrees: a square of 3 by 3 degrees.
        overlay->setBounds(Symbology::Bounds(116.0, 24.0, 119.0, 27.0));
        m_group->addChild(overlay.get());
        index->tagNode(overlay.get(), overlay.get());
    } else {
        std::fprintf(stderr, "globedemo: no overlay picture %s\n", overlayImageFile.c_str());
    }

    // a KML line, read through osgDB with the map node
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options();
    // The key has to stay exactly as the KML reader looks it up. The options hold a bare pointer;
    // m_mapNode keeps the node alive during the read.
    options->setPluginData("osgEarth::MapNode", mapNode);
    osg::ref_ptr<osg::Node> kml = osgDB::readRefNodeFile(kmlFile, options.get());
    if (kml.valid())
        m_group->addChild(kml.get());
    else
        std::fprintf(stderr, "globedemo: cannot read %s\n", kmlFile.c_str());

    // hover picking
    if (view) {
        osg::ref_ptr<Util::RTTPicker> picker = new Util::RTTPicker(256);
        // The picker draws the map node itself, so it covers the group hanging below it. The view
        // keeps a reference to the picker after this block ends.
        picker->addChild(mapNode);
        picker->setDefaultCallback(new HoverReport());
        view->addEventHandler(picker.get());
    }
}

// Each step tests for one exact frame number, so the caller has to pass every number once: a jump
// from 119 to 121 would add no layer, and the step at 240 would then find m_extra null and do
// nothing.
void DemoScene::frame(int n, Util::EarthManipulator* manipulator)
{
    if (!m_mapNode.valid())
        return;
    // fly over the scene; a layer comes and goes on the way
    if (manipulator && n == 60)
        manipulator->setViewpoint(Viewpoint("", 112.0, 30.0, 0.0, 0.0, -60.0, 1500000.0), 4.0);
    if (n == 120 && !m_extraFile.empty()) {
        TileSourceOptions o;
        o.setDriver("gdal");
        o.url(m_extraFile);
        // Kept in a member because the removal needs this same layer 120 frames later.
        m_extra = new ImageLayer("extra", o);
        m_extra->setOpacity(0.4f);
        m_mapNode->getMap()->addLayer(m_extra.get());
        std::printf("layer added\n");
    }
    if (n == 240 && m_extra.valid()) {
        // The map lets go of the layer first, then the reference held here is dropped.
        m_mapNode->getMap()->removeLayer(m_extra.get());
        m_extra = nullptr;
        std::printf("layer removed\n");
    }
    // Sends the layer messages out at once; input_test.cpp waits for "layer removed" before it
    // touches the mouse.
    std::fflush(stdout);
}
