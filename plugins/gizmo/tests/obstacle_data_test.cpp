// The obstacle side's data without a database: the pie's labels and label
// boxes, the over-limit point file (written, then scanned against drawn
// outlines), the outline's area against pyproj + shapely, the sheet blocks
// of an export and the import's refusal of a partial export, and the
// clearing of a cloud layer (an unreadable cloud keeps its points).
#include "BuildingCountdown.h"
#include "OutlineArea.h"
#include "OverLimit.h"
#include "OverLimitScan.h"
#include "PieLayout.h"
#include "ResultClearing.h"
#include "SheetExchange.h"

#include <earth/SpatialReference.h>

#include <engine/PointCloudTables.h>

#include <pyrun.h>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Uniform>

#include <cstdio>

using namespace gizmo;

// Each share is rounded on its own with a half going up, so the labels need not add up to 100:
// counts 1 and 199 are 0.5 % and 99.5 %, shown as 1% and 100%.
TEST(ObstaclePie, LabelsAndBoxesFollowTheShares)
{
    struct Case
    {
        QList<int> counts;
        QStringList labels;
    } cases[] = {
        {{1, 2}, {"33%", "67%"}},
        {{1}, {"100%"}},
        {{1, 249}, {"0%", "100%"}},   // 0.4 %
        {{1, 199}, {"1%", "100%"}},   // exactly 0.5 %
        {{2, 2, 1}, {"40%", "40%", "20%"}},
    };
    for (const Case& c : cases) {
        const QList<PieSlice> slices = pieSlices(c.counts);
        // Asserted rather than expected, because the loop below indexes both lists.
        ASSERT_EQ(slices.size(), c.labels.size());
        for (int i = 0; i < slices.size(); ++i)
            EXPECT_EQ(slices[i].label, c.labels[i]) << i;
    }
    const QList<PieSlice> one = pieSlices({1});
    EXPECT_EQ(one[0].box, QRect(-85, -10, 30, 20)); // mid 180: 60 to the left
    // one label in each quadrant: mid 45, 135, 225, 315 degrees
    const QList<PieSlice> four = pieSlices({1, 1, 1, 1});
    // The label's point lies 60 from the centre at the slice's middle angle, counted anticlockwise
    // with y growing downwards; the box starts 25 left of it and 10 above. For mid 45, 60 x cos 45
    // is 42.4, taken as 42, so x is 42 - 25 = 17 and y is -42 - 10 = -52.
    EXPECT_EQ(four[0].box, QRect(17, -52, 30, 20));
    EXPECT_EQ(four[1].box, QRect(-67, -52, 30, 20));
    EXPECT_EQ(four[2].box, QRect(-67, 32, 30, 20));
    EXPECT_EQ(four[3].box, QRect(17, 32, 30, 20));
    // One of three counts sweeps 360 / 3 = 120 degrees, and the second slice starts where the
    // first ends.
    const QList<PieSlice> two = pieSlices({1, 2});
    EXPECT_DOUBLE_EQ(two[0].sweep, 120.0);
    EXPECT_DOUBLE_EQ(two[1].start, 120.0);
    EXPECT_TRUE(pieSlices({}).isEmpty());
    EXPECT_EQ(pieColour(1), QColor(255, 0, 0));
    EXPECT_EQ(pieColour(16), QColor(51, 0, 0));
    // A high index wraps round instead of failing: 23 gives the colour of 1 again, 22 further on.
    EXPECT_EQ(pieColour(23), pieColour(1));
}

namespace {

// The class is fixed at 6 so that it can be recognised as the sixth field of a written line.
Potree::Point at(double x, double y, double z)
{
    Potree::Point p;
    p.position = {x, y, z};
    p.classification = 6;
    return p;
}

// Every call empties and returns the same directory, so a test that still needs its files must
// call this once and keep the path.
std::string tempDir()
{
    const char* base = std::getenv("SUITE_TEST_TMP");
    const std::string d = std::string(base ? base : "/tmp") + "/gizmo_obstacle_data";
    std::system(("rm -rf '" + d + "' && mkdir -p '" + d + "'").c_str());
    return d;
}

} // namespace

TEST(OverLimitFile, PointsStrictlyInsideTheOutline)
{
    const std::string dir = tempDir();
    std::vector<Potree::Point> points;
    std::vector<double> heights;
    std::vector<std::string> names;
    // inside (2), on an edge, at a corner, in the box but outside the
    // triangle, far away
    const double pts[][3] = {{1, 1, 60.5}, {2, 1, 63.25}, {0, 2, 70}, {0, 0, 70}, {3.5, 3.5, 70}, {50, 50, 70}};
    // The three vectors run in parallel, one entry per point; the surface height is 50 throughout.
    for (const auto& p : pts) {
        points.push_back(at(p[0], p[1], p[2]));
        heights.push_back(50);
        names.push_back("内水平面");
    }
    // The two inside points get different surface names, so the scan's answer shows which of them
    // it took the position from.
    names[1] = "锥形面";
    const std::string path = dir + "/a_limitpt.txt";
    ASSERT_TRUE(writeOverLimitFile(path, points, heights, names));
    // Binary mode keeps the line ends as written, so the comparisons below also check the carriage
    // returns.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    char line[256] = {};
    ASSERT_TRUE(f && std::fgets(line, sizeof line, f));
    EXPECT_STREQ(line, "障碍点编号  x坐标  y坐标  z坐标  对应净空面位置高度  类别  净空面位置\r\n");
    ASSERT_TRUE(std::fgets(line, sizeof line, f));
    EXPECT_STREQ(line, "0  1  1  60.5  50  6  内水平面\r\n");
    std::fclose(f);

    // The triangle (0,0) (4,0) (0,4) as the drawing gives it: first point twice.
    const std::vector<osg::Vec3f> outline{{0, 0, 0}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    // Inside means x > 0, y > 0 and x + y < 4: (2, 1) sums to 3 and counts, (3.5, 3.5) sums to 7
    // and does not. The four points that must be left out have z 70, so a wrong hit would show
    // among the heights.
    const OverLimitHits hits = scanOverLimitFile(path, outline);
    ASSERT_TRUE(hits.opened);
    ASSERT_EQ(hits.z.size(), 2u);
    EXPECT_FLOAT_EQ(hits.z[0], 60.5f);
    EXPECT_FLOAT_EQ(hits.z[1], 63.25f);
    // The name belongs to the second hit, which is both the last and the highest; this data does
    // not tell those two rules apart.
    EXPECT_EQ(hits.position, "锥形面");

    // A header that reads as the point (0, 0, 0) inside the outline, and a
    // short line: neither counts.
    const std::string odd = dir + "/b_limitpt.txt";
    std::FILE* o = std::fopen(odd.c_str(), "wb");
    // The first line would pass as a point at (1, 1) with z 99, so it is dropped for its place in
    // the file, not its content. The second has three fields and no height.
    std::fputs("0  1  1  99  0  0  头\r\n1  1  1\r\n2  1  2  61  50  6  端净空\r\n", o);
    std::fclose(o);
    const OverLimitHits oddHits = scanOverLimitFile(odd, outline);
    ASSERT_EQ(oddHits.z.size(), 1u);
    EXPECT_FLOAT_EQ(oddHits.z[0], 61.f);
    EXPECT_FALSE(scanOverLimitFile(dir + "/missing.txt", outline).opened);
}

TEST(OutlineArea, AgreesWithPyprojAndShapely)
{
    const earth::SpatialReference* map = earth::SpatialReference::get("wgs84");
    ASSERT_NE(map, nullptr);
    const double lonlat[][2] = {{116.3901, 39.9001}, {116.3952, 39.9003}, {116.3960, 39.9041}, {116.3911, 39.9050}};
    // Single precision is coarse at this distance from the earth's centre: a coordinate above
    // 4194304 m moves in steps of 0.5 m. The reference below must therefore start from these
    // rounded points, not from the table of degrees.
    std::vector<osg::Vec3f> world;
    for (const auto& p : lonlat) {
        osg::Vec3d w;
        ASSERT_TRUE(map->transformToWorld(osg::Vec3d(p[0], p[1], 40.0), w));
        world.emplace_back(w);
    }
    world.insert(world.begin(), world.front()); // the first point twice
    const double area = outlineArea(world, map);
    // Turning the outline round reverses its winding and moves the repeated point to the end; the
    // area must stay positive and nearly equal.
    std::vector<osg::Vec3f> reversed(world.rbegin(), world.rend());
    EXPECT_NEAR(outlineArea(reversed, map), area, area * 1e-7);
    EXPECT_EQ(outlineArea({world[0]}, map), 0.0);

    // The same single-precision world points, taken back to longitude and
    // latitude by pyproj (geocentric), into the UTM zone of the first.
    std::string points;
    for (const osg::Vec3f& w : world)
        points += "(" + std::to_string(double(w.x())) + "," + std::to_string(double(w.y())) + "," +
                  std::to_string(double(w.z())) + "),";
    // The zone follows from the first longitude: (116.39 + 180) / 6 is 49.4, so zone 50 and
    // EPSG:32650. Both sides are compared as text with six significant digits.
    const std::string code =
        "from pyproj import Transformer\n"
        "from shapely.geometry import Polygon\n"
        "w=[" + points + "]\n"
        "g=Transformer.from_crs('EPSG:4978','EPSG:4326',always_xy=True)\n"
        "ll=[g.transform(*p)[:2] for p in w]\n"
        "zone=int((ll[0][0]+180)//6)+1\n"
        "t=Transformer.from_crs('EPSG:4326','EPSG:%d'%(32600+zone),always_xy=True)\n"
        "print('%.6g'%Polygon([t.transform(*p) for p in ll]).area)\n";
    const std::string theirs = phototest::python(tempDir(), code);
    char ours[32];
    std::snprintf(ours, sizeof ours, "%.6g", area);
    EXPECT_EQ(std::string(ours), theirs);
}

TEST(ObstacleSheet, ExportBlocksAndImportRefusals)
{
    QStringList captions;
    for (int c = 0; c < 19; ++c)
        captions << QString("c%1").arg(c);
    // An empty column list means all 19 columns, A to S, and without rows only the caption line is
    // left.
    EXPECT_EQ(exportBlock(captions, {}, {}).range, "A1:S1");
    QStringList row;
    for (int c = 0; c < 19; ++c)
        row << QString("v%1").arg(c);
    // Columns come out in the order picked, 5 before 2, and the captions take the first line: two
    // columns and 1 + 2 lines give A1:B3.
    const SheetBlock picked = exportBlock(captions, {row, row}, {5, 2});
    EXPECT_EQ(picked.range, "A1:B3");
    EXPECT_EQ(picked.rows[0], (QVariantList{"c5", "c2"}));
    EXPECT_EQ(picked.rows[2], (QVariantList{"v5", "v2"}));
    EXPECT_EQ(exportBlock(captions, {row}, {7}).range, "A1:A2");

    compat::SheetRange full;
    full.rows << captions;
    QStringList obstacle = row;
    // Only these four cells need numbers for a marker; the others keep their text.
    obstacle[10] = "12.5";
    obstacle[15] = "116.397";
    obstacle[16] = "39.9088";
    obstacle[17] = "52.75";
    full.rows << obstacle << row;
    QList<ImportedRow> rows;
    QString why;
    ASSERT_TRUE(importRows(full, &rows, &why)) << why.toStdString();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].hasMarker);
    EXPECT_DOUBLE_EQ(rows[0].lat, 39.9088);
    // A row without a usable height is still imported, just without a marker.
    EXPECT_FALSE(rows[1].hasMarker); // "v10" is no height

    compat::SheetRange partial;
    partial.rows << captions.mid(0, 2) << row.mid(0, 2);
    EXPECT_FALSE(importRows(partial, &rows, &why));
    EXPECT_TRUE(why.contains("19")) << why.toStdString();
    // The list still held the two rows of the import before; a refusal empties it.
    EXPECT_TRUE(rows.isEmpty());
}

TEST(ResultClearing, TheAnalysisLayerIsClearedAndColoured)
{
    e3d::PointCloudTables tables;
    osg::ref_ptr<osg::Group> lidar = new osg::Group;
    osg::ref_ptr<osg::Group> other = new osg::Group;
    other->setName("other.las");
    lidar->addChild(other);
    osg::ref_ptr<osg::Group> layer = new osg::Group;
    layer->setName("jkcloud.cloud");
    osg::ref_ptr<osg::Group> holder = new osg::Group;
    osg::ref_ptr<osg::Geode> flagged = new osg::Geode;
    holder->addChild(flagged);
    layer->addChild(holder);
    lidar->addChild(layer);
    tables.layers["/data/other.las"] = other;
    tables.layers["/data/jkcloud.cloud"] = layer;
    // The analysis name matches the layer's name without its extension, and the result is the key
    // of the table, the path the cloud is read from.
    EXPECT_EQ(analysisCloudPath(tables, "jkcloud"), "/data/jkcloud.cloud");
    EXPECT_EQ(analysisCloudPath(tables, ""), "");

    std::string why;
    const CloudReader nothing = [](const std::string&) { return osg::ref_ptr<osg::Node>(); };
    // The reader gives no node, so the reset must fail before it touches the layer: the old child
    // stays and no state set is created.
    EXPECT_FALSE(resetAnalysisLayer(lidar, tables, "jkcloud", nothing, &why));
    EXPECT_EQ(holder->getNumChildren(), 1u);
    EXPECT_EQ(holder->getChild(0), flagged.get());
    EXPECT_EQ(layer->getStateSet(), nullptr);

    std::string asked;
    osg::ref_ptr<osg::Geode> fresh = new osg::Geode;
    const CloudReader reader = [&](const std::string& path) {
        asked = path;
        return osg::ref_ptr<osg::Node>(fresh);
    };
    ASSERT_TRUE(resetAnalysisLayer(lidar, tables, "jkcloud", reader, &why)) << why;
    EXPECT_EQ(asked, "/data/jkcloud.cloud");
    // The new node replaces the old one inside the holder, one level below the layer, rather than
    // being added beside it.
    ASSERT_EQ(holder->getNumChildren(), 1u);
    EXPECT_EQ(holder->getChild(0), fresh.get());
    // Starts at 0, so a failed read of the uniform cannot pass for the expected -1.
    int flag = 0;
    ASSERT_TRUE(layer->getStateSet()->getUniform("flag"));
    layer->getStateSet()->getUniform("flag")->get(flag);
    EXPECT_EQ(flag, -1);
    EXPECT_NE(fresh->getUpdateCallback(), nullptr);
    // The reader would succeed here; the missing layer alone makes the reset fail.
    EXPECT_FALSE(resetAnalysisLayer(lidar, tables, "nosuch", reader, &why));

    // An analysis's colouring: its number and red on the same layer only.
    ASSERT_TRUE(colourAnalysisLayer(lidar, "jkcloud", 3));
    layer->getStateSet()->getUniform("flag")->get(flag);
    EXPECT_EQ(flag, 3);
    osg::Vec3f red;
    layer->getStateSet()->getUniform("flagColor")->get(red);
    EXPECT_EQ(red, osg::Vec3f(1, 0, 0));
    EXPECT_EQ(other->getStateSet(), nullptr);
    EXPECT_FALSE(colourAnalysisLayer(lidar, "nosuch", 3));
    EXPECT_FALSE(colourAnalysisLayer(lidar, "", 3));
}

TEST(ResultClearing, BuildingsGetTheirOwnMaskBack)
{
    osg::ref_ptr<osg::Group> buildings = new osg::Group;
    // A mask other than the default of all bits shows that the earlier value is restored, not
    // simply everything switched on.
    buildings->setNodeMask(0x5);
    BuildingCountdown count;
    count.tick(buildings); // idle: nothing
    EXPECT_EQ(buildings->getNodeMask(), 0x5u);
    count.start();
    count.tick(buildings);
    EXPECT_EQ(buildings->getNodeMask(), 0u);
    // With the tick above, these 66 make 67 events, the last at which the buildings are still
    // hidden.
    for (int i = 2; i < 68; ++i)
        count.tick(buildings);
    EXPECT_EQ(buildings->getNodeMask(), 0u);
    count.tick(buildings); // the 68th event
    EXPECT_EQ(buildings->getNodeMask(), 0x5u);
    EXPECT_EQ(count.count(), 0);
    // another tool takes over half way: shown at once
    count.start();
    count.tick(buildings);
    count.tick(buildings);
    EXPECT_EQ(buildings->getNodeMask(), 0u);
    // Stopping gives the mask back without waiting for the remaining ticks and ends the countdown,
    // so the tick that follows must not hide the buildings again.
    count.stop(buildings);
    EXPECT_EQ(buildings->getNodeMask(), 0x5u);
    count.tick(buildings);
    EXPECT_EQ(buildings->getNodeMask(), 0x5u);
}
