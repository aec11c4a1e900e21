// SURF on synthetic pairs whose transform is known: keypoints come back at
// the transformed places, with the turn in their angles and the scale in
// their sizes, and descriptors find the right partners.
#include "surf/Surf.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Blobs and edges at several scales, 8-bit.
cv::Mat texture(int w, int h, unsigned seed)
{
    // The seed fixes the noise and the discs, so a given size and seed yield the same image on
    // each run.
    cv::RNG rng(seed);
    cv::Mat acc(h, w, CV_32F, cv::Scalar(0));
    // A wider blur averages the noise to a narrower range; stretching each layer back to 0..1
    // before adding gives coarse and fine structure equal weight.
    for (double sigma : {1.5, 4.0, 10.0}) {
        cv::Mat n(h, w, CV_32F);
        rng.fill(n, cv::RNG::UNIFORM, 0, 1);
        cv::GaussianBlur(n, n, cv::Size(0, 0), sigma);
        cv::normalize(n, n, 0, 1, cv::NORM_MINMAX);
        acc += n;
    }
    cv::Mat img;
    cv::normalize(acc, acc, 30, 220, cv::NORM_MINMAX);
    acc.convertTo(img, CV_8U);
    // One disc per 3000 pixels: 64 on a 480 x 400 image, none on 8 x 8. The integer uniform
    // excludes its upper bound, so radii run from 2 to 11.
    for (int k = 0; k < w * h / 3000; ++k)
        cv::circle(img, cv::Point(rng.uniform(0, w), rng.uniform(0, h)), rng.uniform(2, 12),
                   cv::Scalar(rng.uniform(10, 250)), -1, cv::LINE_AA);
    return img;
}

// Borrows the Mat's pixels without copying, so the Mat must outlive the view. It must be 8-bit
// with one channel; step[0] is the row pitch in bytes, which may exceed the width.
surf::GreyImage view(const cv::Mat& m) { return {m.data, m.cols, m.rows, m.step[0]}; }

// An image, its warped copy and the ground truth between them; scale is the size in b over the
// size in a.
struct Pair
{
    cv::Mat a, b;
    cv::Matx23d A;   // a pixel -> b pixel
    double angle, scale;
};

Pair similarityPair(double degrees, double scale)
{
    Pair p;
    p.a = texture(480, 400, 11);
    p.angle = degrees;
    p.scale = scale;
    // The turn is about the centre of the 480 x 400 image, so most of the content stays in the
    // frame.
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(240, 200), degrees, scale);
    // The temporary Mat is a header over p.A's own storage. Size and type match the 2 x 3 double
    // matrix, so copyTo writes into p.A instead of allocating anew.
    m.copyTo(cv::Mat(2, 3, CV_64F, p.A.val));
    // The extra shift keeps even the case of 0 degrees and scale 1 from comparing an image with
    // itself.
    p.A(0, 2) += 12;
    p.A(1, 2) -= 7;
    // Without WARP_INVERSE_MAP, warpAffine reads the matrix as source to destination, the same
    // direction in which apply uses it. Reflection fills the uncovered parts without a hard edge
    // that would add keypoints.
    cv::warpAffine(p.a, p.b, cv::Mat(p.A), p.a.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    return p;
}

cv::Point2d apply(const cv::Matx23d& A, double x, double y)
{
    return {A(0, 0) * x + A(0, 1) * y + A(0, 2), A(1, 0) * x + A(1, 1) * y + A(1, 2)};
}

} // namespace

TEST(Surf, UniformOrTinyImagesGiveNoKeypoints)
{
    // On the flat image the positive and negative boxes of each filter cancel. The 8 x 8 image is
    // smaller than the 9-pixel base filter, so Detect leaves its octave loop at once.
    const cv::Mat flat(200, 200, CV_8U, cv::Scalar(120)), tiny = texture(8, 8, 3);
    EXPECT_TRUE(surf::Detect(view(flat)).empty());
    EXPECT_TRUE(surf::Detect(view(tiny)).empty());
    EXPECT_TRUE(surf::Detect(surf::GreyImage()).empty());
}

TEST(Surf, DescriptorsAreUnitVectorsOfTheRequestedLength)
{
    const cv::Mat img = texture(300, 240, 5);
    for (bool extended : {false, true}) {
        surf::Params p;
        p.extended = extended;
        std::vector<surf::KeyPoint> k = surf::Detect(view(img), p);
        ASSERT_GT(k.size(), 50u);
        // Appended last, so the count of detected keypoints is one less than the size here.
        // Compute edits k in place, and the descriptor rows are then expected to line up with what
        // remains.
        k.push_back(surf::KeyPoint{-5.0f, 10.0f, 12.0f});   // outside: no descriptor
        const size_t inside = k.size() - 1;
        std::vector<float> d;
        surf::Compute(view(img), k, d, p);
        EXPECT_EQ(k.size(), inside);
        ASSERT_EQ(d.size(), k.size() * size_t(extended ? 128 : 64));
        for (size_t i = 0; i < k.size(); ++i) {
            double n = 0;
            for (int j = 0; j < surf::DescriptorSize(p); ++j)
                n += double(d[i * size_t(surf::DescriptorSize(p)) + size_t(j)]) * d[i * size_t(surf::DescriptorSize(p)) + size_t(j)];
            EXPECT_NEAR(n, 1.0, 1e-4);
            EXPECT_GE(k[i].angle, 0.0f);
            EXPECT_LT(k[i].angle, 360.0f);
        }
    }
}

// Keypoints repeat at the transformed places, and nearest-neighbour matches
// with a ratio test land on the truth, for turns and scale changes.
TEST(Surf, KnownSimilaritiesAreRecovered)
{
    for (const auto& [degrees, scale] : std::vector<std::pair<double, double>>{{0, 1.0}, {25, 1.0}, {-40, 1.3}, {90, 0.8}}) {
        SCOPED_TRACE(testing::Message() << degrees << " degrees, scale " << scale);
        const Pair p = similarityPair(degrees, scale);
        std::vector<surf::KeyPoint> ka = surf::Detect(view(p.a)), kb = surf::Detect(view(p.b));
        std::vector<float> da, db;
        surf::Compute(view(p.a), ka, da);
        surf::Compute(view(p.b), kb, db);
        ASSERT_GT(ka.size(), 100u);

        // Repeatability: keypoints of a whose place lies well inside b.
        int considered = 0, repeated = 0;
        for (const surf::KeyPoint& k : ka) {
            const cv::Point2d t = apply(p.A, k.x, k.y);
            // Places outside b or within 20 pixels of its border are not counted, since a filter
            // or its neighbourhood may not fit there and a miss would say nothing about
            // repeatability.
            if (t.x < 20 || t.y < 20 || t.x > p.b.cols - 20 || t.y > p.b.rows - 20)
                continue;
            ++considered;
            for (const surf::KeyPoint& q : kb)
                if (std::hypot(q.x - t.x, q.y - t.y) < 2.0) {
                    ++repeated;
                    // Each keypoint of a counts once, however many of b lie within 2 pixels; this
                    // keeps the ratio at or below 1.
                    break;
                }
        }
        EXPECT_GT(double(repeated) / considered, 0.5) << repeated << " of " << considered;

        // Both matrices are headers over the vectors' memory, so da and db must not be resized
        // while they are in use. The 64 columns suit only descriptors that are not extended.
        const cv::Mat ma(int(ka.size()), 64, CV_32F, da.data()), mb(int(kb.size()), 64, CV_32F, db.data());
        std::vector<std::vector<cv::DMatch>> knn;
        cv::BFMatcher(cv::NORM_L2).knnMatch(ma, mb, knn, 2);
        int matched = 0, right = 0;
        std::vector<double> turns, scales;
        for (const auto& m : knn) {
            // Ambiguous matches are dropped: distances 0.30 and 0.40 give a ratio of 0.75 and are
            // skipped, while 0.26 and 0.40 give 0.65 and pass. The size check comes first because
            // m[1] may not exist.
            if (m.size() < 2 || m[0].distance >= 0.7f * m[1].distance)
                continue;
            ++matched;
            const surf::KeyPoint &a = ka[size_t(m[0].queryIdx)], &b = kb[size_t(m[0].trainIdx)];
            const cv::Point2d t = apply(p.A, a.x, a.y);
            if (std::hypot(b.x - t.x, b.y - t.y) < 2.0) {
                ++right;
                // OpenCV turns counter-clockwise as seen, which is minus our angle.
                turns.push_back(std::remainder(b.angle - a.angle + degrees, 360.0));
                scales.push_back(b.size / a.size);
            }
        }
        EXPECT_GT(matched, 60);
        EXPECT_GT(double(right) / matched, 0.85) << right << " of " << matched;
        std::printf("%g deg x%g: repeated %d of %d, right %d of %d\n", degrees, scale, repeated, considered, right, matched);
        // Must stop the test here, as the medians below index into the vectors. scales grows
        // together with turns, so one check covers both.
        ASSERT_FALSE(turns.empty());
        // Medians tolerate a few keypoints with a wrong orientation. The remainder has already
        // removed the wrap: for a turn of 25, angles 10 in a and 345 in b give 345 - 10 + 25 =
        // 360, which becomes 0.
        std::nth_element(turns.begin(), turns.begin() + long(turns.size() / 2), turns.end());
        std::nth_element(scales.begin(), scales.begin() + long(scales.size() / 2), scales.end());
        EXPECT_NEAR(turns[turns.size() / 2], 0.0, 4.0);
        EXPECT_NEAR(scales[scales.size() / 2], scale, 0.08 * scale);
    }
}

TEST(Surf, UprightKeepsAngleZeroAndStillMatchesShifts)
{
    surf::Params up;
    up.upright = true;
    const Pair p = similarityPair(0, 1.0);
    std::vector<surf::KeyPoint> ka = surf::Detect(view(p.a), up), kb = surf::Detect(view(p.b), up);
    std::vector<float> da, db;
    surf::Compute(view(p.a), ka, da, up);
    surf::Compute(view(p.b), kb, db, up);
    for (const auto& k : ka)
        EXPECT_EQ(k.angle, 0.0f);
    const cv::Mat ma(int(ka.size()), 64, CV_32F, da.data()), mb(int(kb.size()), 64, CV_32F, db.data());
    std::vector<cv::DMatch> m;
    // Cross-checking keeps a pair only when each is the other's nearest, which takes the place of
    // the ratio test used above.
    cv::BFMatcher(cv::NORM_L2, true).match(ma, mb, m);
    int right = 0;
    for (const auto& x : m) {
        const cv::Point2d t = apply(p.A, ka[size_t(x.queryIdx)].x, ka[size_t(x.queryIdx)].y);
        right += std::hypot(kb[size_t(x.trainIdx)].x - t.x, kb[size_t(x.trainIdx)].y - t.y) < 2.0;
    }
    EXPECT_GT(double(right) / m.size(), 0.8);
}

// Detection and description run in chunks on the cores: the keypoints, their
// order and the descriptors are the same as on one core.
TEST(Surf, OneCoreAndManyCoresGiveTheSameResult)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // With a single core both runs would take the same path and the comparison would prove
    // nothing.
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "one core only";
    const Pair p = similarityPair(25, 1.1);
    struct Run
    {
        std::vector<surf::KeyPoint> k;
        std::vector<float> d;
    };
    const auto run = [&](const cv::Mat& m) {
        Run r;
        r.k = surf::Detect(view(m));
        surf::Compute(view(m), r.k, r.d);
        return r;
    };
    const Run many = run(p.b);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first core in the allowed set instead of assuming core 0, which the process may be
    // barred from using.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    // usableCores reads this affinity mask, so chunkCount now returns 1 and the loops stay on the
    // calling thread.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const Run single = run(p.b);
    // Restored before the comparisons, because a failing ASSERT returns at once and would leave
    // later tests pinned to one core.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    ASSERT_GT(many.k.size(), 100u);
    ASSERT_EQ(many.k.size(), single.k.size());
    for (size_t i = 0; i < many.k.size(); ++i) {
        const surf::KeyPoint &a = many.k[i], &b = single.k[i];
        // Exact equality is intended: chunks divide the rows, not the arithmetic of a single
        // response, so splitting the work must not alter even the last bit.
        ASSERT_TRUE(a.x == b.x && a.y == b.y && a.size == b.size && a.angle == b.angle && a.response == b.response &&
                    a.laplacian == b.laplacian)
            << "keypoint " << i;
    }
    EXPECT_TRUE(many.d == single.d);
}

// A lone Gaussian blob is found on the octave of its size and placed by the
// fit on that octave's coarse grid (every 1, 2, 4, 8 px) to within a
// fraction of a pixel, with a size in proportion to the blob's.
TEST(Surf, LoneBlobsAreCentredOnEveryOctave)
{
    struct Case
    {
        double sigma;
        int octave;
    };
    // Filter sides double with each octave, so doubling sigma moves the blob one octave up.
    for (const Case& c : {Case{3.0, 0}, Case{6.0, 1}, Case{12.0, 2}, Case{24.0, 3}}) {
        // At octave 3 the grid step is 8, so 348.2 lies about midway between grid points 344 and
        // 352. Only the quadratic fit can bring such a centre within the 0.3 pixels demanded
        // below.
        for (const cv::Point2d centre : {cv::Point2d(350.3, 349.6), cv::Point2d(351.85, 348.2)}) {
            SCOPED_TRACE(testing::Message() << "sigma " << c.sigma << " at " << centre);
            cv::Mat m(700, 700, CV_8U);
            for (int y = 0; y < m.rows; ++y)
                for (int x = 0; x < m.cols; ++x) {
                    const double r2 = (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y);
                    // The blob is dark, falling from 200 to about 50 at its centre. The outer
                    // boxes then outweigh the middle one, the trace is positive and laplacian is
                    // 1.
                    m.at<unsigned char>(y, x) = cv::saturate_cast<unsigned char>(200 - 150 * std::exp(-r2 / (2 * c.sigma * c.sigma)));
                }
            const std::vector<surf::KeyPoint> k = surf::Detect(view(m));
            ASSERT_FALSE(k.empty());
            // The nearest keypoint is judged, not the strongest, since Detect may also return
            // others.
            const auto best = std::min_element(k.begin(), k.end(), [&](const surf::KeyPoint& a, const surf::KeyPoint& b) {
                return std::hypot(a.x - centre.x, a.y - centre.y) < std::hypot(b.x - centre.x, b.y - centre.y);
            });
            EXPECT_EQ(best->octave, c.octave);
            EXPECT_LT(std::hypot(best->x - centre.x, best->y - centre.y), 0.3);
            EXPECT_EQ(best->laplacian, 1);
            // The filter side of a blob of scale sigma is about 9 sigma / 1.2;
            // box filters peak somewhat below.
            EXPECT_NEAR(best->size / (9 * c.sigma / 1.2), 0.75, 0.1);
        }
    }
}
