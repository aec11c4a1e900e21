// The six obstacle limitation surfaces of one runway, worked out as closed
// rings in the runway frame: x along the centre line (0 at the strip end
// beyond the higher end A, growing away from the runway, end B's strip end
// at -(L + 2w)), y across it, z above end A's elevation.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace gizmo {

struct Vec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

// The 22 surface parameters, in the order of the form's spin boxes.
struct SurfaceParameters
{
    double length1 = 0, slope1 = 0, height1 = 0;   // L1, S1, H1
    double length2 = 0, slope2 = 0, height2 = 0;   // L2, S2, H2
    double length3 = 0, slope3 = 0, height3 = 0;   // L3, S3, H3
    double length4 = 0, slope4 = 0, height4 = 0;   // L4, S4, H4
    double divergence = 0;                         // e
    double approachWidth = 0;                      // W
    double transitionalSlope = 0;                  // T
    double innerRadius = 0, innerHeight = 0;       // R1, Hi
    double conicalRadius = 0, conicalSlope = 0, conicalHeight = 0;  // R2, Sc, Hc
    double outerHeight = 0;                        // Ho
    double widthMax = 0;                           // Wmax

    static constexpr int kCount = 22;
    double& operator[](int i);
    double operator[](int i) const;
};

// The presets of the level combo box index (0 "NULL": all 0; 1 一级;
// 2 二级; 3 三级; 4 四级 as 三级).
SurfaceParameters presetParameters(int levelIndex);

// Layout variant of a level combo box index: 1, 2 or 3 (4 becomes 3); 0
// for an index that has no layout.
int layoutLevel(int levelIndex);

struct RunwayShape
{
    double length = 0;       // L
    double halfWidth = 0;    // w
    double dropToB = 0;      // ΔH, end A above end B, never negative
    int level = 0;           // layout level 1..3
    // Centre-line profile (x, 0, z) ordered from end A towards end B.
    std::vector<Vec3> keyProfile;
};

enum class SurfaceKind { Strip, Transitional, Approach, InnerHorizontal, Conical, OuterHorizontal };

struct SurfaceRing
{
    SurfaceKind kind;
    std::string name;                 // 升降带, 过渡面, ...
    std::array<int, 4> colour;        // red, green, blue, alpha, 0..255
    std::vector<Vec3> points;         // closed implicitly
};

struct ClearanceModel
{
    std::vector<Vec3> outlineA, outlineB, innerArcs, conicalArcs;
    // In drawing order: strip, transitional (2), approach (A's sections,
    // then B's), inner horizontal (2), conical (2), outer horizontal.
    std::vector<SurfaceRing> rings;
};

// Key vertices of one end's side y >= 0 (12 for level 1, 14 otherwise);
// `raise` is added to Hi, Hc and Ho. Empty with a message in `error` when
// the parameters give no such outline (a root of a negative number, a zero
// divisor, a width reached outside the section the layout expects).
std::vector<Vec3> computeOutline(const SurfaceParameters& p, const RunwayShape& runway, double raise,
                                 std::string& error);

// Every ring of the six surfaces; false with a message when the parameters
// or the runway give no model.
bool buildClearanceModel(const SurfaceParameters& p, const RunwayShape& runway, ClearanceModel& model,
                         std::string& error);

} // namespace gizmo
