// The click test and text of the key point picker: a left release counts as
// a click when it lies strictly within 3 pixels of the last left press on
// each axis. Before any press the press position is NaN, so a release
// without a press never counts.
#pragma once

#include <QString>

#include <osg/Vec3d>

#include <limits>

namespace runwaydesk {

class KeyPointClick
{
public:
    void press(float x, float y)
    {
        pressX = x;
        pressY = y;
    }
    bool isClick(float x, float y) const;

private:
    float pressX = std::numeric_limits<float>::quiet_NaN();
    float pressY = std::numeric_limits<float>::quiet_NaN();
};

// "x,y,z", each with exactly 8 decimals.
QString keyPointText(const osg::Vec3d& point);

} // namespace runwaydesk
