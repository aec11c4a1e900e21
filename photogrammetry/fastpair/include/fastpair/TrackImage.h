// The per-image record of the track builder: the image's feature count, a
// visited flag per feature and the tracks the image takes part in.
#pragma once

#include "fastpair/FastpairExport.h"

#include <cstdint>
#include <vector>

// Numbers the matcher's layout carries but never reads.
struct FASTPAIR_EXPORT TrackImageExtras
{
    bool flag1 = false;
    int64_t value1 = 0;
    double doubles1[2] = {0, 0};
    int64_t values[43] = {};
    bool flags[7] = {};
    double doubles2[7] = {};
    double doubles3[7] = {};
};

struct FASTPAIR_EXPORT TrackImageItem
{
    double a = 0, b = 0;
};

struct FASTPAIR_EXPORT TrackImage
{
    std::vector<TrackImageItem> extraItems;
    int featureCount = 0;
    std::vector<int> trackIndices;     // kept tracks that hold a feature of the image
    std::vector<int> featureIndices;   // parallel: the image's feature in that track
    std::vector<bool> featureVisited;  // one flag per feature
    bool extraFlag1 = false;
    double extraValue1 = 0, extraValue2 = 0, extraValue3 = 0, extraValue4 = 0, extraValue5 = 0;
    bool extraFlag2 = false;
    int64_t extraArray1[9] = {};
    int64_t extraArray2[5] = {};
    bool extraFlag3 = false;
    bool extraFlag4 = false;
    double extraValue6 = 0;
    TrackImageExtras extras;
    int extraInt1 = 3648;
    int extraInt2 = 5472;
    int extraInt3 = 0, extraInt4 = 0, extraInt5 = 0, extraInt6 = 0;
    bool extraFlag5 = false, extraFlag6 = false, extraFlag7 = false, extraFlag8 = false, extraFlag9 = false;
};
