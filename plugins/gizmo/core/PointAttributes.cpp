/*
 * Defines the known kinds of point data and the lookups over a cloud's ordered list of them, by
 * name, by position and by byte offset.
 */
#include "PointAttributes.h"

#include "PotreeTypes.h"


namespace Potree {

// The last number is the bytes of the whole attribute for one point, not of one element. Ordinals
// must stay distinct, since equality compares nothing else.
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
    // A new kind has to be entered here as well, or its name is rejected.
    for (const PointAttribute* a : {&POSITION_CARTESIAN, &POSITION_GEOCENTRIC, &COLOR_PACKED, &INTENSITY,
                                    &CLASSIFICATION, &NORMAL_SPHEREMAPPED, &NORMAL_OCT16, &NORMAL, &USINGFLAGS})
        if (a->name == name)
            return *a;
    throw PotreeException("Invalid PointAttribute name: '" + name + "'");
}

int PointAttributeList::bytesBefore(int k) const
{
    // For sizes 12, 4 and 2, a k of 2 gives 16; a k past the end gives the full 18.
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

} // namespace Potree
