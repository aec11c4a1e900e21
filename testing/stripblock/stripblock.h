// The generated flight strips of make_strips.py for tests and benchmarks:
// making them, and reading back where a finished strip-road project drew
// each image, as transforms and as GDAL geotransforms.
#pragma once

#include "fastpair/StripMatch.h"

#include <array>
#include <string>
#include <vector>

namespace stripblock {

// Runs make_strips.py (Debian's interpreter, SUITE_PYTHON when set, through the
// program's Python worker, testing/pyrun/pyworker.h) into `folder` with
// extra command-line `options` (words separated by blanks); false, with the
// script's output in `log`, when it fails.
bool Make(const std::string& folder, const std::string& options = std::string(), std::string* log = nullptr);

// The strips of a finished strip-road project as its mosaic pass saw them:
// the list's rows with their image sizes and (when `eoPath` is given) their
// positions, the between-strip pair files (from the Trans.txt companions of
// MatchIndexBet) and the centre image of every strip. False, with a reason,
// when the list cannot be read.
struct Project
{
    StripList strips;
    BetStripLists betLists;
    std::vector<ListFormat> centres;
};
bool ReadProject(const std::string& project, const std::string& listPath, const std::string& eoPath, Project& out,
                 std::string* why = nullptr);

// One image of a project and its transform from pixels of the image read
// at the mosaic scale to pixels of Mosic.tif (pixel centres at whole numbers).
struct Placement
{
    std::string imagePath;
    std::array<double, 6> toCanvas{};
};

// The placements of the list's images from the project's ImgCoor files and
// Trans.txt companions (the block's strip transforms estimated as the
// mosaic pass estimates them). False, with a reason, when a file is missing.
bool ReadPlacements(const std::string& project, const std::string& listPath, std::vector<Placement>& out,
                    std::string* why = nullptr);

// The geotransform of the image (read at `ratio`) in the georeference of the
// mosaic, given the mosaic's own geotransform.
std::array<double, 6> GeoTransform(const Placement& p, double ratio, const std::array<double, 6>& mosaicGt);

} // namespace stripblock
