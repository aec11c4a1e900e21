// Tile set conversions: every tile that the input's data extents cover, over
// its levels, copied into an output of the same profile on a pool of worker
// threads. A run that fails leaves no output behind: what it wrote is
// removed, and a store it would replace stays as it was.
#pragma once

#include <QString>

namespace tilesmith {

struct ConversionResult
{
    bool ok = false;
    QString error;                       // why a run failed
    unsigned long long visited = 0;      // keys handed to the copy
    unsigned long long empty = 0;        // keys the input has no tile for
    unsigned long long storeFailed = 0;  // tiles the output did not take
    unsigned long long written() const { return visited - empty - storeFailed; }
};

// Thread count of the platform's run.
constexpr int kConversionThreads = 31;

// `mbtiles` the store, `tmsXml` the TMS description to write (its folder
// takes the level folders).
ConversionResult mbtilesToTms(const QString& mbtiles, const QString& tmsXml, int threads = kConversionThreads);

// `tmsXml` a TMS description (its folder holds the level folders), `mbtiles`
// the store to write as PNG tiles. The store is built beside the target and
// put in its place only when every tile went in.
ConversionResult tmsToMbtiles(const QString& tmsXml, const QString& mbtiles, int threads = kConversionThreads);

// The "TFS" conversion: an MBTiles store read, a "tfs" tile set of "json"
// tiles written. TFS sets hold features, not tiles, so the output is never
// made: the run fails after reading the input and writes nothing.
ConversionResult tfsToMbtiles(const QString& mbtiles, const QString& tfsXml, int threads = kConversionThreads);

} // namespace tilesmith
