// The data core without a server: text forms, geometry, the grid and its
// patches, the list and grid files, orientation, raster reader, undo stack,
// context, datasets and folders.
#include "patrolcore/CImageRead.h"
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/KML.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/KoDataManage.h"
#include "patrolcore/KoGeometry.h"
#include "patrolcore/KoItems.h"
#include "patrolcore/KoUndoStack.h"
#include "patrolcore/Ko_DiffData.h"
#include "patrolcore/Ko_EOData.h"
#include "patrolcore/Ko_Grids.h"
#include "patrolcore/LineRecords.h"
#include "patrolcore/OsgDataSet.h"
#include "patrolcore/ParaSet.h"

#include "testsupport.h"

#include <earth/Map.h>
#include <earth/MapNode.h>
#include <gtest/gtest.h>
#include <osgDB/Options>
#include <opencv2/core.hpp>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

std::string tmp(const char* name)
{
    // The trailing slash lets callers append a file name directly.
    return (suitetest::freshDir(QString::fromUtf8(name)) + "/").toStdString();
}

void writeText(const std::string& path, const std::string& text)
{
    // Binary mode keeps "\n" a single byte on every platform, and the temporary stream closes at
    // the end of the statement, so the file is complete before the next line reads it.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A missing file gives an empty string.
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A dZ grid of `rows` x `cols` zeros with blocks raised.
Ko_DiffData grid(int rows, int cols, float cell)
{
    // The constructor takes columns before rows, the reverse of this helper. The lower left corner
    // is fixed at x 1000, y 2000, and the tests' expected coordinates build on it.
    Ko_DiffData d("", cols, rows, 1000.0f, 2000.0f, cell);
    d.values.assign(size_t(rows) * cols, 0.0f);
    d.initmark();
    return d;
}

void raise(Ko_DiffData& d, int r0, int c0, int h, int w, float dz)
{
    // Cells lie row by row, at r * ncols + c. Nothing checks the bounds, so the block must fit the
    // grid; where blocks overlap, the later one wins.
    for (int r = r0; r < r0 + h; ++r)
        for (int c = c0; c < c0 + w; ++c)
            d.values[size_t(r) * d.ncols + c] = dz;
}

int marked(const Ko_DiffData& d)
{
    // A sum, which equals the number of marked cells only while marks are 0 or 1.
    int n = 0;
    for (unsigned char m : d.marks)
        n += m;
    return n;
}

} // namespace

TEST(TextForms, DatesPointsPolylines)
{
    Ko_Time t{2019, 5, 7};
    EXPECT_EQ(Ko_Time::ToString(t), "2019 5 7");
    EXPECT_EQ(Ko_Time::FromString("2019 5 7"), t);
    // A missing day reads as 0 instead of failing the whole date.
    EXPECT_EQ(Ko_Time::FromString("2019 5"), (Ko_Time{2019, 5, 0}));
    EXPECT_EQ(Vec3dToString(osg::Vec3d(1.5, 2.25, 0)), "1.5 2.25 0");
    // Ten significant digits are written, so 116.123456789012 loses everything after the seventh
    // decimal.
    EXPECT_EQ(Vec3dToString(osg::Vec3d(116.123456789012, 0, 0)), "116.1234568 0 0");
    // The form is the point count and then three numbers per point, each followed by a space; the
    // trailing space is part of it.
    EXPECT_EQ(PolylineToString({}), "0 ");
    EXPECT_TRUE(StringToPolyline("0 ").empty());
    const std::vector<osg::Vec3d> two{{1, 2, 0}, {3, 4, 0}};
    EXPECT_EQ(PolylineToString(two), "2 1 2 0 3 4 0 ");
    // The trip is exact because these values are short; coordinates with more than ten digits
    // would come back rounded.
    EXPECT_EQ(StringToPolyline(PolylineToString(two)), two);
}

TEST(Geometry, DistancesAndHash)
{
    double d = 0;
    ASSERT_TRUE(GreatCircleDistance(0, 0, 0, 1, d));
    // Latitude comes before longitude. One degree on the equator is 6378137 * pi / 180 =
    // 111319.4908 m.
    EXPECT_NEAR(d, 111319.4908, 5e-5);
    ASSERT_TRUE(GreatCircleDistance(40, 116, 40, 117, d));
    // The parallel at 40 degrees measures 111319.49 * cos 40 = 85275.68 m between these points;
    // the great circle is about 0.45 m shorter.
    EXPECT_NEAR(d, 85275.23, 0.01);
    // Latitude 91 lies outside the valid range, so the call reports failure.
    EXPECT_FALSE(GreatCircleDistance(91, 0, 0, 0, d));
    const std::vector<osg::Vec3d> line{{116, 40, 0}, {117, 40, 0}};
    // Polyline points hold longitude in x and latitude in y, and the last argument 1 selects
    // degrees. The point lies on the parallel, yet the great circle between the ends bows about
    // 119.59 m north of it halfway.
    EXPECT_NEAR(PointToPolylineDistance(line, 116.5, 40, 1), 119.59, 0.01);
    EXPECT_DOUBLE_EQ(PointToPolylineDistance({{0, 0, 0}, {10, 0, 0}}, 13, 4, 0), 5.0);  // beyond B: to B
    // An outline crossing the line is at 0, even with every point far away.
    const std::vector<osg::Vec3d> square{{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}};
    EXPECT_EQ(OutlineToPolylineDistance({{0, -100, 0}, {0, 100, 0}}, square, 0), 0);
    EXPECT_EQ(PointToPolygonDistance({0, 0, 0}, square, 0), 0);
    // The nearest edge is 10 away, but the distance is taken to the corner (50, ±50): hypot(10,
    // 50) = 50.99.
    EXPECT_NEAR(PointToPolygonDistance({60, 0, 0}, square, 0), std::hypot(10, 50), 1e-9);  // to a vertex

    // Left half black, right half white: the 32 black pixels (columns
    // visited first) are the high bits.
    cv::Mat half(8, 8, CV_8UC3, cv::Scalar(255, 255, 255));
    half(cv::Rect(0, 0, 4, 8)).setTo(cv::Scalar(0, 0, 0));
    EXPECT_EQ(ImageAverageHash(half), 0xFFFFFFFF00000000ull);
    cv::Mat negative = cv::Scalar(255, 255, 255) - half;
    EXPECT_EQ(HashSimilarity(ImageAverageHash(half), ImageAverageHash(half)), 1.0f);
    // The negative flips all 64 bits, so no bit agrees and the similarity is 0; equal hashes give
    // 1.
    EXPECT_EQ(HashSimilarity(ImageAverageHash(half), ImageAverageHash(negative)), 0.0f);
}

TEST(AreaFilter, KeepsTheUnionOfPassingWindows)
{
    // A 12 x 12 change with 0.5 m cells and a 16 m² minimum area (w = 8):
    // all 144 cells (36 m²) stay, not just the first 8 x 8 window.
    Ko_DiffData d = grid(60, 60, 0.5f);
    raise(d, 20, 20, 12, 12, 3.0f);
    raise(d, 40, 40, 3, 3, 5.0f);  // smaller than the window: filtered
    int progress = 0;
    // w is the side of the square window in cells: sqrt(16) / 0.5 = 8. The 3 x 3 block can't fill
    // such a window, although its height passes.
    d.FilterdZ(0, 2.0, 16.0, progress);
    EXPECT_EQ(marked(d), 144);
    d.ClassfiDiffData(progress);
    ASSERT_EQ(d.diffdatas.size(), 1u);
    // 144 cells of 0.5 x 0.5 m make 36 m². The mean stays 3, which shows that the filtered block
    // of height 5 contributes nothing.
    EXPECT_FLOAT_EQ(d.diffdatas[0].area, 36.0f);
    EXPECT_FLOAT_EQ(d.diffdatas[0].meandz, 3.0f);
    EXPECT_EQ(progress, 0);
}

TEST(AreaFilter, WindowLimitsAndThresholds)
{
    // Each case raises the whole 10 x 10 grid of 1 m cells. The first shows that a height equal to
    // the minimum passes; 49 is 7 x 7. In the last, sqrt(0.2) = 0.45 cells gives a window of side
    // 0.
    struct Case
    {
        float dz;
        double minHeight, minArea;
        int expected;
    } cases[] = {
        {2.0f, 2.0, 9.0, 49},    // w = 3: windows start in rows/columns 0..6, cells 0..6 marked
        {1.99f, 2.0, 9.0, 0},    // below the minimum height
        {-2.5f, 2.0, 9.0, 49},   // either direction
        {3.0f, 2.0, 0.2, 0},     // w = 0 marks nothing
    };
    for (const Case& c : cases) {
        Ko_DiffData d = grid(10, 10, 1.0f);
        raise(d, 0, 0, 10, 10, c.dz);
        int progress = 0;
        d.FilterdZ(0, c.minHeight, c.minArea, progress);
        EXPECT_EQ(marked(d), c.expected) << c.dz << " " << c.minArea;
        // Rows 7 to 9 are looked at in column 8, in the strip beyond the marked 7 x 7 cells, where
        // marks must stay clear even though the heights there pass.
        for (int r = 7; r < 10; ++r)
            EXPECT_EQ(d.marks[size_t(r) * 10 + 8], 0);
    }
}

TEST(Patches, FourConnectedOutlineAndLookups)
{
    Ko_DiffData d = grid(12, 12, 1.0f);
    raise(d, 2, 2, 2, 2, 4.0f);
    raise(d, 4, 4, 1, 1, 6.0f);   // touches the first only at a corner
    raise(d, 8, 1, 1, 1, -3.0f);  // one cell
    int progress = 0;
    d.ClassfiDiffData(progress);
    // Contact at a corner doesn't join cells, and a negative change forms a patch too, so three
    // patches come out, in the order the rows are scanned.
    ASSERT_EQ(d.diffdatas.size(), 3u);
    const SdiffData& a = d.diffdatas[0];
    EXPECT_EQ(a.mincol, 2);
    EXPECT_EQ(a.maxrow, 3);
    EXPECT_DOUBLE_EQ(a.xllcorner, 1002);
    // Row 0 is the northernmost. The patch ends in row 3 of 12, so 8 rows lie south of it and its
    // lower edge is at 2008.
    EXPECT_DOUBLE_EQ(a.yllcorner, 2000 + (12 - 3 - 1));
    // The outline covers the cells' whole extent: x 1002..1004, y 2008..2010.
    double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
    for (const osg::Vec3d& p : a.outline) {
        xmin = std::min(xmin, p.x());
        xmax = std::max(xmax, p.x());
        ymin = std::min(ymin, p.y());
        ymax = std::max(ymax, p.y());
    }
    EXPECT_EQ(xmin, 1002);
    EXPECT_EQ(xmax, 1004);
    EXPECT_EQ(ymin, 2008);
    EXPECT_EQ(ymax, 2010);
    // The outline is a closed ring: the first point is repeated at the end.
    EXPECT_EQ(a.outline.front(), a.outline.back());
    // A single cell is outlined by its four corners, closed.
    EXPECT_EQ(d.diffdatas[2].outline.size(), 5u);
    // A line 3 east of the east edge is 3 away (the north-west corners alone gave 4).
    d.diffdatas[0].comput_BufferDis(std::vector<osg::Vec3d>{{1007, 1990, 0}, {1007, 2030, 0}});
    EXPECT_FLOAT_EQ(d.diffdatas[0].bufferdis, 3.0f);

    // Ids looked up wherever they stand in the list.
    d.SortDiffdata(0);
    // Swapping makes positions disagree with ids, so a lookup that used the id as a position would
    // return the wrong patch.
    std::swap(d.diffdatas[0], d.diffdatas[2]);
    SdiffData found;
    for (int id = 0; id < 3; ++id) {
        ASSERT_TRUE(d.GetdiffdataByIndex(id, found));
        EXPECT_EQ(found.index, id);
    }
    EXPECT_FALSE(d.GetdiffdataByIndex(7, found));
    // A name is read as a number: a leading space is accepted, a leading letter is not.
    EXPECT_TRUE(d.GetdiffdataByname(" 1", found));
    EXPECT_FALSE(d.GetdiffdataByname("x1", found));
    d.diffdatas[1].valid = false;
    // An invalid patch stays in the list but is hidden from lookups and left out of the count.
    EXPECT_FALSE(d.GetdiffdataByIndex(d.diffdatas[1].index, found));
    EXPECT_EQ(d.GetVaile_diffdata_count(), 2);
}

TEST(Patches, OutlineCornersOnStraightEdgesInGrowingOrder)
{
    // On a straight stretch of the outline every corner has the same turn,
    // and the one the growing reached first is taken next: the corners
    // taken or skipped depend on that order, shown here as the exact trace
    // (columns, rows of the corner grid; y = 2000 + 12 - row).
    struct Case
    {
        int r0, c0, h, w;   // a second block beside a 3 x 6 one at row 4, column 2
        std::vector<std::pair<int, int>> corners;
    } cases[] = {
        {2, 4, 2, 2, {{2, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}, {8, 7}, {8, 4}, {6, 2}, {4, 2}, {2, 4}, {2, 5}, {2, 6}, {2, 7}}},
        {7, 1, 3, 9, {{1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}, {10, 10},
                      {10, 7}, {8, 4}, {2, 4}, {1, 7}, {1, 8}, {1, 9}, {1, 10}}},
    };
    for (const Case& c : cases) {
        Ko_DiffData d = grid(12, 12, 1.0f);
        raise(d, 4, 2, 3, 6, 3.0f);
        raise(d, c.r0, c.c0, c.h, c.w, 4.0f);
        int progress = 0;
        d.ClassfiDiffData(progress);
        // The two blocks share an edge and so form one patch, although their heights are 3 and 4.
        ASSERT_EQ(d.diffdatas.size(), 1u);
        std::vector<std::pair<int, int>> got;
        // Undoes the grid's origin: x 1002 becomes column 2, and y 2005 becomes corner row 7. All
        // coordinates are whole numbers, so the casts lose nothing.
        for (const osg::Vec3d& p : d.diffdatas[0].outline)
            got.emplace_back(int(p.x() - 1000), int(2012 - p.y()));
        EXPECT_EQ(got, c.corners) << c.r0 << " " << c.c0;
    }
}

TEST(Patches, OutlineCutAfter301Points)
{
    // A disc needs many hull corners.
    Ko_DiffData d = grid(600, 600, 1.0f);
    for (int r = 0; r < 600; ++r)
        for (int c = 0; c < 600; ++c)
            if (std::hypot(r - 299.5, c - 299.5) < 295)
                d.values[size_t(r) * 600 + c] = 3;
    int progress = 0;
    d.ClassfiDiffData(progress);
    ASSERT_EQ(d.diffdatas.size(), 1u);
    EXPECT_EQ(d.diffdatas[0].outline.size(), 301u);
    // The cut comes before the ring closes, so code that reads an outline can't count on its last
    // point equalling its first.
    EXPECT_NE(d.diffdatas[0].outline.front(), d.diffdatas[0].outline.back());
}

TEST(GridFile, HeaderChecksAndRoundTrip)
{
    const std::string dir = tmp("gridfile");
    // Each header breaks one rule at a time: a wrong keyword, a count that is zero, negative or
    // too large (100000 x 100000 is 10^10 cells, more than 32 bits hold), a cell size not above
    // zero, a NODATA line that is absent or not a number, an infinite corner. A tiny positive cell
    // size is accepted.
    struct Case
    {
        const char* header;
        bool ok;
    } cases[] = {
        {"ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n", true},
        {"ncols 2\nnrows 2\nxllcenter 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n", false},
        {"ncols 0\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n", false},
        {"ncols -5\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n", false},
        {"ncols 100000\nnrows 100000\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n", false},
        // A small grid may end early (zeros); a huge one must fit its file.
        {"ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n", true},
        {"ncols 3000\nnrows 3000\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n", false},
        {"ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 0\nNODATA_value -9999\n", false},
        {"ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize -1\nNODATA_value -9999\n", false},
        {"ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n", false},
        {"ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value nan\n", false},
        {"ncols 2\nnrows 2\nxllcorner inf\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n", false},
        {"ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1e-30\nNODATA_value -9999\n", true},
    };
    for (const Case& c : cases) {
        // Four values follow every header. The 3 x 3 grid lacks five and is still read; the 3000 x
        // 3000 one would need nine million and is refused.
        writeText(dir + "g.asc", std::string(c.header) + "1 2\n3 4\n");
        Ko_DiffData d;
        d.diffpath = dir + "g.asc";
        EXPECT_EQ(d.ReadVz(), c.ok) << c.header;
        if (!c.ok)
            EXPECT_EQ(d.ncols, 0);  // a refused header changes nothing
    }
    Ko_DiffData d("", 2, 1, 10, 20, 0.1f);
    d.values = {-0.3f, 1.25f};
    d.nodata = -9999;
    d.initmark();
    // The mark decides what is written: the unmarked second cell comes out as 0 although its value
    // is 1.25. The ten digits in the expected text show the float nearest to 0.1.
    d.marks[1] = 0;
    ASSERT_TRUE(d.SaveVz(dir + "w.asc"));
    EXPECT_EQ(readText(dir + "w.asc"), "ncols 2\nnrows 1\nxllcorner 10\nyllcorner 20\ncellsize 0.1000000015\n"
                                       "NODATA_value -9999\n-0.3000000119 0 \n");
    Ko_DiffData odd("", 3, 3, 0, 0, 1);
    odd.values = {1};
    EXPECT_TRUE(odd.SaveVz(dir + "none.asc"));  // wrong count: nothing written, true
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "none.asc")));
    // A failed write is told, naming the file.
    std::ostringstream out;
    // cout is redirected only around the call and restored before any check, so that test messages
    // go to the real stream and cout doesn't keep a pointer to a dead buffer.
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    const bool saved = d.SaveVz(dir + "missing/g.asc");
    std::cout.rdbuf(old);
    EXPECT_FALSE(saved);
    EXPECT_NE(out.str().find("write diff grid file " + dir + "missing/g.asc error!"), std::string::npos) << out.str();
}

TEST(ListFile, RoundTripAndChecks)
{
    const std::string dir = tmp("listfile");
    Ko_DiffData d = grid(20, 20, 1.0f);
    // Block k covers rows 1 + 3k and 2 + 3k, leaving an empty row before the next, so the five
    // stay separate patches. Their areas are 2, 4, 6, 8 and 10 cells and their heights 3 to 7.
    for (int k = 0; k < 5; ++k)
        raise(d, 1 + 3 * k, 1, 2, 1 + k, 3.0f + k);
    int progress = 0;
    d.ClassfiDiffData(progress);
    d.SortDiffdata(0);
    ASSERT_EQ(d.diffdatas.size(), 5u);
    d.diffdatas[1].valid = false;
    d.diffdatas[3].valid = false;
    d.diffdatas[0].attri = "深挖";
    d.classdiffpath = dir + "a.classfi";
    ASSERT_TRUE(d.Saveclassfi());
    Ko_DiffData back;
    back.classdiffpath = d.classdiffpath;
    ASSERT_TRUE(back.ReadClassfi());
    // Saving leaves out the two invalid patches.
    ASSERT_EQ(back.diffdatas.size(), 3u);
    EXPECT_EQ(back.diffdatas[0].attri, "深挖");
    SdiffData p;
    // Ids survive the file unchanged: patch 4 is still found by 4 although only three entries
    // remain.
    EXPECT_TRUE(back.GetdiffdataByIndex(4, p));
    EXPECT_FALSE(back.GetdiffdataByIndex(1, p));
    EXPECT_FALSE(back.GetdiffdataByIndex(3, p));

    // Cut or inflated files are refused and the list stays as it was.
    const std::string bytes = readText(d.classdiffpath);
    std::string inflated = bytes;
    inflated[0] = '\x7f';  // a count far beyond the file
    std::string badLength = bytes;
    badLength[4] = '\xff';  // label length beyond the file
    badLength[5] = '\xff';
    // The last of the four is a single byte, too short even for the count at the start of the
    // file.
    for (const std::string& broken : {bytes.substr(0, bytes.size() - 3), inflated, badLength, std::string("\1")}) {
        writeText(dir + "b.classfi", broken);
        // Starting from a filled list is what makes the size check below meaningful; an empty one
        // couldn't show that a failed read leaves the entries in place.
        Ko_DiffData keep = back;
        keep.classdiffpath = dir + "b.classfi";
        EXPECT_FALSE(keep.ReadClassfi());
        EXPECT_EQ(keep.diffdatas.size(), 3u);
    }
}

// Numbers from files that no cast may see: nan, inf, values far outside the
// colour range and absurd cell sizes (readers and the colouring).
TEST(OutsideNumbers, NonFiniteValuesAndAbsurdCellSizes)
{
    const std::string dir = tmp("outside");
    // A grid's non-finite values read as its nodata and are never coloured.
    writeText(dir + "dsm.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
                               "nan 5 inf\n-inf 1e39 7\n");
    Ko_DsmData dsm;
    dsm.path = dir + "dsm.asc";
    int progress = 0;
    ASSERT_TRUE(dsm.ReadZDSM(progress));
    // 1e39 is finite as text but exceeds the largest float, about 3.4e38, so it becomes nodata
    // like nan and inf. The minimum and maximum then come from 5 and 7 alone.
    EXPECT_EQ(dsm.values, (std::vector<float>{-9999, 5, -9999, -9999, -9999, 7}));
    EXPECT_EQ(dsm.minz, 5);
    EXPECT_EQ(dsm.maxz, 7);
    dsm.ComputeDsmcolor();
    // Three bytes for each of the 3 x 2 cells. The first cell is nodata and must stay black.
    ASSERT_EQ(dsm.rgb.size(), 18u);
    EXPECT_EQ(dsm.rgb[0] | dsm.rgb[1] | dsm.rgb[2], 0);
    // 7 is the grid's maximum and therefore takes the top position, 255.
    EXPECT_EQ(dsm.GetLinesColorWithH(7), Ko_DsmData::GetLinesColor(255));

    // Positions: outside the range the nearer end, not a number position 0.
    const float nan = std::nanf(""), inf = INFINITY;
    // 2 in 0..4 is halfway: 0.5 * 255 = 127.5, cut to 127. With 3e38 the product dz * 255 wouldn't
    // fit a float, yet the position must still be 255. Limits of -inf and inf leave no defined
    // ratio and give 0.
    struct Ramp
    {
        float dz, lo, hi;
        int position;
    } ramps[] = {{2, 0, 4, 127},     {nan, 0, 4, 0},   {1e30f, 0, 4, 255}, {-1e30f, 0, 4, 0},
                 {inf, 0, 4, 255},  {2, nan, 4, 0},   {2, -inf, inf, 0},  {3e38f, 0, 3e38f, 255},
                 {-3e38f, 0, 3e38f, 0}};
    for (const Ramp& r : ramps)
        EXPECT_EQ(SdiffData::GetLinesColorWithH(r.dz, r.lo, r.hi), SdiffData::GetLinesColor(r.position))
            << r.dz << " in " << r.lo << ".." << r.hi;

    // Cell sizes far below any window: the window is larger than the grid.
    for (float cell : {1e-20f, 1e-38f}) {
        Ko_DiffData d = grid(8, 8, cell);
        raise(d, 0, 0, 8, 8, 5.0f);
        // A side of 4 m over cells of 1e-20 m is 4e20 cells, beyond any integer type, so the size
        // has to be compared before it is cast.
        d.FilterdZ(1.0, 2.0, 16.0, progress);
        EXPECT_EQ(std::count(d.marks.begin(), d.marks.end(), 1), 0) << cell;
    }
    Ko_DiffData huge = grid(8, 8, 1.0f);
    raise(huge, 0, 0, 8, 8, 5.0f);
    // The root of 1e300 is 1e150 cells; nan and -1 have no usable root. None may mark a cell,
    // although every height passes.
    for (double area : {1e300, double(nan), -1.0}) {
        huge.FilterdZ(-1e300, 2.0, area, progress);
        EXPECT_EQ(std::count(huge.marks.begin(), huge.marks.end(), 1), 0) << area;
    }

    // The list file: an empty sub-grid reads; a non-finite sub-grid value
    // reads as the patch's nodata; a non-finite record number refuses the file.
    Ko_DiffData list;
    list.classdiffpath = dir + "l.classfi";
    // The first record keeps its defaults and so has no sub-grid; the second gets a 2 x 1 one with
    // a nan in it.
    list.diffdatas.resize(2);
    list.diffdatas[1].ncols = 2;
    list.diffdatas[1].nrows = 1;
    list.diffdatas[1].values = {nan, 1.5f};
    ASSERT_TRUE(list.Saveclassfi());
    Ko_DiffData back;
    back.classdiffpath = list.classdiffpath;
    ASSERT_TRUE(back.ReadClassfi());
    ASSERT_EQ(back.diffdatas.size(), 2u);
    EXPECT_TRUE(back.diffdatas[0].values.empty());
    EXPECT_EQ(back.diffdatas[1].values, (std::vector<float>{-9999, 1.5f}));
    // One number field after another is set to nan in a fresh copy of the good list, so each
    // refusal is due to that field alone.
    for (float SdiffData::*field : {&SdiffData::meandz, &SdiffData::cellsize, &SdiffData::nodata}) {
        Ko_DiffData bad = list;
        bad.diffdatas[1].*field = nan;
        // The writer doesn't check the numbers; refusing them is up to the reader.
        ASSERT_TRUE(bad.Saveclassfi());
        Ko_DiffData keep = back;
        EXPECT_FALSE(keep.ReadClassfi());
        EXPECT_EQ(keep.diffdatas.size(), 2u);
    }
}

TEST(Orientation, PhotosThatSeeAPoint)
{
    const std::string dir = tmp("eo");
    // A 6000 x 4000 camera; photo 1 above the point, photo 2 far away,
    // photo 3 below the point looking down (the point is behind it).
    const char* camera = "<Width>6000</Width><Height>4000</Height><FocalLength>35</FocalLength>"
                         "<SensorSize>35.9</SensorSize><PrincipalPoint><x>3000</x><y>2000</y></PrincipalPoint>";
    auto photo = [](int id, double x, double y, double z) {
        std::ostringstream s;
        // Photo 1 written as Windows writes it: read with "/" (see Ko_EOData.h).
        s << "<Photo><Id>" << id << "</Id><ImagePath>" << (id == 1 ? "D:\\fly\\IMG_" : "D:/fly/IMG_") << id
          << ".JPG</ImagePath><Pose><Center><x>" << x
          << "</x><y>" << y << "</y><z>" << z << "</z></Center></Pose></Photo>";
        return s.str();
    };
    // With all three angles at 0 the cameras look straight down. The camera and the angles stand
    // once in the block, ahead of the photos, and apply to all three.
    std::string xml = std::string("<Block>") + camera + "<Omega>0</Omega><Phi>0</Phi><Kappa>0</Kappa>" +
                      photo(1, 500010, 4400010, 100) + photo(2, 509000, 4400010, 100) +
                      photo(3, 500010, 4400010, -200) + "</Block>";
    writeText(dir + "eo.xml", xml);
    Ko_EOData eo;
    int progress = 0;
    ASSERT_TRUE(eo.readEO(dir + "eo.xml", progress));
    ASSERT_EQ(eo.images.size(), 3u);
    EXPECT_EQ(eo.images[0].index, 0);
    EXPECT_EQ(eo.images[0].imagePath, "D:/fly/IMG_1.JPG");
    EXPECT_EQ(eo.images[1].imagePath, "D:/fly/IMG_2.JPG");
    // Sensor width over image width, 35.9 / 6000, about 0.006 mm per pixel.
    EXPECT_DOUBLE_EQ(eo.images[0].camera.pixelSize, 35.9 / 6000);
    // The first photo's centre becomes the offset and positions are kept relative to it, so X is 0
    // here and xoffset holds 500010.
    EXPECT_EQ(eo.images[0].X, 0);
    EXPECT_EQ(eo.xoffset, 500010);
    // The point is 2 m east of photo 1 and 100 m below it: 2 / 100 * 35 = 0.7 mm on the sensor,
    // some 117 pixels from the middle. For photo 2 the distance is 8988 m, which lands metres off
    // the sensor.
    const std::vector<ImageData> seen = eo.GetImagebyPt(500012, 4400011, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].index, 0);
    writeText(dir + "none.xml", "<Block><x>1</x></Block>");
    EXPECT_FALSE(eo.readEO(dir + "none.xml", progress));
    // A file without photos fails and also empties the earlier result, unlike the list file, where
    // a failed read keeps it.
    EXPECT_TRUE(eo.images.empty());
}

TEST(RasterReader, WindowsAndWrites)
{
    const std::string dir = tmp("raster");
    // A row of 3 pixels with 3 channels has 9 bytes and is padded to a multiple of 4, hence 12;
    // the buffer holds two such rows.
    std::vector<unsigned char> rgb(size_t(CImageRead::RowBytes(3, 3)) * 2, 0);
    EXPECT_EQ(CImageRead::RowBytes(3, 3), 12);
    // Only the 9 pixel bytes of the first row are filled, with 0, 10, ... 80; the padding and the
    // second row stay 0.
    for (int i = 0; i < 9; ++i)
        rgb[size_t(i)] = static_cast<unsigned char>(10 * i);
    std::string error;
    CImageRead w;
    ASSERT_TRUE(w.SaveGDAL_new(dir + "a.png", {0, 0, 3, 2}, rgb.data(), 3, 2, 3, error)) << error;
    EXPECT_FALSE(w.SaveGDAL_new(dir + "a.Tif", {0, 0, 3, 2}, rgb.data(), 3, 2, 3, error));
    EXPECT_EQ(error, "driver error");
    CImageRead r;
    ASSERT_TRUE(r.Open(dir + "a.png", error));
    ASSERT_TRUE(r.GetImgData_8({0, 0, 3, 2}, error));
    // Byte 4 is the second channel of the second pixel, so 40 shows that channels stay interleaved
    // in the order they were written.
    EXPECT_EQ(r.m_data[4], 40);
    // Columns 1 to 3 are asked for, but the image ends at column 2. The window is refused, not
    // clipped.
    EXPECT_FALSE(r.GetImgData_Scale({1, 0, 3, 2}, 3, 2, error));
    EXPECT_EQ(error, "所读取的范围超出了图像的大小");
    EXPECT_FALSE(CImageRead().Open(dir + "missing.tif", error));
    EXPECT_EQ(error, "图像打开失败");
    static_assert(!std::is_copy_assignable<CImageRead>::value, "a reader owns its dataset");
}

TEST(UndoStack, PushUndoRedo)
{
    // Reports to counters outside itself, so that the test can still read them after the stack has
    // deleted the command.
    struct Cmd : IPTRLUndoCommand
    {
        int* undos;
        int* deleted;
        bool lastRefresh = false;
        Cmd(int* u, int* d) : undos(u), deleted(d) {}
        void undo(bool refresh) override { ++*undos, lastRefresh = refresh; }
        void redo(bool) override {}
        ~Cmd() override { ++*deleted; }
    };
    int undos = 0, deleted = 0;
    KoUndoStack s;
    EXPECT_FALSE(s.canUndo());
    EXPECT_EQ(s.index(), -1);
    // The stack owns what is pushed, so the test frees none of these itself.
    auto* a = new Cmd(&undos, &deleted);
    auto* b = new Cmd(&undos, &deleted);
    s.push(a);
    s.push(b);
    s.undo(1);
    EXPECT_TRUE(b->lastRefresh);
    EXPECT_TRUE(s.canRedo());
    // A push after an undo drops the commands that could have been redone: b is deleted, and a and
    // the new one remain.
    s.push(new Cmd(&undos, &deleted));
    EXPECT_EQ(deleted, 1);  // b went
    EXPECT_EQ(s.count(), 2);
    // More steps than there are: only two are left, which brings the total to 1 + 2 = 3.
    s.undo(3);
    EXPECT_EQ(undos, 3);
    EXPECT_EQ(s.command(2), nullptr);
    s.clear();
    // b went earlier; clearing deletes the remaining two.
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(s.index(), -1);
    std::string name = "删除异常";
    Cmd c(&undos, &deleted);
    c.SetCommandName(name);
    // Changing the string afterwards shows that the command kept its own copy of the name.
    name = "x";
    EXPECT_EQ(c.GetCommandName(), "删除异常");
}

TEST(Context, FactoryDatasetsAndScene)
{
    EXPECT_EQ(T3dFactory::Create("ptrlenginePTRLcontext"), nullptr);
    EXPECT_EQ(T3dFactory::Create("StationWindow"), nullptr);  // no window layer here
    ASSERT_TRUE(IPTRLContext::InitPTRLContext());
    IPTRLContext* ctx = IPTRLContext::Instance();
    ASSERT_TRUE(ctx);
    // A second call succeeds and keeps the existing instance, so callers may initialise again.
    EXPECT_TRUE(IPTRLContext::InitPTRLContext());
    EXPECT_EQ(IPTRLContext::Instance(), ctx);
    EXPECT_EQ(ctx->GetMainWidget(), nullptr);
    IDataManager* dm = ctx->GetDatasetManager();
    ASSERT_TRUE(dm);
    dm->CreateDataset(1);
    dm->CreateDataset(2);
    EXPECT_FALSE(dm->CreateDataset(1));
    // An unknown id also returns true, but no dataset comes of it. The result alone doesn't tell
    // that one exists; ask GetDataset.
    EXPECT_TRUE(dm->CreateDataset(7));
    EXPECT_EQ(dm->GetDataset(7), nullptr);
    auto* para = dynamic_cast<ParaSet*>(dm->GetDataset(1));
    ASSERT_TRUE(para);
    para->para.height = 9;
    dm->DestroyDatasets();
    // Destroying resets the contents and keeps the object: pointers held by callers stay usable,
    // and the height set to 9 is back at 2.
    EXPECT_EQ(dm->GetDataset(1), para);
    EXPECT_EQ(para->para.height, 2.0f);

    auto* scene = dynamic_cast<OsgDataSet*>(dm->GetDataset(2));
    ASSERT_TRUE(scene);
    std::vector<std::string> events;
    ptrl::SetSceneEventHandler([&](const std::string& c, const std::string&, void*) { events.push_back(c); });
    Ko_StationItem item;
    item.id = 5;
    GroupRef g1 = new osg::Group, g2 = new osg::Group;
    scene->Setdiffgroup(item, g1);  // not registered: nothing
    EXPECT_TRUE(events.empty());
    // The key pairs the item's id, 5, with its group; from here on the scene knows the item.
    scene->addDiffMap(DiffKey{{5, g1}}, item);
    scene->Setdiffgroup(item, g1);  // same group: nothing
    EXPECT_TRUE(events.empty());
    scene->Setdiffgroup(item, g2);
    // The order matters to listeners: the old group is taken out before the new one is added, and
    // the number is updated last.
    EXPECT_EQ(events, (std::vector<std::string>{"remove_diffimageStationfile_list", "add_diffimageStationfile_list",
                                                "UpdataDiffNum"}));
    EXPECT_EQ(scene->Getdiffgroup(item).get(), g2.get());
    Special_Point p1("a"), p2("b");
    scene->addPipePoints(g1, p1);
    scene->addPipePoints(g1, p2);
    // The second point under the same group doesn't replace the first.
    EXPECT_EQ(scene->getPipePoints().begin()->second.name, "a");
    // An update needs an area already registered under the group; it doesn't add one.
    EXPECT_FALSE(scene->UpdataPipeArea(g2, Special_Area("x")));
    scene->Destroy();
    EXPECT_TRUE(scene->getDiffMap().empty());
    // The handler refers to the local events vector and has to be removed before that goes out of
    // scope.
    ptrl::SetSceneEventHandler(nullptr);
}

TEST(Folders, DeleteDirectoryNeverFollowsLinks)
{
    const QString base = suitetest::freshDir("folders");
    QDir().mkpath(base + "/keep/inner");
    // Opening for writing creates the empty file; the temporary closes it at once.
    QFile(base + "/keep/inner/data.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(base + "/parent/target/sub");
    QFile(base + "/parent/target/sub/a.txt").open(QIODevice::WriteOnly);
    // One link leads to a folder and one to a file, both into keep. If deletion followed either,
    // data.txt would be lost, which the check further down would show.
    ASSERT_TRUE(QFile::link(base + "/keep", base + "/parent/target/link"));
    ASSERT_TRUE(QFile::link(base + "/keep/inner/data.txt", base + "/parent/target/file-link"));
    EXPECT_TRUE(ParaSet::DeleteDirectory(base + "/parent/target"));
    EXPECT_FALSE(QFileInfo::exists(base + "/parent/target"));
    EXPECT_TRUE(QFileInfo::exists(base + "/parent"));  // the parent stays, empty as it is
    EXPECT_TRUE(QFileInfo::exists(base + "/keep/inner/data.txt"));
    // A folder that doesn't exist counts as deleted, while an empty path is refused.
    EXPECT_TRUE(ParaSet::DeleteDirectory(base + "/missing"));
    EXPECT_FALSE(ParaSet::DeleteDirectory(""));

    ParaSet para;
    para.projDir = base + "/proj";
    para.projName = "N";
    EXPECT_EQ(para.GetShapDir(), base + "/proj/N/Shap/");
    // Asking for the path has created the folder on disk, with its parents.
    EXPECT_TRUE(QDir(base + "/proj/N/Shap").exists());
    // The name is passed without its extension; ".station" is appended. A file that doesn't exist
    // yet is created with the two project lines.
    para.Fun_UpdataProjFile((base + "/p").toStdString());
    EXPECT_EQ(readText((base + "/p.station").toStdString()), "projname N\nprojdir " + para.projDir.toStdString() + "\n");
    writeText((base + "/q.station").toStdString(), "x 1\nprojname Old\n\nprojdir " + para.projDir.toStdString() + "\n");
    para.Fun_UpdataProjFile((base + "/q").toStdString());
    // In an existing file the project lines are replaced where they stand, the unknown line "x 1"
    // is kept, and the blank line is dropped.
    EXPECT_EQ(readText((base + "/q.station").toStdString()), "x 1\nprojname N\nprojdir " + para.projDir.toStdString() + "\n");
}

TEST(LineRecords, RowProtocol)
{
    OilLineData l("L1");
    WriteRecord w;
    l.evalute_record(w);
    // A record not yet stored has the id -1. Each column travels as its type and its text, the
    // type telling numbers from strings.
    EXPECT_EQ(w["fid"], std::make_pair(mysqlhelper::Ko_MySQL::FT_NUM, std::string("-1")));
    EXPECT_EQ(w["name"], std::make_pair(mysqlhelper::Ko_MySQL::FT_STR, std::string("L1")));
    EXPECT_EQ(w["obdata"].second, "0 0 0");
    RowMap row{{"obdata", "2019 5"}};
    l.init_from_sqldata(row);
    EXPECT_EQ(l.obdata, (Ko_Time{2019, 5, 0}));
    // The row came in with obdata only. Reading it has left a "name" entry behind, so callers
    // shouldn't reuse the row as if it were unchanged.
    EXPECT_EQ(row.count("name"), 1u);
}

// KML::load reads through the earth layer's reader: the points land in the
// caller's vector in file order, whatever the extension's case; without a
// map node, or from a broken file, nothing is read.
TEST(PipelineKml, LoadFillsTheCallersPointsThroughTheReader)
{
    const std::string d = tmp("kml");
    writeText(d + "Line.KML",
              "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark>"
              "<LineString><coordinates>116.1,39.1,0 116.2,39.15,0 116.3,39.2,0</coordinates></LineString>"
              "</Placemark></Document></kml>\n");
    // Ends in the middle of the second coordinate, with no tag closed.
    writeText(d + "broken.kml", "<kml><Document><Placemark><LineString><coordinates>116.1,x");
    osg::ref_ptr<earth::MapNode> mapNode = new earth::MapNode(new earth::Map());
    osgEarth::Drivers::KMLOptions_NEW kmlOptions;
    struct Case {
        std::string file;
        earth::MapNode* map;
        size_t points;
    };
    for (const Case& c : {Case{"Line.KML", mapNode.get(), 3}, Case{"Line.KML", nullptr, 0},
                          Case{"broken.kml", mapNode.get(), 0}}) {
        // A new vector for each case, so points from one load can't pass for those of the next.
        std::vector<osg::Vec3d> points;
        osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
        // The options carry only the address of the vector, which must therefore outlive the load.
        options->setPluginData("pipeLineCoors", &points);
        const osg::ref_ptr<osg::Node> node = KML::load(d + c.file, c.map, options.get(), kmlOptions);
        EXPECT_EQ(node.valid(), c.points > 0) << c.file;
        ASSERT_EQ(points.size(), c.points) << c.file;
        // The last point being the file's last shows the order, and 116.3 in x shows that
        // longitude comes first.
        if (c.points)
            EXPECT_EQ(points.back(), osg::Vec3d(116.3, 39.2, 0));
    }
}
