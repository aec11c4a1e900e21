// The point record, the box and the error of the octree point store (the
// octant arithmetic of boxes is in OctreeUtilities.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Potree {

struct Vector3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

struct Point
{
    Vector3 position;
    Vector3 geocentric;        // offset from the node's first point, earth-centred
    uint8_t color[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    uint16_t intensity = 0;
    uint8_t classification = 0;
    uint8_t returnNumber = 0;
    uint8_t numberOfReturns = 0;
    uint16_t pointSourceID = 0;
    uint32_t flags = 0;
};

struct BoundingBox
{
    Vector3 min, max, size;

    BoundingBox() = default;
    BoundingBox(const Vector3& lo, const Vector3& hi)
        : min(lo), max(hi), size{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z} {}
    bool contains(const Vector3& p) const
    {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
};

class PotreeException : public std::runtime_error
{
public:
    explicit PotreeException(const std::string& message) : std::runtime_error(message) {}
};

} // namespace Potree
