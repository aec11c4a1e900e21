// The steps that the members of CShowmatch share.
#pragma once

#include "fastpair/CpuSift.h"

#include <opencv2/core.hpp>
#include <opencv2/core/types_c.h>

#include <vector>

class GDALDataset;

namespace fastpair {

// An owned 8-bit image, rows padded to 4 bytes (the layout WallisFilter,
// the readers and the callers' buffers use).
struct PaddedGrey
{
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;

    static size_t strideOf(int w) { return size_t(((w * 8 + 31) / 32) * 4); }
    size_t stride() const { return strideOf(width); }
    bool empty() const { return pixels.empty(); }
    cv::Mat view() { return cv::Mat(height, width, CV_8U, pixels.data(), stride()); }
    // A copy of a grey matrix.
    static PaddedGrey from(const cv::Mat& grey);
};

// 3 x 3 Gaussian, then Wallis with blocks of 71 every 20 px, 127, 55, 0.75, 0.6.
void EnhanceForMatching(unsigned char* image, int width, int height);

// The whole dataset as grey, turned by 0, 90 (counter-clockwise), 180 or
// 270 degrees. `turnFailed` is set when a quarter turn ran out of memory.
PaddedGrey ReadOrientedGrey(GDALDataset* dataset, int angle, bool& turnFailed);

// SURF, brute-force L2 nearest descriptors, RANSAC fundamental-matrix
// inliers. Clears the lists first; "error reading images " on standard
// output when an image has no pixels.
void SurfMatchPair(const cv::Mat& image1, const cv::Mat& image2, std::vector<CvPoint2D64f>& points1,
                   std::vector<CvPoint2D64f>& points2);

// Two-way ratio matching of CPU SIFT features (forward ratio 0.5, backward
// 0.4 on squared distances, 200 leaves); appends the pairs. Reorders both
// arrays (kd-tree construction).
void MatchSiftTwoWay(SiftFeature* features1, int count1, SiftFeature* features2, int count2,
                     std::vector<CvPoint2D64f>& points1, std::vector<CvPoint2D64f>& points2);

// Features of an enhanced padded grey image; the array is the caller's to free().
int DetectGreyFeatures(PaddedGrey& grey, SiftFeature** features);

// Keeps the pairs for which keep(point1, point2) is true.
template <class Keep>
void KeepPairs(std::vector<CvPoint2D64f>& a, std::vector<CvPoint2D64f>& b, Keep keep)
{
    std::vector<CvPoint2D64f> ka, kb;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (keep(a[i], b[i])) {
            ka.push_back(a[i]);
            kb.push_back(b[i]);
        }
    a.swap(ka);
    b.swap(kb);
}

// Appends the pairs when there are at least `least` of them.
void AppendWhenEnough(const std::vector<CvPoint2D64f>& a, const std::vector<CvPoint2D64f>& b, size_t least,
                      std::vector<CvPoint2D64f>& to1, std::vector<CvPoint2D64f>& to2);

} // namespace fastpair
