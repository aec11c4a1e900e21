// The correlation search between strips and its window correlation.
#include "fastpair/CorectInstrip.h"

#include "fastpair/LSMatchKernel.h"

#include "CorectWindows.h"

#include "compat/messagebox.h"

using namespace fastpair;

namespace {

// Both lists replaced by the pairs of equally named points, in the right
// list's order (a left point named by several right points once for each).
void pairByName(std::vector<Point>& leftPts, std::vector<Point>& rightPts)
{
    std::vector<Point> left, right;
    // When several left points share a name, the first one in the list wins. Points without a
    // partner vanish from both lists. Afterwards equal indices form a pair, which searchPairs
    // relies on.
    for (const Point& r : rightPts)
        for (const Point& l : leftPts)
            if (l.name == r.name) {
                left.emplace_back(l.name, l.x, l.y, l.attribute);
                right.emplace_back(r.name, r.x, r.y, r.attribute);
                break;
            }
    leftPts.swap(left);
    rightPts.swap(right);
    leftPts.shrink_to_fit();
    rightPts.shrink_to_fit();
}

// The two kinds differ only for a correlation exactly equal to the threshold.
enum class Accept { Above, AtLeast };

// The search over both grey images of one size. `enhance` prepares both
// windows for between-strip matching first.
void searchPairs(CCorectInstrip& c, const unsigned char* left, const unsigned char* right, int width, int height,
                 std::vector<Point>& leftPts, std::vector<Point>& rightPts, bool enhance, Accept accept)
{
    // The left point's lower margin is fixed at 50 whatever the preset. With a margin of 25, y =
    // height - 30 passes for a right point but not for a left one.
    constexpr int kLeftBottomMargin = 50;
    std::vector<Point> keptLeft, keptRight;
    Window lw, rw;
    for (size_t i = 0; i < leftPts.size() && i < rightPts.size(); ++i) {
        const Point& l = leftPts[i];
        const Point& r = rightPts[i];
        if (!(l.x >= c.margin && l.x <= width - c.margin && r.x >= c.margin && r.x <= width - c.margin &&
              r.y >= c.margin && r.y <= height - c.margin && l.y >= c.margin && l.y <= height - kLeftBottomMargin))
            continue;
        if (!CutWindow(left, width, height, l.x, l.y, c.halfWindow, lw) ||
            !CutWindow(right, width, height, r.x, r.y, c.halfWindow, rw))
            continue;
        // Prepared once before the scan, so all offsets compare the same pixel values.
        if (enhance) {
            CLSMatchKernel::PrepareWindowBetStrip(lw.pixels.data(), lw.side, lw.side);
            CLSMatchKernel::PrepareWindowBetStrip(rw.pixels.data(), rw.side, rw.side);
        }
        // The left block stays fixed at this whole pixel while the right one moves over the search
        // square.
        const int xl = int(l.x - lw.originX), yl = int(l.y - lw.originY);
        const double sx = r.x - rw.originX, sy = r.y - rw.originY;
        double best = 0.0;
        int bx = 0, by = 0;
        for (int dx = -c.searchRadius; dx <= c.searchRadius; ++dx)
            for (int dy = -c.searchRadius; dy <= c.searchRadius; ++dy) {
                // The fraction is cut after adding the offset. For r.x = 100.4 and a half window
                // of 21 the origin is 79 and sx is 21.4, so a radius of 11 scans columns 10 to 32.
                // A block 21 wide just fits the 43 columns there; a wider one scores 0 at the ends
                // of the range.
                const int xr = int(sx + dx), yr = int(sy + dy);
                const double rho =
                    c.CalcCorrelation(lw.pixels.data(), rw.pixels.data(), xl, yl, xr, yr, c.matchCols, c.matchRows,
                                      lw.side, lw.side);
                // Starting from 0 with a strict comparison, negative and zero correlations are
                // never chosen, and the first of equal peaks wins.
                if (rho > best) {
                    best = rho;
                    bx = xr;
                    by = yr;
                }
            }
        const double threshold = double(c.corrThreshold);
        if (accept == Accept::Above ? !(best > threshold) : !(best >= threshold))
            continue;
        // The left point is unchanged, while the right one becomes a whole pixel of the image: bx
        // = 24 with origin 79 gives 103.
        keptLeft.emplace_back(l.name, l.x, l.y, l.attribute, best);
        keptRight.emplace_back(r.name, double(bx + rw.originX), double(by + rw.originY), r.attribute, best);
    }
    leftPts.swap(keptLeft);
    rightPts.swap(keptRight);
    leftPts.shrink_to_fit();
    rightPts.shrink_to_fit();
}

} // namespace

void CCorectInstrip::Coorletion_Match_BetStripsift(GDALDataset* left, GDALDataset* right, std::vector<Point>& leftPts,
                                                   std::vector<Point>& rightPts, int radius, int cols, int rows,
                                                   int angle)
{
    searchRadius = radius;
    matchCols = cols;
    matchRows = rows;
    // The pairing comes before the images are read, so the lists are already reduced to common
    // names even when the method returns early.
    pairByName(leftPts, rightPts);
    GreyImage a, b;
    if (!ReadGrey(left, a) || !ReadGrey(right, b)) {
        AfxMessageBox("图像转换灰度失败", MB_OK);
        return;
    }
    // As the points are not turned along, they must be given in the coordinates of the turned
    // images.
    if (!TurnGrey(a, angle) || !TurnGrey(b, angle) || a.width != b.width || a.height != b.height)
        return;
    searchPairs(*this, a.pixels.get(), b.pixels.get(), a.width, a.height, leftPts, rightPts, false, Accept::Above);
}

void CCorectInstrip::Coorletion_Match_BetStripsift(const unsigned char* left, const unsigned char* right,
                                                   std::vector<Point>& leftPts, std::vector<Point>& rightPts,
                                                   int radius, int cols, int rows, int width, int height)
{
    searchRadius = radius;
    matchCols = cols;
    matchRows = rows;
    pairByName(leftPts, rightPts);
    // Unlike the dataset variant, this one prepares the windows and also accepts a correlation
    // equal to the threshold.
    searchPairs(*this, left, right, width, height, leftPts, rightPts, true, Accept::AtLeast);
}

double CCorectInstrip::CalcCorrelation(const unsigned char* L, const unsigned char* R, int xl, int yl, int xr, int yr,
                                       int cols, int rows, int width, int height)
{
    const int hc = cols / 2, hr = rows / 2;
    // For odd cols the block covers x - hc to x + hc. For an even count such as 4 it covers x - 2
    // to x + 1, yet x + 2 must still lie inside, so the test is one column stricter there; the
    // same holds for rows.
    auto inside = [&](int x, int y) { return x - hc >= 0 && x + hc < width && y - hr >= 0 && y + hr < height; };
    // The 0 returned for a block outside the window can never become the best value in
    // searchPairs, so the search may run past the edge.
    if (!L || !R || cols <= 0 || rows <= 0 || !inside(xl, yl) || !inside(xr, yr))
        return 0.0;
    // One width serves both buffers, so L and R must have the same size and rows padded to 4
    // bytes.
    const int s = GreyImage::strideOf(width);
    return BlockCorrelation(L + size_t(yl - hr) * size_t(s) + size_t(xl - hc), s,
                            R + size_t(yr - hr) * size_t(s) + size_t(xr - hc), s, cols, rows);
}
