// The ".classfi" list, little endian: int32 count of the records that
// follow (the valid patches), then per patch: int32 L (label bytes + 1),
// L label bytes (GBK) ending in a zero byte, int32 id, float32 buffer
// distance, mean, minimum, maximum dZ, area, confidence, int32 first column,
// last column, first row, last row, float64 centre x, y, one byte valid,
// int32 sub-grid columns, rows, float64 sub-grid x, y origin, float32 cell
// size, nodata, int32 N, N x float32 sub-grid values.
#include "patrolcore/Ko_DiffData.h"

#include "AscGrid.h"
#include "OutlineTrace.h"

#include "compat/files.h"
#include "compat/textcodec.h"

#include <earth/SpatialReference.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

// Sets the path and grid geometry without touching the file; the values arrive with ReadVz or the
// first GetdZ by cell.
Ko_DiffData::Ko_DiffData(std::string path, int columns, int rows, float xOrigin, float yOrigin, float cellSize)
    : diffpath(std::move(path)), ncols(columns), nrows(rows), xllcorner(xOrigin), yllcorner(yOrigin),
      cellsize(cellSize)
{
}

// One byte per cell, where 1 means the cell takes part. The product is formed in size_t so that a
// large grid does not overflow int.
void Ko_DiffData::initmark()
{
    marks.assign(size_t(std::max(ncols, 0)) * size_t(std::max(nrows, 0)), 1);
}

void Ko_DiffData::computBox()
{
    box.xmin = xllcorner;
    box.ymin = yllcorner;
    box.zmin = 0;
    box.xmax = xllcorner + double(ncols) * cellsize;
    box.ymax = yllcorner + double(nrows) * cellsize;
    box.zmax = 0;
}

// Reads just the header, which is enough for contain and the box; values and marks stay as they
// were.
bool Ko_DiffData::OpenVz()
{
    AscHeader h;
    if (!ReadAscFile(diffpath, h, nullptr, false, nullptr, nullptr))
        return false;
    TakeAscHeader(*this, h);
    computBox();
    return true;
}

// Reads into locals first, so a failed read keeps the old grid. Success resets all marks to 1 and
// so drops an earlier filter result.
bool Ko_DiffData::ReadVz()
{
    AscHeader h;
    std::vector<float> v;
    if (!ReadAscFile(diffpath, h, &v, false, nullptr, nullptr))
        return false;
    TakeAscHeader(*this, h);
    values.swap(v);
    initmark();
    computBox();
    return true;
}

bool Ko_DiffData::SaveVz()
{
    return SaveVz(diffpath);
}

bool Ko_DiffData::SaveVz(const std::string& path)
{
    // When the values do not fill the grid nothing is written and the result is still true, so
    // true alone does not prove that a file was made.
    if (values.size() != size_t(std::max(ncols, 0)) * size_t(std::max(nrows, 0)))
        return true;
    const AscHeader h = HeaderOf(*this);
    const bool marked = marks.size() == values.size();
    if (!compat::ReplaceFile(path.c_str(), FormatAsc(h, values, marked ? &marks : nullptr))) {
        std::cout << "write diff grid file " << path << " error!\n";
        return false;
    }
    return true;
}

// diffpath survives, so the next GetdZ by cell loads the file again. The box is kept as well.
void Ko_DiffData::clear()
{
    ncols = nrows = 0;
    xllcorner = yllcorner = 0;
    cellsize = 0;
    nodata = -9999;
    values.clear();
    marks.clear();
    diffdatas.clear();
}

// Loads the grid on first use, before the range check, since the dimensions may come from the
// file. A result of 0 can mean outside, unmarked or a real zero.
double Ko_DiffData::GetdZ(int column, int row)
{
    if (values.empty() && !diffpath.empty())
        ReadVz();
    if (column < 0 || row < 0 || column >= ncols || row >= nrows)
        return 0;
    const size_t i = size_t(row) * size_t(ncols) + size_t(column);
    if (i < values.size() && i < marks.size() && marks[i] == 1)
        return values[i];
    return 0;
}

// Does not load the file before converting, so the cell size must already be known. Rows count
// from the top while y grows upward: with 10 rows, cell size 2 and origin 100, y = 119 gives 10 -
// 9.5 = 0.5 and so row 0.
bool Ko_DiffData::GetdZ(double x, double y, double& dZ)
{
    if (!(cellsize > 0))
        return false;
    const double fc = (x - xllcorner) / cellsize;
    const double fr = nrows - (y - yllcorner) / cellsize;
    // Tested before the casts, because converting NaN or an oversized double to int is undefined.
    if (!(fc > -1 && fc < ncols && fr > -1 && fr < nrows))
        return false;
    const int c = int(fc), r = int(fr);  // truncated toward zero
    if (c < 0 || c >= ncols || r < 0 || r >= nrows)
        return false;
    dZ = GetdZ(c, r);
    return true;
}

// The edges count as inside. The box is set by OpenVz or ReadVz, not by the constructor here.
bool Ko_DiffData::contain(double x, double y) const
{
    return box.xmin <= x && x <= box.xmax && box.ymin <= y && y <= box.ymax;
}

// Marks the cells covered by at least one square window in which each height change reaches
// minHeight and none is nodata. minArea sets the window size and edgeMargin keeps windows off the
// border. Existing marks are discarded, and ClassfiDiffData then works on the new ones.
void Ko_DiffData::FilterdZ(double edgeMargin, double minHeight, double minArea, int& progress)
{
    std::cout << "开始过滤" << std::endl;
    marks.assign(values.size(), 0);
    if (values.empty() || !(cellsize > 0))
        return;
    // Held to counts an int can hold: a tiny cell size or a huge area makes a
    // window larger than the grid, which then marks nothing.
    const int margin = CellCount(edgeMargin / cellsize);
    // The window side in cells, with half a cell added for rounding: minArea 4 and cell size 0.5
    // give 2 / 0.5 + 0.5 = 4.5 before CellCount.
    const int w = CellCount(std::sqrt(minArea) / cellsize + 0.5);
    const int rows = nrows, cols = ncols;
    if (w > 0 && rows - w > 0 && cols - w > 0) {
        // A window at top-left (i, j) is evaluated when it starts inside the
        // margins; it passes when none of its w x w cells is "bad". Column
        // sums of bad cells over w rows, slid along each row, test every
        // window in linear time; the passing starts are then spread over
        // their windows by a second pair of running sums.
        const int si = rows - w, sj = cols - w;  // window starts: i < si, j < sj
        auto startOk = [&](int i, int j) {
            return i >= margin && rows - i >= margin && j >= margin && cols - j >= margin;
        };
        std::vector<unsigned char> pass(size_t(si) * size_t(sj), 0);
        std::vector<int> colBad(size_t(cols), 0);
        auto bad = [&](size_t k) {
            const float v = values[k];
            // A change of exactly minHeight is good enough, whether it is a rise or a fall.
            return (minHeight > std::fabs(v)) || v == nodata;
        };
        // Prepares the column sums for the first window row, rows 0 to w - 1; later rows only
        // update them.
        for (int r = 0; r < w; ++r)
            for (int c = 0; c < cols; ++c)
                colBad[c] += bad(size_t(r) * cols + c);
        for (int i = 0; i < si; ++i) {
            // The first pass reports 0 to 50 and the second 50 to 100; the end resets it to 0, so
            // a poller does not see 100 as a final state.
            progress = int(double(i) / double(si) * 50);
            int run = 0;
            for (int c = 0; c < w; ++c)
                run += colBad[c];
            unsigned char* prow = pass.data() + size_t(i) * sj;
            for (int j = 0; j < sj; ++j) {
                prow[j] = (run == 0 && startOk(i, j)) ? 1 : 0;
                // The window moves right by gaining column j + w and losing column j. As j stays
                // below cols - w, the index j + w stays below cols.
                run += colBad[j + w] - colBad[j];
            }
            // Slide the column sums one row down: add row i + w, drop row i.
            const size_t add = size_t(i + w) * cols, drop = size_t(i) * cols;
            for (int c = 0; c < cols; ++c)
                colBad[c] += bad(add + c) - bad(drop + c);
        }
        // Cell (r, c) is covered when some passing start lies in rows
        // r - w + 1 .. r and columns c - w + 1 .. c.
        std::vector<int> colPass(size_t(sj), 0);
        for (int r = 0; r < si; ++r) {
            progress = 50 + int(double(r) / double(si) * 50);
            const unsigned char* in = pass.data() + size_t(r) * sj;
            for (int j = 0; j < sj; ++j)
                colPass[j] += in[j];
            // A window starting at row r - w ends at row r - 1, so it no longer covers row r. With
            // w = 3, the start at row 2 covers rows 2 to 4 and leaves at row 5.
            if (r - w >= 0) {
                const unsigned char* out = pass.data() + size_t(r - w) * sj;
                for (int j = 0; j < sj; ++j)
                    colPass[j] -= out[j];
            }
            int run = 0;
            unsigned char* mrow = marks.data() + size_t(r) * cols;
            for (int c = 0; c < sj; ++c) {
                // run counts the passing windows that cover this cell; one is enough to mark it.
                run += colPass[c];
                if (c - w >= 0)
                    run -= colPass[c - w];
                mrow[c] = run > 0 ? 1 : 0;
            }
        }
    }
    progress = 0;
    std::cout << "过滤完成" << std::endl;
}

// Groups eligible cells that share an edge into patches by a breadth-first fill and replaces the
// old list. FilterdZ, if wanted, must run before it. The patches get no index here; SortDiffdata
// with keepIds 0 numbers them, which the lookups by id rely on.
void Ko_DiffData::ClassfiDiffData(int& progress)
{
    std::cout << "开始分类" << std::endl;
    progress = 0;
    diffdatas.clear();
    if (values.empty() && !diffpath.empty())
        ReadVz();
    const int rows = nrows, cols = ncols;
    const size_t n = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0));
    // Marks and values must both match the grid size, as they are indexed without further checks
    // below; otherwise the list stays empty.
    if (n == 0 || values.size() != n || marks.size() != n) {
        progress = 0;
        std::cout << "分类完成" << std::endl;
        return;
    }
    auto eligible = [&](size_t k) { return marks[k] == 1 && values[k] != 0.0f && values[k] != nodata; };
    // Cells already in a patch, one bit each: setting up a large grid then
    // costs a thirty-second of an int label per cell.
    std::vector<uint64_t> taken((n + 63) / 64, 0);
    // The upper part of the index picks the 64-bit word and the low six bits the bit: cell 130 is
    // bit 2 of word 2.
    auto isTaken = [&](size_t k) { return (taken[k >> 6] >> (k & 63)) & 1u; };
    auto setTaken = [&](size_t k) { taken[k >> 6] |= uint64_t(1) << (k & 63); };
    // (column, row) in growing order; it is also the first-in-first-out queue.
    std::vector<std::pair<int, int>> cells;
    for (int r = 0; r < rows; ++r) {
        progress = int(double(size_t(r) * cols) / double(n) * 100);
        const unsigned char* mrow = marks.data() + size_t(r) * cols;
        for (int c = 0; c < cols; ++c) {
            // Unmarked cells are skipped a run at a time.
            const void* next = std::memchr(mrow + c, 1, size_t(cols - c));
            if (!next)
                break;
            c = int(static_cast<const unsigned char*>(next) - mrow);
            const size_t seed = size_t(r) * cols + c;
            if (isTaken(seed) || !eligible(seed))
                continue;
            // The starting extremes lie the wrong way round so that the seed cell replaces them.
            // The sum is a double to lose less precision over many floats.
            double maxv = -999999, minv = 999999, sum = 0;
            long long count = 0;
            int minc = 9999999, maxc = -9999999, minr = 9999999, maxr = -9999999;
            cells.clear();
            // A cell is flagged when it is queued, not when it is visited; otherwise two
            // neighbours could queue it twice and count it twice.
            auto take = [&](size_t k, int cr, int cc) {
                setTaken(k);
                cells.emplace_back(cc, cr);
                const double v = values[k];
                sum += v;
                ++count;
                maxv = std::max(maxv, v);
                minv = std::min(minv, v);
                minc = std::min(minc, cc);
                maxc = std::max(maxc, cc);
                minr = std::min(minr, cr);
                maxr = std::max(maxr, cr);
            };
            take(seed, r, c);
            // Goes by index and copies the pair, because take appends to cells and may move its
            // storage.
            for (size_t head = 0; head < cells.size(); ++head) {
                const int cc = cells[head].first, cr = cells[head].second;
                const size_t k = size_t(cr) * cols + cc;
                // Up, left, right, down: the four edge neighbours.
                if (cr > 0 && !isTaken(k - cols) && eligible(k - cols))
                    take(k - cols, cr - 1, cc);
                if (cc > 0 && !isTaken(k - 1) && eligible(k - 1))
                    take(k - 1, cr, cc - 1);
                if (cc + 1 < cols && !isTaken(k + 1) && eligible(k + 1))
                    take(k + 1, cr, cc + 1);
                if (cr + 1 < rows && !isTaken(k + cols) && eligible(k + cols))
                    take(k + cols, cr + 1, cc);
            }
            SdiffData p;
            p.meandz = float(sum / double(count));
            p.mindz = float(minv);
            p.maxdz = float(maxv);
            // Cell count times cell area: 12 cells of size 0.5 give 3.
            p.area = float(double(count) * cellsize * cellsize);
            p.mincol = minc;
            p.maxcol = maxc;
            p.minrow = minr;
            p.maxrow = maxr;
            p.ncols = maxc - minc + 1;
            p.nrows = maxr - minr + 1;
            // The sub-grid spans the bounding box, so it can include cells outside the patch. They
            // stay 0, which no member can hold because eligible rejects zero.
            p.values.assign(size_t(p.ncols) * size_t(p.nrows), 0.0f);
            for (const auto& [cc, cr] : cells)
                p.values[size_t(cr - minr) * p.ncols + (cc - minc)] = values[size_t(cr) * cols + cc];
            p.xllcorner = xllcorner + minc * double(cellsize);
            // Row maxr is the lowest row of the patch. With 10 rows and maxr 7, the corner lies 10
            // - 7 - 1 = 2 cells above the grid origin.
            p.yllcorner = yllcorner + (rows - maxr - 1) * double(cellsize);
            p.cellsize = cellsize;
            p.nodata = nodata;
            p.center[0] = xllcorner + (minc + p.ncols * 0.5) * cellsize;
            p.center[1] = yllcorner + (rows - (minr + maxr) * 0.5 - 1) * cellsize;
            const std::vector<std::pair<int, int>> corners = TraceCellOutline(cells);
            p.outline.reserve(corners.size());
            // These are cell corners, not cells, so the flip to upward y needs no extra minus one:
            // corner row 0 is the top edge of the grid.
            for (const auto& corner : corners)
                p.outline.emplace_back(xllcorner + corner.first * double(cellsize),
                                       yllcorner + (rows - corner.second) * double(cellsize), 0.0);
            diffdatas.push_back(std::move(p));
        }
    }
    progress = 0;
    std::cout << "分类完成" << std::endl;
}

// Transforms the geographic pipeline once into the given projection, then measures each patch
// against it. Needs the patches from ClassfiDiffData or ReadClassfi.
void Ko_DiffData::ComputDiffBufferDis(std::vector<osg::Vec3d> pipeline, int bufferRadius, std::string projection,
                                      int& progress)
{
    std::cout << "开始计算距离" << std::endl;
    progress = 0;
    std::vector<osg::Vec3d> projected;
    const earth::SpatialReference* srs = projection.empty() ? nullptr : earth::SpatialReference::get(projection, "");
    if (srs && srs->getGeographicSRS()) {
        projected = pipeline;
        // The transform works in place on the copy; on failure the copy is emptied so that no
        // partly transformed points are measured.
        if (!srs->getGeographicSRS()->transform(projected, srs))
            projected.clear();
    } else if (!pipeline.empty()) {
        std::cout << "projection \"" << projection << "\" names no spatial reference" << std::endl;
    }
    const size_t n = diffdatas.size();
    for (size_t k = 0; k < n; ++k) {
        progress = int(k * 100 / n);
        SdiffData& p = diffdatas[k];
        p.comput_BufferDis(projected);
        // A distance equal to the radius is inside, and the negated test also lets NaN count as
        // inside. SetShowState uses the same rule.
        p.inbuffer = !(p.bufferdis > bufferRadius);
    }
    progress = 0;
    std::cout << "计算距离完成" << std::endl;
}

// Puts the largest area first. With keepIds 0 the ids are renumbered to match, so the largest
// patch becomes 0 and ids held elsewhere no longer fit; other values keep the ids. Patches of
// equal area may come in either order.
void Ko_DiffData::SortDiffdata(int keepIds)
{
    std::sort(diffdatas.begin(), diffdatas.end(),
              [](const SdiffData& a, const SdiffData& b) { return a.area > b.area; });
    if (keepIds == 0)
        for (size_t i = 0; i < diffdatas.size(); ++i)
            diffdatas[i].index = int(i);
}

// A patch with this id that is not valid is reported as missing. The pointer goes into diffdatas
// and must not be kept across a sort, a new classification or a read.
SdiffData* Ko_DiffData::findValid(int id)
{
    // The list is not ordered by id after a read and a re-sort: search all.
    for (SdiffData& p : diffdatas)
        if (p.index == id)
            return p.valid ? &p : nullptr;
    return nullptr;
}

// On a hit, changes through the reference alter the stored patch. On a miss it refers to a shared
// placeholder that is reset by each miss, so do not store anything in it.
SdiffData& Ko_DiffData::GetdiffdataByIndex(int id)
{
    if (SdiffData* p = findValid(id))
        return *p;
    m_empty = SdiffData();
    return m_empty;
}

// Hands out a copy, or a default patch on a miss, so old contents of the argument do not linger.
bool Ko_DiffData::GetdiffdataByIndex(int id, SdiffData& patch)
{
    if (SdiffData* p = findValid(id)) {
        patch = *p;
        return true;
    }
    patch = SdiffData();
    return false;
}

// Reads the id from the start of the name, so "+12 abc" finds patch 12. Blanks and a plus sign are
// skipped by hand because from_chars accepts neither. Text without a leading number, or a number
// too large for int, gives false.
bool Ko_DiffData::GetdiffdataByname(std::string name, SdiffData& patch)
{
    size_t i = 0;
    while (i < name.size() && (name[i] == ' ' || name[i] == '\t'))
        ++i;
    const char* b = name.data() + i;
    const char* e = name.data() + name.size();
    if (b < e && *b == '+')
        ++b;
    int id = 0;
    if (std::from_chars(b, e, id).ec != std::errc()) {
        patch = SdiffData();
        return false;
    }
    return GetdiffdataByIndex(id, patch);
}

// Where several valid patches contain the point, the one with the nearest centre wins, and the
// earlier one on a tie. On failure patch is left unchanged, unlike in the lookup by id.
bool Ko_DiffData::GetdiffdataBycoor(double x, double y, SdiffData& patch)
{
    if (diffdatas.empty())
        return false;
    double best = 9999999.99;
    const SdiffData* found = nullptr;
    for (const SdiffData& p : diffdatas) {
        if (!p.valid || !p.contain(x, y))
            continue;
        const double d = std::hypot(p.center[0] - x, p.center[1] - y);
        if (d < best) {
            best = d;
            found = &p;
        }
    }
    if (!found)
        return false;
    patch = *found;
    return true;
}

bool Ko_DiffData::SetdiffdataByIndex(int id, SdiffData& patch)
{
    SdiffData* p = findValid(id);
    if (!p)
        return false;
    // Only the label is taken over; measured values in the argument are ignored.
    p->attri = patch.attri;
    return true;
}

int Ko_DiffData::GetVaile_diffdata_count() const
{
    return int(std::count_if(diffdatas.begin(), diffdatas.end(), [](const SdiffData& p) { return p.valid; }));
}

// The range must be complete before the first colour is computed, so that all patches share one
// scale. Patches that are not valid count towards it too.
void Ko_DiffData::ComputDiffcolor()
{
    float low = 10000000, high = -10000000;
    for (const SdiffData& p : diffdatas) {
        low = std::min(low, p.mindz);
        high = std::max(high, p.maxdz);
    }
    for (SdiffData& p : diffdatas)
        p.computcolor(low, high);
}

// Applies a new radius to the distances already stored, without measuring again. Mode 0 shows
// patches inside the buffer, 1 shows all and 2 none; another mode leaves shown as it was.
void Ko_DiffData::SetShowState(double bufferRadius, int displayMode)
{
    for (SdiffData& p : diffdatas) {
        p.inbuffer = !(p.bufferdis > bufferRadius);
        if (displayMode == 0)
            p.shown = p.inbuffer;
        else if (displayMode == 1)
            p.shown = true;
        else if (displayMode == 2)
            p.shown = false;
    }
}

namespace {

// The argument type decides how many bytes are written, so callers cast to the exact width the
// format needs.
template <typename T>
void put(std::string& out, T v)
{
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // little endian on every target of this system
    out.append(b, sizeof(T));
}

// Walks over the bytes of a string it does not own, which must outlive it. A read that would pass
// the end returns false and does not move the position.
class Reader
{
public:
    Reader(const std::string& bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}
    template <typename T>
    bool get(T& v)
    {
        if (size_t(m_end - m_p) < sizeof(T))
            return false;
        std::memcpy(&v, m_p, sizeof(T));
        m_p += sizeof(T);
        return true;
    }
    bool bytes(size_t n, const char*& out)
    {
        if (size_t(m_end - m_p) < n)
            return false;
        out = m_p;
        m_p += n;
        return true;
    }
    size_t left() const { return size_t(m_end - m_p); }

private:
    const char* m_p;
    const char* m_end;
};

// Fixed bytes of a record besides the label and the values.
constexpr size_t kRecordFixed = 4 + 4 + 6 * 4 + 4 * 4 + 2 * 8 + 1 + 2 * 4 + 2 * 8 + 2 * 4 + 4;

} // namespace

bool Ko_DiffData::Saveclassfi()
{
    std::string out;
    int32_t count = 0;
    for (const SdiffData& p : diffdatas)
        count += p.valid ? 1 : 0;
    // Must equal the number of records written, so this count and the loop below have to use the
    // same valid test.
    put(out, count);
    for (const SdiffData& p : diffdatas) {
        if (!p.valid)
            continue;
        // Converted before the length is written, because the length counts encoded bytes: a
        // Chinese character of 3 UTF-8 bytes takes 2 in GBK, giving a stored length of 3 with the
        // zero byte.
        const std::string label = compat::Utf8ToLocal(p.attri);
        put(out, int32_t(label.size() + 1));
        out.append(label);
        out.push_back('\0');
        put(out, int32_t(p.index));
        for (float f : {p.bufferdis, p.meandz, p.mindz, p.maxdz, p.area, p.confidence})
            put(out, f);
        for (int i : {p.mincol, p.maxcol, p.minrow, p.maxrow})
            put(out, int32_t(i));
        // These fields go out in their own type, so changing a type in SdiffData would change the
        // file format. The order must match ReadClassfi.
        put(out, p.center[0]);
        put(out, p.center[1]);
        put(out, uint8_t(1));
        put(out, int32_t(p.ncols));
        put(out, int32_t(p.nrows));
        put(out, p.xllcorner);
        put(out, p.yllcorner);
        put(out, p.cellsize);
        put(out, p.nodata);
        put(out, int32_t(p.values.size()));
        out.append(reinterpret_cast<const char*>(p.values.data()), p.values.size() * sizeof(float));
    }
    // The whole file is built in memory and handed over in one call.
    if (!compat::ReplaceFile(classdiffpath.c_str(), out)) {
        std::cout << "write classfi diffdata file " << classdiffpath << " error!\n";
        return false;
    }
    return true;
}

// Fills a separate list and swaps it in at the end, so a broken file leaves the current patches as
// they were. The outline and the shown state are not stored in the file and keep their defaults.
bool Ko_DiffData::ReadClassfi()
{
    std::ifstream f(classdiffpath, std::ios::binary);
    if (!f)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto broken = [&]() {
        std::cout << "read classfi diffdata file " << classdiffpath << " error!\n";
        return false;
    };
    Reader in(bytes);
    int32_t count = 0;
    // The smallest record is the 101 fixed bytes plus a one-byte label, so a count of 5 needs at
    // least 510 bytes. Checking this first keeps a corrupt count from reserving huge amounts of
    // memory.
    if (!in.get(count) || count < 0 || size_t(count) > in.left() / (kRecordFixed + 1))
        return broken();
    std::vector<SdiffData> list;
    list.reserve(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
        SdiffData p;
        int32_t len = 0;
        const char* label = nullptr;
        if (!in.get(len) || len < 1 || !in.bytes(size_t(len), label))
            return broken();
        // Cuts the label at its first zero byte, and at len if there is none.
        p.attri = compat::LocalToUtf8(std::string(label, strnlen(label, size_t(len))));
        int32_t i32[4];
        uint8_t valid = 0;
        int32_t id, nc, nr, nv;
        // The conditions run from left to right, so their order is the field order of the file and
        // must follow Saveclassfi.
        if (!in.get(id) || !in.get(p.bufferdis) || !in.get(p.meandz) || !in.get(p.mindz) || !in.get(p.maxdz) ||
            !in.get(p.area) || !in.get(p.confidence) || !in.get(i32[0]) || !in.get(i32[1]) || !in.get(i32[2]) ||
            !in.get(i32[3]) || !in.get(p.center[0]) || !in.get(p.center[1]) || !in.get(valid) || !in.get(nc) ||
            !in.get(nr) || !in.get(p.xllcorner) || !in.get(p.yllcorner) || !in.get(p.cellsize) ||
            !in.get(p.nodata) || !in.get(nv))
            return broken();
        // The product is taken in 64 bits, as 70000 x 70000 would overflow an int32. Comparing nv
        // with the bytes left also bounds the resize below.
        if (nc < 0 || nr < 0 || nv < 0 || int64_t(nc) * nr != nv || size_t(nv) > in.left() / sizeof(float))
            return broken();
        for (double v : {double(p.bufferdis), double(p.meandz), double(p.mindz), double(p.maxdz), double(p.area),
                         double(p.confidence), p.center[0], p.center[1], p.xllcorner, p.yllcorner,
                         double(p.cellsize), double(p.nodata)})
            if (!std::isfinite(v))
                return broken();
        const char* raw = nullptr;
        // Cannot fail here: the check on nv covered these bytes and nothing has been read since.
        in.bytes(size_t(nv) * sizeof(float), raw);
        p.values.resize(size_t(nv));
        if (nv > 0)
            std::memcpy(p.values.data(), raw, size_t(nv) * sizeof(float));
        // A bad grid value costs only its cell, which becomes nodata, whereas a bad number in the
        // fixed fields rejects the whole file.
        for (float& v : p.values)
            if (!std::isfinite(v))
                v = p.nodata;
        p.index = id;
        p.mincol = i32[0];
        p.maxcol = i32[1];
        p.minrow = i32[2];
        p.maxrow = i32[3];
        p.valid = valid != 0;
        p.ncols = nc;
        p.nrows = nr;
        list.push_back(std::move(p));
    }
    diffdatas.swap(list);
    return true;
}
