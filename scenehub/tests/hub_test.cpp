// The hub's services without a viewer: the text splitter, the callback
// list, the current handler's InitInstance/ExitInstance, handlers that go,
// ground heights asked from several threads, and the paged-model callback.
#include <scenehub/CommandHandler.h>
#include <scenehub/SRSTransUpdateCallback.h>

#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/SpatialReference.h>

#include <osg/Geode>
#include <osg/PagedLOD>
#include <osg/ShapeDrawable>
#include <osg/ValueObject>
#include <osgDB/Options>
#include <osgUtil/UpdateVisitor>

#include <gtest/gtest.h>

#include "testsupport.h"

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_log;

void first(const char* command, const char* argument, void* object)
{
    g_log.push_back(std::string("1 ") + command + " " + argument + (object ? " *" : " -"));
}

void second(const char* command, const char*, void*)
{
    g_log.push_back(std::string("2 ") + command);
}

class Logged : public CXCommandHandler
{
public:
    explicit Logged(std::string tag) : m_tag(std::move(tag)) {}
    void OnMessage(std::string text) override { g_log.push_back(m_tag + " " + text); }
    void InitInstance() override { g_log.push_back(m_tag + " init"); }
    void ExitInstance() override { g_log.push_back(m_tag + " exit"); }

private:
    std::string m_tag;
};

void framePass()
{
    std::thread frame([] { Scenehub::serve(); });
    frame.join();
}

osgDB::Options* optionsOf(osg::PagedLOD* node)
{
    return dynamic_cast<osgDB::Options*>(node->getDatabaseOptions());
}

double plane(double lon, double lat)
{
    return 100.0 * (lon - 100.0) + 50.0 * (lat - 20.0);
}

} // namespace

TEST(SceneHub, SplitStrKeepsEveryPiece)
{
    struct Case
    {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", ",", {""}},          {"a", ",", {"a"}},         {"a,b", ",", {"a", "b"}},
        {"a,,b", ",", {"a", "", "b"}}, {"a,", ",", {"a", ""}}, {",a", ",", {"", "a"}},
        {"1,2,", ",", {"1", "2", ""}}, {"a::b", "::", {"a", "b"}}, {"600X400", "X", {"600", "400"}},
        {"DN300", "X", {"DN300"}}, {"ab", "", {"ab"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scenehub::splitStr(c.text, c.separator), c.pieces) << '"' << c.text << '"';
}

TEST(SceneHub, RequestsReachEveryCallbackInOrder)
{
    g_log.clear();
    int object = 0;
    g_playerManager.OnCallback("a", "x", &object);
    g_playerManager.OnCallback("动画管理", ""); // two arguments: no object
    osgRegisterCallback(&first);
    osgRegisterCallback(&second);
    osgRegisterCallback(&first); // once in the list
    framePass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"1 a x *", "2 a", "1 动画管理  -", "2 动画管理"}));

    g_log.clear();
    osgUnregisterCallback(&first);
    g_playerManager.OnCallback("b", "");
    framePass();
    EXPECT_EQ(g_log, std::vector<std::string>{"2 b"});
    osgUnregisterCallback(&second);
    g_playerManager.OnCallback("c", ""); // waits for a callback
    framePass();
    EXPECT_EQ(g_playerManager.pending(), 1u);
    osgRegisterCallback(&second);
    framePass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"2 b", "2 c"}));
    osgUnregisterCallback(&second);
}

TEST(SceneHub, CmdRunsExitThenInitAlsoForTheCurrentHandler)
{
    osg::ref_ptr<Logged> a = new Logged("A"), b = new Logged("B");
    DynamicClass("甲", a.get());
    DynamicClass token("乙", b.get());
    g_log.clear();
    osgCmd("甲");
    osgPush("p1");
    osgCmd("甲"); // the current one again
    osgCmd("乙");
    osgCmd("nobody"); // changes nothing
    osgPush("p2");
    EXPECT_TRUE(g_log.empty()); // nothing before the frame pass
    framePass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"A init", "A p1", "B p1", "A exit", "A init", "A exit", "B init",
                                                "A p2", "B p2"}));

    // A handler that goes leaves the hub: no more texts, and it is no
    // longer current (the next osgCmd runs no ExitInstance on it).
    b = nullptr;
    g_log.clear();
    osgPush("p3");
    osgCmd("乙");
    osgCmd("甲");
    framePass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"A p3", "A init"}));
    a = nullptr;
}

TEST(SceneHub, GroundHeightsFromSeveralThreads)
{
    const QString data = suitetest::demoData();
    ASSERT_FALSE(data.isEmpty());
    osg::ref_ptr<earth::Map> map = new earth::Map();
    earth::TileSourceOptions dem;
    dem.setDriver("gdal");
    dem.url(data.toStdString() + "/fixtures/dem.tif");
    map->addLayer(new earth::ElevationLayer("dem", dem));
    EXPECT_EQ(g_playerManager.getHeight(110, 30), 0.0); // no map yet
    g_playerManager.setHeightMap(map.get());
    EXPECT_NEAR(g_playerManager.getHeight(110, 30), plane(110, 30), 0.5); // the map's own system
    EXPECT_EQ(g_playerManager.getHeight(10, 10), 0.0);                   // no data there

    // Points given in UTM zone 49 north, as a pipe database has them.
    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    ASSERT_TRUE(utm.valid());
    const earth::SpatialReference* wgs84 = utm->getGeographicSRS();
    g_playerManager.setHeightSRS(utm.get());
    struct Point
    {
        double x, y, expected;
    };
    std::vector<Point> points;
    for (int i = 0; i < 40; ++i) {
        const double lon = 108.5 + 0.125 * i, lat = 21.0 + 0.45 * i;
        osg::Vec3d xy;
        ASSERT_TRUE(wgs84->transform(osg::Vec3d(lon, lat, 0), utm.get(), xy));
        points.push_back({xy.x(), xy.y(), plane(lon, lat)});
    }
    // Three threads ask (as the pager's threads do) while the hub takes the
    // map away and gives it back (as a host that shuts down and starts
    // again): every answer is the ground height or 0.
    std::atomic<bool> done{false};
    std::vector<int> heights(3, 0), zeros(3, 0), wrong(3, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = size_t(t); !done || heights[size_t(t)] < 50; ++i) {
                const Point& p = points[(i * 7) % points.size()];
                const double h = g_playerManager.getHeight(p.x, p.y);
                ++(h == 0.0 ? zeros : std::abs(h - p.expected) <= 0.5 ? heights : wrong)[size_t(t)];
            }
        });
    for (int i = 0; i < 300; ++i) {
        g_playerManager.setHeightMap(i % 2 ? map.get() : nullptr);
        std::this_thread::yield();
    }
    g_playerManager.setHeightMap(map.get());
    done = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(3, 0));
    g_playerManager.setHeightSRS(nullptr);
    g_playerManager.setHeightMap(nullptr);
}

TEST(SceneHub, PagedModelsMoveOnceOntoTheGlobe)
{
    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    ASSERT_TRUE(utm.valid());
    auto pagedAt = [](const osg::Vec3& centre) {
        osg::ref_ptr<osg::PagedLOD> paged = new osg::PagedLOD();
        osg::ref_ptr<osg::Geode> geode = new osg::Geode();
        geode->addDrawable(new osg::ShapeDrawable(new osg::Box(centre, 10.0f)));
        paged->addChild(geode.get(), 0.0f, 1e7f);
        return paged;
    };
    const osg::Vec3d offset(500000.0, 3300000.0, 0.0);
    osg::ref_ptr<osg::PagedLOD> fresh = pagedAt(osg::Vec3(100, 200, 0));
    osg::ref_ptr<osg::PagedLOD> withOptions = pagedAt(osg::Vec3(-100, 50, 0));
    osg::ref_ptr<osgDB::Options> ownOptions = new osgDB::Options();
    withOptions->setDatabaseOptions(ownOptions.get());
    osg::ref_ptr<osg::Group> inner = new osg::Group();
    inner->addChild(withOptions.get());
    osg::ref_ptr<osg::Group> root = new osg::Group();
    root->addChild(fresh.get());
    root->addChild(inner.get());
    osg::ref_ptr<SRSTransUpdateCallback> callback = new SRSTransUpdateCallback(utm.get(), offset);
    root->setUpdateCallback(callback.get());

    osgUtil::UpdateVisitor update;
    root->accept(update); // the callback spreads and converts in one traversal
    auto expected = [&](const osg::Vec3d& local) {
        osg::Vec3d world;
        EXPECT_TRUE(utm->transform(local + offset, utm->getECEF(), world));
        return osg::Vec3(world);
    };
    EXPECT_EQ(inner->getUpdateCallback(), callback.get());
    int done = 0;
    for (osg::PagedLOD* p : {fresh.get(), withOptions.get()}) {
        EXPECT_TRUE(p->getUserValue("L", done) && done == 1);
        EXPECT_EQ(p->getCenter(), p->getInitialBound().center());
    }
    EXPECT_LT((fresh->getCenter() - expected(osg::Vec3d(100, 200, 0))).length(), 1.0f);
    EXPECT_LT((withOptions->getCenter() - expected(osg::Vec3d(-100, 50, 0))).length(), 1.0f);
    EXPECT_NEAR(fresh->getCenter().length(), 6.37e6, 3e4);
    ASSERT_NE(optionsOf(fresh.get()), nullptr);
    EXPECT_EQ(optionsOf(fresh.get())->getPluginData("srs"), utm.get());
    const void* kept = optionsOf(fresh.get())->getPluginData("offset");
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, &callback->m_offset); // the options' own copy
    EXPECT_EQ(*static_cast<const osg::Vec3d*>(kept), offset);
    EXPECT_EQ(withOptions->getDatabaseOptions(), ownOptions.get()); // its own options stay

    // Twice over the same nodes moves nothing twice.
    const osg::Vec3 once = fresh->getCenter();
    root->accept(update);
    EXPECT_EQ(fresh->getCenter(), once);
    SetPageLodVisitor again(utm.get(), offset);
    root->accept(again);
    EXPECT_EQ(fresh->getCenter(), once);

    // The visitor converts a fresh subgraph in one pass.
    osg::ref_ptr<osg::PagedLOD> other = pagedAt(osg::Vec3(100, 200, 0));
    SetPageLodVisitor visitor(utm.get(), offset);
    other->accept(visitor);
    EXPECT_LT((other->getCenter() - once).length(), 1.0f);
    // The options' offset outlives the visitor that made them.
    osg::ref_ptr<osg::PagedLOD> later = pagedAt(osg::Vec3(0, 0, 0));
    {
        SetPageLodVisitor gone(utm.get(), offset);
        later->accept(gone);
        gone.m_offset = osg::Vec3d(); // a later change does not reach loaded options
    }
    EXPECT_EQ(*static_cast<const osg::Vec3d*>(optionsOf(later.get())->getPluginData("offset")), offset);
}
