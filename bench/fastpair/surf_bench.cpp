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
// from both images. Both sides run on the same number of threads.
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

struct Side
{
    double seconds = 1e30;
    std::vector<cv::Point2f> a, b;
};

void oursOnce(const cv::Mat& A, const cv::Mat& B, Side& s)
{
    const Clock::time_point t0 = Clock::now();
    std::vector<surf::KeyPoint> ka = surf::Detect(view(A)), kb = surf::Detect(view(B));
    std::vector<float> da, db;
    surf::Compute(view(A), ka, da);
    surf::Compute(view(B), kb, db);
    s.seconds = std::min(s.seconds, since(t0));
    s.a.clear();
    s.b.clear();
    for (const surf::KeyPoint& k : ka)
        s.a.emplace_back(k.x, k.y);
    for (const surf::KeyPoint& k : kb)
        s.b.emplace_back(k.x, k.y);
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

    Side ours, peer;
    for (int r = 0; r < repeat; ++r) {
        if (only != "peer")
            oursOnce(A, B, ours);
        if (only != "ours")
            peerOnce(A, B, peer);
    }
    const double ro = repeatability(ours.a, ours.b, H, A.size()), rp = repeatability(peer.a, peer.b, H, A.size());
    std::printf("SURF beside SIFT on a %d x %d pair under a known homography (OpenCV threads: %d, best of %d)\n", A.cols, A.rows,
                used, repeat);
    std::printf("                                         time s   keypoints a / b   repeatability (1.5 px)\n");
    std::printf("  ours: surf::Detect + surf::Compute    %8.3f   %6zu / %6zu   %6.1f %%\n", ours.seconds, ours.a.size(),
                ours.b.size(), 100 * ro);
    std::printf("  OpenCV SIFT detectAndCompute          %8.3f   %6zu / %6zu   %6.1f %%\n", peer.seconds, peer.a.size(),
                peer.b.size(), 100 * rp);
    std::printf("  ratio ours / OpenCV                   %8.2f\n", ours.seconds / peer.seconds);
    return 0;
}
