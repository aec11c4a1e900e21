/*
 * Adds a track marker to the scene at a fixed position and moves the camera to it. Active()
 * fetches the map node, root and manipulator from the global viewer and passes them to place(),
 * which gets its picture from icon(). The tool keeps no record of its markers, so repeated
 * activation adds further ones.
 */
#include "TrackMarkerTool.h"

#include <engine/SceneHubLink.h>

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/ImageUtils.h>
#include <earth/MapNode.h>
#include <earth/TrackNode.h>
#include <earth/Viewpoint.h>

#include <osg/Group>
#include <osg/Image>

#include <QImage>

#include <cstring>

CTrackMarker::CTrackMarker() : Gizmo("615 p_CMD_TRACKNODE") {}

osg::ref_ptr<osg::Image> CTrackMarker::icon()
{
    // Qt reads the plug-in's resources; osgDB cannot.
    const QImage picture = QImage(":/Tilesmith/images/height.png").convertToFormat(QImage::Format_RGBA8888);
    if (picture.isNull())
        return nullptr;
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(picture.width(), picture.height(), 1, GL_RGBA, GL_UNSIGNED_BYTE);
    // Qt stores the top row first, so rows are mirrored: with 64 rows, row 0 goes to row 63. Each
    // pixel takes 4 bytes in both formats.
    for (int row = 0; row < picture.height(); ++row) // osg rows run bottom up
        std::memcpy(image->data(0, picture.height() - 1 - row), picture.constScanLine(row),
                    static_cast<size_t>(picture.width()) * 4);
    osg::ref_ptr<osg::Image> resized;
    if (!earth::ImageUtils::resizeImage(image.get(), 400, 400, resized))
        return nullptr;
    return resized;
}

earth::Annotation::TrackNode* CTrackMarker::place(earth::MapNode* mapNode, osg::Group* root,
                                                  earth::Util::EarthManipulator* manipulator)
{
    if (!mapNode || !root)
        return nullptr;
    // Longitude comes first, then latitude.
    const earth::GeoPoint position(mapNode->getMapSRS(), 110, 35);
    auto* marker = new earth::Annotation::TrackNode(position, icon().get(), earth::Annotation::TrackNodeFieldSchema());
    marker->setFieldValue("", "dassd");
    marker->setMapNode(mapNode);
    // The root's reference keeps the marker alive; the returned pointer is borrowed, so callers
    // must not delete it.
    root->addChild(marker);
    // Pitch -90 looks straight down, and the closing 0 is the flight time, so the view jumps
    // there.
    if (manipulator)
        manipulator->setViewpoint(earth::Viewpoint("", 110, 35, 100, 0, -90, 100), 0);
    return marker;
}

void CTrackMarker::Active()
{
    e3d::SceneHubLink::Cmd("ctracknode");
    setStatbarTip(QStringLiteral("高程渲染：按照地形高程进行不同颜色的渲染。"));
    if (g_pCXviewer)
        place(g_pCXviewer->getMapNode(), g_pCXviewer->getRoot(), g_pCXviewer->getEarthManipulator());
}
