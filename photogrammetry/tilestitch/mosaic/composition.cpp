// Composition of matched images through their ground homographies: the
// base (first image or the mosaic so far) and the new image on one grid,
// the new image's seam feathered into the base.
//
// Grid pixel (c, r) stands for the ground point at its centre, (left +
// (c + 0.5) g, top - (r + 0.5) g); an image pixel (column i, row j from the
// top) sits at (i, height - j) in the homographies' coordinates (column,
// row from the bottom), the same pixel-centre convention the tie points use.
#include "canvas.h"

#include "tilestitch/Mosaic.h"

#include "compat/files.h"

#include <algorithm>
#include <cmath>

using namespace tilestitch;

namespace {

template <typename T>
const T* pixelsOf(const PasteSource& s);
template <>
const uint8_t* pixelsOf<uint8_t>(const PasteSource& s) { return s.pixels8; }
template <>
const uint16_t* pixelsOf<uint16_t>(const PasteSource& s) { return s.pixels16; }

bool inverse3(const double* H, double* inv)
{
    std::copy(H, H + 9, inv);
    return Fun_InvertMatrix(inv, 3);
}

// Source pixel of a ground point through an inverse homography; false outside.
bool throughHomography(const double* Hinv, double X, double Y, int width, int height, int& s, int& t, double& ds,
                       double& dt)
{
    double u, v;
    MapPoint(Hinv, X, Y, u, v);
    if (!std::isfinite(u) || !std::isfinite(v))
        return false;
    const double row = height - v;
    s = int(std::floor(u + 0.5));
    t = int(std::floor(row + 0.5));
    ds = u;
    dt = row;
    return s >= 0 && t >= 0 && s < width && t < height;
}

template <typename T>
bool paste(const PasteSource& base, const PasteSource& image, const double* baseH, const double* newH,
           const PasteGrid& grid, int bands, double originX, double originY, const double* correction, double srcGsd,
           int feather, const CString& output, const CString& world)
{
    const int W = grid.width, H = grid.height;
    const double g = grid.g, left = grid.left, top = grid.bottom + H * g;
    if (W <= 0 || H <= 0 || double(W) * H > Fun_MaxMosaicPixels())
        return false;
    std::vector<T> canvas(size_t(W) * size_t(H) * size_t(bands), 0);
    const bool haveOrigin = originX != -999 && originY != -999;
    // Base: every sample, zeros included.
    if (const T* px = pixelsOf<T>(base)) {
        double Hinv[9], Cinv[9];
        const bool viaH = !haveOrigin;
        if (viaH && !inverse3(baseH, Hinv))
            return false;
        if (!viaH && correction && !inverse3(correction, Cinv))
            return false;
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                double X = left + (c + 0.5) * g, Y = top - (r + 0.5) * g;
                int s, t;
                double ds, dt;
                if (viaH) {
                    if (!throughHomography(Hinv, X, Y, base.width, base.height, s, t, ds, dt))
                        continue;
                } else {
                    if (correction)
                        MapPoint(Cinv, X, Y, X, Y);
                    s = int(std::floor((X - originX) / g));
                    t = int(std::floor((originY - Y) / g));
                    if (s < 0 || t < 0 || s >= base.width || t >= base.height)
                        continue;
                }
                std::copy_n(px + (size_t(t) * size_t(base.width) + size_t(s)) * size_t(bands), bands,
                            canvas.data() + (size_t(r) * size_t(W) + size_t(c)) * size_t(bands));
            }
    }
    // New image: inside its margin it wins; in the border zone it only fills
    // empty pixels; across the inset border a ramp of 2K + 1 grid pixels
    // blends it into the mosaic where both have data.
    const T* px = pixelsOf<T>(image);
    double Hinv[9];
    if (!px || !inverse3(newH, Hinv))
        return false;
    const int m = int(g / srcGsd * feather), K = feather / 2;
    const double toGrid = srcGsd / g;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            int s, t;
            double ds, dt;
            if (!throughHomography(Hinv, left + (c + 0.5) * g, top - (r + 0.5) * g, image.width, image.height, s, t,
                                   ds, dt))
                continue;
            T* out = canvas.data() + (size_t(r) * size_t(W) + size_t(c)) * size_t(bands);
            const T* in = px + (size_t(t) * size_t(image.width) + size_t(s)) * size_t(bands);
            const double edge = std::min({ds + 0.5, image.width - 0.5 - ds, dt + 0.5, image.height - 0.5 - dt});
            const double w = std::clamp(((edge - m) * toGrid + K + 0.5) / (2 * K + 1), 0.0, 1.0);
            for (int b = 0; b < bands; ++b) {
                if (out[b] == 0 || in[b] == 0)
                    out[b] = in[b] != 0 || out[b] == 0 ? in[b] : out[b];
                else
                    out[b] = T(w * in[b] + (1 - w) * out[b]);
            }
        }
    if (!Fun_WriteWorldFile(world, g, left, top))
        return false;
    return sizeof(T) == 1 ? Fun_ReplaceImage8(output, reinterpret_cast<const uint8_t*>(canvas.data()), W, H, bands)
                          : Fun_ReplaceImage16(output, reinterpret_cast<const uint16_t*>(canvas.data()), W, H, bands);
}

} // namespace

bool Fun_PasteImages(const PasteSource& base, const PasteSource& image, const double* baseH, const double* newH,
                     const PasteGrid& grid, int bands, int bytes, double originX, double originY,
                     const double* correction, double srcGsd, int feather, CString output, CString world)
{
    if (bytes == 1)
        return paste<uint8_t>(base, image, baseH, newH, grid, bands, originX, originY, correction, srcGsd, feather,
                              output, world);
    if (bytes == 2)
        return paste<uint16_t>(base, image, baseH, newH, grid, bands, originX, originY, correction, srcGsd, feather,
                               output, world);
    return false;
}

namespace tilestitch {

// The grid over [minX, minX + W g] x [minY, minY + H g]; with a base on its
// own grid (no correction) the new grid keeps the base's pixel positions, so
// that the base is copied, not resampled.
PasteGrid GridOver(double minX, double minY, double maxX, double maxY, double g, bool alignToBase, double originX,
                   double originY)
{
    PasteGrid grid;
    grid.g = g;
    if (alignToBase) {
        minX = originX - std::ceil((originX - minX) / g - 1e-9) * g;
        maxY = originY + std::ceil((maxY - originY) / g - 1e-9) * g;
    }
    grid.left = minX;
    grid.width = int(std::ceil((maxX - minX) / g - 1e-9));
    grid.height = int(std::ceil((maxY - minY) / g - 1e-9));
    grid.bottom = maxY - grid.height * g;
    return grid;
}

// Reads a whole raster into an 8- or 16-bit buffer.
bool ReadWholeRaster(const CString& path, int& width, int& height, int& bands, int& bytes, std::vector<uint8_t>& b8,
                     std::vector<uint16_t>& b16)
{
    CRasterImage r;
    if (!r.Open(path))
        return false;
    width = r.width, height = r.height, bands = r.bandCount, bytes = r.bytesPerSample;
    r.ReadWindowData({0, 0, width, height});
    b8.swap(r.data8);
    b16.swap(r.data16);
    return bytes == 1 || bytes == 2;
}

} // namespace tilestitch

void Fun_UpdateMosaic(std::vector<ImageInfor> paste, std::vector<ImageInfor>& images, CString outputPath,
                      CString worldPath, std::vector<std::vector<double>> homographies, std::vector<double> correction,
                      double srcGsd, double dstGsd, std::vector<double> gsdList, int feather)
{
    const size_t n = homographies.size();
    if (paste.size() < 2 || n < 2)
        return;
    const double g = gsdList.empty() ? dstGsd : gsdList.back();
    // 1. The two items' pixels and sizes.
    std::vector<uint8_t> b8[2];
    std::vector<uint16_t> b16[2];
    int w[2] = {0, 0}, h[2] = {0, 0}, bands = 0, bytes = 0;
    bool have[2] = {false, false};
    for (size_t k = 0; k < 2; ++k) {
        int nb = 0, by = 0;
        if (!compat::FileExists(paste[k].path) ||
            !ReadWholeRaster(paste[k].path, w[k], h[k], nb, by, b8[k], b16[k]))
            continue;
        have[k] = true;
        bands = nb, bytes = by;
        if (n == 2 && k < images.size())
            images[k].width = w[k], images[k].height = h[k];
        else if (k == 1 && !images.empty())
            images.back().width = w[1], images.back().height = h[1];
    }
    if (!have[1])
        return;
    // 2. The base's world file (pixel-centre form, read back as the corner).
    double originX = -999, originY = -999, wg = 0;
    if (!ReadWorldFileCorner(worldPath, wg, originX, originY) &&
        !ReadWorldFileCorner(ReplaceExtension(worldPath, "gis.tfw"), wg, originX, originY))
        originX = originY = -999;
    if (!have[0])
        originX = originY = -999;
    const bool haveOrigin = originX != -999;
    // 3. The grid.
    const double* baseH = homographies.front().data();
    const double* newH = homographies.back().data();
    const double* corr = nullptr;
    double minX = 0, minY = 0;
    ImageSize size;
    if (n <= 3 || correction.size() < 9 || !haveOrigin) {
        std::vector<ImageSize> sizes;
        std::vector<const double*> hs;
        for (size_t i = 0; i < images.size() && i < n; ++i) {
            sizes.push_back({images[i].width, images[i].height});
            hs.push_back(homographies[n - std::min(images.size(), n) + i].data());
        }
        size = Fun_GetMosaicExtent(sizes, hs, minX, minY, g);
        double maxX = minX + size.width * g, maxY = minY + size.height * g;
        if (haveOrigin && have[0]) {
            minX = std::min(minX, originX);
            maxY = std::max(maxY, originY);
            maxX = std::max(maxX, originX + w[0] * g);
            minY = std::min(minY, originY - h[0] * g);
        }
        const PasteGrid grid = GridOver(minX, minY, maxX, maxY, g, haveOrigin, originX, originY);
        const PasteSource base{b8[0].empty() ? nullptr : b8[0].data(), b16[0].empty() ? nullptr : b16[0].data(), w[0],
                               h[0]};
        const PasteSource img{b8[1].empty() ? nullptr : b8[1].data(), b16[1].empty() ? nullptr : b16[1].data(), w[1],
                              h[1]};
        Fun_PasteImages(base, img, baseH, newH, grid, bands, bytes, originX, originY, nullptr, srcGsd, feather,
                        outputPath, worldPath);
        return;
    }
    corr = correction.data();
    const std::vector<const double*> hs = {newH, corr};
    size = Fun_GetMosaicExtentBase(originX, originY, {w[0], h[0]}, {{w[1], h[1]}}, hs, minX, minY, g, g);
    const PasteGrid grid = GridOver(minX, minY, minX + size.width * g, minY + size.height * g, g, false, 0, 0);
    const PasteSource base{b8[0].empty() ? nullptr : b8[0].data(), b16[0].empty() ? nullptr : b16[0].data(), w[0], h[0]};
    const PasteSource img{b8[1].empty() ? nullptr : b8[1].data(), b16[1].empty() ? nullptr : b16[1].data(), w[1], h[1]};
    Fun_PasteImages(base, img, corr, newH, grid, bands, bytes, originX, originY, corr, srcGsd, feather, outputPath,
                    worldPath);
}
