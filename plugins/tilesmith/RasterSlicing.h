// Raster slicing: cuts a raster file (read by the "gdal" tile source) into a
// TMS or MBTiles tile set, as images or as height fields, over the raster's
// own extents or over a longitude/latitude box, on a pool of worker threads.
// A run that fails after creating output removes what it wrote.
#pragma once

#include <QString>

namespace tilesmith {

struct RasterSliceJob
{
    QString input;                  // the raster file
    QString output;                 // TMS description (.xml) or MBTiles store
    QString type = "tms";           // "tms" or "mbtiles"
    QString format = "jpg";         // the output's "format" key
    bool height = false;            // height fields instead of images
    float minLat = -90.f, maxLat = 90.f, minLon = -180.f, maxLon = 180.f;
    int threads = 31;
};

struct RasterSliceResult
{
    bool ok = false;
    QString error;
    bool boxed = false;             // the box limited the walk
    unsigned maxLevel = 0;          // deepest level of the input's extents (0: none)
    unsigned long long visited = 0, failed = 0;
};

// True when any bound differs from the whole world (compared as floats).
bool sliceBoxSet(const RasterSliceJob& job);

RasterSliceResult rasterSlice(const RasterSliceJob& job);

} // namespace tilesmith
