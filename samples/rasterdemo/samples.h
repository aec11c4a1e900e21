// The fixed sample data of the tests: files below the program's folder
// ("sample/"), the sample point and the three frames of the growing mosaic.
#pragma once

#include <string>

namespace rasterdemo {

constexpr double kSampleLongitude = 120.276103;
constexpr double kSampleLatitude = 36.268442;

// The mosaic that the frame test grows and the mosaic-layer tests show.
std::string dynaMosaicPath(const std::string& appDir);
// The local-layer tests' source folder (ending in a separator) and the image
// inside it that the delete test removes.
std::string localLayerPath(const std::string& appDir);
std::string localLayerImagePath(const std::string& appDir);

struct DynaSampleImage
{
    std::string file;
    double longitude, latitude;
};
// DynaSampleImages: three frames 0.0003 degrees apart going north from the
// sample point (samples/rasterdemo/make_samples.sh makes them).
DynaSampleImage dynaSampleImage(const std::string& appDir, int index);
constexpr int kDynaSampleCount = 3;

} // namespace rasterdemo
