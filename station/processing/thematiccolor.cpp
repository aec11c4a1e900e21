/*
 * Sorts values into twelve classes by thirteen breaks and gives each class a colour from one of
 * six schemes. A ThematicRamp is made once from the breaks and holds what both lookups need:
 * whether they are usable, whether they ascend, and float limits that decide exactly as the double
 * breaks do. getThematicColor serves single values and leaves the caller's colour alone when no
 * class fits, while paintThematicRow fills whole rows and must pick the same classes. The
 * remaining functions hand out one class colour and the breaks of the vegetation index.
 */
#include "skylookprocessing/thematiccolor.h"

#include <simd/simd.h>

#include <algorithm>
#include <cmath>

namespace skyproc {

namespace {

// Indexed by class, then scheme, then red, green, blue. Lookups are unchecked, so class 0..11 and
// scheme 0..5 must be ensured before.
const uint8_t kTable[12][6][3] = {
    {{10, 10, 10}, {253, 36, 29}, {221, 50, 39}, {86, 86, 86}, {241, 250, 238}, {0, 0, 140}},
    {{31, 31, 31}, {249, 120, 36}, {233, 95, 60}, {121, 121, 121}, {230, 245, 225}, {50, 70, 200}},
    {{53, 53, 53}, {245, 203, 43}, {247, 152, 87}, {166, 166, 166}, {213, 237, 207}, {200, 125, 10}},
    {{76, 76, 76}, {246, 254, 51}, {253, 187, 112}, {197, 197, 197}, {189, 229, 182}, {255, 220, 130}},
    {{97, 97, 97}, {246, 252, 57}, {254, 216, 145}, {221, 221, 221}, {166, 219, 160}, {120, 90, 0}},
    {{117, 117, 117}, {202, 253, 41}, {255, 239, 172}, {246, 246, 246}, {138, 206, 136}, {255, 0, 0}},
    {{139, 139, 139}, {163, 254, 28}, {240, 249, 186}, {253, 239, 233}, {105, 191, 113}, {255, 160, 30}},
    {{161, 161, 161}, {123, 254, 14}, {211, 237, 177}, {249, 209, 192}, {77, 177, 99}, {170, 255, 40}},
    {{182, 182, 182}, {87, 246, 10}, {185, 163, 168}, {246, 179, 149}, {55, 160, 85}, {130, 255, 90}},
    {{203, 203, 203}, {61, 175, 81}, {150, 207, 168}, {237, 136, 113}, {27, 133, 63}, {0, 255, 0}},
    {{225, 225, 225}, {37, 105, 150}, {106, 175, 175}, {223, 83, 81}, {3, 111, 46}, {50, 150, 50}},
    {{245, 245, 245}, {13, 37, 217}, {64, 146, 182}, {208, 23, 46}, {0, 88, 35}, {0, 80, 10}},
};

} // namespace

ThematicRamp::ThematicRamp(const QList<double>& list)
    : valid(list.size() == 13)
{
    // A list of any other length leaves all breaks at 0 with valid false, so no element past its
    // end is read.
    for (int i = 0; i < 13; ++i)
        breaks[i] = valid ? list[i] : 0.0;
    ascending = valid;
    // Equal neighbours still count as ascending. A NaN break fails the comparison and sends
    // lookups to the slower scan.
    for (int i = 1; i < 13; ++i)
        ascending = ascending && breaks[i - 1] <= breaks[i];
    for (int i = 0; i < 13; ++i) {
        // Rounds up to the smallest float not below the break, so comparing floats gives the same
        // answer as comparing doubles. Example: float(-0.1) is about -0.1000000015, below -0.1,
        // and is moved up to about -0.0999999940.
        float f = float(breaks[i]);
        if (double(f) < breaks[i])
            f = std::nextafter(f, HUGE_VALF);
        atLeast[i] = f;
    }
    // The upper end is rounded down instead, so that no float above the last break passes.
    atMost12 = float(breaks[12]);
    if (double(atMost12) > breaks[12])
        atMost12 = std::nextafter(atMost12, -HUGE_VALF);
}

void getThematicColor(const ThematicRamp& ramp, unsigned scheme, float value, uint8_t& red, uint8_t& green,
                      uint8_t& blue)
{
    if (!ramp.valid || scheme > 5)
        return;
    const double* breaks = ramp.breaks;
    const double v = value;
    if (ramp.ascending) {
        // Over ascending breaks the class the scan below finds is the number
        // of inner breaks at or below v (no branch per class).
        if (!(breaks[0] <= v && v <= breaks[12]))
            return;
        // With the vegetation breaks, 0.35 has eight inner breaks at or below it (-0.75 to 0.3),
        // hence class 8, from 0.3 to 0.4. The last break is not counted, so 1.0 itself stays in
        // class 11. NaN has already left through the negated range test above.
        int c = 0;
        for (int i = 1; i < 12; ++i)
            c += breaks[i] <= v;
        red = kTable[c][scheme][0];
        green = kTable[c][scheme][1];
        blue = kTable[c][scheme][2];
        return;
    }
    // Breaks out of order can make classes overlap or vanish; the first class that holds the value
    // wins. Only class 11 includes its upper end.
    for (int c = 0; c < 12; ++c) {
        const bool inside = c < 11 ? (breaks[c] <= v && v < breaks[c + 1])
                                   : (breaks[c] <= v && v <= breaks[c + 1]);
        if (inside) {
            red = kTable[c][scheme][0];
            green = kTable[c][scheme][1];
            blue = kTable[c][scheme][2];
            return;
        }
    }
}

namespace {

// Built for the wider vector units too (the class loop is most of the cost).
SIMD_BODY void paintThematicRowBody(const ThematicRamp& ramp, unsigned scheme, const float* values, int count,
                                    uint8_t* rgb)
{
    // With an invalid ramp or scheme, getThematicColor changes nothing and the whole row gets the
    // preset blank colour.
    if (!ramp.valid || scheme > 5 || !ramp.ascending) {
        for (int x = 0; x < count; ++x, rgb += 3) {
            uint8_t r = 255, g = 250, b = 250;
            if (std::fabs(double(values[x]) - 3.0) > 1e-12)
                getThematicColor(ramp, scheme, values[x], r, g, b);
            rgb[0] = r;
            rgb[1] = g;
            rgb[2] = b;
        }
        return;
    }
    // Classes first (a loop without branches, in single precision: the
    // same comparisons, see ThematicRamp), then the colours. A float within
    // 1e-12 of the blank marker 3.0 is 3.0.
    // Runs of a fixed length (the tail copied out) let the class loop
    // vectorise; colour 0 is the blank one, 1 + c class c's.
    float atLeast[13];
    std::copy(ramp.atLeast, ramp.atLeast + 13, atLeast);
    const float atMost12 = ramp.atMost12;
    uint8_t colours[13][3] = {{255, 250, 250}};
    for (int c = 0; c < 12; ++c)
        std::copy(kTable[c][scheme], kTable[c][scheme] + 3, colours[c + 1]);
    constexpr int kRun = 256;
    float tail[kRun];
    uint8_t cls[kRun];
    for (int x0 = 0; x0 < count; x0 += kRun) {
        const int n = std::min(kRun, count - x0);
        const float* run = values + x0;
        // Padding with the marker 3.0 keeps reads inside the caller's row and maps to slot 0. For
        // 300 values the second run holds 44 real ones and 212 of padding, and only the 44 are
        // written out.
        if (n < kRun) {
            std::fill(std::copy(run, run + n, tail), tail + kRun, 3.0f);
            run = tail;
        }
        for (int i = 0; i < kRun; ++i) {
            const float v = run[i];
            // Starts at 1 because slot 0 is the blank colour: 0.35 ends at 9, the slot of class 8.
            int c = 1;
            for (int k = 1; k < 12; ++k)
                c += atLeast[k] <= v;
            const bool painted = v != 3.0f && atLeast[0] <= v && v <= atMost12;
            cls[i] = painted ? uint8_t(c) : uint8_t(0);
        }
        for (int i = 0; i < n; ++i, rgb += 3) {
            const uint8_t* c = colours[cls[i]];
            rgb[0] = c[0];
            rgb[1] = c[1];
            rgb[2] = c[2];
        }
    }
}

} // namespace

SIMD_WIDE_BUILDS(void, paintThematicRow, paintThematicRowBody,
                 (const ThematicRamp& ramp, unsigned scheme, const float* values, int count, uint8_t* rgb),
                 (ramp, scheme, values, count, rgb))

void getThematicColor(const QList<double>& breaks, unsigned scheme, float value,
                      uint8_t& red, uint8_t& green, uint8_t& blue)
{
    // Builds the ramp anew on each call; for many values, make one ThematicRamp and use the other
    // overload.
    getThematicColor(ThematicRamp(breaks), scheme, value, red, green, blue);
}

uint32_t thematicClassColor(int cls, unsigned scheme)
{
    // The result is 0xRRGGBB with the top byte 0, so callers that need an opaque colour add it
    // themselves.
    if (cls < 0 || cls > 11 || scheme > 5)
        return 0;
    const uint8_t* c = kTable[cls][scheme];
    return (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
}

QList<double> vegetationClassBreaks()
{
    // Thirteen ascending breaks over the clamped index range -1..1, so the blank marker 3.0 lies
    // outside them.
    return {-1.0, -0.75, -0.3, -0.2, -0.1, 0.0, 0.1, 0.2, 0.3, 0.4, 0.6, 0.8, 1.0};
}

} // namespace skyproc
