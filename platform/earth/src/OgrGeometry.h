// Conversions between our geometry and OGR's (inside the library only).
#pragma once

#include <earth/Geometry.h>

#include <memory>

class OGRGeometry;

namespace earth {
namespace Symbology {
namespace ogr {

typedef std::unique_ptr<OGRGeometry, void (*)(OGRGeometry*)> OGRGeometryPtr;
OGRGeometryPtr ogrPtr(OGRGeometry* g);

// A ring becomes a closed line string; a polygon keeps its holes; heights
// are kept. Null for an unknown type.
OGRGeometry* toOGR(const Geometry* g);
// Points (multi-points too) become a point set, curves are linearised,
// collections become a MultiGeometry; null for empty or unknown input.
Geometry* fromOGR(const OGRGeometry* g);

} // namespace ogr
} // namespace Symbology
} // namespace earth
