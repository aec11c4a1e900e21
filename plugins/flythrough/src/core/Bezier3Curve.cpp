/*
 * Smooths path points into cubic Bezier segments and draws them as one line. Each constructor
 * fills m_points and then calls build(), which samples the curve through controlPolygon and
 * bernstein and hangs the line under a transform in m_display. That subgraph, not the curve node
 * itself, is what show() puts into the scene. computeCurvePoints() reads the shared points at each
 * call, so it follows later changes to them, while the drawn line does not.
 */
#include "Bezier3Curve.h"

#include <globe/CXViewer.h>

#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/MatrixTransform>

#include <cmath>
#include <fstream>
#include <ostream>

namespace CityLayout {

namespace {

double factorial(int n)
{
    static const double table[] = {1, 1, 2, 6, 24, 120, 720};
    if (n <= 6)
        return table[n];
    double f = table[6];
    for (int i = 7; i <= n; ++i)
        f *= i;
    return f;
}

// Weight of control point j (0 to 3) at t in 0..1. For j = 1, t = 0.5: 6 / (1 * 2) * 0.5 * 0.25 =
// 0.375.
double bernstein(int j, double t)
{
    const double a = j == 0 ? 1.0 : std::pow(t, j);
    const double b = j == 3 ? 1.0 : std::pow(1.0 - t, 3 - j);
    return factorial(3) / (factorial(j) * factorial(3 - j)) * a * b;
}

} // namespace

// The inner control points work out as p[i] + (next - prev) / 8 and next + (p[i] - after) / 8, so
// the two around a joint lie opposite each other and the curve passes it without a kink. For x =
// 0, 8, 16 the segments are 0 1 6 8, then 8 10 15 16, then the spur 16 17 16 16. Neighbours beyond
// the ends are replaced by the end point; a single point gives four copies of itself.
osg::ref_ptr<osg::Vec3dArray> controlPolygon(const osg::Vec3dArray& p)
{
    osg::ref_ptr<osg::Vec3dArray> c = new osg::Vec3dArray();
    const int n = static_cast<int>(p.size());
    for (int i = 0; i < n; ++i) {
        const osg::Vec3d& prev = i == 0 ? p[0] : p[i - 1];
        const osg::Vec3d& next = i == n - 1 ? p[i] : p[i + 1];
        const osg::Vec3d& after = i < n - 2 ? p[i + 2] : (i == n - 2 ? p[i + 1] : p[i]);
        const osg::Vec3d m = (p[i] + next) / 2.0;
        const osg::Vec3d mPrev = (prev + p[i]) / 2.0;
        const osg::Vec3d mNext = (next + after) / 2.0;
        c->push_back(p[i]);
        c->push_back(p[i] + (m - mPrev) / 4.0);
        c->push_back(next + (m - mNext) / 4.0);
        c->push_back(next);
    }
    return c;
}

Bezier3Curve::Bezier3Curve(osg::Vec3dArray* points, int samples)
    : Bezier3Curve(points, points && !points->empty() ? points->front() : osg::Vec3d(), samples)
{
}

Bezier3Curve::Bezier3Curve(osg::Vec3dArray* points, const osg::Vec3d& origin, int samples)
    : m_origin(origin), m_points(points ? points : new osg::Vec3dArray()), m_samples(samples)
{
    build();
}

Bezier3Curve::Bezier3Curve(const std::string& path) : m_points(new osg::Vec3dArray())
{
    std::ifstream in(path);
    in.imbue(std::locale::classic());
    if (in >> m_samples >> m_name) {
        osg::Vec3d p;
        // A triple of three zeros is skipped, not taken as a path point. m_origin stays (0, 0, 0)
        // in this constructor.
        while (in >> p.x() >> p.y() >> p.z())
            if (p != osg::Vec3d())
                m_points->push_back(p);
    }
    build();
}

Bezier3Curve::~Bezier3Curve() = default;

osg::ref_ptr<osg::Vec3dArray> Bezier3Curve::computeCurvePoints() const
{
    osg::ref_ptr<osg::Vec3dArray> out = new osg::Vec3dArray();
    if (m_samples < 2) { // one sample per segment has no step
        out->assign(m_points->begin(), m_points->end());
        return out;
    }
    const osg::ref_ptr<osg::Vec3dArray> c = controlPolygon(*m_points);
    // Written as s + 3 < size because size - 3 would wrap round for an empty array.
    for (size_t s = 0; s + 3 < c->size(); s += 4)
        for (int k = 0; k < m_samples; ++k) {
            // Runs from 0 to 1 with both ends included, which is why joints come twice: 3 path
            // points at 20 samples give 60 points.
            const double t = double(k) / double(m_samples - 1);
            osg::Vec3d q;
            for (int j = 0; j < 4; ++j)
                q += (*c)[s + j] * bernstein(j, t);
            out->push_back(q);
        }
    return out;
}

void Bezier3Curve::build()
{
    const osg::ref_ptr<osg::Vec3dArray> samples = computeCurvePoints();
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array();
    // Vertices are floats, whose step near 6,000,000 is 0.5; taking the origin off first keeps the
    // detail, and the double matrix of the transform puts it back.
    for (const osg::Vec3d& p : *samples)
        vertices->push_back(osg::Vec3(p - m_origin));

    osg::StateSet* own = getOrCreateStateSet();
    own->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    own->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    own->setAttribute(new osg::LineWidth(2.0f));

    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry();
    geometry->setVertexArray(vertices.get());
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array();
    colours->push_back(osg::Vec4(1, 1, 0, 1));
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(vertices->size())));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(geometry.get());
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform(osg::Matrixd::translate(m_origin));
    transform->addChild(geode.get());
    osg::StateSet* ss = transform->getOrCreateStateSet();
    ss->setAttributeAndModes(new osg::LineWidth(3.0f), osg::StateAttribute::ON);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    ss->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    // Bin 11 is drawn after the lower-numbered bins; with the depth test off the line then stays
    // visible over the terrain.
    ss->setRenderBinDetails(11, "DepthSortedBin", osg::StateSet::USE_RENDERBIN_DETAILS);
    m_display = transform;
}

// m_shown keeps the line from being added twice; asking for the present state changes nothing and
// still gives true. The scene holds its own reference to the line, so call show(false) before
// letting go of a shown curve.
bool Bezier3Curve::show(bool visible)
{
    osg::Group* scene = g_pCXviewer ? g_pCXviewer->getScene() : nullptr;
    if (!m_display.valid() || !scene)
        return false;
    if (visible && !m_shown) {
        scene->addChild(m_display.get());
        m_shown = true;
    } else if (!visible && m_shown) {
        scene->removeChild(m_display.get());
        m_shown = false;
    }
    return true;
}

int Bezier3Curve::write(std::ostream& out) const
{
    if (!m_points.valid())
        return 0;
    // Same order as the file constructor reads; the blank after each number keeps the triples
    // apart.
    out << m_samples << "\n" << m_name << "\n";
    for (const osg::Vec3d& p : *m_points)
        out << p.x() << " " << p.y() << " " << p.z() << " ";
    return 0;
}

} // namespace CityLayout
