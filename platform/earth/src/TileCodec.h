// Tile encoding and decoding on GDAL, shared by the tile source drivers
// (inside the library only).
#pragma once

#include <osg/Image>
#include <osg/Shape>

#include <gdal.h>

#include <string>
#include <vector>

namespace earth {
namespace tiles {

// RGBA8 image of w x h, rows south to north, from a GDAL dataset window
// (floating-point window, resampled), with the part outside the raster left
// transparent. Returns null when the window misses the raster.
osg::Image* readRgba(GDALDatasetH ds, double px0, double py0, double pw, double ph, int w, int h,
                     GDALRIOResampleAlg resample);

// An encoded tile (PNG, JPEG, TIFF, WebP) opened from memory.
struct MemDataset
{
    std::string name;
    GDALDatasetH ds = nullptr;
    MemDataset(const void* data, size_t size);
    ~MemDataset();
    MemDataset(const MemDataset&) = delete;
    MemDataset& operator=(const MemDataset&) = delete;
};

osg::Image* decodeImage(const void* data, size_t size);
// One band of numbers, or Mapbox terrain-RGB in three bytes.
osg::HeightField* decodeHeightField(const void* data, size_t size);

// The tile format a writer uses, from a "format" option: "png", "jpg"
// ("jpeg"), "tif" ("tiff"), with or without "image/" before it.
struct TileFormat
{
    std::string extension; // "png", "jpg", "tif"; empty when unknown
    std::string mimeType;
    std::string gdalDriver;
    static TileFormat fromOption(const std::string& text);
    bool valid() const { return !extension.empty(); }
};

// Encodes an RGB(A)8 image (rows south to north) as a tile of size x size
// pixels (resampled when the image differs); JPEG drops the alpha.
// False when the image cannot be encoded.
bool encodeImage(const osg::Image* image, const TileFormat& format, unsigned size, std::vector<unsigned char>& out);
// Heights as Float32 TIFF ("tif") or terrain-RGB PNG ("png"); JPEG cannot
// hold heights (false).
bool encodeHeightField(const osg::HeightField* hf, const TileFormat& format, std::vector<unsigned char>& out);

// Numbers in files whatever the host's locale: the shortest text that
// reads back as the same double, and "a,b,c,d" lists of them.
std::string formatNumber(double v);
bool parseNumbers(const std::string& text, char separator, std::vector<double>& out);

// Writes a file through a temporary beside it and a rename, so a reader
// never sees half a file; false (and the reason) when a step fails.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* why);

} // namespace tiles
} // namespace earth
