// Vector geometry of features: point sets, line strings, rings, polygons
// with holes and collections, each a list of points (x, y, z) in the
// feature's spatial reference. Buffering and intersection tests run on GEOS
// through OGR, in the plane of the coordinates (project geographic data
// first, as a buffer in degrees means little).
#pragma once

#include <earth/Export.h>

#include <osg/Array>
#include <osg/BoundingBox>
#include <osg/MixinVector>
#include <osg/Referenced>
#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace earth {
namespace Symbology {

// A rectangle (x and y; z is carried along) that may be empty.
class EARTH_EXPORT Bounds : public osg::BoundingBoxImpl<osg::Vec3d>
{
public:
    Bounds() = default;
    Bounds(double xmin, double ymin, double xmax, double ymax);
    // True when xmin <= xmax and ymin <= ymax.
    bool isValid() const { return xMin() <= xMax() && yMin() <= yMax(); }
    double width() const { return xMax() - xMin(); }
    double height() const { return yMax() - yMin(); }
    osg::Vec2d center2d() const { return osg::Vec2d((xMin() + xMax()) / 2, (yMin() + yMax()) / 2); }
    bool contains(double x, double y) const;
    bool intersects2d(const Bounds& rhs) const;
};

// How Geometry::buffer shapes its outline. Only round caps and joins are
// drawn (what OGR offers); other styles make buffer() fail with a log line.
struct EARTH_EXPORT BufferParameters
{
    enum CapStyle { CAP_DEFAULT, CAP_SQUARE, CAP_ROUND, CAP_FLAT };
    enum JoinStyle { JOIN_ROUND, JOIN_MITRE, JOIN_BEVEL };
    BufferParameters(CapStyle capStyle = CAP_DEFAULT, JoinStyle joinStyle = JOIN_ROUND, int cornerSegs = 0,
                     bool singleSided = false, bool leftSide = false)
        : _capStyle(capStyle), _joinStyle(joinStyle), _cornerSegs(cornerSegs), _singleSided(singleSided),
          _leftSide(leftSide)
    {
    }
    CapStyle _capStyle;
    JoinStyle _joinStyle;
    int _cornerSegs; // segments per quarter circle; 0 gives GEOS's default of 8
    bool _singleSided;
    bool _leftSide;
};

class EARTH_EXPORT Geometry : public osg::Referenced, public osg::MixinVector<osg::Vec3d>
{
public:
    enum Type { TYPE_UNKNOWN, TYPE_POINTSET, TYPE_LINESTRING, TYPE_RING, TYPE_POLYGON, TYPE_MULTI };
    enum Orientation { ORIENTATION_CCW, ORIENTATION_CW, ORIENTATION_DEGENERATE };

    static std::string toString(Type t);
    // A new geometry of a type holding a copy of the points (null for
    // TYPE_UNKNOWN and TYPE_MULTI).
    static Geometry* create(Type type, const osg::Vec3dArray* toCopy);

    virtual Type getType() const = 0;
    virtual Type getComponentType() const { return getType(); }
    virtual Geometry* clone() const = 0;
    // A copy of the points as another type (null as for create()).
    Geometry* cloneAs(Type newType) const;

    // Points of every part (holes and components too).
    virtual int getTotalPointCount() const { return static_cast<int>(size()); }
    virtual unsigned getNumComponents() const { return 1; }
    virtual unsigned getNumGeometries() const { return 1; }
    virtual Bounds getBounds() const;
    // Enough points for the type: 1 for a point set, 2 for a line, 3 for a
    // ring or a polygon's outer ring; every component of a collection.
    virtual bool isValid() const;
    // Every point of every part, in order (outer ring, then holes;
    // components in order).
    osg::Vec3dArray* createVec3dArray() const;
    osg::Vec3Array* createVec3fArray() const;
    // Planar length of the lines (rings include their closing edge).
    virtual double getLength() const;

    virtual Orientation getOrientation() const;
    virtual void rewind(Orientation orientation);
    // Drops consecutive repeated points.
    void removeDuplicates();

    // The area within distance of this geometry (in its own units), as a
    // polygon or a collection of polygons. False, output untouched, when
    // GEOS cannot buffer it or the parameters ask for other than round caps
    // and joins.
    bool buffer(double distance, osg::ref_ptr<Geometry>& output,
                const BufferParameters& bp = BufferParameters()) const;
    // Whether the two geometries share any point (planar, GEOS).
    bool intersects(const Geometry* other) const;
    // The part of this geometry inside a rectangle (planar, GEOS); false,
    // output untouched, when nothing of it lies inside.
    bool crop(const Bounds& bounds, osg::ref_ptr<Geometry>& output) const;

protected:
    Geometry() = default;
    explicit Geometry(int capacity) { reserve(capacity); }
    Geometry(const Geometry& rhs) : osg::Referenced(), osg::MixinVector<osg::Vec3d>(rhs) {}
    explicit Geometry(const osg::Vec3dArray* toCopy);
    ~Geometry() override = default;
};

class EARTH_EXPORT PointSet : public Geometry
{
public:
    PointSet(int capacity = 0) : Geometry(capacity) {}
    PointSet(const PointSet& rhs) = default;
    explicit PointSet(const osg::Vec3dArray* toCopy) : Geometry(toCopy) {}
    Type getType() const override { return TYPE_POINTSET; }
    Geometry* clone() const override { return new PointSet(*this); }
    double getLength() const override { return 0.0; }
};

class EARTH_EXPORT LineString : public Geometry
{
public:
    LineString(int capacity = 0) : Geometry(capacity) {}
    LineString(const LineString& rhs) = default;
    explicit LineString(const osg::Vec3dArray* toCopy) : Geometry(toCopy) {}
    Type getType() const override { return TYPE_LINESTRING; }
    Geometry* clone() const override { return new LineString(*this); }
};

// A closed line; the closing edge is implied (the first point is not
// repeated at the end).
class EARTH_EXPORT Ring : public Geometry
{
public:
    Ring(int capacity = 0) : Geometry(capacity) {}
    Ring(const Ring& rhs) = default;
    explicit Ring(const osg::Vec3dArray* toCopy) : Geometry(toCopy) {}
    Type getType() const override { return TYPE_RING; }
    Geometry* clone() const override { return new Ring(*this); }
    double getLength() const override;
    // The signed area in the xy plane, positive when counter-clockwise.
    double getSignedArea2D() const;
    Orientation getOrientation() const override;
    // Inside (or on the edge of) the ring in the xy plane.
    bool contains2D(double x, double y) const;
    // Whether the last point repeats the first; open() drops such a point.
    bool isOpen() const;
    void open();
};

typedef std::vector<osg::ref_ptr<Ring>> RingCollection;

// An outer ring (the points of the polygon itself) with holes.
class EARTH_EXPORT Polygon : public Ring
{
public:
    Polygon(int capacity = 0) : Ring(capacity) {}
    Polygon(const Polygon& rhs);
    explicit Polygon(const osg::Vec3dArray* toCopy) : Ring(toCopy) {}
    Type getType() const override { return TYPE_POLYGON; }
    Geometry* clone() const override { return new Polygon(*this); }
    int getTotalPointCount() const override;
    bool isValid() const override;
    double getLength() const override;
    // Inside the outer ring and outside every hole.
    bool contains2D(double x, double y) const;
    void rewind(Orientation orientation) override;

    RingCollection& getHoles() { return _holes; }
    const RingCollection& getHoles() const { return _holes; }

private:
    RingCollection _holes;
};

typedef std::vector<osg::ref_ptr<Geometry>> GeometryCollection;

// A collection of geometries; its own point list stays empty.
class EARTH_EXPORT MultiGeometry : public Geometry
{
public:
    MultiGeometry() = default;
    MultiGeometry(const MultiGeometry& rhs);
    explicit MultiGeometry(const GeometryCollection& components) : _parts(components) {}
    Type getType() const override { return TYPE_MULTI; }
    // The type of the first component (TYPE_UNKNOWN when empty).
    Type getComponentType() const override;
    Geometry* clone() const override { return new MultiGeometry(*this); }
    int getTotalPointCount() const override;
    unsigned getNumComponents() const override { return static_cast<unsigned>(_parts.size()); }
    unsigned getNumGeometries() const override;
    Bounds getBounds() const override;
    bool isValid() const override;
    double getLength() const override;
    void rewind(Orientation orientation) override;

    GeometryCollection& getComponents() { return _parts; }
    const GeometryCollection& getComponents() const { return _parts; }
    void add(Geometry* geom)
    {
        if (geom)
            _parts.push_back(geom);
    }

private:
    GeometryCollection _parts;
};

// Walks the single parts of a geometry (collections opened up; with
// holes, a polygon's rings come after it as Ring parts).
class EARTH_EXPORT GeometryIterator
{
public:
    GeometryIterator(Geometry* geom, bool holes = true);
    bool hasMore() const { return _next < _parts.size(); }
    Geometry* next() { return hasMore() ? _parts[_next++] : nullptr; }

private:
    std::vector<Geometry*> _parts;
    size_t _next = 0;
};

// Well-known text, through OGR.
struct EARTH_EXPORT GeometryUtils
{
    // Null (and a log line) when the text is not WKT of a supported type.
    static Geometry* geometryFromWKT(const std::string& wkt);
    // Empty when the geometry is not valid.
    static std::string geometryToWKT(const Geometry* geometry);
};

} // namespace Symbology
} // namespace earth
