// CCorectInstrip: presets, grey images and windows, the least-squares pair
// loop and its four operations, and the x-order filter.
#include "fastpair/CorectInstrip.h"

#include "fastpair/ImageRead.h"
#include "fastpair/LSMatchKernel.h"

#include "CorectWindows.h"

#include "compat/messagebox.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cstring>

using namespace fastpair;

namespace fastpair {

bool ReadGrey(GDALDataset* dataset, GreyImage& image)
{
    if (!dataset)
        return false;
    CImageRead reader;
    LOCAL_SIZE whole;
    whole.width = dataset->GetRasterXSize();
    whole.height = dataset->GetRasterYSize();
    const bool ok = reader.Color2Gray_new(dataset, whole);
    // The image takes over the buffer and frees it with delete[], so the reader must have
    // allocated it with new[].
    image.pixels.reset(reader.pData);   // the reader never frees its buffer
    reader.pData = nullptr;
    image.width = whole.width;
    image.height = whole.height;
    return ok && image.pixels;
}

bool TurnGrey(GreyImage& image, int angle)
{
    if (angle == 180) {
        const int s = image.stride();
        // Half a turn in place: row top and row bottom trade places, each mirrored. With width 5,
        // pixel 0 of the top row swaps with pixel 4 of the bottom row. The padding bytes stay
        // where they are.
        for (int top = 0, bottom = image.height - 1; top <= bottom; ++top, --bottom) {
            unsigned char* a = image.pixels.get() + size_t(top) * size_t(s);
            unsigned char* b = image.pixels.get() + size_t(bottom) * size_t(s);
            // In an odd height the middle row meets itself. The swap loop below would exchange
            // each of its pixel pairs twice and so undo the turn, hence the single reversal.
            if (top == bottom) {
                std::reverse(a, a + image.width);
                break;
            }
            for (int x = 0; x < image.width; ++x)
                std::swap(a[x], b[image.width - 1 - x]);
        }
        return true;
    }
    if (angle != 90 && angle != 270)
        return true;
    CImageRead reader;
    // The reader owns the pixels during the turn, and whatever buffer it holds afterwards is taken
    // back below, on failure too.
    reader.pData = image.pixels.release();
    LOCAL_SIZE size;
    size.width = image.width;
    size.height = image.height;
    CString message;
    const bool ok = angle == 90 ? reader._rotl8(size, message, 1, 8) : reader._rotr8(size, message, 1, 8);
    image.pixels.reset(reader.pData);
    reader.pData = nullptr;
    // The stride follows from the width, so the sizes must be swapped together with the turned
    // pixels.
    if (ok)
        std::swap(image.width, image.height);
    return ok && image.pixels;
}

bool CutWindow(const unsigned char* grey, int width, int height, double x, double y, int halfWindow, Window& window)
{
    // For x = 100.6 and a half window of 21 the centre is 101, originX is 80 and the side is 43,
    // covering columns 80 to 122.
    const int cx = int(x + 0.5), cy = int(y + 0.5);
    window.originX = cx - halfWindow;
    window.originY = cy - halfWindow;
    window.side = 2 * halfWindow + 1;
    // The origin and side are already overwritten when this fails, while the pixels are still
    // those of the previous cut. A window must not be used after false.
    if (!grey || halfWindow < 0 || window.originX < 0 || window.originY < 0 || window.originX + window.side > width ||
        window.originY + window.side > height)
        return false;
    const int s = GreyImage::strideOf(width), ws = window.stride();
    // A side of 43 gives rows of 44 bytes. The whole buffer is zeroed so that the padding does not
    // keep bytes of an earlier window.
    window.pixels.assign(size_t(ws) * size_t(window.side), 0);
    for (int r = 0; r < window.side; ++r)
        std::memcpy(&window.pixels[size_t(r * ws)], grey + size_t(window.originY + r) * size_t(s) + size_t(window.originX),
                    size_t(window.side));
    return true;
}

bool InsideMargin(double x, double y, int width, int height, int margin)
{
    return x >= margin && x <= width - margin && y >= margin && y <= height - margin;
}

} // namespace fastpair

CCorectInstrip::CCorectInstrip(int preset)
{
    struct Preset
    {
        int margin, searchRadius, halfWindow;
        float lsmThreshold;
    };
    // Each margin exceeds its half window, so a point that passes the margin test also has its
    // whole window inside the image: at x = 25 a half window of 21 starts at column 4. Keep that
    // relation when changing a preset.
    static const Preset presets[] = {{25, 11, 21, 0.905f}, {25, 11, 21, 0.895f}, {50, 11, 45, 0.885f}, {50, 5, 45, 0.865f}};
    // A number outside 1 to 4 falls back to the first preset.
    const Preset& p = presets[(preset >= 1 && preset <= 4) ? preset - 1 : 0];
    margin = p.margin;
    searchRadius = p.searchRadius;
    halfWindow = p.halfWindow;
    lsmThreshold = p.lsmThreshold;
}

namespace {

enum class LeftStart { Exact, Truncated };

// One least-squares pair: windows about both points, enhanced, the kernel
// from the two starts. result as CLSMatchKernel::Match; false when a window
// leaves its image.
bool matchPair(const CCorectInstrip& c, const unsigned char* leftGrey, int lw, int lh, double lx, double ly,
               const unsigned char* rightGrey, int rw, int rh, double rx, double ry, LeftStart leftStart,
               Window& left, Window& right, double result[5], bool skipNoData)
{
    // Zeroed first, so a pair given up early reports a correlation of 0 and not that of the pair
    // before.
    std::fill(result, result + 5, 0.0);
    if (!CutWindow(leftGrey, lw, lh, lx, ly, c.halfWindow, left) ||
        !CutWindow(rightGrey, rw, rh, rx, ry, c.halfWindow, right))
        return false;
    // The preparation works in place on the cut copies; the whole images stay untouched for the
    // next pairs.
    CLSMatchKernel::PrepareWindowInStrip(left.pixels.data(), left.side, left.side);
    CLSMatchKernel::PrepareWindowInStrip(right.pixels.data(), right.side, right.side);
    // The kernel works in window coordinates. The point x = 100.6 with originX 80 starts at 20.6,
    // or at 20 when truncated; the right start keeps its fraction in both cases.
    double start[4] = {lx - left.originX, ly - left.originY, rx - right.originX, ry - right.originY};
    if (leftStart == LeftStart::Truncated) {
        start[0] = double(int(start[0]));
        start[1] = double(int(start[1]));
    }
    // This reads the prepared windows, not the original grey values, so its place after the
    // preparation matters.
    if (skipNoData && (left.at(int(lx - left.originX), int(ly - left.originY)) == 0 ||
                       right.at(int(rx - right.originX), int(ry - right.originY)) == 0))
        return false;
    CLSMatchKernel kernel;
    kernel.SetInput(start[0], start[1], left.pixels.data(), left.side, left.side, start[2], start[3],
                    right.pixels.data(), right.side, right.side, c.matchRows, c.matchCols);
    // The return value only says that the kernel ran. The quality of the match is in result[4],
    // which the callers compare with their own limits.
    kernel.Match(start, result, 25);
    return true;
}

// The pair loop of the Point operations on two grey images of one size.
void lsPointLoop(const CCorectInstrip& c, const unsigned char* left, const unsigned char* right, int width, int height,
                 std::vector<Point>& leftPts, std::vector<Point>& rightPts, LeftStart leftStart, bool leftFromResult)
{
    std::vector<Point> keptLeft, keptRight;
    Window lw, rw;
    double result[5];
    // Surplus points of the longer list are dropped, since only kept pairs reach the output.
    for (size_t i = 0; i < leftPts.size() && i < rightPts.size(); ++i) {
        const Point& l = leftPts[i];
        const Point& r = rightPts[i];
        if (!InsideMargin(l.x, l.y, width, height, c.margin) || !InsideMargin(r.x, r.y, width, height, c.margin))
            continue;
        if (!matchPair(c, left, width, height, l.x, l.y, right, width, height, r.x, r.y, leftStart, lw, rw, result,
                       false))
            continue;
        const double rho = result[4];
        // Written as a negation so that a correlation that is not a number is rejected too.
        if (!(rho >= double(c.lsmThreshold)))
            continue;
        // The kernel's positions are relative to the windows, so the origins are added back. The
        // right point is always moved to its matched position; the left one moves only when
        // leftFromResult is set and otherwise keeps its input coordinates.
        if (leftFromResult)
            keptLeft.emplace_back(l.name, result[0] + lw.originX, result[1] + lw.originY, l.attribute, rho);
        else
            keptLeft.emplace_back(l.name, l.x, l.y, l.attribute, rho);
        keptRight.emplace_back(r.name, result[2] + rw.originX, result[3] + rw.originY, r.attribute, rho);
    }
    // The caller's lists are replaced only after the loop, because l and r refer into them.
    // Afterwards both have the same length, with equal indices forming a pair.
    leftPts.swap(keptLeft);
    rightPts.swap(keptRight);
    leftPts.shrink_to_fit();
    rightPts.shrink_to_fit();
}

} // namespace

// The points must already be in the coordinates of the turned images, because only the pixels are
// turned here. When an image cannot be read or turned, or the sizes differ, the point lists stay
// as they were, but matchCols and matchRows keep the new values.
void CCorectInstrip::LS_Match_InStripSift(GDALDataset* left, GDALDataset* right, std::vector<Point>& leftPts,
                                          std::vector<Point>& rightPts, int cols, int rows, int angle)
{
    matchCols = cols;
    matchRows = rows;
    GreyImage a, b;
    if (!ReadGrey(left, a) || !ReadGrey(right, b)) {
        AfxMessageBox("图像转换灰度失败", MB_OK);
        return;
    }
    if (!TurnGrey(a, angle) || !TurnGrey(b, angle))
        return;
    // Both images are taken at the left one's size.
    if (a.width != b.width || a.height != b.height)
        return;
    lsPointLoop(*this, a.pixels.get(), b.pixels.get(), a.width, a.height, leftPts, rightPts, LeftStart::Exact, false);
}

void CCorectInstrip::LS_Match_InStripSift(const unsigned char* left, const unsigned char* right,
                                          std::vector<Point>& leftPts, std::vector<Point>& rightPts, int cols,
                                          int rows, int width, int height)
{
    matchCols = cols;
    matchRows = rows;
    lsPointLoop(*this, left, right, width, height, leftPts, rightPts, LeftStart::Truncated, false);
}

void CCorectInstrip::LS_Match_BetStripSift(const unsigned char* left, const unsigned char* right,
                                           std::vector<Point>& leftPts, std::vector<Point>& rightPts, int cols,
                                           int rows, int width, int height)
{
    matchCols = cols;
    matchRows = rows;
    lsPointLoop(*this, left, right, width, height, leftPts, rightPts, LeftStart::Exact, true);
}

void CCorectInstrip::LS_Match_ChangePoint_new(GDALDataset* first, GDALDataset* second, std::vector<DoubCpoint>& pairs,
                                              int, int)
{
    // The limit of this operation is fixed and does not follow the preset's lsmThreshold. The
    // block size is not set here either: the kernel uses the matchCols and matchRows the object
    // already holds.
    constexpr double kKeep = 0.85;
    GreyImage a, b;
    if (!ReadGrey(first, a) || !ReadGrey(second, b))
        return;
    std::vector<DoubCpoint> kept;
    Window lw, rw;
    double result[5];
    for (const DoubCpoint& p : pairs) {
        // Each point is tested against its own image, so the two images may differ in size.
        if (!InsideMargin(p.x1, p.y1, a.width, a.height, margin) || !InsideMargin(p.x2, p.y2, b.width, b.height, margin))
            continue;
        if (!matchPair(*this, a.pixels.get(), a.width, a.height, p.x1, p.y1, b.pixels.get(), b.width, b.height, p.x2,
                       p.y2, LeftStart::Exact, lw, rw, result, true))
            continue;
        // The match serves only as a filter: the pair is kept with its original coordinates.
        if (result[4] >= kKeep)
            kept.push_back(p);
    }
    pairs.swap(kept);
}

// Keeps pairs whose x order agrees in both images, walking from the last pair to the first. Left x
// 10, 20, 30 with right x 12, 40, 35 keeps (30, 35), drops (20, 40) because 40 is not below 35,
// and keeps (10, 12).
bool CCorectInstrip::DeletePtByCoor(std::vector<Point>& leftPts, std::vector<Point>& rightPts)
{
    std::vector<Point> keptLeft, keptRight;
    const size_t n = std::min(leftPts.size(), rightPts.size());
    for (size_t k = n; k-- > 0;) {
        const Point& l = leftPts[k];
        const Point& r = rightPts[k];
        // The last pair is kept without a test and anchors the rest. Each later one is compared
        // with the most recently kept pair only, so a bad anchor can discard good pairs.
        if (!keptLeft.empty()) {
            const bool sameOrder = l.x >= keptLeft.back().x ? r.x >= keptRight.back().x : r.x < keptRight.back().x;
            if (!sameOrder)
                continue;
        }
        keptLeft.push_back(l);
        keptRight.push_back(r);
    }
    // The kept pairs come out in reverse order, the former last pair first.
    leftPts.swap(keptLeft);
    rightPts.swap(keptRight);
    return true;
}
