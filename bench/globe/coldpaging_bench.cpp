// Paging from cold in the viewer: tiles made ready per second, from the first
// frame until the terrain's loader and the pager are idle, at a fixed view
// 150 km above the fine image of the layer-change benchmark (levels to 9),
// beside the layers' own production rate: every tile that view ended with,
// made again by the same layers (mesh heights and images) on one thread,
// with no viewer.
//
// usage: globe_coldpaging_bench [pager threads ...]   (one run per count;
//        default: one thread, then the globe viewer's CXViewer::kPagerThreads)
#include "benchview.h"

#include <globe/CXViewer.h>

#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/DisplaySettings>
#include <osg/NodeVisitor>
#include <osgDB/DatabasePager>
#include <osgViewer/Viewer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

osg::ref_ptr<earth::Map> makeMap(const std::string& dir)
{
    earth::TileSourceOptions image, fine, dem;
    image.setDriver("mbtiles");
    image.url(dir + "/image.mbtiles");
    fine.setDriver("gdal");
    fine.url(dir + "/fine.tif");
    dem.setDriver("mbtiles");
    dem.url(dir + "/dem.mbtiles");
    osg::ref_ptr<earth::Map> map = new earth::Map();
    map->addLayer(new earth::ImageLayer("baseImage", image));
    map->addLayer(new earth::ImageLayer("fine", fine));
    map->addLayer(new earth::ElevationLayer("GlobeHeightfield", dem));
    return map;
}

// The tiles in the scene, by the "lod/x/y" names the engine gives them.
struct TileNames : osg::NodeVisitor
{
    TileNames() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Node& n) override
    {
        unsigned lod, x, y;
        char tail;
        if (std::sscanf(n.getName().c_str(), "%u/%u/%u%c", &lod, &x, &y, &tail) == 3)
            keys.insert({lod, x, y});
        traverse(n);
    }
    std::set<std::tuple<unsigned, unsigned, unsigned>> keys;
};

struct Run
{
    unsigned tiles = 0;
    double seconds = 0;
    std::set<std::tuple<unsigned, unsigned, unsigned>> keys;
};

Run fromCold(const std::string& dir, int pagerThreads)
{
    osg::DisplaySettings::instance()->setNumOfDatabaseThreadsHint(pagerThreads);
    osg::DisplaySettings::instance()->setNumOfHttpDatabaseThreadsHint(0);
    osg::ref_ptr<earth::Map> map = makeMap(dir);
    osg::ref_ptr<earth::MapNode> mapNode = new earth::MapNode(map.get());
    osgViewer::Viewer viewer;
    if (!benchview::openPbuffer(viewer, 800, 600)) {
        std::fprintf(stderr, "no pbuffer on DISPLAY\n");
        std::exit(1);
    }
    osg::EllipsoidModel em;
    osg::Vec3d eye;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(30.0), osg::DegreesToRadians(110.0), 150000.0, eye.x(),
                                 eye.y(), eye.z());
    viewer.getCamera()->setViewMatrixAsLookAt(eye, osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    viewer.setSceneData(mapNode.get());
    viewer.realize();
    const unsigned before = mapNode->getTerrainEngine()->getNumTilesCreated();
    const Clock::time_point start = Clock::now();
    benchview::settle(viewer, mapNode.get());
    Run r;
    r.seconds = since(start);
    r.tiles = mapNode->getTerrainEngine()->getNumTilesCreated() - before;
    TileNames names;
    mapNode->accept(names);
    r.keys = names.keys;
    return r;
}

// The layers' own rate: each tile's heights and images made again, one thread.
double productionRate(const std::string& dir, const std::set<std::tuple<unsigned, unsigned, unsigned>>& keys)
{
    osg::ref_ptr<earth::Map> map = makeMap(dir);
    osg::ref_ptr<earth::MapNode> mapNode = new earth::MapNode(map.get()); // opens the layers
    earth::ImageLayerVector images;
    map->getImageLayers(images);
    earth::ElevationLayerVector heights;
    map->getElevationLayers(heights);
    const Clock::time_point start = Clock::now();
    for (const auto& k : keys) {
        const earth::TileKey key(std::get<0>(k), std::get<1>(k), std::get<2>(k), map->getProfile());
        for (const auto& h : heights)
            h->createHeightField(key);
        for (const auto& i : images)
            i->createImage(key);
    }
    return keys.size() / since(start);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = "/tmp/globe_coldpaging_bench";
    const std::string make = std::string(SOURCE_DIR) + "/platform/earth/tests/fixtures/make_fixtures.py";
    const std::string fine = std::string(SOURCE_DIR) + "/bench/globe/make_fine_image.py";
    if (std::system(("rm -rf " + dir + " && /usr/bin/python3 " + make + " " + dir + " >/dev/null 2>&1").c_str()) != 0 ||
        std::system(("/usr/bin/python3 " + fine + " " + dir + "/fine.tif").c_str()) != 0) {
        std::fprintf(stderr, "cannot make the data with GDAL\n");
        return 1;
    }
    std::printf("paging from cold, 800 x 600 pbuffer, 150 km above 110E 30N, frames unpaced\n");
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = {1, CXViewer::kPagerThreads};
    for (const int threads : counts) {
        const Run run = fromCold(dir, threads);
        const double ours = run.tiles / run.seconds;
        const double peer = productionRate(dir, run.keys);
        std::printf("  pager threads %d: %u tiles ready in %.2f s = %.1f tiles/s; the layers' own rate over the "
                    "%zu tiles shown %.1f tiles/s; ratio %.2f\n",
                    threads, run.tiles, run.seconds, ours, run.keys.size(), peer, ours / peer);
    }
    return 0;
}
