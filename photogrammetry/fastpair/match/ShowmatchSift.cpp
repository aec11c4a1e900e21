// CShowmatch: two-way ratio matching of CPU SIFT features and the members
// built on it.
#include "fastpair/Showmatch.h"

#include "fastpair/BasicOperation.h"
#include "fastpair/ImageRead.h"
#include "fastpair/KdTree.h"
#include "fastpair/Wallis.h"

#include "ShowmatchSteps.h"

#include "compat/messagebox.h"
#include "compat/textcodec.h"

#include <gdal_priv.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fastpair {

namespace {

// Matches SIFT features of two images and hands back the surviving pairs as two point lists in
// which equal indices belong together. The CShowmatch members first make a padded grey copy of an
// image, a half or a window, enhance it in place and detect its features, then pass both arrays to
// MatchSiftTwoWay. The pairs are filtered and shifted where the member calls for it. They then
// either replace the stored lists or go to AppendWhenEnough, which wants a minimum number of them.
constexpr int kNeighbours = 2;
constexpr int kMaxLeaves = 200;
constexpr double kForwardRatio = 0.5;    // squared distances: about 0.707 in distance
constexpr double kBackwardRatio = 0.4;   // about 0.632

// Owns a feature array that the detector allocates, so that early returns release it too. Hand it
// on by reference or pointer, since two copies would free the same array.
struct FeatureArray
{
    SiftFeature* data = nullptr;
    int count = 0;
    ~FeatureArray() { std::free(data); }
};

// The two nearest of `query` in the tree; false unless two were found.
bool twoNearest(KdNode* tree, SiftFeature& query, SiftFeature*& nearest, SiftFeature*& second)
{
    // Starts null so that the free() below is harmless when the search hands back no list. That
    // free() releases just the list of pointers; the features they name are still read by the
    // caller.
    SiftFeature** nbrs = nullptr;
    const int n = SearchKdTreeBbf(tree, &query, kNeighbours, &nbrs, kMaxLeaves);
    const bool two = n == kNeighbours;
    if (two) {
        nearest = nbrs[0];
        second = nbrs[1];
    }
    std::free(nbrs);
    return two;
}

} // namespace

void MatchSiftTwoWay(SiftFeature* features1, int count1, SiftFeature* features2, int count2,
                     std::vector<CvPoint2D64f>& points1, std::vector<CvPoint2D64f>& points2)
{
    if (!features1 || !features2 || count1 <= 0 || count2 <= 0)
        return;
    // Parallel lists of copies: forward1[k] chose forward2[k]. An image-2 feature chosen by
    // several image-1 features stands in forward2 as many times.
    std::vector<SiftFeature> forward1, forward2;
    {
        std::unique_ptr<KdNode, void (*)(KdNode*)> tree(BuildKdTree(features2, count2), ReleaseKdTree);
        for (int i = 0; i < count1; ++i) {
            SiftFeature *b1 = nullptr, *b2 = nullptr;
            // With squared distances 4000 and 9000 the test is 4000 < 4500 and the feature passes;
            // with 5000 and 9000 it is dropped. The comparison is strict, so two equal distances
            // fail, zeros included.
            if (twoNearest(tree.get(), features1[i], b1, b2) &&
                FeatureDescrDistSq(features1[i], *b1) < kForwardRatio * FeatureDescrDistSq(features1[i], *b2)) {
                forward1.push_back(features1[i]);
                forward2.push_back(*b1);
            }
        }
    }
    if (forward1.empty())
        return;
    // Backward: each chosen image-2 feature against the chosen image-1 ones.
    std::unique_ptr<KdNode, void (*)(KdNode*)> tree(BuildKdTree(forward1.data(), int(forward1.size())), ReleaseKdTree);
    // The pair is made from the backward nearest a1, which need not be the feature that chose b.
    // With one forward pair the tree holds one feature, twoNearest fails and nothing is appended,
    // so a result needs at least two forward pairs.
    for (SiftFeature& b : forward2) {
        SiftFeature *a1 = nullptr, *a2 = nullptr;
        if (twoNearest(tree.get(), b, a1, a2) && FeatureDescrDistSq(b, *a1) < kBackwardRatio * FeatureDescrDistSq(b, *a2)) {
            points1.push_back(cvPoint2D64f(a1->x, a1->y));
            points2.push_back(cvPoint2D64f(b.x, b.y));
        }
    }
}

int DetectGreyFeatures(PaddedGrey& grey, SiftFeature** features)
{
    *features = nullptr;
    if (grey.empty())
        return 0;
    return DetectSiftFeatures(grey.pixels.data(), grey.width, grey.height, 1, grey.stride(), features);
}

namespace {

// Enhances the grey image and detects its features.
void enhancedFeatures(PaddedGrey& grey, FeatureArray& f)
{
    // An empty image leaves f at null and 0, which MatchSiftTwoWay turns into no pairs.
    if (grey.empty())
        return;
    EnhanceForMatching(grey.pixels.data(), grey.width, grey.height);
    f.count = DetectGreyFeatures(grey, &f.data);
}

// The copy of a window of a caller's buffer (rows padded to 4 bytes); the
// padding of each copied row is zero, so nothing past the window is read.
bool copyWindow(const unsigned char* image, LOCAL_SIZE w, unsigned bpp, int width, PaddedGrey& out)
{
    // Columns are checked against width, but the buffer's height is not passed in, so the caller
    // must make sure that yOffset + height rows exist. A false return leaves out as it was.
    if (!image || bpp == 0 || w.width <= 0 || w.height <= 0 || w.xOffset < 0 || w.yOffset < 0 ||
        w.xOffset + w.width > width)
        return false;
    // bpp counts bytes here. A row of 101 pixels at 1 byte has 808 bits, (808 + 31) / 32 = 26
    // words, so it takes 104 bytes.
    const size_t srcStride = ((unsigned(width) * bpp * 8u + 31u) / 32u) * 4u;
    const size_t rowBytes = size_t(w.width) * bpp;
    const size_t dstStride = ((rowBytes * 8 + 31) / 32) * 4;
    out.width = w.width;
    out.height = w.height;
    out.pixels.assign(dstStride * size_t(w.height), 0);
    for (int f = 0; f < w.height; ++f)
        std::memcpy(&out.pixels[size_t(f) * dstStride], image + size_t(w.yOffset + f) * srcStride + size_t(w.xOffset) * bpp,
                    rowBytes);
    return true;
}

enum class WindowFilter { RowOrder, Duplicates };

void matchWindows(unsigned char* image1, unsigned char* image2, std::vector<CvPoint2D64f>& points1,
                  std::vector<CvPoint2D64f>& points2, LOCAL_SIZE w1, LOCAL_SIZE w2, unsigned bpp1, unsigned bpp2,
                  int width1, int width2, WindowFilter filter)
{
    PaddedGrey a, b;
    if (!copyWindow(image1, w1, bpp1, width1, a) || !copyWindow(image2, w2, bpp2, width2, b))
        return;
    FeatureArray f1, f2;
    enhancedFeatures(a, f1);
    enhancedFeatures(b, f2);
    std::vector<CvPoint2D64f> p1, p2;
    MatchSiftTwoWay(f1.data, f1.count, f2.data, f2.count, p1, p2);
    if (filter == WindowFilter::Duplicates)
        CBasicOperation().reject_match_point(p1, p2);
    for (CvPoint2D64f& p : p1) {
        p.x += w1.xOffset;
        p.y += w1.yOffset;
    }
    for (CvPoint2D64f& p : p2) {
        p.x += w2.xOffset;
        p.y += w2.yOffset;
    }
    // Has to follow the shift. With window 1 at row 3000 and window 2 at row 0, points at window
    // rows 10 and 500 become 3010 and 500 and stay, though the window rows alone would fail the
    // test.
    if (filter == WindowFilter::RowOrder)
        KeepPairs(p1, p2, [](const CvPoint2D64f& u, const CvPoint2D64f& v) { return u.y - v.y >= 0; });
    AppendWhenEnough(p1, p2, 3, points1, points2);
}

// The half of a three-band image that faces the other image of the pair,
// upright in the pair's turned frame, as grey.
struct Half
{
    PaddedGrey grey;
    int height = 0;   // of the half image
    // Tells a failed quarter turn from an empty half: mulmatch_HalfImage keeps its lists on the
    // first and clears them on the second.
    bool turnFailed = false;
};

Half readHalf(GDALDataset* ds, bool first, int angle)
{
    Half h;
    if (!ds || (angle != 0 && angle != 90 && angle != 180 && angle != 270))
        return h;
    // The four cases cut the same halves in the turned frame, the lower one for image 1 and the
    // upper one for image 2. With Y = 101 and 180 degrees, image 1 reads rows 1 to 50, which turn
    // into rows 99 to 50, and image 2 reads rows 51 to 100, which turn into 49 to 0, as at 0
    // degrees.
    const int X = ds->GetRasterXSize(), Y = ds->GetRasterYSize();
    int left = 0, top = 0, w = X, ht = Y / 2;
    if (angle == 0)
        top = first ? Y / 2 : 0;
    else if (angle == 180)
        top = first ? Y % 2 : Y - Y / 2;
    else {
        w = X / 2;
        ht = Y;
        if (angle == 90)
            left = first ? X % 2 : X - X / 2;
        else
            left = first ? X / 2 : 0;
    }
    if (w <= 0 || ht <= 0)
        return h;
    CImageRead reader;
    reader.GetPartColorImage(ds, left, top, w, ht);
    if (!reader.pData)
        return h;
    const size_t stride = size_t(((w * 24 + 31) / 32) * 4);
    // Wraps the reader's buffer without a copy, so the flips below change pData itself and the
    // quarter turn works on flipped pixels. In a buffer stored bottom row first, reversing the
    // rows sets the image upright, and reversing the columns alone turns it by 180 degrees.
    cv::Mat colour(ht, w, CV_8UC3, reader.pData, stride);
    if (angle == 180)
        cv::flip(colour, colour, 1);
    else
        cv::flip(colour, colour, 0);
    int cw = w, ch = ht;
    if (angle == 90 || angle == 270) {
        LOCAL_SIZE window;
        window.width = w;
        window.height = ht;
        CString message;
        const bool ok = angle == 90 ? reader._rotl8(window, message, 3, 0) : reader._rotr8(window, message, 3, 0);
        if (!ok) {
            h.turnFailed = true;
            return h;
        }
        // The turn swaps width and height, so the row stride changes too and the matrix is built
        // afresh over pData.
        cw = ht;
        ch = w;
        colour = cv::Mat(ch, cw, CV_8UC3, reader.pData, size_t(((cw * 24 + 31) / 32) * 4));
    }
    cv::Mat smooth, grey;
    cv::GaussianBlur(colour, smooth, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
    cv::cvtColor(smooth, grey, cv::COLOR_RGB2GRAY);
    h.grey = PaddedGrey::from(grey);
    h.height = ch;
    return h;
}

} // namespace

} // namespace fastpair

using namespace fastpair;

// Replaces the stored lists by the pairs of the two whole images. A failed turn or an empty image
// 1 keeps the former lists, while unequal sizes or an image 2 without pixels leave them empty.
void CShowmatch::mulmatch_fullImage(GDALDataset* image1, GDALDataset* image2, int overlap, int, int angle)
{
    if (!image1 || !image2)
        return;
    // Image 2 is read with the extent of image 1.
    if (image2->GetRasterXSize() != image1->GetRasterXSize() || image2->GetRasterYSize() != image1->GetRasterYSize()) {
        m_vecPts1.clear();
        m_vecPts2.clear();
        return;
    }
    bool failed = false;
    PaddedGrey a = ReadOrientedGrey(image1, angle, failed);
    if (failed || a.empty())
        return;
    FeatureArray f1, f2;
    enhancedFeatures(a, f1);
    PaddedGrey b = ReadOrientedGrey(image2, angle, failed);
    if (failed)
        return;
    enhancedFeatures(b, f2);
    std::vector<CvPoint2D64f> p1, p2;
    MatchSiftTwoWay(f1.data, f1.count, f2.data, f2.count, p1, p2);
    const double W = a.width, H = a.height;
    // With W = 1000 and an overlap of 60, T = 1000 * (1 - 0.8) = 200: a pair stays when its
    // image-1 x is at least 200, its image-2 x at most 800, and the rows differ by no more than H
    // / 2.
    const double T = W * (1.0 - (overlap + 20) / 100.0);
    KeepPairs(p1, p2, [&](const CvPoint2D64f& u, const CvPoint2D64f& v) {
        return !(T > u.x || v.x > W - T || std::fabs(u.y - v.y) > H / 2);
    });
    m_vecPts1.swap(p1);
    m_vecPts2.swap(p2);
}

void CShowmatch::mulmatch_HalfImage(GDALDataset* image1, GDALDataset* image2, int angle1, int angle2)
{
    Half a = readHalf(image1, true, angle1);
    if (a.turnFailed)
        return;
    Half b = readHalf(image2, false, angle2);
    if (b.turnFailed)
        return;
    FeatureArray f1, f2;
    // Pointers let the loop fill f1 and f2 themselves. readHalf has blurred the pixels already, so
    // the Wallis filter runs alone here; it takes height before width, unlike EnhanceForMatching.
    for (auto [half, f] : {std::pair<Half*, FeatureArray*>{&a, &f1}, {&b, &f2}})
        if (!half->grey.empty()) {
            WallisBlock block;
            WallisFilter(block, half->grey.height, half->grey.width, 127.0f, 55.0f, 0.75f, 0.6f, half->grey.pixels.data());
            f->count = DetectGreyFeatures(half->grey, &f->data);
        }
    if (f1.count <= 0 || f2.count <= 0) {
        m_vecPts1.clear();
        m_vecPts2.clear();
        return;
    }
    std::vector<CvPoint2D64f> p1, p2;
    MatchSiftTwoWay(f1.data, f1.count, f2.data, f2.count, p1, p2);
    CBasicOperation().reject_match_point(p1, p2);
    // Image 1's half starts one half height down its turned frame, so row 150 of a half of 2000
    // rows becomes 2150, while image 2's half starts at row 0. The row test below needs both in
    // these frames.
    for (CvPoint2D64f& p : p1)
        p.y += a.height;
    KeepPairs(p1, p2, [](const CvPoint2D64f& u, const CvPoint2D64f& v) { return u.y - v.y >= 0; });
    AppendWhenEnough(p1, p2, 4, m_vecPts1, m_vecPts2);
}

void CShowmatch::mulmatch_GetPoint_Orignal(unsigned char* image1, unsigned char* image2,
                                           std::vector<CvPoint2D64f>& points1, std::vector<CvPoint2D64f>& points2,
                                           LOCAL_SIZE window1, LOCAL_SIZE window2, int, int, unsigned int bpp1,
                                           unsigned int bpp2, int width1, int, int width2, int)
{
    matchWindows(image1, image2, points1, points2, window1, window2, bpp1, bpp2, width1, width2, WindowFilter::RowOrder);
}

void CShowmatch::mulmatch_GetPoint_InStrip(unsigned char* image1, unsigned char* image2,
                                           std::vector<CvPoint2D64f>& points1, std::vector<CvPoint2D64f>& points2,
                                           LOCAL_SIZE window1, LOCAL_SIZE window2, int, int, unsigned int bpp1,
                                           unsigned int bpp2, int width1, int, int width2, int)
{
    matchWindows(image1, image2, points1, points2, window1, window2, bpp1, bpp2, width1, width2,
                 WindowFilter::Duplicates);
}

void CShowmatch::mulmatch_GetPoint_InStripAll(CString path1, CString path2, std::vector<CvPoint2D64f>& points1,
                                              std::vector<CvPoint2D64f>& points2)
{
    auto load = [](const CString& path, FeatureArray& f) {
        const cv::Mat m = cv::imread(compat::NativePath(path.str()), cv::IMREAD_GRAYSCALE);
        if (m.empty()) {
            AfxMessageBox(path + "影像打开失败", MB_OK);
            return false;
        }
        PaddedGrey g = PaddedGrey::from(m);
        enhancedFeatures(g, f);
        return true;
    };
    FeatureArray f1, f2;
    // Stops at the first image that fails to load, so image 2 is not read after a failure of image
    // 1.
    if (!load(path1, f1) || !load(path2, f2))
        return;
    std::vector<CvPoint2D64f> p1, p2;
    MatchSiftTwoWay(f1.data, f1.count, f2.data, f2.count, p1, p2);
    AppendWhenEnough(p1, p2, 3, points1, points2);
}
