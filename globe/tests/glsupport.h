// A viewer on a pbuffer under Xvfb (Mesa llvmpipe) for the globe's GL
// tests, with the frame read back as an image.
#pragma once

#include <osg/Image>
#include <osgViewer/Viewer>

namespace globetest {

// A single-threaded viewer drawing into a width x height pbuffer; its
// camera's colour buffer is read into image() after every frame.
struct PbufferViewer
{
    PbufferViewer(int width, int height);
    bool valid() const { return viewer.valid() && viewer->getCamera()->getGraphicsContext(); }
    osg::ref_ptr<osgViewer::Viewer> viewer;
    osg::ref_ptr<osg::Image> image;
};

// Pixels of an image whose colour is near (r, g, b) (within tolerance).
int countColour(const osg::Image* image, int r, int g, int b, int tolerance = 60);

} // namespace globetest
