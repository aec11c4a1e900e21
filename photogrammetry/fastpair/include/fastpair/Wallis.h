// Wallis-type grey-level enhancement of an 8-bit grey image: block means and
// deviations give a gain and an offset per block, interpolated between the
// block centres, followed by one stretch of the whole image to mean 127 and
// the target deviation. Rows are padded to 4 bytes; the filter works on the
// image as a bottom-up bitmap (its block grid starts at the last stored row).
#pragma once

#include "fastpair/FastpairExport.h"

struct FASTPAIR_EXPORT WallisBlock
{
    WallisBlock() = default;
    WallisBlock(int s, int z) : step(s), size(z) {}
    int step = 20;   // distance between block origins, pixels
    int size = 71;   // block edge, pixels
};

// Enhances the image in place. Pixels of 0 to 3 and 252 to 255 keep their
// value. An image without a whole block in a direction (fewer than `size`
// rows or columns past one step), or whose block samples all transform to
// one value, is left unchanged; so is an image whose working copy cannot be
// allocated (after the message "内存不足,申请内存出错!").
FASTPAIR_EXPORT void WallisFilter(WallisBlock& block, int height, int width, float targetMean, float targetDev,
                                  float contrast, float brightness, unsigned char* image);

// The preparation of an image before matching: a 3 x 3 Gaussian smoothing
// in place (the border repeated), then WallisFilter to mean 127 with
// brightness 0.6 and the given blocks, deviation and contrast.
FASTPAIR_EXPORT void SmoothAndWallis(unsigned char* image, int width, int height, WallisBlock block, float targetDev,
                                     float contrast);

// Offset r0 and gain r1 of one block of size x size bytes.
FASTPAIR_EXPORT void WallisBlockCoef(const unsigned char* block, int size, float targetMean, float targetDev,
                                     float contrast, float brightness, float& r0, float& r1);

// The value of a grid of g rows and n columns (entry e * n + f belongs to
// block (e, f)) at (dx, dy) pixels from the centre of block (0, 0).
FASTPAIR_EXPORT float InterpolateBlockGrid(const float* grid, int g, int n, int step, int dx, int dy);
