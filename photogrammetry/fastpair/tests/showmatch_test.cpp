// CShowmatch on frames of a generated block whose homographies are known:
// every member's pairs lie where the truth puts them, in the frames the
// members name, with their filters and their append or replace rules.
#include "fastpair/Showmatch.h"

#include "capturedoutput.h"

#include "photoblock.h"
#include "pyrun.h"

#include <gdal_priv.h>
#include <opencv2/core/types_c.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace phototest;

namespace {

using Points = std::vector<CvPoint2D64f>;

// Share of pairs whose image-2 point lies within `tol` px of where the
// truth puts the image-1 point.
double onTruth(const photoblock::Truth& t, const char* a, const char* b, const Points& p1, const Points& p2,
               double tol, double dy1 = 0)
{
    // Empty or unequal lists score 0, so a matcher that finds nothing cannot pass a share check,
    // and the division below never has a zero divisor.
    if (p1.empty() || p1.size() != p2.size())
        return 0;
    int good = 0;
    for (size_t i = 0; i < p1.size(); ++i) {
        double x, y;
        // dy1 is added to the image-1 row before the transfer. A pair that the truth cannot
        // transfer counts as a miss, because the divisor covers all pairs.
        if (photoblock::Transfer(t, a, b, p1[i].x, p1[i].y + dy1, x, y) && std::hypot(x - p2[i].x, y - p2[i].y) < tol)
            ++good;
    }
    return double(good) / p1.size();
}

// A grey frame in a buffer of rows padded to 4 bytes.
std::vector<unsigned char> padded(const cv::Mat& grey)
{
    // Rounds the row up to whole 4-byte units: 601 columns give (4808 + 31) / 32 * 4 = 604 bytes.
    const size_t stride = size_t((grey.cols * 8 + 31) / 32 * 4);
    std::vector<unsigned char> b(stride * size_t(grey.rows), 0);
    for (int r = 0; r < grey.rows; ++r)
        std::memcpy(&b[size_t(r) * stride], grey.ptr(r), size_t(grey.cols));
    return b;
}

// Shares one generated block of two strips with three frames each among all tests of the suite.
// The frames are treated as read-only, which keeps the tests independent of their order.
class Showmatch : public testing::Test
{
protected:
    // Runs once before the first test, since generating the block anew for each test would only
    // repeat the same frames.
    static void SetUpTestSuite()
    {
        s_dir = freshDir("showmatch");
        std::string log;
        ASSERT_TRUE(photoblock::Make(s_dir, "--strips 2 --frames 3", &log)) << log;
        s_truth = photoblock::ReadTruth(s_dir);
        GDALAllRegister();
    }

    static std::string frame(const char* name) { return s_dir + "/" + name; }
    static cv::Mat grey(const char* name) { return cv::imread(frame(name), cv::IMREAD_GRAYSCALE); }

    // Closes the dataset at the end of the scope, also when a failed ASSERT leaves the test early.
    struct Dataset
    {
        GDALDataset* ds;
        explicit Dataset(const std::string& p) : ds(static_cast<GDALDataset*>(GDALOpen(p.c_str(), GA_ReadOnly))) {}
        ~Dataset() { GDALClose(ds); }
    };

    static std::string s_dir;
    static photoblock::Truth s_truth;
};

std::string Showmatch::s_dir;
photoblock::Truth Showmatch::s_truth;

} // namespace

// Checks the variant that takes file names: it appends to the caller's lists and leaves the
// object's own lists empty.
TEST_F(Showmatch, FilesMatchedByTwoWayRatioLieOnTheHomography)
{
    CShowmatch m;
    Points p1, p2;
    m.mulmatch_GetPoint_InStripAll(frame("S1_001.tif").c_str(), frame("S1_002.tif").c_str(), p1, p2);
    const double share = onTruth(s_truth, "S1_001.tif", "S1_002.tif", p1, p2, 2.0);
    std::printf("mulmatch_GetPoint_InStripAll: %zu pairs, %.1f %% within 2 px of the homography\n", p1.size(),
                100 * share);
    EXPECT_GT(p1.size(), 50u);
    EXPECT_GE(share, 0.9);
    const size_t once = p1.size();
    m.mulmatch_GetPoint_InStripAll(frame("S1_001.tif").c_str(), frame("S1_002.tif").c_str(), p1, p2);
    ASSERT_EQ(p1.size(), 2 * once) << "appended again";
    // The second run starts at index once, and its first pair equals the very first one, so
    // matching the same files again starts with the same point.
    EXPECT_EQ(p1[once].x, p1[0].x);
    EXPECT_TRUE(m.m_vecPts1.empty());

    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    // A file that does not open gives a message and leaves the pairs collected so far in place.
    m.mulmatch_GetPoint_InStripAll(frame("none.tif").c_str(), frame("S1_002.tif").c_str(), p1, p2);
    EXPECT_EQ(suitetest::withoutLibraryDiagnostics(console.text()).toStdString(), frame("none.tif") + "影像打开失败\n");
    EXPECT_EQ(p1.size(), 2 * once);
}

// Matches only parts of two buffers, yet expects coordinates counted from the corner of the whole
// buffer and not of the window.
TEST_F(Showmatch, WindowsOfCallerBuffersGivePointsInTheBufferFrames)
{
    // The lower part of a frame and the upper part of the frame below it.
    const cv::Mat a = grey("S1_002.tif"), b = grey("S2_002.tif");
    std::vector<unsigned char> ba = padded(a), bb = padded(b);
    // The buffers are passed as writable memory, so copies are kept to prove that these two
    // members do not change them.
    const std::vector<unsigned char> keepA = ba, keepB = bb;
    LOCAL_SIZE w1, w2;
    w1.xOffset = 100, w1.yOffset = 300, w1.width = 600, w1.height = 300;
    w2.xOffset = 100, w2.yOffset = 50, w2.width = 600, w2.height = 250;
    CShowmatch m;
    Points o1, o2, s1, s2;
    m.mulmatch_GetPoint_Orignal(ba.data(), bb.data(), o1, o2, w1, w2, 0, 0, 1, 1, a.cols, a.rows, b.cols, b.rows);
    m.mulmatch_GetPoint_InStrip(ba.data(), bb.data(), s1, s2, w1, w2, 0, 0, 1, 1, a.cols, a.rows, b.cols, b.rows);
    EXPECT_TRUE(ba == keepA && bb == keepB) << "the caller's buffers stay as they were";
    ASSERT_GT(o1.size(), 10u);
    ASSERT_GT(s1.size(), 10u);
    // Every point must lie at or beyond its window's offset. Coordinates left relative to the
    // window would start near 0 and fail here.
    for (const Points* p : {&o1, &s1})
        for (const CvPoint2D64f& q : *p) {
            EXPECT_GE(q.x, 100);
            EXPECT_GE(q.y, 300);
        }
    for (const Points* p : {&o2, &s2})
        for (const CvPoint2D64f& q : *p) {
            EXPECT_GE(q.x, 100);
            EXPECT_GE(q.y, 50);
        }
    for (size_t i = 0; i < o1.size(); ++i)
        EXPECT_GE(o1[i].y, o2[i].y) << "image-1 point not above its image-2 point";
    // Compares every pair of points, which is affordable for the few matches of one window. This
    // rule is checked for _InStrip only.
    for (size_t i = 0; i < s1.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(s1[i].x == s1[j].x && s1[i].y == s1[j].y) << "duplicate image-1 points dropped";
    EXPECT_GE(onTruth(s_truth, "S1_002.tif", "S2_002.tif", o1, o2, 2.0), 0.9);
    EXPECT_GE(onTruth(s_truth, "S1_002.tif", "S2_002.tif", s1, s2, 2.0), 0.9);
    std::printf("windows: %zu pairs (_Orignal), %zu (_InStrip)\n", o1.size(), s1.size());

    // A window past its buffer's row, or no buffer: nothing.
    Points n1, n2;
    // With the offset of 100 still set, a window as wide as the frame ends 100 columns past the
    // row.
    w1.width = a.cols;
    m.mulmatch_GetPoint_InStrip(ba.data(), bb.data(), n1, n2, w1, w2, 0, 0, 1, 1, a.cols, a.rows, b.cols, b.rows);
    // Uses the valid window w2 for both images, so the null buffer is the only reason left to
    // return nothing.
    m.mulmatch_GetPoint_Orignal(nullptr, bb.data(), n1, n2, w2, w2, 0, 0, 1, 1, a.cols, a.rows, b.cols, b.rows);
    EXPECT_TRUE(n1.empty() && n2.empty());
}

// The buffer variant writes into the object's lists and, unlike the window members, alters the
// buffers it is given.
TEST_F(Showmatch, SurfOnBuffersKeepsTheEpipolarInliers)
{
    const cv::Mat a = grey("S1_001.tif"), b = grey("S1_002.tif");
    std::vector<unsigned char> ba = padded(a), bb = padded(b);
    const std::vector<unsigned char> keepA = ba, keepB = bb;
    CShowmatch m;
    // An invented pair is put in first. The second object starts empty and must end with equally
    // many pairs, so this one has to be gone after the call.
    m.m_vecPts1.push_back(cvPoint2D64f(-1, -1));
    m.m_vecPts2.push_back(cvPoint2D64f(-1, -1));
    m.mulmatch_fullImage_Hdn(ba.data(), bb.data(), 7, 9, a.cols, a.rows);
    EXPECT_FALSE(ba == keepA) << "the buffers come back smoothed and enhanced";
    const double share = onTruth(s_truth, "S1_001.tif", "S1_002.tif", m.m_vecPts1, m.m_vecPts2, 3.0);
    std::printf("mulmatch_fullImage_Hdn (SURF): %zu pairs, %.1f %% within 3 px of the homography\n",
                m.m_vecPts1.size(), 100 * share);
    EXPECT_GT(m.m_vecPts1.size(), 50u);
    EXPECT_GE(share, 0.8);

    // The first call changed ba and bb, so the second member gets the untouched copies; only then
    // can its results be compared.
    std::vector<unsigned char> ca = keepA, cb = keepB;
    CShowmatch r;
    r.mulmatch_fullImage_Hdn_Rot(ca.data(), cb.data(), a.cols, a.rows);
    EXPECT_TRUE(ca == ba);
    ASSERT_EQ(r.m_vecPts1.size(), m.m_vecPts1.size()) << "the two members are one";
    const CShowmatch copy = r;
    EXPECT_EQ(copy.m_vecPts2.size(), r.m_vecPts2.size());
}

// Runs three members in turn on one object, so each one's append or replace rule acts on the lists
// left by the one before.
TEST_F(Showmatch, DatasetMembersKeepTheirFramesAndRules)
{
    Dataset s11(frame("S1_001.tif")), s12(frame("S1_002.tif")), s21(frame("S2_001.tif"));
    ASSERT_TRUE(s11.ds && s12.ds && s21.ds);
    CShowmatch m;

    // Whole images, SURF, the strip below as image 2: appended per call.
    m.mulmatch_ImageAll(s11.ds, s21.ds, 0, 0);
    const size_t once = m.m_vecPts1.size();
    EXPECT_GE(once, 4u);
    EXPECT_GE(onTruth(s_truth, "S1_001.tif", "S2_001.tif", m.m_vecPts1, m.m_vecPts2, 3.0), 0.8);
    // Frame S2_001 lies below S1_001, so a shared ground point appears lower in image 1, and its
    // row there is the larger one.
    for (size_t i = 0; i < once; ++i)
        EXPECT_GE(m.m_vecPts1[i].y, m.m_vecPts2[i].y);
    m.mulmatch_ImageAll(s11.ds, s21.ds, 0, 0);
    EXPECT_EQ(m.m_vecPts1.size(), 2 * once);
    // An angle of 45 adds nothing and must not clear the pairs already there either.
    m.mulmatch_ImageAll(s11.ds, s21.ds, 45, 0);   // no image for that angle
    EXPECT_EQ(m.m_vecPts1.size(), 2 * once);

    // Whole images, CPU SIFT, the overlap band: replaces the lists.
    m.mulmatch_fullImage(s11.ds, s12.ds, 60, 0, 0);
    // T is a fifth of the width: image-1 points must lie right of it, and image-2 points left of
    // the same margin at the other side.
    const double W = s11.ds->GetRasterXSize(), H = s11.ds->GetRasterYSize(), T = W * 0.2;
    ASSERT_GT(m.m_vecPts1.size(), 20u);
    for (size_t i = 0; i < m.m_vecPts1.size(); ++i) {
        EXPECT_GE(m.m_vecPts1[i].x, T);
        EXPECT_LE(m.m_vecPts2[i].x, W - T);
        EXPECT_LE(std::fabs(m.m_vecPts1[i].y - m.m_vecPts2[i].y), H / 2);
    }
    // The lists held pairs of S1_001 with S2_001 before the call. Had they been kept, they would
    // not fit this homography and would pull the share down.
    EXPECT_GE(onTruth(s_truth, "S1_001.tif", "S1_002.tif", m.m_vecPts1, m.m_vecPts2, 2.0), 0.9);

    // Facing halves, CPU SIFT: points in the whole frames, appended.
    m.m_vecPts1.clear();
    // The half-image member appends, so the lists are emptied first to leave only its own pairs
    // for the checks.
    m.m_vecPts2.clear();
    m.mulmatch_HalfImage(s11.ds, s21.ds, 0, 0);
    ASSERT_GE(m.m_vecPts1.size(), 4u);
    EXPECT_GE(onTruth(s_truth, "S1_001.tif", "S2_001.tif", m.m_vecPts1, m.m_vecPts2, 2.0), 0.9);
    // The lower bound allows one pixel above the middle row, while the bound for image 2 is exact.
    for (const CvPoint2D64f& p : m.m_vecPts1)
        EXPECT_GE(p.y, H / 2 - 1) << "image 1 gives its lower half";
    for (const CvPoint2D64f& p : m.m_vecPts2)
        EXPECT_LT(p.y, H / 2) << "image 2 gives its upper half";
}
