// Annotations by numbers, without GL: clamped vertices stand on the drawn
// terrain plus the style's offset and follow it when finer tiles come in;
// a line grows its drawn strip as a whole rebuild would draw it; circles,
// overlays, models and places sit where they are told; the object
// index tags, looks up by type and forgets what is gone.
#include <earth/CircleNode.h>
#include <earth/ElevationQuery.h>
#include <earth/FeatureNode.h>
#include <earth/GeoMath.h>
#include <earth/ImageOverlay.h>
#include <earth/MapNode.h>
#include <earth/ModelLayer.h>
#include <earth/ModelNode.h>
#include <earth/ObjectIndex.h>
#include <earth/PlaceNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/ShapeDrawable>

#include <gtest/gtest.h>

#include <thread>

#include "earthfixtures.h"

using namespace earth;
using namespace earth::Annotation;

namespace {

osg::ref_ptr<MapNode> demMap()
{
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ElevationLayer("dem", earthtest::source("gdal", "dem.tif")));
    return new MapNode(map.get());
}

Symbology::Style clampedLine(double offset)
{
    Symbology::Style style;
    style.getOrCreate<Symbology::LineSymbol>()->stroke()->color() = Symbology::Color::Red;
    auto* alt = style.getOrCreate<Symbology::AltitudeSymbol>();
    alt->clamping() = Symbology::AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = Symbology::AltitudeSymbol::TECHNIQUE_DRAPE;
    alt->verticalOffset() = Symbology::NumericExpression(offset);
    return style;
}

// Largest gap between each vertex's height and the drawn terrain plus offset.
double worstGap(osg::Node* node, MapNode* mapNode, double offset, double* worstFromData = nullptr)
{
    double worst = 0.0, data = 0.0;
    for (const osg::Vec3d& v : earthtest::drawnVertices(node)) {
        double ground = 0.0;
        EXPECT_TRUE(earthtest::hitHeight(mapNode->getTerrainEngine(), v.x(), v.y(), ground));
        worst = std::max(worst, std::fabs(v.z() - (ground + offset)));
        data = std::max(data, std::fabs(v.z() - (earthtest::plane(v.x(), v.y()) + offset)));
    }
    if (worstFromData)
        *worstFromData = data;
    return worst;
}

} // namespace

TEST(FeatureNode, ClampedVerticesStandOnTheTerrainPlusOffsetAndFollowFinerTiles)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = demMap();
    const SpatialReference* srs = mapNode->getMapSRS();
    osg::ref_ptr<Symbology::LineString> line = new Symbology::LineString();
    line->push_back(osg::Vec3d(108.0, 29.0, 0.0));
    line->push_back(osg::Vec3d(112.0, 31.0, 0.0));
    osg::ref_ptr<Features::Feature> feature = new Features::Feature(line.get(), srs, clampedLine(5.0));
    osg::ref_ptr<FeatureNode> node = new FeatureNode(feature.get());
    node->setMapNode(mapNode.get());
    mapNode->addChild(node.get());
    EXPECT_GT(node->getNumVertices(), 20u); // tessellated to the terrain's grid

    // on the coarse root tiles: on them plus 5 m, far from the data itself
    double fromData = 0.0;
    EXPECT_LT(worstGap(node.get(), mapNode.get(), 5.0, &fromData), 0.1); // float vertices in a 450 km frame
    EXPECT_GT(fromData, 100.0);

    // finer tiles come in: the line follows them, and so the data
    for (int i = 0; i <= 16; ++i)
        earthtest::pageIn(mapNode.get(), 108.0 + i * 0.25, 29.0 + i * 0.125, 8);
    unsigned lod = 0;
    double h;
    ASSERT_TRUE(mapNode->getTerrainEngine()->getHeight(110.0, 30.0, h, &lod));
    EXPECT_GE(lod, 7u);
    EXPECT_LT(worstGap(node.get(), mapNode.get(), 5.0, &fromData), 0.1);
    EXPECT_LT(fromData, 3.0); // the tiles' flat cells sag below the curved data by up to 2 m

    // unclamped: the heights as given
    node->setStyle(Symbology::Style());
    feature->style().unset();
    node->init();
    for (const osg::Vec3d& v : earthtest::drawnVertices(node.get()))
        EXPECT_NEAR(v.z(), 0.0, 0.01);
}

// A line that gains points at its end (a live track) grows the strip it
// is drawn with: the same geometry, drawn as a node built afresh from the
// whole line draws it, in the map's system or another, clamped or not; and
// what is added follows finer tiles under it. A line whose drawn end
// changed, or a feature that is no line, is built again.
TEST(FeatureNode, PointsAddedAtTheEndOfALineGrowItsDrawnStrip)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = demMap();
    const SpatialReference* geo = mapNode->getMapSRS();
    const SpatialReference* utm = SpatialReference::get("EPSG:32649");
    Symbology::Style plain;
    plain.getOrCreate<Symbology::LineSymbol>()->stroke()->color() = Symbology::Color::Red;
    auto strip = [](osg::Node* node) -> const osg::Geometry* {
        struct Find : osg::NodeVisitor
        {
            Find() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
            void apply(osg::Geode& geode) override
            {
                if (!found && geode.getNumDrawables())
                    found = geode.getDrawable(0)->asGeometry();
            }
            const osg::Geometry* found = nullptr;
        } find;
        node->accept(find);
        return find.found;
    };
    // what the node draws against a node built from the whole feature now
    auto expectDrawnAsBuiltAfresh = [&](FeatureNode* node, const char* what) {
        osg::ref_ptr<FeatureNode> fresh = new FeatureNode(node->getFeature());
        fresh->setMapNode(mapNode.get());
        const std::vector<osg::Vec3d> got = earthtest::drawnVertices(node);
        const std::vector<osg::Vec3d> want = earthtest::drawnVertices(fresh.get());
        ASSERT_EQ(got.size(), want.size()) << what;
        ASSERT_EQ(strip(node)->getPrimitiveSet(0)->getNumIndices(), want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x(), want[i].x(), 1e-9) << what << " vertex " << i;
            EXPECT_NEAR(got[i].y(), want[i].y(), 1e-9) << what << " vertex " << i;
            EXPECT_NEAR(got[i].z(), want[i].z(), 1e-3) << what << " vertex " << i;
        }
        const osg::BoundingBox box = strip(node)->getBoundingBox(), wantBox = strip(fresh.get())->getBoundingBox();
        EXPECT_LT((box._min - wantBox._min).length() + (box._max - wantBox._max).length(), 1e-3) << what;
    };
    struct Case
    {
        const char* what;
        Symbology::Style style;
        const SpatialReference* srs;
    };
    const Case cases[] = {
        {"clamped", clampedLine(5.0), geo}, {"as given", plain, geo}, {"UTM, clamped", clampedLine(0.0), utm}};
    for (const Case& c : cases) {
        auto at = [&](double lon, double lat) {
            osg::Vec3d p;
            EXPECT_TRUE(geo->transform(osg::Vec3d(lon, lat, 0.0), c.srs, p));
            return p;
        };
        osg::ref_ptr<Symbology::LineString> line = new Symbology::LineString();
        line->push_back(at(108.0, 29.0));
        line->push_back(at(108.2, 29.1));
        osg::ref_ptr<Features::Feature> feature = new Features::Feature(line.get(), c.srs, c.style);
        osg::ref_ptr<FeatureNode> node = new FeatureNode(feature.get());
        node->setMapNode(mapNode.get());
        const osg::ref_ptr<const osg::Geometry> drawn = strip(node.get()); // held: its address stays its own
        ASSERT_TRUE(drawn.valid()) << c.what;
        const unsigned before = node->getNumVertices();

        EXPECT_TRUE(node->appendPoints()) << c.what; // nothing new: nothing to do
        EXPECT_EQ(node->getNumVertices(), before) << c.what;
        for (int i = 1; i <= 3; ++i) // a long leg (tessellated) and short ones
            line->push_back(at(108.2 + i * i * 0.3, 29.1 + i * 0.2));
        EXPECT_TRUE(node->appendPoints()) << c.what;
        EXPECT_EQ(strip(node.get()), drawn.get()) << c.what << ": built again";
        EXPECT_GT(node->getNumVertices(), before + 3) << c.what;
        expectDrawnAsBuiltAfresh(node.get(), c.what);

        // the drawn end moved: the whole line is built again
        line->back() = at(111.0, 30.5);
        line->push_back(at(111.2, 30.6));
        EXPECT_FALSE(node->appendPoints()) << c.what;
        EXPECT_NE(strip(node.get()), drawn.get()) << c.what;
        expectDrawnAsBuiltAfresh(node.get(), c.what);
    }

    // finer tiles under the added part only (tiles of level 7 and finer
    // there do not reach 108.1E): what was added stands on them
    earthtest::pageIn(mapNode.get(), 111.6, 30.8, 6);
    osg::ref_ptr<Symbology::LineString> line = new Symbology::LineString();
    line->push_back(osg::Vec3d(108.0, 29.0, 0.0));
    line->push_back(osg::Vec3d(108.1, 29.05, 0.0));
    osg::ref_ptr<Features::Feature> feature = new Features::Feature(line.get(), geo, clampedLine(5.0));
    osg::ref_ptr<FeatureNode> node = new FeatureNode(feature.get());
    node->setMapNode(mapNode.get());
    mapNode->addChild(node.get());
    line->push_back(osg::Vec3d(111.6, 30.8, 0.0));
    line->push_back(osg::Vec3d(111.9, 30.9, 0.0));
    ASSERT_TRUE(node->appendPoints());
    for (int i = 0; i <= 4; ++i)
        earthtest::pageIn(mapNode.get(), 111.6 + i * 0.075, 30.8 + i * 0.025, 8);
    EXPECT_LT(worstGap(node.get(), mapNode.get(), 5.0), 0.1);
    mapNode->removeChild(node.get());

    // a feature that is no line is built again
    osg::ref_ptr<Symbology::Polygon> area = new Symbology::Polygon();
    for (const auto& p : {osg::Vec3d(108, 29, 0), osg::Vec3d(109, 29, 0), osg::Vec3d(109, 30, 0)})
        area->push_back(p);
    osg::ref_ptr<FeatureNode> filled = new FeatureNode(new Features::Feature(area.get(), geo, clampedLine(0.0)));
    filled->setMapNode(mapNode.get());
    const osg::ref_ptr<const osg::Geometry> outline = strip(filled.get());
    area->push_back(osg::Vec3d(108, 30, 0));
    EXPECT_FALSE(filled->appendPoints());
    EXPECT_NE(strip(filled.get()), outline.get());
}

TEST(FeatureNode, PolygonsFillWithHolesAndOutlineAndTheNodeStyleWins)
{
    osg::ref_ptr<MapNode> mapNode = new MapNode();
    osg::ref_ptr<Symbology::Polygon> polygon = new Symbology::Polygon();
    for (const auto& p : {osg::Vec3d(0, 0, 0), osg::Vec3d(2, 0, 0), osg::Vec3d(2, 2, 0), osg::Vec3d(0, 2, 0)})
        polygon->push_back(p);
    osg::ref_ptr<Symbology::Ring> hole = new Symbology::Ring();
    for (const auto& p : {osg::Vec3d(0.5, 0.5, 0), osg::Vec3d(1.5, 0.5, 0), osg::Vec3d(1.5, 1.5, 0), osg::Vec3d(0.5, 1.5, 0)})
        hole->push_back(p);
    polygon->getHoles().push_back(hole);
    Symbology::Style style;
    style.getOrCreate<Symbology::PolygonSymbol>()->fill()->color() = Symbology::Color::Green;
    osg::ref_ptr<Features::Feature> feature = new Features::Feature(polygon.get(), mapNode->getMapSRS(), style);
    osg::ref_ptr<FeatureNode> node = new FeatureNode(feature.get());
    node->setMapNode(mapNode.get());

    // triangles cover the ring and not the hole: area of the triangles
    auto filledArea = [&]() {
        const std::vector<osg::Vec3d> v = earthtest::drawnVertices(node.get());
        double area = 0.0;
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            area += std::fabs(((v[i + 1] - v[i]) ^ (v[i + 2] - v[i])).z()) / 2.0;
        return area;
    };
    EXPECT_NEAR(filledArea(), 3.0, 1e-6);

    // the node's style replaces the feature's symbols of the same kind
    Symbology::Style red;
    red.getOrCreate<Symbology::PolygonSymbol>()->fill()->color() = Symbology::Color::Red;
    red.getOrCreate<Symbology::LineSymbol>()->stroke()->color() = Symbology::Color::White;
    node->setStyle(red);
    const Symbology::Style effective = node->getEffectiveStyle();
    EXPECT_EQ(effective.get<Symbology::PolygonSymbol>()->fill()->color(), Symbology::Color::Red);
    ASSERT_NE(effective.get<Symbology::LineSymbol>(), nullptr);
    EXPECT_GE(node->getNumVertices(), 24u + 5u + 5u); // 8 triangles, outer ring and hole closed
}

TEST(CircleNode, PointsLieOnTheRadiusAndSetKeepsArcAndPie)
{
    osg::ref_ptr<MapNode> mapNode = new MapNode();
    const SpatialReference* srs = mapNode->getMapSRS();
    Symbology::Style style;
    style.getOrCreate<Symbology::PolygonSymbol>()->fill()->color() = Symbology::Color(1, 1, 0, 0.55f);
    osg::ref_ptr<CircleNode> circle = new CircleNode();
    circle->setMapNode(mapNode.get());
    circle->set(GeoPoint(srs, 110.0, 30.0, 0.0, ALTMODE_ABSOLUTE), Distance(50.0, Units::YARDS), style);
    EXPECT_NEAR(circle->getRadius().as(Units::METERS), 45.72, 1e-9);
    circle->setRadius(Distance(10000.0, Units::METERS));
    for (const osg::Vec3d& p : circle->getOutline())
        EXPECT_NEAR(GeoMath::distance(osg::Vec3d(110.0, 30.0, 0.0), p, srs), 10000.0, 1e-3);
    EXPECT_EQ(circle->getText(), "");
    circle->setName("mark7");
    EXPECT_EQ(circle->getText(), "mark7"); // a circle's text is its name

    // a pie slice starts at the centre; pixels count as metres
    circle->set(GeoPoint(srs, 110.0, 30.0), Distance(5.0, Units::PIXELS), style, Angle(0.0), Angle(90.0), true);
    ASSERT_GT(circle->getOutline().size(), 2u);
    EXPECT_EQ(circle->getOutline().front(), osg::Vec3d(110.0, 30.0, 0.0));
    EXPECT_NEAR(GeoMath::distance(osg::Vec3d(110.0, 30.0, 0.0), circle->getOutline().back(), srs), 5.0, 1e-6);
}

namespace {
osg::Vec3d worldOf(double lon, double lat, double h)
{
    osg::EllipsoidModel em;
    osg::Vec3d p;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), h, p.x(), p.y(), p.z());
    return p;
}
} // namespace

TEST(GeoPositionNodes, PlacesModelsAndOverlaysSitWhereTheyAreTold)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = demMap();
    const SpatialReference* srs = mapNode->getMapSRS();
    earthtest::pageIn(mapNode.get(), 110.0, 30.0, 8);
    double ground = 0.0;
    ASSERT_TRUE(mapNode->getTerrainEngine()->getHeight(110.0, 30.0, ground));

    // relative: above the drawn ground; absolute: as given
    osg::ref_ptr<PlaceNode> place = new PlaceNode(GeoPoint(srs, 110.0, 30.0, 20.0, ALTMODE_RELATIVE), "标注");
    place->setMapNode(mapNode.get());
    osg::Vec3d world;
    ASSERT_TRUE(place->getWorldPosition(world));
    EXPECT_LT((world - worldOf(110.0, 30.0, ground + 20.0)).length(), 0.01);
    place->setPosition(GeoPoint(srs, 110.0, 30.0, 20.0, ALTMODE_ABSOLUTE));
    ASSERT_TRUE(place->getWorldPosition(world));
    EXPECT_LT((world - worldOf(110.0, 30.0, 20.0)).length(), 0.01);
    EXPECT_EQ(place->getText(), "标注");

    // a model turned by its heading: its x axis (east) points north
    Symbology::Style style;
    osg::ref_ptr<osg::Geode> box = new osg::Geode();
    box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 0), 1.0f)));
    Symbology::ModelSymbol* model = style.getOrCreate<Symbology::ModelSymbol>();
    model->setModel(box.get());
    model->heading() = Symbology::NumericExpression(90.0);
    model->scaleZ() = Symbology::NumericExpression(3.0);
    osg::ref_ptr<ModelNode> node = new ModelNode(mapNode.get(), style);
    node->setPosition(GeoPoint(srs, 110.0, 30.0, 100.0, ALTMODE_ABSOLUTE));
    ASSERT_EQ(node->getModel(), box.get());
    osg::NodePathList paths = box->getParentalNodePaths();
    ASSERT_EQ(paths.size(), 1u);
    const osg::Matrixd m = osg::computeLocalToWorld(paths[0]);
    EXPECT_LT((osg::Vec3d(0, 0, 0) * m - worldOf(110.0, 30.0, 100.0)).length(), 0.01);
    const osg::Vec3d east = osg::Vec3d(1, 0, 0) * m - osg::Vec3d(0, 0, 0) * m;
    const osg::Vec3d north = worldOf(110.0, 30.001, 100.0) - worldOf(110.0, 30.0, 100.0);
    EXPECT_GT(east * north / north.length(), 0.99);
    const osg::Vec3d up = osg::Vec3d(0, 0, 1) * m - osg::Vec3d(0, 0, 0) * m;
    EXPECT_NEAR(up.length(), 3.0, 1e-6);

    // an overlay lies on the drawn ground
    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    osg::ref_ptr<ImageOverlay> overlay = new ImageOverlay(mapNode.get(), image.get());
    overlay->setBounds(Symbology::Bounds(109.5, 29.5, 110.5, 30.5));
    EXPECT_EQ(overlay->getCenter(), osg::Vec2d(110.0, 30.0));
    EXPECT_TRUE(overlay->getBounds().contains(110.2, 29.9));
    EXPECT_LT(worstGap(overlay.get(), mapNode.get(), 0.0), 0.01);
}

TEST(GeoPositionNodes, AnOverlaysGridIsAsCoarseAsTheGroundUnderItAllows)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = demMap();
    earthtest::pageIn(mapNode.get(), 110.0, 30.0, 8);
    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE);

    // a rectangle of 400 m on the sloping ground: one plane, two triangles,
    // and where the 8 x 8 grid's points would lie the drawn overlay is on
    // the ground within 1 cm
    osg::ref_ptr<ImageOverlay> small = new ImageOverlay(mapNode.get(), image.get());
    small->setBounds(Symbology::Bounds(110.001, 30.001, 110.005, 30.005));
    EXPECT_EQ(earthtest::drawnVertices(small.get()).size(), 4u);
    EXPECT_LT(worstGap(small.get(), mapNode.get(), 0.0), 0.01);
    double worst = 0.0;
    for (int j = 0; j <= 8; ++j)
        for (int i = 0; i <= 8; ++i) {
            // just inside the edges, which a vertical line may miss by rounding
            const double u = 0.001 + 0.998 * i / 8, v = 0.001 + 0.998 * j / 8;
            const double lon = 110.001 + 0.004 * u, lat = 30.001 + 0.004 * v;
            double drawn = 0.0, ground = 0.0;
            ASSERT_TRUE(earthtest::hitHeight(small.get(), lon, lat, drawn));
            ASSERT_TRUE(earthtest::hitHeight(mapNode->getTerrainEngine(), lon, lat, ground));
            worst = std::max(worst, std::fabs(drawn - ground));
        }
    EXPECT_LT(worst, 0.011);

    // four free corners: the picture is spread bilinearly, which the fine
    // grid follows and two triangles would not
    osg::ref_ptr<ImageOverlay> quad = new ImageOverlay(mapNode.get(), image.get());
    quad->setCorners(osg::Vec2d(110.001, 30.001), osg::Vec2d(110.005, 30.0015), osg::Vec2d(110.0012, 30.005),
                     osg::Vec2d(110.0045, 30.0042));
    EXPECT_EQ(earthtest::drawnVertices(quad.get()).size(), 81u);
    EXPECT_LT(worstGap(quad.get(), mapNode.get(), 0.0), 0.01);
}

TEST(ObjectIndex, TagsLookUpByTypeAndForgetWhatIsGone)
{
    ObjectIndex* index = Registry::objectIndex();
    ASSERT_EQ(index, Registry::objectIndex());
    osg::ref_ptr<osg::Group> group = new osg::Group();
    osg::ref_ptr<osg::Geode> leaf = new osg::Geode();
    group->addChild(leaf.get());
    const ObjectID first = index->tagNode(group.get(), group.get());
    const ObjectID second = index->tagNode(group.get(), group.get()); // tagged twice: the second id holds
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(index->getObjectID(group.get()), second);
    EXPECT_EQ(index->get<osg::Group>(first).get(), group.get()); // both ids lead to it
    EXPECT_EQ(index->get<osg::Group>(second).get(), group.get());
    EXPECT_FALSE(index->get<FeatureNode>(second).valid()); // wrong type
    osg::NodePath path{group.get(), leaf.get()};
    EXPECT_EQ(index->getObjectID(path), second); // the innermost tagged node above the hit

    // gone: nothing, and a new node at its address is not taken for it
    const osg::Node* address = group.get();
    path.clear();
    leaf = nullptr;
    group = nullptr;
    EXPECT_FALSE(index->get<osg::Group>(second).valid());
    EXPECT_EQ(index->getObjectID(address), 0);

    // many threads at once
    std::vector<std::thread> threads;
    std::vector<osg::ref_ptr<osg::Group>> nodes(8 * 200);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                osg::ref_ptr<osg::Group>& n = nodes[t * 200 + i];
                n = new osg::Group();
                const ObjectID id = index->tagNode(n.get(), n.get());
                if (index->get<osg::Group>(id).get() != n.get() || index->getObjectID(n.get()) != id)
                    ADD_FAILURE() << "thread " << t;
            }
        });
    for (auto& t : threads)
        t.join();
}

TEST(ModelLayer, SpreadsTheModelOverTheFeaturesByPlacementAndStandsItOnTheGround)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<MapNode> mapNode = demMap();
    earthtest::pageIn(mapNode.get(), 110.0, 30.0, 7);
    osg::ref_ptr<osg::Geode> tree = new osg::Geode();
    tree->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 0), 1.0f)));

    auto layerWith = [&](Symbology::InstanceSymbol::Placement placement, float density) {
        osg::ref_ptr<Symbology::Polygon> area = new Symbology::Polygon();
        for (const auto& p : {osg::Vec3d(110.0, 30.0, 0), osg::Vec3d(110.01, 30.0, 0), osg::Vec3d(110.01, 30.01, 0),
                              osg::Vec3d(110.0, 30.01, 0)})
            area->push_back(p);
        Drivers::FeatureGeomModelOptions options;
        options.featureOptions().name() = "addModel";
        options.featureOptions().geometry() = area;
        options.featureOptions().buildSpatialIndex() = true;
        Symbology::Style style;
        Symbology::ModelSymbol* model = style.getOrCreate<Symbology::ModelSymbol>();
        model->setModel(tree.get());
        model->placement() = placement;
        model->density() = density;
        model->randomSeed() = 1u;
        style.getOrCreate<Symbology::AltitudeSymbol>()->clamping() = Symbology::AltitudeSymbol::CLAMP_TO_TERRAIN;
        options.styles() = new Symbology::StyleSheet();
        options.styles()->addStyle(style);
        options.compilerOptions().instancing() = true;
        return osg::ref_ptr<ModelLayer>(new ModelLayer("addmodels_1", options));
    };

    struct Case
    {
        Symbology::InstanceSymbol::Placement placement;
        float density;
        size_t low, high;
    };
    // the square is about 0.96 km by 1.11 km: 1.07 km2, 4.1 km around
    const Case cases[] = {{Symbology::InstanceSymbol::PLACEMENT_VERTEX, 1.0f, 4, 4},
                          {Symbology::InstanceSymbol::PLACEMENT_CENTROID, 1.0f, 1, 1},
                          {Symbology::InstanceSymbol::PLACEMENT_INTERVAL, 10.0f, 40, 43},
                          {Symbology::InstanceSymbol::PLACEMENT_RANDOM, 100.0f, 100, 110}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.placement));
        osg::ref_ptr<ModelLayer> layer = layerWith(c.placement, c.density);
        mapNode->getMap()->addLayer(layer.get());
        earthtest::updateUntilIdle(mapNode.get());
        EXPECT_TRUE(layer->getStatus().isOK()) << layer->getStatus().message();
        osg::Group* node = layer->getNode(mapNode.get())->asGroup();
        ASSERT_NE(node, nullptr);
        EXPECT_GE(node->getNumChildren(), c.low);
        EXPECT_LE(node->getNumChildren(), c.high);
        EXPECT_EQ(mapNode->getLayerNodeGroup()->getNumChildren(), 1u);
        // each instance on the drawn ground
        for (unsigned i = 0; i < node->getNumChildren(); ++i) {
            auto* instance = dynamic_cast<ModelNode*>(node->getChild(i));
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(instance->getModel(), tree.get());
            osg::Vec3d world;
            ASSERT_TRUE(instance->getWorldPosition(world));
            double lat, lon, h, ground;
            osg::EllipsoidModel().convertXYZToLatLongHeight(world.x(), world.y(), world.z(), lat, lon, h);
            ASSERT_TRUE(mapNode->getTerrainEngine()->getHeight(osg::RadiansToDegrees(lon), osg::RadiansToDegrees(lat),
                                                                ground));
            EXPECT_NEAR(h, ground, 0.01);
        }
        mapNode->getMap()->removeLayer(layer.get());
        earthtest::updateUntilIdle(mapNode.get());
        EXPECT_EQ(mapNode->getLayerNodeGroup()->getNumChildren(), 0u);
    }

    // a model that does not read: an error status, no node
    Drivers::FeatureGeomModelOptions bad;
    Symbology::Style style;
    style.getOrCreate<Symbology::ModelSymbol>()->url() = Symbology::StringExpression("/no/such/model.ive");
    bad.styles() = new Symbology::StyleSheet();
    bad.styles()->addStyle(style);
    osg::ref_ptr<ModelLayer> broken = new ModelLayer("broken", bad);
    EXPECT_TRUE(broken->open().isError());
    EXPECT_EQ(broken->getNode(mapNode.get()), nullptr);
}
