// The CPU SIFT detector.
#include "fastpair/CpuSift.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The detector's record of one candidate while it runs: its place and
// scale in input pixels and where it lies in the pyramid.
struct SiftCandidate
{
    double x = 0.0;
    double y = 0.0;
    double scale = 0.0;
    int row = 0;
    int col = 0;
    int octave = 0;
    int interval = 0;
    double subInterval = 0.0;
    double octaveScale = 0.0;
};

// Round to nearest, ties to even, as std::nearbyint in the default rounding
// mode, without its library call: adding and taking away 2^52 leaves the
// nearest whole number (ties to even) of any smaller magnitude.
int roundEven(double v)
{
    constexpr double kTwo52 = 4503599627370496.0;
    const double a = std::fabs(v);
    return int(a < kTwo52 ? std::copysign((a + kTwo52) - kTwo52, v) : v);
}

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
                img = base; // never written: the pyramid shares it
            else if (i == 0) {
                const cv::Mat& prev = g[size_t(o - 1)][size_t(intervals)];
                cv::resize(prev, img, cv::Size(prev.cols / 2, prev.rows / 2), 0, 0, cv::INTER_NEAREST);
            } else
                smooth(g[size_t(o)][size_t(i - 1)], img, sig[size_t(i)]);
        }
    return g;
}

// One level of the difference of Gaussians, upper - lower, worked out from
// the two Gaussian levels where the scan and the fits read it: the
// differences are never held whole (each would be a level's size). Each
// value is the float difference cv::subtract gives.
class DogLevel
{
public:
    DogLevel(const cv::Mat& lower, const cv::Mat& upper) : m_lower(lower), m_upper(upper)
    {
        m_ring.resize(3 * size_t(lower.cols));
    }

    int rows() const { return m_lower.rows; }
    int cols() const { return m_lower.cols; }
    float at(int r, int c) const { return m_upper.ptr<float>(r)[c] - m_lower.ptr<float>(r)[c]; }

    // Row r whole; the rows of the last three calls with different rows stay valid.
    const float* row(int r)
    {
        float* out = m_ring.data() + size_t(r % 3) * size_t(cols());
        if (m_held[r % 3] == r)
            return out;
        const float* up = m_upper.ptr<float>(r);
        const float* low = m_lower.ptr<float>(r);
        int c = 0;
#ifdef __SSE2__
        for (; c + 4 <= cols(); c += 4)
            _mm_storeu_ps(out + c, _mm_sub_ps(_mm_loadu_ps(up + c), _mm_loadu_ps(low + c)));
#endif
        for (; c < cols(); ++c)
            out[c] = up[c] - low[c];
        m_held[r % 3] = r;
        return out;
    }

private:
    cv::Mat m_lower, m_upper;
    std::vector<float> m_ring; // three rows, row r at r % 3
    int m_held[3] = {-1, -1, -1};
};

float at(const DogLevel& d, int r, int c) { return d.at(r, c); }

// Gradient in (x, y, s) and the offset -H^-1 * gradient.
void interpStep(const std::vector<DogLevel>& dog, int i, int r, int c, cv::Vec3d& grad, cv::Vec3d& offset)
{
    const DogLevel &prev = dog[size_t(i - 1)], &cur = dog[size_t(i)], &next = dog[size_t(i + 1)];
    const double v = at(cur, r, c);
    grad = cv::Vec3d((at(cur, r, c + 1) - at(cur, r, c - 1)) / 2.0, (at(cur, r + 1, c) - at(cur, r - 1, c)) / 2.0,
                     (at(next, r, c) - at(prev, r, c)) / 2.0);
    const double dxx = at(cur, r, c + 1) + at(cur, r, c - 1) - 2 * v;
    const double dyy = at(cur, r + 1, c) + at(cur, r - 1, c) - 2 * v;
    const double dss = at(next, r, c) + at(prev, r, c) - 2 * v;
    const double dxy = (at(cur, r + 1, c + 1) - at(cur, r + 1, c - 1) - at(cur, r - 1, c + 1) + at(cur, r - 1, c - 1)) / 4.0;
    const double dxs = (at(next, r, c + 1) - at(next, r, c - 1) - at(prev, r, c + 1) + at(prev, r, c - 1)) / 4.0;
    const double dys = (at(next, r + 1, c) - at(next, r - 1, c) - at(prev, r + 1, c) + at(prev, r - 1, c)) / 4.0;
    // H is symmetric: its inverse is the adjugate over the determinant. An
    // ill-conditioned H (a flat or ridge-like neighbourhood) is left to the
    // SVD's pseudo-inverse, which a near-zero determinant would not give.
    const double a00 = dyy * dss - dys * dys, a01 = dxs * dys - dxy * dss, a02 = dxy * dys - dxs * dyy;
    const double a11 = dxx * dss - dxs * dxs, a12 = dxy * dxs - dxx * dys, a22 = dxx * dyy - dxy * dxy;
    const double det = dxx * a00 + dxy * a01 + dxs * a02;
    const double big = std::max({std::fabs(dxx), std::fabs(dyy), std::fabs(dss), std::fabs(dxy), std::fabs(dxs),
                                 std::fabs(dys)});
    if (std::fabs(det) > 1e-6 * big * big * big) {
        const double inv = 1.0 / det;
        offset = -cv::Vec3d((a00 * grad[0] + a01 * grad[1] + a02 * grad[2]) * inv,
                            (a01 * grad[0] + a11 * grad[1] + a12 * grad[2]) * inv,
                            (a02 * grad[0] + a12 * grad[1] + a22 * grad[2]) * inv);
        return;
    }
    const cv::Matx33d H(dxx, dxy, dxs, dxy, dyy, dys, dxs, dys, dss);
    cv::Matx33d inv;
    cv::invert(H, inv, cv::DECOMP_SVD);
    offset = -(inv * grad);
}

// Moves the candidate to the sample of its interpolated extremum; false
// when it leaves the valid region, does not settle or has low contrast.
bool interpolateExtremum(const std::vector<DogLevel>& dog, int octave, int& i, int& r, int& c, int intervals,
                         double contrastThreshold, SiftCandidate& data)
{
    const int rows = dog[0].rows(), cols = dog[0].cols();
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
    data = SiftCandidate();
    data.x = (c + x[0]) * std::pow(2.0, octave);
    data.y = (r + x[1]) * std::pow(2.0, octave);
    data.row = r;
    data.col = c;
    data.octave = octave;
    data.interval = i;
    data.subInterval = x[2];
    return true;
}

bool isEdgeLike(const DogLevel& d, int r, int c, int ratio)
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

// The gradients of one Gaussian level, every inner pixel's worked out once
// in single precision: dx = right - left, dy = above - below, the magnitude
// and the orientation atan2(dy, dx) in (-pi, pi] (OpenCV's vectorised
// polar conversion, about 0.01 degree off libm's atan2). Row by row into
// buffers kept from one level to the next: no level-sized temporaries.
struct LevelGradients
{
    cv::Mat mag, ori; // CV_32F, the level's size; border pixels unused
    std::vector<float> dx, dy;

    void compute(const cv::Mat& img)
    {
        const int rows = img.rows, cols = img.cols;
        mag.create(rows, cols, CV_32F);
        ori.create(rows, cols, CV_32F);
        if (rows < 3 || cols < 3)
            return; // no inner pixel
        const int n = cols - 2;
        dx.resize(size_t(n));
        dy.resize(size_t(n));
        const float pi = float(kPi), twoPi = float(2.0 * kPi);
        for (int r = 1; r < rows - 1; ++r) {
            const float* above = img.ptr<float>(r - 1) + 1;
            const float* here = img.ptr<float>(r);
            const float* below = img.ptr<float>(r + 1) + 1;
            for (int c = 0; c < n; ++c) {
                dx[size_t(c)] = here[c + 2] - here[c];
                dy[size_t(c)] = above[c] - below[c];
            }
            float* m = mag.ptr<float>(r) + 1;
            float* o = ori.ptr<float>(r) + 1;
            cv::hal::magnitude32f(dx.data(), dy.data(), m, n);
            cv::hal::fastAtan32f(dy.data(), dx.data(), o, n, false);
            for (int c = 0; c < n; ++c)
                o[c] = o[c] > pi ? o[c] - twoPi : o[c];
        }
    }
};

// The gradients of one level around one candidate, read from the level's
// gradients: the orientation histogram and the descriptors of every
// orientation found there share them.
class GradientPatch
{
public:
    void reset(const LevelGradients& level, int row, int col)
    {
        m_level = &level;
        m_row = row;
        m_col = col;
    }

    // The row offsets [ilo, ihi] and column offsets [jlo, jhi] within
    // `radius` whose pixels are inner pixels of the level (the others have
    // no gradient).
    void clip(int radius, int& ilo, int& ihi, int& jlo, int& jhi) const
    {
        ilo = std::max(-radius, 1 - m_row);
        ihi = std::min(radius, m_level->mag.rows - 2 - m_row);
        jlo = std::max(-radius, 1 - m_col);
        jhi = std::min(radius, m_level->mag.cols - 2 - m_col);
    }

    // Row offset i of the magnitudes and orientations, indexed by the column offset.
    const float* mag(int i) const { return m_level->mag.ptr<float>(m_row + i) + m_col; }
    const float* ori(int i) const { return m_level->ori.ptr<float>(m_row + i) + m_col; }

private:
    const LevelGradients* m_level = nullptr;
    int m_row = 0, m_col = 0;
};

// Buffers of the orientation histograms and descriptors, kept from one
// candidate to the next.
struct Scratch
{
    std::vector<float> weight; // Gaussian weights by offset
    std::vector<float> padded; // descriptor histogram with margins
};

// exp(-k * k / denom) for k = -radius..radius, at weight[radius + k]: a
// Gaussian window is separable, the weight of offset (i, j) is the product
// of the weights of i and j.
const float* gaussWeights(int radius, double denom, std::vector<float>& weight)
{
    weight.resize(size_t(2 * radius + 1));
    for (int k = 0; k <= radius; ++k)
        weight[size_t(radius + k)] = weight[size_t(radius - k)] = float(std::exp(-k * k / denom));
    return weight.data() + radius;
}

int descriptorRadius(double octaveScale, int d)
{
    return roundEven(kDescrScaleFactor * octaveScale * std::sqrt(2.0) * (d + 1.0) * 0.5 + 0.5);
}

void orientationHistogram(const GradientPatch& patch, int radius, double sigma, Scratch& scratch,
                          double hist[kOriBins])
{
    std::fill(hist, hist + kOriBins, 0.0);
    const float* w = gaussWeights(radius, 2.0 * sigma * sigma, scratch.weight);
    int ilo, ihi, jlo, jhi;
    patch.clip(radius, ilo, ihi, jlo, jhi);
    const float pi = float(kPi), binsPerRad = float(kOriBins / (2.0 * kPi));
    for (int i = ilo; i <= ihi; ++i) {
        const float* mag = patch.mag(i);
        const float* ori = patch.ori(i);
        int j = jlo;
#ifdef __SSE2__
        // Four samples' bins and values at once (rounding to nearest, ties
        // to even, as roundEven), added in the order of the loop below.
        const __m128 vPi = _mm_set1_ps(pi), vBins = _mm_set1_ps(binsPerRad), wi = _mm_set1_ps(w[i]);
        alignas(16) int bins[4];
        alignas(16) float values[4];
        for (; j + 3 <= jhi; j += 4) {
            const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(_mm_add_ps(_mm_loadu_ps(ori + j), vPi), vBins));
            _mm_store_si128(reinterpret_cast<__m128i*>(bins), b);
            _mm_store_ps(values, _mm_mul_ps(_mm_mul_ps(wi, _mm_loadu_ps(w + j)), _mm_loadu_ps(mag + j)));
            for (int k = 0; k < 4; ++k)
                hist[bins[k] < kOriBins ? bins[k] : 0] += values[k];
        }
#endif
        for (; j <= jhi; ++j) {
            int bin = roundEven((ori[j] + pi) * binsPerRad);
            bin = bin < kOriBins ? bin : 0;
            hist[bin] += w[i] * w[j] * mag[j];
        }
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

// The descriptor of feature `f` from its candidate's gradient patch, the
// samples worked in single precision.
void descriptor(SiftFeature& f, double octaveScale, const GradientPatch& patch, int d, int n, Scratch& scratch)
{
    const int length = d * d * n;
    const int right = n + 2, down = (d + 2) * (n + 2);
    scratch.padded.assign(size_t((d + 2) * down), 0.0f);
    float* padded = scratch.padded.data();
    const double cosT = std::cos(f.orientation), sinT = std::sin(f.orientation);
    const double hw = kDescrScaleFactor * octaveScale, invHw = 1.0 / hw;
    const int radius = descriptorRadius(octaveScale, d);
    // exp(-(cRot^2 + rRot^2) / (d^2 / 2)), where the turn keeps distances:
    // cRot^2 + rRot^2 = (i^2 + j^2) / hw^2.
    const float* w = gaussWeights(radius, d * d * 0.5 * hw * hw, scratch.weight);
    // Samples count inside the turned square |cRot|, |rRot| < half: on row
    // i, j within both strips, widened by a sample for rounding; the test
    // below still decides each sample.
    const double half = (d - d / 2 + 0.5) * hw;
    auto strip = [radius](double slope, double offset, double limit, int& lo, int& hi) {
        if (std::fabs(slope) < 1e-9)
            return;
        double a = (offset - limit) / slope, b = (offset + limit) / slope;
        if (a > b)
            std::swap(a, b);
        lo = std::max(lo, int(std::max(std::floor(a), -radius - 1.0)) - 1);
        hi = std::min(hi, int(std::min(std::ceil(b), radius + 1.0)) + 1);
    };
    int ilo, ihi, jlo0, jhi0;
    patch.clip(radius, ilo, ihi, jlo0, jhi0);
    // Bins of a sample at (i, j): row rbin = j sin / hw + i cos / hw + d/2 - 0.5,
    // column cbin = j cos / hw - i sin / hw + d/2 - 0.5, orientation
    // (angle - the feature's) n / 2 pi.
    const float cosH = float(cosT * invHw), sinH = float(sinT * invHw), fd = float(d);
    const float ori0 = float(f.orientation), twoPi = float(2.0 * kPi), binsPerRad = float(n / (2.0 * kPi));
    for (int i = ilo; i <= ihi; ++i) {
        int jlo = jlo0, jhi = jhi0;
        strip(cosT, i * sinT, half, jlo, jhi);
        strip(sinT, -i * cosT, half, jlo, jhi);
        const float rStart = float(i * cosT * invHw + (d / 2 - 0.5));
        const float cStart = float(-i * sinT * invHw + (d / 2 - 0.5));
        const float* mag = patch.mag(i);
        const float* ori = patch.ori(i);
        const float wi = w[i];
        int j = jlo;
#ifdef __SSE2__
        // The window's rows lie a level's row apart: ask for the row after
        // the next one while this one is worked.
        if (i + 2 <= ihi)
            for (int k = jlo0; k <= jhi0; k += 16) {
                _mm_prefetch(reinterpret_cast<const char*>(patch.mag(i + 2) + k), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(patch.ori(i + 2) + k), _MM_HINT_T0);
            }
        // Four samples at once: the operations of the loop below in the same
        // order, so the same sums. Each sample adds to four pairs of
        // neighbouring bins.
        const __m128 rS = _mm_set1_ps(rStart), cS = _mm_set1_ps(cStart), vSin = _mm_set1_ps(sinH),
                     vCos = _mm_set1_ps(cosH), minusOne = _mm_set1_ps(-1.0f), vd = _mm_set1_ps(fd),
                     one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), vOri0 = _mm_set1_ps(ori0),
                     vTwoPi = _mm_set1_ps(twoPi), vBins = _mm_set1_ps(binsPerRad), vWi = _mm_set1_ps(wi);
        const __m128i oneI = _mm_set1_epi32(1), lastCell = _mm_set1_epi32(d - 1);
        auto floorBelowD = [&](__m128 bin) { // min(int(bin + 1) - 1, d - 1)
            const __m128i k = _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(bin, one)), oneI);
            const __m128i over = _mm_cmpgt_epi32(k, lastCell);
            return _mm_or_si128(_mm_and_si128(over, lastCell), _mm_andnot_si128(over, k));
        };
        alignas(16) int rCell[4], cCell[4], oBin[4];
        alignas(16) float pairs[4][8]; // per corner cell: (1 - dO, dO) shares of the four samples
        for (; j + 3 <= jhi; j += 4) {
            const __m128 jf = _mm_cvtepi32_ps(_mm_setr_epi32(j, j + 1, j + 2, j + 3));
            const __m128 rbin = _mm_add_ps(rS, _mm_mul_ps(jf, vSin)), cbin = _mm_add_ps(cS, _mm_mul_ps(jf, vCos));
            const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(rbin, minusOne), _mm_cmplt_ps(rbin, vd)),
                                             _mm_and_ps(_mm_cmpgt_ps(cbin, minusOne), _mm_cmplt_ps(cbin, vd)));
            const int lanes = _mm_movemask_ps(inside);
            if (!lanes)
                continue;
            __m128 o = _mm_sub_ps(_mm_loadu_ps(ori + j), vOri0);
            o = _mm_add_ps(o, _mm_and_ps(_mm_cmplt_ps(o, zero), vTwoPi));
            o = _mm_sub_ps(o, _mm_and_ps(_mm_cmpge_ps(o, vTwoPi), vTwoPi));
            const __m128 obin = _mm_mul_ps(o, vBins);
            const __m128 v = _mm_mul_ps(_mm_mul_ps(vWi, _mm_loadu_ps(w + j)), _mm_loadu_ps(mag + j));
            const __m128i r0 = floorBelowD(rbin), c0 = floorBelowD(cbin), o0 = _mm_cvttps_epi32(obin);
            const __m128 dr = _mm_sub_ps(rbin, _mm_cvtepi32_ps(r0)), dc = _mm_sub_ps(cbin, _mm_cvtepi32_ps(c0)),
                         dO = _mm_sub_ps(obin, _mm_cvtepi32_ps(o0)), rest = _mm_sub_ps(one, dO);
            const __m128 v1 = _mm_mul_ps(v, dr), v0 = _mm_sub_ps(v, v1);
            const __m128 v11 = _mm_mul_ps(v1, dc), v10 = _mm_sub_ps(v1, v11);
            const __m128 v01 = _mm_mul_ps(v0, dc), v00 = _mm_sub_ps(v0, v01);
            const __m128 corner[4] = {v00, v01, v10, v11};
            for (int q = 0; q < 4; ++q) {
                const __m128 a = _mm_mul_ps(corner[q], rest), b = _mm_mul_ps(corner[q], dO);
                _mm_store_ps(pairs[q], _mm_unpacklo_ps(a, b));
                _mm_store_ps(pairs[q] + 4, _mm_unpackhi_ps(a, b));
            }
            _mm_store_si128(reinterpret_cast<__m128i*>(rCell), r0);
            _mm_store_si128(reinterpret_cast<__m128i*>(cCell), c0);
            _mm_store_si128(reinterpret_cast<__m128i*>(oBin), o0);
            const int offset[4] = {0, right, down, down + right};
            for (int k = 0; k < 4; ++k) {
                if (!(lanes & (1 << k)))
                    continue;
                float* cell = padded + (rCell[k] + 1) * down + (cCell[k] + 1) * right + oBin[k];
                for (int q = 0; q < 4; ++q) {
                    auto* at = reinterpret_cast<__m64*>(cell + offset[q]);
                    const __m128 sum = _mm_add_ps(_mm_loadl_pi(zero, at), _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(pairs[q] + 2 * k)));
                    _mm_storel_pi(at, sum);
                }
            }
        }
#endif
        for (; j <= jhi; ++j) {
            const float rbin = rStart + float(j) * sinH, cbin = cStart + float(j) * cosH;
            if (!(rbin > -1.0f && rbin < fd && cbin > -1.0f && cbin < fd))
                continue;
            // Both angles lie in [-pi, pi]: one turn at most brings the difference into [0, 2 pi).
            float o = ori[j] - ori0;
            o = o < 0.0f ? o + twoPi : o;
            o = o >= twoPi ? o - twoPi : o;
            const float obin = o * binsPerRad;
            const float v = wi * w[j] * mag[j];
            // rbin, cbin > -1 and obin >= 0: truncation after a shift by one
            // is the floor, but for a value just below d the shift may round
            // up to d + 1. obin may round up to n: bins n and n + 1 are margins.
            const int r0 = std::min(int(rbin + 1.0f) - 1, d - 1), c0 = std::min(int(cbin + 1.0f) - 1, d - 1);
            const int o0 = int(obin);
            const float dr = rbin - float(r0), dc = cbin - float(c0), dO = obin - float(o0);
            // Cells -1 and d and bins n and n + 1 are margins of the padded
            // histogram: no test per sample, the margins dropped or folded below.
            const float v1 = v * dr, v0 = v - v1;
            const float v11 = v1 * dc, v10 = v1 - v11, v01 = v0 * dc, v00 = v0 - v01;
            float* cell = padded + (r0 + 1) * down + (c0 + 1) * right + o0;
            cell[0] += v00 * (1.0f - dO);
            cell[1] += v00 * dO;
            cell[right] += v01 * (1.0f - dO);
            cell[right + 1] += v01 * dO;
            cell[down] += v10 * (1.0f - dO);
            cell[down + 1] += v10 * dO;
            cell[down + right] += v11 * (1.0f - dO);
            cell[down + right + 1] += v11 * dO;
        }
    }
    double hist[128] = {};
    for (int r = 0; r < d; ++r)
        for (int c = 0; c < d; ++c) {
            const float* from = padded + (r + 1) * down + (c + 1) * right;
            double* to = hist + (r * d + c) * n;
            for (int o = 0; o < n; ++o)
                to[o] = from[o];
            to[0] += from[n];
            to[1 % n] += from[n + 1];
        }
    auto normalise = [&hist, length] {
        double len = 0.0;
        for (int k = 0; k < length; ++k)
            len += hist[k] * hist[k];
        const double inv = len > 0.0 ? 1.0 / std::sqrt(len) : 0.0;
        for (int k = 0; k < length; ++k)
            hist[k] *= inv;
    };
    normalise();
    for (int k = 0; k < length; ++k)
        hist[k] = std::min(hist[k], kDescrMagThreshold);
    normalise();
    f.descrLength = length;
    for (int k = 0; k < length; ++k)
        f.descr[k] = std::min(255, roundEven(kDescrIntFactor * hist[k]));
}

// Every candidate's orientations (histogram peaks of at least 0.9 of the
// highest), one feature each, described at once from the candidate's
// gradient patch. The candidates are taken level by level (their order
// kept within a level), so that one level's gradients are held at a time;
// `from` receives each feature's candidate.
std::vector<SiftFeature> orientAndDescribe(const std::vector<SiftCandidate>& in, const Pyramid& gauss,
                                           LevelGradients& level, int d, int n, std::vector<size_t>& from)
{
    std::vector<size_t> order(in.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    auto levelOf = [&](size_t k) { return std::make_pair(in[k].octave, in[k].interval); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return levelOf(a) < levelOf(b); });
    std::vector<SiftFeature> made;
    made.reserve(in.size() + in.size() / 4); // about 1.1 orientations a candidate
    from.clear();
    Scratch scratch;
    std::pair<int, int> held(-1, -1);
    GradientPatch patch;
    for (const size_t k : order) {
        const SiftCandidate& data = in[k];
        if (levelOf(k) != held) {
            level.compute(gauss[size_t(data.octave)][size_t(data.interval)]);
            held = levelOf(k);
        }
        patch.reset(level, data.row, data.col);
        const int oriRadius = roundEven(kOriRadiusFactor * data.octaveScale);
        double hist[kOriBins];
        orientationHistogram(patch, oriRadius, kOriSigmaFactor * data.octaveScale, scratch, hist);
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
            made.emplace_back();
            SiftFeature& f = made.back();
            f.x = data.x;
            f.y = data.y;
            f.scale = data.scale;
            f.orientation = 2.0 * kPi * bin / kOriBins - kPi;
            descriptor(f, data.octaveScale, patch, d, n, scratch);
            from.push_back(k);
        }
    }
    return made;
}

// The largest float not above `t`: for a float v, v > t exactly when v is
// above it.
float floatBelow(double t)
{
    float f = float(t);
    if (double(f) > t)
        f = std::nextafter(f, -FLT_MAX);
    return f;
}

// The columns of row r of DoG level i that are extrema: beyond the
// preliminary contrast, and not exceeded (a maximum) or undercut (a minimum)
// by any of their 26 neighbours. The neighbours' maximum and minimum are
// taken per column over the nine rows of the three levels, then over three
// columns; the comparisons are exact, so the test is the one of comparing
// each neighbour in turn.
void extremumColumns(std::vector<DogLevel>& dog, int i, int r, double prelim, std::vector<float>& hi,
                     std::vector<float>& lo, std::vector<int>& out)
{
    const int cols = dog[0].cols();
    hi.resize(size_t(cols));
    lo.resize(size_t(cols));
    const float* rows[9];
    for (int l = 0; l < 3; ++l)
        for (int dr = 0; dr < 3; ++dr)
            rows[3 * l + dr] = dog[size_t(i - 1 + l)].row(r - 1 + dr);
    const float* cur = rows[4];
    int c = 0;
    out.clear();
#ifdef __SSE2__
    for (; c + 4 <= cols; c += 4) {
        __m128 h = _mm_loadu_ps(rows[0] + c), w = h;
        for (int q = 1; q < 9; ++q) {
            const __m128 v = _mm_loadu_ps(rows[q] + c);
            h = _mm_max_ps(h, v);
            w = _mm_min_ps(w, v);
        }
        _mm_storeu_ps(hi.data() + c, h);
        _mm_storeu_ps(lo.data() + c, w);
    }
#endif
    for (; c < cols; ++c) {
        float h = rows[0][c], w = h;
        for (int q = 1; q < 9; ++q) {
            const float v = rows[q][c];
            h = v > h ? v : h;
            w = v < w ? v : w;
        }
        hi[size_t(c)] = h;
        lo[size_t(c)] = w;
    }
    const int last = cols - kBorder;
    c = kBorder;
#ifdef __SSE2__
    const __m128 above = _mm_set1_ps(floatBelow(prelim)), below = _mm_set1_ps(-floatBelow(prelim));
    for (; c + 4 <= last; c += 4) {
        const __m128 v = _mm_loadu_ps(cur + c);
        const __m128 h = _mm_max_ps(_mm_max_ps(_mm_loadu_ps(hi.data() + c - 1), _mm_loadu_ps(hi.data() + c)),
                                    _mm_loadu_ps(hi.data() + c + 1));
        const __m128 w = _mm_min_ps(_mm_min_ps(_mm_loadu_ps(lo.data() + c - 1), _mm_loadu_ps(lo.data() + c)),
                                    _mm_loadu_ps(lo.data() + c + 1));
        const __m128 maximum = _mm_and_ps(_mm_cmpgt_ps(v, above), _mm_cmpge_ps(v, h));
        const __m128 minimum = _mm_and_ps(_mm_cmplt_ps(v, below), _mm_cmple_ps(v, w));
        int bits = _mm_movemask_ps(_mm_or_ps(maximum, minimum));
        for (int k = 0; bits; ++k, bits >>= 1)
            if (bits & 1)
                out.push_back(c + k);
    }
#endif
    for (; c < last; ++c) {
        const float v = cur[c];
        if (!(std::fabs(v) > prelim))
            continue;
        const bool extremum = v > 0 ? v >= hi[size_t(c - 1)] && v >= hi[size_t(c)] && v >= hi[size_t(c + 1)]
                                    : v <= lo[size_t(c - 1)] && v <= lo[size_t(c)] && v <= lo[size_t(c + 1)];
        if (extremum)
            out.push_back(c);
    }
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
    Pyramid gauss = gaussPyramid(base, octaves, intervals, sigma);

    std::vector<SiftCandidate> cand;
    const double prelim = 0.5 * contrastThreshold / intervals;
    std::vector<float> hi, lo;
    std::vector<int> columns;
    for (int o = 0; o < octaves; ++o) {
        std::vector<DogLevel> d;
        for (int i = 0; i < intervals + 2; ++i)
            d.emplace_back(gauss[size_t(o)][size_t(i)], gauss[size_t(o)][size_t(i + 1)]);
        // Row by row through all intervals, so that each row of each
        // difference is worked out once; the candidates are kept interval
        // by interval, the order of scanning one interval after the other.
        std::vector<std::vector<SiftCandidate>> found(size_t(intervals + 1));
        for (int r = kBorder; r < d[0].rows() - kBorder; ++r)
            for (int i = 1; i <= intervals; ++i) {
                extremumColumns(d, i, r, prelim, hi, lo, columns);
                for (const int c : columns) {
                    int ii = i, rr = r, cc = c;
                    SiftCandidate data;
                    if (!interpolateExtremum(d, o, ii, rr, cc, intervals, contrastThreshold, data))
                        continue;
                    if (isEdgeLike(d[size_t(ii)], rr, cc, curvatureRatio))
                        continue;
                    found[size_t(i)].push_back(data);
                }
            }
        for (const std::vector<SiftCandidate>& f : found)
            cand.insert(cand.end(), f.begin(), f.end());
    }
    for (SiftCandidate& d : cand) {
        const double interval = d.interval + d.subInterval;
        d.scale = sigma * std::pow(2.0, d.octave + interval / intervals);
        d.octaveScale = sigma * std::pow(2.0, interval / intervals);
        if (doubleImage) {
            d.x /= 2.0;
            d.y /= 2.0;
            d.scale /= 2.0;
        }
    }
    // The extrema are found: the orientations and descriptors read the levels
    // 1..intervals alone. The first octave's two highest levels lend their
    // buffers (of the level's size) to the gradients, which then touch no
    // fresh pages.
    LevelGradients level;
    level.mag = gauss[0][size_t(intervals + 1)];
    level.ori = gauss[0][size_t(intervals + 2)];
    gauss[0][size_t(intervals + 1)].release();
    gauss[0][size_t(intervals + 2)].release();
    std::vector<size_t> from;
    const std::vector<SiftFeature> made = orientAndDescribe(cand, gauss, level, descrWidth, descrBins, from);
    if (made.empty())
        return 0;
    // The features in their candidates' order, then sorted by decreasing
    // scale. The records are large: their keys are sorted instead, with the
    // comparisons of sorting the records, so the order is the same.
    std::vector<size_t> byCandidate(made.size());
    for (size_t k = 0; k < byCandidate.size(); ++k)
        byCandidate[k] = k;
    std::stable_sort(byCandidate.begin(), byCandidate.end(), [&from](size_t a, size_t b) { return from[a] < from[b]; });
    std::vector<std::pair<double, size_t>> keys(made.size());
    for (size_t k = 0; k < made.size(); ++k)
        keys[k] = {made[byCandidate[k]].scale, byCandidate[k]};
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    auto* out = static_cast<SiftFeature*>(std::calloc(made.size(), sizeof(SiftFeature)));
    if (!out)
        return 0;
    for (size_t k = 0; k < made.size(); ++k)
        out[k] = made[keys[k].second];
    *features = out;
    return int(made.size());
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
