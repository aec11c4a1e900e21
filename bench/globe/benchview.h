// The pbuffer view of the globe benchmarks that draw the earth layer.
#pragma once

#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <osgDB/DatabasePager>
#include <osgViewer/Viewer>

namespace benchview {

// A single-threaded viewer drawing into a w x h pbuffer of DISPLAY, with a
// 30-degree perspective; false without a pbuffer.
inline bool openPbuffer(osgViewer::Viewer& viewer, int w, int h)
{
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits();
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->width = w;
    traits->height = h;
    traits->pbuffer = true;
    traits->doubleBuffer = false;
    traits->depth = 24;
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!gc.valid())
        return false;
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer.getCamera()->setGraphicsContext(gc.get());
    viewer.getCamera()->setViewport(0, 0, w, h);
    viewer.getCamera()->setProjectionMatrixAsPerspective(30.0, double(w) / h, 1000.0, 1e8);
    return true;
}

// Frames until the terrain's loader and the pager have been idle for ten.
inline void settle(osgViewer::Viewer& viewer, earth::MapNode* mapNode)
{
    int quiet = 0;
    for (int i = 0; i < 3000 && quiet < 10; ++i) {
        viewer.frame();
        osgDB::DatabasePager* pager = viewer.getDatabasePager();
        const bool busy = mapNode->getTerrainEngine()->getNumPendingTiles() > 0 ||
                          (pager && (pager->getRequestsInProgress() || pager->getFileRequestListSize() > 0 ||
                                     pager->getDataToMergeListSize() > 0));
        quiet = busy ? 0 : quiet + 1;
    }
}

} // namespace benchview
