/*
 * Writes a normalised difference image for each raster in a folder. Two bands, chosen by the kind
 * of index, are picked out of the interleaved 16-bit samples and combined pixel by pixel into a
 * one-band float TIFF.
 */
#include "tilestitch/BandStack.h"

#include <cstdio>

bool WriteIndexImage(CString path, const std::vector<uint16_t>& second, const std::vector<uint16_t>& first, int width,
                     int height)
{
    std::vector<float> out(size_t(width) * size_t(height));
    for (size_t i = 0; i < out.size(); ++i) {
        const int S = second[i], F = first[i];
        // Samples 300 and 100 give 200 / 400 = 0.5.
        out[i] = float(S - F) / float(S + F);
    }
    CRasterImage writer;
    // An index image is written whole: a stale file of another size is replaced.
    std::remove(path);
    return writer.WriteSingleBandTiff(path, out.data(), 4, {0, 0, width, height}, width, height);
}

bool Fun_IndexImageFolder(CString inputFolder, CString saveFolder, int kind)
{
    static const char* const suffix[] = {"", "_NDVI.tif", "_NDRE.tif", "_NDWI.tif"};
    std::vector<CString> files;
    Fun_GetImageFileList(inputFolder, files);
    for (const CString& file : files) {
        const CString out = saveFolder + "/" + tilestitch::StemOf(file) + (kind >= 1 && kind <= 3 ? suffix[kind] : "");
        CRasterImage image;
        int first = -99, second = -99;
        // -99 marks a band that was not found. One unsuitable image ends the whole run; files
        // written before it stay.
        if (!image.FindIndexBands(file, kind, first, second) || first == -99 || second == -99 ||
            first > image.bandCount || second > image.bandCount)
            return false;
        const int W = image.width, H = image.height, n = image.bandCount;
        image.ReadAllBands16({0, 0, W, H});
        std::vector<uint16_t> a(size_t(W) * size_t(H)), b(a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            // Band numbers start at 1: with 5 bands, band 3 of pixel 2 is sample 2 * 5 + 2 = 12.
            a[i] = image.data16[i * size_t(n) + size_t(first - 1)];
            b[i] = image.data16[i * size_t(n) + size_t(second - 1)];
        }
        WriteIndexImage(out, b, a, W, H);
    }
    return true;
}
