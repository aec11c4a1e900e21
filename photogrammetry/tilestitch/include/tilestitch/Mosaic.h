// Mosaics of Tilestitch: the overlay of images by position and heading
// (files and in-memory frames), the composition of matched images through
// their ground homographies (files), and the feathered composition of
// in-memory frames.
//
// Every mosaic is a raster at the output path with a world file beside it
// (the output's extension replaced by ".tfw"). World files hold the centre of
// the upper-left pixel in lines 5 and 6, as GIS programs read them, and are
// read back with that meaning.
#pragma once

#include "tilestitch/MosaicGeometry.h"

#include <cstdint>
#include <vector>

// East (largest easting), north, west, south in UTM metres.
struct ExtentRecord
{
    double east = 0, north = 0, west = 0, south = 0;
};

// Longitude and latitude of the mosaic's upper-left corner, 0, and the
// longitude and latitude steps of one mosaic pixel.
struct GeoOrigin
{
    double longitude = 0, latitude = 0, zero = 0, longitudeStep = 0, latitudeStep = 0;
};

// Overlay result.
enum OverlayResult : int {
    kOverlayDone = 0,
    kOverlayUnreadable = 1,    // the image did not open: the extent grew by its position only
    kOverlayUnsupported = 2,   // samples neither 8 nor 16 bits: nothing changed, extent included
    kOverlayTooLarge = 3,      // the mosaic would exceed the size limit: nothing changed
    kOverlayWriteFailed = 4,   // the raster could not be written: the old mosaic stays
};

// The most pixels a mosaic may span (width x height). An image whose
// footprint would make the mosaic larger (a GPS outlier far from the rest)
// is refused. The environment variable TILESTITCH_MAX_MOSAIC_PIXELS
// overrides the default of 2^30.
TILESTITCH_EXPORT double Fun_MaxMosaicPixels();

// Lays the image at its UTM position, turned by yaw (degrees) and scaled
// from s to g metres per pixel, over the mosaic at outputPath; non-zero
// samples win. extent holds one record (the union) between calls.
TILESTITCH_EXPORT int Fun_OverlayImage(CString imagePath, CString outputPath, double yaw, double longitude,
                                       double latitude, double s, double g, std::vector<ExtentRecord>& extent,
                                       GeoOrigin& origin);
// The same for an 8-bit frame in memory (rows top-down, bands interleaved).
TILESTITCH_EXPORT int Fun_OverlayMemoryImage(const uint8_t* pixels, CString outputPath, double frameGsd,
                                             double yaw, double longitude, double latitude, double g,
                                             GeoOrigin& origin, int bands, int width, int height,
                                             std::vector<ExtentRecord>& extent);
// Cuts the overlay mosaic to the union extent (the raster keeps room to
// grow while a job runs) and rewrites its world file.
TILESTITCH_EXPORT bool Fun_FinishOverlay(CString outputPath, const std::vector<ExtentRecord>& extent, double g);
// Rotates and scales a source buffer into a north-up window of w x h pixels
// at g (nearest neighbour by truncation); inverse rotation Ri (2 x 2).
TILESTITCH_EXPORT void Fun_RotateResample8(uint8_t* target, int w, int h, int bands, const uint8_t* source, int W,
                                           int H, const double* Ri, double s, double g);
TILESTITCH_EXPORT void Fun_RotateResample16(uint16_t* target, int w, int h, int bands, const uint16_t* source, int W,
                                            int H, const double* Ri, double s, double g);

// World files (pixel-centre form, see above).
TILESTITCH_EXPORT bool Fun_WriteWorldFile(CString path, double g, double left, double top);
TILESTITCH_EXPORT bool Fun_ReadWorldFile(CString path, double& g, double& left, double& top);

// Composition of matched images (files). paste: the base (first image or the
// current mosaic) and the new image; images: the window's images; the
// homographies map (column, row from the bottom, 1) to ground X, Y.
TILESTITCH_EXPORT void Fun_UpdateMosaic(std::vector<ImageInfor> paste, std::vector<ImageInfor>& images,
                                        CString outputPath, CString worldPath,
                                        std::vector<std::vector<double>> homographies, std::vector<double> correction,
                                        double srcGsd, double dstGsd, std::vector<double> gsdList, int feather);

// A source image of a composition: its pixels and size.
struct PasteSource
{
    const uint8_t* pixels8 = nullptr;
    const uint16_t* pixels16 = nullptr;
    int width = 0, height = 0;
};

// The common paste of the compositions: builds the canvas of W x H pixels
// at g over (left, bottom), lays the base (through its world-file origin
// when originX/Y are not -999, corrected by `correction` when given, else
// through baseH) and then the new image through newH with its seam
// feathered, and writes the world file and the raster.
struct PasteGrid
{
    int width = 0, height = 0;
    double left = 0, bottom = 0, g = 0;
};
TILESTITCH_EXPORT bool Fun_PasteImages(const PasteSource& base, const PasteSource& image, const double* baseH,
                                       const double* newH, const PasteGrid& grid, int bands, int bytes,
                                       double originX, double originY, const double* correction, double srcGsd,
                                       int feather, CString outputPath, CString worldPath);

// Feathered composition of in-memory frames (ImageMosaic_Kernel).
TILESTITCH_EXPORT void Fun_KernelMosaicUpdate(CString outputPath, const uint8_t* pixels, int bands, double frameGsd,
                                              double g, std::vector<double> correction,
                                              std::vector<double> homographies, std::vector<ImageInfor> records,
                                              int newest, int feather,
                                              const std::vector<std::vector<uint8_t>>& pastedImages);
