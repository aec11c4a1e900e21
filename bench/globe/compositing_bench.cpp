// Frame time of layer compositing: the earth layer's terrain with three
// image layers (the world picture from a GeoTIFF and from MBTiles, and an
// opaque overlay on top) over the test heights, beside the same tile meshes
// drawn once in plain OSG with the top layer's texture of each tile (fixed
// function, one texture unit, lighting off). Same view (a 1024 x 768
// pbuffer looking obliquely over the relief), same tiles and textures,
// the pager idle; the two are drawn in turn, frame by frame (ours, plain,
// plain, ours...), so both see the same context and machine load. Prints
// the medians of the frame (viewer.frame(), single-threaded: it returns
// after the draw) and draw times, the tiles drawn and the ratio.
//
// usage: globe_compositing_bench [frames] [frame.ppm|-] [width height]
// (with a file name, the last frame of ours is written there as a binary
// PPM, so that two builds' frames can be compared pixel by pixel; the view
// is 1024 x 768 unless given)
#include "benchtime.h"
#include "benchview.h"

#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/Switch>
#include <osg/Texture2D>
#include <osgDB/DatabasePager>
#include <osgUtil/RenderStage>
#include <osgUtil/SceneView>
#include <osgViewer/Renderer>
#include <osgViewer/Viewer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace earth;

namespace {

int kW = 1024, kH = 768;

osg::Vec3d world(double lon, double lat, double h)
{
    osg::EllipsoidModel em;
    osg::Vec3d p;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), h, p.x(), p.y(), p.z());
    return p;
}

TileSourceOptions source(const std::string& driver, const std::string& file)
{
    TileSourceOptions o;
    o.setDriver(driver);
    o.url(file);
    return o;
}

// The tile meshes the last frame drew (the render leaves of the view's
// cull), as plain OSG: each mesh (its arrays shared) in its model
// transform, with the tile's texture on the given unit moved to unit 0.
osg::Group* plainTiles(osgViewer::Viewer& viewer, int unit, int& tiles)
{
    osg::ref_ptr<osg::Group> scene = new osg::Group();
    auto* renderer = dynamic_cast<osgViewer::Renderer*>(viewer.getCamera()->getRenderer());
    if (!renderer || !renderer->getSceneView(0))
        return scene.release();
    const osg::Matrixd toWorld = osg::Matrixd::inverse(viewer.getCamera()->getViewMatrix());
    std::vector<osgUtil::RenderBin*> bins{renderer->getSceneView(0)->getRenderStage()};
    while (!bins.empty()) {
        osgUtil::RenderBin* bin = bins.back();
        bins.pop_back();
        for (auto& nested : bin->getRenderBinList())
            bins.push_back(nested.second.get());
        for (osgUtil::StateGraph* graph : bin->getStateGraphList())
            for (const auto& leaf : graph->_leaves) {
                const osg::Geometry* surface = leaf->getDrawable() ? leaf->getDrawable()->asGeometry() : nullptr;
                const osg::Node* geode = surface && surface->getNumParents() ? surface->getParent(0) : nullptr;
                const osg::Node* tile = geode && geode->getNumParents() ? geode->getParent(0) : nullptr;
                const osg::StateSet* ss = tile ? tile->getStateSet() : nullptr;
                auto* texture = ss ? dynamic_cast<osg::Texture2D*>(const_cast<osg::StateAttribute*>(
                                         ss->getTextureAttribute(unit, osg::StateAttribute::TEXTURE)))
                                   : nullptr;
                if (!texture || !leaf->_modelview.valid())
                    continue;
                osg::ref_ptr<osg::Geometry> g = new osg::Geometry(*surface, osg::CopyOp::SHALLOW_COPY);
                const osg::Vec4 one(1, 1, 1, 1);
                g->setColorArray(new osg::Vec4Array(1, &one), osg::Array::BIND_OVERALL);
                osg::ref_ptr<osg::Geode> copy = new osg::Geode();
                copy->addDrawable(g.get());
                osg::StateSet* own = copy->getOrCreateStateSet();
                own->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
                own->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
                own->setMode(GL_CULL_FACE, osg::StateAttribute::ON);
                scene->addChild(new osg::MatrixTransform(*leaf->_modelview * toWorld));
                scene->getChild(scene->getNumChildren() - 1)->asGroup()->addChild(copy.get());
                ++tiles;
            }
    }
    return scene.release();
}

struct Figures
{
    std::vector<double> frame, draw;
};

// The view's colour buffer as a binary PPM, top row first.
bool writeFrame(osgViewer::Viewer& viewer, const std::string& file)
{
    osg::ref_ptr<osg::Image> image = new osg::Image();
    viewer.getCamera()->getGraphicsContext()->makeCurrent();
    image->readPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    for (int r = kH - 1; r >= 0; --r)
        std::fwrite(image->data(0, r), 1, 3 * kW, f);
    return std::fclose(f) == 0;
}

bool timeFrames(const std::string& dir, int frames, Figures out[2], int& tiles, const std::string& frameFile,
                double& fadeMs)
{
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("world", source("gdal", dir + "/world_rgb.tif")));
    map->addLayer(new ImageLayer("world tiles", source("mbtiles", dir + "/image.mbtiles")));
    osg::ref_ptr<ImageLayer> top = new ImageLayer("overlay", source("gdal", dir + "/overlay.tif"));
    map->addLayer(top.get());
    map->addLayer(new ElevationLayer("dem", source("gdal", dir + "/dem.tif")));
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());

    osgViewer::Viewer viewer;
    if (!benchview::openPbuffer(viewer, kW, kH))
        return false;
    viewer.getCamera()->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    viewer.getCamera()->setViewMatrixAsLookAt(world(110.0, 24.0, 400000.0), world(110.0, 31.0, 0.0),
                                              osg::Vec3d(0, 0, 1));
    osg::ref_ptr<osg::Switch> both = new osg::Switch();
    both->addChild(mapNode.get(), true);
    viewer.setSceneData(both.get());
    viewer.realize();
    benchview::settle(viewer, mapNode.get());

    viewer.frame();
    both->addChild(plainTiles(viewer, mapNode->getTerrainEngine()->getTextureUnit(top.get()), tiles), false);

    osg::Stats* stats = viewer.getCamera()->getStats();
    stats->collectStats("scene", true);
    stats->collectStats("rendering", true);
    for (int i = 0; i < 2 * frames + 20; ++i) {
        const int which = (i + i / 2) % 2; // ours, plain, plain, ours, ...: each first as often
        both->setSingleChildOn(which);
        const auto start = std::chrono::steady_clock::now();
        viewer.frame();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i < 20)
            continue; // warm up: both scenes' objects reach the context
        const unsigned f = viewer.getFrameStamp()->getFrameNumber();
        Figures& fig = out[which];
        double draw = 0;
        stats->getAttribute(f, "Draw traversal time taken", draw);
        fig.frame.push_back(ms);
        fig.draw.push_back(draw * 1000.0);
    }
    // fading a layer: the first frame after the change (the tiles' textures made again)
    both->setSingleChildOn(0);
    viewer.frame();
    top->setOpacity(0.5f);
    const auto fadeStart = std::chrono::steady_clock::now();
    viewer.frame();
    fadeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fadeStart).count();
    top->setOpacity(1.0f);
    viewer.frame();
    if (!frameFile.empty()) {
        viewer.frame();
        if (!writeFrame(viewer, frameFile))
            std::fprintf(stderr, "cannot write %s\n", frameFile.c_str());
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
    const std::string dir = "/tmp/globe_compositing_bench";
    const std::string make = std::string(SOURCE_DIR) + "/platform/earth/tests/fixtures/make_fixtures.py";
    if (std::system(("rm -rf " + dir + " && /usr/bin/python3 " + make + " " + dir + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "cannot make the data with GDAL\n");
        return 1;
    }
    Figures fig[2];
    int tiles = 0;
    if (argc > 4) {
        kW = std::max(64, std::atoi(argv[3]));
        kH = std::max(64, std::atoi(argv[4]));
    }
    const std::string frameFile = argc > 2 && std::string(argv[2]) != "-" ? argv[2] : "";
    double fadeMs = 0;
    if (!timeFrames(dir, frames, fig, tiles, frameFile, fadeMs)) {
        std::fprintf(stderr, "no pbuffer on DISPLAY\n");
        return 1;
    }
    const double ours = benchtime::median(fig[0].frame), plain = benchtime::median(fig[1].frame);
    std::printf("layer compositing: 3 image layers over heights, %d x %d pbuffer, %d tiles, %d frames each, medians\n",
                kW, kH, tiles, frames);
    std::printf("  earth layer terrain (one pass):     %8.2f ms/frame  (draw traversal %7.2f ms)\n", ours,
                benchtime::median(fig[0].draw));
    std::printf("  plain OSG, same meshes, 1 texture:  %8.2f ms/frame  (draw traversal %7.2f ms)\n", plain,
                benchtime::median(fig[1].draw));
    std::printf("  ratio ours / plain:                 %8.2f\n", plain > 0 ? ours / plain : 0.0);
    std::printf("  first frame after a layer's opacity changes: %.2f ms\n", fadeMs);
    return 0;
}
