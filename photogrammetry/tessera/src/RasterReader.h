// Tessera's thin GDAL layer: a window reader and a block writer.
#pragma once

#include <gdal.h>

#include <string>
#include <vector>

class GDALDataset;
class GDALRasterBand;

struct BlockRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Bytes of one sample component of a GDAL data type (0 for unknown types).
int RasterSampleBytes(GDALDataType type);

class CRasterReader
{
public:
    CRasterReader() = default;
    ~CRasterReader();
    CRasterReader(const CRasterReader&) = delete;
    CRasterReader& operator=(const CRasterReader&) = delete;

    bool Open(const char* path);
    void Close();
    // Reads a window of all bands, pixel-interleaved, into pData. With
    // `asByte` the samples are converted to 8 bits, else kept in dataType.
    // False when no image is open or GDAL fails the read (pData then zero).
    bool ReadWindow(BlockRect window, bool asByte = false);

    int imageXsize = 0;
    int imageYsize = 0;
    int bandsCount = 0;
    int pixelSize = 0;
    GDALDataType dataType = GDT_Unknown;
    std::vector<GDALRasterBand*> pRasterBands;
    GDALDataset* pDataset = nullptr;
    std::vector<unsigned char> pData;
};

// Writes an 8-bit pixel-interleaved block at its place in the image at
// `path` (total size width x height, `bands` bands): into the file when it
// opens for update, else into a new file made by the extension's driver.
// False when nothing or not all of it was written.
bool SaveBlockGDAL(std::string path, BlockRect block, const unsigned char* data, int width, int height,
                   int bands);

// The GDAL driver that an output extension selects (exact case), with
// whether the driver creates directly (true) or needs a copy (false).
// Empty when the extension is not one of the known ones.
std::string DriverForExtension(const std::string& ext, bool* createsDirectly);
