// ESRI ASCII grid text ("ncols", "nrows", "xllcorner", "yllcorner",
// "cellsize", "NODATA_value" on the first six lines, then the values, the
// northern row first), shared by the dZ grid, the surface model and the
// patch sub-grid. Numbers in the C locale.
//
// Numbers from files are taken the same way by every reader of the grids and
// of the patch list (".classfi"): a header number (size, corner, cell size,
// nodata) or a patch record number that is not finite refuses the file; a
// cell value that is not finite (nan, inf, or out of float range) reads as
// the grid's nodata; a cell size is any finite number above 0, however small
// or large, and every length turned into a count of cells goes through
// CellCount, so no float-to-integer conversion is ever out of range.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct AscHeader
{
    int ncols = 0;
    int nrows = 0;
    double xllcorner = 0;
    double yllcorner = 0;
    float cellsize = 0;
    float nodata = -9999;
};

// Moves a header into (or out of) a grid with the same field names.
template <typename G>
void TakeAscHeader(G& g, const AscHeader& h)
{
    g.ncols = h.ncols;
    g.nrows = h.nrows;
    g.xllcorner = h.xllcorner;
    g.yllcorner = h.yllcorner;
    g.cellsize = h.cellsize;
    g.nodata = h.nodata;
}

template <typename G>
AscHeader HeaderOf(const G& g)
{
    AscHeader h;
    h.ncols = g.ncols;
    h.nrows = g.nrows;
    h.xllcorner = g.xllcorner;
    h.yllcorner = g.yllcorner;
    h.cellsize = g.cellsize;
    h.nodata = g.nodata;
    return h;
}

// A length in cells (a distance divided by a cell size) as an int, truncated
// toward zero: nan gives 0, and magnitudes beyond 2^30 (far more cells than
// any grid holds) are held at +-2^30.
int CellCount(double cells);

// Parses the six header lines from text. Each line must hold its key
// (case-sensitive; the sixth may also read "nodata_value" when
// acceptLowerNodata). Refused: a missing key or number, a size not above 0,
// more cells than an int holds, a cell size not above 0, a number not finite.
// `pos` is left after the header. False (h untouched) with a reason in `why`.
bool ParseAscHeader(const std::string& text, size_t& pos, AscHeader& h, bool acceptLowerNodata, std::string* why);

// Grids up to this many cells may end early (the rest reads as zeros);
// larger ones are refused when the file has no room for all their values.
constexpr size_t kAscFillCells = size_t(1) << 22;

// Reads the file's header and, with `values`, its ncols x nrows values
// (zeros where the file ends early or a value does not parse, nodata for a
// value that is not finite; a grid over kAscFillCells cells whose file is
// too short for them is refused).
// `progress` follows the rows read.
bool ReadAscFile(const std::string& path, AscHeader& h, std::vector<float>* values, bool acceptLowerNodata,
                 int* progress, std::string* why);

// Appends a number with 10 significant digits in the shortest of fixed and
// exponent notation (the stream default with precision 10).
void AppendNumber(std::string& out, double v);

// The grid's text; a null `marks` writes every value, else unmarked cells as 0.
std::string FormatAsc(const AscHeader& h, const std::vector<float>& values, const std::vector<unsigned char>* marks);
