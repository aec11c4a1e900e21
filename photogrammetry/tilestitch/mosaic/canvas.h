// The growing mosaic raster of the overlay roads, kept on disk: a tiled,
// sparse GeoTIFF with room around the images laid so far. An image that fits
// costs a read and a write of its own window; when an image reaches past the
// raster, a larger raster (the new extent plus the old size again in each
// direction that grew) is made once and the old one copied over in strips,
// so each growth doubles the room and the copies add up to a constant per
// image: the time per image follows the image's size, not the mosaic's.
#pragma once

#include "compat/cstring.h"

#include <cstdint>
#include <vector>

namespace tilestitch {

class MosaicCanvas
{
public:
    // left, top: outer corner of the upper-left pixel; g: pixel size.
    struct Grid
    {
        double left = 0, top = 0, g = 0;
        int width = 0, height = 0, bands = 0, bytes = 0;
    };

    // The raster at path with its grid from the world file beside it; false
    // when either is missing or unreadable.
    static bool Load(const CString& path, double g, Grid& grid);
    // Makes the raster cover [west, east] x [south, north] (outer edges),
    // growing it with room to spare; false when a write fails (the old
    // raster then stays). bands/bytes of a new raster come from the grid.
    // `used`, when given, bounds the pixels laid so far (outer edges, as
    // west, east, south, north): the rest of the raster is empty, so a growth
    // copies only those.
    static bool Cover(const CString& path, Grid& grid, double west, double east, double south, double north,
                      bool* grew = nullptr, const double* used = nullptr);
    // Window I/O on the raster (clipped to it); samples pixel-interleaved.
    static bool Read(const CString& path, const Grid& grid, int x, int y, int w, int h, void* buffer);
    static bool Write(const CString& path, const Grid& grid, int x, int y, int w, int h, const void* buffer);
    // Cuts the raster to the pixels of [west, east] x [south, north] and
    // rewrites it compact (temporary file and rename); grid updated.
    static bool Crop(const CString& path, Grid& grid, double west, double east, double south, double north);
};

// World file of a mosaic: pixel size, 0, 0, -pixel size, and the centre of
// the upper-left pixel (the reading GIS programs give lines 5 and 6), 18
// significant digits. Written through a temporary file and a rename.
bool WriteWorldFileCentre(const CString& path, double g, double left, double top);
// Reads it back the same way: the outer corner (left, top) of the upper-left
// pixel and the pixel size; false when the file has fewer than six numbers.
bool ReadWorldFileCorner(const CString& path, double& g, double& left, double& top);

// Helpers of the compositions (composition.cpp).
bool ReadWholeRaster(const CString& path, int& width, int& height, int& bands, int& bytes, std::vector<uint8_t>& b8,
                     std::vector<uint16_t>& b16);

} // namespace tilestitch

struct PasteGrid;
namespace tilestitch {
// The grid over [minX, maxX] x [minY, maxY]; aligned to a base raster's
// pixels (origin = its outer corner) when asked.
PasteGrid GridOver(double minX, double minY, double maxX, double maxY, double g, bool alignToBase, double originX,
                   double originY);
} // namespace tilestitch
