// Four threads, as the database pager's, load the same sixteen leaf tiles at
// once while the frame loop walks the kinds' tile lists: the records are
// loaded once per kind, every tile holds the same segments, and the lists
// and the record pool stay whole.
#include "pipefixture.h"

#include "Handlers.h"
#include "PipeTileLines.h"
#include "PipeTiles.h"

#include <osg/MatrixTransform>
#include <osg/PagedLOD>
#include <osgDB/ReadFile>

#include <atomic>
#include <thread>

using namespace pipetest;

namespace {
// The parts a tile names: its transforms and the segments of its merged
// geometries.
size_t countParts(osg::Node* node)
{
    struct Count : osg::NodeVisitor
    {
        Count() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
        void apply(osg::MatrixTransform& mt) override
        {
            ++n;
            traverse(mt);
        }
        void apply(osg::Geode& geode) override
        {
            for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
                if (const ductnet::PipeTileLines* lines = ductnet::PipeTileLines::of(geode.getDrawable(i)))
                    n += lines->records.size();
        }
        size_t n = 0;
    } c;
    node->accept(c);
    return c.n;
}
} // namespace

TEST(PipeThreads, FourLoadersSixteenTiles)
{
    fixture();
    std::vector<std::string> messages;
    ductnet::setPipeReporter([&messages](const std::string& t) { messages.push_back(t); });
    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    control.linkKinds();
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setPluginStringData("srs", "EPSG:32649");
    options->setPluginStringData("extent", kExtent);
    osg::ref_ptr<osg::Node> graph = osgDB::readRefNodeFile("net.pipe_qmv", options.get());
    ASSERT_TRUE(graph.valid());
    const std::string uid = std::to_string(dynamic_cast<CQMVPipeGraph*>(graph.get())->uid());

    // The sixteen leaves of the south-west quarter, each read by every thread.
    std::vector<std::string> names;
    for (int x = 0; x < 4; ++x)
        for (int y = 4; y < 8; ++y)
            names.push_back(CQMVPipeGraph::tileName(std::stoul(uid), 3, unsigned(x), unsigned(y)));
    std::vector<std::vector<size_t>> counts(4, std::vector<size_t>(names.size(), 0));
    std::vector<std::vector<osg::ref_ptr<osg::Node>>> kept(4);
    std::atomic<int> ready{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> loaders;
    for (int t = 0; t < 4; ++t)
        loaders.emplace_back([&, t] {
            ++ready;
            while (ready < 4) {
            }
            for (size_t i = 0; i < names.size(); ++i) {
                osg::ref_ptr<osg::Node> tile = osgDB::readRefNodeFile(names[(i + size_t(t) * 4) % names.size()]);
                if (tile.valid()) {
                    // below the leaf's own transform
                    counts[size_t(t)][(i + size_t(t) * 4) % names.size()] =
                        countParts(tile->asGroup()->getChild(0));
                    if (i % 2)
                        kept[size_t(t)].push_back(tile); // the others are paged out at once
                }
            }
        });
    // The frame loop meanwhile: layer switches and the flow display walk and
    // prune the same tile lists.
    CXPipeLayerHandler layers;
    CXPipeLineShowDirHandler show;
    CXPipeLineCancelDirHandler cancel;
    std::thread frames([&] {
        for (int i = 0; !done || i < 20; ++i) {
            layers.OnMessage(i % 2 ? "LayerVisible:给水管线,给水管线,1" : "LayerVisible:给水管线,给水管线,0");
            (i % 2 ? static_cast<CXCommandHandler&>(show) : cancel).InitInstance();
        }
    });
    for (std::thread& t : loaders)
        t.join();
    done = true;
    frames.join();

    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(counts[size_t(t)], counts[0]);
    size_t total = 0;
    for (size_t n : counts[0])
        total += n;
    // Three water segments and one drainage box per leaf, the specials of
    // tile (0, 7) besides (the vertical and the duplicate twice).
    EXPECT_EQ(total, 16u * 4u + 3u);
    // Only the rain water kind, whose tables do not join, is told of (once,
    // on this thread).
    suitetest::waitUntil([&] { return !messages.empty(); }, 5000);
    suitetest::spin(50);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("管线表无法读取：ZNWK_YSLine：", 0), 0u) << messages[0];
    layers.OnMessage("LayerVisible:给水管线,给水管线,1");
    ductnet::setPipeReporter(nullptr);
}

// A kind's point features have the kind's colour from the start, so that
// the tiles, built on several threads at once, only read it.
TEST(PipeThreads, PointFeaturesHaveTheirKindsColourBeforeAnyTile)
{
    fixture();
    CXPipeLineCtrl::instance().linkKinds();
    osg::ref_ptr<DBPipe> hydrogen = CXPipeLineCtrl::instance().findPipe("工业氢气管线");
    ASSERT_TRUE(hydrogen.valid());
    DBPoint* tee = hydrogen->findPointKind("三通");
    ASSERT_NE(tee, nullptr);
    EXPECT_EQ(tee->getColor(), osg::Vec4d(1.0, 0.0, 197 / 255.0, 1.0));
}

// Without "pipe.xml" every loader meets the configuration error: it is told
// once, on the application's thread, whichever thread met it first.
TEST(PipeThreads, ConfigurationErrorToldOnceOnTheGuiThread)
{
    fixture();
    const QString empty = suitetest::freshDir("noconfig");
    QDir::setCurrent(empty);
    ductnet::forgetPipeErrors();
    std::vector<std::string> messages;
    std::vector<bool> onMain;
    const std::thread::id main = std::this_thread::get_id();
    ductnet::setPipeReporter([&](const std::string& t) {
        messages.push_back(t);
        onMain.push_back(std::this_thread::get_id() == main);
    });
    std::vector<std::thread> loaders;
    for (const char* key : {"water", "wushui", "power", "yuwu"})
        loaders.emplace_back([key] {
            osg::ref_ptr<DBPipe> pipe = kind(key);
            for (int i = 0; i < 4; ++i)
                pipe->getLines();
        });
    for (std::thread& t : loaders)
        t.join();
    EXPECT_TRUE(messages.empty()); // not on the loaders' threads
    suitetest::waitUntil([&] { return !messages.empty(); }, 5000);
    suitetest::spin(50);
    EXPECT_EQ(messages, std::vector<std::string>{ductnet::kConfigMissing});
    EXPECT_EQ(onMain, std::vector<bool>{true});
    ductnet::setPipeReporter(nullptr);
    QDir::setCurrent(fixture().dir);
}
