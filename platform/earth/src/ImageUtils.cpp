/*
 * Resamples an image to a new size, keeping its pixel format and data type. For each target column
 * and row, tap() first works out which source pixels to read and how to weigh them, and the pixel
 * loops then look these up. Byte images are blended straight from memory at the chosen mipmap
 * level, other data types through osg's colour calls at level 0 only. The output is assigned at
 * the very end, so a refused request leaves it unchanged.
 */
#include <earth/ImageUtils.h>

#include <algorithm>
#include <cmath>

namespace earth {

namespace {

// Source position of a target pixel's centre: the two neighbours and the
// weight of the second (edges held).
struct Tap
{
    int i0, i1;
    float w;
};

Tap tap(unsigned target, unsigned targetSize, unsigned sourceSize, bool bilinear)
{
    // The halves line up pixel centres. Going from 4 pixels to 2, target 0 gives f = 0.5 * 4 / 2 =
    // 1.0, so c = 0.5 and pixels 0 and 1 weigh 0.5 each.
    const double f = (target + 0.5) * sourceSize / targetSize; // in source pixels from the left edge
    if (!bilinear) {
        const int i = std::min(int(sourceSize) - 1, int(f));
        return {i, i, 0.0f};
    }
    // When enlarging, the first centres fall left of the source's first centre: from 2 pixels to
    // 4, target 0 has f = 0.25, and c is held at 0 instead of -0.25.
    const double c = std::max(0.0, f - 0.5); // from the first pixel's centre
    const int i0 = std::min(int(sourceSize) - 1, int(c));
    return {i0, std::min(int(sourceSize) - 1, i0 + 1), float(c - i0)};
}

} // namespace

bool ImageUtils::resizeImage(const osg::Image* input, unsigned new_s, unsigned new_t, osg::ref_ptr<osg::Image>& output,
                             unsigned mipmapLevel, bool bilinear)
{
    if (!input || !input->data() || new_s == 0 || new_t == 0 || input->r() != 1)
        return false;
    if (mipmapLevel > 0 && mipmapLevel >= input->getNumMipmapLevels())
        return false;
    const unsigned s = std::max(1, input->s() >> mipmapLevel), t = std::max(1, input->t() >> mipmapLevel);
    const unsigned char* base = mipmapLevel ? input->getMipmapData(mipmapLevel) : input->data();
    const unsigned rowBytes = mipmapLevel ? osg::Image::computeRowWidthInBytes(s, input->getPixelFormat(),
                                                                                input->getDataType(),
                                                                                input->getPacking())
                                          : input->getRowSizeInBytes();

    osg::ref_ptr<osg::Image> out = new osg::Image();
    out->allocateImage(new_s, new_t, 1, input->getPixelFormat(), input->getDataType(), input->getPacking());
    out->setInternalTextureFormat(input->getInternalTextureFormat());
    std::vector<Tap> xs(new_s), ys(new_t);
    for (unsigned x = 0; x < new_s; ++x)
        xs[x] = tap(x, new_s, s, bilinear);
    for (unsigned y = 0; y < new_t; ++y)
        ys[y] = tap(y, new_t, t, bilinear);

    if (input->getDataType() == GL_UNSIGNED_BYTE) {
        const unsigned n = osg::Image::computeNumComponents(input->getPixelFormat());
        for (unsigned y = 0; y < new_t; ++y) {
            const unsigned char* r0 = base + ys[y].i0 * rowBytes;
            const unsigned char* r1 = base + ys[y].i1 * rowBytes;
            // Taken afresh for each row, because the packing may pad row ends.
            unsigned char* o = out->data(0, y);
            for (unsigned x = 0; x < new_s; ++x) {
                const Tap& h = xs[x];
                for (unsigned c = 0; c < n; ++c) {
                    const float top = r0[h.i0 * n + c] + (r0[h.i1 * n + c] - r0[h.i0 * n + c]) * h.w;
                    const float bottom = r1[h.i0 * n + c] + (r1[h.i1 * n + c] - r1[h.i0 * n + c]) * h.w;
                    *o++ = static_cast<unsigned char>(std::lround(top + (bottom - top) * ys[y].w));
                }
            }
        }
    } else if (mipmapLevel == 0) { // other types through osg's colour access
        // getColor() is given no mipmap level and reads the base image, hence the condition on
        // this branch.
        for (unsigned y = 0; y < new_t; ++y)
            for (unsigned x = 0; x < new_s; ++x) {
                const Tap& h = xs[x];
                const Tap& v = ys[y];
                const osg::Vec4 top = input->getColor(h.i0, v.i0) * (1 - h.w) + input->getColor(h.i1, v.i0) * h.w;
                const osg::Vec4 bottom = input->getColor(h.i0, v.i1) * (1 - h.w) + input->getColor(h.i1, v.i1) * h.w;
                out->setColor(top * (1 - v.w) + bottom * v.w, x, y);
            }
    } else {
        return false;
    }
    // If output held the only reference to the input, the input is released here, after its last
    // use.
    output = out;
    return true;
}

} // namespace earth
