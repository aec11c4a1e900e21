/*
 * Fits one set of block points to another, paired by index over the shorter length. One half works
 * in the plane: an affine fit is rounded to signed unit axes, and a quarter turn replaces it when
 * the fit cannot be relied on. The other half works in space: both sets are reduced to their
 * centroids, scaled by the ratio of their spreads, and a linearised similarity corrects what is
 * left. That similarity is then applied to points read from files, and the results are appended to
 * the caller's vector. Both sets must therefore be in matching order before any of these functions
 * is called.
 */
#include "blockpose/BlockFits.h"

#include "blockpose/CText.h"
#include "blockpose/Matrix.h"
#include "blockpose/Records.h"
#include "blockpose/TextRows.h"
#include "blockpose/TwoView.h"

#include <algorithm>
#include <cmath>

using blockpose::CPrint;

namespace {

// The sign of a dominant axis: 1 or -1 along the larger of (u, v); a tie
// takes `tie` (0 for the first, 1 for the second place).
void unitAxis(float u, float v, int tie, float* out)
{
    // For example (0.3, -0.9) gives (0, -1). A NaN makes both comparisons false and so ends in the
    // tie branch.
    out[0] = out[1] = 0.0f;
    if (std::fabs(u) > std::fabs(v))
        out[0] = u > 0 ? 1.0f : -1.0f;
    else if (std::fabs(u) < std::fabs(v))
        out[1] = v > 0 ? 1.0f : -1.0f;
    else
        out[tie] = 1.0f;
}

struct Vec3
{
    double x, y, z;
};

// Mean of the first n points; n must be above zero, which callers ensure by returning early when
// there are fewer than two pairs.
Vec3 centroid(const std::vector<Struction>& p, size_t n)
{
    Vec3 c{0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        c.x += p[i].X;
        c.y += p[i].Y;
        c.z += p[i].Z;
    }
    return {c.x / double(n), c.y / double(n), c.z / double(n)};
}

// Sum of the distances to c, not their mean. Callers divide two such sums taken over the same n,
// so the count cancels and the quotient is a scale.
double spread(const std::vector<Struction>& p, size_t n, const Vec3& c)
{
    double s = 0;
    for (size_t i = 0; i < n; ++i)
        s += std::sqrt((p[i].X - c.x) * (p[i].X - c.x) + (p[i].Y - c.y) * (p[i].Y - c.y) +
                       (p[i].Z - c.z) * (p[i].Z - c.z));
    return s;
}

// Rows "name X Y Z" of a structure file, with Z times zSign.
void readStructure(const CString& path, double zSign, std::vector<Struction>& out)
{
    std::vector<std::string> lines;
    blockpose::ReadTextLines(path, lines);
    for (const std::string& line : lines) {
        const auto f = blockpose::SplitWhite(line);
        double v[3];
        if (f.empty() || !blockpose::ReadNumbers(f, 1, 3, v))
            continue;
        // Rows are appended, so whatever the vector already holds stays in front.
        out.push_back({CString(f[0]), v[0], v[1], zSign * v[2]});
    }
}

// Camera centres (numbers 15 to 17) of a camera file, named by image, with Z
// times zSign.
void readCameraCentres(const CString& path, double zSign, std::vector<Struction>& out)
{
    std::vector<std::string> lines;
    blockpose::ReadTextLines(path, lines);
    for (const std::string& line : lines) {
        const auto f = blockpose::SplitWhite(line);
        double v[17];
        // Seventeen numbers and two names make 19 fields; the image name is the second of the two,
        // at index 18.
        if (f.size() < 19 || !blockpose::ReadNumbers(f, 0, 17, v))
            continue;
        out.push_back({CString(f[18]), v[14], v[15], zSign * v[16]});
    }
}

// (m, a1, a2, a3) of the linearised similarity from reduced block points b
// onto reduced ground offsets g, by plain least squares; rows as the caller
// orders the unknowns.
bool solveSimilarity(const std::vector<double>& A, const std::vector<double>& rhs, int N, double* x)
{
    // The zeros stand for no correction, so x is defined even when the solve is refused. Each
    // point gives three equations for four unknowns, so N = 1 (3 < 4) is refused and N = 2 (6) is
    // enough.
    x[0] = x[1] = x[2] = x[3] = 0.0;
    if (3 * N < 4) {
        CPrint("Error: driver now only works when m >= n\n");
        return false;
    }
    dgelsy_driver(A.data(), rhs.data(), x, 3 * N, 4);
    return true;
}

// Mean X and Y of the first n records of each set.
void planarMeans(const std::vector<Struction>& target, const std::vector<Struction>& source, size_t n, double* mt,
                 double* ms)
{
    mt[0] = mt[1] = ms[0] = ms[1] = 0;
    for (size_t i = 0; i < n; ++i) {
        mt[0] += target[i].X / double(n);
        mt[1] += target[i].Y / double(n);
        ms[0] += source[i].X / double(n);
        ms[1] += source[i].Y / double(n);
    }
}

void identity(double* r)
{
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(I, I + 9, r);
}

} // namespace

// Solves target = A * source + shift with three unknowns for X and three for Y, then rounds each
// row of A to its dominant axis. The rows are rounded separately, so the result can be a mirror or
// name one axis twice; BlockAxes checks for that.
void Fun_AffineWeightedFit(const std::vector<Struction>& target, const std::vector<Struction>& source, float* axes)
{
    const size_t N = std::min(target.size(), source.size());
    const int M = int(2 * N);
    double x[6] = {0, 0, 0, 0, 0, 0};
    if (N > 0) {
        double mt[2], ms[2];
        planarMeans(target, source, N, mt, ms);
        std::vector<double> A(static_cast<size_t>(M) * 6, 0.0), b(static_cast<size_t>(M)), floors(static_cast<size_t>(M), 1e-13);
        for (size_t i = 0; i < N; ++i) {
            // Point i fills equations 2i (for X) and 2i + 1 (for Y), twelve coefficients in all,
            // with the first three columns for X and the last three for Y. Reducing by the means
            // keeps the coefficients small.
            const double xs = source[i].X - ms[0], ys = source[i].Y - ms[1];
            const double r0[6] = {xs, ys, 1, 0, 0, 0}, r1[6] = {0, 0, 0, xs, ys, 1};
            std::copy(r0, r0 + 6, &A[12 * i]);
            std::copy(r1, r1 + 6, &A[12 * i + 6]);
            b[2 * i] = target[i].X - mt[0];
            b[2 * i + 1] = target[i].Y - mt[1];
        }
        blockpose::RobustLeastSquares(A, b, M, 6, false, floors, x);
    } else {
        CPrint("Error: driver now only works when m >= n\n");
    }
    // The tie places 0 and 1 matter with no pairs: x is then all zero and the axes come out as the
    // identity {1, 0, 0, 1}.
    unitAxis(float(x[0]), float(x[1]), 0, axes);
    unitAxis(float(x[3]), float(x[4]), 1, axes + 2);
}

// Keeps the axes of the affine fit when they form a proper turn and the source has enough spread;
// otherwise takes the quarter turn nearest to the best plane rotation. With fewer than two pairs
// the affine result stands as it is.
void BlockAxes(const std::vector<Struction>& target, const std::vector<Struction>& source, float* axes)
{
    Fun_AffineWeightedFit(target, source, axes);
    const size_t N = std::min(target.size(), source.size());
    if (N < 2)
        return;
    double mt[2], ms[2];
    planarMeans(target, source, N, mt, ms);
    double c = 0, s = 0, sxx = 0, syy = 0, sxy = 0;
    for (size_t i = 0; i < N; ++i) {
        const double xs = source[i].X - ms[0], ys = source[i].Y - ms[1];
        const double xt = target[i].X - mt[0], yt = target[i].Y - mt[1];
        // c and s add up the dot and cross products of paired offsets, so atan2(s, c) is the least
        // squares rotation from source to target. A source offset (1, 0) with target (0, 1) gives
        // c = 0, s = 1, a turn of 90 degrees.
        c += xs * xt + ys * yt;
        s += xs * yt - ys * xt;
        sxx += xs * xs;
        syy += ys * ys;
        sxy += xs * ys;
    }
    // The affine fit holds when the source spreads in two directions (the
    // smaller principal spread at least a quarter of the larger) and gives a
    // turn; along a line its cross axis is only noise.
    const double half = 0.5 * (sxx + syy), root = std::sqrt(0.25 * (sxx - syy) * (sxx - syy) + sxy * sxy);
    // half + root and half - root are the principal sums of squares, so the limit is the square of
    // a quarter, 0.0625. The first test keeps coinciding source points from counting as flat.
    const bool flat = half + root > 0 && (half - root) < 0.0625 * (half + root);
    // The entries are exactly 0, 1 or -1, so comparing the determinant with 1 is exact. A mirror
    // gives -1 and a repeated axis gives 0.
    if (!flat && axes[0] * axes[3] - axes[1] * axes[2] == 1.0f)
        return;
    // Without any correlation there is no angle to take, so the affine axes are kept.
    if (c == 0 && s == 0)
        return;
    // Rounding gives -2 to 2; adding 4 before the remainder avoids a negative index. A turn of -90
    // degrees gives -1, then 3, and both 180 and -180 degrees give 2.
    const int quarter = (int(std::lround(std::atan2(s, c) / (M_PI / 2))) + 4) % 4;
    const float turns[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
    std::copy(turns[quarter], turns[quarter] + 4, axes);
}

// Moves the points and camera centres of two files into the ground frame. Z is negated on every
// input, and result keeps that sign. The block points are negated in place, so the caller sees the
// change even on the early return, whereas the ground points are copied first.
void Fun_FreeNetworkToControl(std::vector<Struction>& blockPoints, const std::vector<Struction>& groundPoints,
                              CString structureFile, CString cameraFile, const std::vector<Struction>&,
                              std::vector<Struction>& result, double* rotation)
{
    for (Struction& b : blockPoints)
        b.Z = -b.Z;
    std::vector<Struction> ground(groundPoints);
    for (Struction& g : ground)
        g.Z = -g.Z;
    std::vector<Struction> points, cameras;
    readStructure(structureFile, -1.0, points);
    readCameraCentres(cameraFile, -1.0, cameras);

    const size_t N = std::min(blockPoints.size(), ground.size());
    identity(rotation);
    if (N < 2) {
        CPrint("Error: driver now only works when m >= n\n");
        return;
    }
    const Vec3 B0 = centroid(blockPoints, N), G0 = centroid(ground, N);
    // The sets are scaled before the fit so that only a small correction remains. Spreads of 300
    // and 1.5 give s = 200. The block points must not all coincide, since their spread is the
    // divisor.
    const double s = spread(ground, N, G0) / spread(blockPoints, N, B0);
    std::vector<double> A, rhs;
    for (size_t i = 0; i < N; ++i) {
        const double X = s * (blockPoints[i].X - B0.x), Y = s * (blockPoints[i].Y - B0.y),
                     Z = s * (blockPoints[i].Z - B0.z);
        const double gx = ground[i].X - G0.x, gy = ground[i].Y - G0.y, gz = ground[i].Z - G0.z;
        // One row each for X, Y and Z, with the unknowns in the order m, w1, w2, w3. The right
        // side is what is left after scaling, so the solution is a change from the identity.
        A.insert(A.end(), {X, -Z, 0, -Y, Y, 0, -Z, X, Z, X, Y, 0});
        rhs.insert(rhs.end(), {gx - X, gy - Y, gz - Z});
    }
    double p[4];
    solveSimilarity(A, rhs, int(N), p);
    const double m = p[0], w1 = p[1], w2 = p[2], w3 = p[3], k = 1 + m;
    // Small-angle form of the rotation, without the scale; it is orthogonal only to first order.
    // Its signs must agree with the rows above and with transform below.
    const double r[9] = {1, -w3, -w1, w3, 1, -w2, w1, w2, 1};
    std::copy(r, r + 9, rotation);
    auto transform = [&](const Struction& q) {
        const double X = s * (q.X - B0.x), Y = s * (q.Y - B0.y), Z = s * (q.Z - B0.z);
        return Struction{q.name, k * X - w3 * Y - w1 * Z + G0.x, w3 * X + k * Y - w2 * Z + G0.y,
                         w1 * X + w2 * Y + k * Z + G0.z};
    };
    // Structure points come first and camera centres after them, so a reader of result can rely on
    // that order.
    for (const Struction& q : points)
        result.push_back(transform(q));
    for (const Struction& c : cameras)
        result.push_back(transform(c));
}

// The same similarity as Fun_FreeNetworkToControl, but with Z left as given and the inputs
// untouched. The transformed file points are followed by the paired target points.
void Fun_FreeNetworkToGPS(const std::vector<Struction>& source, const std::vector<Struction>& target,
                          CString pointFile, CString, std::vector<Struction>& out, double* rotation)
{
    const size_t N = std::min(source.size(), target.size());
    identity(rotation);
    if (N < 2) {
        CPrint("Error: driver now only works when m >= n\n");
        return;
    }
    const Vec3 m = centroid(source, N), t = centroid(target, N);
    const double s = spread(target, N, t) / spread(source, N, m);
    std::vector<Struction> points;
    readStructure(pointFile, 1.0, points);
    std::vector<double> A, rhs;
    for (size_t i = 0; i < N; ++i) {
        const double x = s * (source[i].X - m.x), y = s * (source[i].Y - m.y), z = s * (source[i].Z - m.z);
        A.insert(A.end(), {x, -z, 0, -y, y, 0, -z, x, z, x, y, 0});
        rhs.insert(rhs.end(), {target[i].X - t.x - x, target[i].Y - t.y - y, target[i].Z - t.z - z});
    }
    double p[4];
    solveSimilarity(A, rhs, int(N), p);
    // Here k is the scale correction alone, so the factor below is 1 + k, whereas
    // Fun_FreeNetworkToControl already includes the 1 in its k.
    const double k = p[0], b = p[1], c = p[2], a = p[3];
    const double r[9] = {1, -a, -b, a, 1, -c, b, c, 1};
    std::copy(r, r + 9, rotation);
    for (const Struction& q : points) {
        const double x = s * (q.X - m.x), y = s * (q.Y - m.y), z = s * (q.Z - m.z);
        out.push_back({q.name, (1 + k) * x - a * y - b * z + t.x, a * x + (1 + k) * y - c * z + t.y,
                       b * x + c * y + (1 + k) * z + t.z});
    }
    // The paired target points are added unchanged, under their own names and coordinates.
    for (size_t i = 0; i < N; ++i)
        out.push_back(target[i]);
}
