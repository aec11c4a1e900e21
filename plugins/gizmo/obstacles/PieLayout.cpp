/*
 * Turns a list of counts into pie slices with placed percentage labels, and maps entry numbers to
 * palette colours. Each slice begins where the previous one ended, so the order of the counts
 * fixes the picture. The counts {1, 3} give sweeps of 90 and 270 degrees.
 */
#include "PieLayout.h"

#include <cmath>
#include <cstdio>

namespace gizmo {

QList<PieSlice> pieSlices(const QList<int>& counts)
{
    const double angle = 3.1415;
    long long total = 0;
    for (int c : counts)
        total += c;
    QList<PieSlice> slices;
    double start = 0;
    for (int count : counts) {
        PieSlice s;
        // When the counts sum to 0 every slice gets sweep 0 and the label "0%" instead of a
        // division by zero.
        const double f = total ? double(count) / double(total) : 0.0;
        s.start = start;
        s.sweep = 360.0 * f;
        const double mid = start + s.sweep / 2;
        double r = 0, dx = 60, dy = 0;
        // Each quadrant reduces the middle angle to an acute one and sets the signs itself; y is
        // negated in the upper half because it grows downwards on screen. A middle of 45 degrees
        // gives about dx 42.4, dy -42.4.
        if (mid >= 0 && mid < 90) {
            r = mid * angle / 180;
            dx = 60 * std::cos(r), dy = -60 * std::sin(r);
        } else if (mid >= 90 && mid < 180) {
            r = (180 - mid) * angle / 180;
            dx = -60 * std::cos(r), dy = -60 * std::sin(r);
        } else if (mid >= 180 && mid < 270) {
            r = (mid - 180) * angle / 180;
            dx = -60 * std::cos(r), dy = 60 * std::sin(r);
        } else if (mid >= 270 && mid < 360) {
            r = (360 - mid) * angle / 180;
            dx = 60 * std::cos(r), dy = 60 * std::sin(r);
        }
        start += s.sweep;
        char text[32];
        // Adding 0.5 and cutting at the dot rounds to whole percent: 2/3 becomes 67.1667, then
        // "67". Labels need not add up to 100; three equal counts show 33% each.
        std::snprintf(text, sizeof text, "%.6g", f * 100 + 0.5);
        s.label = QString::fromLatin1(text).section('.', 0, 0) + "%";
        s.box = QRect(int(dx - 25), int(dy - 10), 30, 20);
        slices << s;
    }
    return slices;
}

QColor pieColour(int entry)
{
    static const int rgb[22][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0}, {0, 255, 255},
                                   {255, 0, 255}, {255, 255, 255}, {0, 0, 0},     {127, 0, 0},   {0, 127, 0},
                                   {0, 0, 127},   {127, 127, 0}, {0, 127, 127},   {127, 0, 127}, {127, 127, 127},
                                   {51, 0, 0},    {0, 51, 0},    {0, 0, 51},      {51, 51, 0},   {0, 51, 51},
                                   {51, 0, 51},   {51, 51, 51}};
    // Entry 23 gives index 0 again; entries below 1 also take the first colour.
    const int i = entry < 1 ? 0 : (entry - 1) % 22;
    return QColor(rgb[i][0], rgb[i][1], rgb[i][2]);
}

} // namespace gizmo
