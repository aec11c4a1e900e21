// Features: a geometry in a spatial reference with an id, attributes, an
// optional style of its own and the way its lines run between geographic
// points (great circle or rhumb line).
#pragma once

#include <earth/Export.h>
#include <earth/GeoData.h>
#include <earth/GeoMath.h>
#include <earth/Geometry.h>
#include <earth/Optional.h>
#include <earth/Style.h>

#include <osg/BoundingSphere>
#include <osg/Referenced>
#include <osg/ref_ptr>

#include <map>
#include <string>
#include <vector>

namespace earth {
namespace Features {

typedef long FeatureID;

enum AttributeType { ATTRTYPE_UNSPECIFIED, ATTRTYPE_STRING, ATTRTYPE_INT, ATTRTYPE_DOUBLE, ATTRTYPE_BOOL };

struct EARTH_EXPORT AttributeValue
{
    AttributeType type = ATTRTYPE_UNSPECIFIED;
    std::string stringValue;
    double doubleValue = 0.0;
    long long intValue = 0;
    bool boolValue = false;
    // The value as text (numbers in the C locale).
    std::string getString() const;
    double getDouble(double fallback = 0.0) const;
    long long getInt(long long fallback = 0) const;
    bool getBool(bool fallback = false) const;
};

typedef std::map<std::string, AttributeValue> AttributeTable;

class EARTH_EXPORT Feature : public osg::Referenced
{
public:
    Feature(Symbology::Geometry* geom, const SpatialReference* srs,
            const Symbology::Style& style = Symbology::Style(), FeatureID fid = 0);
    // A deep copy (geometry and style copied, attributes too).
    Feature(const Feature& rhs);

    FeatureID getFID() const { return _fid; }
    void setFID(FeatureID fid) { _fid = fid; }

    Symbology::Geometry* getGeometry() { return _geom.get(); }
    const Symbology::Geometry* getGeometry() const { return _geom.get(); }
    void setGeometry(Symbology::Geometry* geom) { _geom = geom; }

    const SpatialReference* getSRS() const { return _srs.get(); }
    void setSRS(const SpatialReference* srs) { _srs = srs; }

    // The feature's own style (unset: the node's or the layer's rules).
    optional<Symbology::Style>& style() { return _style; }
    const optional<Symbology::Style>& style() const { return _style; }

    // How lines run between geographic points (unset: great circle).
    optional<GeoInterpolation>& geoInterp() { return _geoInterp; }
    const optional<GeoInterpolation>& geoInterp() const { return _geoInterp; }

    void set(const std::string& name, const std::string& value);
    void set(const std::string& name, const char* value) { set(name, std::string(value)); }
    void set(const std::string& name, double value);
    void set(const std::string& name, int value) { set(name, static_cast<long long>(value)); }
    void set(const std::string& name, long long value);
    void set(const std::string& name, bool value);
    bool hasAttr(const std::string& name) const { return _attrs.count(name) > 0; }
    std::string getString(const std::string& name) const;
    double getDouble(const std::string& name, double fallback = 0.0) const;
    long long getInt(const std::string& name, long long fallback = 0) const;
    bool getBool(const std::string& name, bool fallback = false) const;
    const AttributeTable& getAttrs() const { return _attrs; }

    // The geometry's bounding rectangle in the feature's system (invalid
    // without geometry or system).
    GeoExtent getExtent() const;
    // A sphere around the geometry in world (geocentric) coordinates.
    bool getWorldBound(osg::BoundingSphered& out) const;
    // Moves the geometry into another system; false (nothing changed) when
    // a point does not transform.
    bool transform(const SpatialReference* toSRS);

protected:
    ~Feature() override = default;

private:
    AttributeValue& reset(const std::string& name, AttributeType type);

    FeatureID _fid;
    osg::ref_ptr<Symbology::Geometry> _geom;
    osg::ref_ptr<const SpatialReference> _srs;
    optional<Symbology::Style> _style;
    optional<GeoInterpolation> _geoInterp{GEOINTERP_GREAT_CIRCLE};
    AttributeTable _attrs;
};

typedef std::vector<osg::ref_ptr<Feature>> FeatureList;

// The points of a line (closed: back to the first point) with points added
// between each pair: `parts` pieces per segment (0 or 1: none), and at most
// `maxSegmentMetres` apart (0: no limit). In a geographic system the new
// points follow the great circle or the rhumb line (heights linear); in
// others they lie on the straight segment.
EARTH_EXPORT void tessellateLine(const std::vector<osg::Vec3d>& points, bool closed, const SpatialReference* srs,
                                 GeoInterpolation interp, unsigned parts, double maxSegmentMetres,
                                 std::vector<osg::Vec3d>& out);

} // namespace Features
} // namespace earth
