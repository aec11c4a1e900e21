// Vector slicing: a shapefile (any OGR vector file) cut into a TFS set of
// GeoJSON tiles, first level 0, whole features by centre or cut at the tile
// borders.
#pragma once

#include <QString>

#include <functional>

namespace tilesmith {

struct VectorSliceParams
{
    QString input;            // the vector file
    QString output;           // the folder that takes the set
    unsigned maxLevel = 6;
    unsigned maxFeatures = 300;
    bool crop = false;        // cut at the tile borders ("Cropping"), else "Centroid"
};

struct VectorSliceResult
{
    bool ok = false;
    QString error;
    bool opened = false;      // the data was read: the extent is known
    double minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
};

// `opened` is reported (from the caller's thread) before the cutting starts.
VectorSliceResult sliceVector(const VectorSliceParams& params,
                              const std::function<void(const VectorSliceResult&)>& onOpened = {});

} // namespace tilesmith
