// CAffineTrans::Fun_WarpToMosaicTwo: one image into the strip mosaic.
#include "fastpair/AffineTrans.h"

#include "fastpair/ImageRead.h"
#include "fastpair/LSMatchKernel.h"

#include "ReaderOps.h"
#include "RasterReader.h"

#include "compat/files.h"
#include "compat/textcodec.h"

#include <gdal_priv.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// The inverse of the 2 x 2 part (a0, a1; a3, a4); false when singular.
bool inverse2(const AffineParams& a, double inv[4])
{
    inv[0] = a[0];
    inv[1] = a[1];
    inv[2] = a[3];
    inv[3] = a[4];
    return MatInvert(inv, 2);
}

// Truncation toward zero, as the footprint and sampling round, kept within int.
int truncated(double v) { return int(std::clamp(v, double(INT_MIN / 2), double(INT_MAX / 2))); }

} // namespace

WarpResult CAffineTrans::Fun_WarpToMosaicTwo(CString mosaicPath, ListFormat record, int W, int H, int bx, int by,
                                             int ox, int oy, const AffineParams& A, const AffineParams* U, int overlay,
                                             double g, double h)
{
    double s = g / h;
    if (s == 0.0 || !std::isfinite(s))
        s = 1.0;
    if (W <= 0 || H <= 0)
        return WarpResult::OffCanvas;

    CImageRead image;
    if (!image.Open(record.imagePath, GA_ReadOnly))
        return WarpResult::Unreadable;
    const int W0 = image.GetImageXsize(), H0 = image.GetImageYsize(), B = image.GetBandsCount();
    const int Ws = int(W0 * s), Hs = int(H0 * s);
    if (Ws <= 0 || Hs <= 0 || B <= 0)
        return WarpResult::Unreadable;
    std::vector<unsigned char> pixels(size_t(Ws) * size_t(Hs) * size_t(B));
    if (!fastpair::readInterleaved(image.pDataset, 0, 0, W0, H0, Ws, Hs, B, pixels.data(), (long long)(Ws) * B))
        return WarpResult::Unreadable;
    image.Close();

    double ia[4], iu[4] = {1, 0, 0, 1};
    if (!inverse2(A, ia) || (U && !inverse2(*U, iu)))
        return WarpResult::Singular;

    // Footprint of the scaled image on the canvas, and its bounding box
    // (two pixels wider: rounding toward zero samples the first column and
    // row from up to 1.5 pixels outside).
    double fx = 9999999, fy = 9999999, gx = -9999999, gy = -9999999;
    const double corners[4][2] = {{0, 0}, {0, double(Hs)}, {double(Ws), double(Hs)}, {double(Ws), 0}};
    for (const auto& c : corners) {
        double x, y;
        ApplyAffine(A, c[0], c[1], x, y);
        x -= bx;
        y -= by;
        if (U) {
            const double sx = x, sy = y;
            ApplyAffine(*U, sx, sy, x, y);
            x -= ox;
            y -= oy;
        }
        fx = std::min(fx, double(truncated(x)));
        fy = std::min(fy, double(truncated(y)));
        gx = std::max(gx, x);
        gy = std::max(gy, y);
    }
    // Two image widths (heights) before the footprint, four long, within the canvas.
    long long x0 = std::max(0LL, (long long)fx - 2LL * Ws), y0 = std::max(0LL, (long long)fy - 2LL * Hs);
    long long w = std::min(4LL * Ws, (long long)W - x0), ht = std::min(4LL * Hs, (long long)H - y0);
    if (x0 >= W || y0 >= H || w <= 0 || ht <= 0)
        return WarpResult::OffCanvas;
    const long long bx0 = std::max(x0, (long long)fx - 2), by0 = std::max(y0, (long long)fy - 2);
    const long long bx1 = std::min(x0 + w, (long long)std::clamp(std::ceil(gx) + 3, -1e15, 1e15));
    const long long by1 = std::min(y0 + ht, (long long)std::clamp(std::ceil(gy) + 3, -1e15, 1e15));
    if (bx1 <= bx0 || by1 <= by0)
        return WarpResult::OffCanvas;
    // Pasting over the mosaic changes nothing outside the footprint: only
    // its box is read and written back.
    if (overlay != 0) {
        x0 = bx0;
        y0 = by0;
        w = bx1 - bx0;
        ht = by1 - by0;
    }

    std::vector<unsigned char> window(size_t(w) * size_t(ht) * size_t(B), 0);
    const std::string path = compat::NativePath(mosaicPath.str());
    if (overlay != 0 && compat::FileExists(mosaicPath)) {
        CImageRead mosaic;
        if (mosaic.Open(mosaicPath, GA_ReadOnly)) {
            if (mosaic.GetBandsCount() != B)
                return WarpResult::BandMismatch;
            if (mosaic.GetImageXsize() < x0 + w || mosaic.GetImageYsize() < y0 + ht ||
                !fastpair::readInterleaved(mosaic.pDataset, int(x0), int(y0), int(w), int(ht), int(w), int(ht), B,
                                           window.data(), w * B))
                return WarpResult::WriteFailed;   // a mosaic of another size or unreadable: not overwritten
        }
    }

    // Window pixels outside the footprint's box map outside the image.
    bool changed = false;
    for (long long n = by0 - y0; n < by1 - y0; ++n) {
        unsigned char* row = &window[size_t(n) * size_t(w) * size_t(B)];
        for (long long m = bx0 - x0; m < bx1 - x0; ++m) {
            const double X = double(x0 + m + ox), Y = double(y0 + n + oy);
            double Xs = X, Ys = Y;
            if (U) {
                Xs = iu[0] * (X - (*U)[2]) + iu[1] * (Y - (*U)[5]);
                Ys = iu[2] * (X - (*U)[2]) + iu[3] * (Y - (*U)[5]);
            }
            const int u = truncated(ia[0] * (Xs + bx - A[2]) + ia[1] * (Ys + by - A[5]) + 0.5);
            const int v = truncated(ia[2] * (Xs + bx - A[2]) + ia[3] * (Ys + by - A[5]) + 0.5);
            if (u < 0 || u >= Ws || v < 0 || v >= Hs)
                continue;
            const unsigned char* src = &pixels[(size_t(v) * size_t(Ws) + size_t(u)) * size_t(B)];
            unsigned char* dst = row + size_t(m) * size_t(B);
            for (int k = 0; k < B; ++k)
                if (overlay == 0 || src[k] != 0) {
                    dst[k] = src[k];
                    changed = true;
                }
        }
    }
    if (!changed)
        return WarpResult::Drawn;
    const BlockRect block{int(x0), int(y0), int(w), int(ht)};
    return SaveBlockGDAL(path, block, window.data(), W, H, B) ? WarpResult::Drawn : WarpResult::WriteFailed;
}
