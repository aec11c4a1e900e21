// The sight-scope disc over the globe's own terrain tiles, made by the
// terrain engine from the test DEMs: the spokes walking the terrain's
// height field give the same disc as rays intersecting the same tiles'
// triangles (every spoke blocked or free alike, obstructions within a
// centimetre), with a wall standing in front of some of them; the line of
// sight finds the same first obstruction; and a DEM's grid walked in its
// own projected frame gives the disc of its cell-centre mesh intersected on
// the globe.
//
// A centimetre: the tiles' vertices are single floats about their tile's
// centre (a tenth of a millimetre), and where a spoke runs nearly along the
// slope (a gradient of 0.05 seen at a bearing of a few degrees) that much
// height moves the obstruction by millimetres; the walk's own ray heights
// are within 10 micrometres.
#include "sightlinetest.h"

#include "core/RadialLineOfSightNode.h"
#include "core/SightLine.h"

#include <earth/Map.h>
#include <earth/Profile.h>
#include <earth/TerrainEngineNode.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>

#include <gtest/gtest.h>

#include <cmath>

using namespace sightline;
using sightlinetest::geoAtOffset;
using sightlinetest::world;

namespace {

// A wall 200 m north of 116.40 E 39.90 N, 200 m wide, from 20 m below the
// flat ground to 50 m above it.
osg::ref_ptr<osg::Node> wall()
{
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    const osg::Vec3d origin = world(geoAtOffset(0, 200, 100));
    for (double e : {-100.0, 100.0})
        for (double h : {80.0, 150.0})
            v->push_back(osg::Vec3(world(geoAtOffset(e, 200, h)) - origin));
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(v.get());
    g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_STRIP, 0, 4));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(g.get());
    osg::ref_ptr<osg::MatrixTransform> t = new osg::MatrixTransform(osg::Matrixd::translate(origin));
    t->addChild(geode.get());
    return t;
}

// The radii the pointer drags through: out, back in (freeing the spokes
// obstructed beyond), out again further.
const double kRadii[] = {5, 40, 120, 260, 400, 150, 90, 300, 700};

void expectSameDisc(RadialLineOfSightNode* rays, RadialLineOfSightNode* walk, const char* what)
{
    for (double r : kRadii) {
        rays->setRadius(r, 0.1);
        walk->setRadius(r, 0.1);
        ASSERT_EQ(rays->getSpokeCount(), walk->getSpokeCount());
        int differ = 0;
        for (int k = 0; k < rays->getSpokeCount(); ++k) {
            const double a = rays->obstructionDistance(k), b = walk->obstructionDistance(k);
            if ((a > 0) != (b > 0) || std::fabs(a - b) > 0.01) {
                if (++differ <= 5)
                    ADD_FAILURE() << what << " radius " << r << " spoke " << k << ": rays " << a << " m, walk " << b
                                  << " m";
            }
        }
        EXPECT_EQ(differ, 0) << what << " radius " << r;
        EXPECT_EQ(rays->blockedSpokes(), walk->blockedSpokes()) << what << " radius " << r;
    }
}

// A map over a test DEM and its finest tiles over 1 km around 116.40 E
// 39.90 N, as the globe pages them in when the view comes close: the tiles
// alone (met by rays: no terrain engine there, nothing walked) and the map
// (its engine walked), each with the wall.
struct TileScenes
{
    osg::ref_ptr<earth::MapNode> map;
    earth::TerrainEngineNode* engine = nullptr;
    osg::ref_ptr<osg::Group> tiles = new osg::Group, mesh = new osg::Group, globe = new osg::Group;

    explicit TileScenes(const char* dem) : map(sightlinetest::demMap(dem)), engine(map->getTerrainEngine())
    {
        const earth::Profile* profile = engine->getMap()->getProfile();
        const unsigned lod = engine->getMaxLevel();
        const osg::Vec3d sw = geoAtOffset(-1000, -1000), ne = geoAtOffset(1000, 1000);
        const earth::TileKey a = profile->createTileKey(sw.x(), sw.y(), lod);
        const earth::TileKey b = profile->createTileKey(ne.x(), ne.y(), lod);
        for (unsigned x = a.getTileX(); x <= b.getTileX(); ++x)
            for (unsigned y = b.getTileY(); y <= a.getTileY(); ++y)
                tiles->addChild(engine->createTile(earth::TileKey(lod, x, y, profile)));
        mesh->addChild(tiles.get());
        mesh->addChild(wall().get());
        globe->addChild(map.get());
        globe->addChild(wall().get());
    }
    // The ground at an offset, on the tiles.
    osg::Vec3d ground(double east, double north, double above = 0) const
    {
        const osg::Vec3d at = geoAtOffset(east, north);
        double h = -1e9;
        engine->getHeight(at.x(), at.y(), h);
        return world(osg::Vec3d(at.x(), at.y(), h + above));
    }
};

} // namespace

TEST(SightScopeWalk, TerrainTilesGiveTheDiscTheirTrianglesGive)
{
    struct Case
    {
        const char* dem;
        int minBlocked; // at 700 m: the slope's or the ridge's half, and the wall
    };
    for (const Case& c : {Case{"plane", 200}, Case{"ridge", 200}}) {
        TileScenes scenes(c.dem);
        ASSERT_GE(scenes.tiles->getNumChildren(), 4u) << c.dem;
        osg::ref_ptr<RadialLineOfSightNode> rays = new RadialLineOfSightNode(scenes.mesh.get());
        osg::ref_ptr<RadialLineOfSightNode> walk = new RadialLineOfSightNode(scenes.globe.get());
        for (RadialLineOfSightNode* n : {rays.get(), walk.get()}) {
            n->setSpokeCount(500);
            n->setCenter(scenes.ground(0, 0, 2.5));
            ASSERT_TRUE(n->build());
        }
        expectSameDisc(rays.get(), walk.get(), c.dem);
        EXPECT_GE(walk->blockedSpokes(), c.minBlocked) << c.dem;
        EXPECT_LT(walk->blockedSpokes(), 500) << c.dem;
    }
}

// From 200 m west of the ridge to points on the ground every 10 m out to
// 700 m east, and north towards the wall.
TEST(SightScopeWalk, LineOfSightMeetsWhatTheRaysMet)
{
    TileScenes scenes("ridge");
    const osg::Vec3d start = scenes.ground(-200, 0);
    int blocked = 0, compared = 0;
    for (double e = -150; e <= 700; e += 10)
        for (double n : {0.0, 150.0, 300.0}) {
            const osg::Vec3d end = scenes.ground(e, n);
            const osg::Vec3d before = firstObstruction(scenes.mesh.get(), start, end);
            const osg::Vec3d after = firstObstruction(scenes.globe.get(), start, end);
            // The eye is 3 cm up and the line sags below the curved ground, so
            // it meets flat ground at a grazing angle, where the tiles' float
            // heights (some 10 micrometres) move the meeting by decimetres:
            // the two agree within 0.1 mm of height across the line. Within
            // 5 m of the target it is the target.
            const bool visibleBefore = (before - end).length() < 5.0, visible = (after - end).length() < 5.0;
            EXPECT_EQ(visibleBefore, visible) << "to " << e << ", " << n;
            osg::Vec3d along = end - start;
            along.normalize();
            const osg::Vec3d up = sightlinetest::wgs84()->getEllipsoid()->computeLocalUpVector(after.x(), after.y(), after.z());
            const double grazing = std::max(std::fabs(along * up), 1e-6);
            if (!visible)
                EXPECT_LT((before - after).length() * grazing, 1e-4)
                    << "to " << e << ", " << n << ": " << (before - after).length() << " m apart";
            blocked += !visible;
            ++compared;
        }
    EXPECT_GT(blocked, 40) << "of " << compared;
    EXPECT_LT(blocked, compared - 40);
}

TEST(SightScopeWalk, GridInItsOwnFrameGivesTheDiscOfItsMesh)
{
    // 161 x 161 cells of 5 m (EPSG:32650) around 116.40 E 39.90 N: hills and
    // a 12 m bank 150 m west, 100 m to 140 m high.
    const int n = 161;
    const double cell = 5.0;
    osg::Vec3d centre;
    sightlinetest::wgs84()->transform(osg::Vec3d(116.40, 39.90, 0), sightlinetest::utm50(), centre);
    const double west = centre.x() - n / 2 * cell - cell / 2, north = centre.y() + n / 2 * cell + cell / 2;
    std::vector<float> z(size_t(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const double x = (c - n / 2) * cell, y = (n / 2 - r) * cell;
            z[size_t(r) * n + c] = float(110 + 8 * std::sin(x / 60.0) * std::cos(y / 80.0) + 4 * std::sin((x + y) / 25.0) +
                                         (x < -150 ? 12.0 : 0.0));
        }

    // The old set-up: every cell centre on the globe, one mesh.
    std::vector<osg::Vec3d> points;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            points.emplace_back(west + (c + 0.5) * cell, north - (r + 0.5) * cell, z[size_t(r) * n + c]);
    sightlinetest::utm50()->transform(points, sightlinetest::wgs84());
    osg::ref_ptr<osg::Node> mesh = sightlinetest::cellMesh(points, n, n, world(points[size_t(n / 2) * n + n / 2]));

    osg::Vec3d eyeGeo = points[size_t(n / 2) * n + n / 2];
    eyeGeo.z() += 2.5;
    osg::ref_ptr<RadialLineOfSightNode> rays = new RadialLineOfSightNode(mesh.get());
    osg::ref_ptr<osg::Group> nothing = new osg::Group;
    osg::ref_ptr<RadialLineOfSightNode> walk = new RadialLineOfSightNode(nothing.get());
    walk->setGround(new GridField(z, n, n, west, north, cell, sightlinetest::utm50(), sightlinetest::wgs84()));
    for (RadialLineOfSightNode* node : {rays.get(), walk.get()}) {
        node->setSpokeCount(500);
        node->setCenter(world(eyeGeo));
        ASSERT_TRUE(node->build());
    }
    expectSameDisc(rays.get(), walk.get(), "grid");
    EXPECT_GT(walk->blockedSpokes(), 100);
    EXPECT_LT(walk->blockedSpokes(), 500);
}
