// The sweep checked by geometry: every vertex at the section's distance from
// the path, normals unit and outward, faces wound outward, texture
// coordinates running along the path, no twist at bends, nothing NaN.

#include <lofting/Loft.h>
#include <lofting/Sweep.h>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/PrimitiveSet>
#include <osgDB/ReadFile>
#include <osgDB/WriteFile>

#include <testsupport.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using lofting::SweepMesh;

std::vector<osg::Vec3d> circle(double r, int stepDeg)
{
    std::vector<osg::Vec3d> out;
    for (int a = 0; a <= 360; a += stepDeg) {
        const float rad = float(a) * float(osg::PI / 180.0);
        out.emplace_back(std::cos(rad) * r, std::sin(rad) * r, 0);
    }
    return out;
}

// Closed rectangle, w along x and h along y; clockwise when cw.
std::vector<osg::Vec3d> rectangle(double w, double h, bool cw = false)
{
    std::vector<osg::Vec3d> out{{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}};
    if (cw)
        std::reverse(out.begin(), out.end());
    out.push_back(out.front());
    return out;
}

double distanceToLine(const osg::Vec3d& v, const osg::Vec3d& a, const osg::Vec3d& b)
{
    osg::Vec3d d = b - a;
    d.normalize();
    const osg::Vec3d w = v - a;
    return (w - d * (w * d)).length();
}

osg::Vec3d footOnLine(const osg::Vec3d& v, const osg::Vec3d& a, const osg::Vec3d& b)
{
    osg::Vec3d d = b - a;
    d.normalize();
    return a + d * ((v - a) * d);
}

bool finite(const osg::Vec3f& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// The segments (as index pairs into the path) a ring at path index k meets.
std::vector<std::pair<unsigned, unsigned>> segmentsAt(const std::vector<osg::Vec3d>& path, unsigned k)
{
    auto next = [&](unsigned i, int step) -> int {
        for (int j = int(i) + step; j >= 0 && j < int(path.size()); j += step)
            if ((path[j] - path[i]).length() > 1e-9)
                return j;
        return -1;
    };
    std::vector<std::pair<unsigned, unsigned>> out;
    if (int p = next(k, -1); p >= 0)
        out.emplace_back(unsigned(p), k);
    if (int n = next(k, +1); n >= 0)
        out.emplace_back(k, unsigned(n));
    return out;
}

// Cosine of the bend between the two segments a ring meets.
double bendCos(const std::vector<osg::Vec3d>& path, const std::vector<std::pair<unsigned, unsigned>>& segs)
{
    osg::Vec3d in = path[segs[0].second] - path[segs[0].first], out = path[segs[1].second] - path[segs[1].first];
    in.normalize();
    out.normalize();
    return in * out;
}

// Every property the sweep promises, for a section of radius r (a circle) or
// for any convex section round the path (r < 0: distances not checked).
void checkMesh(const std::string& name, const std::vector<osg::Vec3d>& path, const SweepMesh& mesh, double r,
               size_t expectRings)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(mesh.ringPathIndex.size(), expectRings);
    ASSERT_EQ(mesh.vertices.size(), mesh.ringSize * expectRings);
    ASSERT_EQ(mesh.normals.size(), mesh.vertices.size());
    ASSERT_EQ(mesh.texCoords.size(), mesh.vertices.size());
    ASSERT_EQ(mesh.strips.size(), expectRings - 1);

    const unsigned rs = mesh.ringSize;
    float lastT = -1;
    for (unsigned ring = 0; ring < expectRings; ++ring) {
        const unsigned k = mesh.ringPathIndex[ring];
        const auto segs = segmentsAt(path, k);
        ASSERT_FALSE(segs.empty());
        const float t = mesh.texCoords[ring * rs].y();
        EXPECT_GE(t, lastT) << "ring " << ring;
        lastT = t;
        float lastS = -1;
        for (unsigned j = 0; j < rs; ++j) {
            const unsigned i = ring * rs + j;
            const osg::Vec3d v = mesh.vertices[i];
            const osg::Vec3d n = mesh.normals[i];
            ASSERT_TRUE(finite(mesh.vertices[i]) && finite(mesh.normals[i])) << "vertex " << i;
            ASSERT_TRUE(std::isfinite(mesh.texCoords[i].x()) && std::isfinite(mesh.texCoords[i].y()));
            EXPECT_NEAR(n.length(), 1.0, 1e-5) << "vertex " << i;
            EXPECT_FLOAT_EQ(mesh.texCoords[i].y(), t) << "vertex " << i;
            EXPECT_GE(mesh.texCoords[i].x(), lastS) << "vertex " << i;
            lastS = mesh.texCoords[i].x();
            // A ring sits on its path point, across the segments it meets:
            // at an end, in the plane across its segment; at a bend it is
            // mitred, at distance r from both lines; at a bend too sharp to
            // mitre it is part of a round joint, at distance r from the point.
            const osg::Vec3d P = path[k];
            // Vertices are single precision: allow for their rounding.
            const double tol = 1e-5 + 3e-7 * P.length();
            if (segs.size() == 1) {
                osg::Vec3d d = path[segs[0].second] - path[segs[0].first];
                d.normalize();
                EXPECT_NEAR((v - P) * d, 0.0, tol) << "vertex " << i;
            }
            if (segs.size() == 1 || bendCos(path, segs) >= -0.5) {
                for (const auto& [a, b] : segs) {
                    if (r > 0)
                        EXPECT_NEAR(distanceToLine(v, path[a], path[b]), r, tol)
                            << "vertex " << i;
                    EXPECT_GT(n * (v - footOnLine(v, path[a], path[b])), 0.0) << "vertex " << i;
                }
            } else {
                if (r > 0)
                    EXPECT_NEAR((v - P).length(), r, tol) << "vertex " << i;
                EXPECT_GT(n * (v - P), 0.0) << "vertex " << i;
            }
        }
        EXPECT_FLOAT_EQ(mesh.texCoords[ring * rs].x(), 0.0f);
        EXPECT_FLOAT_EQ(mesh.texCoords[ring * rs + rs - 1].x(), 1.0f);
    }
    EXPECT_FLOAT_EQ(mesh.texCoords.front().y(), 0.0f);
    EXPECT_FLOAT_EQ(mesh.texCoords.back().y(), 1.0f);

    // Winding: each quad (v0, v1, v3, v2) of a strip faces the way its
    // vertex normals point.
    int faces = 0;
    for (size_t si = 0; si < mesh.strips.size(); ++si) {
        const auto& strip = mesh.strips[si];
        ASSERT_EQ(strip.size(), 2 * rs);
        if (mesh.ringPathIndex[si] == mesh.ringPathIndex[si + 1])
            continue; // a round joint, whose inner half folds inside
        for (size_t q = 0; q + 3 < strip.size(); q += 2) {
            const osg::Vec3d v0 = mesh.vertices[strip[q]], v1 = mesh.vertices[strip[q + 1]],
                             v2 = mesh.vertices[strip[q + 2]], v3 = mesh.vertices[strip[q + 3]];
            osg::Vec3d face = (v1 - v0) ^ (v3 - v0);
            if (face.length() < 1e-9)
                face = (v3 - v0) ^ (v2 - v0);
            if (face.length() < 1e-9)
                continue; // a doubled crease vertex: no area
            const osg::Vec3d n = osg::Vec3d(mesh.normals[strip[q]]) + osg::Vec3d(mesh.normals[strip[q + 1]]) +
                                 osg::Vec3d(mesh.normals[strip[q + 2]]) + osg::Vec3d(mesh.normals[strip[q + 3]]);
            EXPECT_GT(face * n, 0.0) << "quad " << q / 2;
            ++faces;
        }
    }
    EXPECT_GT(faces, 0);
}

// Largest angle between a vertex's normal and the same section vertex's
// normal one ring on: a flipped frame shows as a half turn.
double largestTwist(const SweepMesh& mesh)
{
    double worst = 0;
    for (size_t ring = 0; ring + 1 < mesh.ringPathIndex.size(); ++ring)
        for (unsigned j = 0; j < mesh.ringSize; ++j) {
            const osg::Vec3d a = mesh.normals[ring * mesh.ringSize + j];
            const osg::Vec3d b = mesh.normals[(ring + 1) * mesh.ringSize + j];
            worst = std::max(worst, std::acos(std::clamp(a * b, -1.0, 1.0)));
        }
    return osg::RadiansToDegrees(worst);
}

TEST(Sweep, TubesAlongPathsKeepTheirRadiusEverywhere)
{
    struct Case
    {
        const char* name;
        std::vector<osg::Vec3d> path;
        size_t rings;
        double maxTurnDeg; // largest bend of the path
    };
    const std::vector<Case> cases = {
        {"straight along y", {{0, 0, 0}, {0, 7.5, 0}}, 2, 0},
        {"straight down z", {{1, 2, 3}, {1, 2, -4}}, 2, 0},
        {"straight, far from the origin", {{1000, -2000, 30}, {1012, -1995, 31}}, 2, 0},
        {"repeated points", {{0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 4, 0}, {5, 4, 0}}, 3, 90},
        {"bent polyline", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 10, 10}, {0, 10, 15}, {-3, 4, 15}}, 6, 120},
        {"gentle bends", {{0, 0, 0}, {10, 1, 0}, {20, 3, 1}, {30, 6, 3}}, 4, 20},
        {"sharp return", {{0, 0, 0}, {10, 0, 0}, {0, 1, 0}}, 9, 31},
        {"straight back", {{0, 0, 0}, {0, 0, 5}, {0, 0, 1}}, 9, 31},
    };
    for (const double r : {0.5, 0.15}) {
        for (const Case& c : cases) {
            const SweepMesh mesh = lofting::sweep(c.path, circle(r, 10));
            checkMesh(c.name, c.path, mesh, r, c.rings);
            EXPECT_EQ(mesh.ringSize, 37u) << c.name; // 36 facets and the seam, no creases
            EXPECT_LE(largestTwist(mesh), c.maxTurnDeg + 1.0) << c.name;
        }
    }
}

TEST(Sweep, RepeatedOrBrokenPointsGiveNoNaN)
{
    const std::vector<osg::Vec3d> ring = circle(1.0, 60);
    const double nan = std::nan("");
    // Nothing to sweep: empty, not NaN.
    for (const auto& path : std::vector<std::vector<osg::Vec3d>>{
             {}, {{1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{nan, 0, 0}, {1, 0, 0}}})
        EXPECT_TRUE(lofting::sweep(path, ring).empty()) << path.size();
    EXPECT_TRUE(lofting::sweep({{0, 0, 0}, {0, 1, 0}}, {}).empty());
    EXPECT_TRUE(lofting::sweep({{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 0, 0}}).empty());

    // A NaN point and repeats in the path and the section are dropped.
    const std::vector<osg::Vec3d> path{{0, 0, 0}, {nan, 1, 1}, {0, 0, 0}, {0, 0, 4}, {0, 0, 4}};
    std::vector<osg::Vec3d> section = ring;
    section.insert(section.begin() + 2, section[2]);
    const SweepMesh mesh = lofting::sweep(path, section);
    checkMesh("with repeats", path, mesh, 1.0, 2);
    EXPECT_EQ(mesh.ringSize, 7u);
}

// SegmentSweep gives a straight segment's vertices and normals bit for bit
// as sweepPrepared does (the pipe tubes rely on it), and refuses the segments
// sweepPrepared makes nothing of.
TEST(Sweep, SegmentSweepIsSweepPreparedOfTwoPoints)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    std::vector<lofting::SweepSection> sections;
    for (const int step : {10, 20, 60})
        sections.emplace_back(circle(1.0, step));
    sections.emplace_back(rectangle(3, 4, true));
    std::vector<std::pair<osg::Vec3d, osg::Vec3d>> segments = {
        {{0, 0, 0}, {0, 0, 5}},      {{0, 0, 0}, {0, 0, -5}},   {{0, 0, 0}, {0, 7.5, 0}},
        {{1, 2, 3}, {1, 2, 3 + 1e-9}}, {{-2e6, 5e6, 3e6}, {-2e6 + 31.5, 5e6 - 12.25, 3e6 + 0.5}}};
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) % 20001 / 100.0 - 100.0; };
    for (int i = 0; i < 200; ++i)
        segments.push_back({osg::Vec3d(next(), next(), next()) * 1e4, osg::Vec3d(next(), next(), next())});
    for (const auto& [from, to] : segments) {
        lofting::SegmentSweep segment;
        ASSERT_TRUE(segment.set(from, to));
        for (const lofting::SweepSection& section : sections) {
            const SweepMesh mesh = lofting::sweepPrepared({from, to}, section);
            std::vector<osg::Vec3f> vertices, normals;
            segment.rings(section, vertices, normals);
            ASSERT_EQ(vertices.size(), mesh.vertices.size());
            ASSERT_EQ(normals.size(), mesh.normals.size());
            EXPECT_EQ(0, std::memcmp(vertices.data(), mesh.vertices.data(), vertices.size() * sizeof(osg::Vec3f)));
            EXPECT_EQ(0, std::memcmp(normals.data(), mesh.normals.data(), normals.size() * sizeof(osg::Vec3f)));
        }
    }
    for (const auto& [from, to] : std::vector<std::pair<osg::Vec3d, osg::Vec3d>>{
             {{1, 2, 3}, {1, 2, 3}}, {{nan, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, inf, 0}}, {{-1e308, 0, 0}, {1e308, 0, 0}}}) {
        EXPECT_TRUE(lofting::sweepPrepared({from, to}, sections[0]).empty());
        EXPECT_FALSE(lofting::SegmentSweep().set(from, to)) << to.x() << " " << to.y();
    }
}

TEST(Sweep, RectangleKeepsItsSidesAndFlatNormals)
{
    // The tunnel's case: path along +y, rectangle b along the section's x and
    // a along its y; x stays x, the section's y lies across (along z).
    const double a = 4, b = 3, len = 100;
    for (const bool cw : {false, true}) {
        const std::vector<osg::Vec3d> path{{0, 0, 0}, {0, len, 0}};
        const SweepMesh mesh = lofting::sweep(path, rectangle(b, a, cw));
        checkMesh(cw ? "clockwise" : "anticlockwise", path, mesh, -1, 2);
        EXPECT_EQ(mesh.ringSize, 8u); // three corners doubled, the fourth split by the seam
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            const osg::Vec3f v = mesh.vertices[i], n = mesh.normals[i];
            EXPECT_FLOAT_EQ(std::abs(v.x()), b / 2) << i;
            EXPECT_FLOAT_EQ(std::abs(v.z()), a / 2) << i;
            EXPECT_LT(std::min(std::abs(v.y()), std::abs(v.y() - float(len))), 1e-5) << i;
            // A side's normal is the side's own: ±x or ±z, at the side it faces.
            const bool alongX = std::abs(n.x()) > 0.999f, alongZ = std::abs(n.z()) > 0.999f;
            EXPECT_TRUE(alongX != alongZ) << i;
            EXPECT_GT(alongX ? n.x() * v.x() : n.z() * v.z(), 0.0f) << i;
        }
    }
}

TEST(Loft, CurvesMakeAGeometryOfQuadStrips)
{
    // The pipe segment: a 37-point ring of radius 0.15 swept from the origin
    // to (0, len, 0), the colour set before the build is kept.
    osg::ref_ptr<osg::Vec3Array> ring = new osg::Vec3Array;
    for (const osg::Vec3d& p : circle(0.15, 10))
        ring->push_back(p);
    osg::ref_ptr<osgModeling::Curve> shape = new osgModeling::Curve;
    shape->setPath(ring.get());
    osg::ref_ptr<osgModeling::Curve> path = new osgModeling::Curve;
    path->addPathPoint(osg::Vec3(0, 0, 0));
    path->addPathPoint(osg::Vec3(0, 10, 0));

    osg::ref_ptr<osgModeling::Loft> loft = new osgModeling::Loft;
    loft->setProfile(path.get());
    loft->addShape(shape.get());
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back(osg::Vec4(1, 0, 0, 1));
    loft->setColorArray(colour.get(), osg::Array::BIND_OVERALL);
    loft->update(false);

    osg::Geometry* geometry = loft.get();
    ASSERT_EQ(geometry->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(geometry->getPrimitiveSet(0)->getMode(), GLenum(GL_QUAD_STRIP));
    EXPECT_EQ(geometry->getPrimitiveSet(0)->getNumIndices(), 74u);
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
    auto* normals = dynamic_cast<osg::Vec3Array*>(geometry->getNormalArray());
    auto* tex = dynamic_cast<osg::Vec2Array*>(geometry->getTexCoordArray(0));
    ASSERT_TRUE(vertices && normals && tex);
    EXPECT_EQ(vertices->size(), 74u);
    EXPECT_EQ(normals->getBinding(), osg::Array::BIND_PER_VERTEX);
    EXPECT_EQ(tex->size(), 74u);
    EXPECT_EQ(geometry->getColorArray(), colour.get());
    for (const osg::Vec3& v : *vertices) {
        EXPECT_NEAR(osg::Vec2(v.x(), v.z()).length(), 0.15, 1e-6);
        EXPECT_LT(std::min(std::abs(v.y()), std::abs(v.y() - 10.0f)), 1e-6);
    }
    const osg::BoundingBox box = geometry->getBoundingBox();
    EXPECT_NEAR(box.yMax(), 10.0, 1e-6);

    // Unchanged inputs: nothing rebuilt. A changed path: rebuilt.
    loft->update(false);
    EXPECT_EQ(geometry->getVertexArray(), vertices);
    path->addPathPoint(osg::Vec3(5, 10, 0));
    loft->update(false);
    EXPECT_NE(geometry->getVertexArray(), vertices);
    EXPECT_EQ(geometry->getNumPrimitiveSets(), 2u);
    EXPECT_NEAR(geometry->getBoundingBox().xMax(), 5.0, 1e-6);

    // A scene file keeps the surface: written and read back as a Loft with
    // the same arrays.
    {
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(loft.get());
        const std::string file = suitetest::freshDir("loftfile").toStdString() + "/tube.osgt";
        ASSERT_TRUE(osgDB::writeNodeFile(*geode, file));
        osg::ref_ptr<osg::Node> back = osgDB::readRefNodeFile(file);
        ASSERT_TRUE(back.valid() && back->asGeode() && back->asGeode()->getNumDrawables() == 1);
        auto* read = dynamic_cast<osgModeling::Loft*>(back->asGeode()->getDrawable(0));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->getVertexArray()->getNumElements(), geometry->getVertexArray()->getNumElements());
        EXPECT_EQ(read->getNumPrimitiveSets(), geometry->getNumPrimitiveSets());
    }

    // A path of one repeated point: an empty geometry, no NaN anywhere.
    osg::ref_ptr<osgModeling::Curve> still = new osgModeling::Curve;
    still->addPathPoint(osg::Vec3(2, 2, 2));
    still->addPathPoint(osg::Vec3(2, 2, 2));
    loft->setProfile(still.get());
    loft->update(false);
    EXPECT_EQ(geometry->getNumPrimitiveSets(), 0u);
    EXPECT_EQ(geometry->getVertexArray()->getNumElements(), 0u);
}

} // namespace
