// Frame time of the globe with the viewpoint read-out (its two centre picks
// and the pick under the mouse on every frame) beside the same globe
// without it. The demo's map (MBTiles made with GDAL) in an 800 x 600
// pbuffer, 20 km above the test heights, after the pager has gone idle.
//
// usage: globe_overlay_bench [frames] [rounds]
#include "benchtime.h"

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/Viewpoint.h>

#include <osgDB/DatabasePager>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double frameTime(CXViewer* viewer, int frames)
{
    osgViewer::View* view = viewer->getViewer();
    return benchtime::msPerFrame(
        [&](int i) {
            view->getEventQueue()->mouseMotion(400 + (i % 7), 300);
            viewer->getCompositeViewer()->frame();
        },
        frames);
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string dir = "/tmp/globe_overlay_bench";
    const std::string make = "bash " SOURCE_DIR "/globe/demo/make_demo_data.sh " + dir + " > /dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "globe_overlay_bench: cannot make the demo data in %s\n", dir.c_str());
        return 1;
    }
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->setOffscreenSize(800, 600);
    viewer->m_dataFolder = dir;
    viewer->InitOSG();
    viewer->addViewPointLable();
    osgViewer::View* view = viewer->getViewer();
    if (!view || !view->getCamera()->getGraphicsContext()) {
        std::fprintf(stderr, "globe_overlay_bench: no GL context (run under a display)\n");
        return 1;
    }
    viewer->getEarthManipulator()->setViewpoint(earth::Viewpoint("", 110.0, 30.0, 1500.0, 20.0, -60.0, 20000.0), 0.0);
    for (int i = 0, quiet = 0; i < 3000 && quiet < 10; ++i) {
        viewer->getCompositeViewer()->frame();
        osgDB::DatabasePager* p = view->getDatabasePager();
        quiet = (p->getRequestsInProgress() || p->getFileRequestListSize() || p->getDataToMergeListSize()) ? 0 : quiet + 1;
    }
    // the read-out's handler is the last one added to the view
    osg::ref_ptr<osgGA::EventHandler> readOut = view->getEventHandlers().back();
    std::vector<double> on, off;
    for (int r = 0; r < rounds; ++r) {
        on.push_back(frameTime(viewer.get(), frames));
        view->removeEventHandler(readOut.get());
        off.push_back(frameTime(viewer.get(), frames));
        view->addEventHandler(readOut.get());
    }
    const double a = benchtime::median(on), b = benchtime::median(off);
    std::printf("frame time with the read-out (3 picks a frame): %.3f ms (median of %d x %d frames)\n", a, rounds, frames);
    std::printf("frame time without it:                          %.3f ms\n", b);
    std::printf("ratio (with / without): %.3f\n", a / b);
    viewer->UnInitOSG();
    return 0;
}
