// Block-wise Wallis enhancement, in single precision throughout.
#include "fastpair/Wallis.h"

#include "compat/messagebox.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Bytes per row of an 8-bit image, padded to a multiple of four: width 5 gives (40+31)/32 = 2
// words, 8 bytes.
int stride(int width) { return ((width * 8 + 31) / 32) * 4; }

} // namespace

// Finds gain r1 and offset r0 so that v * r1 + r0 moves the block towards the target mean and
// deviation. With mean 100, sigma 20, targets 127 and 40, contrast 0.8 and brightness 0.6, r1 is
// 32/24 = 1.333 and r0 is 76.2 - 93.3 = -17.1, so 100 maps to 116.2. size must be positive.
void WallisBlockCoef(const unsigned char* block, int size, float targetMean, float targetDev, float contrast,
                     float brightness, float& r0, float& r1)
{
    const int n = size * size;
    float sum = 0.0f, sumSq = 0.0f;
    for (int k = 0; k < n; ++k) {
        const float v = float(block[k]);
        sum += v;
        sumSq += v * v;
    }
    const float mean = sum / float(n);
    // Rounding in single precision can push the variance of a nearly flat block just below zero,
    // which would make the root NaN.
    float var = sumSq / float(n) - mean * mean;
    if (var < 0.0f)
        var = 0.0f;
    const float sigma = std::sqrt(var);
    // A flat block has no contrast to scale, so its gain is 1 and only the brightness shifts.
    r1 = sigma != 0.0f ? contrast * targetDev / (contrast * sigma + (1.0f - contrast) * targetDev) : 1.0f;
    r0 = brightness * targetMean + (1.0f - brightness - r1) * mean;
}

// Bilinear blend of four neighbouring block values in a grid of g rows and n columns. With step
// 10, dx 23 and dy 14 the cell is row 1, column 2, and the weights are 0.42, 0.18, 0.28 and 0.12.
float InterpolateBlockGrid(const float* grid, int g, int n, int step, int dx, int dy)
{
    int e = dy / step;
    int f = dx / step;
    // The last row and column have no further neighbour to blend with, so the nearest grid value
    // is used as it is.
    if (e < 0 || f < 0 || e >= g - 1 || f >= n - 1) {
        e = std::clamp(e, 0, g - 1);
        f = std::clamp(f, 0, n - 1);
        return grid[e * n + f];
    }
    const float fx = float(dx - f * step) / float(step);
    const float fy = float(dy - e * step) / float(step);
    return (1.0f - fx) * (1.0f - fy) * grid[e * n + f] + fx * (1.0f - fy) * grid[e * n + f + 1] +
           fy * (1.0f - fx) * grid[(e + 1) * n + f] + fx * fy * grid[(e + 1) * n + f + 1];
}

// Works in place in two passes: the first measures every block, the second maps each pixel with
// interpolated coefficients. All early returns come before the first write, leaving the image
// unchanged.
void WallisFilter(WallisBlock& block, int height, int width, float targetMean, float targetDev, float contrast,
                  float brightness, unsigned char* image)
{
    const int step = block.step, size = block.size;
    if (!image || height <= 0 || width <= 0 || step <= 0 || size <= 0)
        return;
    // The last block ends at step * (g - 1) + size, at most height - step, so block copies stay
    // inside the image.
    const int g = (height - size) / step;
    const int n = (width - size) / step;
    if (g <= 0 || n <= 0)
        return;   // no block to measure in one direction
    const int rowBytes = stride(width);

    std::vector<unsigned char> work, row, blockBuf;
    std::vector<float> offsets, gains;
    try {
        work.resize(size_t(height) * size_t(width));
        row.resize(size_t(width));
        blockBuf.resize(size_t(size) * size_t(size));
        offsets.assign(size_t(g + 1) * size_t(n + 1), 0.0f);
        gains.assign(size_t(g + 1) * size_t(n + 1), 0.0f);
    } catch (const std::bad_alloc&) {
        AfxMessageBox("内存不足,申请内存出错!", MB_OK);
        return;
    }
    // The buffer holds rows in reverse order and without padding; the write at the end reverses
    // them again.
    for (int r = 0; r < height; ++r)
        std::memcpy(&work[size_t(r) * size_t(width)], image + size_t(height - 1 - r) * size_t(rowBytes), size_t(width));

    float sum = 0.0f, sumSq = 0.0f;
    // For an even size this is the pixel at row and column size/2: size 4 gives index 10, row 2,
    // column 2.
    const size_t sampleAt = size_t((size + 1) * size) / 2;
    for (int i = 0; i < g; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < size; ++k)
                std::memcpy(&blockBuf[size_t(k) * size_t(size)],
                            &work[size_t(step * i + k) * size_t(width) + size_t(step * j)], size_t(size));
            float r0 = 0.0f, r1 = 0.0f;
            WallisBlockCoef(blockBuf.data(), size, targetMean, targetDev, contrast, brightness, r0, r1);
            offsets[size_t(i * n + j)] = r0;
            gains[size_t(i * n + j)] = r1;
            // One transformed sample per block stands for the whole result when the final stretch
            // is worked out.
            const float t = float(blockBuf[sampleAt]) * r1 + r0;
            sum += t;
            sumSq += t * t;
        }
    }
    const float count = float(g * n);
    const float mean = sum / count;
    float var = sumSq / count - mean * mean;
    if (var < 0.0f)
        var = 0.0f;
    const float dev = std::sqrt(var);
    if (dev == 0.0f)
        return;   // every sample alike: no stretch is defined

    // Coefficients belong to block centres, so pixel (half, half) gets exactly those of the first
    // block.
    const int half = size / 2;
    for (int r = 0; r < height; ++r) {
        std::memcpy(row.data(), &work[size_t(r) * size_t(width)], size_t(width));
        for (int x = 0; x < width; ++x) {
            const double v = row[size_t(x)];
            // Near-black and near-white pixels keep their value.
            if (v <= 3.0 || v >= 252.0)
                continue;
            const float offset = InterpolateBlockGrid(offsets.data(), g, n, step, x - half, r - half);
            const float gain = InterpolateBlockGrid(gains.data(), g, n, step, x - half, r - half);
            // Maps the sampled mean to 127 and the sampled deviation to targetDev.
            float w = (float(v) * gain + offset - mean) * targetDev / dev + 127.0f;
            if (w >= 256.0f)
                w = 255.0f;
            else if (w < 0.0f)
                w = 0.0f;
            row[size_t(x)] = (unsigned char)(int(w));
        }
        std::memcpy(image + size_t(height - 1 - r) * size_t(rowBytes), row.data(), size_t(width));
    }
}

void SmoothAndWallis(unsigned char* image, int width, int height, WallisBlock block, float targetDev, float contrast)
{
    if (!image || width <= 0 || height <= 0)
        return;
    // The view shares the caller's memory, so copying the blurred result back changes image
    // itself. The blur needs a separate destination first.
    cv::Mat view(height, width, CV_8U, image, size_t(stride(width)));
    cv::Mat smooth;
    cv::GaussianBlur(view, smooth, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
    smooth.copyTo(view);
    WallisFilter(block, height, width, 127.0f, targetDev, contrast, 0.6f, image);
}
