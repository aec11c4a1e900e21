/*
 * Builds the paths of the sample data by joining strings onto the program's folder, without
 * checking that the files exist.
 */
#include "samples.h"

namespace rasterdemo {

std::string dynaMosaicPath(const std::string& appDir)
{
    return appDir + "/sample/DynaMosaic.tif";
}

std::string localLayerPath(const std::string& appDir)
{
    return appDir + "/sample/locallayer/";
}

std::string localLayerImagePath(const std::string& appDir)
{
    return localLayerPath(appDir) + "local.tif";
}

DynaSampleImage dynaSampleImage(const std::string& appDir, int index)
{
    // Index 2 gives dyna_3.jpg, 0.0006 degrees above the base latitude.
    return {appDir + "/sample/dyna_" + std::to_string(index + 1) + ".jpg", kSampleLongitude,
            kSampleLatitude + 0.0003 * index};
}

} // namespace rasterdemo
