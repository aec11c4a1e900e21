// MBTiles to TMS: copies every tile that an MBTiles store's data extents
// cover, over its levels, into a TMS tile set of PNG tiles with the same
// profile, on a pool of worker threads. A run that fails leaves no output
// behind: what it wrote beside the description is removed.
#pragma once

#include <QString>

namespace tilesmith {

struct ConversionResult
{
    bool ok = false;
    QString error;                       // why a run failed
    unsigned long long visited = 0;      // keys handed to the copy
    unsigned long long failed = 0;       // keys that gave no tile
    unsigned long long written() const { return visited - failed; }
};

// Thread count of the platform's run.
constexpr int kConversionThreads = 31;

// `mbtiles` the store, `tmsXml` the TMS description to write (its folder
// takes the level folders).
ConversionResult mbtilesToTms(const QString& mbtiles, const QString& tmsXml, int threads = kConversionThreads);

} // namespace tilesmith
