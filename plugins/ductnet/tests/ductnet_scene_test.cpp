// The control's text commands and the analyses on a viewer's scene groups
// (no window): tunnels, digs, layers, flow, highlight and opened lines.
#include "pipefixture.h"

#include "Fittings.h"
#include "Handlers.h"
#include "PipeTileLines.h"

#include <globe/CXViewer.h>
#include <globe/DepthPartition.h>
#include <lofting/Loft.h>

#include <earth/MapNode.h>

#include <engine/Console.h>

#include <osg/LOD>
#include <osg/MatrixTransform>
#include <osg/PositionAttitudeTransform>
#include <osg/Program>
#include <osgViewer/View>

#include <algorithm>
#include <memory>
#include <set>

using namespace pipetest;

namespace {

CXViewer* viewer()
{
    static osg::ref_ptr<CXViewer> v = [] {
        osg::ref_ptr<CXViewer> made = new CXViewer(nullptr);
        made->InitSceneGraph();
        return made;
    }();
    return v.get();
}

struct Transforms : osg::NodeVisitor
{
    Transforms() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
    void apply(osg::MatrixTransform& mt) override
    {
        found.push_back(&mt);
        traverse(mt);
    }
    std::vector<osg::ref_ptr<osg::MatrixTransform>> found;
};

// The scene's own coordinates as the pipes' frame (no planar height system,
// the ground at 0), as on a flat world; the fixture's heights come back
// after.
struct FlatWorld
{
    const bool fixtureHeights = g_playerManager.heightSRS().valid();
    FlatWorld()
    {
        g_playerManager.setHeightSRS(nullptr);
        g_playerManager.setHeightMap(nullptr);
    }
    ~FlatWorld()
    {
        if (fixtureHeights)
            useFixtureHeights(fixture());
    }
};

// The pit of a handler's dig: each dig is one placed transform holding the
// mask and the pit.
osg::MatrixTransform* pitOf(osg::Group* digGroup, unsigned dig = 0)
{
    osg::Group* placed = digGroup && dig < digGroup->getNumChildren() ? digGroup->getChild(dig)->asGroup() : nullptr;
    return placed && placed->getNumChildren() == 2 ? dynamic_cast<osg::MatrixTransform*>(placed->getChild(1)) : nullptr;
}

} // namespace

// In the pipes' frame (UTM 49 N, no DEM there: the ground at 0) the centre
// line lies the depth plus half the height down; the segment hangs under
// the tunnel's placing on the globe.
TEST(PipeAnalyses, TunnelAtDepthPlusHalfHeight)
{
    fixture();
    viewer();
    ASSERT_EQ(g_playerManager.getHeight(50, 0), 0.0);
    CXSetUpTunnelHandler tunnel;
    tunnel.OnMessage("SetUpTunnel:4,3,10,0,0,100,0");
    ASSERT_TRUE(tunnel.m_tunnelGroup.valid());
    EXPECT_TRUE(viewer()->getRoot()->containsNode(tunnel.m_tunnelGroup.get()));
    Transforms t;
    tunnel.m_tunnelGroup->accept(t);
    ASSERT_EQ(t.found.size(), 2u); // the placing, the segment
    EXPECT_GT(t.found[0]->getMatrix().getTrans().length(), 6e6); // onto the geocentric globe
    const osg::Matrixd m = t.found[1]->getMatrix();
    EXPECT_NEAR((osg::Vec3d(0, 0, 0) * m - osg::Vec3d(0, 0, -11.5)).length(), 0, 1e-9);
    EXPECT_NEAR((osg::Vec3d(0, 100, 0) * m - osg::Vec3d(100, 0, -11.5)).length(), 0, 1e-9);
    EXPECT_NEAR((osg::Vec3d(1, 0, 0) * m - osg::Vec3d(0, 0, -10.5)).length(), 0, 1e-9); // lift up
    const osg::BoundingBox box = t.found[1]->getChild(0)->asGeode()->getBoundingBox();
    EXPECT_NEAR(box.xMax() - box.xMin(), 3.0, 1e-5); // height along lift
    EXPECT_NEAR(box.zMax() - box.zMin(), 4.0, 1e-5); // width across

    // A repeated point (a right click without a move) gives no segment for it;
    // short texts are refused.
    tunnel.OnMessage("SetUpTunnel:4,3,10,0,0,0,0,50,0");
    EXPECT_EQ(tunnel.m_tunnelGroup->getNumChildren(), 2u);
    Transforms t2;
    tunnel.m_tunnelGroup->getChild(1)->accept(t2);
    EXPECT_EQ(t2.found.size(), 2u); // the placing and one segment
    for (const char* text : {"SetUpTunnel:", "SetUpTunnel:4", "SetUpTunnel:4,3", "SetUpTunnel:4,3,10,5"})
        tunnel.OnMessage(text);
    EXPECT_EQ(tunnel.m_tunnelGroup->getNumChildren(), 2u);
    tunnel.OnMessage("删除隧道");
    EXPECT_EQ(tunnel.m_tunnelGroup->getNumChildren(), 0u);
}

// A height system that is not planar (longitude and latitude) gives no
// frame to build in: the scene's own coordinates serve, and the console
// says so once.
TEST(PipeAnalyses, AGeographicHeightSystemIsToldOnce)
{
    FlatWorld flat;
    osg::ref_ptr<earth::SpatialReference> wgs84 = earth::SpatialReference::create("wgs84");
    g_playerManager.setHeightSRS(wgs84.get());
    QStringList warnings;
    const QMetaObject::Connection told =
        QObject::connect(e3d::Console::Instance(), &e3d::Console::warning, [&](const QString& line) { warnings << line; });
    viewer();
    CXSetUpTunnelHandler tunnel;
    for (int i = 0; i < 2; ++i)
        tunnel.OnMessage("SetUpTunnel:4,3,10,0,0,100,0");
    QObject::disconnect(told);
    EXPECT_EQ(warnings.join('|').toStdString(), "警告：管线坐标系不是平面坐标系，隧道和开挖按场景坐标放置");
    Transforms t;
    tunnel.m_tunnelGroup->accept(t);
    ASSERT_EQ(t.found.size(), 4u);
    EXPECT_TRUE(t.found[0]->getMatrix().isIdentity());
    EXPECT_NEAR((osg::Vec3d(0, 100, 0) * t.found[1]->getMatrix() - osg::Vec3d(100, 0, -11.5)).length(), 0, 1e-9);
    viewer()->getRoot()->removeChild(tunnel.m_tunnelGroup.get());
}

TEST(PipeAnalyses, RegionDigMakesAPitOfTheAnsweredDepth)
{
    FlatWorld flat;
    viewer();
    CXRegionDigHandler dig;
    dig.InitInstance();
    for (const osg::Vec3d& p : {osg::Vec3d(0, 0, 5), osg::Vec3d(10, 0, 5), osg::Vec3d(10, 10, 5),
                                osg::Vec3d(0, 10, 5), osg::Vec3d(0, 10, 5)})
        dig.m_pickedPoints->push_back(p);
    for (const char* text : {"DigByRegion:", "DigByRegion"})
        dig.OnMessage(text);
    EXPECT_FALSE(dig.m_digGroup.valid());
    dig.OnMessage("DigByRegion:3");
    ASSERT_TRUE(dig.m_digGroup.valid());
    ASSERT_EQ(dig.m_digGroup->getNumChildren(), 1u);
    osg::Group* excavate = viewer()->getExcavate();
    EXPECT_TRUE(excavate->containsNode(dig.m_digGroup.get()));
    EXPECT_EQ(excavate->getNumParents(), 1u); // the viewer's place, not a second one
    osg::MatrixTransform* pit = pitOf(dig.m_digGroup.get());
    ASSERT_TRUE(pit);
    osg::Geometry* bottom = pit->getChild(0)->asGeode()->getDrawable(1)->asGeometry();
    const osg::BoundingBox b = bottom->getBoundingBox();
    EXPECT_NEAR(b.zMax() + pit->getMatrix().getTrans().z(), 2.0, 1e-9); // 5 - 3
    EXPECT_EQ(b.zMin(), b.zMax());
    dig.OnMessage("删除区域开挖");
    EXPECT_FALSE(dig.m_digGroup.valid());
    EXPECT_EQ(excavate->getNumChildren(), 0u);
    EXPECT_TRUE(viewer()->getRoot()->containsNode(excavate));

    // The outline text of the up-call: x,y per point, ten digits.
    osg::ref_ptr<osg::Vec3dArray> pts = new osg::Vec3dArray;
    pts->push_back(osg::Vec3d(12.5, 3.25, 1));
    pts->push_back(osg::Vec3d(14, 7.125, 1));
    pts->push_back(osg::Vec3d(-2148765.123456, 4397163.987654, 1));
    EXPECT_EQ(ductnet::outlineText(pts.get()), "12.5,3.25,14,7.125,-2148765.123,4397163.988,");
    // The transect report keeps every digit of geocentric metres.
    const std::vector<std::string> t =
        Scenehub::splitStr(ductnet::transectText((*pts)[2], osg::Vec3d(-2148766.5, 4397164.25, 0)), ",");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(std::stod(t[0]), -2148765.123456);
    EXPECT_EQ(std::stod(t[1]), 4397163.987654);
    EXPECT_EQ(t[3], "4397164.25");
}

// A partition whose settings split at 1000 (near 1 .. 1000, far 1000 .. 5000).
struct SplitAt1000 : osgViewer::DepthPartitionSettings
{
    bool getDepthRange(osg::View&, unsigned partition, double& n, double& f) override
    {
        n = partition == 0 ? 1 : 1000;
        f = partition == 0 ? 1000 : 5000;
        return true;
    }
};

// With the main view drawn by the depth partition's two cameras, a dig
// keeps their split out of the excavation group's bounding sphere, and
// removing the last dig lets the split go back.
TEST(PipeAnalyses, DigsSetTheExcavationSphereOfThePartitionCameras)
{
    FlatWorld flat;
    CXViewer* shared = g_pCXviewer;
    {
        osg::ref_ptr<CXViewer> partitioned = new CXViewer(nullptr);
        partitioned->InitViewer();
        partitioned->InitSceneGraph();
        osgViewer::View* view = partitioned->getViewer();
        view->getCamera()->setViewport(nullptr);
        view->getCamera()->setProjectionMatrixAsFrustum(-1, 1, -1, 1, 1, 5000);
        view->getCamera()->setViewMatrix(
            osg::Matrixd::lookAt(osg::Vec3d(100, 0, 1000), osg::Vec3d(100, 0, 0), osg::Vec3d(0, 1, 0)));
        osg::ref_ptr<SplitAt1000> settings = new SplitAt1000();
        std::vector<osg::ref_ptr<MyNewUpdateSlaveCallback>> callbacks;
        for (unsigned partition : {1u, 0u}) {
            view->addSlave(new osg::Camera(), osg::Matrixd(), osg::Matrixd(), true);
            callbacks.push_back(new MyNewUpdateSlaveCallback(settings.get(), partition));
            view->getSlave(view->getNumSlaves() - 1)._updateSlaveCallback = callbacks.back().get();
        }
        auto spheres = [&] { return int(callbacks[0]->hasExcavateSphere()) + int(callbacks[1]->hasExcavateSphere()); };
        auto planes = [&](unsigned slave) {
            view->getSlave(slave)._updateSlaveCallback->updateSlave(*view, view->getSlave(slave));
            double left, right, bottom, top, zNear, zFar;
            EXPECT_TRUE(view->getSlave(slave)._camera->getProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar));
            return std::make_pair(zNear, zFar);
        };
        auto regionDig = [](CXRegionDigHandler& region) {
            region.InitInstance();
            for (const osg::Vec3d& p : {osg::Vec3d(0, 0, 5), osg::Vec3d(10, 0, 5), osg::Vec3d(10, 10, 5), osg::Vec3d(0, 10, 5)})
                region.m_pickedPoints->push_back(p);
            region.OnMessage("DigByRegion:3");
        };

        CXRegionDigHandler region;
        regionDig(region);
        ASSERT_TRUE(region.m_digGroup.valid());
        EXPECT_EQ(spheres(), 2);
        CXAlongDigHandler along;
        along.InitInstance();
        along.OnMessage("DigByLine:2,100,0,100,1,105,0,105,1");
        // seen from 1,000 m above x = 100 the split at 1000 lay inside the
        // sphere of both digs (x 0 .. 105); both cameras now meet outside it
        const osg::BoundingSphere sphere = partitioned->getExcavate()->getBound();
        const double centreDistance = 1000 - sphere.center().z();
        ASSERT_LT(std::abs(1000 - centreDistance), sphere.radius());
        const double split = planes(0).first;
        EXPECT_GE(std::abs(split - centreDistance), sphere.radius() + 0.5 - 1e-3); // planes read back from the matrix
        EXPECT_NEAR(planes(1).second, split + 0.5, 1e-3);

        // the first removal leaves the corridor: the sphere stays
        region.OnMessage("删除区域开挖");
        EXPECT_EQ(spheres(), 2);
        along.OnMessage("删除沿线开挖");
        EXPECT_EQ(partitioned->getExcavate()->getNumChildren(), 0u);
        EXPECT_EQ(spheres(), 0);
        EXPECT_NEAR(planes(0).first, 1000, 1e-6);
        EXPECT_NEAR(planes(1).second, 1000.5, 1e-6);

        // a whole main view (its viewport back): no partition to tell
        view->getCamera()->setViewport(0, 0, 100, 100);
        regionDig(region);
        ASSERT_TRUE(region.m_digGroup.valid());
        EXPECT_EQ(spheres(), 0);
        region.OnMessage("删除区域开挖");
    }
    g_pCXviewer = shared;
}

TEST(PipeAnalyses, CorridorDigAndOpacity)
{
    FlatWorld flat;
    viewer();
    CXAlongDigHandler along;
    along.InitInstance();
    along.OnMessage("DigByLine:2,0,0,0,1,5,0,5,1");
    ASSERT_TRUE(along.m_digGroup.valid());
    ASSERT_EQ(along.m_digGroup->getNumChildren(), 1u);
    osg::MatrixTransform* pit = pitOf(along.m_digGroup.get());
    ASSERT_TRUE(pit);
    const osg::BoundingBox wall = pit->getChild(0)->asGeode()->getDrawable(0)->getBoundingBox();
    EXPECT_DOUBLE_EQ(pit->getMatrix().getTrans().z(), 0.0); // the corridor's top at height 0
    EXPECT_FLOAT_EQ(wall.zMin(), -2.0f);
    EXPECT_FLOAT_EQ(wall.zMax(), 0.0f);
    along.OnMessage("删除沿线开挖");
    EXPECT_FALSE(along.m_digGroup.valid());

    CXSetOpacityHandler opacity;
    osg::StateSet* terrain = viewer()->getTerrain()->getOrCreateStateSet();
    opacity.OnMessage("Opacity:100");
    opacity.OnMessage("Opacity:50");
    ASSERT_TRUE(opacity.m_terrainMaterial.valid());
    EXPECT_EQ(terrain->getRenderingHint(), int(osg::StateSet::TRANSPARENT_BIN));
    EXPECT_EQ(opacity.m_terrainMaterial->getDiffuse(osg::Material::FRONT), osg::Vec4(1, 0, 0, 0.5f));
    opacity.OnMessage("Opacity:100");
    EXPECT_EQ(terrain->getBinNumber(), 0);
    EXPECT_EQ(terrain->getRenderBinMode(), osg::StateSet::USE_RENDERBIN_DETAILS);
    EXPECT_FLOAT_EQ(opacity.m_terrainMaterial->getDiffuse(osg::Material::FRONT).a(), 0.5f);
}

TEST(PipeAnalyses, LayersFlowAndHighlightOnBuiltTiles)
{
    fixture();
    viewer();
    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    control.linkKinds();
    for (const osg::ref_ptr<DBPipe>& p : control.pipes())
        viewer()->setPipeVisible(p->getName(), true, true, true);
    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    osg::ref_ptr<osg::Group> tiles = control.createTileNode(earth::GeoExtent(utm.get(), X0, Y0, X0 + 2000, Y0 + 2000));
    osg::ref_ptr<DBPipe> water = control.findPipe("给水管线"), drain = control.findPipe("排水管线");
    ASSERT_TRUE(water.valid() && drain.valid());
    EXPECT_FALSE(control.findPipe("给水").valid());

    CXPipeLayerHandler layers;
    unsigned waterIndex = 0;
    for (const osg::ref_ptr<DBPipe>& p : control.pipes()) {
        if (p == water)
            break;
        ++waterIndex;
    }
    ASSERT_EQ(tiles->getNumChildren(), 15u);
    auto waterMask = [&] { return tiles->getChild(waterIndex)->getNodeMask(); };
    EXPECT_EQ(waterMask(), ~0u);
    for (const char* text : {"LayerVisible:给水管线", "LayerVisible:给水管线,井盖,0", "LayerVisible:雨水管线,雨水管线,0",
                             "layervisible:给水管线,给水管线,0"})
        layers.OnMessage(text);
    EXPECT_EQ(waterMask(), ~0u);
    layers.OnMessage("LayerVisible:给水管线,给水管线,0");
    EXPECT_EQ(waterMask(), 0u);
    PIPEVISIBLETABLE record;
    ASSERT_TRUE(viewer()->getPipeVisible("给水管线", record));
    EXPECT_FALSE(record.pipe);
    // A tile built now takes the stored flag.
    osg::ref_ptr<osg::Node> later = water->createNode(earth::GeoExtent(utm.get(), X0, Y0, X0 + 1000, Y0 + 1000));
    EXPECT_EQ(later->getNodeMask(), 0u);
    layers.OnMessage("LayerVisible:给水管线,给水管线,-1");
    EXPECT_EQ(waterMask(), ~0u);
    EXPECT_EQ(later->getNodeMask(), ~0u);

    // Flow: the offset falls by 0.01 a frame and starts again past -1.
    CXPipeLineShowDirHandler show;
    show.InitInstance();
    osg::ref_ptr<osg::Group> holder;
    ASSERT_TRUE(drain->getTileLineGroups().front().lock(holder));
    osg::Uniform* offset = holder->getStateSet()->getUniform("offset");
    ASSERT_TRUE(offset);
    EXPECT_TRUE(holder->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM));
    std::vector<float> values;
    for (int i = 0; i < 103; ++i) {
        (*offset->getUpdateCallback())(offset, nullptr);
        float v = 0;
        offset->get(v);
        values.push_back(v);
    }
    EXPECT_NEAR(values[0], -0.01f, 1e-6);
    EXPECT_NEAR(values[1], -0.02f, 1e-6);
    EXPECT_LT(*std::min_element(values.begin(), values.end()), -1.0f);
    EXPECT_NEAR(values[101], -0.01f, 1e-5); // after -1.01
    offset->set(5.0f);
    (*offset->getUpdateCallback())(offset, nullptr);
    float v = 0;
    offset->get(v);
    EXPECT_NEAR(v, -0.01f, 1e-6);
    CXPipeLineCancelDirHandler cancel;
    cancel.InitInstance();
    EXPECT_FALSE(holder->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM));

    // Highlight below the control's root.
    control.m_pipeRoot = tiles;
    CXHighLightHandler highlight;
    highlight.OnMessage("HighLight:JS0,WS0_0");
    int cyan = 0;
    struct Colours : osg::NodeVisitor
    {
        Colours(int& n) : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), count(n) {}
        void apply(osg::Geode& g) override
        {
            for (unsigned i = 0; i < g.getNumDrawables(); ++i)
                if (auto* geo = dynamic_cast<osg::Geometry*>(g.getDrawable(i)))
                    if (auto* c = dynamic_cast<osg::Vec4dArray*>(geo->getColorArray())) {
                        // segments drawn together: each one whose vertices are all cyan
                        if (const ductnet::PipeTileLines* lines = ductnet::PipeTileLines::of(geo)) {
                            for (size_t s = 0; s < lines->records.size(); ++s) {
                                bool all = c->size() > 1;
                                for (unsigned k = lines->first[s]; all && k < lines->first[s + 1]; ++k)
                                    all = (*c)[k] == osg::Vec4d(0, 1, 1, 1);
                                count += all;
                            }
                            continue;
                        }
                        count += c->size() == 1 && (*c)[0] == osg::Vec4d(0, 1, 1, 1);
                    }
        }
        int& count;
    } colours(cyan);
    tiles->accept(colours);
    EXPECT_EQ(cyan, 2);
    highlight.OnMessage("HighLight:");
    control.m_pipeRoot = nullptr;
}

// Fittings of one look share their tessellation, each with a drawable of
// its own: highlighting one fitting leaves the others in the kind's colour.
// Fittings built alone each own a drawable sharing the look's arrays; built
// in a tile (FittingTileScope), the parts of one look share one geode. Either
// way a highlight colours the one fitting named.
namespace {
// A fitting drawable's colour: the kind's (doubles) or the highlight's (floats).
osg::Vec4d firstColour(const osg::Geometry& drawable)
{
    const osg::Array* c = drawable.getColorArray();
    if (auto* d = dynamic_cast<const osg::Vec4dArray*>(c))
        return (*d)[0];
    return osg::Vec4d((*static_cast<const osg::Vec4Array*>(c))[0]);
}
} // namespace

// A dense tile's elbows: its geodes each serve a few hundred arms or
// collars (freeing a node looks it up in each child's list of parents, so a
// geode under every arm of the tile made freeing the tile quadratic), all
// drawing the one look's arrays; the last elbow is still highlighted alone.
TEST(PipeAnalyses, ADenseTilesFittingsShareGeodesAFewHundredEach)
{
    viewer();
    const FittingBuilder elbows(2, FittingStyle::A);
    const osg::Vec4d red(1, 0, 0, 1);
    const std::vector<PipeArm> arms = {{osg::Vec3d(0.2, 0, 0), 0.165}, {osg::Vec3d(0, 0.2, 0), 0.165}};
    const int count = 3000;
    osg::ref_ptr<osg::Group> root = new osg::Group;
    {
        const FittingTileScope tile;
        for (int i = 0; i < count; ++i) {
            CPPoint record;
            record.gid = "E" + std::to_string(i);
            root->addChild(elbows.createFitting(record, osg::Vec3d(i, 0, 0), arms, red));
        }
    }
    auto geode = [&](int fitting, int part) {
        return root->getChild(fitting)->asGroup()->getChild(0)->asGroup()->getChild(0)->asGroup()->getChild(part)
            ->asGroup()->getChild(0)->asGeode();
    };
    std::set<osg::Geode*> geodes[2];
    for (int i = 0; i < count; ++i)
        for (int part = 0; part < 4; ++part) {
            osg::Geode* g = geode(i, part);
            geodes[part % 2].insert(g);
            ASSERT_LE(g->getNumParents(), 512u) << i << " " << part;
            EXPECT_EQ(g->getDrawable(0)->asGeometry()->getVertexArray(),
                      geode(0, part)->getDrawable(0)->asGeometry()->getVertexArray());
        }
    // an arm and a collar each elbow, twice: 6,000 of each look
    for (const std::set<osg::Geode*>& look : geodes) {
        EXPECT_GE(look.size(), 12u);
        EXPECT_LE(look.size(), 100u);
    }

    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    control.m_pipeRoot = root;
    CXHighLightHandler highlight;
    highlight.OnMessage("HighLight:E" + std::to_string(count - 1));
    control.m_pipeRoot = nullptr;
    auto colour = [&](int fitting, int part) {
        return firstColour(*geode(fitting, part)->getDrawable(0)->asGeometry());
    };
    for (int part = 0; part < 4; ++part) {
        EXPECT_EQ(colour(count - 1, part), osg::Vec4d(0, 1, 1, 1)) << part;
        EXPECT_EQ(colour(count - 2, part), red) << part;
    }
}

TEST(PipeAnalyses, FittingsShareTheirLookAndAreHighlightedAlone)
{
    viewer();
    for (const bool inTile : {false, true}) {
        SCOPED_TRACE(inTile ? "in a tile" : "alone");
        const FittingBuilder elbows(2, FittingStyle::A);
        const osg::Vec4d red(1, 0, 0, 1);
        const std::vector<PipeArm> arms = {{osg::Vec3d(0.2, 0, 0), 0.165}, {osg::Vec3d(0, 0.2, 0), 0.165}};
        const std::vector<PipeArm> wider = {{osg::Vec3d(0.2, 0, 0), 0.44}, {osg::Vec3d(0, 0.2, 0), 0.165}};
        osg::ref_ptr<osg::Group> root = new osg::Group;
        const char* names[] = {"F1", "F2", "F3"};
        {
            std::unique_ptr<FittingTileScope> tile(inTile ? new FittingTileScope : nullptr);
            for (int i = 0; i < 3; ++i) {
                CPPoint record;
                record.gid = names[i];
                root->addChild(elbows.createFitting(record, osg::Vec3d(10.0 * i, 0, 0), i == 2 ? wider : arms, red));
            }
        }
        // fitting → LOD → transform → group → arm, collar, arm, collar → geode → drawable
        auto drawable = [&](int fitting, int part) {
            osg::Group* group = root->getChild(fitting)->asGroup()->getChild(0)->asGroup()->getChild(0)->asGroup();
            return group->getChild(part)->asGroup()->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
        };
        for (int part = 0; part < 4; ++part) {
            EXPECT_EQ(drawable(0, part) == drawable(1, part), inTile) << part;
            EXPECT_EQ(drawable(0, part)->getVertexArray(), drawable(1, part)->getVertexArray()) << part;
        }
        EXPECT_NE(drawable(0, 0)->getVertexArray(), drawable(2, 0)->getVertexArray()); // another radius
        EXPECT_EQ(drawable(0, 2)->getVertexArray(), drawable(2, 2)->getVertexArray()); // the same second arm
        EXPECT_NE(drawable(0, 0)->getVertexArray(), drawable(0, 1)->getVertexArray()); // arm and collar
        // Each drawable's box is its arrays' box (measured once for the look).
        for (int fitting = 0; fitting < 3; ++fitting)
            for (int part = 0; part < 4; ++part) {
                const osg::BoundingBox got = drawable(fitting, part)->getBoundingBox();
                const osg::BoundingBox want = drawable(fitting, part)->osg::Geometry::computeBoundingBox();
                ASSERT_TRUE(want.valid());
                EXPECT_EQ(got._min, want._min) << fitting << " " << part;
                EXPECT_EQ(got._max, want._max) << fitting << " " << part;
            }

        CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
        control.m_pipeRoot = root;
        CXHighLightHandler highlight;
        highlight.OnMessage("HighLight:F1");
        control.m_pipeRoot = nullptr;
        auto colour = [&](int fitting, int part) { return firstColour(*drawable(fitting, part)); };
        for (int part = 0; part < 4; ++part) {
            EXPECT_EQ(colour(0, part), osg::Vec4d(0, 1, 1, 1)) << part;
            EXPECT_EQ(colour(1, part), red) << part;
            EXPECT_EQ(colour(2, part), red) << part;
            // the highlighted one still shares the look's arrays
            EXPECT_EQ(drawable(0, part)->getVertexArray(), drawable(1, part)->getVertexArray()) << part;
        }
    }
}

TEST(PipeCommands, TextsRunInOrderAndShortOnesAreRefused)
{
    viewer();
    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    control.setUp();
    ASSERT_TRUE(control.m_handler.valid());
    osg::Group* pipes = viewer()->getPipeGroup();
    const unsigned before = pipes->getNumChildren();
    control.DoKmlPipeLineThings(new std::vector<osg::Vec3d>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, "OpenKml:a,2,0.5,1,0,0,1");
    control.DoPipeLineThings("OpenKml:b,2,0.5,1,0,0,1"); // no points: ignored
    control.DoKmlPipeLineThings(new std::vector<osg::Vec3d>{}, "OpenKml:c,2,0.5,1,0,0,1");
    control.DoKmlPipeLineThings(new std::vector<osg::Vec3d>{{0, 0, 0}, {1, 0, 0}}, "OpenKml:d,2");
    for (const char* text : {"OpenLine:", "OpenLine:/nowhere.geojson", "Visual:no", "Remove:", "openline:x,1,1,1,1,1", ""})
        control.DoPipeLineThings(text);
    control.m_handler->runPending();
    ASSERT_EQ(pipes->getNumChildren(), before + 1);
    ASSERT_EQ(control.m_lines.count("a"), 1u);
    EXPECT_EQ(control.m_lines.size(), 1u);
    osg::Group* a = control.m_lines["a"];
    Transforms t;
    a->accept(t);
    ASSERT_EQ(t.found.size(), 2u);
    EXPECT_EQ(t.found[0]->getMatrix().getTrans(), osg::Vec3d(0, 0, 2));
    EXPECT_EQ(t.found[0]->getNumChildren(), 2u); // tube, joint
    EXPECT_EQ(t.found[1]->getNumChildren(), 1u);

    control.DoPipeLineThings("Visual:noa");
    control.m_handler->runPending();
    EXPECT_EQ(a->getNodeMask(), 0u);
    control.DoPipeLineThings("Visual:yesa");
    control.m_handler->runPending();
    EXPECT_EQ(a->getNodeMask(), 1u);
    control.DoRemoveKmlPipeLineThings("Remove:a");
    control.DoRemoveKmlPipeLineThings("Remove:a");
    control.m_handler->runPending();
    EXPECT_EQ(pipes->getNumChildren(), before);
    EXPECT_TRUE(control.m_lines.empty());
}

namespace {
// Two arrays of type A holding the same values.
template <class A> bool same(const osg::Array* a, const osg::Array* b)
{
    auto* x = dynamic_cast<const A*>(a);
    auto* y = dynamic_cast<const A*>(b);
    return x && y && x->size() == y->size() && std::equal(x->begin(), x->end(), y->begin());
}
} // namespace

// "OpenLine:" on a GeoJSON made by ogr2ogr: the tube vertices at the DEM
// minus the depth, in geocentric coordinates (cs2cs), one set per part.
TEST(PipeCommands, OpenLineLiesAtGroundMinusDepth)
{
    const Fixture& f = fixture();
    viewer()->m_mapNode = new earth::MapNode(f.map.get());
    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    control.setUp();
    const QString csv = f.dir + "/lines.csv", json = f.dir + "/lines.geojson";
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("id,WKT\n1,\"LINESTRING (500375 3300475,500575 3300475,500575 3300625)\"\n"
               "2,\"MULTILINESTRING ((501375 3301375,501575 3301375),(502475 3302375,502475 3302575))\"\n");
    file.close();
    QFile::remove(json);
    sh(QString("ogr2ogr -f GeoJSON -a_srs EPSG:32649 -lco RFC7946=NO '%1' '%2' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO")
           .arg(json, csv));
    ASSERT_TRUE(QFile::exists(json));
    control.DoPipeLineThings(("OpenLine:" + json + ",1.5,0,1,0,1").toStdString());
    control.m_handler->runPending();
    ASSERT_EQ(control.m_lines.count(json.toStdString()), 1u);
    osg::Group* root = control.m_lines[json.toStdString()];
    ASSERT_EQ(root->getNumChildren(), 2u); // one group per feature
    Transforms t;
    root->accept(t);
    ASSERT_EQ(t.found.size(), 4u); // 2 + 1 + 1: the parts are not joined
    const double xy[4][2] = {{500375, 3300475}, {500575, 3300475}, {501375, 3301375}, {502475, 3302375}};
    QString in;
    for (const auto& p : xy) {
        const QString z = sh(QString("gdallocationinfo -valonly -geoloc '%1' %2 %3").arg(f.dem).arg(p[0]).arg(p[1]));
        in += QString::asprintf("%.3f %.3f %.6f\n", p[0], p[1], z.toDouble() - 1.5);
    }
    const QStringList out =
        sh(QString("printf '%1' | cs2cs -f %.4f EPSG:32649 EPSG:4978").arg(in)).split('\n');
    ASSERT_EQ(out.size(), 4) << in.toStdString() << out.join('|').toStdString();
    for (int i = 0; i < 4; ++i) {
        const QStringList c = out[i].simplified().split(' ');
        const osg::Vec3d got = t.found[size_t(i)]->getMatrix().getTrans();
        EXPECT_NEAR((got - osg::Vec3d(c[0].toDouble(), c[1].toDouble(), c[2].toDouble())).length(), 0, 1e-3) << i;
    }
    // The one inner vertex has the joint sphere, near and far, of radius 1
    // round it (where the next segment starts); all else has none.
    struct Joints : osg::NodeVisitor
    {
        Joints() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::PositionAttitudeTransform& at) override
        {
            osg::Matrixd toWorld = osg::computeLocalToWorld(getNodePath());
            auto* lod = dynamic_cast<osg::LOD*>(at.getParent(0));
            ASSERT_TRUE(lod);
            const unsigned k = lod->getChildIndex(&at);
            ranges.emplace_back(lod->getMinRange(k), lod->getMaxRange(k));
            auto* g = at.getChild(0)->asGeode()->getDrawable(0)->asGeometry();
            geometries.insert(g);
            for (const osg::Vec3& v : *static_cast<const osg::Vec3Array*>(g->getVertexArray()))
                far = std::max(far, std::fabs((osg::Vec3d(v) * toWorld - centre).length() - 1.0));
            EXPECT_EQ(osg::Vec3d(lod->getCenter()), at.getPosition());
        }
        osg::Vec3d centre;
        double far = 0;
        std::vector<std::pair<float, float>> ranges;
        std::set<const osg::Geometry*> geometries;
    } joints;
    joints.centre = t.found[1]->getMatrix().getTrans();
    root->accept(joints);
    EXPECT_EQ(joints.ranges, (std::vector<std::pair<float, float>>{{0.0f, 150.0f}, {150.0f, 1000.0f}}));
    EXPECT_LT(joints.far, 1e-3);
    EXPECT_EQ(joints.geometries.size(), 2u);
    // Every tube holds what a loft of its own path and circle builds, value
    // for value; the tubes of one level share their texture coordinates and
    // strips (three levels: three of each).
    struct Tubes : osg::NodeVisitor
    {
        Tubes() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geode& geode) override
        {
            auto* loft = dynamic_cast<osgModeling::Loft*>(geode.getDrawable(0));
            if (!loft)
                return;
            ++count;
            osg::ref_ptr<osgModeling::Loft> own = new osgModeling::Loft;
            own->setProfile(loft->getProfile());
            own->addShape(loft->getShape(0));
            own->update(false);
            EXPECT_TRUE(same<osg::Vec3Array>(loft->getVertexArray(), own->getVertexArray())) << count;
            EXPECT_TRUE(same<osg::Vec3Array>(loft->getNormalArray(), own->getNormalArray())) << count;
            EXPECT_TRUE(same<osg::Vec2Array>(loft->getTexCoordArray(0), own->getTexCoordArray(0))) << count;
            EXPECT_EQ(loft->getNormalArray()->getBinding(), osg::Array::BIND_PER_VERTEX);
            EXPECT_EQ(loft->getTexCoordArray(0)->getBinding(), osg::Array::BIND_PER_VERTEX);
            ASSERT_EQ(loft->getNumPrimitiveSets(), own->getNumPrimitiveSets()) << count;
            for (unsigned i = 0; i < own->getNumPrimitiveSets(); ++i) {
                const osg::PrimitiveSet* a = loft->getPrimitiveSet(i);
                const osg::PrimitiveSet* b = own->getPrimitiveSet(i);
                ASSERT_EQ(a->getMode(), b->getMode());
                ASSERT_EQ(a->getNumIndices(), b->getNumIndices());
                for (unsigned j = 0; j < a->getNumIndices(); ++j)
                    ASSERT_EQ(a->index(j), b->index(j)) << count << " " << i;
                strips.insert(a);
            }
            texCoords.insert(loft->getTexCoordArray(0));
        }
        int count = 0;
        std::set<const osg::Array*> texCoords;
        std::set<const osg::PrimitiveSet*> strips;
    } tubes;
    root->accept(tubes);
    EXPECT_EQ(tubes.count, 12); // four segments, three levels
    EXPECT_EQ(tubes.texCoords.size(), 3u);
    EXPECT_EQ(tubes.strips.size(), 3u); // one strip per level: two rings
    control.DoRemoveKmlPipeLineThings(("Remove:" + json).toStdString());
    control.m_handler->runPending();
    viewer()->m_mapNode = nullptr;
}

namespace {
// What a node and everything under it shows, as bytes: class names, masks,
// matrices, LOD ranges and centres, every drawable's arrays and indices.
struct SceneBytes : osg::NodeVisitor
{
    SceneBytes() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Node& node) override
    {
        add(node.className());
        const osg::Node::NodeMask mask = node.getNodeMask();
        add(&mask, sizeof(mask));
        if (auto* mt = dynamic_cast<osg::MatrixTransform*>(&node))
            add(mt->getMatrix().ptr(), 16 * sizeof(double));
        if (auto* at = dynamic_cast<osg::PositionAttitudeTransform*>(&node))
            add(at->getPosition().ptr(), 3 * sizeof(double));
        if (auto* lod = dynamic_cast<osg::LOD*>(&node)) {
            add(lod->getCenter().ptr(), 3 * sizeof(float));
            for (const auto& range : lod->getRangeList())
                add(&range, sizeof(range));
        }
        if (osg::Geometry* g = node.asGeometry()) {
            for (const osg::Array* a : {g->getVertexArray(), g->getNormalArray(), g->getColorArray(), g->getTexCoordArray(0)})
                if (a)
                    add(a->getDataPointer(), a->getTotalDataSize());
            for (unsigned i = 0; i < g->getNumPrimitiveSets(); ++i) {
                const osg::PrimitiveSet* p = g->getPrimitiveSet(i);
                const GLenum mode = p->getMode();
                add(&mode, sizeof(mode));
                add(p->getDataPointer(), p->getTotalDataSize());
            }
        }
        add("{");
        traverse(node);
        add("}");
    }
    void add(const void* data, size_t size)
    {
        if (size > 0)
            bytes.append(static_cast<const char*>(data), size);
    }
    void add(const char* text) { bytes += text; }
    std::string bytes;
};
} // namespace

// "OpenLine:" on a file big enough to be built on several threads gives,
// line for line and in the file's order, the scene the same lines give when
// opened as files small enough to be built on one.
TEST(PipeCommands, ABigFileIsTheSceneOfItsLinesOpenedInSmallFiles)
{
    const Fixture& f = fixture();
    viewer()->m_mapNode = new earth::MapNode(f.map.get());
    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    control.setUp();
    const int lines = 900, parts = 3; // 2,700 segments; 900 in each small file
    QString all = "id,WKT\n", part[parts];
    unsigned seed = 7;
    auto next = [&seed](double range) { return (seed = seed * 1103515245u + 12345u) % 10000 * range / 10000; };
    for (int i = 0; i < lines; ++i) {
        double x = 500400 + next(7200), y = 3300400 + next(7200);
        QString wkt = QString::asprintf("%d,\"LINESTRING (%.3f %.3f", i, x, y);
        for (int v = 1; v < 3 + i % 3; ++v) { // 3 to 5 points: the line a group of 2 to 4 segments
            x += next(60) - 30;
            y += next(60) - 30;
            wkt += QString::asprintf(",%.3f %.3f", x, y);
        }
        all += wkt + ")\"\n";
        if (part[i * parts / lines].isEmpty())
            part[i * parts / lines] = "id,WKT\n";
        part[i * parts / lines] += wkt + ")\"\n";
    }
    auto open = [&](const QString& name, const QString& csv) {
        const QString csvFile = f.dir + "/" + name + ".csv", json = f.dir + "/" + name + ".geojson";
        QFile file(csvFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csv.toUtf8());
        file.close();
        QFile::remove(json);
        sh(QString("ogr2ogr -f GeoJSON -a_srs EPSG:32649 -lco RFC7946=NO '%1' '%2' -oo GEOM_POSSIBLE_NAMES=WKT "
                   "-oo KEEP_GEOM_COLUMNS=NO")
               .arg(json, csvFile));
        control.DoPipeLineThings(("OpenLine:" + json + ",1.5,0,1,0,1").toStdString());
        control.m_handler->runPending();
        EXPECT_EQ(control.m_lines.count(json.toStdString()), 1u) << name.toStdString();
        return json.toStdString();
    };
    const std::string big = open("big", all);
    ASSERT_EQ(control.m_lines.count(big), 1u);
    osg::Group* whole = control.m_lines[big];
    ASSERT_EQ(whole->getNumChildren(), unsigned(lines));
    int line = 0;
    for (int k = 0; k < parts; ++k) {
        const std::string small = open(QString("small%1").arg(k), part[k]);
        ASSERT_EQ(control.m_lines.count(small), 1u);
        osg::Group* some = control.m_lines[small];
        for (unsigned j = 0; j < some->getNumChildren(); ++j, ++line) {
            SceneBytes a, b;
            whole->getChild(unsigned(line))->accept(a);
            some->getChild(j)->accept(b);
            ASSERT_EQ(whole->getChild(unsigned(line))->asGroup()->getNumChildren(), 2u + line % 3) << line;
            ASSERT_TRUE(a.bytes == b.bytes) << "line " << line;
        }
        control.DoRemoveKmlPipeLineThings("Remove:" + small);
    }
    EXPECT_EQ(line, lines);
    control.DoRemoveKmlPipeLineThings("Remove:" + big);
    control.m_handler->runPending();
    viewer()->m_mapNode = nullptr;
}

namespace {
std::vector<std::pair<std::string, std::string>> g_upcalls;
void recordUpcall(const char* command, const char* argument, void*)
{
    g_upcalls.emplace_back(command, argument);
}

osg::ref_ptr<osgGA::GUIEventAdapter> mouse(osgGA::GUIEventAdapter::EventType type, int button, float x, float y)
{
    osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
    ea->setEventType(type);
    ea->setButton(button);
    ea->setInputRange(0, 0, 200, 200);
    ea->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    ea->setX(x);
    ea->setY(y);
    return ea;
}
} // namespace

// Four clicks on the ground, one on nothing (ignored), a move and a right
// click: the host is asked with "区域开挖" and the outline, ten digits a
// number; its answer "DigByRegion:3" digs 3 m under the outline.
TEST(PipeAnalyses, RegionDigPickedWithTheMouse)
{
    FlatWorld flat;
    viewer();
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    osg::ref_ptr<osg::Geode> ground = new osg::Geode;
    ground->addDrawable(osg::createTexturedQuadGeometry(osg::Vec3(-100, -100, 7), osg::Vec3(200, 0, 0), osg::Vec3(0, 200, 0)));
    view->setSceneData(ground.get());
    view->getCamera()->setViewport(0, 0, 200, 200);
    view->getCamera()->setProjectionMatrixAsPerspective(60.0, 1.0, 1.0, 10000.0);
    view->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 507), osg::Vec3d(0, 0, 7), osg::Vec3d(0, 1, 0));
    view->getEventQueue()->getCurrentEventState()->setInputRange(0, 0, 200, 200);
    view->getEventQueue()->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    using GEA = osgGA::GUIEventAdapter;

    osgRegisterCallback(recordUpcall);
    g_upcalls.clear();
    CXRegionDigHandler dig;
    dig.InitInstance();
    EXPECT_FALSE(dig.handle(*mouse(GEA::RELEASE, GEA::LEFT_MOUSE_BUTTON, 2, 2), *view)); // the sky: nothing
    EXPECT_EQ(dig.m_state, 0);
    const float clicks[4][2] = {{90, 90}, {110, 90}, {110, 110}, {90, 110}};
    for (const auto& c : clicks) {
        EXPECT_FALSE(dig.handle(*mouse(GEA::RELEASE, GEA::LEFT_MOUSE_BUTTON, c[0], c[1]), *view));
        EXPECT_FALSE(dig.handle(*mouse(GEA::RELEASE, GEA::LEFT_MOUSE_BUTTON, 2, 198), *view)); // nothing there
    }
    EXPECT_EQ(dig.m_state, 1);
    ASSERT_EQ(dig.m_pickedPoints->size(), 5u);
    dig.handle(*mouse(GEA::MOVE, 0, 95, 105), *view);
    EXPECT_TRUE(dig.m_pickLine.valid());
    dig.handle(*mouse(GEA::MOVE, 0, 3, 3), *view); // off the ground: the end stays
    const osg::Vec3d end = dig.m_pickedPoints->back();
    EXPECT_NEAR(end.z(), 7.0, 1e-6);
    dig.handle(*mouse(GEA::RELEASE, GEA::RIGHT_MOUSE_BUTTON, 95, 105), *view);
    EXPECT_EQ(dig.m_state, 2);
    g_playerManager.drain();
    ASSERT_EQ(g_upcalls.size(), 1u);
    EXPECT_EQ(g_upcalls[0].first, "区域开挖");
    const auto fields = Scenehub::splitStr(g_upcalls[0].second, ",");
    ASSERT_EQ(fields.size(), 11u); // five points and the final comma
    EXPECT_EQ(fields[10], "");
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fields[2 * i], ductnet::outlineText(new osg::Vec3dArray(1, &(*dig.m_pickedPoints)[i])).substr(0, fields[2 * i].size()));
        EXPECT_NEAR(std::stod(fields[2 * i]), (*dig.m_pickedPoints)[i].x(), 1e-6);
        EXPECT_NEAR(std::stod(fields[2 * i + 1]), (*dig.m_pickedPoints)[i].y(), 1e-6);
    }
    dig.OnMessage("DigByRegion:3");
    ASSERT_TRUE(dig.m_digGroup.valid());
    osg::MatrixTransform* pit = pitOf(dig.m_digGroup.get());
    ASSERT_TRUE(pit);
    const osg::BoundingBox b = pit->getChild(0)->asGeode()->getDrawable(1)->getBoundingBox();
    EXPECT_NEAR(b.zMin() + pit->getMatrix().getTrans().z(), 4.0, 1e-5); // 7 - 3
    dig.OnMessage("删除区域开挖");
    EXPECT_FALSE(dig.m_digGroup.valid());
    dig.ExitInstance();
    osgUnregisterCallback(recordUpcall);
}

namespace {

// World positions of the vertices below a node.
struct WorldVertices : osg::NodeVisitor
{
    WorldVertices() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Geode& geode) override
    {
        const osg::Matrixd m = osg::computeLocalToWorld(getNodePath());
        for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
            osg::Geometry* g = geode.getDrawable(i)->asGeometry();
            if (auto* v = g ? dynamic_cast<osg::Vec3Array*>(g->getVertexArray()) : nullptr)
                for (const osg::Vec3& p : *v)
                    found.push_back(osg::Vec3d(p) * m);
            else if (auto* v = g ? dynamic_cast<osg::Vec3dArray*>(g->getVertexArray()) : nullptr)
                for (const osg::Vec3d& p : *v)
                    found.push_back(p * m);
        }
    }
    std::vector<osg::Vec3d> found;
};

// UTM 49 N points (x, y, ellipsoidal height) on the globe, by cs2cs.
std::vector<osg::Vec3d> geocentric(const std::vector<osg::Vec3d>& points)
{
    QString in;
    for (const osg::Vec3d& p : points)
        in += QString::asprintf("%.4f %.4f %.4f\n", p.x(), p.y(), p.z());
    std::vector<osg::Vec3d> out;
    for (const QString& line :
         sh(QString("printf '%1' | cs2cs -f %.4f EPSG:32649 EPSG:4978").arg(in)).split('\n', Qt::SkipEmptyParts)) {
        const QStringList c = line.simplified().split(' ');
        if (c.size() >= 3)
            out.emplace_back(c[0].toDouble(), c[1].toDouble(), c[2].toDouble());
    }
    EXPECT_EQ(out.size(), points.size());
    return out;
}

// Every vertex lies within `tolerance` of an expected point and every
// expected point within it of a vertex; says how far the worst one is.
double worstMiss(const std::vector<osg::Vec3d>& vertices, const std::vector<osg::Vec3d>& expected)
{
    auto nearest = [](const std::vector<osg::Vec3d>& set, const osg::Vec3d& p) {
        double best = 1e30;
        for (const osg::Vec3d& q : set)
            best = std::min(best, (q - p).length());
        return best;
    };
    double worst = vertices.empty() ? 1e30 : 0.0;
    for (const osg::Vec3d& v : vertices)
        worst = std::max(worst, nearest(expected, v));
    for (const osg::Vec3d& e : expected)
        worst = std::max(worst, nearest(vertices, e));
    return worst;
}

} // namespace

// On the globe, the pipes' frame being UTM 49 N over the fixture's DEM: a
// line clicked across two leaves of different ground heights, and an
// outline across them. The up-calls carry the points' UTM x, y; the
// answers build, under each clicked point and along its vertical, the
// tunnel's section from 10 to 13 m below the ground (4 m wide), the
// corridor's and the region's top on the ground and their bottom 3 m below
// it, the test dig's 5 m (cs2cs, gdallocationinfo). The parts are affine
// about their middle: within 2 cm this close to it.
TEST(PipeAnalyses, TunnelAndDigsLieUnderTheClickedPointsOnTheGlobe)
{
    const Fixture& f = fixture();
    viewer();
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    using GEA = osgGA::GUIEventAdapter;
    osgRegisterCallback(recordUpcall);
    // Points (x, y) at the ground less `down`, the DEM read by gdallocationinfo.
    auto below = [&](const std::vector<osg::Vec2d>& points, double down = 0.0) {
        QString in;
        for (const osg::Vec2d& p : points)
            in += QString::asprintf("%.3f %.3f\n", p.x(), p.y());
        const QStringList heights =
            sh(QString("printf '%1' | gdallocationinfo -valonly -geoloc '%2'").arg(in, f.dem)).split('\n');
        std::vector<osg::Vec3d> out;
        for (size_t i = 0; i < points.size(); ++i)
            out.emplace_back(points[i].x(), points[i].y(), heights.value(int(i)).toDouble() - down);
        return out;
    };
    // The clicks on the ground, then the right click where the last one
    // was: the up-call's command and points.
    auto click = [&](CXPickingHandler& handler, const std::vector<osg::Vec2d>& clicks) {
        const std::vector<osg::Vec3d> world = geocentric(below(clicks));
        handler.m_pickedPoints = new osg::Vec3dArray(world.begin(), world.end());
        handler.m_pickedPoints->push_back(world.back());
        handler.m_state = 1;
        g_upcalls.clear();
        handler.handle(*mouse(GEA::RELEASE, GEA::RIGHT_MOUSE_BUTTON, 0, 0), *view);
        g_playerManager.drain();
        EXPECT_LE(g_upcalls.size(), 1u);
        if (g_upcalls.empty())
            return std::make_pair(std::string(), std::string());
        const std::string text = g_upcalls[0].second;
        const std::vector<std::string> fields = Scenehub::splitStr(text, ",");
        EXPECT_EQ(fields.size(), 2 * clicks.size() + 3) << text;
        for (size_t i = 0; i + 1 < fields.size() && i / 2 <= clicks.size(); i += 2) {
            const osg::Vec2d& c = clicks[std::min(i / 2, clicks.size() - 1)];
            EXPECT_NEAR(std::atof(fields[i].c_str()), c.x(), 1e-3) << text;
            EXPECT_NEAR(std::atof(fields[i + 1].c_str()), c.y(), 1e-3) << text;
        }
        return std::make_pair(g_upcalls[0].first, text);
    };
    const std::vector<osg::Vec2d> line = {{500675, 3300475}, {501325, 3300475}, {501325, 3300675}};
    std::vector<double> g;
    for (const osg::Vec3d& p : below(line))
        g.push_back(p.z());
    ASSERT_GT(std::abs(g[1] - g[0]), 0.5) << "the line's ends in two leaves";

    // The tunnel: the four corners of its section at both ends of each
    // segment (the last click's repeat gives none).
    CXSetUpTunnelHandler tunnel;
    tunnel.InitInstance();
    const auto [command, text] = click(tunnel, line);
    EXPECT_EQ(command, "SetUpTunnel");
    tunnel.OnMessage("SetUpTunnel:4,3,10," + text);
    std::vector<osg::Vec3d> corners;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        osg::Vec2d along = line[i + 1] - line[i];
        along.normalize();
        const osg::Vec2d side(-along.y(), along.x());
        for (size_t end : {i, i + 1})
            for (double across : {-2.0, 2.0})
                for (double down : {10.0, 13.0})
                    corners.emplace_back(line[end].x() + across * side.x(), line[end].y() + across * side.y(),
                                         g[end] - down);
    }
    // How far the worst vertex below a node is from the expected points.
    auto miss = [](osg::Node* node, const std::vector<osg::Vec3d>& expected) {
        WorldVertices built;
        node->accept(built);
        return worstMiss(built.found, geocentric(expected));
    };
    // A pit's points: on the ground and `depth` below it.
    auto pitPoints = [&](const std::vector<osg::Vec2d>& points, double depth) {
        std::vector<osg::Vec3d> top = below(points), bottom = below(points, depth);
        top.insert(top.end(), bottom.begin(), bottom.end());
        return top;
    };
    ASSERT_TRUE(tunnel.m_tunnelGroup.valid());
    EXPECT_LT(miss(tunnel.m_tunnelGroup.get(), corners), 0.02);

    // The corridor the host makes 2 m wide along the first segment.
    CXAlongDigHandler along;
    along.InitInstance();
    EXPECT_EQ(click(along, {line[0], line[1]}).first, "沿线开挖");
    along.OnMessage("DigByLine:3,500675,3300476,500675,3300474,501325,3300476,501325,3300474");
    ASSERT_TRUE(along.m_digGroup.valid());
    EXPECT_LT(miss(along.m_digGroup.get(),
                   pitPoints({{500675, 3300476}, {500675, 3300474}, {501325, 3300476}, {501325, 3300474}}, 3.0)),
              0.02);

    // The region, and the test dig's 5 m at once, under an outline.
    const std::vector<osg::Vec2d> outline = {line[0], line[1], {501325, 3300675}, {500675, 3300675}};
    CXRegionDigHandler region;
    region.InitInstance();
    EXPECT_EQ(click(region, outline).first, "区域开挖");
    region.OnMessage("DigByRegion:3");
    ASSERT_TRUE(region.m_digGroup.valid());
    EXPECT_LT(miss(region.m_digGroup.get(), pitPoints(outline, 3.0)), 0.02);
    CXTestDigHandler test;
    test.InitInstance();
    EXPECT_EQ(click(test, outline).first, "");
    ASSERT_TRUE(test.m_digGroup.valid());
    EXPECT_LT(miss(test.m_digGroup.get(), pitPoints(outline, 5.0)), 0.02);
    viewer()->getRoot()->removeChild(test.m_digGroup.get());

    region.OnMessage("删除区域开挖");
    along.OnMessage("删除沿线开挖");
    tunnel.OnMessage("删除隧道");
    viewer()->getRoot()->removeChild(tunnel.m_tunnelGroup.get());
    osgUnregisterCallback(recordUpcall);
}

// The transect: a click, a move, a right click report both ends with every
// digit; a second right click takes the line away. The test dig: three
// clicks and a right click dig 5 m at once; two clicks are not enough.
TEST(PipeAnalyses, TransectAndTestDigWithTheMouse)
{
    FlatWorld flat;
    viewer();
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    osg::ref_ptr<osg::Geode> ground = new osg::Geode;
    ground->addDrawable(osg::createTexturedQuadGeometry(osg::Vec3(-100, -100, 7), osg::Vec3(200, 0, 0), osg::Vec3(0, 200, 0)));
    view->setSceneData(ground.get());
    view->getCamera()->setViewport(0, 0, 200, 200);
    view->getCamera()->setProjectionMatrixAsPerspective(60.0, 1.0, 1.0, 10000.0);
    view->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 507), osg::Vec3d(0, 0, 7), osg::Vec3d(0, 1, 0));
    view->getEventQueue()->getCurrentEventState()->setInputRange(0, 0, 200, 200);
    view->getEventQueue()->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    using GEA = osgGA::GUIEventAdapter;
    osgRegisterCallback(recordUpcall);
    g_upcalls.clear();

    CXTransectAnalysisHandler transect;
    transect.InitInstance();
    transect.handle(*mouse(GEA::RELEASE, GEA::LEFT_MOUSE_BUTTON, 2, 2), *view); // nothing there
    EXPECT_EQ(transect.pickState, 0);
    transect.handle(*mouse(GEA::RELEASE, GEA::LEFT_MOUSE_BUTTON, 90, 95), *view);
    EXPECT_EQ(transect.pickState, 1);
    transect.handle(*mouse(GEA::MOVE, 0, 113, 104), *view);
    ASSERT_TRUE(transect.lineNode.valid());
    EXPECT_TRUE(viewer()->getRoot()->containsNode(transect.lineNode.get()));
    transect.handle(*mouse(GEA::RELEASE, GEA::RIGHT_MOUSE_BUTTON, 113, 104), *view);
    EXPECT_EQ(transect.pickState, 2);
    g_playerManager.drain();
    ASSERT_EQ(g_upcalls.size(), 1u);
    EXPECT_EQ(g_upcalls[0].first, "Transect");
    EXPECT_EQ(g_upcalls[0].second, ductnet::transectText(transect.startPoint, transect.endPoint));
    EXPECT_LT(transect.startPoint.x(), transect.endPoint.x());
    osg::ref_ptr<osg::Node> line = transect.lineNode;
    transect.handle(*mouse(GEA::RELEASE, GEA::RIGHT_MOUSE_BUTTON, 113, 104), *view);
    EXPECT_EQ(transect.pickState, 3);
    EXPECT_FALSE(viewer()->getRoot()->containsNode(line.get()));
    g_playerManager.drain();
    EXPECT_EQ(g_upcalls.size(), 1u); // reported once

    CXTestDigHandler dig;
    dig.InitInstance();
    dig.handle(*mouse(GEA::RELEASE, GEA::LEFT_MOUSE_BUTTON, 90, 90), *view);
    dig.handle(*mouse(GEA::RELEASE, GEA::LEFT_MOUSE_BUTTON, 110, 90), *view);
    dig.handle(*mouse(GEA::RELEASE, GEA::RIGHT_MOUSE_BUTTON, 110, 90), *view);
    EXPECT_FALSE(dig.m_digGroup.valid()); // three entries: not yet
    dig.handle(*mouse(GEA::RELEASE, GEA::LEFT_MOUSE_BUTTON, 110, 110), *view);
    dig.handle(*mouse(GEA::RELEASE, GEA::RIGHT_MOUSE_BUTTON, 110, 110), *view);
    ASSERT_TRUE(dig.m_digGroup.valid());
    EXPECT_TRUE(viewer()->getRoot()->containsNode(dig.m_digGroup.get()));
    osg::MatrixTransform* pit = pitOf(dig.m_digGroup.get());
    ASSERT_TRUE(pit);
    const osg::BoundingBox b = pit->getChild(0)->asGeode()->getDrawable(1)->getBoundingBox();
    EXPECT_NEAR(b.zMin() + pit->getMatrix().getTrans().z(), 2.0, 1e-5); // 7 - 5
    dig.ExitInstance();
    viewer()->getRoot()->removeChild(dig.m_digGroup.get());
    osgUnregisterCallback(recordUpcall);
}
