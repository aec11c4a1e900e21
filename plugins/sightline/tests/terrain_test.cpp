// The terrain maths of the analyses, headless: the triangulation (against
// shapely), cut-and-fill volumes and flooded areas on a DEM made by GDAL
// (against the plane it holds and NumPy over a gdal_rasterize mask), and
// the surfaces refused over missing data or too few vertices.
#include "sightlinetest.h"

#include "core/PolygonTriangulator.h"
#include "core/TerrainSurface.h"
#include "core/TerrainVolumes.h"

#include <earth/ElevationQuery.h>
#include <earth/Map.h>

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <limits>

using namespace sightline;
using sightlinetest::geoAtOffset;

namespace {

// Builds plan points from x, y pairs with z set to 0, so the triangulation cases below differ only
// in plan.
std::vector<osg::Vec3f> pts(std::initializer_list<std::pair<float, float>> xy)
{
    std::vector<osg::Vec3f> out;
    for (const auto& p : xy)
        out.emplace_back(p.first, p.second, 0.0f);
    return out;
}

// Lists the edges of a closed ring as flat index pairs: ring(4) gives 0,1, 1,2, 2,3, 3,0. The
// modulo is taken before from is added, so a second ring closes on its own first corner: ring(4,
// 4) ends with 7,4 and not with 7,0.
std::vector<int> ring(int n, int from = 0)
{
    std::vector<int> s;
    for (int i = 0; i < n; ++i) {
        s.push_back(from + i);
        s.push_back(from + (i + 1) % n);
    }
    return s;
}

// Sums the plan areas of the triangles one by one, so an overlap counts twice and a gap is
// missing. Comparing the sum with the outline's area therefore checks that the mesh covers it
// exactly once.
double meshArea(const std::vector<TriIndices>& t, const std::vector<osg::Vec3f>& v)
{
    double sum = 0;
    for (const TriIndices& tri : t)
        sum += planArea(osg::Vec3d(v[tri.v[0]]), osg::Vec3d(v[tri.v[1]]), osg::Vec3d(v[tri.v[2]]));
    return sum;
}

// A 500 m square (UTM) centred on 116.40 E 39.90 N, vertices on the plane.
std::vector<osg::Vec3d> square500()
{
    std::vector<osg::Vec3d> v;
    // The heights follow a plane that rises 0.05 m per metre eastwards: 87.5 m on the west side,
    // 112.5 m on the east side, 100 m on average. The volumes, flooded strips and level ranges
    // expected below all follow from these numbers.
    for (const auto& c : {std::make_pair(-250.0, -250.0), std::make_pair(250.0, -250.0), std::make_pair(250.0, 250.0),
                          std::make_pair(-250.0, 250.0)})
        v.push_back(geoAtOffset(c.first, c.second, 100.0 + 0.05 * c.first));
    return v;
}

} // namespace

TEST(Triangulator, CleaningTable)
{
    struct Case
    {
        const char* what;
        std::vector<osg::Vec3f> points;
        std::vector<int> segments;
        size_t keptPoints;
        std::vector<int> keptSegments;
        bool valid;
    };
    // A NaN compares unequal to everything, itself included, so a plain comparison with the other
    // points would let it through as just another distinct corner.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<osg::Vec3f> withNan = pts({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    withNan[3].y() = nan;
    // Indices of a merged point are renumbered to the one kept. In the first case point 4 becomes
    // 0, so the edges 3,4 and 4,0 turn into 3,0 and 0,0, and the zero-length edge stays in the
    // list. With two distinct points, 1,0 is dropped as a repeat of 0,1, so direction does not
    // count. After a NaN the segments are left as they came, still naming index 3 although only
    // three points are kept.
    const std::vector<Case> cases = {
        {"last corner repeats the first", pts({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.000001f}}), ring(5), 4,
         {0, 1, 1, 2, 2, 3, 3, 0, 0, 0}, true},
        {"close on one axis only: kept", pts({{0, 0}, {1, 0}, {1, 0.00002f}, {0, 1}}), ring(4), 4, ring(4), true},
        {"a middle corner repeated", pts({{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}), ring(5), 4,
         {0, 1, 1, 1, 1, 2, 2, 3, 3, 0}, true},
        {"a repeated segment dropped", pts({{0, 0}, {1, 0}, {1, 1}}), {0, 1, 0, 1, 1, 2, 2, 0}, 3, {0, 1, 1, 2, 2, 0},
         true},
        {"odd index left alone (not triangulated)", pts({{0, 0}, {1, 0}, {1, 1}}), {0, 1, 1, 2, 2, 0, 1}, 3,
         {0, 1, 1, 2, 2, 0, 1}, true},
        {"two distinct points", pts({{0, 0}, {1, 0}, {0, 0}}), ring(3), 2, {0, 1, 0, 0}, false},
        {"NaN in the fourth point", withNan, ring(4), 3, ring(4), false},
    };
    for (const Case& c : cases) {
        // The constructor cleans the point and segment lists in place, so each case works on
        // copies and checks them straight after construction, before run() is called.
        std::vector<osg::Vec3f> p = c.points;
        std::vector<int> s = c.segments;
        CPolygonTriangulator t("pzAevnQ", p, s);
        EXPECT_EQ(t.valid(), c.valid) << c.what;
        EXPECT_EQ(p.size(), c.keptPoints) << c.what;
        EXPECT_EQ(s, c.keptSegments) << c.what;
        // One entry is put in beforehand, so that a getResult() after a refused run can be seen to
        // leave this list as it was; the triangles and vertices must stay empty as well.
        std::vector<int> n{7};
        std::vector<TriIndices> tri;
        std::vector<osg::Vec3f> v;
        EXPECT_EQ(t.run(), c.valid) << c.what;
        t.getResult(n, tri, v);
        if (!c.valid)
            EXPECT_TRUE(tri.empty() && v.empty() && n.size() == 1) << c.what;
        // Releasing twice in a row must do no harm, whether the run succeeded or was refused.
        t.release();
        t.release();
    }
}

TEST(Triangulator, AreasSumToShapelys)
{
    struct Case
    {
        const char* what;
        std::vector<osg::Vec3f> points;
        std::vector<int> segments;
        const char* wkt;
        bool clean; // the vertices are the points (no crossing)
    };
    // Two rings of four corners, points 0-3 and 4-7, in one segment list. The same list serves the
    // nested and the side-by-side case; only the coordinates tell them apart.
    std::vector<int> withHole = ring(4);
    for (int i : ring(4, 4))
        withHole.push_back(i);
    // The points not named by a segment stay in the vertex list too, even (20, 20) outside the
    // outline, while the area must remain that of the outline. The bow tie's edges meet at (5, 5),
    // where no input point lies, so no mesh over the given points alone can respect both edges.
    const std::vector<Case> cases = {
        {"square", pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), ring(4), "POLYGON((0 0,10 0,10 10,0 10,0 0))", true},
        {"concave L", pts({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}), ring(6),
         "POLYGON((0 0,10 0,10 4,4 4,4 10,0 10,0 0))", true},
        // No hole list: an inner ring is meshed too, the outline's area.
        {"square with an inner ring", pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 3}, {6, 3}, {6, 6}, {3, 6}}),
         withHole, "POLYGON((0 0,10 0,10 10,0 10,0 0))", true},
        {"two rings side by side", pts({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {6, 0}, {9, 0}, {9, 3}, {6, 3}}), withHole,
         "MULTIPOLYGON(((0 0,4 0,4 4,0 4,0 0)),((6 0,9 0,9 3,6 3,6 0)))", true},
        {"duplicated corners", pts({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), ring(6),
         "POLYGON((0 0,10 0,10 10,0 10,0 0))", true},
        {"interior points", pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {2, 7}, {20, 20}}), ring(4),
         "POLYGON((0 0,10 0,10 10,0 10,0 0))", true},
        {"crossing edges (bow tie)", pts({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), ring(4),
         "POLYGON((0 0,5 5,0 10,0 0))", false},
    };
    for (const Case& c : cases) {
        std::vector<osg::Vec3f> p = c.points;
        std::vector<int> s = c.segments;
        CPolygonTriangulator t("pzAevnQ", p, s);
        EXPECT_EQ(t.run(), c.clean) << c.what;
        std::vector<int> n;
        std::vector<TriIndices> tri;
        std::vector<osg::Vec3f> v;
        t.getResult(n, tri, v);
        // p has already been shortened by the constructor: the six duplicated corners are compared
        // as four. Equal counts mean that the triangulation added no vertex of its own.
        EXPECT_EQ(v.size() == p.size(), c.clean) << c.what << ": " << v.size() << " vertices for " << p.size();
        EXPECT_EQ(tri.empty(), !c.clean) << c.what;
        EXPECT_EQ(n.size(), tri.size() * 3) << c.what;
        // The vertices must come back in input order, because the callers' indices refer to the
        // points they passed. The loop is bounded by both sizes since the counts differ for
        // crossing edges.
        for (size_t i = 0; i < p.size() && i < v.size(); ++i)
            EXPECT_EQ(osg::Vec2f(v[i].x(), v[i].y()), osg::Vec2f(p[i].x(), p[i].y())) << c.what << " " << i;
        if (!c.clean)
            continue; // the callers refuse it; its area is not theirs
        bool ok = false;
        // Shapely computes the area from the WKT outline alone and knows nothing of the triangles.
        // The coordinates are whole numbers that a float holds exactly, which is what allows a
        // relative tolerance as tight as 1e-9.
        const double shapely =
            std::stod(sightlinetest::python(std::string("from shapely import wkt\nprint(wkt.loads('") + c.wkt +
                                                "').area)",
                                            &ok));
        ASSERT_TRUE(ok);
        EXPECT_NEAR(meshArea(tri, v), shapely, 1e-9 * shapely) << c.what;
    }
}

TEST(Volumes, TableOfTriangles)
{
    // One right triangle of plan area 50 m2 with corner heights, against a
    // reference: fill, cut, flooded and dry.
    struct Case
    {
        const char* what;
        float za, zb, zc;
        double ref;
        double fill, cut, flooded, dry;
    };
    // Ground exactly at the reference counts as flooded, yet a triangle that only touches it with
    // two corners is wholly dry. With a at +3 and b, c at -3, the part above is a quarter of the
    // triangle, 12.5 m2, with a mean height of 3 / 3 = 1 m: cut 12.5. The mean of all corners is
    // -1 m, so the net is -50 and the fill is 62.5.
    const std::vector<Case> cases = {
        {"flat, 5 m below", 10, 10, 10, 15, 250, 0, 50, 0},
        {"flat at the reference", 10, 10, 10, 10, 0, 0, 50, 0},
        {"wholly above", 12, 13, 14, 10, 0, 150, 0, 50},
        {"one corner 3 m above, two at it", 13, 10, 10, 10, 0, 50, 0, 50},
        // a: +3, b, c: -3 -> the cut runs halfway along a-b and a-c.
        {"one above, two below", 13, 7, 7, 10, 62.5, 12.5, 37.5, 12.5},
        {"one below, two above", 13, 7, 13, 10, 12.5, 62.5, 12.5, 37.5},
    };
    for (const Case& c : cases) {
        // The right angle is at a and both legs are 10 m long, giving the 50 m2 that flooded and
        // dry must add up to in every row.
        const std::vector<osg::Vec3f> v = {{0, 0, c.za}, {10, 0, c.zb}, {0, 10, c.zc}};
        const std::vector<TriIndices> t = {TriIndices{{0, 1, 2}}};
        const Volumes vol = computeVolumes(t, v, c.ref);
        const Areas area = computeAreas(t, v, c.ref);
        EXPECT_NEAR(vol.fill, c.fill, 1e-6) << c.what;
        EXPECT_NEAR(vol.cut, c.cut, 1e-6) << c.what;
        EXPECT_NEAR(area.flooded, c.flooded, 1e-9) << c.what;
        EXPECT_NEAR(area.dry, c.dry, 1e-9) << c.what;
    }
}

TEST(Volumes, PlanAreaKeepsSliversAndHugeTriangles)
{
    // |cross| / 2 in double: no negative radicand for slivers, no loss for
    // triangles metres from their origin.
    EXPECT_EQ(planArea({0, 0, 0}, {1e5, 0, 0}, {2e5, 1e-3, 0}), 50.0);
    // Legs of half a metre, far from the origin in both directions: 0.5 * 0.5 / 2 = 0.125 must
    // come out in spite of coordinates in the millions.
    EXPECT_NEAR(planArea({3e5, 4e6, 0}, {3e5 + 0.5, 4e6, 0}, {3e5, 4e6 + 0.5, 0}), 0.125, 1e-9);
    // Points on one line give exactly 0, not a small remainder or a NaN.
    EXPECT_EQ(planArea({0, 0, 0}, {1, 1, 0}, {2, 2, 0}), 0.0);
}

TEST(TerrainSurface, CutAndFillOnThePlane)
{
    osg::ref_ptr<earth::MapNode> map = sightlinetest::demMap("plane");
    earth::ElevationQuery query(map->getMap());
    TerrainSurface s;
    std::string why;
    ASSERT_TRUE(buildTerrainSurface(square500(), map->getMapSRS(), query, 10, GridKind::BoundsTenByTen, s, why)) << why;
    // The mean is taken over the polygon's own vertices, two at 87.5 m and two at 112.5 m, and
    // serves as the reference level for the volumes that follow.
    EXPECT_NEAR(s.meanVertexAltitude, 100.0, 1e-6);
    // At the mean level the east half is cut and the west half is fill. Each is 250 m by 500 m
    // with heights running from 0 to 12.5 m, so 125000 m2 * 6.25 m = 781250 m3. The tolerance is 1
    // %.
    const Volumes at = computeVolumes(s.triangles, s.vertices, s.meanVertexAltitude);
    EXPECT_NEAR(at.cut, 781250.0, 7812.5);
    EXPECT_NEAR(at.fill, 781250.0, 7812.5);
    const Volumes raised = computeVolumes(s.triangles, s.vertices, s.meanVertexAltitude + 5);
    // Only the net has a simple value here: raising the level by 5 m over 250000 m2 lowers cut
    // minus fill by 1250000 m3, however the two parts are divided.
    EXPECT_NEAR(raised.cut - raised.fill, -1250000.0, 12500.0);

    // NumPy over a gdal_rasterize mask of the square on a UTM copy of the DEM.
    bool ok = false;
    const std::string dir = sightlinetest::tmpDir().toStdString();
    // The DEM is warped to cells of 1 m by 1 m, so the sum of the height differences under the
    // mask is already a volume in cubic metres. The three numbers printed are the cut at 100 m,
    // the fill at 100 m, and fill minus cut at 105 m.
    const std::string peer = sightlinetest::python(
        "import subprocess, numpy as np\nfrom osgeo import gdal\nfrom pyproj import Transformer\nD='" + dir +
            "'\n"
            "e0, n0 = Transformer.from_crs('EPSG:4326', 'EPSG:32650', always_xy=True).transform(116.40, 39.90)\n"
            "subprocess.check_call(['gdalwarp','-q','-overwrite','-t_srs','EPSG:32650','-tr','1','1','-r','bilinear','" +
            sightlinetest::dem("plane").toStdString() +
            "',D+'/utm.tif'])\n"
            "ring = [(e0-250,n0-250),(e0+250,n0-250),(e0+250,n0+250),(e0-250,n0+250),(e0-250,n0-250)]\n"
            "open(D+'/square.csv','w').write('id,WKT\\n1,\"POLYGON((' + ','.join('%.3f %.3f' % p for p in ring) + "
            "'))\"\\n')\n"
            "u=gdal.Open(D+'/utm.tif'); k=gdal.GetDriverByName('GTiff').Create(D+'/mask.tif',u.RasterXSize,"
            "u.RasterYSize,1,gdal.GDT_Byte); k.SetGeoTransform(u.GetGeoTransform()); k.SetProjection(u.GetProjection()); "
            "k=None\n"
            "subprocess.check_call(['gdal_rasterize','-q','-burn','1','-l','square',D+'/square.csv',D+'/mask.tif'])\n"
            "z=gdal.Open(D+'/utm.tif').ReadAsArray().astype(float); m=gdal.Open(D+'/mask.tif').ReadAsArray()>0\n"
            "h=z[m]\n"
            "print(np.sum(np.maximum(h-100,0)), np.sum(np.maximum(100-h,0)), np.sum(105-h))\n",
        &ok);
    ASSERT_TRUE(ok) << peer;
    double peerCut = 0, peerFill = 0, peerNet = 0;
    ASSERT_EQ(std::sscanf(peer.c_str(), "%lf %lf %lf", &peerCut, &peerFill, &peerNet), 3) << peer;
    EXPECT_NEAR(at.cut, peerCut, 0.01 * peerCut);
    EXPECT_NEAR(at.fill, peerFill, 0.01 * peerFill);
    // The third number is fill minus cut, hence the changed sign. It is positive itself, so it can
    // also scale the tolerance.
    EXPECT_NEAR(raised.cut - raised.fill, -peerNet, 0.01 * peerNet);
}

TEST(TerrainSurface, FloodOnThePlane)
{
    osg::ref_ptr<earth::MapNode> map = sightlinetest::demMap("plane");
    earth::ElevationQuery query(map->getMap());
    TerrainSurface s;
    std::string why;
    ASSERT_TRUE(buildTerrainSurface(square500(), map->getMapSRS(), query, 100, GridKind::InteriorSquare, s, why)) << why;
    EXPECT_NEAR(s.minElevation, 87.5, 0.2);
    EXPECT_NEAR(s.maxElevation, 112.5, 0.2);
    // The levels at 50 and 200 m lie below and above the whole surface. Flooded and dry must still
    // add up to the polygon's area there, with one of the two taking all of it.
    for (double level : {s.minElevation, s.minElevation + 10, s.maxElevation, 50.0, 200.0}) {
        const Areas a = computeAreas(s.triangles, s.vertices, level);
        EXPECT_NEAR(a.flooded + a.dry, 250000.0, 1250.0) << level;
    }
    // On a slope of 0.05, a rise of 10 m reaches 10 / 0.05 = 200 m eastwards: a strip of 200 m by
    // 500 m, or 100000 m2.
    EXPECT_NEAR(computeAreas(s.triangles, s.vertices, s.minElevation + 10).flooded, 100000.0, 1000.0);
    EXPECT_NEAR(computeAreas(s.triangles, s.vertices, s.maxElevation).flooded, 250000.0, 1250.0);
}

TEST(TerrainSurface, BadPolygonsAreRefusedWithAReason)
{
    // The cases below hold plain pointers to these map nodes, so both references must outlive the
    // loop.
    osg::ref_ptr<earth::MapNode> plane = sightlinetest::demMap("plane");
    osg::ref_ptr<earth::MapNode> hole = sightlinetest::demMap("hole");
    const osg::Vec3d a = geoAtOffset(-100, -100), b = geoAtOffset(100, -100), c = geoAtOffset(0, 100);
    struct Case
    {
        const char* what;
        earth::MapNode* map;
        std::vector<osg::Vec3d> vertices;
        GridKind grid;
        const char* why;
    };
    // The fourth corner makes the edge from (0, 100) to (37, -200) pass y = -100 at x of about
    // 24.7, between a and b, and so cross the first edge. The DEM hole is tried with both grid
    // kinds because each samples the terrain in its own pattern.
    const std::vector<Case> cases = {
        {"two points", plane.get(), {a, b}, GridKind::BoundsTenByTen, kBadPolygonMessage},
        {"one longitude", plane.get(), {a, osg::Vec3d(a.x(), a.y() + 0.001, 0), osg::Vec3d(a.x(), a.y() + 0.002, 0)},
         GridKind::InteriorSquare, kBadPolygonMessage},
        {"crossing edges", plane.get(), {a, b, c, geoAtOffset(37, -200)}, GridKind::BoundsTenByTen, kBadPolygonMessage},
        {"a DEM hole inside (cut and fill)", hole.get(), {a, b, c}, GridKind::BoundsTenByTen, kNoDataMessage},
        {"a DEM hole inside (flood)", hole.get(), {a, b, c}, GridKind::InteriorSquare, kNoDataMessage},
        {"outside the DEM", plane.get(), {geoAtOffset(5000, 0), geoAtOffset(5200, 0), geoAtOffset(5100, 200)},
         GridKind::InteriorSquare, kNoDataMessage},
    };
    for (const Case& k : cases) {
        earth::ElevationQuery query(k.map->getMap());
        TerrainSurface s;
        std::string why;
        EXPECT_FALSE(buildTerrainSurface(k.vertices, k.map->getMapSRS(), query, 10, k.grid, s, why)) << k.what;
        EXPECT_EQ(why, k.why) << k.what;
    }
    // The same triangle beside the hole is fine.
    earth::ElevationQuery query(hole->getMap());
    TerrainSurface s;
    std::string why;
    EXPECT_TRUE(buildTerrainSurface({geoAtOffset(300, 300), geoAtOffset(500, 300), geoAtOffset(400, 500)},
                                    hole->getMapSRS(), query, 10, GridKind::InteriorSquare, s, why))
        << why;
}

TEST(TerrainSurface, InsideTestLeavesTheBoundaryOut)
{
    // A point on an edge or corner counts as outside, and (0.001, 9.999) shows that the excluded
    // border has no noticeable width.
    const std::vector<osg::Vec3d> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    struct Case
    {
        osg::Vec3d p;
        bool inside;
    };
    for (const Case& c : std::vector<Case>{{{5, 5, 0}, true},
                                           {{0, 0, 0}, false},
                                           {{5, 0, 0}, false},
                                           {{10, 5, 0}, false},
                                           {{11, 5, 0}, false},
                                           {{5, 10, 0}, false},
                                           {{0.001, 9.999, 0}, true}})
        EXPECT_EQ(isInsidePolygon(c.p, square), c.inside) << c.p.x() << " " << c.p.y();
}

TEST(TerrainSurface, FloodGridRowsAreCapped)
{
    // 2 m wide, 600 m tall: square cells in degrees would need ~20000 rows.
    osg::ref_ptr<earth::MapNode> map = sightlinetest::demMap("plane");
    earth::ElevationQuery query(map->getMap());
    TerrainSurface s;
    std::string why;
    ASSERT_TRUE(buildTerrainSurface({geoAtOffset(0, -300), geoAtOffset(2, -300), geoAtOffset(2, 300),
                                     geoAtOffset(0, 300)},
                                    map->getMapSRS(), query, 100, GridKind::InteriorSquare, s, why))
        << why;
    // The first factor is the 100 columns asked for. The bound is not an equality, since points on
    // or outside the boundary are not interior points.
    EXPECT_LE(s.gridPoints.size(), size_t(100 * kMaxGridRows));
    const Areas a = computeAreas(s.triangles, s.vertices, s.minElevation);
    // Limiting the rows must not shorten the surface: it still covers 2 m * 600 m = 1200 m2 within
    // 1 %.
    EXPECT_NEAR(a.flooded + a.dry, 1200.0, 12.0);
}
