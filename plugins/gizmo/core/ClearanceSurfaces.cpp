/*
 * Turns 22 surface parameters and a runway shape into coloured, closed 3D rings.
 * buildClearanceModel has computeOutline solve the key vertices on one side of each end, in that
 * end's own frame, then samples circular arcs for both ends and stitches vertices and arcs into
 * rings, reflecting them across the centre line where needed. The stitching picks outline vertices
 * by fixed position, so the push order in computeOutline and the indices used later must change
 * together. Failures travel through the shared error string, where the first reason stays and an
 * empty string means success so far.
 */
#include "ClearanceSurfaces.h"

#include <cmath>
#include <sstream>

namespace gizmo {

namespace {

// One row per layout level 1 to 3. The columns follow the pointer table in
// SurfaceParameters::operator[], so reordering only one of them would silently shift the values.
const double kPresets[3][SurfaceParameters::kCount] = {
    {1500, 75, 20, 9500, 50, 210, 3000, 1, 210, 0, 0, 0, 0.15, 3000, 10, 3500, 60, 6500, 20, 210, 210, 6500},
    {1500, 75, 20, 8000, 50, 180, 5500, 1, 180, 5000, 25, 380, 0.15, 3000, 10, 3500, 60, 13100, 30, 380, 380, 13100},
    {3000, 100, 30, 6000, 50, 150, 6000, 1, 150, 5000, 25, 350, 0.15, 3000, 10, 4000, 50, 13000, 30, 350, 350, 15000},
};

// Collects the first reason why the parameters give no outline.
struct Checks
{
    // Refers to the caller's string, which must start out empty because any text in it counts as a
    // failure.
    std::string& error;

    bool ok() const { return error.empty(); }
    void fail(const std::string& why)
    {
        if (error.empty())
            error = why;
    }
    double root(double v, const char* what)
    {
        // The negated comparison makes NaN fail too. Returning 0 lets the arithmetic run on; the
        // recorded error makes computeOutline discard the result.
        if (!(v >= 0.0)) {
            fail(std::string("净空面参数有误：") + what + "不存在（负数开方）");
            return 0.0;
        }
        return std::sqrt(v);
    }
    void nonZero(double v, const char* what)
    {
        if (!(std::fabs(v) > 1e-12))
            fail(std::string("净空面参数有误：") + what + "不能为 0");
    }
};

Vec3 mirrored(const Vec3& p) { return {p.x, -p.y, p.z}; }

} // namespace

double& SurfaceParameters::operator[](int i)
{
    // Callers must keep i within 0 to kCount - 1, as it indexes this table directly.
    double* all[kCount] = {&length1, &slope1, &height1, &length2, &slope2, &height2, &length3, &slope3,
                           &height3, &length4, &slope4, &height4, &divergence, &approachWidth,
                           &transitionalSlope, &innerRadius, &innerHeight, &conicalRadius, &conicalSlope,
                           &conicalHeight, &outerHeight, &widthMax};
    return *all[i];
}

double SurfaceParameters::operator[](int i) const
{
    return const_cast<SurfaceParameters&>(*this)[i];
}

SurfaceParameters presetParameters(int levelIndex)
{
    SurfaceParameters p;
    // Index 4 becomes level 3 and reads the last row; an index without a layout keeps the zeros of
    // the default object.
    const int level = layoutLevel(levelIndex);
    if (level > 0)
        for (int i = 0; i < SurfaceParameters::kCount; ++i)
            p[i] = kPresets[level - 1][i];
    return p;
}

int layoutLevel(int levelIndex)
{
    if (levelIndex >= 1 && levelIndex <= 3)
        return levelIndex;
    return levelIndex == 4 ? 3 : 0;
}

std::vector<Vec3> computeOutline(const SurfaceParameters& p, const RunwayShape& runway, double raise,
                                 std::string& error)
{
    error.clear();
    Checks check{error};
    const int level = runway.level;
    const double w = runway.halfWidth;
    const double L1 = p.length1, H1 = p.height1, L2 = p.length2, H2 = p.height2;
    const double L3 = p.length3, H3 = p.height3, L4 = p.length4, H4 = p.height4;
    const double e = p.divergence, W = p.approachWidth, T = p.transitionalSlope;
    const double R1 = p.innerRadius, R2 = p.conicalRadius, Sc = p.conicalSlope;
    const double Hi = p.innerHeight + raise, Hc = p.conicalHeight + raise, Ho = p.outerHeight + raise;
    for (int i = 0; i < SurfaceParameters::kCount; ++i)
        if (!std::isfinite(p[i]))
            check.fail("净空面参数有误：参数不是有限数");
    if (level < 1 || level > 3)
        check.fail("净空面参数有误：未选择机场等级");
    if (!(w > 0) || !std::isfinite(w))
        check.fail("净空面参数有误：两侧距离必须大于 0");
    check.nonZero(e, "散开率");
    check.nonZero(p.slope2, "第二段坡度");
    check.nonZero(T, "过渡面坡度");
    // Must return before the lines below, which divide by slope2 and e.
    if (!check.ok())
        return {};
    const double g2 = 1.0 / p.slope2;
    // The approach edge runs along y = w + e * x, and x0 is where it reaches half the full width.
    // With preset 1 and w = 150, x0 = (1500 - 150) / 0.15 = 9000, inside the second section (1500
    // to 11000).
    const double x0 = (W / 2 - w) / e;
    if (level < 3 && !(x0 >= L1 && x0 <= L1 + L2))
        check.fail("净空面参数有误：进近面在第二段之外达到全宽");
    if (level == 3 && !(x0 >= L1 + L2 && x0 <= L1 + L2 + L3))
        check.fail("净空面参数有误：进近面在第三段之外达到全宽");
    // Slopes are horizontal run per unit of rise: in the example above z0 = 20 + (9000 - 1500) /
    // 50 = 170. Level 3 reaches full width in its third section, which is taken as flat at H2.
    const double z0 = level == 3 ? H2 : H1 + g2 * (x0 - L1);

    // P*: the transitional top edge at Hi meets the inner circle (smaller y).
    const double k = e - T * g2;
    // At height Hi the transitional edge is y = w + e * x + T * (Hi - H1 - g2 * (x - L1)), which
    // gathers into y = k * x + c. Inserting it into x² + y² = R1² gives the quadratic below.
    // Preset 1 with w = 150 has k = -0.05 and c = 850, so pStar is about (3434, 678, 60).
    const double c = w + T * (Hi - H1 + g2 * L1);
    const double qa = 1 + k * k, qb = 2 * k * c, qc = c * c - R1 * R1;
    const double rootP = check.root(qb * qb - 4 * qa * qc, "过渡面与内水平面的交点");
    const double xa = (-qb + rootP) / (2 * qa), xb = (-qb - rootP) / (2 * qa);
    const double xStar = k * xa + c <= k * xb + c ? xa : xb;
    const Vec3 pStar{xStar, k * xStar + c, Hi};

    auto cone = [&](double xs, double ye, double ze) {
        // At fixed x the transitional surface is y = hs + T * z and the cone's radius is d + Sc *
        // z. Equating x² + y² with the squared radius gives A, B and C. With preset 2, cone(9000,
        // 1500, 170) has hs = -200 and d = 1700, and meets the cone at z about 253, y about 2332.
        const double hs = ye - T * ze;
        const double d = R2 - Sc * Hc;
        const double A = T * T - Sc * Sc, B = 2 * (T * hs - Sc * d), C = hs * hs + xs * xs - d * d;
        check.nonZero(A, "过渡面与锥形面的坡度差");
        // Testing ok() first avoids dividing by a zero A, which arises when T and Sc are equal.
        const double z = check.ok() ? (-B - check.root(B * B - 4 * A * C, "过渡面与锥形面的交点")) / (2 * A) : 0.0;
        return Vec3{xs, hs + T * z, z};
    };

    std::vector<Vec3> q;
    // Vertices go outwards along the lower edge, then back along the upper edge to x = 0. Index 8
    // ends up on the outer cone circle and the last three are pStar and the two corners at Hi, for
    // all levels.
    q.push_back({0, w, 0});
    q.push_back({L1, w + e * L1, H1});
    if (level == 1) {
        const double h = w + T * (Hc - H1 + g2 * L1);
        const double ma = 1 + k * k, mb = 2 * k * h, mc = h * h - R2 * R2;
        // Same line and circle method as pStar, but at height Hc and radius R2, keeping the root
        // with the larger x.
        const double xM = (-mb + check.root(mb * mb - 4 * ma * mc, "过渡面与锥形面顶边的交点")) / (2 * ma);
        const double yM = check.root(R2 * R2 - xM * xM, "锥形面顶边上的交点");
        q.push_back({x0, W / 2, z0});
        q.push_back({L1 + L2, W / 2, H2});
        q.push_back({L1 + L2 + L3, W / 2, H3});
        q.push_back({L1 + L2 + L3, W / 2 + T * (Ho - H3), Ho});
        q.push_back({L1 + L2, W / 2 + T * (Ho - H2), Ho});
        q.push_back({x0, W / 2 + T * (Ho - z0), Ho});
        q.push_back({xM, yM, Hc});
    } else {
        // The third section's upper edge at Hc, cut by the R2 circle. Preset 2 gives yK = 1500 +
        // 10 * (380 - 180) = 3500 and xK about 12624.
        const double yK = W / 2 + T * (Hc - H3);
        const double xK = check.root(R2 * R2 - yK * yK, "锥形面顶边上的点");
        const Vec3 ca = cone(x0, W / 2, z0);
        // At level 3 the approach is not yet at full width at L1 + L2, so the width there still
        // comes from the divergence.
        const Vec3 cb = cone(L1 + L2, level == 2 ? W / 2 : w + e * (L1 + L2), H2);
        if (level == 2) {
            q.push_back({x0, W / 2, z0});
            q.push_back({L1 + L2, W / 2, H2});
        } else {
            q.push_back({L1 + L2, w + e * (L1 + L2), H2});
            q.push_back({x0, W / 2, H2});
        }
        q.push_back({L1 + L2 + L3, W / 2, H3});
        q.push_back({L1 + L2 + L3 + L4, W / 2, H4});
        q.push_back({L1 + L2 + L3 + L4, W / 2 + T * (Ho - H4), Ho});
        q.push_back({L1 + L2 + L3, W / 2 + T * (Ho - H3), Ho});
        q.push_back({xK, yK, Hc});
        // The way back needs falling x: x0 lies before L1 + L2 at level 2 but at or beyond it at
        // level 3, hence the swap.
        q.push_back(level == 2 ? cb : ca);
        q.push_back(level == 2 ? ca : cb);
    }
    q.push_back(pStar);
    q.push_back({L1, w + e * L1 + T * (Hi - H1), Hi});
    q.push_back({0, w + T * Hi, Hi});
    for (const Vec3& v : q)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            check.fail("净空面参数有误：轮廓点不是有限数");
    if (!check.ok())
        return {};
    return q;
}

bool buildClearanceModel(const SurfaceParameters& p, const RunwayShape& r, ClearanceModel& m, std::string& error)
{
    m = ClearanceModel();
    error.clear();
    // The negated comparisons also reject NaN. The drop cannot be negative because end A is the
    // higher end.
    if (!(r.length > 0) || !std::isfinite(r.length) || !(r.dropToB >= 0) || !std::isfinite(r.dropToB)) {
        error = "净空面参数有误：跑道长度或端点高程无效";
        return false;
    }
    m.outlineA = computeOutline(p, r, 0.0, error);
    if (m.outlineA.empty())
        return false;
    // Heights in this outline are relative to end B. Raising Hi, Hc and Ho by the drop cancels the
    // subtraction in placed, so the horizontal surfaces meet at one level for both ends.
    m.outlineB = computeOutline(p, r, r.dropToB, error);
    if (m.outlineB.empty())
        return false;
    const std::vector<Vec3>& P = m.outlineA;
    const std::vector<Vec3>& Q = m.outlineB;
    const int level = r.level;
    const double L = r.length, w = r.halfWidth, dH = r.dropToB;
    const double Hi = p.innerHeight, Hc = p.conicalHeight, T = p.transitionalSlope;
    const double Wmax = p.widthMax;
    // Index of the last outline vertex, the corner at x = 0 and height Hi; a - 2 is therefore
    // pStar.
    const std::size_t a = level == 1 ? 11 : 13;
    // Turns end B's own frame round into the runway frame. With L = 3000 and w = 150, x = 0 lands
    // at -3300 and x = 1500 at -4800. outlineB itself stays unplaced, so each use of Q has to go
    // through here.
    auto placed = [&](const Vec3& q) { return Vec3{-(q.x + L + 2 * w), q.y, q.z - dH}; };

    bool arcsOk = true;
    auto arcs = [&](double radius, double height, std::size_t to, std::vector<Vec3>& out) {
        // Each call appends 50 points by increasing x: 25 for end B, then 25 for end A. The
        // samples stop one step short of vertex `to`, which the rings add from the outline. The
        // outer horizontal surface relies on the split at 25.
        for (int i = 24; i >= 0; --i) {
            const double c = Q[a].x + i * (Q[to].x - Q[a].x) / 25;
            arcsOk = arcsOk && radius * radius - c * c >= 0;
            out.push_back({-(c + L + 2 * w), std::sqrt(std::fmax(0.0, radius * radius - c * c)), height});
        }
        for (int i = 0; i < 25; ++i) {
            const double c = P[a].x + i * (P[to].x - P[a].x) / 25;
            arcsOk = arcsOk && radius * radius - c * c >= 0;
            out.push_back({c, std::sqrt(std::fmax(0.0, radius * radius - c * c)), height});
        }
    };
    arcs(p.innerRadius, Hi, a - 2, m.innerArcs);
    arcs(p.conicalRadius, Hc, 8, m.conicalArcs);
    if (!arcsOk) {
        error = "净空面参数有误：内水平面或锥形面的圆弧不存在（负数开方）";
        return false;
    }

    auto add = [&](SurfaceKind kind, const char* name, std::array<int, 4> colour, std::vector<Vec3> ring,
                   bool withMirror) {
        if (withMirror) {
            std::vector<Vec3> mirror;
            for (const Vec3& v : ring)
                mirror.push_back(mirrored(v));
            m.rings.push_back({kind, name, colour, ring});
            m.rings.push_back({kind, name, colour, mirror});
        } else {
            m.rings.push_back({kind, name, colour, std::move(ring)});
        }
    };
    const std::vector<Vec3>& key = r.keyProfile;

    // Strip.
    {
        // Runs along +w from A to B following the profile heights, then returns along the mirrored
        // side to close the loop.
        std::vector<Vec3> side{{0, w, 0}};
        for (const Vec3& k : key)
            side.push_back({k.x, w, k.z});
        side.push_back({-(L + 2 * w), w, -dH});
        std::vector<Vec3> ring = side;
        for (auto it = side.rbegin(); it != side.rend(); ++it)
            ring.push_back(mirrored(*it));
        add(SurfaceKind::Strip, "升降带", {80, 130, 180, 255}, ring, false);
    }
    // Transitional.
    {
        std::vector<Vec3> ring;
        if (level == 1) {
            // With preset 1, H2 = H3 = Ho = 210, so vertices 3 and 6 coincide, as do 4 and 5, and
            // the wall has no height there.
            for (std::size_t i : {0, 1, 2, 3, 7, 8, 9, 10, 11})
                ring.push_back(P[i]);
            // The wall starts at the profile's height and climbs to Hi, so lower ground pushes its
            // top outwards. With w = 150, T = 10 and Hi = 60, a point at z = -5 gives y = 150 +
            // 650 = 800 instead of 750.
            for (const Vec3& k : key)
                ring.push_back({k.x, w + T * (Hi - k.z), Hi});
            // A drop raises Ho above the approach at end B, so the wall gains height beyond vertex
            // 3 and vertices 4 to 6 are needed.
            const std::vector<std::size_t> back = dH != 0.0
                ? std::vector<std::size_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}
                : std::vector<std::size_t>{11, 10, 9, 8, 7, 3, 2, 1, 0};
            for (std::size_t i : back)
                ring.push_back(placed(Q[i]));
            for (auto it = key.rbegin(); it != key.rend(); ++it)
                ring.push_back({it->x, w, it->z});
        } else {
            for (std::size_t i = 0; i <= 13; ++i)
                if (i != 6)
                    ring.push_back(P[i]);
            for (int i = 13; i >= 0; --i)
                if (i != 6 || dH != 0.0)
                    ring.push_back(placed(Q[std::size_t(i)]));
        }
        add(SurfaceKind::Transitional, "过渡面", {0, 76, 12, 255}, ring, true);
    }
    // Approach.
    {
        // One colour per pair of neighbouring lower-edge vertices. Two equal neighbours belong to
        // the section that x0 splits: the second at levels 1 and 2, the third at level 3.
        std::vector<std::array<int, 4>> colours;
        if (level == 1)
            colours = {{95, 187, 223, 255}, {95, 223, 208, 255}, {95, 223, 208, 255}, {117, 223, 95, 255}};
        else if (level == 2)
            colours = {{95, 187, 223, 255}, {95, 223, 208, 255}, {95, 223, 208, 255}, {95, 223, 118, 255},
                       {117, 223, 95, 255}};
        else
            colours = {{95, 187, 223, 255}, {95, 223, 208, 255}, {95, 223, 118, 255}, {95, 223, 118, 255},
                       {117, 223, 95, 255}};
        const std::size_t n = level == 1 ? 4 : 5;
        for (int end = 0; end < 2; ++end)
            for (std::size_t i = 0; i < n; ++i) {
                Vec3 p0 = end == 0 ? P[i] : placed(Q[i]);
                Vec3 p1 = end == 0 ? P[i + 1] : placed(Q[i + 1]);
                add(SurfaceKind::Approach, "端净空", colours[i], {p0, p1, mirrored(p1), mirrored(p0)}, false);
            }
    }
    // Inner horizontal.
    {
        std::vector<Vec3> ring{P[a - 2], P[a - 1], P[a]};
        for (const Vec3& k : key)
            ring.push_back({k.x, w + T * (Hi - k.z), Hi});
        for (std::size_t i : {a, a - 1, a - 2}) {
            Vec3 v = placed(Q[i]);
            // Adding and then subtracting the drop can leave a rounding error; setting Hi exactly
            // keeps the ring flat.
            v.z = Hi;
            ring.push_back(v);
        }
        ring.insert(ring.end(), m.innerArcs.begin(), m.innerArcs.end());
        add(SurfaceKind::InnerHorizontal, "内水平面", {255, 218, 185, 255}, ring, true);
    }
    // Conical.
    {
        std::vector<Vec3> ring = m.innerArcs;
        // Vertices on the edge shared with the transitional surface, from pStar out to the R2
        // circle. End A takes them in this order and end B in reverse, so the ring closes at the
        // start of the inner arcs.
        const std::vector<std::size_t> ownA = level == 1 ? std::vector<std::size_t>{9, 8}
                                                         : std::vector<std::size_t>{11, 10, 9, 8};
        for (std::size_t i : ownA)
            ring.push_back(P[i]);
        ring.insert(ring.end(), m.conicalArcs.rbegin(), m.conicalArcs.rend());
        for (auto it = ownA.rbegin(); it != ownA.rend(); ++it)
            ring.push_back(placed(Q[*it]));
        add(SurfaceKind::Conical, "锥形面", {204, 204, 204, 255}, ring, true);
    }
    // Outer horizontal.
    {
        const std::array<int, 4> colour{80, 130, 180, 255};
        auto atLimit = [&](const Vec3& v) { return Vec3{v.x, Wmax, v.z}; };
        // Presets 1 and 2 have widthMax equal to R2, so the circle touches the limit and each end
        // gets its own ring. Preset 3 has 15000 against 13000, leaving a band beside the runway
        // that joins both ends into one ring.
        if (level < 3) {
            std::vector<Vec3> ringA(m.conicalArcs.begin() + 25, m.conicalArcs.end());
            std::vector<Vec3> ringB(m.conicalArcs.begin(), m.conicalArcs.begin() + 25);
            ringA.insert(ringA.end(), {P[8], P[7], P[6]});
            if (level == 1) {
                ringA.insert(ringA.end(), {P[5], atLimit(P[5])});
                ringB.insert(ringB.end(), {atLimit(placed(Q[5])), placed(Q[5]), placed(Q[6]), placed(Q[7]),
                                           placed(Q[8])});
            } else {
                ringA.push_back(atLimit(P[6]));
                ringB.insert(ringB.end(), {atLimit(placed(Q[6])), placed(Q[6]), placed(Q[7]), placed(Q[8])});
            }
            add(SurfaceKind::OuterHorizontal, "外水平面", colour, ringA, false);
            add(SurfaceKind::OuterHorizontal, "外水平面", colour, ringB, false);
            // Mirrored by hand so that both rings on the positive side precede their reflections
            // in drawing order.
            std::vector<Vec3> mirrorA, mirrorB;
            for (const Vec3& v : ringA)
                mirrorA.push_back(mirrored(v));
            for (const Vec3& v : ringB)
                mirrorB.push_back(mirrored(v));
            add(SurfaceKind::OuterHorizontal, "外水平面", colour, mirrorA, false);
            add(SurfaceKind::OuterHorizontal, "外水平面", colour, mirrorB, false);
        } else {
            std::vector<Vec3> ring = m.conicalArcs;
            ring.insert(ring.end(), {P[8], P[7], P[6], atLimit(P[6]), atLimit(placed(Q[6])), placed(Q[6]),
                                     placed(Q[7]), placed(Q[8])});
            add(SurfaceKind::OuterHorizontal, "外水平面", colour, ring, true);
        }
    }
    return true;
}

} // namespace gizmo
