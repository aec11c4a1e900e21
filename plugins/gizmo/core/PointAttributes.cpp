#include "PointAttributes.h"

#include "PotreeTypes.h"

#include <algorithm>
#include <cmath>

namespace Potree {

const PointAttribute PointAttribute::POSITION_CARTESIAN(0, "POSITION_CARTESIAN", 3, 12);
const PointAttribute PointAttribute::POSITION_GEOCENTRIC(10, "POSITION_GEOCENTRIC", 3, 12);
const PointAttribute PointAttribute::COLOR_PACKED(1, "COLOR_PACKED", 4, 4);
const PointAttribute PointAttribute::INTENSITY(2, "INTENSITY", 1, 2);
const PointAttribute PointAttribute::CLASSIFICATION(3, "CLASSIFICATION", 1, 1);
const PointAttribute PointAttribute::NORMAL_SPHEREMAPPED(4, "NORMAL_SPHEREMAPPED", 2, 2);
const PointAttribute PointAttribute::NORMAL_OCT16(5, "NORMAL_OCT16", 2, 2);
const PointAttribute PointAttribute::NORMAL(6, "NORMAL", 3, 12);
const PointAttribute PointAttribute::USINGFLAGS(7, "USINGFLAGS", 1, 4);

PointAttribute PointAttribute::parse(const std::string& name)
{
    for (const PointAttribute* a : {&POSITION_CARTESIAN, &POSITION_GEOCENTRIC, &COLOR_PACKED, &INTENSITY,
                                    &CLASSIFICATION, &NORMAL_SPHEREMAPPED, &NORMAL_OCT16, &NORMAL, &USINGFLAGS})
        if (a->name == name)
            return *a;
    throw PotreeException("Invalid PointAttribute name: '" + name + "'");
}

int PointAttributeList::bytesBefore(int k) const
{
    int sum = 0;
    for (int i = 0; i < k && i < size(); ++i)
        sum += m_list[std::size_t(i)].byteSize;
    return sum;
}

int PointAttributeList::indexOf(const PointAttribute& a) const
{
    for (int i = 0; i < size(); ++i)
        if (m_list[std::size_t(i)] == a)
            return i;
    return -1;
}

BoundingBox childBox(const BoundingBox& box, int index)
{
    Vector3 lo = box.min, hi = box.max;
    const Vector3 mid{box.min.x + box.size.x / 2, box.min.y + box.size.y / 2, box.min.z + box.size.z / 2};
    (index & 4 ? lo.x : hi.x) = mid.x;
    (index & 2 ? lo.y : hi.y) = mid.y;
    (index & 1 ? lo.z : hi.z) = mid.z;
    return BoundingBox(lo, hi);
}

int childIndexOf(const BoundingBox& box, const Vector3& p)
{
    auto half = [](double v, double lo, double size) { return std::min(int(std::trunc(2.0 * (v - lo) / size)), 1); };
    // a point outside the box gives a negative half, and then -1 (shifting
    // a negative value is undefined)
    const int x = half(p.x, box.min.x, box.size.x), y = half(p.y, box.min.y, box.size.y),
              z = half(p.z, box.min.z, box.size.z);
    return x < 0 || y < 0 || z < 0 ? -1 : x * 4 + y * 2 + z;
}

} // namespace Potree
