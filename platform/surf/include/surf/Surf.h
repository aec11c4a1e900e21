// SURF (speeded-up robust features) on an 8-bit grey image: a fast-Hessian
// detector of box filters on the integral image, an orientation from Haar
// responses in a sliding 60-degree window, and the 64-value descriptor (128
// when extended) of Haar sums in 4 x 4 cells of the oriented 20 s square.
//
// The default parameters are the library defaults the matching code was
// written against: Hessian threshold 100 on box means of 0..255 grey
// values, 4 octaves of 3 layers, 64 values, oriented.
//
// Positions are pixel columns (x) and rows (y) with pixel centres at whole
// numbers. No state is kept between calls; calls on different images may
// run at the same time.
#pragma once

#include <cstddef>
#include <vector>

#define SURF_EXPORT __attribute__((visibility("default")))

namespace surf {

struct SURF_EXPORT Params
{
    double hessianThreshold = 100.0;   // determinant of box-mean responses
    int nOctaves = 4;
    int nOctaveLayers = 3;             // layers searched per octave
    bool extended = false;             // 128 values instead of 64
    bool upright = false;              // no orientation (angle 0)
};

struct SURF_EXPORT KeyPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;       // interpolated box filter side in pixels; scale s = 1.2 * size / 9
    float angle = 0.0f;      // degrees in [0, 360), from +x toward +y (rows grow downwards)
    float response = 0.0f;   // Hessian determinant at the extremum
    int octave = 0;
    int laplacian = 0;       // sign of the Hessian trace: 1 (dark blob) or -1
};

// A grey image that the caller owns: `stride` bytes from one row to the next.
struct SURF_EXPORT GreyImage
{
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
};

// Keypoints of the image; none for an empty or too small image.
SURF_EXPORT std::vector<KeyPoint> Detect(const GreyImage& image, const Params& params = Params());

// Orientation (unless upright) and descriptor of every keypoint, in order:
// `descriptors` gets DescriptorSize(params) floats per kept keypoint, of
// unit Euclidean length. Keypoints whose centre lies outside the image get
// no descriptor and are removed from `keypoints`.
SURF_EXPORT void Compute(const GreyImage& image, std::vector<KeyPoint>& keypoints, std::vector<float>& descriptors,
                         const Params& params = Params());

SURF_EXPORT int DescriptorSize(const Params& params);

} // namespace surf
