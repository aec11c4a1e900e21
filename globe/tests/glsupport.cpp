/*
 * Turns a rendered frame into numbers: pixels are copied from GL to memory, then counted by
 * colour.
 */
#include "glsupport.h"

#include <cstdlib>

namespace globetest {

osg::ref_ptr<osg::Image> readBack(osg::GraphicsContext* gc, int width, int height)
{
    osg::ref_ptr<osg::Image> image = new osg::Image();
    // Pixel reads act on the calling thread's current context, so this must come first.
    gc->makeCurrent();
    image->readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE);
    gc->releaseContext();
    return image;
}

int countColour(const osg::Image* image, int r, int g, int b, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image->t(); ++y)
        for (int x = 0; x < image->s(); ++x) {
            const unsigned char* p = image->data(x, y);
            // Inclusive per channel, alpha ignored: r 200 with tolerance 60 accepts 140 to 255.
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
                ++n;
        }
    return n;
}

} // namespace globetest
