/*
 * Compares a release with the stored press, axis by axis, and formats points for the picker.
 */
#include "core/KeyPointClick.h"

#include <cmath>

namespace runwaydesk {

bool KeyPointClick::isClick(float x, float y) const
{
    // With a press at x = 100, a release at 102 passes and one at 103 does not.
    return std::fabs(x - pressX) < 3.0f && std::fabs(y - pressY) < 3.0f;
}

QString keyPointText(const osg::Vec3d& p)
{
    return QString::number(p.x(), 'f', 8) + "," + QString::number(p.y(), 'f', 8) + "," +
           QString::number(p.z(), 'f', 8);
}

} // namespace runwaydesk
