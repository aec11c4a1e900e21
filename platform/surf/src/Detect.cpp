// Fast-Hessian detection: determinant-of-Hessian responses of box filters
// of growing side on a grid per octave, maxima over 3 x 3 x 3 neighbours,
// and a quadratic fit of position and scale.
#include "Integral.h"
#include "Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace surf {

namespace {

constexpr int kBaseSide = 9;      // smallest box filter
constexpr int kSideStep = 6;      // growth per layer at octave 0
constexpr double kDxyWeight = 0.81;   // (0.9)^2: balances the box approximation of dxy

// One box of a filter, in the 9-pixel filter's units: columns [x0, x1),
// rows [y0, y1), weight.
struct Box
{
    int x0, y0, x1, y1;
    double weight;
};

const Box kDyy9[] = {{2, 0, 7, 3, 1}, {2, 3, 7, 6, -2}, {2, 6, 7, 9, 1}};
const Box kDxx9[] = {{0, 2, 3, 7, 1}, {3, 2, 6, 7, -2}, {6, 2, 9, 7, 1}};
const Box kDxy9[] = {{1, 1, 4, 4, 1}, {5, 1, 8, 4, -1}, {1, 5, 4, 8, -1}, {5, 5, 8, 8, 1}};

// The pattern grown to `side`, each weight divided by its box's area so a
// response is a combination of box means whatever the side.
template <size_t N>
std::vector<Box> grown(const Box (&pattern)[N], int side)
{
    const double r = double(side) / kBaseSide;
    std::vector<Box> out;
    for (const Box& b : pattern) {
        Box g{int(std::lround(r * b.x0)), int(std::lround(r * b.y0)), int(std::lround(r * b.x1)),
              int(std::lround(r * b.y1)), 0.0};
        g.weight = b.weight / (double(g.x1 - g.x0) * double(g.y1 - g.y0));
        out.push_back(g);
    }
    return out;
}

// A box as four offsets into the integral table from the filter's top-left
// corner, with its weight.
struct TableBox
{
    ptrdiff_t p00, p01, p10, p11;   // (x0, y0), (x1, y0), (x0, y1), (x1, y1)
    double weight;
};

std::vector<TableBox> tableBoxes(const std::vector<Box>& boxes, size_t stride)
{
    std::vector<TableBox> out;
    for (const Box& b : boxes) {
        const auto at = [stride](int x, int y) { return ptrdiff_t(size_t(y) * stride + size_t(x)); };
        out.push_back({at(b.x0, b.y0), at(b.x1, b.y0), at(b.x0, b.y1), at(b.x1, b.y1), b.weight});
    }
    return out;
}

// The weighted box sums of a filter whose top-left corner is at `corner`
// in the table; the filter lies wholly inside the image.
template <size_t N>
double response(const double* corner, const TableBox (&boxes)[N])
{
    double r = 0.0;
    for (const TableBox& b : boxes)
        r += b.weight * (corner[b.p11] - corner[b.p01] - corner[b.p10] + corner[b.p00]);
    return r;
}

// Determinants of one filter side on the octave's grid; the trace, wanted
// only at keypoints, is worked out there from the same boxes.
struct Layer
{
    int side = 0;
    TableBox dxx[3], dyy[3], dxy[4];
    std::vector<float> det;
};

struct Octave
{
    int step = 1;
    int gridW = 0;
    int gridH = 0;
    std::vector<Layer> layers;

    float det(int layer, int gx, int gy) const { return layers[size_t(layer)].det[size_t(gy) * size_t(gridW) + size_t(gx)]; }
};

// The filter of `side` centred on grid point g starts side / 2 before it
// and fits when it lies wholly inside.
bool fits(int pos, int side, int length) { return pos - side / 2 >= 0 && pos - side / 2 + side <= length; }

// Grid indices [first, last) whose filter of `side` fits in `length`.
void fittingRange(int gridLength, int step, int side, int length, int& first, int& last)
{
    first = 0;
    while (first < gridLength && !fits(first * step, side, length))
        ++first;
    last = first;
    while (last < gridLength && fits(last * step, side, length))
        ++last;
}

void buildLayer(const Integral& ii, const Octave& o, Layer& layer)
{
    const size_t stride = ii.stride();
    const std::vector<TableBox> bxx = tableBoxes(grown(kDxx9, layer.side), stride),
                                byy = tableBoxes(grown(kDyy9, layer.side), stride),
                                bxy = tableBoxes(grown(kDxy9, layer.side), stride);
    std::copy(bxx.begin(), bxx.end(), layer.dxx);
    std::copy(byy.begin(), byy.end(), layer.dyy);
    std::copy(bxy.begin(), bxy.end(), layer.dxy);
    // The buffer of the previous octave is reused: no fresh pages to fault in.
    layer.det.assign(size_t(o.gridW) * size_t(o.gridH), 0.0f);
    int gx0, gx1, gy0, gy1;
    fittingRange(o.gridW, o.step, layer.side, ii.width(), gx0, gx1);
    fittingRange(o.gridH, o.step, layer.side, ii.height(), gy0, gy1);
    const int half = layer.side / 2;
    parallelChunks(gy1 - gy0, chunkCount(gy1 - gy0, 8), [&](int, int from, int to) {
        for (int gy = gy0 + from; gy < gy0 + to; ++gy) {
            const double* row = ii.table() + size_t(gy * o.step - half) * stride;
            float* det = &layer.det[size_t(gy) * size_t(o.gridW)];
            for (int gx = gx0; gx < gx1; ++gx) {
                const double* corner = row + (gx * o.step - half);
                const double a = response(corner, layer.dxx), b = response(corner, layer.dyy);
                const double c = response(corner, layer.dxy);
                det[gx] = float(a * b - kDxyWeight * c * c);
            }
        }
    });
}

bool strictMaximum(const Octave& o, int l, int gx, int gy, float v)
{
    for (int dl = -1; dl <= 1; ++dl)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dl == 0 && dy == 0 && dx == 0)
                    continue;
                if (o.det(l + dl, gx + dx, gy + dy) >= v)
                    return false;
            }
    return true;
}

// Offset (x, y, layer) of the quadratic's extremum in grid units; false
// when the fit is singular or leaves the neighbourhood.
bool interpolate(const Octave& o, int l, int gx, int gy, double offset[3])
{
    const double v = o.det(l, gx, gy);
    const double dx = (o.det(l, gx + 1, gy) - o.det(l, gx - 1, gy)) / 2.0;
    const double dy = (o.det(l, gx, gy + 1) - o.det(l, gx, gy - 1)) / 2.0;
    const double ds = (o.det(l + 1, gx, gy) - o.det(l - 1, gx, gy)) / 2.0;
    const double dxx = o.det(l, gx + 1, gy) + o.det(l, gx - 1, gy) - 2 * v;
    const double dyy = o.det(l, gx, gy + 1) + o.det(l, gx, gy - 1) - 2 * v;
    const double dss = o.det(l + 1, gx, gy) + o.det(l - 1, gx, gy) - 2 * v;
    const double dxy = (o.det(l, gx + 1, gy + 1) - o.det(l, gx - 1, gy + 1) - o.det(l, gx + 1, gy - 1) +
                        o.det(l, gx - 1, gy - 1)) / 4.0;
    const double dxs = (o.det(l + 1, gx + 1, gy) - o.det(l + 1, gx - 1, gy) - o.det(l - 1, gx + 1, gy) +
                        o.det(l - 1, gx - 1, gy)) / 4.0;
    const double dys = (o.det(l + 1, gx, gy + 1) - o.det(l + 1, gx, gy - 1) - o.det(l - 1, gx, gy + 1) +
                        o.det(l - 1, gx, gy - 1)) / 4.0;
    // Solve H * offset = -gradient by Cramer's rule (3 x 3, symmetric).
    const double H[3][3] = {{dxx, dxy, dxs}, {dxy, dyy, dys}, {dxs, dys, dss}};
    const double g[3] = {-dx, -dy, -ds};
    auto det3 = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det3(H);
    if (!std::isfinite(d) || std::fabs(d) < 1e-30)
        return false;
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = (j == k) ? g[i] : H[i][j];
        offset[k] = det3(m) / d;
    }
    return std::fabs(offset[0]) <= 1.0 && std::fabs(offset[1]) <= 1.0 && std::fabs(offset[2]) <= 1.0;
}

// Keypoints of layer l (1..layers - 2) on grid rows [rowFrom, rowTo), in
// row and column order.
void findExtrema(const Integral& ii, const Octave& o, int l, int oct, double threshold, int rowFrom, int rowTo,
                 std::vector<KeyPoint>& out)
{
    // The neighbourhood must lie where the largest filter of the three fits.
    const int big = o.layers[size_t(l + 1)].side;
    for (int gy = std::max(1, rowFrom); gy < rowTo && gy + 1 < o.gridH; ++gy) {
        const int y = gy * o.step;
        if (!fits(y - o.step, big, ii.height()) || !fits(y + o.step, big, ii.height()))
            continue;
        for (int gx = 1; gx + 1 < o.gridW; ++gx) {
            const int x = gx * o.step;
            if (!fits(x - o.step, big, ii.width()) || !fits(x + o.step, big, ii.width()))
                continue;
            const float v = o.det(l, gx, gy);
            if (!(v > threshold) || !strictMaximum(o, l, gx, gy, v))
                continue;
            double off[3];
            if (!interpolate(o, l, gx, gy, off))
                continue;
            const int side = o.layers[size_t(l)].side;
            // An even side centres its filter half a pixel before the grid point.
            const double centre = (side - 1) / 2.0 - side / 2;
            KeyPoint k;
            k.x = float((gx + off[0]) * o.step + centre);
            k.y = float((gy + off[1]) * o.step + centre);
            k.size = float(side + off[2] * kSideStep * o.step);
            k.response = v;
            k.octave = oct;
            const Layer& layer = o.layers[size_t(l)];
            const double* corner = ii.table() + size_t(y - side / 2) * ii.stride() + size_t(x - side / 2);
            const float trace = float(response(corner, layer.dxx) + response(corner, layer.dyy));
            k.laplacian = trace > 0 ? 1 : -1;
            out.push_back(k);
        }
    }
}

} // namespace

std::vector<KeyPoint> Detect(const GreyImage& image, const Params& params)
{
    std::vector<KeyPoint> out;
    const Integral ii(image);
    if (ii.width() <= 0 || params.nOctaves <= 0 || params.nOctaveLayers <= 0)
        return out;
    Octave o;
    o.layers.resize(size_t(params.nOctaveLayers + 2));
    for (int oct = 0; oct < params.nOctaves; ++oct) {
        o.step = 1 << oct;
        o.gridW = (ii.width() + o.step - 1) / o.step;
        o.gridH = (ii.height() + o.step - 1) / o.step;
        const int firstSide = kBaseSide << oct;
        if (firstSide > ii.width() || firstSide > ii.height())
            break;
        for (int l = 0; l < params.nOctaveLayers + 2; ++l) {
            Layer& layer = o.layers[size_t(l)];
            layer.side = (kBaseSide + kSideStep * l) << oct;
            buildLayer(ii, o, layer);
        }
        for (int l = 1; l <= params.nOctaveLayers; ++l) {
            // Rows in chunks on the cores; the chunks' keypoints joined in
            // row order.
            const int chunks = chunkCount(o.gridH, 16);
            std::vector<std::vector<KeyPoint>> found(static_cast<size_t>(chunks));
            parallelChunks(o.gridH, chunks, [&](int chunk, int from, int to) {
                findExtrema(ii, o, l, oct, params.hessianThreshold, from, to, found[size_t(chunk)]);
            });
            for (const std::vector<KeyPoint>& f : found)
                out.insert(out.end(), f.begin(), f.end());
        }
    }
    return out;
}

int DescriptorSize(const Params& params) { return params.extended ? 128 : 64; }

} // namespace surf
