// fastpair_surf_bench [--work DIR] [--repeat N] [--threads N] [--only ours|peer]
//
// SURF (platform/surf: Detect and Compute, the features of CShowmatch's SURF
// members) beside OpenCV's SIFT (detectAndCompute, its defaults) on the same
// 1200 x 900 pair: a grey view of a synthetic orthophoto
// (testing/aerialscene) and the same view under a known homography (a 12
// degree turn, 0.9 scale, a shift and a slight tilt). Per side: the time for
// both images (detection and description, the best of N rounds taken in
// turn with the peer), the keypoint counts and the repeatability: of the
// keypoints whose place under the homography lies inside the other image,
// the share that have a keypoint of the other image within 1.5 px, counted
// from both images; and the scale-aware repeatability of Mikolajczyk and
// Schmid: each keypoint a circle of radius size / 2 (each detector's own
// size field), mapped through the homography (its radius by the local
// area change); a pair corresponds when the overlap error 1 - intersection
// / union is at most 40 %, one partner per keypoint (least error first); the
// correspondences over the smaller of the two counts of keypoints that map
// inside the other image. The last column takes the radius to be the
// keypoint's scale s instead (SIFT: size / 2; ours: 1.2 size / 9), the same
// share of the scale on both sides. Ours is also run at the Hessian threshold that
// gives as many keypoints as SIFT. Both sides run on the same number of
// threads.
#include "surf/Surf.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

surf::GreyImage view(const cv::Mat& m) { return {m.data, m.cols, m.rows, m.step[0]}; }

// Share of the points of `from` that map (by H) inside `to`'s image and have
// a point of `to` within 1.5 px; adds to the counts.
void repeated(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to, const cv::Matx33d& H,
              cv::Size size, int& considered, int& hits)
{
    // A grid of 4-pixel cells over `to` for the neighbour search.
    const int cell = 4, gw = size.width / cell + 1, gh = size.height / cell + 1;
    std::vector<std::vector<int>> grid(size_t(gw) * size_t(gh));
    for (size_t i = 0; i < to.size(); ++i) {
        const int cx = std::clamp(int(to[i].x) / cell, 0, gw - 1), cy = std::clamp(int(to[i].y) / cell, 0, gh - 1);
        grid[size_t(cy) * size_t(gw) + size_t(cx)].push_back(int(i));
    }
    for (const cv::Point2f& p : from) {
        const cv::Vec3d q = H * cv::Vec3d(p.x, p.y, 1.0);
        const double x = q[0] / q[2], y = q[1] / q[2];
        if (x < 0 || y < 0 || x > size.width - 1 || y > size.height - 1)
            continue;
        ++considered;
        bool found = false;
        const int cx = int(x) / cell, cy = int(y) / cell;
        for (int gy = std::max(0, cy - 1); gy <= std::min(gh - 1, cy + 1) && !found; ++gy)
            for (int gx = std::max(0, cx - 1); gx <= std::min(gw - 1, cx + 1) && !found; ++gx)
                for (int i : grid[size_t(gy) * size_t(gw) + size_t(gx)])
                    if (std::hypot(to[size_t(i)].x - x, to[size_t(i)].y - y) <= 1.5) {
                        found = true;
                        break;
                    }
        hits += found;
    }
}

double repeatability(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b, const cv::Matx33d& H,
                     cv::Size size)
{
    int considered = 0, hits = 0;
    repeated(a, b, H, size, considered, hits);
    repeated(b, a, H.inv(), size, considered, hits);
    return considered ? double(hits) / considered : 0.0;
}

// A keypoint's region: a circle.
struct Circle
{
    double x, y, r;
};

// Intersection over union of two circles.
double overlap(const Circle& a, const Circle& b)
{
    const double d = std::hypot(a.x - b.x, a.y - b.y), pi = 3.14159265358979323846;
    if (d >= a.r + b.r)
        return 0.0;
    const double lo = std::min(a.r, b.r), hi = std::max(a.r, b.r);
    double inter;
    if (d <= hi - lo) {
        inter = pi * lo * lo;
    } else {
        const double ca = std::clamp((d * d + a.r * a.r - b.r * b.r) / (2 * d * a.r), -1.0, 1.0),
                     cb = std::clamp((d * d + b.r * b.r - a.r * a.r) / (2 * d * b.r), -1.0, 1.0);
        const double k = (-d + a.r + b.r) * (d + a.r - b.r) * (d - a.r + b.r) * (d + a.r + b.r);
        inter = a.r * a.r * std::acos(ca) + b.r * b.r * std::acos(cb) - 0.5 * std::sqrt(std::max(0.0, k));
    }
    return inter / (pi * (a.r * a.r + b.r * b.r) - inter);
}

// The circles of `from` that map (by H) inside an image of `size`, mapped;
// the radius grows by the square root of the local area change.
std::vector<Circle> mapped(const std::vector<Circle>& from, const cv::Matx33d& H, cv::Size size)
{
    std::vector<Circle> out;
    for (const Circle& c : from) {
        const cv::Vec3d q = H * cv::Vec3d(c.x, c.y, 1.0);
        const double x = q[0] / q[2], y = q[1] / q[2];
        if (x < 0 || y < 0 || x > size.width - 1 || y > size.height - 1)
            continue;
        // Jacobian of the projective map at (c.x, c.y).
        const double w = q[2];
        const double j00 = (H(0, 0) - x * H(2, 0)) / w, j01 = (H(0, 1) - x * H(2, 1)) / w;
        const double j10 = (H(1, 0) - y * H(2, 0)) / w, j11 = (H(1, 1) - y * H(2, 1)) / w;
        out.push_back({x, y, c.r * std::sqrt(std::fabs(j00 * j11 - j01 * j10))});
    }
    return out;
}

// Scale-aware repeatability (overlap error at most 40 %).
double overlapRepeatability(const std::vector<Circle>& a, const std::vector<Circle>& b, const cv::Matx33d& H,
                            cv::Size size)
{
    const std::vector<Circle> am = mapped(a, H, size);   // a's common part, in b's frame
    const size_t nb = mapped(b, H.inv(), size).size();   // b's common part
    std::vector<Circle> bs;                              // b's circles whose centre a's image holds
    const cv::Matx33d Hi = H.inv();
    for (const Circle& c : b) {
        const cv::Vec3d q = Hi * cv::Vec3d(c.x, c.y, 1.0);
        if (q[0] / q[2] >= 0 && q[1] / q[2] >= 0 && q[0] / q[2] <= size.width - 1 && q[1] / q[2] <= size.height - 1)
            bs.push_back(c);
    }
    std::sort(bs.begin(), bs.end(), [](const Circle& p, const Circle& q) { return p.x < q.x; });
    double rmax = 0;
    for (const Circle& c : bs)
        rmax = std::max(rmax, c.r);
    struct Pair
    {
        double error;
        int i, j;
    };
    std::vector<Pair> pairs;
    for (size_t i = 0; i < am.size(); ++i) {
        const Circle& p = am[i];
        auto it = std::lower_bound(bs.begin(), bs.end(), p.x - p.r - rmax,
                                   [](const Circle& c, double x) { return c.x < x; });
        for (; it != bs.end() && it->x <= p.x + p.r + rmax; ++it) {
            const double e = 1.0 - overlap(p, *it);
            if (e <= 0.4)
                pairs.push_back({e, int(i), int(it - bs.begin())});
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) { return p.error < q.error; });
    std::vector<char> usedA(am.size(), 0), usedB(bs.size(), 0);
    size_t n = 0;
    for (const Pair& p : pairs)
        if (!usedA[size_t(p.i)] && !usedB[size_t(p.j)]) {
            usedA[size_t(p.i)] = usedB[size_t(p.j)] = 1;
            ++n;
        }
    const size_t denominator = std::min(am.size(), nb);
    return denominator ? double(n) / double(denominator) : 0.0;
}

struct Side
{
    double seconds = 1e30;
    std::vector<cv::Point2f> a, b;
    std::vector<Circle> ca, cb;   // radius size / 2
    double scale = 1.0;           // the scale s (sigma) of a radius
};

std::vector<surf::KeyPoint> detect(const cv::Mat& m, double threshold)
{
    surf::Params p;
    p.hessianThreshold = threshold;
    return surf::Detect(view(m), p);
}

void oursOnce(const cv::Mat& A, const cv::Mat& B, double threshold, Side& s)
{
    surf::Params p;
    p.hessianThreshold = threshold;
    const Clock::time_point t0 = Clock::now();
    std::vector<surf::KeyPoint> ka = surf::Detect(view(A), p), kb = surf::Detect(view(B), p);
    std::vector<float> da, db;
    surf::Compute(view(A), ka, da, p);
    surf::Compute(view(B), kb, db, p);
    s.scale = 2.0 * 1.2 / 9.0;   // s = 1.2 size / 9
    s.seconds = std::min(s.seconds, since(t0));
    s.a.clear();
    s.b.clear();
    s.ca.clear();
    s.cb.clear();
    for (const surf::KeyPoint& k : ka) {
        s.a.emplace_back(k.x, k.y);
        s.ca.push_back({k.x, k.y, k.size / 2.0});
    }
    for (const surf::KeyPoint& k : kb) {
        s.b.emplace_back(k.x, k.y);
        s.cb.push_back({k.x, k.y, k.size / 2.0});
    }
}

void peerOnce(const cv::Mat& A, const cv::Mat& B, Side& s)
{
    const Clock::time_point t0 = Clock::now();
    const cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
    std::vector<cv::KeyPoint> ka, kb;
    cv::Mat da, db;
    sift->detectAndCompute(A, cv::noArray(), ka, da);
    sift->detectAndCompute(B, cv::noArray(), kb, db);
    s.seconds = std::min(s.seconds, since(t0));
    cv::KeyPoint::convert(ka, s.a);
    cv::KeyPoint::convert(kb, s.b);
    s.ca.clear();
    s.cb.clear();
    for (const cv::KeyPoint& k : ka)
        s.ca.push_back({k.pt.x, k.pt.y, k.size / 2.0});
    for (const cv::KeyPoint& k : kb)
        s.cb.push_back({k.pt.x, k.pt.y, k.size / 2.0});
}

// The Hessian threshold at which ours detects about `target` keypoints in
// both images together (the count falls as the threshold rises); the
// lowest threshold tried (0.001) when even that gives fewer.
double matchingThreshold(const cv::Mat& A, const cv::Mat& B, size_t target)
{
    double lo = 1e-3, hi = 1e5;
    for (int i = 0; i < 24; ++i) {
        const double mid = std::sqrt(lo * hi);
        const size_t n = detect(A, mid).size() + detect(B, mid).size();
        (n > target ? lo : hi) = mid;
    }
    return lo <= 1e-3 * 1.0001 ? lo : std::sqrt(lo * hi);
}

} // namespace

int main(int argc, char** argv)
{
    std::string work = "/tmp/fastpair_surf_bench";
    int repeat = 3, threads = 0;
    std::string only;   // one side alone, for a profiler
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--work")
            work = argv[i + 1];
        else if (k == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (k == "--threads")
            threads = std::atoi(argv[i + 1]);
        else if (k == "--only")
            only = argv[i + 1];
    }
    const std::string png = work + "/a.png";
    const std::string make = "mkdir -p '" + work + "' && /usr/bin/python3 -c \"import sys, cv2; sys.path.insert(0, '" +
                             AERIALSCENE_DIR + "'); import aerialscene as a; cv2.imwrite('" + png +
                             "', cv2.cvtColor(a.ortho(1200, 900, 31), cv2.COLOR_RGB2GRAY))\"";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "could not make the image (python3-opencv and GDAL's Python bindings needed)\n");
        return 1;
    }
    const cv::Mat A = cv::imread(png, cv::IMREAD_GRAYSCALE);
    // A 12 degree turn and 0.9 scale about the centre, a shift and a slight tilt.
    const cv::Mat R = cv::getRotationMatrix2D(cv::Point2f(600, 450), 12.0, 0.9);
    cv::Matx33d H(R.at<double>(0, 0), R.at<double>(0, 1), R.at<double>(0, 2) + 15, R.at<double>(1, 0),
                  R.at<double>(1, 1), R.at<double>(1, 2) - 10, 2e-5, -1e-5, 1.0);
    cv::Mat B;
    cv::warpPerspective(A, B, cv::Mat(H), A.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    if (threads > 0)
        cv::setNumThreads(threads);
    const int used = cv::getNumThreads();

    const double defaultThreshold = surf::Params().hessianThreshold;
    Side ours, peer;
    for (int r = 0; r < repeat; ++r) {
        if (only != "peer")
            oursOnce(A, B, defaultThreshold, ours);
        if (only != "ours")
            peerOnce(A, B, peer);
    }
    std::printf("SURF beside SIFT on a %d x %d pair under a known homography (OpenCV threads: %d, best of %d)\n", A.cols, A.rows,
                used, repeat);
    std::printf("                                          time s   keypoints a / b   repeat. 1.5 px   overlap <= 40 %%"
                "   the same, radius s\n");
    const auto scaled = [](std::vector<Circle> c, double k) {
        for (Circle& e : c)
            e.r *= k;
        return c;
    };
    const auto row = [&](const char* name, const Side& s) {
        std::printf("  %-38s %7.3f   %6zu / %6zu   %12.1f %%   %13.1f %%   %16.1f %%\n", name, s.seconds, s.a.size(),
                    s.b.size(), 100 * repeatability(s.a, s.b, H, A.size()),
                    100 * overlapRepeatability(s.ca, s.cb, H, A.size()),
                    100 * overlapRepeatability(scaled(s.ca, s.scale), scaled(s.cb, s.scale), H, A.size()));
    };
    if (only != "peer")
        row("ours: surf::Detect + Compute (t 100)", ours);
    if (only != "ours")
        row("OpenCV SIFT detectAndCompute", peer);
    if (!only.empty())
        return 0;
    std::printf("  ratio ours / OpenCV                    %7.2f\n", ours.seconds / peer.seconds);

    // Ours at the threshold that gives as many keypoints as SIFT, timed in
    // turn with SIFT again.
    const double t = matchingThreshold(A, B, peer.a.size() + peer.b.size());
    Side same, peer2;
    for (int r = 0; r < repeat; ++r) {
        oursOnce(A, B, t, same);
        peerOnce(A, B, peer2);
    }
    char name[64];
    std::snprintf(name, sizeof name, t <= 1e-3 ? "ours at threshold %.3g (its most)" : "ours at threshold %.3g (SIFT's count)", t);
    row(name, same);
    row("OpenCV SIFT (timed in turn with it)", peer2);
    std::printf("  ratio ours / OpenCV                    %7.2f\n", same.seconds / peer2.seconds);
    return 0;
}
