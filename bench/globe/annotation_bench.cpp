// Frame time of annotations: 10,000 draped line vertices and 1,000 places
// with text over the test relief, drawn by the earth layer (FeatureNode
// clamped to the terrain with its depth offset, PlaceNode with horizon
// culling), beside the same lines and labels drawn by plain OSG geometry
// (a line strip at the same world positions, osgText labels in screen-
// scaled AutoTransforms). Same map, same view, an 800 x 600 pbuffer, the
// pager idle; the average of the timed frames (viewer.frame() with the
// read-back of glFinish).
//
// usage: globe_annotation_bench [frames]
#include "benchview.h"

#include <earth/FeatureNode.h>
#include <earth/MapNode.h>
#include <earth/PlaceNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/AutoTransform>
#include <osg/CoordinateSystemNode>
#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/LineWidth>
#include <osg/Switch>
#include <osg/Geode>
#include <osgDB/DatabasePager>
#include <osgText/Text>
#include <osgViewer/Viewer>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace earth;

namespace {

const int kW = 800, kH = 600;
const int kLines = 10, kLineVertices = 1000, kPlaces = 1000;

osg::Vec3d world(double lon, double lat, double h)
{
    osg::EllipsoidModel em;
    osg::Vec3d p;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), h, p.x(), p.y(), p.z());
    return p;
}

double lineLon(int i) { return 104.0 + 12.0 * i / (kLineVertices - 1); }
double lineLat(int l, int i) { return 24.0 + 1.2 * l + 0.3 * std::sin(i * 0.05); }
double placeLon(int k) { return 103.0 + 14.0 * (k % 40) / 40.0; }
double placeLat(int k) { return 23.0 + 14.0 * (k / 40) / 25.0; }

struct Figures
{
    std::vector<double> frame, cull, draw;
    double drawables = 0, vertices = 0, lineStrips = 0, labels = 0;
    double median(const std::vector<double>& v) const
    {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0.0 : s[s.size() / 2];
    }
};

// Our annotations: clamped FeatureNode lines and PlaceNodes.
osg::Node* ourScene(MapNode* mapNode)
{
    const SpatialReference* srs = mapNode->getMapSRS();
    Symbology::Style line;
    line.getOrCreate<Symbology::LineSymbol>()->stroke()->color() = Symbology::Color::Yellow;
    line.getOrCreate<Symbology::LineSymbol>()->stroke()->width() = 2.0f;
    auto* alt = line.getOrCreate<Symbology::AltitudeSymbol>();
    alt->clamping() = Symbology::AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = Symbology::AltitudeSymbol::TECHNIQUE_DRAPE;
    Symbology::Style label;
    label.getOrCreate<Symbology::TextSymbol>()->size() = 14.0f;

    osg::ref_ptr<osg::Group> scene = new osg::Group();
    for (int l = 0; l < kLines; ++l) {
        osg::ref_ptr<Symbology::LineString> ls = new Symbology::LineString();
        for (int i = 0; i < kLineVertices; ++i)
            ls->push_back(osg::Vec3d(lineLon(i), lineLat(l, i), 0.0));
        Features::GeometryCompilerOptions options;
        options.maxGranularity() = 1.0; // the 1,000 vertices as given
        osg::ref_ptr<Annotation::FeatureNode> node =
            new Annotation::FeatureNode(new Features::Feature(ls.get(), srs, line), Symbology::Style(), options);
        node->setMapNode(mapNode);
        scene->addChild(node.get());
    }
    for (int k = 0; k < kPlaces; ++k)
        scene->addChild(new Annotation::PlaceNode(GeoPoint(srs, placeLon(k), placeLat(k), 100.0, ALTMODE_ABSOLUTE),
                                                  "P" + std::to_string(k), label));
    return scene.release();
}

// The same in plain OSG: line strips at the ground heights the clamped lines
// get (2 pixels wide, lighting off), and osgText labels in screen-scaled
// AutoTransforms with the labels' state (blended, depth ignored, last bin).
osg::Node* plainScene(MapNode* mapNode)
{
    osg::ref_ptr<osg::Group> scene = new osg::Group();
    for (int l = 0; l < kLines; ++l) {
        osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array();
        const osg::Vec3d origin = world(lineLon(0), lineLat(l, 0), 0.0);
        for (int i = 0; i < kLineVertices; ++i) {
            double h = 0.0;
            mapNode->getTerrainEngine()->getHeight(lineLon(i), lineLat(l, i), h);
            v->push_back(world(lineLon(i), lineLat(l, i), h + 50.0) - origin);
        }
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
        g->setVertexArray(v.get());
        osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array();
        c->push_back(osg::Vec4(1, 1, 0, 1));
        g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
        g->addPrimitiveSet(new osg::DrawArrays(GL_LINE_STRIP, 0, kLineVertices));
        osg::ref_ptr<osg::Geode> geode = new osg::Geode();
        geode->addDrawable(g.get());
        geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        geode->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(2.0f));
        osg::ref_ptr<osg::MatrixTransform> xf = new osg::MatrixTransform(osg::Matrixd::translate(origin));
        xf->addChild(geode.get());
        scene->addChild(xf.get());
    }
    for (int k = 0; k < kPlaces; ++k) {
        osg::ref_ptr<osgText::Text> text = new osgText::Text();
        text->setCharacterSize(14.0f);
        text->setAlignment(osgText::Text::LEFT_CENTER);
        text->setText("P" + std::to_string(k));
        osg::ref_ptr<osg::Geode> geode = new osg::Geode();
        geode->addDrawable(text.get());
        osg::StateSet* ss = geode->getOrCreateStateSet();
        ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
        ss->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0, 1, false));
        ss->setRenderBinDetails(9999, "DepthSortedBin");
        osg::ref_ptr<osg::AutoTransform> at = new osg::AutoTransform();
        at->setAutoRotateMode(osg::AutoTransform::ROTATE_TO_SCREEN);
        at->setAutoScaleToScreen(true);
        at->setPosition(world(placeLon(k), placeLat(k), 100.0));
        at->addChild(geode.get());
        scene->addChild(at.get());
    }
    return scene.release();
}

// Both scenes over one map in one view (same tiles, same context), shown in
// turn frame by frame so both see the same machine load; per-frame times.
bool timeFrames(const std::string& dir, int frames, Figures out[2])
{
    osg::ref_ptr<Map> map = new Map();
    TileSourceOptions image, dem;
    image.setDriver("gdal");
    image.url(dir + "/world_rgb.tif");
    dem.setDriver("gdal");
    dem.url(dir + "/dem.tif");
    map->addLayer(new ImageLayer("world", image));
    map->addLayer(new ElevationLayer("dem", dem));
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());

    osgViewer::Viewer viewer;
    if (!benchview::openPbuffer(viewer, kW, kH))
        return false;
    // both scenes lie inside the default near/far the terrain alone gives
    viewer.getCamera()->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    viewer.getCamera()->setViewMatrixAsLookAt(world(110.0, 22.0, 900000.0), world(110.0, 30.0, 0.0),
                                              osg::Vec3d(0, 0, 1));
    viewer.setSceneData(mapNode.get());
    viewer.realize();
    benchview::settle(viewer, mapNode.get()); // the terrain first: the plain lines take its heights

    osg::ref_ptr<osg::Switch> both = new osg::Switch();
    both->addChild(ourScene(mapNode.get()), true);
    both->addChild(plainScene(mapNode.get()), true);
    mapNode->addChild(both.get());
    benchview::settle(viewer, mapNode.get());
    osg::Stats* stats = viewer.getCamera()->getStats();
    stats->collectStats("scene", true);
    stats->collectStats("rendering", true);
    for (int i = 0; i < 2 * frames + 20; ++i) {
        const int which = (i + i / 2) % 2; // ours, plain, plain, ours, ...: each first as often
        both->setSingleChildOn(which);
        const auto start = std::chrono::steady_clock::now();
        viewer.frame(); // single-threaded: the frame returns after its draw
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i < 20)
            continue; // warm up: both scenes' objects reach the context
        const unsigned f = viewer.getFrameStamp()->getFrameNumber();
        Figures& fig = out[which];
        double cull = 0, draw = 0;
        stats->getAttribute(f, "Cull traversal time taken", cull);
        stats->getAttribute(f, "Draw traversal time taken", draw);
        fig.frame.push_back(ms);
        fig.cull.push_back(cull * 1000.0);
        fig.draw.push_back(draw * 1000.0);
        stats->getAttribute(f, "Visible number of drawables", fig.drawables);
        stats->getAttribute(f, "Visible vertex count", fig.vertices);
        stats->getAttribute(f, "Visible number of GL_LINE_STRIP", fig.lineStrips);
        stats->getAttribute(f, "Number of ordered leaves", fig.labels);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    const std::string dir = "/tmp/globe_annotation_bench";
    const std::string make = std::string(SOURCE_DIR) + "/platform/earth/tests/fixtures/make_fixtures.py";
    if (std::system(("rm -rf " + dir + " && /usr/bin/python3 " + make + " " + dir + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "cannot make the data with GDAL\n");
        return 1;
    }
    Figures fig[2];
    if (!timeFrames(dir, frames, fig)) {
        std::fprintf(stderr, "no pbuffer on DISPLAY\n");
        return 1;
    }
    std::printf("annotations: %d draped line vertices and %d places, %d x %d pbuffer, %d frames each, medians\n",
                kLines * kLineVertices, kPlaces, kW, kH, frames);
    const char* names[2] = {"earth layer", "plain OSG  "};
    for (int v = 0; v < 2; ++v)
        std::printf("  %s %.2f ms a frame (cull %.2f, draw %.2f); drawn: %.0f drawables, %.0f vertices, %.0f line "
                    "segments, %.0f sorted leaves\n",
                    names[v], fig[v].median(fig[v].frame), fig[v].median(fig[v].cull), fig[v].median(fig[v].draw),
                    fig[v].drawables, fig[v].vertices, fig[v].lineStrips, fig[v].labels);
    std::printf("  ratio       %.2f\n", fig[0].median(fig[0].frame) / fig[1].median(fig[1].frame));
    return 0;
}
