// Orientation and descriptor of SURF keypoints from Haar responses on the
// integral image.
#include "Integral.h"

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

// The dominant direction (radians) of the Haar responses about the point.
double orientation(const Integral& ii, const KeyPoint& k)
{
    const double s = scaleOf(k);
    const int side = haarSide(2.0 * s);
    const int h = side / 2;
    std::vector<double> ax, ay, ang;
    for (int j = -kOriRadius; j <= kOriRadius; ++j)
        for (int i = -kOriRadius; i <= kOriRadius; ++i) {
            if (i * i + j * j >= kOriRadius * kOriRadius)
                continue;
            const int px = int(std::lround(k.x + i * s)), py = int(std::lround(k.y + j * s));
            // Only samples whose whole wavelet lies in the image.
            if (px - h < 0 || py - h < 0 || px + h > ii.width() || py + h > ii.height())
                continue;
            const double w = std::exp(-(i * i + j * j) / (2.0 * kOriSigma * kOriSigma));
            const double dx = w * ii.haarX(px, py, side), dy = w * ii.haarY(px, py, side);
            ax.push_back(dx);
            ay.push_back(dy);
            ang.push_back(std::atan2(dy, dx));
        }
    double best = -1.0, bestX = 0.0, bestY = 0.0;
    for (int step = 0; step < kOriSearchSteps; ++step) {
        const double start = -kPi + step * (2.0 * kPi / kOriSearchSteps);
        double sx = 0.0, sy = 0.0;
        for (size_t n = 0; n < ang.size(); ++n) {
            double d = ang[n] - start;
            while (d < 0)
                d += 2.0 * kPi;
            while (d >= 2.0 * kPi)
                d -= 2.0 * kPi;
            if (d < kOriWindow) {
                sx += ax[n];
                sy += ay[n];
            }
        }
        const double m = sx * sx + sy * sy;
        if (m > best) {
            best = m;
            bestX = sx;
            bestY = sy;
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
    std::vector<double> d(size_t(kCells * kCells * values), 0.0);
    for (int v = 0; v < kPatch; ++v)
        for (int u = 0; u < kPatch; ++u) {
            // Sample offsets in units of s, about the centre of the square.
            const double a = u + 0.5 - kPatch / 2.0, b = v + 0.5 - kPatch / 2.0;
            const double ox = (a * c - b * sn) * s, oy = (a * sn + b * c) * s;
            // Near the border the wavelet is moved inside (the border repeated).
            const int px = std::clamp(int(std::lround(k.x + ox)), h, std::max(h, ii.width() - h));
            const int py = std::clamp(int(std::lround(k.y + oy)), h, std::max(h, ii.height() - h));
            const double w = std::exp(-(a * a + b * b) / (2.0 * kDescSigma * kDescSigma));
            const double hx = ii.haarX(px, py, side), hy = ii.haarY(px, py, side);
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
    double norm = 0.0;
    for (double x : d)
        norm += x * x;
    norm = norm > 0.0 ? 1.0 / std::sqrt(norm) : 0.0;
    for (size_t i = 0; i < d.size(); ++i)
        out[i] = float(d[i] * norm);
}

} // namespace

void Compute(const GreyImage& image, std::vector<KeyPoint>& keypoints, std::vector<float>& descriptors,
             const Params& params)
{
    descriptors.clear();
    const Integral ii(image);
    const int n = DescriptorSize(params);
    std::vector<KeyPoint> kept;
    for (KeyPoint k : keypoints) {
        if (!(k.x >= 0 && k.y >= 0 && k.x <= ii.width() - 1 && k.y <= ii.height() - 1) || !(k.size > 0))
            continue;
        const double theta = params.upright ? 0.0 : orientation(ii, k);
        double deg = theta * 180.0 / kPi;
        if (deg < 0)
            deg += 360.0;
        k.angle = float(deg >= 360.0 ? 0.0 : deg);
        const size_t at = descriptors.size();
        descriptors.resize(at + size_t(n));
        describe(ii, k, theta, params.extended, &descriptors[at]);
        kept.push_back(k);
    }
    keypoints.swap(kept);
}

} // namespace surf
