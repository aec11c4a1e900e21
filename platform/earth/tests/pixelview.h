// A pbuffer view under Xvfb (Mesa llvmpipe) whose frames are read back,
// for the earth layer's pixel and event tests.
#pragma once

#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/CoordinateSystemNode>
#include <osgDB/DatabasePager>
#include <osgViewer/Viewer>

namespace earthtest {

const int kSize = 128;

inline osg::Vec3d eyeAbove(double lon, double lat, double height)
{
    osg::EllipsoidModel em;
    osg::Vec3d p;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), height, p.x(), p.y(), p.z());
    return p;
}

// Frames until the pager has nothing left to read or merge.
inline void pumpUntilIdle(osgViewer::Viewer& viewer)
{
    int quiet = 0;
    for (int i = 0; i < 2000 && quiet < 5; ++i) {
        viewer.frame();
        osgDB::DatabasePager* pager = viewer.getDatabasePager();
        const bool busy = pager && (pager->getRequestsInProgress() || pager->getFileRequestListSize() > 0 ||
                                    pager->getDataToMergeListSize() > 0);
        quiet = busy ? 0 : quiet + 1;
    }
}

// A pbuffer viewer whose frames are read back into `picture`.
struct Pbuffer
{
    bool open(osg::Node* scene, int size = kSize)
    {
        osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits();
        traits->readDISPLAY();
        traits->setUndefinedScreenDetailsToDefaultScreen();
        traits->x = 0;
        traits->y = 0;
        traits->width = size;
        traits->height = size;
        traits->pbuffer = true;
        traits->doubleBuffer = false;
        traits->alpha = 8;
        traits->depth = 24;
        osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
        if (!gc.valid())
            return false;
        viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
        camera = viewer.getCamera();
        camera->setGraphicsContext(gc.get());
        camera->setViewport(0, 0, size, size);
        camera->setDrawBuffer(GL_FRONT);
        camera->setReadBuffer(GL_FRONT);
        camera->setClearColor(osg::Vec4(0, 0, 0, 1));
        camera->setProjectionMatrixAsPerspective(30.0, 1.0, 1000.0, 1e8);
        picture = new osg::Image();
        picture->allocateImage(size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        camera->attach(osg::Camera::COLOR_BUFFER, picture.get());
        viewer.setSceneData(scene);
        viewer.realize();
        return true;
    }
    // Looks at the globe's centre from above a point.
    void lookDownFrom(double lon, double lat, double height)
    {
        camera->setViewMatrixAsLookAt(eyeAbove(lon, lat, height), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    }
    const unsigned char* centre() const { return picture->data(picture->s() / 2, picture->t() / 2); }

    osgViewer::Viewer viewer;
    osg::Camera* camera = nullptr;
    osg::ref_ptr<osg::Image> picture;
};

// Frames until the pager and the terrain's loader are both idle.
inline void settle(Pbuffer& view, earth::MapNode* mapNode)
{
    int quiet = 0;
    for (int i = 0; i < 3000 && quiet < 5; ++i) {
        view.viewer.frame();
        osgDB::DatabasePager* pager = view.viewer.getDatabasePager();
        const bool busy = mapNode->getTerrainEngine()->getNumPendingTiles() > 0 ||
                          (pager && (pager->getRequestsInProgress() || pager->getFileRequestListSize() > 0 ||
                                     pager->getDataToMergeListSize() > 0));
        quiet = busy ? 0 : quiet + 1;
    }
}

} // namespace earthtest
