// CShowmatch: the object, the shared preparation and the SURF members.
#include "fastpair/Showmatch.h"

#include "fastpair/BasicOperation.h"
#include "fastpair/Wallis.h"

#include "CorectWindows.h"
#include "ShowmatchSteps.h"

#include "surf/Surf.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include <cstdio>
#include <cstring>

namespace fastpair {

// Copies row by row because the matrix and the padded buffer may have different strides; the bytes
// beyond width stay zero. Expects one byte per pixel.
PaddedGrey PaddedGrey::from(const cv::Mat& grey)
{
    PaddedGrey g;
    g.width = grey.cols;
    g.height = grey.rows;
    g.pixels.assign(g.stride() * size_t(g.height), 0);
    for (int r = 0; r < g.height; ++r)
        std::memcpy(&g.pixels[size_t(r) * g.stride()], grey.ptr(r), size_t(g.width));
    return g;
}

// Works in place on the caller's pixels. Both images of a pair go through these same settings,
// which keeps their contrast comparable for the descriptors.
void EnhanceForMatching(unsigned char* image, int width, int height)
{
    SmoothAndWallis(image, width, height, WallisBlock(), 55.0f, 0.75f);
}

// Accepts quarter turns only. An unsupported angle or an unreadable dataset gives an empty image
// with turnFailed false; the flag is set only when the turn itself fails, which lets the caller
// tell the two apart.
PaddedGrey ReadOrientedGrey(GDALDataset* dataset, int angle, bool& turnFailed)
{
    turnFailed = false;
    PaddedGrey out;
    GreyImage grey;
    if ((angle != 0 && angle != 90 && angle != 180 && angle != 270) || !ReadGrey(dataset, grey))
        return out;
    if (!TurnGrey(grey, angle)) {
        turnFailed = true;
        return out;
    }
    // Sizes are taken after the turn, since 90 and 270 degrees swap the sides.
    out.width = grey.width;
    out.height = grey.height;
    out.pixels.assign(grey.pixels.get(), grey.pixels.get() + out.stride() * size_t(out.height));
    return out;
}

// Detects SURF points, pairs them by nearest descriptor and keeps the pairs that fit one epipolar
// geometry. Entry i of points1 belongs to entry i of points2, and each early return leaves both
// empty.
void SurfMatchPair(const cv::Mat& image1, const cv::Mat& image2, std::vector<CvPoint2D64f>& points1,
                   std::vector<CvPoint2D64f>& points2)
{
    points1.clear();
    points2.clear();
    if (image1.empty() || image2.empty()) {
        std::printf("error reading images \n");
        return;
    }
    const surf::Params defaults;
    auto features = [&defaults](const cv::Mat& m, std::vector<surf::KeyPoint>& k, cv::Mat& d) {
        // Passing the row step lets padded images be read without copying them first.
        const surf::GreyImage g{m.data, m.cols, m.rows, m.step[0]};
        k = surf::Detect(g, defaults);
        std::vector<float> values;
        surf::Compute(g, k, values, defaults);
        d = cv::Mat(int(k.size()), surf::DescriptorSize(defaults), CV_32F);
        if (!values.empty())
            std::memcpy(d.data, values.data(), values.size() * sizeof(float));
    };
    std::vector<surf::KeyPoint> k1, k2;
    cv::Mat d1, d2;
    features(image1, k1, d1);
    features(image2, k2, d2);
    if (k1.empty() || k2.empty())
        return;
    std::vector<cv::DMatch> matches;
    // Without a cross check each descriptor of the first image gets its nearest in the second, so
    // several may share one partner; the RANSAC step has to sort out the wrong ones.
    cv::BFMatcher(cv::NORM_L2, false).match(d1, d2, matches);
    // The fundamental matrix needs eight pairs; fewer give no result.
    if (matches.size() < 8)
        return;
    std::vector<cv::Point2f> p1, p2;
    for (const cv::DMatch& m : matches) {
        p1.emplace_back(k1[size_t(m.queryIdx)].x, k1[size_t(m.queryIdx)].y);
        p2.emplace_back(k2[size_t(m.trainIdx)].x, k2[size_t(m.trainIdx)].y);
    }
    std::vector<uchar> inlier;
    try {
        // Only the inlier mask is used: pairs within 3 pixels of their epipolar line, at 0.99
        // confidence.
        cv::findFundamentalMat(p1, p2, cv::FM_RANSAC, 3.0, 0.99, inlier);
    } catch (const cv::Exception&) {
        inlier.clear();   // a degenerate set: no pairs
    }
    // Catches both the cleared mask after an exception and a search that found no model.
    if (inlier.size() != p1.size())
        return;
    for (size_t i = 0; i < p1.size(); ++i)
        if (inlier[i]) {
            points1.push_back(cvPoint2D64f(p1[i].x, p1[i].y));
            points2.push_back(cvPoint2D64f(p2[i].x, p2[i].y));
        }
}

// Adds either the whole set or nothing: with least 4, three pairs leave the targets unchanged.
// Unequal lengths are refused, as they would break the pairing by index.
void AppendWhenEnough(const std::vector<CvPoint2D64f>& a, const std::vector<CvPoint2D64f>& b, size_t least,
                      std::vector<CvPoint2D64f>& to1, std::vector<CvPoint2D64f>& to2)
{
    if (a.size() < least || a.size() != b.size())
        return;
    to1.insert(to1.end(), a.begin(), a.end());
    to2.insert(to2.end(), b.begin(), b.end());
}

} // namespace fastpair

using namespace fastpair;

CShowmatch::CShowmatch() = default;
CShowmatch::CShowmatch(const CShowmatch& other) = default;
CShowmatch& CShowmatch::operator=(const CShowmatch& other) = default;
CShowmatch::~CShowmatch() = default;

// Replaces the stored points with those of this pair. Both buffers must hold height rows of
// strideOf(width) bytes, and their pixels are altered by the enhancement. The matrices wrap them
// without copying. A null image stays an empty matrix, which yields no points.
void CShowmatch::mulmatch_fullImage_Hdn_Rot(unsigned char* image1, unsigned char* image2, int width, int height)
{
    m_vecPts1.clear();
    m_vecPts2.clear();
    if (width <= 0 || height <= 0)
        return;
    const size_t stride = PaddedGrey::strideOf(width);
    cv::Mat a, b;
    if (image1) {
        EnhanceForMatching(image1, width, height);
        a = cv::Mat(height, width, CV_8U, image1, stride);
    }
    if (image2) {
        EnhanceForMatching(image2, width, height);
        b = cv::Mat(height, width, CV_8U, image2, stride);
    }
    SurfMatchPair(a, b, m_vecPts1, m_vecPts2);
}

void CShowmatch::mulmatch_fullImage_Hdn(unsigned char* image1, unsigned char* image2, int, int, int width, int height)
{
    mulmatch_fullImage_Hdn_Rot(image1, image2, width, height);
}

// Unlike the full-image members, this one does not clear the stored points, so results add up over
// several calls. A failed turn of either image ends the call before anything is added.
void CShowmatch::mulmatch_ImageAll(GDALDataset* image1, GDALDataset* image2, int angle1, int angle2)
{
    bool failed1 = false, failed2 = false;
    PaddedGrey a = ReadOrientedGrey(image1, angle1, failed1);
    if (failed1)
        return;
    PaddedGrey b = ReadOrientedGrey(image2, angle2, failed2);
    if (failed2)
        return;
    for (PaddedGrey* g : {&a, &b})
        if (!g->empty())
            EnhanceForMatching(g->pixels.data(), g->width, g->height);
    std::vector<CvPoint2D64f> p1, p2;
    SurfMatchPair(a.empty() ? cv::Mat() : a.view(), b.empty() ? cv::Mat() : b.view(), p1, p2);
    CBasicOperation().reject_match_point(p1, p2);
    // The test passes when the point in the first image has a y at least as large as its
    // partner's: 300 against 120 passes, 120 against 300 does not.
    KeepPairs(p1, p2, [](const CvPoint2D64f& u, const CvPoint2D64f& v) { return u.y - v.y >= 0; });
    AppendWhenEnough(p1, p2, 4, m_vecPts1, m_vecPts2);
}
