// The lens model: displacement of an image point, its inversion, and the
// resampling of a whole image in each coordinate mode.
#include "Lens.h"

#include "fastpair/ImageRead.h"

#include <cmath>
#include <limits>

namespace fastpair {

// Corrects lens distortion for a single point and for whole images of 8-bit samples. Displacement
// gives the shift of a centred image point from the radial, P and b coefficients;
// CorrectionDU_ImgPointPixel inverts that shift by iteration. Resample walks the output pixels,
// turns each into centred coordinates, sends it through one of the two, converts the result to a
// source column and row and blends four source pixels. The CCorrePhoto methods at the end choose a
// coordinate mode and run Resample with the inverse.
void Displacement(const CCorrePhoto& p, double x, double y, double& dx, double& dy)
{
    const double r = std::sqrt(x * x + y * y);
    const double k[8] = {p.k0, p.k1, p.k2, p.k3, p.k4, p.k5, p.k6, p.k7};
    // D sums k[n] * r^n. With only k1 = 0.01 set, the point (3, 4) has r = 5 and D = 0.05, so the
    // radial shift is (0.03, 0.04).
    double D = 0.0, power = 1.0;
    for (double kn : k) {
        D += kn * power;
        power *= r;
    }
    // At r = 0 the radial term has no value; the caller sees a NaN.
    const double radialX = x * D / r, radialY = y * D / r;
    dx = radialX + p.P1 * (r * r + 2 * x * x) + 2 * p.P2 * x * y + p.b1 * x + p.b2 * y;
    dy = radialY + p.P2 * (r * r + 2 * y * y) + 2 * p.P1 * x * y;
}

bool Resample(CCorrePhoto& p, const CImageReadPyramid& reader, unsigned char* out, LensMode mode, bool inverse)
{
    if (!reader.pData || !out)
        return false;
    const int W = reader.imageXsize, H = reader.imageYsize, N = reader.bandsCount;
    // Source and output share this stride, so pData must hold aligned rows and out needs S * H
    // bytes.
    const int S = AlignedRow(W * N);
    const int W2 = W / 2, H2 = H / 2;
    const unsigned char* src = reader.pData;
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            double x = 0, y = 0;
            // Kept modes subtract x0 and y0 here and add them back below, so a zero shift returns
            // the same pixel. Moved modes just add them: in UpperLeftMoved with W = 100 and x0 =
            // 53, output column 50 has x = 0 and reads source column 53.
            switch (mode) {
            case LensMode::LengthMoved: x = (i - W2) * p.psx; y = (H2 - j) * p.psy; break;
            case LensMode::LengthKept: x = (i - W2) * p.psx - p.x0; y = (H2 - j) * p.psy - p.y0; break;
            case LensMode::LowerLeftMoved: x = i - W2; y = (H - 1 - j) - H2; break;
            case LensMode::LowerLeftKept: x = i - p.x0; y = (H - 1 - j) - p.y0; break;
            case LensMode::UpperLeftMoved: x = i - W2; y = j - H2; break;
            case LensMode::UpperLeftKept: x = i - p.x0; y = j - p.y0; break;
            case LensMode::CentreMoved: x = i - W2; y = H2 - j; break;
            case LensMode::CentreKept: x = i - W2 - p.x0; y = H2 - j - p.y0; break;
            }
            double xd = x, yd = y;
            if (inverse) {
                if (!p.CorrectionDU_ImgPointPixel(xd, yd))
                    return false;
            } else {
                double dx, dy;
                Displacement(p, x, y, dx, dy);
                xd = x + dx;
                yd = y + dy;
            }
            double c = 0, r = 0;
            switch (mode) {
            case LensMode::LengthMoved:
            case LensMode::LengthKept:
                c = (xd + p.x0) / p.psx + W2;
                r = H2 - (yd + p.y0) / p.psy;
                break;
            case LensMode::LowerLeftMoved:
            case LensMode::LowerLeftKept:
                c = xd + p.x0;
                r = (H - 1) - (yd + p.y0);
                break;
            case LensMode::UpperLeftMoved:
            case LensMode::UpperLeftKept:
                c = xd + p.x0;
                r = yd + p.y0;
                break;
            case LensMode::CentreMoved:
            case LensMode::CentreKept:
                c = xd + p.x0 + W2;
                r = H2 - (yd + p.y0);
                break;
            }
            if (std::isnan(c) || std::isnan(r))
                continue;
            const double fc = std::floor(c), fr = std::floor(r);
            // The right and lower neighbours are read too, so a start in column W - 1 or row H - 1
            // is refused. A skipped pixel keeps what the caller put in out.
            if (!(fc >= 0 && fc < W - 1 && fr >= 0 && fr < H - 1))
                continue;
            const int ic = int(fc), ir = int(fr);
            const float fx = float(c - ic), fy = float(r - ir);
            const unsigned char* p00 = src + size_t(ir) * S + size_t(ic) * N;
            const unsigned char* p10 = p00 + S;
            for (int b = 0; b < N; ++b) {
                // Bilinear blend: 100 in both left pixels, 200 in both right ones and fx = 0.25
                // give 125. The cast below drops the fraction.
                const float v = (1 - fx) * (1 - fy) * p00[b] + (1 - fx) * fy * p10[b] + fx * (1 - fy) * p00[N + b] +
                                fx * fy * p10[N + b];
                out[size_t(j) * S + size_t(i) * N + b] = (unsigned char)(int)v;
            }
        }
    return true;
}

} // namespace fastpair

using fastpair::LensMode;
using fastpair::Resample;

bool CCorrePhoto::CorrectionDU_ImgPointPixel(double& x, double& y)
{
    // The starting errors exceed the tolerance, so the loop runs at least once.
    double dx = 0, dy = 0, ex = 0.1, ey = 0.1;
    double xd = x, yd = y;
    // Each pass subtracts the shift found at the last estimate. With only b1 = 0.01 and the point
    // (50, 0), x goes 50, 49.5, 49.505, where the error is 0.00005 and the loop ends. At (0, 0)
    // the errors become NaN, both comparisons fail, and the point comes back unchanged.
    for (int it = 0; it < 500 && (std::fabs(ex) > 1e-4 || std::fabs(ey) > 1e-4); ++it) {
        xd = x - dx;
        yd = y - dy;
        fastpair::Displacement(*this, xd, yd, dx, dy);
        ex = xd + dx - x;
        ey = yd + dy - y;
    }
    x = xd;
    y = yd;
    return true;
}

// A null reader gives false before it is dereferenced. The seven methods below differ from this
// one in the mode alone.
bool CCorrePhoto::CorrectionDU_ImgPoint_DeletePriprs(CImageReadPyramid* r, unsigned char* o)
{
    return r && Resample(*this, *r, o, LensMode::LengthMoved, true);
}
bool CCorrePhoto::CorrectionDU_ImgPoint_NODELPriprs(CImageReadPyramid* r, unsigned char* o)
{
    return r && Resample(*this, *r, o, LensMode::LengthKept, true);
}
bool CCorrePhoto::CorrectionDU_ImgPixel_DELGCPLButton(CImageReadPyramid* r, unsigned char* o)
{
    return r && Resample(*this, *r, o, LensMode::LowerLeftMoved, true);
}
bool CCorrePhoto::CorrectionDU_ImgPixel_NODELGCPLButton(CImageReadPyramid* r, unsigned char* o)
{
    return r && Resample(*this, *r, o, LensMode::LowerLeftKept, true);
}
bool CCorrePhoto::CorrectionDU_ImgPixel_DELGCPLTOP(CImageReadPyramid* r, unsigned char* o)
{
    return r && Resample(*this, *r, o, LensMode::UpperLeftMoved, true);
}
bool CCorrePhoto::CorrectionDU_ImgPixel_NODELGCPLTOP(CImageReadPyramid* r, unsigned char* o)
{
    return r && Resample(*this, *r, o, LensMode::UpperLeftKept, true);
}
bool CCorrePhoto::CorrectionDU_ImgPixel_DELGCPCENTRE(CImageReadPyramid* r, unsigned char* o)
{
    return r && Resample(*this, *r, o, LensMode::CentreMoved, true);
}
bool CCorrePhoto::CorrectionDU_ImgPixel_NODELGCPCENTRE(CImageReadPyramid* r, unsigned char* o)
{
    return r && Resample(*this, *r, o, LensMode::CentreKept, true);
}
