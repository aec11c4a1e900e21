// The plot outlines and the measures against hand values and independent
// python3/numpy and geod references.
#include "MeasureMath.h"
#include "PlotMath.h"
#include "PlotShapes.h"

#include <earth/SpatialReference.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <cmath>
#include <sstream>

using namespace sketchpad;

namespace {

// Runs an outside program on `input` and reads its output as numbers. A program that fails to
// start or runs past 30 s fails the expectation but does not end the test; the list then comes
// back short or empty, so callers must check its size before indexing it.
std::vector<double> numbers(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    // geod and cs2cs read until their input ends; with the channel left open they would wait until
    // the timeout.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    std::istringstream in(p.readAllStandardOutput().toStdString());
    std::vector<double> out;
    // Reading stops at the first word that is not a number, so a Python traceback on the output
    // gives a short list, not wrong values.
    for (double v; in >> v;)
        out.push_back(v);
    return out;
}

// The snippets join their numbers with spaces, the form that numbers() splits again.
std::vector<double> python(const char* code)
{
    return numbers("/usr/bin/python3", {"-c", QString::fromUtf8(code)});
}

// Compares point by point, so order and starting point count as well as shape. The size assertion
// keeps the loop in range, but it leaves only this helper: the calling test goes on.
void expectNear(const Points2& got, const Points2& want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), tol) << "point " << i;
        EXPECT_NEAR(got[i].y(), want[i].y(), tol) << "point " << i;
    }
}

// Index of the first point of `outline` at or after `from` near p, or -1.
int find(const Points2& outline, const osg::Vec2d& p, int from, double tol)
{
    // The search includes `from` itself, so a caller that passes the last hit back in may match
    // the same point again.
    for (int i = from; i < int(outline.size()); ++i)
        if ((outline[i] - p).length() < tol)
            return i;
    return -1;
}

} // namespace

// The expected heads start at x = 8, which is the length 10 over the ratio 5, so 2 behind the tip.
// The straight arrow has half-widths 1 (shaft) and 2 (head); the diagonal one narrows from 1 at
// the tail to 0.2, with a head of 0.6.
TEST(PlotShapes, TwoPointArrowsByHand)
{
    const Points2 p{{0, 0}, {10, 0}};
    expectNear(straightArrowOutline(p, 5), {{0, 1}, {8, 1}, {8, 2}, {10, 0}, {8, -2}, {8, -1}, {0, -1}}, 1e-5);
    expectNear(diagonalArrowOutline(p, 5), {{0, 1}, {8, 0.2}, {8, 0.6}, {10, 0}, {8, -0.6}, {8, -0.2}, {0, -1}},
               1e-5);
}

TEST(PlotShapes, PathArrowsPassTheirCorners)
{
    // Two legs of 10 make a length of 20, so the heads start 20 / 5 = 4 below the tip, at y = 6.
    // Only the corners are listed; the curve samples between them are left free.
    const Points2 p{{0, 0}, {10, 0}, {10, 10}};
    struct Case
    {
        Points2 outline;
        Points2 inOrder;
    } cases[] = {
        {straightArrowOutline(p, 5), {{0, 2}, {4, 2}, {8, 6}, {6, 6}, {10, 10}, {14, 6}, {12, 6}, {6, -2}, {0, -2}}},
        {diagonalArrowOutline(p, 5), {{9.6, 6}, {8.8, 6}, {10, 10}, {11.2, 6}, {10.4, 6}}},
    };
    for (const Case& c : cases) {
        int at = 0;
        for (const osg::Vec2d& q : c.inOrder) {
            // Each search starts at the last hit, so the corners must appear in the listed order
            // and not just somewhere in the outline.
            at = find(c.outline, q, at, 1e-4);
            ASSERT_GE(at, 0) << q.x() << "," << q.y();
        }
        // A NaN compares false in find() and would be passed over there without a failure, hence
        // this check of its own.
        for (const osg::Vec2d& q : c.outline)
            ASSERT_TRUE(std::isfinite(q.x()) && std::isfinite(q.y()));
    }
}

TEST(PlotShapes, DoubleArrowIsSymmetric)
{
    // The base (0,0)-(4,0) and the two tips at x = 5 and x = -1 mirror each other about x = 2, so
    // every outline point (x, y) needs a partner at (4 - x, y).
    const Points2 outline = doubleArrowOutline({{0, 0}, {4, 0}, {5, 6}, {-1, 6}});
    ASSERT_EQ(outline.size(), 93u);
    // Partners lie on the opposite side of the outline, so each search starts again from index 0.
    for (const osg::Vec2d& q : outline)
        EXPECT_GE(find(outline, osg::Vec2d(4 - q.x(), q.y()), 0, 1e-4), 0) << q.x() << "," << q.y();
}

TEST(PlotShapes, SectorTrackMatchesNumpyRotation)
{
    // The first line is the track itself, 8 points and so 7 legs; two barbs for each leg make 1 +
    // 14 = 15 lines.
    const Lines2 lines = sectorTrack({{110, 30}, {111, 30}});
    ASSERT_EQ(lines.size(), 15u);
    const std::vector<double> ref = python(
        "import numpy as np\n"
        "c=np.array([110.,30.]); r=1.0\n"
        "pts=[c]+[c+r*np.array([np.cos(np.radians(a)),np.sin(np.radians(a))]) for a in (0,-60,120,60,240,180)]+[c]\n"
        "print(' '.join('%.9f %.9f'%tuple(p) for p in pts))\n");
    // Eight points of two coordinates: the centre, six points on the circle and the centre again.
    ASSERT_EQ(ref.size(), 16u);
    Points2 want;
    for (size_t i = 0; i < ref.size(); i += 2)
        want.emplace_back(ref[i], ref[i + 1]);
    expectNear(lines[0], want, 1e-5);
    // The first leg's barbs start at its end and lie 30 degrees to either side of the way back.
    // They are a tenth of the leg: hypot(0.0866, 0.05) = 0.1 for a leg of 1, and so 0.2 for a
    // diameter of 2.
    expectNear(lines[1], {{111, 30}, {110.9134, 29.95}}, 1e-4);
    expectNear(lines[2], {{111, 30}, {110.9134, 30.05}}, 1e-4);
    EXPECT_NEAR((lines[5][1] - lines[5][0]).length(), 0.2, 1e-5);  // a diameter's barb
}

TEST(PlotShapes, ParallelTrackByHand)
{
    // The third point gives only the height of the return leg and the fourth only its length:
    // (112.5, 31) becomes (112, 31) and (110.3, 31.2) becomes (110.3, 31). Three legs with two
    // barbs each, plus the track, make 7 lines.
    const Lines2 lines = parallelTrack({{110, 30}, {112, 30}, {112.5, 31}, {110.3, 31.2}});
    ASSERT_EQ(lines.size(), 7u);
    expectNear(lines[0], {{110, 30}, {112, 30}, {112, 31}, {110.3, 31}}, 1e-6);
    // The barb here is a fifteenth of the first leg's length of 2.
    EXPECT_NEAR((lines[1][1] - lines[1][0]).length(), 2.0 / 15, 1e-5);
    // Two points fix no spacing between the legs, so there is no track yet.
    EXPECT_TRUE(parallelTrack({{110, 30}, {112, 30}}).empty());
}

TEST(PlotShapes, LuneArcMatchesNumpy)
{
    // The three points lie on the circle of radius 1 about (111, 30). The arc is sampled every 0.1
    // radian; 31 steps reach 3.1, the last one below pi, and the two end points are added as they
    // are: 1 + 31 + 1 = 33.
    const std::vector<double> ref = python(
        "import numpy as np\n"
        "a=np.arange(1,32)*0.1\n"
        "print(' '.join('%.9f %.9f'%(111+np.cos(t),30+np.sin(t)) for t in a))\n");
    ASSERT_EQ(ref.size(), 62u);
    Points2 want{{112, 30}};
    for (size_t i = 0; i < ref.size(); i += 2)
        want.emplace_back(ref[i], ref[i + 1]);
    want.emplace_back(110, 30);
    expectNear(luneOutline({{110, 30}, {112, 30}, {111, 31}}), want, 1e-5);

    // With the third point below the chord the arc must bulge downwards: sample 16 is at 1.6
    // radians, close to the quarter turn, where y is about 29.0004.
    const Points2 lower = luneOutline({{110, 30}, {112, 30}, {111, 29}});
    ASSERT_EQ(lower.size(), 33u);
    EXPECT_LT(lower[16].y(), 29.01);
    // This tiny outline must come back as its three points, the third one set between the ends,
    // with no arc samples.
    const Points2 flat = luneOutline({{110, 30}, {110.001, 30.001}, {110.0005, 30}});
    expectNear(flat, {{110, 30}, {110.0005, 30}, {110.001, 30.001}}, 1e-12);
}

TEST(PlotShapes, GatherAreaPassesItsAnchors)
{
    // The anchors are checked in order along the outline, with the curve samples between them left
    // free. They are symmetric about x = 110.5, and the outline must end exactly on its first
    // point.
    const Points2 outline = gatherOutline({{110, 30}, {111, 30}});
    int at = 0;
    for (const osg::Vec2d& q : Points2{{110, 30}, {110.0722, 30.125}, {110.5, 30}, {110.9278, 30.125}, {111, 30},
                                       {110.5, 29.5}}) {
        at = find(outline, q, at, 1e-4);
        ASSERT_GE(at, 0) << q.x() << "," << q.y();
    }
    EXPECT_EQ(outline.back(), osg::Vec2d(110, 30));
}

TEST(PlotMath, RepeatsAreDropped)
{
    // Only neighbours are merged: the last (1, 1) equals the first but follows (2, 2), so it
    // stays. The tolerance of 0 asks for exact equality.
    expectNear(withoutRepeats({{1, 1}, {1, 1}, {2, 2}, {2, 2}, {1, 1}}), {{1, 1}, {2, 2}, {1, 1}}, 0);
}

TEST(Measures, GroundLengthMatchesRhumbAndGeod)
{
    // The heights 5, 0 and 80 differ on purpose: the references know only longitude and latitude,
    // so any height that entered the length would show. The first leg runs along a parallel, where
    // dq is 0 and the Python code takes cos(latitude) instead of 0 / 0.
    const std::vector<osg::Vec3d> path{{110, 30, 5}, {110.01, 30, 0}, {110.01, 30.01, 80}};
    const std::vector<double> rhumb = python(
        "import math\n"
        "R=6378137.0\n"
        "def rh(l1,p1,l2,p2):\n"
        "  p1,p2,dl=math.radians(p1),math.radians(p2),math.radians(l2-l1)\n"
        "  dp=p2-p1; dq=math.log(math.tan(math.pi/4+p2/2)/math.tan(math.pi/4+p1/2))\n"
        "  q=dp/dq if abs(dq)>1e-12 else math.cos(p1)\n"
        "  return R*math.hypot(dp,q*dl)\n"
        "print('%.9f %.9f'%(rh(110,30,110.01,30), rh(110.01,30,110.01,30.01)))\n");
    ASSERT_EQ(rhumb.size(), 2u);
    // Along a meridian the rhumb line is the great circle: geod agrees.
    const std::vector<double> geod =
        numbers("/usr/bin/geod", {"+a=6378137", "+b=6378137", "-I", "-f", "%.6f"}, "30 110.01 30.01 110.01\n");
    // geod answers with the forward azimuth, the back azimuth and then the distance, so the length
    // is the third number.
    ASSERT_EQ(geod.size(), 3u);
    EXPECT_NEAR(rhumb[1], geod[2], 1e-4);

    EXPECT_NEAR(groundPathLength({path[0], path[1]}), rhumb[0], 1e-4);
    EXPECT_NEAR(groundPathLength(path), rhumb[0] + rhumb[1], 1e-4);
    // About 964 m for the first leg and 1113 m for the second: the sum passes 1000 and changes the
    // unit to kilometres.
    EXPECT_EQ(distanceLabel(float(groundPathLength({path[0], path[1]}))), "964.055 米");
    EXPECT_EQ(distanceLabel(float(groundPathLength(path))), "2.077 千米");
}

TEST(Measures, LabelTexts)
{
    // The unit is chosen before rounding: 999.9996 is below 1000, so it stays in metres although
    // it prints as 1000.000. For heights, -1500 is expected in metres while 1500 turns into
    // kilometres.
    struct
    {
        std::string got, want;
    } cases[] = {
        {distanceLabel(500), "500.000 米"},         {distanceLabel(2345.6789f), "2.346 千米"},
        {distanceLabel(999.9996f), "1000.000 米"},  {heightLabel(-1500), "高差:-1500.000 米"},
        {heightLabel(0), "高差:0.000 米"},           {heightLabel(1500), "高差:1.500 千米"},
        {angleLabel(90), "90.000度"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
    // The difference is signed, last height minus first: 35.5 - 10.
    EXPECT_FLOAT_EQ(heightDifference({{1, 1, 10}, {2, 2, 35.5}}), 25.5f);
}

TEST(Measures, SpatialAngleMatchesPythonEcef)
{
    // The arms are straight chords between earth-centred points, with the vertex as the middle
    // argument. East and north chords on the ellipsoid are not quite square to each other, hence
    // 89.997 and not 90.
    osg::ref_ptr<earth::SpatialReference> srs = earth::SpatialReference::create("wgs84");
    osg::Vec3d a, v, b;
    srs->transformToWorld({110.01, 30, 0}, a);
    srs->transformToWorld({110, 30, 0}, v);
    srs->transformToWorld({110, 30.01, 0}, b);
    const std::vector<double> ref = python(
        "import numpy as np\n"
        "A=6378137.0; f=1/298.257223563; e2=f*(2-f)\n"
        "def ecef(lon,lat):\n"
        "  lon,lat=np.radians(lon),np.radians(lat); n=A/np.sqrt(1-e2*np.sin(lat)**2)\n"
        "  return np.array([n*np.cos(lat)*np.cos(lon),n*np.cos(lat)*np.sin(lon),n*(1-e2)*np.sin(lat)])\n"
        "u=ecef(110.01,30)-ecef(110,30); w=ecef(110,30.01)-ecef(110,30)\n"
        "print('%.9f'%np.degrees(np.arccos(u.dot(w)/np.linalg.norm(u)/np.linalg.norm(w))))\n");
    ASSERT_EQ(ref.size(), 1u);
    const double angle = spatialAngle(a, v, b);
    EXPECT_NEAR(angle, ref[0], 1e-6);
    EXPECT_EQ(angleLabel(float(angle)), "89.997度");
    // An arm of no length has no angle; a straight-on angle stays a number.
    EXPECT_EQ(spatialAngle(v, v, b), 0);
    // The arms are within 1e-9 radian of opposite, where a cosine rounded past -1 would make acos
    // return NaN, and EXPECT_NEAR fails on NaN.
    EXPECT_NEAR(spatialAngle({-1, 0, 0}, {0, 0, 0}, {1, 1e-9, 0}), 180, 1e-6);
}

namespace {

// cs2cs from WGS84 longitude/latitude to `to`: x y z per input line.
std::vector<double> cs2cs(const QStringList& to, const QByteArray& lonLat)
{
    // Input goes in as longitude then latitude. Each line yields three numbers even when no height
    // is given, so the second point starts at index 3.
    return numbers("/usr/bin/cs2cs", QStringList{"-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+to"} + to, lonLat);
}

const earth::SpatialReference* wgs84()
{
    // The static reference keeps the object alive between calls, so the raw pointer handed out
    // stays valid for the tests.
    static osg::ref_ptr<earth::SpatialReference> srs = earth::SpatialReference::create("wgs84");
    return srs.get();
}

} // namespace

TEST(Measures, StraightAndSpaceLengthsMatchCs2cs)
{
    // 117 E is the central meridian of UTM zone 50, where the grid scale is 0.9996. That accounts
    // for most of the gap between the grid length of 48.599 km and the chord of 48.618 km.
    const std::vector<osg::Vec3d> path{{117, 39, 0}, {117.5, 39.2, 0}};
    const std::vector<double> utm = cs2cs({"+proj=utm", "+zone=50", "+datum=WGS84"}, "117 39\n117.5 39.2\n");
    const std::vector<double> ecef = cs2cs({"+proj=geocent", "+datum=WGS84"}, "117 39 0\n117.5 39.2 0\n");
    ASSERT_EQ(utm.size(), 6u);
    ASSERT_EQ(ecef.size(), 6u);
    const double flat = std::hypot(utm[3] - utm[0], utm[4] - utm[1]);
    const double chord = std::sqrt(std::pow(ecef[3] - ecef[0], 2) + std::pow(ecef[4] - ecef[1], 2) +
                                   std::pow(ecef[5] - ecef[2], 2));
    EXPECT_NEAR(straightLength(wgs84(), path), flat, 1e-3);
    EXPECT_NEAR(spaceLength(wgs84(), path), chord, 1e-3);
    EXPECT_EQ(distanceLabel(float(straightLength(wgs84(), path))), "48.599 千米");
    EXPECT_EQ(distanceLabel(float(spaceLength(wgs84(), path))), "48.618 千米");

    // One place, 100 m apart in height: only the spatial length sees it.
    const std::vector<osg::Vec3d> up{{117, 39, 0}, {117, 39, 100}};
    EXPECT_EQ(distanceLabel(float(spaceLength(wgs84(), up))), "100.000 米");
    EXPECT_EQ(distanceLabel(float(straightLength(wgs84(), up))), "0.000 米");

    // A segment over a zone border is measured in the zone of its first point.
    const std::vector<double> zone49 = cs2cs({"+proj=utm", "+zone=49", "+datum=WGS84"}, "113.5 30\n114.1 30\n");
    // Zones 49 and 50 meet at 114 E, so the second point lies outside the zone it is projected in.
    ASSERT_EQ(zone49.size(), 6u);
    EXPECT_NEAR(straightLength(wgs84(), {{113.5, 30, 0}, {114.1, 30, 0}}), std::hypot(zone49[3] - zone49[0], zone49[4] - zone49[1]), 1e-3);
    EXPECT_EQ(straightLength(wgs84(), {{117, 39, 0}}), 0);
}

TEST(Measures, AreaMatchesCs2csAndShoelace)
{
    const std::vector<osg::Vec3d> ring{{116.39, 39.90, 0}, {116.40, 39.90, 0}, {116.40, 39.91, 0}, {116.39, 39.91, 0}};
    const std::vector<double> ref = python(
        "import subprocess\n"
        "pts='116.39 39.90\\n116.40 39.90\\n116.40 39.91\\n116.39 39.91\\n'\n"
        "out=subprocess.run(['cs2cs','-f','%.6f','+proj=longlat','+datum=WGS84','+to','+proj=utm','+zone=50',"
        "'+datum=WGS84'],input=pts,capture_output=True,text=True).stdout.split()\n"
        "xy=[(float(out[i]),float(out[i+1])) for i in range(0,len(out),3)]\n"
        "s=sum(xy[i][0]*xy[(i+1)%4][1]-xy[i][1]*xy[(i+1)%4][0] for i in range(4))\n"
        "print('%.6f'%(abs(s)/2))\n");
    ASSERT_EQ(ref.size(), 1u);
    // Pins the reference itself, so that a wrong cs2cs result is noticed here and not mistaken for
    // an error in projectedArea().
    EXPECT_NEAR(ref[0], 948767.63, 0.1);
    // The shoelace sum changes sign with the direction of the ring; the area must not.
    const std::vector<osg::Vec3d> clockwise(ring.rbegin(), ring.rend());
    for (const auto& polygon : {ring, clockwise}) {
        EXPECT_NEAR(projectedArea(wgs84(), polygon), ref[0], 1e-2);
        EXPECT_EQ(areaLabel(projectedArea(wgs84(), polygon)), "面积:0.949 平方千米");
    }

    // Shoelace sums by hand. The even bow tie gives -4 + 4 = 0; the uneven one gives -16 + 4 =
    // -12, and half its absolute value is 6. Fewer than three points enclose nothing and give 0.
    struct
    {
        std::vector<osg::Vec3d> points;
        double area;
    } plane[] = {
        {{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, 10000},
        {{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}}, 10000},
        {{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, 0},          // bow tie: its lobes cancel
        {{{0, 0, 0}, {4, 4, 0}, {4, 0, 0}, {0, 1, 0}}, 6},          // unequal lobes: their difference
        {{{0, 0, 0}, {5, 5, 0}}, 0},
        {{}, 0},
    };
    for (const auto& c : plane)
        EXPECT_NEAR(polygonArea2D(c.points), c.area, 1e-9) << c.points.size();

    // Exactly 10000 is still printed in square metres; 10201 is already in square kilometres,
    // where three decimals leave only 0.010.
    struct
    {
        double area;
        std::string text;
    } labels[] = {{10000, "面积:10000.000 平方米"}, {10201, "面积:0.010 平方千米"}, {0, "面积:0.000 平方米"}};
    for (const auto& c : labels)
        EXPECT_EQ(areaLabel(c.area), c.text);
}

TEST(PlotMath, CountsAndTurnsTable)
{
    // With 20 steps a cubic segment yields its start point and 20 samples, and the curve's last
    // point is added once: 21 + 1 = 22 for four controls, 2 * 21 + 1 = 43 for seven. A step count
    // of 0 gives the same count as 20. A closed triangle has one vertex and two controls a side
    // plus the closing vertex: 3 * 3 + 1 = 10.
    const Points2 four{{0, 0}, {1, 2}, {3, 2}, {4, 0}};
    const Points2 seven{{0, 0}, {1, 2}, {3, 2}, {4, 0}, {5, -2}, {7, -2}, {8, 0}};
    const float pi = static_cast<float>(M_PI);
    struct
    {
        const char* what;
        size_t got, want;
    } counts[] = {
        {"cubic, 4 controls", sampleCubicBezier(four, 20).size(), 22},
        {"cubic, 7 controls", sampleCubicBezier(seven, 20).size(), 43},
        {"cubic, default step", sampleCubicBezier(four, 0).size(), 22},
        {"quadratic, 2 points", sampleQuadraticBezier({{0, 0}, {1, 1}}, 20).size(), 1},
        {"quadratic, 3 points", sampleQuadraticBezier({{0, 0}, {1, 1}, {2, 0}}, 20).size(), 22},
        {"arc over a half turn", arcOutline({0, 0}, 1, 0, pi, -1, 360).size(), 721},
        {"closed curve of a triangle", closedCurveControlPoints({{0, 0}, {4, 0}, {0, 3}}).size(), 10},
        {"closed curve of two points", closedCurveControlPoints({{0, 0}, {4, 0}}).size(), 2},
    };
    for (const auto& c : counts)
        EXPECT_EQ(c.got, c.want) << c.what;

    // A vertex at (0, 0) is a real vertex of the curve.
    const Points2 closed = closedCurveControlPoints({{0, 0}, {4, 0}, {0, 3}});
    // The first vertex is repeated at the end, which closes the curve.
    EXPECT_EQ(closed.front(), osg::Vec2d(0, 0));
    EXPECT_EQ(closed.back(), osg::Vec2d(0, 0));

    // The pair comes in a fixed order, first turned anticlockwise by the angle and then clockwise,
    // both scaled to the given length and not to the input's.
    expectNear(vectorsAtAngle({1, 0}, pi / 2, 2), {{0, 2}, {0, -2}}, 1e-6);
    expectNear(vectorsAtAngle({0, -1}, pi / 6, 1), {{0.5, -0.8660254}, {-0.5, -0.8660254}}, 1e-6);

    // Nearly level and nearly upright vectors (a baseline clicked on one
    // screen row or column), against the turned unit vector in numpy.
    const std::vector<double> turned = python(
        "import numpy as np\n"
        "for v,a,l in (((0.3,1e-7),np.float32(np.pi/3),0.05),((-0.3,2e-9),np.float32(np.pi/2),1.0),\n"
        "              ((1e-8,-0.2),np.float32(np.pi/6),2.0),((0.25,-3e-6),np.float32(4*np.pi/3),0.25)):\n"
        "  u=np.array(v)/np.hypot(*v); t=np.arccos(np.cos(float(a)))\n"
        "  for s in (t,-t):\n"
        "    c,n=np.cos(s),np.sin(s); print('%.15g %.15g'%tuple(l*np.array([u[0]*c-u[1]*n,u[0]*n+u[1]*c])))\n");
    // Four cases, two vectors each, two coordinates each. The reference folds the angle into 0 to
    // pi by arccos(cos(a)): 4 pi / 3 becomes 2 pi / 3, and without the fold the two vectors of
    // that case would swap places.
    ASSERT_EQ(turned.size(), 16u);
    const struct {
        osg::Vec2d v;
        float angle, length;
    } level[] = {{{0.3, 1e-7}, float(pi / 3), 0.05f},
                 {{-0.3, 2e-9}, float(pi / 2), 1.0f},
                 {{1e-8, -0.2}, float(pi / 6), 2.0f},
                 {{0.25, -3e-6}, float(4 * pi / 3), 0.25f}};
    // The tolerance grows with the length, so each case is held to the same relative error.
    for (int i = 0; i < 4; ++i)
        expectNear(vectorsAtAngle(level[i].v, level[i].angle, level[i].length),
                   {{turned[4 * i], turned[4 * i + 1]}, {turned[4 * i + 2], turned[4 * i + 3]}},
                   1e-7 * level[i].length);

    // The arc ends at its end angle; direction 0 or 2 run clockwise as -1 does.
    const Points2 half = arcOutline({10, 20}, 2, 0, pi, 1, 360);
    EXPECT_NEAR(half.back().x(), 8, 1e-4);
    EXPECT_NEAR(half.back().y(), 20, 1e-3);
    // The second sample shows the sense of turning: from angle 0, anticlockwise rises above the
    // centre's y = 20 and clockwise falls below it.
    EXPECT_GT(half[1].y(), 20);
    for (float direction : {0.f, 2.f})
        expectNear(arcOutline({10, 20}, 2, 0, pi, direction, 360), arcOutline({10, 20}, 2, 0, pi, -1, 360), 0);
    EXPECT_LT(arcOutline({10, 20}, 2, 0, pi, -1, 360)[1].y(), 20);
}

TEST(PlotMath, CubicSamplesMatchPythonBezier)
{
    // Seven controls make two segments that share the fourth point. The reference adds up its
    // parameter in float32 as well, because rounding in that sum decides how many samples fit
    // below 1 and where they lie. Each segment's start is listed twice, once as given and once as
    // the sample at 0.
    const Points2 seven{{110, 30}, {110.3, 30.6}, {110.9, 30.6}, {111.2, 30}, {111.5, 29.4}, {112.1, 29.4}, {112.4, 30}};
    const std::vector<double> ref = python(
        "import numpy as np\n"
        "P=np.array([[110,30],[110.3,30.6],[110.9,30.6],[111.2,30],[111.5,29.4],[112.1,29.4],[112.4,30]],float)\n"
        "out=[]\n"
        "for i in (0,3):\n"
        "  a,b,c,d=P[i:i+4]; out.append(a)\n"
        "  t=np.float32(0); step=np.float32(0.05)\n"
        "  while t<1:\n"
        "    s=np.float32(1)-t; w=[s*s*s,np.float32(3)*t*s*s,np.float32(3)*t*t*s,t*t*t]\n"
        "    p=sum(float(wi)*q for wi,q in zip(w,(a,b,c,d))); out.append(p.astype(np.float32).astype(float))\n"
        "    t=np.float32(t+step)\n"
        "out.append(P[6])\n"
        "print(' '.join('%.9f %.9f'%(p[0],p[1]) for p in out))\n");
    Points2 want;
    for (size_t i = 0; i + 1 < ref.size(); i += 2)
        want.emplace_back(ref[i], ref[i + 1]);
    // This size check also catches a Python run that failed, since the list would then be short.
    ASSERT_EQ(want.size(), 43u);
    // Single-precision weights and samples, as numpy's float32 gives them.
    expectNear(sampleCubicBezier(seven, 20), want, 1e-6);
}
