#include "blockpose/Records.h"

Motion MotionFromObservation(const PointQFJH& o)
{
    Motion m;
    m.values[0] = o.focalLength / o.pixelSize;
    m.values[1] = 2.0 * (o.x0 / o.pixelSize + 0.5 * o.imageWidth);
    m.values[2] = 2.0 * (o.y0 / o.pixelSize + 0.5 * o.imageHeight);
    m.values[3] = 1.0;
    m.values[10] = o.qw;
    m.values[11] = o.qx;
    m.values[12] = o.qy;
    m.values[13] = o.qz;
    m.values[14] = o.Xs;
    m.values[15] = o.Ys;
    m.values[16] = o.Zs;
    m.stripId = o.stripId;
    m.imageName = o.imageName;
    return m;
}
