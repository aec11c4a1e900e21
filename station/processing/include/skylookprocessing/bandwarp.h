// Resampling of a band image onto the reference band's pixel grid.
#pragma once

#include "skylookprocessing/processingexport.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace skyproc {

// Warps a raw UInt16 raster (w x h, row-major) with the homography h (nine
// values, row-major) that maps band pixels to reference pixels. Every output
// pixel samples the band at H^-1 applied to it, bilinearly, truncating toward
// zero; pixels whose interpolation cell does not lie inside the image with a
// one-pixel margin (1 <= ix, ix + 1 < w - 1 ...) become 0. A singular H gives
// all zeros. Returns false when h does not hold nine values.
SKYPROC_EXPORT bool warpRaster(const uint16_t* input, int w, int h, const QList<double>& homography,
                               std::vector<uint16_t>& output);

// True for the nine values of the identity. warpRaster() with it keeps every
// inner pixel and clears the outermost rows and columns: clearOuterFrame()
// on the band itself gives the same raster.
SKYPROC_EXPORT bool isIdentityHomography(const QList<double>& homography);
SKYPROC_EXPORT void clearOuterFrame(uint16_t* raster, int w, int h);

// Writes the registered image of the band at inputPath to outputPath (one
// UInt16 band, no georeferencing). False with *error when the input cannot be
// read, the homography is not nine values or the output cannot be written.
SKYPROC_EXPORT bool warpBandImage(const QString& inputPath, const QString& outputPath,
                                  const QList<double>& homography, QString* error = nullptr);

} // namespace skyproc
