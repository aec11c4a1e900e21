/*
 * Runs CBasicOperation on tie-point text files and in-memory point lists small enough for the
 * results to be worked out by hand. The file tests write their input into a folder from freshDir
 * and compare the filled vectors or output files with literal values. Where a call has to fail, a
 * CapturedOutput is opened before it, because the error text goes to the console. Several calls
 * reuse the same vectors, which settles whether a method appends to them or replaces what they
 * hold.
 */
#include "fastpair/BasicOperation.h"

#include "compat/files.h"
#include "capturedoutput.h"

#include "pyrun.h"

#include <opencv2/core/types_c.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace phototest;

TEST(TieFiles, ReadTpsHeadersAndPoints)
{
    const std::string d = freshDir("tps");
    const std::string f = write(d + "/a.tps", "IMG_0 35.2 0\nP1 1.5 2.5 1 9\n-99\nIMG_1 35.2 7.5\nP2 3 4 0\n\n");
    CBasicOperation op;
    std::vector<CString> lines;
    std::vector<IndexPoint> pts;
    ASSERT_TRUE(op.ReadTPSFILE(f.c_str(), lines, pts));
    // The second read gets the same vectors and both grow: six lines per read, the empty last one
    // included, make 12, and two points per read make 4.
    ASSERT_TRUE(op.ReadTPSFILE(f.c_str(), lines, pts));
    EXPECT_EQ(lines.size(), 12u);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0].owner, "");
    EXPECT_EQ(pts[1].owner, "IMG_1");
    EXPECT_EQ(pts[1].attribute, 0);
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    const bool read = op.ReadTPSFILE((d + "/none.tps").c_str(), lines, pts);
    EXPECT_EQ(console.text().toStdString(), "文件" + d + "/none.tps" + "打开失败!\n");
    EXPECT_FALSE(read);
}

TEST(TieFiles, TpsBecomesPixelPointFilesPerImage)
{
    const std::string d = freshDir("toscp");
    write(d + "/prj.lst", "S 1\nI 2\nh\nIMG_1 1 a.tif /a cam\nIMG_2 1 noext /b cam\n");
    write(d + "/prj.cmr", "begin_camera_parameters\nid cam\nt t\nf 8.8\np 0 0\na 0 0\nw 5472\nh 3648\nx 2.4\ny 2.4\nn 0\n");
    // Rows of four fields are points, rows of three are image headings. P0 stands before the first
    // heading and C between a -99 and the next one, so neither belongs to an image and neither
    // reaches the output.
    write(d + "/prj.tps", "P0 9 9 1\nIMG_1 8.8 0\nA 0 0 1\nB 2.4 2.4 0\n-99\nC 1 1 1\nIMG_2 8.8 0\nD 0 0 1\n");
    compat::CreateFolder((d + "/out").c_str());
    write(d + "/out/old.scp", "x");
    CBasicOperation op;
    ASSERT_TRUE(op.FromSSKTPSToInStrip((d + "/prj.prj").c_str(), (d + "/prj.tps").c_str(), (d + "/out").c_str(), 5472,
                                       3648, 0.0024, 0.0024, (d + "/prj.lst").c_str()));
    EXPECT_FALSE(exists(d + "/out/old.scp"));
    EXPECT_TRUE(compat::IsDirectory((d + "/Detail").c_str()));
    // Coordinates from the image centre become pixels from the top left corner. For B, 2.4 /
    // 0.0024 = 1000, so x = 5472 / 2 + 1000 = 3736 and y = 3648 / 2 - 1000 = 824; y is subtracted
    // because pixel rows count downwards.
    EXPECT_EQ(readFile(d + "/out/a.scp"), "A\t2736.000000\t1824.000000\t1\nB\t3736.000000\t824.000000\t0\n");
    EXPECT_EQ(readFile(d + "/out/.scp"), "D\t2736.000000\t1824.000000\t1\n");

    write(d + "/bad.tps", "IMG_9 8.8 0\n");
    suitetest::CapturedOutput console;
    const bool converted = op.FromSSKTPSToInStrip((d + "/prj.prj").c_str(), (d + "/bad.tps").c_str(),
                                                  (d + "/out").c_str(), 10, 10, 1, 1, (d + "/prj.lst").c_str());
    EXPECT_EQ(console.text().toStdString(), "IMG_9在list文件中不存在\n");
    EXPECT_FALSE(converted);
}

TEST(TieFiles, SeedsAndStripTiePoints)
{
    const std::string d = freshDir("seeds");
    write(d + "/p.lst", "S 3\nI 5\nh\n1 A a1.tif /p c\n2 A a2.tif /p c\n3 B b1.tif /p c\n4 B b2.tif /p c\n5 C c1.tif /p c\n");
    CBasicOperation op;
    ASSERT_TRUE(op.Readlst((d + "/p.lst").c_str()));
    // Without a seed file the seeds come from the strips of the list, so Readlst has to run first.
    // Three strips give four entries with the middle strip B twice, which fits the neighbours A-B
    // and B-C.
    ASSERT_TRUE(op.ReadSeedFile((d + "/none.txt").c_str()));
    ASSERT_EQ(op.seeds.size(), 4u);
    EXPECT_EQ(op.seeds[1].stripId, "B");
    EXPECT_EQ(op.seeds[2].stripId, "B");
    EXPECT_EQ(op.seeds[3].lastImage, 1);
    // The file replaces the four seeds. The blank line is passed over, the x that is no number
    // becomes a last image of 0, and the row of 80 characters ends the reading, so C is not taken.
    write(d + "/seed.txt", "B 1 2\n\nA\t2 x\n" + std::string(80, 'Z') + "\nC 1 1\n");
    ASSERT_TRUE(op.ReadSeedFile((d + "/seed.txt").c_str()));
    ASSERT_EQ(op.seeds.size(), 2u);
    EXPECT_EQ(op.seedFirstImages, (std::vector<int>{1, 2}));
    EXPECT_EQ(op.seedLastImages, (std::vector<int>{2, 0}));

    write(d + "/b1.scp", "P1 10 20 1\nP2 11 21 0\nP3 12 22 1 7\n");
    write(d + "/b2.scp", "P4 30 40 1\n");
    std::vector<BSPoint> pts;
    std::vector<int> counts = {99};
    // Seed 0 is B with images 1 to 2, counted from one within the strip, so b1.scp and b2.scp are
    // read. P2 has attribute 0 and is left out. The counts are running totals, 2 and then 3, and
    // the old 99 is dropped.
    ASSERT_TRUE(op.DetStripTiePoints(0, d.c_str(), pts, counts, 180, 100, 50, "Up", 1, nullptr));
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(counts, (std::vector<int>{2, 3}));
    // Half a turn in a 100 x 50 image with code 1 gives 100 - 1 - 10 = 89 and 50 - 1 - 20 = 29;
    // with code 4, in the cases below, the 1 is not subtracted.
    EXPECT_EQ(pts[0].x, 89);
    EXPECT_EQ(pts[0].y, 29);
    EXPECT_EQ(pts[1].number1, 2);   // row number counts the skipped row
    EXPECT_EQ(pts[1].number3, 7);
    EXPECT_EQ(pts[2].number2, 1);
    EXPECT_EQ(pts[2].number4, 2);

    struct Case
    {
        const char* direction;
        int angle, code;
        double x, y;
    };
    for (const Case& c : {Case{"Up", 180, 4, 90, 30}, Case{"Down", 90, 1, 10, 20}, Case{"Down", 90, 4, 11, 20}}) {
        std::vector<BSPoint> one(1);
        one[0].x = 10;
        one[0].y = 20;
        std::vector<int> n;
        // Seed 1 selects no image, so only the given point is turned.
        ASSERT_TRUE(op.DetStripTiePoints(1, (d + "/nothing").c_str(), one, n, c.angle, 100, 50, c.direction, c.code,
                                         nullptr));
        EXPECT_EQ(one[0].x, c.x) << c.direction << c.angle << c.code;
        EXPECT_EQ(one[0].y, c.y) << c.direction << c.angle << c.code;
    }
    std::vector<int> n = {1};
    // An unknown direction returns true before a file is read: the old count is cleared and none
    // is added, although seed 0 selects two images.
    EXPECT_TRUE(op.DetStripTiePoints(0, d.c_str(), pts, n, 0, 100, 50, "Sideways", 1, nullptr));
    EXPECT_TRUE(n.empty());
    suitetest::CapturedOutput console;
    std::remove((d + "/b2.scp").c_str());
    const bool found = op.DetStripTiePoints(0, d.c_str(), pts, n, 0, 100, 50, "Up", 1, nullptr);
    EXPECT_EQ(console.text().toStdString(), d + "/b2.scp" + "文件打开失败！\n");
    EXPECT_FALSE(found);
}

TEST(TieFiles, GroundPointResiduals)
{
    const std::string d = freshDir("resid");
    write(d + "/g.txt", "G1 100 200 10\nG2 100 200 10\n");
    write(d + "/obs.txt", "IMG1  G1 500 -250\nIMGX  G1 1 1\nIMG1 G2 0 0\n");
    write(d + "/ori.txt", "IMG1 100 200 510 0 0 0\n");
    CBasicOperation op;
    // The camera stands 500 straight above both ground points, so they project to 0, 0 whatever
    // the focal length. The residual is projected minus observed, divided by 1000: (0 - 500) /
    // 1000 = -0.5. IMGX has no orientation and gives no row.
    op.FromPatBJJmdToImagePoint((d + "/g.txt").c_str(), (d + "/obs.txt").c_str(), (d + "/ori.txt").c_str(),
                                (d + "/r.txt").c_str());
    EXPECT_EQ(readFile(d + "/r.txt"), "IMG1\tG1\t-0.500000\t0.250000\nIMG1\tG2\t0.000000\t0.000000\n");
}

TEST(PointSets, MarksOrdersAndLinks)
{
    CBasicOperation op;
    std::vector<Point> a;
    for (int i = 0; i < 30; ++i)
        a.emplace_back("p", 0, 0, i % 3 == 2 ? 5 : i % 2);
    std::vector<Point> none;
    op.SetDeletePointsAttribute(a, none, none, none, none);
    EXPECT_EQ(a[0].attribute, 30);
    EXPECT_EQ(a[1].attribute, 31);
    EXPECT_EQ(a[2].attribute, 5);
    EXPECT_EQ(a[27].attribute, 1);   // from the 26th point on nothing changes

    std::vector<Point> d = {Point("a", 0, 0, 0, 1), Point("b", 0, 0, 0, 1), Point("c", 0, 0, 0, 2)};
    // Higher degrees come first; a and b share a degree and come out in reverse order.
    op.SortbyDegreee(d);
    EXPECT_EQ(d[0].name + d[1].name + d[2].name, "cba");
    EXPECT_FALSE(op.IsLetterinCstring("12345"));
    EXPECT_FALSE(op.IsLetterinCstring("中文"));
    EXPECT_TRUE(op.IsLetterinCstring("12a45"));

    Point pa("x", 0, 0, 1);
    pa.rightX = 10;
    pa.rightY = 20;
    Point b1("b1", 0, 0, 1), b2("b2", 0, 0, 1), b3("b3", 0, 0, 1);
    b1.leftX = b2.leftX = 10;
    b1.leftY = b2.leftY = 20;
    Point py("y", 0, 0, 1);
    py.rightX = 99;
    std::vector<Point> A = {pa, py}, B = {b1, b3, b2};
    // A point of A meets a point of B when its right position equals the other's left one. pa
    // meets b1 and b2, so A ends with two rows under B's names, while py and b3 drop out.
    op.Fun_GetOverPoints(A, B);
    ASSERT_EQ(A.size(), 2u);
    EXPECT_EQ(A[0].name, "b1");
    EXPECT_EQ(A[1].name, "b2");
    EXPECT_EQ(B[1].name, "b2");
}

TEST(PointSets, NearRepeatsAreRemoved)
{
    CBasicOperation op;
    // Points 0 and 1 lie 2 apart on both sides: with a limit of 3 the later one goes, with a limit
    // of 2 it stays, as the distance must be smaller. Points 1 and 2 are 0.5 apart in R but 8
    // apart in L, so closeness in R alone removes nothing.
    for (int dist : {3, 2}) {
        std::vector<CvPoint2D64f> L = {{0, 0}, {2, 0}, {10, 0}}, R = {{0, 0}, {2, 0}, {2.5, 0}};
        op.reject_repeatnear_point(L, R, dist);
        EXPECT_EQ(L.size(), dist == 3 ? 2u : 3u);
        if (dist == 3)
            EXPECT_EQ(L[1].x, 10);
    }
    std::vector<Point> L = {Point("a", 0, 0, 1), Point("b", 1, 0, 1)}, R = {Point("a", 0, 0, 1), Point("b", 1, 0, 1)};
    op.reject_repeatnear_point(L, R, 3);
    EXPECT_EQ(L.size(), 1u);
    EXPECT_EQ(R.size(), 1u);
}

TEST(PointSets, StripFileSets)
{
    const std::string d = freshDir("sets");
    const std::vector<CString> files = {write(d + "/s0.txt", "A 1 1 0\nB 2 2 22\nC 3 3 1\n").c_str(),
                                        write(d + "/s1.txt", "A 4 4 1\n\nD 5 5 0\nE 6 6 23\nF 7 7 1\n").c_str(),
                                        write(d + "/s2.txt", "G 8 8 1 4 lab\n").c_str()};
    CBasicOperation op;
    std::vector<BSPoint> bs;
    op.Read_Vec_File_BSPoint({files[0]}, bs, 5);
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_EQ(bs[1].attribute, 23);
    EXPECT_EQ(bs[1].number3, 2);
    EXPECT_EQ(bs[1].number2, 5);

    std::vector<NewPoint> np;
    std::vector<int> chosen = {2, 0};
    op.Read_Vec_File_NewPoint_Total(files, np, chosen);
    ASSERT_EQ(np.size(), 3u);
    EXPECT_EQ(np[0].stripIndex, 2);

    std::vector<NewPoint> all;
    std::vector<int> bounds;
    op.Read_AllStripPoints({files[0], files[1]}, all, bounds);
    EXPECT_EQ(bounds, (std::vector<int>{3, 7}));
    EXPECT_EQ(all.back().totalIndex, 6);
    std::vector<NewPoint> picked;
    // Index k takes the rows from bounds[k] up to bounds[k + 1]. With {3, 7}, index 0 is therefore
    // the second file; with a 0 put in front it is the first, whose row B is already marked 22 and
    // is passed over.
    op.Read_Vec_File_NewPoint_Total(all, picked, {0}, bounds);
    EXPECT_EQ(picked.size(), 3u);   // the second file's rows without 22/23
    op.Read_Vec_File_NewPoint_Total(all, picked, {0}, {0, 3, 7});
    EXPECT_EQ(picked.size(), 2u);
    op.Read_Vec_File_NewPoint_Total(all, picked, {5}, {0, 3, 7});   // outside the bounds: nothing
    EXPECT_TRUE(picked.empty());

    std::vector<NewPoint> found;
    // Collects the points whose name occurs in the given strip, whichever strip they lie in, and
    // replaces the earlier result. Rows marked 22 or 23 count here.
    op.QuickFindSamePointNo(all, found, 0);
    ASSERT_EQ(found.size(), 4u);   // A twice, B and C
    EXPECT_EQ(found[0].attribute, 22);
    op.QuickFindSamePointNo(all, found, 1);
    EXPECT_EQ(found.size(), 5u);   // A twice, D, E and F

    std::vector<IndexPoint> ip;
    std::vector<CString> third = {files[2]};
    op.Read_Vec_File_IndexPoint_Strip(third, ip);
    ASSERT_EQ(ip.size(), 1u);
    EXPECT_EQ(ip[0].label, "lab");
    EXPECT_EQ(ip[0].degree, 4);

    const std::string pts = d + "/pts";
    compat::CreateFolder(pts.c_str());
    op.writetxt({Point("P", 1.5, 2, 1)}, "E:\\img\\IMG_0042.tif", pts.c_str(), "_L.txt");
    // The second call appends to the file. The stem is taken between the last backslash and the
    // dot of the Windows path.
    op.writetxt({Point("P", 1.5, 2, 1)}, "E:\\img\\IMG_0042.tif", pts.c_str(), "_L.txt");
    EXPECT_EQ(readFile(pts + "/IMG_0042_L.txt"), "P\t1.500000\t2.000000\t1\nP\t1.500000\t2.000000\t1\n");
    op.writetxt_1({Point("Q", 1, 2, 1)}, "noext", pts.c_str(), "_1.txt");
    EXPECT_EQ(readFile(pts + "/_1.txt"), "Q\t1.000000\t2.000000\n");
}
