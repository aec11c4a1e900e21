// Least-squares kernel, correlation, Wallis enhancement, CCorectInstrip and
// the least-squares check of pair files.
#include "fastpair/CorectInstrip.h"
#include "fastpair/LSMatchKernel.h"
#include "fastpair/PairMatch.h"
#include "fastpair/RefineMatches.h"
#include "fastpair/Wallis.h"

#include "compat/files.h"

#include "photoblock.h"
#include "pyrun.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

using namespace phototest;

namespace {

// Gives the row length in bytes of an 8-bit image whose rows are padded to whole 32-bit words: 43
// pixels give (344 + 31) / 32 = 11 words, so 44 bytes, while 60 pixels need no padding.
int strideOf(int w) { return ((w * 8 + 31) / 32) * 4; }

// A smooth random texture as a padded 8-bit buffer (cv::Mat with the
// buffers' row stride).
cv::Mat texture(int w, int h, int seed, double sigma = 2.0)
{
    // The seed fixes the pattern, so a tolerance that holds for one seed holds again on the next
    // run.
    cv::RNG rng{uint64_t(seed)};
    cv::Mat noise(h, w, CV_32F);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), sigma);
    // Grey values end within 20 to 235. Bilinear shifts therefore cannot saturate, and a test can
    // plant values the texture itself does not hold.
    cv::normalize(noise, noise, 20, 235, cv::NORM_MINMAX);
    // The Mat is as wide as the stride, so its data is one unbroken buffer and the columns from w
    // on stay 0. Tests must pass w, not cols, as the image width.
    cv::Mat padded(h, strideOf(w), CV_8U, cv::Scalar(0));
    // The column range is a view of matching size and type, so convertTo fills the padded buffer
    // in place instead of allocating another.
    noise.convertTo(padded.colRange(0, w), CV_8U);
    return padded;
}

// right(X, Y) = left(X - dx, Y - dy), bilinear in double precision.
cv::Mat shifted(const cv::Mat& left, int w, double dx, double dy)
{
    cv::Mat out(left.rows, left.cols, CV_8U, cv::Scalar(0));
    for (int y = 0; y < left.rows; ++y)
        for (int x = 0; x < w; ++x) {
            // Stopping 1.001 short of the size keeps the right and lower neighbours inside the
            // image: for w = 43, X is at most 41.999, so ix + 1 is at most 42. Positions from
            // outside repeat the border.
            const double X = std::clamp(x - dx, 0.0, w - 1.001), Y = std::clamp(y - dy, 0.0, left.rows - 1.001);
            const int ix = int(X), iy = int(Y);
            const double fx = X - ix, fy = Y - iy;
            auto g = [&](int cx, int cy) { return double(left.at<uchar>(cy, cx)); };
            // The four weights add up to 1, and saturate_cast rounds to the nearest value, so the
            // shift does not darken the image as truncation would.
            out.at<uchar>(y, x) = cv::saturate_cast<uchar>((1 - fx) * (1 - fy) * g(ix, iy) + fx * (1 - fy) * g(ix + 1, iy) +
                                                           fy * (1 - fx) * g(ix, iy + 1) + fx * fy * g(ix + 1, iy + 1));
        }
    return out;
}

// Returns the nice value of the calling thread, not an id. Linux keeps that value per thread,
// which is why the thread id is asked for.
double pid() { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); }

} // namespace

TEST(MatInvert, PartialPivotingAndSingularMatrices)
{
    cv::RNG rng{5};
    cv::Mat a(8, 8, CV_64F);
    rng.fill(a, cv::RNG::UNIFORM, -1.0, 1.0);
    a.at<double>(0, 0) = 0.0;   // needs a row exchange
    // MatInvert overwrites its argument, so the original is kept for the product below.
    cv::Mat m = a.clone();
    ASSERT_TRUE(MatInvert(m.ptr<double>(), 8));
    EXPECT_LT(cv::norm(m * a - cv::Mat::eye(8, 8, CV_64F), cv::NORM_INF), 1e-10);

    // The diagonal is zero, so the rows must be exchanged. The inverse holds only 1/4 and 1/2,
    // which a double stores exactly, hence the comparison without tolerance.
    double swap2[] = {0, 2, 4, 0};
    ASSERT_TRUE(MatInvert(swap2, 2));
    EXPECT_EQ(std::vector<double>(swap2, swap2 + 4), (std::vector<double>{0, 0.25, 0.5, 0}));

    // The second row is twice the first. Elimination meets the zero pivot only in the last column,
    // when a matrix worked on in place would already be changed.
    double singular[] = {1, 2, 3, 2, 4, 6, 0, 1, 5};
    const std::vector<double> before(singular, singular + 9);
    EXPECT_FALSE(MatInvert(singular, 3));
    EXPECT_EQ(std::vector<double>(singular, singular + 9), before) << "a refused matrix is left as it was";
    double zero[] = {0};
    EXPECT_FALSE(MatInvert(zero, 1));
}

TEST(LSMatchKernel, IdenticalWindowsFlatWindowsAndBorders)
{
    const cv::Mat w = texture(43, 43, 1);
    CLSMatchKernel k;
    k.SetInput(21, 21, w.data, 43, 43, 21, 21, w.data, 43, 43, 11, 11);
    // The order is left x, left y, right x, right y; the result adds the correlation as its fifth
    // value. 21 is the centre of a 43 pixel window.
    double start[4] = {21, 21, 21, 21}, result[5] = {0, 0, 0, 0, 0};
    EXPECT_TRUE(k.Match(start, result, 25));
    EXPECT_EQ(std::vector<double>(result, result + 5), (std::vector<double>{21, 21, 21, 21, 1}));

    // 44 columns are the padded row length of a 43 pixel wide image.
    const cv::Mat flat(43, 44, CV_8U, cv::Scalar(90));
    k.SetInput(21, 21, flat.data, 43, 43, 21, 21, flat.data, 43, 43, 11, 11);
    // The ones make it visible that Match writes zeros. It still returns true for a flat window,
    // so the correlation in the fifth value, not the return value, tells that nothing was matched.
    double s2[4] = {21, 21, 21, 21}, r2[5] = {1, 1, 1, 1, 1};
    EXPECT_TRUE(k.Match(s2, r2, 25));
    EXPECT_EQ(std::vector<double>(r2, r2 + 5), std::vector<double>(5, 0.0));

    // The patch needs 5 pixels on each side of its centre and one more around it: 6 - 6 = 0 and 36
    // + 6 = 42 are the first and last columns. At the low end the unrounded value counts, as 5.9
    // is refused; at the high end 36.4 still passes and 36.6 does not.
    struct Case
    {
        double lx;
        bool runs;
    } cases[] = {{6, true}, {5.9, false}, {36, true}, {36.4, true}, {36.6, false}, {37, false}};
    for (const Case& c : cases) {
        k.SetInput(c.lx, 21, w.data, 43, 43, 21, 21, w.data, 43, 43, 11, 11);
        // The -1 survives only if Match leaves the result alone, which is how the loop tells a
        // refused position from one that ran.
        double s[4] = {c.lx, 21, 21, 21}, r[5] = {-1, -1, -1, -1, -1};
        k.Match(s, r, 25);
        EXPECT_EQ(r[0] != -1, c.runs) << c.lx;
    }
}

TEST(LSMatchKernel, RecoversASubpixelShift)
{
    // A 21 x 21 patch finds the shift of every window within 0.05 px; the
    // 11 x 11 patch of the matching operations on average.
    double sumX = 0, sumY = 0;
    for (int seed = 1; seed <= 10; ++seed) {
        const cv::Mat left = texture(43, 43, seed, 2.5);
        const cv::Mat right = shifted(left, 43, 0.3, -0.6);
        for (int patch : {21, 11}) {
            CLSMatchKernel k;
            k.SetInput(21, 21, left.data, 43, 43, 21, 21, right.data, 43, 43, patch, patch);
            // Both sides start at the centre, so the whole shift has to come from the iteration
            // and not from the start values.
            double start[4] = {21, 21, 21, 21}, result[5] = {0, 0, 0, 0, 0};
            k.Match(start, result, 25);
            EXPECT_GT(result[4], 0.95);
            if (patch == 21) {
                EXPECT_NEAR(result[2] - 21, 0.3, 0.05) << seed;
                EXPECT_NEAR(result[3] - 21, -0.6, 0.05) << seed;
            } else {
                // With an 11 x 11 patch a single texture may miss by more than 0.05, so the errors
                // are gathered over the ten seeds and only their mean is tested.
                sumX += result[2] - 21;
                sumY += result[3] - 21;
            }
        }
    }
    EXPECT_NEAR(sumX / 10, 0.3, 0.05);
    EXPECT_NEAR(sumY / 10, -0.6, 0.05);
}

TEST(Correlation, EqualsNormalisedCrossCorrelationCoefficient)
{
    const int w = 60, h = 50;
    const cv::Mat a = texture(w, h, 3, 1.0), b = texture(w, h, 4, 1.0);
    // Blending two independent textures gives coefficients clearly below 1, so a function that
    // merely returned 1 for similar windows would be caught.
    const cv::Mat mix = a * 0.6 + b * 0.4;
    CCorectInstrip c(1);
    struct Case
    {
        // The 15 x 9 case would expose swapped columns and rows. In the last case the left window
        // begins at column 0 (4 - 9 / 2) and the right one at row 0.
        int xl, yl, xr, yr, cols, rows;
    } cases[] = {{20, 20, 22, 19, 11, 11}, {5, 5, 40, 30, 11, 11}, {30, 25, 31, 25, 15, 9}, {4, 10, 10, 4, 9, 9}};
    for (const Case& k : cases) {
        const double ours = c.CalcCorrelation(a.data, mix.data, k.xl, k.yl, k.xr, k.yr, k.cols, k.rows, w, h);
        // Window sizes are odd, so halving as integers centres them: 20 - 11 / 2 = 15, which
        // covers 15 to 25.
        const cv::Rect lr(k.xl - k.cols / 2, k.yl - k.rows / 2, k.cols, k.rows), rr(k.xr - k.cols / 2, k.yr - k.rows / 2, k.cols, k.rows);
        cv::Mat tm;
        // Template and image have the same size, so the result is a single value.
        cv::matchTemplate(mix(rr), a(lr), tm, cv::TM_CCOEFF_NORMED);
        EXPECT_NEAR(ours, tm.at<float>(0, 0), 1e-5) << "OpenCV's result is single precision";
        // The same coefficient in double precision.
        cv::Mat l, r;
        a(lr).convertTo(l, CV_64F);
        mix(rr).convertTo(r, CV_64F);
        // With the means taken out, the dot products below are the covariance and the variances,
        // up to a factor that cancels.
        l -= cv::mean(l)[0];
        r -= cv::mean(r)[0];
        EXPECT_NEAR(ours, l.dot(r) / std::sqrt(l.dot(l) * r.dot(r)), 1e-9);
    }
    EXPECT_NEAR(c.CalcCorrelation(a.data, a.data, 5, 5, 5, 5, 11, 11, w, h), 1.0, 1e-12) << "xl - hc = 0 computes";
    // 55 + 5 = 60 is one past the last column, so the window does not fit and the answer is 0.
    EXPECT_EQ(c.CalcCorrelation(a.data, a.data, 55, 5, 5, 5, 11, 11, w, h), 0.0) << "xl + hc = width";
    // A flat window has no variance. The expected 0 stands in for the 0 / 0 the formula would
    // give.
    const cv::Mat flat(h, strideOf(w), CV_8U, cv::Scalar(7));
    EXPECT_EQ(c.CalcCorrelation(flat.data, flat.data, 20, 20, 20, 20, 11, 11, w, h), 0.0);

    // The kernel's patch correlation is the same coefficient over the interior.
    const cv::Mat p = texture(13, 13, 6), q = texture(13, 13, 7);
    // The size given is that of the interior. Centre 6 with 5 pixels on each side covers 1 to 11
    // of 13, so both calls leave the same one pixel border out.
    const double patch = CLSMatchKernel::PatchCorrelation(p.data, q.data, 11, 11);
    EXPECT_NEAR(patch, c.CalcCorrelation(p.data, q.data, 6, 6, 6, 6, 11, 11, 13, 13), 1e-12);
}

TEST(Wallis, BlockGridStretchAndUntouchedValues)
{
    const int w = 121, h = 101;
    cv::Mat img = texture(w, h, 8, 3.0);
    // The texture itself stays within 20 to 235, so these two pixels are the only ones this dark
    // or this bright, and both must come through the filter as they are.
    img.at<uchar>(50, 60) = 3;
    img.at<uchar>(10, 10) = 252;
    const cv::Mat before = img.clone();
    WallisBlock block(10, 21);
    WallisFilter(block, h, w, 127, 55, 0.55f, 0.6f, img.data);
    EXPECT_EQ(img.at<uchar>(50, 60), 3);
    EXPECT_EQ(img.at<uchar>(10, 10), 252);
    // The comparison is limited to the first w columns, because the padding is not part of the
    // image.
    EXPECT_GT(cv::norm(img.colRange(0, w), before.colRange(0, w), cv::NORM_L1), 1000.0) << "the rest changed";
    cv::Scalar mean, dev;
    cv::meanStdDev(img.colRange(0, w), mean, dev);
    EXPECT_NEAR(mean[0], 127, 15);

    // Too small for one block in a direction, or flat: unchanged.
    cv::Mat small = texture(30, 101, 9);
    const cv::Mat smallBefore = small.clone();
    WallisFilter(block, 101, 30, 127, 55, 0.55f, 0.6f, small.data);
    EXPECT_EQ(cv::norm(small, smallBefore, cv::NORM_INF), 0.0);
    cv::Mat flat(101, strideOf(121), CV_8U, cv::Scalar(100));
    WallisFilter(block, 101, 121, 127, 55, 0.55f, 0.6f, flat.data);
    EXPECT_EQ(flat.at<uchar>(40, 40), 100);

    float r0 = 0, r1 = 0;
    const std::vector<unsigned char> same(21 * 21, 80);
    // With no contrast in the block the factor is 1, and the offset comes to 76.2 - 48 = 28.2.
    WallisBlockCoef(same.data(), 21, 127, 55, 0.55f, 0.6f, r0, r1);
    EXPECT_EQ(r1, 1.0f);
    EXPECT_FLOAT_EQ(r0, 0.6f * 127 + (1 - 0.6f - 1) * 80);
}

TEST(Wallis, GridInterpolationExtrapolatesNearAndClampsFar)
{
    // 3 x 3 nodes of value 10 * row + column; step 10.
    const float grid[16] = {0, 1, 2, 10, 11, 12, 20, 21, 22, 0, 0, 0, 0, 0, 0, 0};
    // Offsets count from the first node. (12, 19) lies 1.2 columns and 1.9 rows in, so 19 + 1.2 =
    // 20.2. At -10 extrapolation would give -1, but the value is already clamped to 0; (15, 25) is
    // past the last row and takes node (2, 1), which is 21.
    struct Case
    {
        int dx, dy;
        float value;
    } cases[] = {
        {0, 0, 0},       {5, 0, 0.5f},  {5, 5, 5.5f},   {-5, 0, -0.5f},   // between -step and 0: extrapolated
        {-10, 0, 0},     {-25, 7, 0},   {25, 0, 2},     {15, 25, 21},     // clamped onto one node
        {12, 19, 20.2f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(InterpolateBlockGrid(grid, 3, 3, 10, c.dx, c.dy), c.value, 1e-5) << c.dx << "," << c.dy;
    // One block row: every position takes its column's node.
    EXPECT_EQ(InterpolateBlockGrid(grid, 1, 3, 10, 15, 0), 1.0f);
}

TEST(CorectInstrip, PresetsAndTheXOrderFilter)
{
    // Preset 9 stands for a number without settings of its own here: it gives the same values as
    // preset 1.
    struct Case
    {
        int preset, margin, radius, half;
        float lsm;
    } cases[] = {{1, 25, 11, 21, 0.905f}, {2, 25, 11, 21, 0.895f}, {3, 50, 11, 45, 0.885f},
                 {4, 50, 5, 45, 0.865f},  {9, 25, 11, 21, 0.905f}};
    for (const Case& c : cases) {
        const CCorectInstrip k(c.preset);
        EXPECT_EQ(k.margin, c.margin);
        EXPECT_EQ(k.searchRadius, c.radius);
        EXPECT_EQ(k.halfWindow, c.half);
        EXPECT_EQ(k.lsmThreshold, c.lsm);
        EXPECT_EQ(k.corrThreshold, 0.85f);
        EXPECT_EQ(k.matchRows, 11);
    }
    // Points are named by their input index, so the returned string shows both which pairs survive
    // and in which order they are left.
    auto run = [](std::vector<double> lx, std::vector<double> rx) {
        std::vector<Point> l, r;
        for (size_t k = 0; k < lx.size(); ++k) {
            l.emplace_back(std::to_string(k).c_str(), lx[k], 0.0, 0);
            r.emplace_back(std::to_string(k).c_str(), rx[k], 0.0, 0);
        }
        EXPECT_TRUE(CCorectInstrip(1).DeletePtByCoor(l, r));
        std::string kept;
        for (const Point& p : l)
            kept += p.name.str();
        return kept;
    };
    // Left and right x run in opposite directions, and of such a set a single pair stays. When
    // both run the same way, as in the next case, all stay but come out in reverse.
    EXPECT_EQ(run({1, 2, 3}, {3, 2, 1}), "2");
    EXPECT_EQ(run({1, 2, 3}, {10, 20, 30}), "210");
    EXPECT_EQ(run({3, 2}, {5, 5}), "10") << "equal right x keeps the order";
    EXPECT_EQ(run({1, 2}, {5, 5}), "1");
    EXPECT_EQ(run({}, {}), "");
}

TEST(CorectInstrip, LeastSquaresKeepsIdenticalPairsInsideTheMargin)
{
    const int w = 200, h = 150;
    const cv::Mat img = texture(w, h, 11, 1.5);
    // With a margin of 25 in a 200 x 150 image, x from 25 to 175 and y from 25 to 125 are
    // accepted, both ends included. Points b and d lie one pixel outside.
    std::vector<Point> l{Point("a", 25, 25, 1), Point("b", 24, 60, 1), Point("c", 175, 125, 1), Point("d", 176, 60, 1),
                         Point("e", 100, 70, 1)};
    std::vector<Point> r = l;
    CCorectInstrip c(1);
    c.LS_Match_InStripSift(img.data, img.data, l, r, 11, 11, w, h);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].name + l[1].name + l[2].name, "ace");
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(r[k].x, l[k].x);
        EXPECT_EQ(r[k].y, l[k].y);
        EXPECT_DOUBLE_EQ(r[k].score, 1.0);
    }
    std::vector<Point> empty1, empty2;
    c.LS_Match_BetStripSift(img.data, img.data, empty1, empty2, 15, 15, w, h);
    // The window size of the call is stored in the object even though there are no points to
    // match.
    EXPECT_EQ(c.matchCols, 15);
    EXPECT_TRUE(empty1.empty());
}

TEST(CorectInstrip, CorrelationSearchPairsByNameAndMovesToTheBestPixel)
{
    const int w = 200, h = 150;
    const cv::Mat left = texture(w, h, 12, 1.5);
    const cv::Mat right = shifted(left, w, 3, -2);   // content moves by (3, -2)
    // The lists differ in order, and each has a name the other lacks, so pairing by position would
    // join the wrong points.
    std::vector<Point> l{Point("a", 100, 70, 0), Point("b", 80, 60, 0), Point("lonely", 90, 90, 0)};
    std::vector<Point> r{Point("b", 80.7, 60.2, 0), Point("x", 10, 10, 0), Point("a", 100, 70, 0)};
    CCorectInstrip c(1);
    c.Coorletion_Match_BetStripsift(left.data, right.data, l, r, 5, 11, 11, w, h);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].name, "b");
    // The search starts at the truncated right position (80, 60) and finds the best pixel at the
    // shift: 80 + 3 = 83 and 60 - 2 = 58. Radius 5 reaches that far.
    EXPECT_EQ(r[0].x, 83);
    EXPECT_EQ(r[0].y, 58);
    EXPECT_EQ(l[1].name, "a");
    EXPECT_EQ(r[1].x, 103);
    EXPECT_EQ(r[1].y, 68);
    // The radius passed to the call replaces the 11 of preset 1.
    EXPECT_EQ(c.searchRadius, 5);

    // Radius 0: the right point goes to its truncated start.
    std::vector<Point> l0{Point("b", 80, 60, 0)}, r0{Point("b", 80.7, 60.2, 0)};
    c.Coorletion_Match_BetStripsift(left.data, left.data, l0, r0, 0, 11, 11, w, h);
    ASSERT_EQ(r0.size(), 1u);
    EXPECT_EQ(r0[0].x, 80);
    EXPECT_EQ(r0[0].y, 60);
}

TEST(Refine, IdlePriorityOnlyOnTheWorkerThread)
{
    const double mine = pid();
    double inside = -100;
    // The work has finished when the call returns, since its value is read on the next line. The
    // nice value of the calling thread must not move, because an unprivileged thread normally
    // cannot lower it again.
    RunAtIdlePriority([&] { inside = pid(); });
    EXPECT_EQ(inside, 19);
    EXPECT_EQ(pid(), mine);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), mine);
    EXPECT_FALSE(SetProcessPriority(6));
    EXPECT_FALSE(SetProcessPriority(-1));
}

TEST(Refine, ReducedPositionsCheckedAtFullResolutionAndWrittenBackAsRead)
{
    const std::string d = freshDir("refine");
    std::string log;
    ASSERT_TRUE(photoblock::Make(d + "/block", "--strips 1 --frames 2 --width 400 --height 300 --seed 3", &log)) << log;
    const photoblock::Truth truth = photoblock::ReadTruth(d + "/block");

    // True matches of the two frames on a grid, as a reduction by 2 gives them.
    std::vector<DoubCpoint> half;
    for (double y = 40; y < 260; y += 24)
        for (double x = 200; x < 370; x += 24) {
            double tx, ty;
            ASSERT_TRUE(photoblock::Transfer(truth, "S1_001.tif", "S1_002.tif", x, y, tx, ty));
            // Points closer than 40 pixels to the border of the second image are left out, so a
            // pair is not lost merely because its window does not fit.
            if (tx < 40 || tx > 360 || ty < 40 || ty > 260)
                continue;
            DoubCpoint m;
            m.x1 = x / 2;
            m.y1 = y / 2;
            m.x2 = tx / 2;
            m.y2 = ty / 2;
            half.push_back(m);
        }
    ASSERT_GT(half.size(), 30u);
    std::vector<ListFormat> list(2);
    for (int k = 0; k < 2; ++k) {
        list[size_t(k)].imageName = k ? "S1_002.tif" : "S1_001.tif";
        list[size_t(k)].imagePath = (d + "/block/" + list[size_t(k)].imageName.str()).c_str();
    }
    const std::string dir = d + "/MatchIndex";
    compat::CreateFolder(dir.c_str());
    const CString index = PairIndexPath(dir.c_str(), list[0].imagePath, list[1].imagePath);
    const CString match = PairMatchPath(dir.c_str(), list[0].imagePath, list[1].imagePath);
    // A pair whose first name only contains this image's name is not its own.
    const std::string other = dir + "/XS1_001.tif&&S1_002.tif.txt";
    ASSERT_TRUE(Write_IndexFile(index, half, 0, 1));
    ASSERT_TRUE(Write_IndexFile((dir + "/XS1_001.tif&&S1_002.tif.Index").c_str(), half, 0, 1));

    auto keptWith = [&](int factor) {
        // Refining replaces the pair file, so each run begins by writing the full set again;
        // otherwise the second factor would see only the survivors of the first.
        EXPECT_TRUE(Write_MatchFile(match, half, 0, 1));
        EXPECT_TRUE(Write_MatchFile(other.c_str(), half, 0, 1));
        Fun_RefineAllMatches(list, dir.c_str(), factor);
        int a, b;
        std::vector<DoubCpoint> back, untouched;
        EXPECT_TRUE(Read_MatchFile(match, a, b, back));
        EXPECT_TRUE(Read_MatchFile(other.c_str(), a, b, untouched));
        EXPECT_EQ(untouched.size(), half.size());
        for (const DoubCpoint& m : back) {
            bool found = false;
            // The doubles are compared exactly: the check may scale and adjust positions for its
            // own use, but what it writes must be the values it read.
            for (const DoubCpoint& h : half)
                found = found || (h.x1 == m.x1 && h.y1 == m.y1 && h.x2 == m.x2 && h.y2 == m.y2);
            EXPECT_TRUE(found) << "written back exactly as read";
        }
        return back.size();
    };
    // Factor 2 undoes the halving above, so the positions meet the true matches and at least 80
    // percent must pass.
    const size_t scaled = keptWith(2);
    EXPECT_GE(scaled, half.size() * 8 / 10);
    // Without scaling, a point at (200, 40) is looked up at (100, 20), where the two images do not
    // correspond, so few pairs may pass.
    const size_t unscaled = keptWith(1);
    EXPECT_LE(unscaled, half.size() / 5) << "reduced positions do not address the full images";
}
