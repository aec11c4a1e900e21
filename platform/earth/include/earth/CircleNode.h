// A circle (or an arc, or a pie slice) of a radius around a geographic
// centre, drawn as a polygon in its style (fill, outline, altitude): the
// points lie on great circles from the centre. A radius in units that are
// not a length (pixels) is taken as metres.
#pragma once

#include <earth/AnnotationNode.h>
#include <earth/Units.h>

#include <memory>

namespace earth {
namespace Annotation {

namespace support {
class PlacedGeometry;
}

class EARTH_EXPORT CircleNode : public GeoPositionNode
{
public:
    CircleNode();
    CircleNode(const GeoPoint& center, const Distance& radius, const Symbology::Style& style,
               const Angle& arcStart = Angle(0.0, Units::DEGREES), const Angle& arcEnd = Angle(360.0, Units::DEGREES),
               bool pie = false);
    CircleNode(MapNode* mapNode, const GeoPoint& center, const Distance& radius, const Symbology::Style& style);

    void set(const GeoPoint& center, const Distance& radius, const Symbology::Style& style,
             const Angle& arcStart = Angle(0.0, Units::DEGREES), const Angle& arcEnd = Angle(360.0, Units::DEGREES),
             bool pie = false);

    const Distance& getRadius() const { return _radius; }
    void setRadius(const Distance& radius);
    unsigned getNumSegments() const { return _numSegments; }
    // 0: as many as the radius needs.
    void setNumSegments(unsigned n);
    const Angle& getArcStart() const { return _arcStart; }
    void setArcStart(const Angle& a);
    const Angle& getArcEnd() const { return _arcEnd; }
    void setArcEnd(const Angle& a);
    bool getPie() const { return _pie; }
    void setPie(bool pie);

    void setPosition(const GeoPoint& center) override;

    // The outline points (degrees), as last built.
    const std::vector<osg::Vec3d>& getOutline() const { return _outline; }

    const char* className() const override { return "CircleNode"; }

protected:
    ~CircleNode() override;
    void onTerrainChanged() override;
    void rebuild() override;

private:

    Distance _radius{0.0};
    Angle _arcStart{0.0}, _arcEnd{360.0};
    bool _pie = false;
    unsigned _numSegments = 0;
    std::vector<osg::Vec3d> _outline;
    Symbology::Style _placedStyle; // the style the outline was built with
    std::unique_ptr<support::PlacedGeometry> _placed;
};

} // namespace Annotation
} // namespace earth
