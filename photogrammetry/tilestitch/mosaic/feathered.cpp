// Feathered composition of in-memory frames: from the third oriented frame on,
// each new frame is warped into the mosaic through its ground homography and
// its seam feathered (the paste of composition.cpp on the caller's buffers).
#include "canvas.h"

#include "tilestitch/Mosaic.h"

#include "compat/files.h"

#include <algorithm>

using namespace tilestitch;

namespace {

// One composition with the first e homographies and records.
void kernelPasteStep(const CString& output, const uint8_t* newest, int bands, double frameGsd, double g,
                     const std::vector<double>& correction, const std::vector<std::vector<double>>& homographies,
                     const std::vector<ImageInfor>& records, int feather,
                     const std::vector<std::vector<uint8_t>>& slots)
{
    // The number of homographies passed in decides the mode: 2 joins two frames from scratch, 3 or
    // more pastes the newest frame onto the mosaic on disk, and from 4 the correction may apply.
    const size_t e = homographies.size();
    if (e < 2 || records.size() < e)
        return;
    const CString world = ReplaceExtension(output, ".tfw");
    // The existing mosaic and its world file.
    std::vector<uint8_t> mosaic8;
    std::vector<uint16_t> mosaic16;
    int mw = 0, mh = 0, mb = 0, mbytes = 0;
    CString existing = compat::FileExists(output) ? output : ReplaceExtension(output, "gis.tif");
    // With e == 2 a file already at the output is not read, so a new run does not build on an old
    // mosaic. A 16-bit mosaic or one with another band count is refused because the paste below is
    // told 1 byte and these bands for both sources.
    const bool haveMosaic = e > 2 && compat::FileExists(existing) &&
                            ReadWholeRaster(existing, mw, mh, mb, mbytes, mosaic8, mosaic16) && mbytes == 1 &&
                            mb == bands;
    double originX = -999, originY = -999, wg = 0;
    // An origin counts only together with a mosaic. The reset to -999 discards whatever a failed
    // read left, and the paste takes -999 as no origin.
    if (!haveMosaic || (!ReadWorldFileCorner(world, wg, originX, originY) &&
                        !ReadWorldFileCorner(ReplaceExtension(world, "gis.tfw"), wg, originX, originY)))
        originX = originY = -999;
    const bool haveOrigin = originX != -999;
    const bool corrected = e >= 4 && correction.size() >= 9 && haveOrigin;
    // The base and the new frame.
    PasteSource base, image;
    const double* baseH = homographies.front().data();
    const double* newH = homographies.back().data();
    // slots must hold at least two entries here; an empty second slot is replaced by the caller's
    // newest buffer.
    if (e == 2) {
        base = {slots[0].data(), nullptr, records[0].width, records[0].height};
        image = {slots[1].empty() ? newest : slots[1].data(), nullptr, records[1].width, records[1].height};
    } else {
        if (haveMosaic)
            base = {mosaic8.data(), nullptr, mw, mh};
        image = {newest, nullptr, records[e - 1].width, records[e - 1].height};
    }
    // The grid.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (!corrected) {
        std::vector<ImageSize> sizes;
        std::vector<const double*> hs;
        for (size_t i = 0; i < e; ++i) {
            sizes.push_back({records[i].width, records[i].height});
            hs.push_back(homographies[i].data());
        }
        const ImageSize size = Fun_GetMosaicExtent(sizes, hs, minX, minY, g);
        maxX = minX + size.width * g;
        maxY = minY + size.height * g;
        // The frames' extent is widened to the whole mosaic so that none of it is cut off. The
        // mosaic must have pixel size g: with originX 500, mw 1000 and g 0.1 it reaches east to
        // 600.
        if (haveOrigin) {
            minX = std::min(minX, originX);
            maxX = std::max(maxX, originX + mw * g);
            maxY = std::max(maxY, originY);
            minY = std::min(minY, originY - mh * g);
        }
    } else {
        // The new frame's homography comes first and the correction last. The correction moves the
        // mosaic, so its old rectangle cannot simply be joined in as above.
        const std::vector<const double*> hs = {newH, correction.data()};
        const ImageSize size = Fun_GetMosaicExtentBase(originX, originY, {mw, mh}, {{image.width, image.height}}, hs,
                                                       minX, minY, g, g);
        maxX = minX + size.width * g;
        maxY = minY + size.height * g;
    }
    // Aligned, the edges move out by whole pixels from the origin: originX 100, minX 99.75 and g
    // 0.5 give 99.5. A corrected mosaic is resampled anyway, so alignment would gain nothing.
    const PasteGrid grid = GridOver(minX, minY, maxX, maxY, g, haveOrigin && !corrected, originX, originY);
    // With an origin the paste finds mosaic pixels by position and leaves baseH unused; without
    // one it maps the base through baseH.
    Fun_PasteImages(base, image, baseH, newH, grid, bands, 1, haveOrigin ? originX : -999, haveOrigin ? originY : -999,
                    corrected ? correction.data() : nullptr, frameGsd, feather, output, world);
}

} // namespace

// Splits the flat homographies into matrices of nine and runs one paste, or two when the third
// frame (newest == 2) arrives.
void Fun_KernelMosaicUpdate(CString outputPath, const uint8_t* pixels, int bands, double frameGsd, double g,
                            std::vector<double> correction, std::vector<double> homographies,
                            std::vector<ImageInfor> records, int newest, int feather,
                            const std::vector<std::vector<uint8_t>>& slots)
{
    std::vector<std::vector<double>> hs;
    // An incomplete matrix at the end is dropped: 30 values give three matrices.
    for (size_t k = 0; k + 9 <= homographies.size(); k += 9)
        hs.emplace_back(homographies.begin() + long(k), homographies.begin() + long(k + 9));
    if (newest < 2 || hs.size() < 3)
        return;
    if (newest == 2) {
        // Order matters: the first pass writes frames 0 and 1 to outputPath, and the second reads
        // that mosaic back and adds pixels. records needs at least three entries.
        for (size_t m = 2; m <= 3; ++m)
            kernelPasteStep(outputPath, pixels, bands, frameGsd, g, correction,
                            std::vector<std::vector<double>>(hs.begin(), hs.begin() + long(m)),
                            std::vector<ImageInfor>(records.begin(), records.begin() + long(m)), feather, slots);
        return;
    }
    // Later frames: the mosaic (through its world file and the correction)
    // and the newest frame; records and homographies line up at their ends.
    const size_t n = std::min(hs.size(), records.size());
    // Surplus entries are dropped from the front: five homographies and four records keep the last
    // four of each, so the newest frame stays last in both.
    std::vector<std::vector<double>> useH(hs.end() - long(n), hs.end());
    std::vector<ImageInfor> useR(records.end() - long(n), records.end());
    kernelPasteStep(outputPath, pixels, bands, frameGsd, g, correction, useH, useR, feather, slots);
}
