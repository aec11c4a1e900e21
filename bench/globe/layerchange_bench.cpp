// Layer add/remove while flying: how many frames the view needs, after an
// image layer is added and later removed, to be back at the resolution a
// flight without the change has at the same frame, and to show (or stop
// showing) the layer under the view centre.
//
// Two flights over the same path in a pbuffer, paced at 60 frames a second:
// a reference flight without changes and a flight that adds an opaque green
// layer at one frame and removes it at another. Each frame records the level
// of the finest loaded terrain tile under the view centre (tiles are named
// "lod/x/y") and the centre pixel. The map: the world picture and heights of
// the earth layer's test data (MBTiles), and a fine image over the flight
// (280 m pixels, bench/globe/make_fine_image.py) that lets tiles page to
// level 9.
//
// usage: globe_layerchange_bench [frames between the changes]
#include <earth/MapNode.h>

#include <osg/CoordinateSystemNode>
#include <osg/DisplaySettings>
#include <osgDB/DatabasePager>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/Viewer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kSize = 512;
const int kSettle = 300;  // frames of flight before the first change
const int kHold = 60;     // frames the view must stay caught up
const double kFrameSeconds = 1.0 / 60.0;

struct Flight
{
    std::vector<int> lod;     // finest tile level under the centre, -1 on none
    std::vector<bool> green;  // the centre pixel shows the added layer
};

osg::Vec3d world(double lon, double lat, double height)
{
    osg::EllipsoidModel em;
    osg::Vec3d p;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), height, p.x(), p.y(), p.z());
    return p;
}

// Back and forth over the dem, 150 km up, looking down.
osg::Vec3d eyeAt(int frame)
{
    const double lon = 110.0 + 8.0 * std::sin(2.0 * M_PI * frame / 2000.0);
    return world(lon, 30.0, 150000.0);
}

int centreLevel(osg::Node* scene, const osg::Vec3d& eye)
{
    osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi = new osgUtil::LineSegmentIntersector(eye, osg::Vec3d(0, 0, 0));
    osgUtil::IntersectionVisitor iv(lsi.get());
    iv.setReferenceEyePoint(eye);
    scene->accept(iv);
    if (!lsi->containsIntersections())
        return -1;
    int level = -1;
    for (osg::Node* n : lsi->getFirstIntersection().nodePath) {
        unsigned lod, x, y;
        char tail;
        if (std::sscanf(n->getName().c_str(), "%u/%u/%u%c", &lod, &x, &y, &tail) == 3)
            level = static_cast<int>(lod);
    }
    return level;
}

Flight fly(const std::string& dir, int frames, int addAt, int removeAt)
{
    earth::TileSourceOptions image, fine, dem, overlay;
    image.setDriver("mbtiles");
    image.url(dir + "/image.mbtiles");
    fine.setDriver("gdal");
    fine.url(dir + "/fine.tif");
    dem.setDriver("mbtiles");
    dem.url(dir + "/dem.mbtiles");
    overlay.setDriver("gdal");
    overlay.url(dir + "/green.tif");
    osg::ref_ptr<earth::Map> map = new earth::Map();
    map->addLayer(new earth::ImageLayer("baseImage", image));
    map->addLayer(new earth::ImageLayer("fine", fine));
    map->addLayer(new earth::ElevationLayer("GlobeHeightfield", dem));
    osg::ref_ptr<earth::ImageLayer> green = new earth::ImageLayer("green", overlay);
    osg::ref_ptr<earth::MapNode> mapNode = new earth::MapNode(map.get());

    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits();
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->width = kSize;
    traits->height = kSize;
    traits->pbuffer = true;
    traits->doubleBuffer = false;
    traits->alpha = 8;
    traits->depth = 24;
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!gc.valid()) {
        std::fprintf(stderr, "no pbuffer on DISPLAY\n");
        std::exit(1);
    }
    osgViewer::Viewer viewer;
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    osg::Camera* camera = viewer.getCamera();
    camera->setGraphicsContext(gc.get());
    camera->setViewport(0, 0, kSize, kSize);
    camera->setDrawBuffer(GL_FRONT);
    camera->setReadBuffer(GL_FRONT);
    camera->setClearColor(osg::Vec4(0, 0, 0, 1));
    camera->setProjectionMatrixAsPerspective(30.0, 1.0, 1000.0, 1e8);
    osg::ref_ptr<osg::Image> picture = new osg::Image();
    picture->allocateImage(kSize, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    camera->attach(osg::Camera::COLOR_BUFFER, picture.get());
    viewer.setSceneData(mapNode.get());
    viewer.realize();

    Flight out;
    auto next = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        if (f == addAt)
            map->addLayer(green.get());
        if (f == removeAt)
            map->removeLayer(green.get());
        const osg::Vec3d eye = eyeAt(f);
        camera->setViewMatrixAsLookAt(eye, osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
        viewer.frame();
        out.lod.push_back(centreLevel(mapNode.get(), eye));
        const unsigned char* c = picture->data(kSize / 2, kSize / 2);
        out.green.push_back(c[1] > 150 && c[0] < 100 && c[2] < 100);
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kFrameSeconds));
        std::this_thread::sleep_until(next);
    }
    return out;
}

// Frames from a change until the flight stays at least as fine as the
// reference for kHold frames; -1 when it never does before `end`.
int framesToCatchUp(const Flight& ref, const Flight& run, int from, int end)
{
    for (int f = from; f + kHold <= end; ++f) {
        bool held = true;
        for (int g = f; g < f + kHold && held; ++g)
            held = run.lod[g] >= ref.lod[g];
        if (held)
            return f - from;
    }
    return -1;
}

// Frames from a change until the centre pixel shows (or stops showing) green.
int framesToColour(const Flight& run, int from, int end, bool wanted)
{
    for (int f = from; f < end; ++f)
        if (run.green[f] == wanted)
            return f - from;
    return -1;
}

std::string text(int frames)
{
    return frames < 0 ? "never" : std::to_string(frames);
}

} // namespace

int main(int argc, char** argv)
{
    const int gap = argc > 1 ? std::max(kHold * 2, std::atoi(argv[1])) : 2000;
    const int addAt = kSettle, removeAt = kSettle + gap, frames = kSettle + 2 * gap;
    const std::string dir = "/tmp/globe_layerchange_bench";
    const std::string make = std::string(SOURCE_DIR) + "/platform/earth/tests/fixtures/make_fixtures.py";
    const std::string fine = std::string(SOURCE_DIR) + "/bench/globe/make_fine_image.py";
    if (std::system(("rm -rf " + dir + " && /usr/bin/python3 " + make + " " + dir + " >/dev/null 2>&1").c_str()) != 0 ||
        std::system(("/usr/bin/python3 " + fine + " " + dir + "/fine.tif").c_str()) != 0 ||
        std::system(("gdal_create -q -of GTiff -outsize 200 200 -bands 3 -burn 0 -burn 255 -burn 0 -ot Byte "
                     "-a_srs EPSG:4326 -a_ullr 100 40 120 20 " + dir + "/green.tif").c_str()) != 0) {
        std::fprintf(stderr, "cannot make the data with GDAL\n");
        return 1;
    }
    osg::DisplaySettings::instance()->setNumOfDatabaseThreadsHint(1);
    osg::DisplaySettings::instance()->setNumOfHttpDatabaseThreadsHint(0);

    const Flight ref = fly(dir, frames, -1, -1);
    const Flight run = fly(dir, frames, addAt, removeAt);
    if (std::getenv("LAYERCHANGE_TRACE")) // every tenth frame: frame, reference level, level, layer shown
        for (int f = 0; f < frames; f += 10)
            std::printf("%d %d %d %d\n", f, ref.lod[f], run.lod[f], int(run.green[f]));

    std::printf("layer add/remove while flying (%d x %d pbuffer, 60 frames/s, 150 km up)\n", kSize, kSize);
    std::printf("  add:    frames to full resolution %6s, to the layer shown    %6s\n",
                text(framesToCatchUp(ref, run, addAt, removeAt)).c_str(),
                text(framesToColour(run, addAt, removeAt, true)).c_str());
    std::printf("  remove: frames to full resolution %6s, to the layer gone     %6s\n",
                text(framesToCatchUp(ref, run, removeAt, frames)).c_str(),
                text(framesToColour(run, removeAt, frames, false)).c_str());
    return 0;
}
