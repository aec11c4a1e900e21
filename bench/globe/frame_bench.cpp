// Frame time of the demo globe beside osgviewer on a textured sphere.
#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>

#include <osg/CoordinateSystemNode>
#include <osg/ShapeDrawable>
#include <osg/Texture2D>
#include <osgDB/DatabasePager>
#include <osgDB/ReadFile>
#include <osgDB/WriteFile>
#include <osgViewer/Viewer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Times how long a globe takes to draw one frame and sets that beside osgviewer showing a textured
// sphere of the same size from the same eye point. The test data is generated first, because both
// measurements read from the same directory. Our side runs in this process and is timed by the
// clock once paging has settled; the other side writes a scene and a camera path to disk, runs
// osgviewer as a child process and takes the frame rate from its printed text. Both use one window
// size and one home view, so that the two figures can be compared.
const int kWidth = 800, kHeight = 600;

std::string run(const std::string& command)
{
    // Only the text comes back: the exit status is dropped, and a command that can't be started
    // gives an empty string. Lines longer than the buffer arrive in pieces and are joined again
    // here.
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof(buf), p))
            out += buf;
        pclose(p);
    }
    return out;
}

osg::Matrixd homeView()
{
    // the demo's home: above 109 E, 32 N at 20928182 m, looking down
    osg::EllipsoidModel em;
    osg::Vec3d eye;
    // The conversion takes latitude before longitude, both in radians, and fills the eye's
    // coordinates by reference. The view then aims at the earth's centre with north up.
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(32.0), osg::DegreesToRadians(109.0), 20928182.0, eye.x(), eye.y(), eye.z());
    return osg::Matrixd::lookAt(eye, osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
}

double ourFrameTime(const std::string& dir, int frames)
{
    earth::TileSourceOptions image;
    image.setDriver("mbtiles");
    image.url(dir + "/image.mbtiles");
    earth::TileSourceOptions dem;
    dem.setDriver("mbtiles");
    dem.url(dir + "/dem.mbtiles");
    osg::ref_ptr<earth::Map> map = new earth::Map();
    map->addLayer(new earth::ImageLayer("baseImage", image));
    map->addLayer(new earth::ElevationLayer("GlobeHeightfield", dem));

    osgViewer::Viewer viewer;
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer.setUpViewInWindow(0, 0, kWidth, kHeight);
    viewer.setSceneData(new earth::MapNode(map.get()));
    viewer.getCamera()->setProjectionMatrixAsPerspective(30.0, double(kWidth) / kHeight, 1000.0, 1e8);
    viewer.realize();
    viewer.getCamera()->setViewMatrix(homeView());
    // Tiles load in the background while frames are drawn, so timing waits for ten idle frames in
    // a row; one busy frame sets the count back to zero. The cap of 3000 frames ends the wait even
    // if the pager never goes idle.
    for (int i = 0, quiet = 0; i < 3000 && quiet < 10; ++i) {
        viewer.frame();
        osgDB::DatabasePager* p = viewer.getDatabasePager();
        quiet = (p->getRequestsInProgress() || p->getFileRequestListSize() || p->getDataToMergeListSize()) ? 0 : quiet + 1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        viewer.frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 1000.0 * seconds / frames;
}

double osgviewerFrameTime(const std::string& dir)
{
    // a WGS84-sized sphere textured with the same world picture
    osg::ref_ptr<osg::Image> picture = osgDB::readRefImageFile(dir + "/world_rgb.tif");
    if (!picture)
        return -1.0;
    osgDB::writeImageFile(*picture, dir + "/world_rgb.png");
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    osg::ref_ptr<osg::TessellationHints> hints = new osg::TessellationHints();
    hints->setDetailRatio(4.0f);
    geode->addDrawable(new osg::ShapeDrawable(new osg::Sphere(osg::Vec3(), 6378137.0f), hints.get()));
    osg::ref_ptr<osg::Image> png = osgDB::readRefImageFile(dir + "/world_rgb.png");
    geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, new osg::Texture2D(png.get()), osg::StateAttribute::ON);
    osgDB::writeNodeFile(*geode, dir + "/sphere.osgt");

    // a still animation path at the same viewpoint; osgviewer prints its frame rate per loop
    const osg::Matrixd world = osg::Matrixd::inverse(homeView());
    const osg::Vec3d p = world.getTrans();
    const osg::Quat q = world.getRotate();
    std::ofstream path(dir + "/still.path");
    // The default of six digits would round a coordinate above ten million metres to the nearest
    // 100 m and shift the viewpoint.
    path.precision(15);
    for (double t : {0.0, 5.0})
        path << t << " " << p.x() << " " << p.y() << " " << p.z() << " " << q.x() << " " << q.y() << " " << q.z() << " "
             << q.w() << "\n";
    // Closing flushes the file before the child process reads it.
    path.close();
    // The path loops every 5 s, so 14 s leave time for two loops after start-up. Unbuffered output
    // gets the report into the pipe before timeout ends the process.
    const std::string out = run("cd " + dir + " && timeout 14 stdbuf -o0 -e0 osgviewer --window 0 0 " + std::to_string(kWidth) + " " +
                                std::to_string(kHeight) + " -p still.path sphere.osgt 2>&1");
    // The last report is taken, so a later loop replaces the first one, which may include loading.
    const size_t at = out.rfind("average frame rate = ");
    if (at == std::string::npos)
        return -1.0;
    // The label is 21 characters long, so parsing starts at the number: 50 frames/s gives 20 ms.
    // Text that isn't a number parses as 0 and ends as -1, which main prints as no timing.
    const double fps = std::atof(out.c_str() + at + 21);
    return fps > 0 ? 1000.0 / fps : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string dir = "/tmp/globe_frame_bench";
    const std::string src = std::string(SOURCE_DIR) + "/platform/earth/tests/fixtures/make_fixtures.py";
    run("rm -rf " + dir + " && /usr/bin/python3 " + src + " " + dir + " >/dev/null 2>&1");
    const double ours = ourFrameTime(dir, frames);
    const double theirs = osgviewerFrameTime(dir);
    std::printf("frame time, %dx%d, fixed viewpoint over 109E 32N\n", kWidth, kHeight);
    std::printf("  earth layer globe (MBTiles image + heights): %8.2f ms/frame\n", ours);
    if (theirs > 0)
        std::printf("  osgviewer, textured sphere:                  %8.2f ms/frame\n", theirs);
    else
        std::printf("  osgviewer, textured sphere:                  (no timing reported)\n");
    return 0;
}
