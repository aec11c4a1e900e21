// The CPU SIFT detector.
#include "fastpair/CpuSift.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kOctaves = 2;
constexpr double kInitSigma = 0.5;
constexpr int kBorder = 5;
constexpr int kMaxInterpSteps = 5;
constexpr int kOriBins = 36;
constexpr double kOriSigmaFactor = 1.5;
constexpr double kOriRadiusFactor = 3.0 * kOriSigmaFactor;
constexpr int kOriSmoothPasses = 2;
constexpr double kOriPeakRatio = 0.9;
constexpr double kDescrScaleFactor = 3.0;
constexpr double kDescrMagThreshold = 0.2;
constexpr double kDescrIntFactor = 512.0;

// The detector's record of one candidate while it runs.
struct SiftDetectData
{
    int row = 0;
    int col = 0;
    int octave = 0;
    int interval = 0;
    double subInterval = 0.0;
    double octaveScale = 0.0;
};

// Round to nearest, ties to even.
int roundEven(double v) { return int(std::nearbyint(v)); }

float at(const cv::Mat& m, int r, int c) { return m.ptr<float>(r)[c]; }

using Pyramid = std::vector<std::vector<cv::Mat>>;

void smooth(const cv::Mat& src, cv::Mat& dst, double sigma)
{
    cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
}

cv::Mat baseImage(const cv::Mat& input, bool doubled, double sigma)
{
    cv::Mat grey, f;
    if (input.channels() == 1)
        grey = input.clone();
    else
        cv::cvtColor(input, grey, cv::COLOR_RGB2GRAY);
    grey.convertTo(f, CV_32F, 1.0 / 255.0);
    if (!doubled) {
        smooth(f, f, double(std::sqrt(float(sigma * sigma - kInitSigma * kInitSigma))));
        return f;
    }
    cv::Mat big;
    cv::resize(f, big, cv::Size(f.cols * 2, f.rows * 2), 0, 0, cv::INTER_CUBIC);
    const float s = std::sqrt(float(sigma * sigma - kInitSigma * kInitSigma * 4.0));
    smooth(big, big, double(s));
    return big;
}

Pyramid gaussPyramid(const cv::Mat& base, int octaves, int intervals, double sigma)
{
    std::vector<double> sig(size_t(intervals + 3));
    sig[0] = sigma;
    const double k = std::pow(2.0, 1.0 / intervals);
    for (int i = 1; i < intervals + 3; ++i) {
        const double prev = std::pow(k, i - 1) * sigma, total = prev * k;
        sig[size_t(i)] = std::sqrt(total * total - prev * prev);
    }
    Pyramid g(size_t(octaves), std::vector<cv::Mat>(size_t(intervals + 3)));
    for (int o = 0; o < octaves; ++o)
        for (int i = 0; i < intervals + 3; ++i) {
            cv::Mat& img = g[size_t(o)][size_t(i)];
            if (o == 0 && i == 0)
                img = base.clone();
            else if (i == 0) {
                const cv::Mat& prev = g[size_t(o - 1)][size_t(intervals)];
                cv::resize(prev, img, cv::Size(prev.cols / 2, prev.rows / 2), 0, 0, cv::INTER_NEAREST);
            } else
                smooth(g[size_t(o)][size_t(i - 1)], img, sig[size_t(i)]);
        }
    return g;
}

Pyramid dogPyramid(const Pyramid& g, int intervals)
{
    Pyramid d(g.size(), std::vector<cv::Mat>(size_t(intervals + 2)));
    for (size_t o = 0; o < g.size(); ++o)
        for (int i = 0; i < intervals + 2; ++i)
            cv::subtract(g[o][size_t(i + 1)], g[o][size_t(i)], d[o][size_t(i)]);
    return d;
}

bool isExtremum(const std::vector<cv::Mat>& dog, int i, int r, int c)
{
    const float v = at(dog[size_t(i)], r, c);
    for (int di = -1; di <= 1; ++di)
        for (int dr = -1; dr <= 1; ++dr) {
            const float* row = dog[size_t(i + di)].ptr<float>(r + dr);
            for (int dc = -1; dc <= 1; ++dc) {
                const float w = row[c + dc];
                if (v > 0 ? w > v : w < v)
                    return false;
            }
        }
    return true;
}

// Gradient in (x, y, s) and the offset -H^-1 * gradient, solved by SVD.
void interpStep(const std::vector<cv::Mat>& dog, int i, int r, int c, cv::Vec3d& grad, cv::Vec3d& offset)
{
    const cv::Mat &prev = dog[size_t(i - 1)], &cur = dog[size_t(i)], &next = dog[size_t(i + 1)];
    const double v = at(cur, r, c);
    grad = cv::Vec3d((at(cur, r, c + 1) - at(cur, r, c - 1)) / 2.0, (at(cur, r + 1, c) - at(cur, r - 1, c)) / 2.0,
                     (at(next, r, c) - at(prev, r, c)) / 2.0);
    const double dxx = at(cur, r, c + 1) + at(cur, r, c - 1) - 2 * v;
    const double dyy = at(cur, r + 1, c) + at(cur, r - 1, c) - 2 * v;
    const double dss = at(next, r, c) + at(prev, r, c) - 2 * v;
    const double dxy = (at(cur, r + 1, c + 1) - at(cur, r + 1, c - 1) - at(cur, r - 1, c + 1) + at(cur, r - 1, c - 1)) / 4.0;
    const double dxs = (at(next, r, c + 1) - at(next, r, c - 1) - at(prev, r, c + 1) + at(prev, r, c - 1)) / 4.0;
    const double dys = (at(next, r + 1, c) - at(next, r - 1, c) - at(prev, r + 1, c) + at(prev, r - 1, c)) / 4.0;
    const cv::Matx33d H(dxx, dxy, dxs, dxy, dyy, dys, dxs, dys, dss);
    cv::Matx33d inv;
    cv::invert(H, inv, cv::DECOMP_SVD);
    offset = -(inv * grad);
}

// Moves the candidate to the sample of its interpolated extremum; false
// when it leaves the valid region, does not settle or has low contrast.
bool interpolateExtremum(const std::vector<cv::Mat>& dog, int octave, int& i, int& r, int& c, int intervals,
                         double contrastThreshold, SiftFeature& f, SiftDetectData& data)
{
    const int rows = dog[0].rows, cols = dog[0].cols;
    cv::Vec3d grad, x;
    int step = 0;
    while (step < kMaxInterpSteps) {
        interpStep(dog, i, r, c, grad, x);
        if (std::fabs(x[2]) < 0.5 && std::fabs(x[1]) < 0.5 && std::fabs(x[0]) < 0.5)
            break;
        if (!(std::fabs(x[0]) < 1e6 && std::fabs(x[1]) < 1e6 && std::fabs(x[2]) < 1e6))
            return false;   // a flat neighbourhood throws the fit far away
        c += roundEven(x[0]);
        r += roundEven(x[1]);
        i += roundEven(x[2]);
        if (i < 1 || i > intervals || c < kBorder || r < kBorder || c >= cols - kBorder || r >= rows - kBorder)
            return false;
        ++step;
    }
    if (step >= kMaxInterpSteps)
        return false;
    const double contrast = at(dog[size_t(i)], r, c) + 0.5 * grad.dot(x);
    if (std::fabs(contrast) < contrastThreshold / intervals)
        return false;
    f = SiftFeature();
    f.x = (c + x[0]) * std::pow(2.0, octave);
    f.y = (r + x[1]) * std::pow(2.0, octave);
    data = SiftDetectData();
    data.row = r;
    data.col = c;
    data.octave = octave;
    data.interval = i;
    data.subInterval = x[2];
    return true;
}

bool isEdgeLike(const cv::Mat& d, int r, int c, int ratio)
{
    const double v = at(d, r, c);
    const double dxx = at(d, r, c + 1) + at(d, r, c - 1) - 2 * v;
    const double dyy = at(d, r + 1, c) + at(d, r - 1, c) - 2 * v;
    const double dxy = (at(d, r + 1, c + 1) - at(d, r + 1, c - 1) - at(d, r - 1, c + 1) + at(d, r - 1, c - 1)) / 4.0;
    const double tr = dxx + dyy, det = dxx * dyy - dxy * dxy;
    if (det <= 0)
        return true;
    return tr * tr / det >= (ratio + 1.0) * (ratio + 1.0) / ratio;
}

bool gradient(const cv::Mat& img, int r, int c, double& mag, double& ori)
{
    if (r <= 0 || r >= img.rows - 1 || c <= 0 || c >= img.cols - 1)
        return false;
    const double dx = at(img, r, c + 1) - at(img, r, c - 1);
    const double dy = at(img, r - 1, c) - at(img, r + 1, c);
    mag = std::sqrt(dx * dx + dy * dy);
    ori = std::atan2(dy, dx);
    return true;
}

SiftDetectData& dataOf(SiftFeature& f) { return *static_cast<SiftDetectData*>(f.workData); }

// The feature list of one call with the working records it owns.
struct Candidates
{
    std::deque<SiftFeature> list;
    std::deque<SiftDetectData> store;

    void add(SiftFeature f, const SiftDetectData& d)
    {
        store.push_back(d);
        f.workData = &store.back();
        list.push_back(f);
    }
};

void orientationHistogram(const cv::Mat& img, int r, int c, int radius, double sigma, double hist[kOriBins])
{
    std::fill(hist, hist + kOriBins, 0.0);
    const double denom = 2.0 * sigma * sigma;
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j) {
            double mag, ori;
            if (!gradient(img, r + i, c + j, mag, ori))
                continue;
            const double w = std::exp(-(i * i + j * j) / denom);
            int bin = roundEven(kOriBins * (ori + kPi) / (2.0 * kPi));
            bin = bin < kOriBins ? bin : 0;
            hist[bin] += w * mag;
        }
}

void smoothHistogram(double hist[kOriBins])
{
    double prev = hist[kOriBins - 1];
    const double first = hist[0];
    for (int i = 0; i < kOriBins; ++i) {
        const double here = hist[i];
        const double next = (i + 1 == kOriBins) ? first : hist[i + 1];
        hist[i] = 0.25 * prev + 0.5 * here + 0.25 * next;
        prev = here;
    }
}

void assignOrientations(Candidates& cand, const Pyramid& gauss)
{
    const size_t n = cand.list.size();
    for (size_t k = 0; k < n; ++k) {
        SiftFeature f = cand.list.front();
        cand.list.pop_front();
        const SiftDetectData& d = dataOf(f);
        double hist[kOriBins];
        orientationHistogram(gauss[size_t(d.octave)][size_t(d.interval)], d.row, d.col,
                             roundEven(kOriRadiusFactor * d.octaveScale), kOriSigmaFactor * d.octaveScale, hist);
        for (int p = 0; p < kOriSmoothPasses; ++p)
            smoothHistogram(hist);
        const double threshold = kOriPeakRatio * *std::max_element(hist, hist + kOriBins);
        for (int b = 0; b < kOriBins; ++b) {
            const int l = (b == 0) ? kOriBins - 1 : b - 1;
            const int rr = (b + 1) % kOriBins;
            if (!(hist[b] > hist[l] && hist[b] > hist[rr] && hist[b] >= threshold))
                continue;
            double bin = b + 0.5 * (hist[l] - hist[rr]) / (hist[l] - 2.0 * hist[b] + hist[rr]);
            bin = bin < 0 ? kOriBins + bin : (bin >= kOriBins ? bin - kOriBins : bin);
            SiftFeature copy = f;
            copy.orientation = 2.0 * kPi * bin / kOriBins - kPi;
            cand.add(copy, d);
        }
    }
}

void descriptor(SiftFeature& f, const cv::Mat& img, int d, int n)
{
    const SiftDetectData& data = dataOf(f);
    std::vector<double> hist(size_t(d * d * n), 0.0);
    const double cosT = std::cos(f.orientation), sinT = std::sin(f.orientation);
    const double binsPerRad = n / (2.0 * kPi);
    const double expDenom = d * d * 0.5;
    const double hw = kDescrScaleFactor * data.octaveScale;
    const int radius = roundEven(hw * std::sqrt(2.0) * (d + 1.0) * 0.5 + 0.5);
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j) {
            const double cRot = (j * cosT - i * sinT) / hw, rRot = (j * sinT + i * cosT) / hw;
            const double rbin = rRot + d / 2 - 0.5, cbin = cRot + d / 2 - 0.5;
            double mag, ori;
            if (!(rbin > -1.0 && rbin < d && cbin > -1.0 && cbin < d) ||
                !gradient(img, data.row + i, data.col + j, mag, ori))
                continue;
            ori -= f.orientation;
            while (ori < 0.0)
                ori += 2.0 * kPi;
            while (ori >= 2.0 * kPi)
                ori -= 2.0 * kPi;
            const double obin = ori * binsPerRad;
            const double w = std::exp(-(cRot * cRot + rRot * rRot) / expDenom);
            const double v = w * mag;
            const int r0 = int(std::floor(rbin)), c0 = int(std::floor(cbin)), o0 = int(std::floor(obin));
            const double dr = rbin - r0, dc = cbin - c0, dO = obin - o0;
            for (int a = 0; a <= 1; ++a) {
                const int rb = r0 + a;
                if (rb < 0 || rb >= d)
                    continue;
                const double vr = v * (a ? dr : 1.0 - dr);
                for (int b = 0; b <= 1; ++b) {
                    const int cb = c0 + b;
                    if (cb < 0 || cb >= d)
                        continue;
                    const double vc = vr * (b ? dc : 1.0 - dc);
                    for (int e = 0; e <= 1; ++e) {
                        const int ob = (o0 + e) % n;
                        hist[size_t((rb * d + cb) * n + ob)] += vc * (e ? dO : 1.0 - dO);
                    }
                }
            }
        }
    auto normalise = [&hist] {
        double len = 0.0;
        for (double v : hist)
            len += v * v;
        const double inv = len > 0.0 ? 1.0 / std::sqrt(len) : 0.0;
        for (double& v : hist)
            v *= inv;
    };
    normalise();
    for (double& v : hist)
        v = std::min(v, kDescrMagThreshold);
    normalise();
    f.descrLength = int(hist.size());
    for (size_t k = 0; k < hist.size(); ++k)
        f.descr[k] = std::min(255, roundEven(kDescrIntFactor * hist[k]));
}

} // namespace

int DetectSiftFeatures(const unsigned char* pixels, int width, int height, int channels, size_t stride,
                       SiftFeature** features)
{
    return DetectSiftFeaturesParam(pixels, width, height, channels, stride, features, 3, 1.6, 0.03, 10, 1, 4, 8);
}

int DetectSiftFeaturesParam(const unsigned char* pixels, int width, int height, int channels, size_t stride,
                            SiftFeature** features, int intervals, double sigma, double contrastThreshold,
                            int curvatureRatio, int doubleImage, int descrWidth, int descrBins)
{
    if (!features)
        return 0;
    *features = nullptr;
    if (!pixels || width <= 0 || height <= 0 || (channels != 1 && channels != 3) ||
        stride < size_t(width) * size_t(channels) || intervals < 1 || descrWidth < 1 || descrBins < 1 ||
        descrWidth * descrWidth * descrBins > 128)
        return 0;
    const cv::Mat input(height, width, channels == 1 ? CV_8UC1 : CV_8UC3, const_cast<unsigned char*>(pixels), stride);
    const cv::Mat base = baseImage(input, doubleImage != 0, sigma);
    // Both octaves need at least one pixel; the border test drops the rest.
    const int octaves = (base.cols >= 2 && base.rows >= 2) ? kOctaves : 1;
    const Pyramid gauss = gaussPyramid(base, octaves, intervals, sigma);
    const Pyramid dog = dogPyramid(gauss, intervals);

    Candidates cand;
    const double prelim = 0.5 * contrastThreshold / intervals;
    for (int o = 0; o < octaves; ++o) {
        const std::vector<cv::Mat>& d = dog[size_t(o)];
        for (int i = 1; i <= intervals; ++i)
            for (int r = kBorder; r < d[0].rows - kBorder; ++r)
                for (int c = kBorder; c < d[0].cols - kBorder; ++c) {
                    if (!(std::fabs(at(d[size_t(i)], r, c)) > prelim) || !isExtremum(d, i, r, c))
                        continue;
                    int ii = i, rr = r, cc = c;
                    SiftFeature f;
                    SiftDetectData data;
                    if (!interpolateExtremum(d, o, ii, rr, cc, intervals, contrastThreshold, f, data))
                        continue;
                    if (isEdgeLike(d[size_t(ii)], rr, cc, curvatureRatio))
                        continue;
                    cand.add(f, data);
                }
    }
    for (SiftFeature& f : cand.list) {
        SiftDetectData& d = dataOf(f);
        const double interval = d.interval + d.subInterval;
        f.scale = sigma * std::pow(2.0, d.octave + interval / intervals);
        d.octaveScale = sigma * std::pow(2.0, interval / intervals);
        if (doubleImage) {
            f.x /= 2.0;
            f.y /= 2.0;
            f.scale /= 2.0;
        }
    }
    assignOrientations(cand, gauss);
    for (SiftFeature& f : cand.list)
        descriptor(f, gauss[size_t(dataOf(f).octave)][size_t(dataOf(f).interval)], descrWidth, descrBins);

    std::vector<SiftFeature> sorted(cand.list.begin(), cand.list.end());
    std::sort(sorted.begin(), sorted.end(), [](const SiftFeature& a, const SiftFeature& b) { return a.scale > b.scale; });
    if (sorted.empty())
        return 0;
    auto* out = static_cast<SiftFeature*>(std::calloc(sorted.size(), sizeof(SiftFeature)));
    if (!out)
        return 0;
    for (size_t k = 0; k < sorted.size(); ++k) {
        out[k] = sorted[k];
        out[k].workData = nullptr;
    }
    *features = out;
    return int(sorted.size());
}

double FeatureDescrDistSq(const SiftFeature& a, const SiftFeature& b)
{
    if (a.descrLength != b.descrLength)
        return DBL_MAX;
    double sum = 0.0;
    for (int i = 0; i < a.descrLength; ++i) {
        const double d = a.descr[i] - b.descr[i];
        sum += d * d;
    }
    return sum;
}
