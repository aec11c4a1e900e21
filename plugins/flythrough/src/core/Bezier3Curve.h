// The path curve: an ordered list of world points smoothed into one cubic
// Bezier segment per point (the last one a short spur that leaves the last
// point and turns back), sampled `samples` times per segment and drawn as
// a yellow line over the terrain. The points array is shared with the
// caller; the line is built once, at construction.
#pragma once

#include <osg/Array>
#include <osg/Geode>
#include <osg/ref_ptr>

#include <iosfwd>
#include <string>

namespace CityLayout {

class Bezier3Curve : public osg::Geode
{
public:
    // Origin: the first point (or (0, 0, 0) for an empty array).
    Bezier3Curve(osg::Vec3dArray* points, int samples);
    Bezier3Curve(osg::Vec3dArray* points, const osg::Vec3d& origin, int samples);
    // Reads the text form (samples, name, then x y z triples); a file that
    // cannot be read gives an empty path.
    explicit Bezier3Curve(const std::string& path);

    // The sampled curve in world coordinates, a new array: `samples` points
    // per path point; joints appear twice. Fewer than 2 samples give the
    // path points themselves.
    osg::ref_ptr<osg::Vec3dArray> computeCurvePoints() const;

    // Adds the line to the viewer's scene group (true) or takes it out;
    // false when there is no line or no scene group.
    bool show(bool visible);
    bool shown() const { return m_shown; }
    // Writes samples, name and points (six significant digits); 0.
    int write(std::ostream& out) const;

    osg::Vec3dArray* points() const { return m_points.get(); }
    const osg::Vec3d& origin() const { return m_origin; }
    int samples() const { return m_samples; }
    // The stored path the curve shows ("未命名" until a tool names it).
    const std::string& pathName() const { return m_name; }
    void setPathName(const std::string& name) { m_name = name; }
    osg::Node* display() const { return m_display.get(); }

protected:
    ~Bezier3Curve() override;

private:
    void build();

    osg::Vec3d m_origin;
    osg::ref_ptr<osg::Vec3dArray> m_points;
    int m_samples = 20;
    std::string m_name = "未命名";
    osg::ref_ptr<osg::Node> m_display;
    bool m_shown = false;
};

// The control points of the curve (four per path point), for tests.
osg::ref_ptr<osg::Vec3dArray> controlPolygon(const osg::Vec3dArray& points);

} // namespace CityLayout
