// Orientation and descriptor of SURF keypoints from Haar responses on the
// integral image.
#include "Integral.h"
#include "Parallel.h"

#include <algorithm>
#include <cmath>

namespace surf {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kOriRadius = 6;          // orientation samples within 6 s
constexpr double kOriSigma = 2.5;      // their Gaussian weight, in s
constexpr double kOriWindow = kPi / 3; // sliding sector of 60 degrees
constexpr int kOriSearchSteps = 72;    // sector start every 5 degrees
constexpr int kPatch = 20;             // descriptor square of 20 s
constexpr int kCells = 4;              // 4 x 4 cells of 5 x 5 samples
constexpr double kDescSigma = 3.3;     // descriptor weight, in s

double scaleOf(const KeyPoint& k) { return 1.2 * k.size / 9.0; }

// Even Haar side about 2 * s (at least 2).
int haarSide(double s) { return std::max(2, 2 * int(std::lround(s))); }

// Gaussian weights of the orientation samples (offsets -6..6 in both
// directions) and of the descriptor samples (20 x 20), computed once.
struct Weights
{
    double orientation[2 * kOriRadius + 1][2 * kOriRadius + 1];
    double descriptor[kPatch][kPatch];

    Weights()
    {
        for (int j = -kOriRadius; j <= kOriRadius; ++j)
            for (int i = -kOriRadius; i <= kOriRadius; ++i)
                orientation[j + kOriRadius][i + kOriRadius] = std::exp(-(i * i + j * j) / (2.0 * kOriSigma * kOriSigma));
        for (int v = 0; v < kPatch; ++v)
            for (int u = 0; u < kPatch; ++u) {
                const double a = u + 0.5 - kPatch / 2.0, b = v + 0.5 - kPatch / 2.0;
                descriptor[v][u] = std::exp(-(a * a + b * b) / (2.0 * kDescSigma * kDescSigma));
            }
    }
};

const Weights& weights()
{
    static const Weights w;
    return w;
}

// Whether the sector that starts at search step `step` holds the angle.
bool inSector(double angle, int step)
{
    const double start = -kPi + step * (2.0 * kPi / kOriSearchSteps);
    double d = angle - start;
    while (d < 0)
        d += 2.0 * kPi;
    while (d >= 2.0 * kPi)
        d -= 2.0 * kPi;
    return d < kOriWindow;
}

// The dominant direction (radians) of the Haar responses about the point.
double orientation(const Integral& ii, const KeyPoint& k)
{
    constexpr int kMaxSamples = (2 * kOriRadius + 1) * (2 * kOriRadius + 1);
    const double s = scaleOf(k);
    const int side = haarSide(2.0 * s);
    double ax[kMaxSamples], ay[kMaxSamples], ang[kMaxSamples];
    int count = 0;
    for (int j = -kOriRadius; j <= kOriRadius; ++j)
        for (int i = -kOriRadius; i <= kOriRadius; ++i) {
            if (i * i + j * j >= kOriRadius * kOriRadius)
                continue;
            const int px = int(std::lround(k.x + i * s)), py = int(std::lround(k.y + j * s));
            // Only samples whose whole wavelet lies in the image.
            if (!ii.holds(px, py, side))
                continue;
            const double w = weights().orientation[j + kOriRadius][i + kOriRadius];
            const double dx = w * ii.haarXInside(px, py, side), dy = w * ii.haarYInside(px, py, side);
            ax[count] = dx;
            ay[count] = dy;
            ang[count] = std::atan2(dy, dx);
            ++count;
        }
    // Each sample adds to the sectors that hold it: about 12 of the 72
    // starts, the ones just before its angle. The candidates one step
    // either side are tested too, so rounding decides as a full test would;
    // every sector still sums its samples in sample order.
    double sx[kOriSearchSteps] = {}, sy[kOriSearchSteps] = {};
    const double stepAngle = 2.0 * kPi / kOriSearchSteps;
    const int span = int(kOriWindow / stepAngle) + 1;
    for (int n = 0; n < count; ++n) {
        const int last = int(std::floor((ang[n] + kPi) / stepAngle)) + 1;
        for (int c = last - span - 1; c <= last; ++c) {
            const int step = ((c % kOriSearchSteps) + kOriSearchSteps) % kOriSearchSteps;
            if (inSector(ang[n], step)) {
                sx[step] += ax[n];
                sy[step] += ay[n];
            }
        }
    }
    double best = -1.0, bestX = 0.0, bestY = 0.0;
    for (int step = 0; step < kOriSearchSteps; ++step) {
        const double m = sx[step] * sx[step] + sy[step] * sy[step];
        if (m > best) {
            best = m;
            bestX = sx[step];
            bestY = sy[step];
        }
    }
    return best > 0.0 ? std::atan2(bestY, bestX) : 0.0;
}

// Haar sums in the 4 x 4 cells of the square turned by `theta`.
void describe(const Integral& ii, const KeyPoint& k, double theta, bool extended, float* out)
{
    const double s = scaleOf(k);
    const double c = std::cos(theta), sn = std::sin(theta);
    const int side = haarSide(s);
    const int h = side / 2;
    const int values = extended ? 8 : 4;
    double d[kCells * kCells * 8] = {};
    for (int v = 0; v < kPatch; ++v)
        for (int u = 0; u < kPatch; ++u) {
            // Sample offsets in units of s, about the centre of the square.
            const double a = u + 0.5 - kPatch / 2.0, b = v + 0.5 - kPatch / 2.0;
            const double ox = (a * c - b * sn) * s, oy = (a * sn + b * c) * s;
            // Near the border the wavelet is moved inside (the border repeated).
            const int px = std::clamp(int(std::lround(k.x + ox)), h, std::max(h, ii.width() - h));
            const int py = std::clamp(int(std::lround(k.y + oy)), h, std::max(h, ii.height() - h));
            const double w = weights().descriptor[v][u];
            const bool inside = ii.holds(px, py, side);
            const double hx = inside ? ii.haarXInside(px, py, side) : ii.haarX(px, py, side);
            const double hy = inside ? ii.haarYInside(px, py, side) : ii.haarY(px, py, side);
            const double rx = w * (hx * c + hy * sn), ry = w * (-hx * sn + hy * c);
            double* cell = &d[size_t(((v / 5) * kCells + u / 5) * values)];
            if (!extended) {
                cell[0] += rx;
                cell[1] += ry;
                cell[2] += std::fabs(rx);
                cell[3] += std::fabs(ry);
            } else {
                const int yi = ry < 0 ? 0 : 2, xi = rx < 0 ? 4 : 6;
                cell[yi] += rx;
                cell[yi + 1] += std::fabs(rx);
                cell[xi] += ry;
                cell[xi + 1] += std::fabs(ry);
            }
        }
    const int n = kCells * kCells * values;
    double norm = 0.0;
    for (int i = 0; i < n; ++i)
        norm += d[i] * d[i];
    norm = norm > 0.0 ? 1.0 / std::sqrt(norm) : 0.0;
    for (int i = 0; i < n; ++i)
        out[i] = float(d[i] * norm);
}

} // namespace

void Compute(const GreyImage& image, std::vector<KeyPoint>& keypoints, std::vector<float>& descriptors,
             const Params& params)
{
    const Integral ii(image);
    const int n = DescriptorSize(params);
    const int count = int(keypoints.size());
    std::vector<float> all(size_t(count) * size_t(n));
    std::vector<char> kept(size_t(count), 0);
    // Keypoints in chunks on the cores, each into its own slots.
    parallelChunks(count, chunkCount(count, 64), [&](int, int from, int to) {
        for (int i = from; i < to; ++i) {
            KeyPoint& k = keypoints[size_t(i)];
            if (!(k.x >= 0 && k.y >= 0 && k.x <= ii.width() - 1 && k.y <= ii.height() - 1) || !(k.size > 0))
                continue;
            const double theta = params.upright ? 0.0 : orientation(ii, k);
            double deg = theta * 180.0 / kPi;
            if (deg < 0)
                deg += 360.0;
            k.angle = float(deg >= 360.0 ? 0.0 : deg);
            describe(ii, k, theta, params.extended, &all[size_t(i) * size_t(n)]);
            kept[size_t(i)] = 1;
        }
    });
    // Keep the described ones, in order.
    size_t to = 0;
    for (size_t i = 0; i < size_t(count); ++i)
        if (kept[i]) {
            keypoints[to] = keypoints[i];
            if (to != i)
                std::copy_n(all.begin() + long(i * size_t(n)), n, all.begin() + long(to * size_t(n)));
            ++to;
        }
    keypoints.resize(to);
    all.resize(to * size_t(n));
    descriptors.swap(all);
}

} // namespace surf
