/*
 * Runs the feature extractor and the descriptor matcher on generated images and hand-built
 * vectors, and checks them against OpenCV, against a simple reference scan and against hand-worked
 * results. extract() takes one extractor from its options to a Features value; match() takes one
 * matcher from two flat descriptor arrays to a list of index pairs. Descriptors travel as 128
 * floats per row with no separate count, so rows and keys must stay in step. Fixed seeds make the
 * images repeatable. The context test changes the process environment and clears its variable at
 * the end, since tests may share one process.
 */
#include "siftgpu/SiftGPU.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Blobs and edges at several scales, so that SIFT finds a few thousand
// features in a small image.
cv::Mat texture(int width, int height, int seed)
{
    // The image depends on the seed alone, so two extractions in a test can be compared value by
    // value.
    cv::RNG rng{uint64_t(seed)};
    cv::Mat acc(height, width, CV_32F, cv::Scalar(0));
    for (double sigma : {1.5, 4.0, 10.0}) {
        cv::Mat noise(height, width, CV_32F);
        rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
        cv::GaussianBlur(noise, noise, cv::Size(0, 0), sigma);
        // A wide blur flattens the noise far more than a narrow one. Stretching each layer to 0..1
        // before adding gives all three scales the same weight.
        cv::normalize(noise, noise, 0, 1, cv::NORM_MINMAX);
        acc += noise;
    }
    cv::Mat grey;
    cv::normalize(acc, acc, 0, 255, cv::NORM_MINMAX);
    acc.convertTo(grey, CV_8U);
    // Rectangles may reach past the right or bottom edge; OpenCV clips them. Their sharp corners
    // add structure that blurred noise lacks.
    for (int k = 0; k < 40; ++k)
        cv::rectangle(grey, cv::Rect(rng.uniform(0, width), rng.uniform(0, height), rng.uniform(4, 40), rng.uniform(4, 40)),
                      cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    return grey;
}

// Key k owns descriptors[k * 128] up to descriptors[k * 128 + 127].
struct Features
{
    std::vector<SiftKeypoint> keys;
    std::vector<float> descriptors;
};

// The calls depend on their order: options, context, run, and only then the feature count that
// sizes both buffers. The image is passed without a row stride, so `pixels` must be continuous.
// The checks are EXPECT because gtest's ASSERT needs a function that returns void.
Features extract(const cv::Mat& pixels, unsigned format, std::vector<const char*> params = {"-fo", "-1", "-v", "1"})
{
    std::unique_ptr<SiftGPU> e(CreateNewSiftGPU(1));
    EXPECT_TRUE(e->ParseParam(int(params.size()), params.data()));
    EXPECT_EQ(e->CreateContextGL(), 1);
    EXPECT_EQ(e->VerifyContextGL(), SIFTGPU_FULL_SUPPORT);
    EXPECT_EQ(e->RunSIFT(pixels.cols, pixels.rows, pixels.data, format, SIFTGPU_UNSIGNED_BYTE), 1);
    Features f;
    f.keys.resize(size_t(e->GetFeatureNum()));
    // GetFeatureVector receives bare pointers, so both vectors must have their full size before
    // the call.
    f.descriptors.resize(f.keys.size() * 128);
    e->GetFeatureVector(f.keys.data(), f.descriptors.data());
    e->DestroyContextGL();
    return f;
}

std::vector<std::pair<int, int>> match(const std::vector<float>& d0, const std::vector<float>& d1, float distmax,
                                       float ratiomax, int mutual, int capacity = 8192, int maxMatch = 100000)
{
    std::unique_ptr<SiftMatchGPU> m(CreateNewSiftMatchGPU(capacity));
    m->VerifyContextGL();
    m->SetDescriptors(0, int(d0.size() / 128), d0.data());
    m->SetDescriptors(1, int(d1.size() / 128), d1.data());
    // Two ints per pair. The lower bound of 1 keeps the buffer non-empty even for a maxMatch of 0.
    std::vector<int> buf(size_t(std::max(maxMatch, 1)) * 2);
    // The flat buffer is viewed as rows of two ints: pair k has its set 0 index at 2k and its set
    // 1 index at 2k + 1.
    const int n = m->GetSiftMatch(maxMatch, reinterpret_cast<int(*)[2]>(buf.data()), distmax, ratiomax, mutual);
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < n; ++k)
        out.emplace_back(buf[size_t(2 * k)], buf[size_t(2 * k + 1)]);
    return out;
}

} // namespace

// The colour images repeat the grey value in each colour channel, so turning them back to grey
// must lose nothing. That is why the comparison is exact, with no tolerance.
TEST(SiftExtractor, SameFeaturesFromLuminanceRgbAndRgba)
{
    const cv::Mat grey = texture(320, 240, 1);
    cv::Mat rgb, rgba;
    cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
    cv::cvtColor(grey, rgba, cv::COLOR_GRAY2RGBA);
    const Features a = extract(grey, SIFTGPU_LUMINANCE);
    const Features b = extract(rgb, SIFTGPU_RGB);
    const Features c = extract(rgba, SIFTGPU_RGBA);
    // Without a minimum count, empty results would agree and the test would pass. The size checks
    // after it also keep the loop's indices valid in both lists.
    ASSERT_GT(a.keys.size(), 200u);
    ASSERT_EQ(a.keys.size(), b.keys.size());
    ASSERT_EQ(a.keys.size(), c.keys.size());
    EXPECT_EQ(a.descriptors, b.descriptors);
    EXPECT_EQ(a.descriptors, c.descriptors);
    for (size_t k = 0; k < a.keys.size(); ++k) {
        EXPECT_EQ(a.keys[k].x, c.keys[k].x);
        EXPECT_EQ(a.keys[k].y, c.keys[k].y);
    }
}

TEST(SiftExtractor, OpenCvFeaturesWithUnitDescriptors)
{
    const cv::Mat grey = texture(320, 240, 2);
    std::vector<cv::KeyPoint> points;
    cv::Mat desc;
    cv::SIFT::create()->detectAndCompute(grey, cv::noArray(), points, desc);
    const Features f = extract(grey, SIFTGPU_LUMINANCE);
    ASSERT_EQ(f.keys.size(), points.size());

    // Both lists by position and orientation; OpenCV's descriptors scaled.
    auto byPlace = [](std::vector<std::tuple<float, float, float, size_t>> v) {
        // Tuples compare member by member: row, column, rounded angle, then the original index,
        // which comes last so that it only breaks ties.
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<std::tuple<float, float, float, size_t>> ours, theirs;
    for (size_t k = 0; k < points.size(); ++k) {
        // The extractor's angle is in radians and OpenCV's in degrees. Both become whole
        // hundredths of a degree, so a quarter turn gives 9000 on each side and tiny conversion
        // errors seldom disturb the sort.
        ours.emplace_back(f.keys[k].y, f.keys[k].x, std::round(f.keys[k].o * 180.0f / float(CV_PI) * 100.0f), k);
        theirs.emplace_back(points[k].pt.y, points[k].pt.x, std::round(points[k].angle * 100.0f), k);
    }
    ours = byPlace(ours);
    theirs = byPlace(theirs);
    for (size_t k = 0; k < ours.size(); ++k) {
        // The sorted tuples carry the original index, which leads back to each feature's key and
        // descriptor row.
        const size_t a = std::get<3>(ours[k]), b = std::get<3>(theirs[k]);
        ASSERT_EQ(f.keys[a].x, points[b].pt.x);
        ASSERT_EQ(f.keys[a].y, points[b].pt.y);
        // OpenCV's rows are not of unit length, so each is divided by its own norm before the
        // comparison.
        const double ref = cv::norm(desc.row(int(b)));
        double norm = 0;
        for (int j = 0; j < 128; ++j) {
            const float v = f.descriptors[a * 128 + size_t(j)];
            norm += double(v) * v;
            ASSERT_NEAR(v, desc.at<float>(int(b), j) / ref, 1e-6);
        }
        // `norm` holds the sum of squares; no root is needed, as a unit vector has 1 either way.
        ASSERT_NEAR(norm, 1.0, 1e-5);
    }
}

// What is checked is a prefix: the capped run must return the first 100 entries of the uncapped
// run, in the same order and with identical descriptors. Changing the output order of either run
// breaks this test.
TEST(SiftExtractor, CapKeepsTheStrongestFeatures)
{
    const cv::Mat grey = texture(320, 240, 3);
    const Features all = extract(grey, SIFTGPU_LUMINANCE);
    const Features some = extract(grey, SIFTGPU_LUMINANCE, {"-fo", "-1", "-tc", "100"});
    ASSERT_GT(all.keys.size(), 300u);
    ASSERT_EQ(some.keys.size(), 100u);
    for (size_t k = 0; k < 100; ++k) {
        EXPECT_EQ(some.keys[k].x, all.keys[k].x);
        EXPECT_EQ(some.keys[k].y, all.keys[k].y);
    }
    for (size_t k = 0; k < some.descriptors.size(); ++k)
        ASSERT_EQ(some.descriptors[k], all.descriptors[k]) << k;
}

// Starting at octave 0 on the full image must find what the default octave -1 finds on the same
// picture averaged over 2 x 2 pixels. Only the coordinates differ, as each run reports them in the
// buffer it was given.
TEST(SiftExtractor, HigherFirstOctaveReportsPositionsInTheGivenBuffer)
{
    const cv::Mat grey = texture(400, 300, 4);
    cv::Mat half;
    cv::resize(grey, half, cv::Size(200, 150), 0, 0, cv::INTER_AREA);
    const Features full = extract(grey, SIFTGPU_LUMINANCE, {"-fo", "0"});
    const Features reduced = extract(half, SIFTGPU_LUMINANCE);
    ASSERT_GT(full.keys.size(), 50u);
    ASSERT_EQ(full.keys.size(), reduced.keys.size());
    for (size_t k = 0; k < full.keys.size(); ++k) {
        // Pixel centres lie at whole numbers, so pixel x of the half image covers 2x and 2x + 1,
        // with its centre at 2x + 0.5. For x = 10 the formula gives 10.5 * 2 - 0.5 = 20.5.
        EXPECT_FLOAT_EQ(full.keys[k].x, (reduced.keys[k].x + 0.5f) * 2 - 0.5f);
        EXPECT_FLOAT_EQ(full.keys[k].y, (reduced.keys[k].y + 0.5f) * 2 - 0.5f);
    }
}

TEST(SiftExtractor, RefusesWhatItCannotRun)
{
    std::unique_ptr<SiftGPU> e(CreateNewSiftGPU(1));
    // An unknown option, an octave below the lowest accepted, a value that is no number, and an
    // empty value. Each must make ParseParam return false.
    const char* bad[][2] = {{"-x", "1"}, {"-fo", "-2"}, {"-tc", "many"}, {"-v", ""}};
    for (auto& p : bad)
        EXPECT_FALSE(e->ParseParam(2, p)) << p[0] << " " << p[1];
    // An option whose value is absent: the count of 1 must stop the parser from reading a second
    // entry.
    const char* lone[] = {"-fo"};
    EXPECT_FALSE(e->ParseParam(1, lone));

    const cv::Mat grey = texture(64, 64, 5);
    // These arguments are valid, so only the absent context can cause the refusal. After the
    // context exists, each further call spoils a single argument.
    EXPECT_EQ(e->RunSIFT(64, 64, grey.data, SIFTGPU_LUMINANCE, SIFTGPU_UNSIGNED_BYTE), 0) << "no context yet";
    ASSERT_EQ(e->CreateContextGL(), 1);
    EXPECT_EQ(e->RunSIFT(64, 64, grey.data, 0x1234, SIFTGPU_UNSIGNED_BYTE), 0);
    EXPECT_EQ(e->RunSIFT(64, 64, grey.data, SIFTGPU_LUMINANCE, 0x1406), 0);
    EXPECT_EQ(e->RunSIFT(64, 64, nullptr, SIFTGPU_LUMINANCE, SIFTGPU_UNSIGNED_BYTE), 0);
    EXPECT_EQ(e->RunSIFT(0, 64, grey.data, SIFTGPU_LUMINANCE, SIFTGPU_UNSIGNED_BYTE), 0);
    EXPECT_EQ(e->GetFeatureNum(), 0);
}

TEST(SiftContext, RefusedWhenTheEnvironmentSaysSo)
{
    setenv("SIFTGPU_REFUSE_CONTEXT", "1", 1);
    std::unique_ptr<SiftGPU> e(CreateNewSiftGPU(1));
    std::unique_ptr<SiftMatchGPU> m(CreateNewSiftMatchGPU(16));
    EXPECT_EQ(e->CreateContextGL(), 0);
    EXPECT_EQ(e->VerifyContextGL(), SIFTGPU_NOT_SUPPORTED);
    EXPECT_EQ(m->VerifyContextGL(), SIFTGPU_NOT_SUPPORTED);
    // The two rows are equal, so a result of 0 pairs comes from the refused context and not from
    // their distance.
    const std::vector<float> d(128, 1.0f);
    m->SetDescriptors(0, 1, d.data());
    m->SetDescriptors(1, 1, d.data());
    int buf[1][2];
    EXPECT_EQ(m->GetSiftMatch(1, buf), 0);
    // The same two objects must now succeed, so the variable has to be read at each attempt and
    // not remembered from construction. The value "0" counts as permission.
    setenv("SIFTGPU_REFUSE_CONTEXT", "0", 1);
    EXPECT_EQ(e->CreateContextGL(), 1);
    EXPECT_EQ(m->VerifyContextGL(), SIFTGPU_FULL_SUPPORT);
    // A variable left behind would reach later tests in this process.
    unsetenv("SIFTGPU_REFUSE_CONTEXT");
}

namespace {

// A descriptor at angle t (radians) from axis 0 towards `axis`, scaled by
// `length` (the matcher normalises). Unit distance to axis 0: 2 sin(t / 2).
std::vector<float> dir(double t, int axis = 1, float length = 300.0f)
{
    std::vector<float> d(128, 0.0f);
    d[0] = float(std::cos(t)) * length;
    d[size_t(axis)] += float(std::sin(t)) * length;
    return d;
}

std::vector<float> join(std::initializer_list<std::vector<float>> rows)
{
    std::vector<float> out;
    for (const auto& r : rows)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

// Inverse of the chord formula: a distance of 1 gives 2 asin(0.5) = pi / 3. Distances above 2 have
// no angle and would give NaN.
double angleFor(double distance) { return 2.0 * std::asin(distance / 2.0); }

} // namespace

// Each case leaves one limit to decide. With `far` as second best, 0.71 / 1.414 is about 0.50 and
// passes the ratio, so distmax alone rejects it. The ratio cases use distmax 1.5, beyond all their
// distances: 0.5 / 0.6 is about 0.83, which fails 0.7 and passes 0.9. In the mutual cases both
// rows of set 0 choose row 0 of set 1, which itself is nearest to row 1.
TEST(SiftMatcher, ThresholdsApplyToTheUnitDescriptorDistance)
{
    using Pairs = std::vector<std::pair<int, int>>;
    const auto far = dir(M_PI / 2, 5);   // distance sqrt(2) from everything near axis 0
    struct Case
    {
        const char* what;
        std::vector<float> set0, set1;
        float distmax, ratiomax;
        int mutual;
        Pairs expected;
    } cases[] = {
        {"best 0.69 passes distmax 0.7", join({dir(0)}), join({dir(angleFor(0.69)), far}), 0.7f, 0.7f, 1, {{0, 0}}},
        {"best 0.71 fails distmax 0.7", join({dir(0)}), join({dir(angleFor(0.71)), far}), 0.7f, 0.7f, 1, {}},
        {"ratio 0.5/0.6 fails 0.7", join({dir(0)}), join({dir(angleFor(0.5), 1), dir(angleFor(0.6), 2)}), 1.5f, 0.7f, 1, {}},
        {"ratio 0.5/0.6 passes 0.9", join({dir(0)}), join({dir(angleFor(0.5), 1), dir(angleFor(0.6), 2)}), 1.5f, 0.9f, 1, {{0, 0}}},
        {"ratio 0.34/0.5 passes 0.7", join({dir(0)}), join({dir(angleFor(0.34), 1), dir(angleFor(0.5), 2)}), 1.5f, 0.7f, 1, {{0, 0}}},
        {"ratio 0.36/0.5 fails 0.7", join({dir(0)}), join({dir(angleFor(0.36), 1), dir(angleFor(0.5), 2)}), 1.5f, 0.7f, 1, {}},
        {"one row in set 1 has no second", join({dir(0)}), join({dir(angleFor(0.3))}), 0.7f, 0.7f, 1, {{0, 0}}},
        {"mutual keeps the nearer of two", join({dir(angleFor(0.2), 1), dir(angleFor(0.1), 2)}), join({dir(0), far}), 0.7f, 0.7f, 1, {{1, 0}}},
        {"without mutual both", join({dir(angleFor(0.2), 1), dir(angleFor(0.1), 2)}), join({dir(0), far}), 0.7f, 0.7f, 0, {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match(c.set0, c.set1, c.distmax, c.ratiomax, c.mutual), c.expected) << c.what;
}

TEST(SiftMatcher, CapacityAndBufferBoundTheWork)
{
    // Capacity 2 keeps rows 0 and 1, which are equal, so no ratio passes;
    // rows 2 and 3 would have matched themselves.
    const auto set = join({dir(0.0, 1), dir(0.0, 2), dir(1.0, 3), dir(1.2, 4)});
    EXPECT_EQ(match(set, set, 2.0f, 1.0f, 0, 2).size(), 0u);
    // Rows 0 and 1 still tie with each other at distance 0, and 0 < 0 fails; rows 2 and 3 are now
    // kept and pair with themselves.
    EXPECT_EQ(match(set, set, 2.0f, 1.0f, 0, 4).size(), 2u);
    // Different axes keep these rows well apart: the closest two, at 0.3 and 0.6, have a dot
    // product near 0.79 and so a distance near 0.65. With distmax 0.1 each row can match only
    // itself.
    const auto distinct = join({dir(0.3, 1), dir(0.6, 2), dir(0.9, 3), dir(1.2, 4)});
    EXPECT_EQ(match(distinct, distinct, 0.1f, 0.9f, 1).size(), 4u);
    EXPECT_EQ(match(distinct, distinct, 0.1f, 0.9f, 1, 3).size(), 3u);
    // The limit on pairs cuts the list after the first two rows of set 0, whereas a capacity of 3
    // above drops the fourth row before matching.
    EXPECT_EQ(match(distinct, distinct, 0.1f, 0.9f, 1, 8192, 2),
              (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));
}

TEST(SiftMatcher, AgreesWithOpenCvRatioAndCrossCheck)
{
    const cv::Mat a = texture(480, 360, 6);
    cv::Mat b;
    // A turn of a few degrees with a shift and slight perspective. warpPerspective takes it as the
    // map from `a` to `b`, so it can later carry keys of `a` straight to their place in `b`.
    const cv::Mat h = (cv::Mat_<double>(3, 3) << 0.97, -0.12, 30, 0.11, 0.98, -12, 1e-5, -2e-5, 1);
    cv::warpPerspective(a, b, h, a.size());
    const Features fa = extract(a, SIFTGPU_LUMINANCE);
    const Features fb = extract(b, SIFTGPU_LUMINANCE);
    ASSERT_GT(fa.keys.size(), 500u);

    // This Mat borrows the vector's memory without copying, so `fa` must stay alive and unchanged
    // while it is used. The cast is there because the constructor takes a non-const pointer.
    const cv::Mat da(int(fa.keys.size()), 128, CV_32F, const_cast<float*>(fa.descriptors.data()));
    const cv::Mat db(int(fb.keys.size()), 128, CV_32F, const_cast<float*>(fb.descriptors.data()));
    cv::BFMatcher bf(cv::NORM_L2);
    std::vector<std::vector<cv::DMatch>> knn;
    std::vector<cv::DMatch> back;
    bf.knnMatch(da, db, knn, 2);
    // One nearest row of `da` for each row of `db`, in row order, so back[] can be indexed by a
    // trainIdx of the forward search.
    bf.match(db, da, back);
    std::set<std::pair<int, int>> ref;
    for (const auto& m : knn)
        if (m.size() == 2 && m[0].distance < 0.7f * m[1].distance && back[size_t(m[0].trainIdx)].trainIdx == m[0].queryIdx)
            ref.emplace(m[0].queryIdx, m[0].trainIdx);

    // Unit vectors are at most 2 apart, so this distmax leaves the decision to the ratio and the
    // mutual check, as in the OpenCV reference.
    const auto ours = match(fa.descriptors, fb.descriptors, 2.0f, 0.7f, 1);
    // set_intersection needs both ranges sorted, which std::set provides.
    const std::set<std::pair<int, int>> got(ours.begin(), ours.end());
    std::vector<std::pair<int, int>> common;
    std::set_intersection(got.begin(), got.end(), ref.begin(), ref.end(), std::back_inserter(common));
    ASSERT_GT(ref.size(), 100u);
    // Only float rounding at the ratio's edge may tell them apart.
    EXPECT_GE(double(common.size()), 0.99 * double(std::max(got.size(), ref.size())));

    // The true matches are among them: most pairs follow the homography.
    int good = 0;
    for (const auto& p : ours) {
        std::vector<cv::Point2f> src{{fa.keys[size_t(p.first)].x, fa.keys[size_t(p.first)].y}}, dst;
        cv::perspectiveTransform(src, dst, h);
        good += cv::norm(dst[0] - cv::Point2f(fb.keys[size_t(p.second)].x, fb.keys[size_t(p.second)].y)) < 1.5;
    }
    // The limit is cut to a whole number and must be exceeded: 201 pairs give int(180.9) = 180, so
    // 181 must be good. An empty list fails, as 0 is not above 0.
    EXPECT_GT(good, int(0.9 * double(ours.size())));
}

namespace {

// The plain scan the matcher stands for: every dot product one chain of
// fused multiply-adds in component order, each row's best at its lowest
// column, the second best counted with ties, the nearest row of set 0 to
// each row of set 1 at its lowest row.
std::vector<std::pair<int, int>> plainMatch(std::vector<float> d0, std::vector<float> d1, float distmax,
                                            float ratiomax)
{
    // The sum is taken in double, but the factor is rounded to float before it is applied. That
    // order settles the last bits of each component, and the pairs are later compared exactly. A
    // row of zeros has no valid factor, so rows must be non-zero.
    auto unit = [](std::vector<float>& d) {
        for (size_t r = 0; r < d.size() / 128; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 128; ++k)
                sum += double(d[r * 128 + size_t(k)]) * d[r * 128 + size_t(k)];
            const float inv = float(1.0 / std::sqrt(sum));
            for (int k = 0; k < 128; ++k)
                d[r * 128 + size_t(k)] *= inv;
        }
    };
    unit(d0);
    unit(d1);
    const int n0 = int(d0.size() / 128), n1 = int(d1.size() / 128);
    std::vector<float> dots(size_t(n0) * size_t(n1));
    for (int i = 0; i < n0; ++i)
        for (int j = 0; j < n1; ++j) {
            float acc = 0.0f;
            for (int k = 0; k < 128; ++k)
                acc = std::fma(d0[size_t(i) * 128 + size_t(k)], d1[size_t(j) * 128 + size_t(k)], acc);
            dots[size_t(i) * size_t(n1) + size_t(j)] = acc;
        }
    std::vector<int> column(size_t(n1), -1);
    for (int j = 0; j < n1; ++j) {
        // Dot products of unit vectors stay near -1 or above, so -2 loses to the first row. The
        // strict comparison keeps the lowest row on a tie.
        float best = -2.0f;
        for (int i = 0; i < n0; ++i)
            if (dots[size_t(i) * size_t(n1) + size_t(j)] > best) {
                best = dots[size_t(i) * size_t(n1) + size_t(j)];
                column[size_t(j)] = i;
            }
    }
    // For unit vectors the squared distance is 2 - 2 dot, so a dot of 0.5 gives 1. Rounding can
    // push a dot just above 1; the clamp then gives 0 instead of the root of a negative number.
    auto distance = [](float dot) { return std::sqrt(std::max(0.0f, 2.0f - 2.0f * dot)); };
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n0; ++i) {
        float best = -2.0f, second = -2.0f;
        int at = -1;
        for (int j = 0; j < n1; ++j) {
            const float v = dots[size_t(i) * size_t(n1) + size_t(j)];
            // The old best must move to `second` before it is overwritten. For 0.8, 0.9, 0.9 the
            // scan ends with best 0.9 at column 1 and second 0.9, because an equal value falls to
            // the other branch.
            if (v > best) {
                second = best;
                best = v;
                at = j;
            } else if (v > second) {
                second = v;
            }
        }
        const float d = distance(best);
        // Testing `at` first protects the column lookup when set 1 is empty. With a single column
        // `second` is still -2, a placeholder, so the ratio is skipped.
        if (at >= 0 && d < distmax && (n1 == 1 || d < ratiomax * distance(second)) && column[size_t(at)] == i)
            out.emplace_back(i, at);
    }
    return out;
}

} // namespace

// The tiled matcher gives exactly the pairs of the plain scan: sets whose
// sizes fill neither a tile nor a block, repeated rows (ties for the best and
// the second best, and among the rows of set 0), a row equal to another but
// for its length.
TEST(SiftMatcher, SameAsThePlainScan)
{
    const cv::Mat pixels = texture(400, 300, 8);
    cv::Mat turned;
    const cv::Mat h = (cv::Mat_<double>(3, 3) << 0.98, -0.1, 20, 0.1, 0.98, -8, 0, 0, 1);
    cv::warpPerspective(pixels, turned, h, pixels.size());
    const Features fa = extract(pixels, SIFTGPU_LUMINANCE);
    const Features fb = extract(turned, SIFTGPU_LUMINANCE);
    ASSERT_GT(fa.keys.size(), 700u);
    ASSERT_GT(fb.keys.size(), 500u);
    std::vector<float> a(fa.descriptors.begin(), fa.descriptors.begin() + 701 * 128);
    std::vector<float> b(fb.descriptors.begin(), fb.descriptors.begin() + 517 * 128);
    // Rows of set 0 changed a little and put into set 1 (one twice, one
    // scaled as well), and a row of set 0 repeated at its end.
    for (int r : {3, 3, 250, 600}) {
        // Works on a copy, so set 0 stays as it was. The small change keeps the copy near its
        // source but not at distance 0. Each insertion at row 40 pushes the earlier ones back,
        // leaving the copies of 600, 250, 3 and 3 at rows 40 to 43.
        std::vector<float> row(a.begin() + r * 128, a.begin() + (r + 1) * 128);
        row[size_t(r % 128)] += 0.05f;
        if (r == 250)
            for (float& v : row)
                v *= 3.0f;
        b.insert(b.begin() + 128 * 40, row.begin(), row.end());
    }
    a.insert(a.end(), a.begin() + 128 * 600, a.begin() + 128 * 601);
    // A ratio limit of 1.5 lets a tied best through, since d < 1.5 d for any d above 0, so the
    // choice of column among equal rows shows in the result. The limits below 1 reject such ties.
    for (const auto& [distmax, ratiomax] : {std::pair{2.0f, 1.5f}, {0.7f, 0.8f}, {2.0f, 0.7f}}) {
        const auto expected = plainMatch(a, b, distmax, ratiomax);
        EXPECT_EQ(match(a, b, distmax, ratiomax, 1), expected) << distmax << " " << ratiomax;
        // Guards against two nearly empty lists agreeing.
        EXPECT_GT(expected.size(), 100u);
    }
}
