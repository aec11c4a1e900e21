// Profiles and tile keys: the quadtree arithmetic with rows counted from north.
#include <earth/Profile.h>

#include <gtest/gtest.h>

using namespace earth;

TEST(Profile, GlobalGeodeticAndMercator)
{
    osg::ref_ptr<Profile> geo = Profile::create("global-geodetic");
    ASSERT_TRUE(geo.valid());
    unsigned w, h;
    geo->getNumTiles(0, w, h);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 1u);
    // Each level doubles both counts, so level 3 holds 2 * 8 = 16 columns and 1 * 8 = 8 rows.
    geo->getNumTiles(3, w, h);
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 8u);
    std::vector<TileKey> roots;
    geo->getRootKeys(roots);
    ASSERT_EQ(roots.size(), 2u);
    // Roots run west to east, which makes index 1 the eastern hemisphere.
    EXPECT_EQ(roots[1].getExtent(), GeoExtent(geo->getSRS(), 0, -90, 180, 90));

    osg::ref_ptr<Profile> merc = Profile::create("spherical-mercator");
    ASSERT_TRUE(merc.valid());
    EXPECT_TRUE(merc->getSRS()->isSphericalMercator());
    // Web Mercator cuts latitude where the map becomes square, at atan(sinh(pi)), about 85.0511
    // degrees.
    EXPECT_NEAR(merc->getLatLongExtent().yMax(), 85.0511287798066, 1e-6);
    merc->getNumTiles(0, w, h);
    EXPECT_EQ(w * h, 1u);
}

TEST(Profile, DerivesLevelZeroGridFromAspect)
{
    struct Case
    {
        double xmin, ymin, xmax, ymax;
        unsigned w, h;
    };
    // The shorter side gets one tile and the longer side the ratio, not truncated: 2600 / 1000 =
    // 2.6 gives 3 rows.
    const Case cases[] = {{0, 0, 1000, 1000, 1, 1}, {0, 0, 3000, 1000, 3, 1}, {0, 0, 1000, 2600, 1, 3},
                          {-180, -90, 180, 90, 2, 1}};
    for (const Case& c : cases) {
        // The two zeros leave the level-zero counts open, so they must come from the extent.
        osg::ref_ptr<Profile> p = Profile::create("EPSG:32650", c.xmin, c.ymin, c.xmax, c.ymax, "", 0, 0);
        ASSERT_TRUE(p.valid());
        unsigned w, h;
        p->getNumTiles(0, w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    EXPECT_EQ(Profile::create("EPSG:32650", 10, 0, 0, 10), nullptr); // empty extent
    // The extent is good here, so the null result comes from the reference alone.
    EXPECT_EQ(Profile::create("nonsense", 0, 0, 10, 10), nullptr);
}

TEST(TileKey, ExtentsChildrenParents)
{
    osg::ref_ptr<Profile> p = Profile::create("global-geodetic");
    TileKey key(1, 3, 0, p.get());
    ASSERT_TRUE(key.valid());
    EXPECT_EQ(key.str(), "1/3/0");
    EXPECT_EQ(key.getExtent(), GeoExtent(p->getSRS(), 90, 0, 180, 90));

    // quadrants: 0 NW, 1 NE, 2 SW, 3 SE
    const double expected[4][4] = {{90, 45, 135, 90}, {135, 45, 180, 90}, {90, 0, 135, 45}, {135, 0, 180, 45}};
    // Child column is 2 * 3 + (q & 1) and row 2 * 0 + (q >> 1); q = 3 gives 2/7/1, whose west edge
    // is -180 + 7 * 45 = 135.
    for (unsigned q = 0; q < 4; ++q) {
        TileKey child = key.createChildKey(q);
        EXPECT_EQ(child.getLOD(), 2u);
        EXPECT_EQ(child.getQuadrant(), q);
        EXPECT_EQ(child.getExtent(),
                  GeoExtent(p->getSRS(), expected[q][0], expected[q][1], expected[q][2], expected[q][3]));
        EXPECT_EQ(child.createParentKey(), key);
    }
    EXPECT_FALSE(TileKey(0, 0, 0, p.get()).createParentKey().valid());
    // Going up three levels drops three bits: 21 >> 3 = 2 and 13 >> 3 = 1.
    EXPECT_EQ(TileKey(5, 21, 13, p.get()).createAncestorKey(2), TileKey(2, 2, 1, p.get()));
    // Columns wrap at the antimeridian: west of column 0 is column 3 of 4.
    EXPECT_EQ(TileKey(1, 0, 0, p.get()).createNeighborKey(-1, 0), TileKey(1, 3, 0, p.get()));
    EXPECT_FALSE(TileKey::INVALID.valid());

    // Point lookups, including the far edges.
    EXPECT_EQ(p->createTileKey(116.4, 39.9, 1), TileKey(1, 3, 0, p.get()));
    // Tiles are 45 degrees wide: (-100 + 180) / 45 gives column 1, and (90 + 10) / 45 gives row 2.
    EXPECT_EQ(p->createTileKey(-100.0, -10.0, 2), TileKey(2, 1, 2, p.get()));
    // Plain division gives column 4 and row 2, one past the end, so the far edges belong to the
    // last tile.
    EXPECT_EQ(p->createTileKey(180, -90, 1), TileKey(1, 3, 1, p.get()));
    EXPECT_FALSE(p->createTileKey(181, 0, 1).valid());

    std::vector<TileKey> keys;
    // The box straddles longitude 90 and the equator, touching columns 2 and 3 in rows 0 and 1.
    p->getIntersectingTiles(GeoExtent(p->getSRS(), 80, -10, 100, 10), 1, keys);
    EXPECT_EQ(keys.size(), 4u);
}
