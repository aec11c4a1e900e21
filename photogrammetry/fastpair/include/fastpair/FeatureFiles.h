// The first two passes of both matching roads: image sizes (dropping list
// rows whose image is missing and fixing the reduction factor) and SIFT
// extraction into one .GPU feature file per image, with its reader.
//
// .GPU file (binary, little-endian): int32 128, int32 N, then per feature
// float32 x, float32 y (pixels of the reduced image) and 128 bytes, byte j
// = low 8 bits of floor(0.5 + 512 * d_j) of the unit descriptor. Length
// 8 + 136 * N. The reader gives back byte / 512.
#pragma once

#include "fastpair/MatchRecords.h"
#include "fastpair/Records.h"

#include <vector>

// The features of one image as the matching stages hold them.
struct FASTPAIR_EXPORT ImageFeatures
{
    int count = 0;
    std::vector<GpuKeypoint> keys;     // count entries
    std::vector<float> descriptors;    // count * 128 values
};

namespace fastpair {
constexpr int kGpuDescriptorLength = 128;
constexpr int kGpuHeaderBytes = 8;
constexpr int kGpuFeatureBytes = 8 + kGpuDescriptorLength;
constexpr int kLargestSide = 3000;   // larger images are read reduced
} // namespace fastpair

// Drops rows whose image file is missing, stores each image's size and sets
// `factor` to larger side / 3000 (truncated) for every image with a side
// above 3000 (the last one decides). False, with a message, when no row is
// left.
FASTPAIR_EXPORT bool Fun_ReadImageSizes(std::vector<ListFormat>& list, int& factor);

// Writes the .GPU file of every image that has none yet, reading the image
// reduced by `factor`; a status line per image.
FASTPAIR_EXPORT void Fun_ExtractAllFeatures(ProcessInput input, std::vector<ListFormat>& list, CString featuresDir,
                                            int& factor);

// Extracts the features of an 8-bit pixel-interleaved buffer (width and
// height from `size`, rows packed) of 1, 3 or 4 bands and writes them to
// `path`; another band count writes no feature. False, after the message
// "sift初始化失败！", when the extractor has no context, or when the file
// could not be written.
FASTPAIR_EXPORT bool Fun_ExtractGpuFeatures(const unsigned char* pixels, LOCAL_SIZE size, int bands, CString path);

// Writes a .GPU file from feature positions (x, y pairs) and descriptors
// (128 per feature); the file appears whole or not at all.
FASTPAIR_EXPORT bool Write_GpuFeatures(CString path, const std::vector<float>& positions,
                                       const std::vector<float>& descriptors);

// Reads a .GPU file: `count` always; with `loadAll` the keypoints (x, y and
// the feature's number) and the descriptors too. A missing, short or
// malformed file (descriptor length other than 128, a length that does not
// fit its count) gives 0 features.
FASTPAIR_EXPORT void Fun_ReadGpuFeatures(CString path, ImageFeatures& features, int loadAll);

// The .GPU path of an image: features folder + image file name + ".GPU".
FASTPAIR_EXPORT CString GpuFilePath(CString featuresDir, CString imagePath);
