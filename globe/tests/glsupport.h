// Read-back helpers for the globe's GL tests (the viewer's own pbuffer
// under Xvfb with Mesa llvmpipe).
#pragma once

#include <osg/GraphicsContext>
#include <osg/Image>

namespace globetest {

// The whole drawable as it stands after a frame of every view.
osg::ref_ptr<osg::Image> readBack(osg::GraphicsContext* gc, int width, int height);

// Pixels of an image whose colour is near (r, g, b) (within tolerance).
int countColour(const osg::Image* image, int r, int g, int b, int tolerance = 60);

} // namespace globetest
