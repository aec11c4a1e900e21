// The statistics pie's geometry and texts: slices in input order from 0
// degrees counter-clockwise, a percentage label 60 pixels from the centre on
// each slice's middle line (boxes relative to the pie's centre), and the 22
// palette colours.
#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

namespace gizmo {

struct PieSlice
{
    double start = 0, sweep = 0;   // degrees
    QString label;                 // "33%"
    QRect box;                     // 30 x 20, relative to the centre
};

QList<PieSlice> pieSlices(const QList<int>& counts);

// Palette entry 1 to 22; entries beyond 22 start again at 1.
QColor pieColour(int entry);

} // namespace gizmo
