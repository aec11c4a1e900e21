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
#include <memory>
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

    // The window grows to whole blocks of the mosaic file, taken over from
    // the file: every block it touches is then written whole, so GDAL need
    // not read any of them back before the write.
    const std::string path = compat::NativePath(mosaicPath.str());
    long long ax0 = x0, ay0 = y0, aw = w, ah = ht;
    bool fromFile = false;
    CImageRead mosaic;
    if (compat::FileExists(mosaicPath) && mosaic.Open(mosaicPath, GA_ReadOnly)) {
        if (overlay != 0 && mosaic.GetBandsCount() != B)
            return WarpResult::BandMismatch;
        const int mw = mosaic.GetImageXsize(), mh = mosaic.GetImageYsize();
        if (overlay != 0 && (mw < x0 + w || mh < y0 + ht))
            return WarpResult::WriteFailed;   // a mosaic of another size: not overwritten
        int bw = 0, bh = 0;
        if (mosaic.GetBandsCount() == B && mw >= x0 + w && mh >= y0 + ht) {
            mosaic.pDataset->GetRasterBand(1)->GetBlockSize(&bw, &bh);
            if (bw > 0 && bh > 0) {
                ax0 = x0 / bw * bw;
                ay0 = y0 / bh * bh;
                aw = std::min((x0 + w + bw - 1) / bw * bw, (long long)std::min(mw, W)) - ax0;
                ah = std::min((y0 + ht + bh - 1) / bh * bh, (long long)std::min(mh, H)) - ay0;
                fromFile = true;
            }
        }
    }
    // Cleared only when the file does not fill it.
    const size_t canvasBytes = size_t(aw) * size_t(ah) * size_t(B);
    const std::unique_ptr<unsigned char[]> canvas(new unsigned char[canvasBytes]);
    if (!fromFile)
        std::fill_n(canvas.get(), canvasBytes, 0);
    else if (!fastpair::readInterleaved(mosaic.pDataset, int(ax0), int(ay0), int(aw), int(ah), int(aw), int(ah), B,
                                        canvas.get(), aw * B))
        return WarpResult::WriteFailed;   // an unreadable mosaic: not overwritten
    mosaic.Close();
    // A drawing that does not paste over clears its window first.
    if (fromFile && overlay == 0)
        for (long long n = 0; n < ht; ++n)
            std::fill_n(canvas.get() + (size_t(y0 - ay0 + n) * size_t(aw) + size_t(x0 - ax0)) * size_t(B),
                        size_t(w) * B, 0);
    unsigned char* window = canvas.get() + (size_t(y0 - ay0) * size_t(aw) + size_t(x0 - ax0)) * size_t(B);

    // Window pixels outside the footprint's box map outside the image.
    bool changed = false;
    for (long long n = by0 - y0; n < by1 - y0; ++n) {
        unsigned char* row = window + size_t(n) * size_t(aw) * size_t(B);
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
    const BlockRect block{int(ax0), int(ay0), int(aw), int(ah)};
    return SaveBlockGDAL(path, block, canvas.get(), W, H, B) ? WarpResult::Drawn : WarpResult::WriteFailed;
}
