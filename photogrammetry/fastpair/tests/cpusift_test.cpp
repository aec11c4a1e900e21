// The CPU SIFT detector and its kd-tree: the tree with unlimited checks
// finds what brute force finds, and the detector's key points lie where
// OpenCV's SIFT finds them.
#include "fastpair/CpuSift.h"
#include "fastpair/KdTree.h"

#include "photoblock.h"
#include "pyrun.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>

namespace {

struct Features
{
    SiftFeature* data = nullptr;
    int count = 0;
    ~Features() { std::free(data); }
};

Features detect(const cv::Mat& m)
{
    Features f;
    f.count = DetectSiftFeatures(m.data, m.cols, m.rows, m.channels(), m.step[0], &f.data);
    return f;
}

// Features with random whole-number descriptors in a few clusters.
std::vector<SiftFeature> randomFeatures(int n, unsigned seed, int levels = 256)
{
    std::mt19937 rng(seed);
    std::vector<std::array<int, 128>> centres(8);
    for (auto& c : centres)
        for (int& v : c)
            v = int(rng() % unsigned(levels));
    std::vector<SiftFeature> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        SiftFeature& f = out[size_t(i)];
        f.x = i;
        f.descrLength = 128;
        const auto& c = centres[rng() % centres.size()];
        for (int j = 0; j < 128; ++j)
            f.descr[j] = std::clamp(c[size_t(j)] + int(rng() % 41) - 20, 0, levels - 1);
    }
    return out;
}

std::vector<SiftFeature*> bruteForce(std::vector<SiftFeature>& all, const SiftFeature& q, int k)
{
    std::vector<SiftFeature*> p;
    for (SiftFeature& f : all)
        p.push_back(&f);
    std::stable_sort(p.begin(), p.end(), [&q](SiftFeature* a, SiftFeature* b) {
        return FeatureDescrDistSq(q, *a) < FeatureDescrDistSq(q, *b);
    });
    p.resize(size_t(std::min<int>(k, int(p.size()))));
    return p;
}

int sentinel;

// A 640 x 480 aerial frame of a photo block, read with `flags`, in a fresh
// folder `name`.
cv::Mat blockFrame(const std::string& name, int flags)
{
    const std::string d = phototest::freshDir(name);
    std::string log;
    if (!photoblock::Make(d, "--strips 1 --frames 1 --width 640 --height 480", &log)) {
        ADD_FAILURE() << log;
        return cv::Mat();
    }
    return cv::imread(d + "/S1_001.tif", flags);
}

} // namespace

TEST(KdTree, UnlimitedChecksFindWhatBruteForceFinds)
{
    std::vector<SiftFeature> tree = randomFeatures(600, 1);
    for (SiftFeature& f : tree)
        f.workData = &sentinel;
    std::vector<SiftFeature> queries = randomFeatures(80, 2);
    // Near copies of tree records, as matching asks.
    std::vector<SiftFeature> copies;
    std::mt19937 rng(12);
    for (int i = 0; i < 80; ++i) {
        SiftFeature c = tree[size_t(rng() % tree.size())];
        for (int j = 0; j < 128; ++j)
            c.descr[j] = std::clamp(c.descr[j] + double(int(rng() % 7) - 3), 0.0, 255.0);
        copies.push_back(c);
    }
    KdNode* root = BuildKdTree(tree.data(), int(tree.size()));
    ASSERT_NE(root, nullptr);
    for (int k : {1, 2, 5}) {
        for (SiftFeature& q : queries) {
            SiftFeature** nbrs = nullptr;
            ASSERT_EQ(SearchKdTreeBbf(root, &q, k, &nbrs, INT_MAX), k);
            const std::vector<SiftFeature*> truth = bruteForce(tree, q, k);
            for (int i = 0; i < k; ++i)
                EXPECT_EQ(FeatureDescrDistSq(q, *nbrs[i]), FeatureDescrDistSq(q, *truth[size_t(i)])) << i;
            std::free(nbrs);
        }
    }
    // Every record is left as it was found.
    for (const SiftFeature& f : tree)
        EXPECT_EQ(f.workData, &sentinel);
    // With the callers' limit of 200 leaves the nearest is still found nearly always.
    int same = 0;
    for (SiftFeature& q : copies) {
        SiftFeature** nbrs = nullptr;
        ASSERT_EQ(SearchKdTreeBbf(root, &q, 2, &nbrs, 200), 2);
        same += FeatureDescrDistSq(q, *nbrs[0]) == FeatureDescrDistSq(q, *bruteForce(tree, q, 1)[0]);
        std::free(nbrs);
    }
    EXPECT_GT(same, 70);
    ReleaseKdTree(root);
}

TEST(KdTree, SplitsAtTheMedianOfTheWidestDimension)
{
    std::vector<SiftFeature> f = randomFeatures(101, 3);
    for (SiftFeature& x : f)
        x.descr[17] = (x.x * 37.0) - 1000.0;   // by far the largest variance
    std::vector<double> values;
    for (const SiftFeature& x : f)
        values.push_back(x.descr[17]);
    std::nth_element(values.begin(), values.begin() + 50, values.end());
    KdNode* root = BuildKdTree(f.data(), int(f.size()));
    EXPECT_EQ(root->splitDim, 17);
    EXPECT_EQ(root->splitValue, values[50]);
    EXPECT_EQ(root->left->count, 51);
    EXPECT_EQ(root->left->features[50].descr[17], values[50]) << "the median closes the left run";
    for (int i = 0; i < root->left->count; ++i)
        EXPECT_LE(root->left->features[i].descr[17], root->splitValue);
    for (int i = 0; i < root->right->count; ++i)
        EXPECT_GT(root->right->features[i].descr[17], root->splitValue);
    ReleaseKdTree(root);
}

TEST(KdTree, EdgeCases)
{
    EXPECT_EQ(BuildKdTree(nullptr, 3), nullptr);
    std::vector<SiftFeature> one = randomFeatures(1, 4);
    EXPECT_EQ(BuildKdTree(one.data(), 0), nullptr);
    KdNode* leaf = BuildKdTree(one.data(), 1);
    EXPECT_EQ(leaf->isLeaf, 1);
    SiftFeature q = randomFeatures(1, 5)[0];
    SiftFeature** nbrs = nullptr;
    ASSERT_EQ(SearchKdTreeBbf(leaf, &q, 3, &nbrs, 200), 1);
    EXPECT_EQ(nbrs[0], &one[0]);
    EXPECT_EQ(nbrs[1], nullptr);
    EXPECT_EQ(nbrs[2], nullptr);
    std::free(nbrs);
    ReleaseKdTree(leaf);

    // All equal: one leaf, searched whole, the first records kept in order.
    std::vector<SiftFeature> same(6, one[0]);
    for (int i = 0; i < 6; ++i)
        same[size_t(i)].x = i;
    KdNode* root = BuildKdTree(same.data(), 6);
    EXPECT_EQ(root->isLeaf, 1);
    ASSERT_EQ(SearchKdTreeBbf(root, &q, 3, &nbrs, 1), 3);
    EXPECT_EQ(nbrs[0]->x, 0);
    EXPECT_EQ(nbrs[1]->x, 1);
    EXPECT_EQ(nbrs[2]->x, 2);
    std::free(nbrs);
    ReleaseKdTree(root);

    // A query shorter than a split dimension fails and leaves no array.
    std::vector<SiftFeature> many = randomFeatures(50, 6);
    root = BuildKdTree(many.data(), 50);
    SiftFeature shortQuery = q;
    shortQuery.descrLength = 0;
    nbrs = reinterpret_cast<SiftFeature**>(&sentinel);
    EXPECT_EQ(SearchKdTreeBbf(root, &shortQuery, 2, &nbrs, 200), -1);
    EXPECT_EQ(nbrs, nullptr);
    EXPECT_EQ(SearchKdTreeBbf(root, nullptr, 2, &nbrs, 200), -1);
    for (const SiftFeature& f : many)
        EXPECT_EQ(f.workData, nullptr);
    ReleaseKdTree(root);
    ReleaseKdTree(nullptr);
}

TEST(KdTree, QueueGivesNodesInKeyOrderAndGrows)
{
    MinPQ* q = MinPQCreate();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->capacity, 512);
    std::vector<KdNode> nodes(1500);
    std::mt19937 rng(9);
    std::vector<int> keys;
    for (KdNode& n : nodes) {
        const int key = int(rng() % 1000);
        n.count = key;
        keys.push_back(key);
        ASSERT_EQ(MinPQInsert(q, &n, key), 0);
    }
    EXPECT_GE(q->capacity, 1500);
    std::sort(keys.begin(), keys.end());
    for (int key : keys) {
        KdNode* n = MinPQExtractMin(q);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->count, key);
    }
    EXPECT_EQ(MinPQExtractMin(q), nullptr);
    MinPQRelease(&q);
    EXPECT_EQ(q, nullptr);
}

TEST(CpuSift, UniformImageAndBadInputGiveNothing)
{
    const cv::Mat flat(120, 160, CV_8U, cv::Scalar(90));
    SiftFeature* f = reinterpret_cast<SiftFeature*>(&sentinel);
    EXPECT_EQ(DetectSiftFeatures(flat.data, flat.cols, flat.rows, 1, flat.step[0], &f), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(DetectSiftFeatures(nullptr, 10, 10, 1, 10, &f), 0);
    EXPECT_EQ(DetectSiftFeatures(flat.data, flat.cols, flat.rows, 2, flat.step[0], &f), 0);
    EXPECT_EQ(DetectSiftFeaturesParam(flat.data, flat.cols, flat.rows, 1, flat.step[0], &f, 3, 1.6, 0.03, 10, 1, 5, 8), 0)
        << "5 x 5 x 8 values do not fit a descriptor";
}

TEST(CpuSift, BlobFoundAtItsPlaceInInputPixels)
{
    cv::Mat img(100, 120, CV_32F, cv::Scalar(40));
    for (int r = 0; r < img.rows; ++r)
        for (int c = 0; c < img.cols; ++c)
            img.at<float>(r, c) += float(160.0 * std::exp(-((c - 61.3) * (c - 61.3) + (r - 47.6) * (r - 47.6)) / (2 * 3.0 * 3.0)));
    cv::Mat grey;
    img.convertTo(grey, CV_8U);
    Features f = detect(grey);
    ASSERT_GE(f.count, 1);
    double best = 1e9;
    for (int i = 0; i < f.count; ++i)
        best = std::min(best, std::hypot(f.data[i].x - 61.3, f.data[i].y - 47.6));
    EXPECT_LT(best, 0.5);
}

// Tilted elliptical blobs at sub-pixel places: the fit of the extremum in
// place and scale (all of the 3 x 3 Hessian, its mixed terms too) brings
// each feature to the blob's centre.
TEST(CpuSift, TiltedBlobsFoundAtTheirSubPixelCentres)
{
    struct Blob
    {
        double x, y, major, minor, tilt; // centre, axes' sigmas, degrees
    };
    const Blob blobs[] = {{60.3, 55.8, 4.0, 2.5, 30.0},  {180.7, 60.2, 3.6, 2.4, -50.0}, {300.4, 62.6, 3.4, 2.4, 75.0},
                          {70.6, 170.3, 3.5, 2.3, 15.0}, {190.2, 180.9, 4.5, 3.0, -20.0}, {310.8, 175.5, 3.6, 2.0, 60.0}};
    cv::Mat img(240, 380, CV_32F, cv::Scalar(40));
    for (const Blob& b : blobs) {
        const double c = std::cos(b.tilt * M_PI / 180), s = std::sin(b.tilt * M_PI / 180);
        for (int r = 0; r < img.rows; ++r)
            for (int col = 0; col < img.cols; ++col) {
                const double u = (col - b.x) * c + (r - b.y) * s, v = -(col - b.x) * s + (r - b.y) * c;
                img.at<float>(r, col) += float(170.0 * std::exp(-0.5 * (u * u / (b.major * b.major) + v * v / (b.minor * b.minor))));
            }
    }
    cv::Mat grey;
    img.convertTo(grey, CV_8U);
    Features f = detect(grey);
    for (const Blob& b : blobs) {
        // The places count from the doubled image's pixel centres, a quarter
        // of an input pixel before the input's.
        double best = 1e9;
        for (int i = 0; i < f.count; ++i)
            best = std::min(best, std::hypot(f.data[i].x - (b.x + 0.25), f.data[i].y - (b.y + 0.25)));
        EXPECT_LT(best, 0.1) << "blob at " << b.x << ", " << b.y;
    }
}

TEST(CpuSift, RecordsAreSortedWholeAndAgreeWithOpenCv)
{
    const cv::Mat colour = blockFrame("cpusift", cv::IMREAD_COLOR);
    ASSERT_FALSE(colour.empty());
    cv::Mat rgb, grey;
    cv::cvtColor(colour, rgb, cv::COLOR_BGR2RGB);
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    Features f = detect(rgb);
    ASSERT_GT(f.count, 200);
    for (int i = 0; i < f.count; ++i) {
        const SiftFeature& s = f.data[i];
        if (i > 0) {
            EXPECT_GE(f.data[i - 1].scale, s.scale);
        }
        EXPECT_EQ(s.workData, nullptr);
        EXPECT_EQ(s.descrLength, 128);
        EXPECT_GE(s.orientation, -M_PI);
        EXPECT_LT(s.orientation, M_PI);
        for (int j = 0; j < 128; ++j) {
            EXPECT_GE(s.descr[j], 0);
            EXPECT_LE(s.descr[j], 255);
            EXPECT_EQ(s.descr[j], std::floor(s.descr[j]));
        }
    }

    // OpenCV's SIFT on the same grey image, with its defaults and with our
    // contrast threshold (0.03 in place of 0.04): the share of our key points
    // with an OpenCV key point within 1.5 px, and of a like scale (OpenCV's
    // size is twice the sigma).
    for (double contrast : {0.04, 0.03}) {
        std::vector<cv::KeyPoint> theirs;
        cv::SIFT::create(0, 3, contrast)->detect(grey, theirs);
        int placed = 0, scaled = 0;
        for (int i = 0; i < f.count; ++i) {
            bool p = false, s = false;
            for (const cv::KeyPoint& k : theirs)
                if (std::hypot(k.pt.x - f.data[i].x, k.pt.y - f.data[i].y) < 1.5) {
                    p = true;
                    s = s || std::fabs(std::log(k.size / (2.0 * f.data[i].scale))) < std::log(1.5);
                }
            placed += p;
            scaled += s;
        }
        std::printf("CPU SIFT: %d key points; OpenCV (contrast %.2f) %zu; %.1f %% of ours have one of OpenCV's within "
                    "1.5 px, %.1f %% of a like scale too\n",
                    f.count, contrast, theirs.size(), 100.0 * placed / f.count, 100.0 * scaled / f.count);
        EXPECT_GT(double(scaled) / f.count, contrast == 0.03 ? 0.7 : 0.4);
    }
}

// A quarter turn of the image (exact, no resampling) turns every feature of
// the first octave (the second takes every other sample, which a turn of an
// even size does not keep) with it: its place and orientation, and keeps its
// descriptor, whose window is turned by the feature's orientation.
TEST(CpuSift, QuarterTurnTurnsOrientationsAndKeepsDescriptors)
{
    const cv::Mat grey = blockFrame("cpusift_turn", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(grey.empty());
    cv::Mat turned;
    cv::rotate(grey, turned, cv::ROTATE_90_CLOCKWISE);
    Features a = detect(grey), b = detect(turned);
    ASSERT_GT(a.count, 200);
    // Clockwise on the screen (rows down) is a quarter turn back in the
    // detector's angles, which count dy upwards.
    // Input pixel centres lie a quarter pixel before those of the doubled
    // image, which the detector's places count from.
    int first = 0, paired = 0, alike = 0;
    for (int i = 0; i < a.count; ++i) {
        const SiftFeature& p = a.data[i];
        if (p.scale >= 1.6 * std::pow(2.0, 1.0 / 6))
            continue; // the second octave's smallest sigma, in input pixels
        ++first;
        const double x = grey.rows - 0.5 - p.y, y = p.x;
        double best = 1e9;
        const SiftFeature* q = nullptr;
        for (int k = 0; k < b.count; ++k) {
            const SiftFeature& c = b.data[k];
            if (std::hypot(c.x - x, c.y - y) > 0.01 || std::fabs(c.scale / p.scale - 1.0) > 1e-3)
                continue;
            const double turn = std::remainder(c.orientation - (p.orientation - M_PI / 2), 2 * M_PI);
            if (std::fabs(turn) < best) {
                best = std::fabs(turn);
                q = &c;
            }
        }
        if (!q)
            continue;
        ++paired;
        double diff = 0.0, norm = 0.0;
        for (int j = 0; j < 128; ++j) {
            diff += (q->descr[j] - p.descr[j]) * (q->descr[j] - p.descr[j]);
            norm += p.descr[j] * p.descr[j];
        }
        if (best < 0.5 * M_PI / 180 && std::sqrt(diff / norm) < 0.05)
            ++alike;
    }
    std::printf("CPU SIFT, quarter turn: %d features, %d of the first octave, %d of them paired, %d alike\n", a.count,
                first, paired, alike);
    ASSERT_GT(first, 200);
    EXPECT_GT(paired, 0.95 * first);
    EXPECT_GT(alike, 0.95 * paired);
}

// Where OpenCV's SIFT finds a key point at the same place and scale, it
// finds the same orientation: OpenCV counts its angle in degrees clockwise
// on the screen, ours counts radians with dy upwards, so its angle is the
// negative of ours.
TEST(CpuSift, OrientationsAgreeWithOpenCv)
{
    const cv::Mat grey = blockFrame("cpusift_orientation", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(grey.empty());
    Features f = detect(grey);
    std::vector<cv::KeyPoint> theirs;
    cv::SIFT::create(0, 3, 0.03)->detect(grey, theirs);
    int shared = 0, agreeing = 0;
    for (int i = 0; i < f.count; ++i) {
        const SiftFeature& s = f.data[i];
        bool found = false;
        double best = 1e9;
        for (const cv::KeyPoint& k : theirs) {
            if (std::hypot(k.pt.x - s.x, k.pt.y - s.y) > 0.5 || std::fabs(std::log(k.size / (2.0 * s.scale))) > 0.1)
                continue;
            found = true;
            best = std::min(best, std::fabs(std::remainder(-k.angle * M_PI / 180 - s.orientation, 2 * M_PI)));
        }
        shared += found;
        agreeing += found && best < 3.0 * M_PI / 180;
    }
    std::printf("CPU SIFT: %d of %d features at one of OpenCV's key points, %d of them with its orientation\n", shared,
                f.count, agreeing);
    ASSERT_GT(shared, f.count / 2);
    EXPECT_GT(agreeing, 0.85 * shared);
}
