/*
 * Checks how CBasicOperation reads point rows from text files, writes them back and reacts to
 * failures. Each test works in its own directory and compares written text, list sizes or the
 * compact string made by show. The first two tests are tables of lambdas, so variants with
 * different row rules run on the same data. The writer test then reopens some of its output, which
 * ties its later steps to the order of its table. The last two cover line limits, image bands,
 * missing files and lists that are already filled when passed in.
 */
#include "fastpair/BasicOperation.h"

#include "capturedoutput.h"

#include "pyrun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace phototest;

namespace {

// name:x:y:attribute:degree of each point, for compact expectations.
std::string show(const std::vector<Point>& pts)
{
    std::string s;
    for (const Point& p : pts) {
        char buf[128];
        // %g keeps six significant digits: 200.25 and 2899.9 print in full, but 4000000.25 would
        // become 4e+06, so ground coordinates are compared through the file text instead.
        std::snprintf(buf, sizeof buf, "%s:%g:%g:%d:%d ", p.name.str().c_str(), p.x, p.y, p.attribute, p.degree);
        s += buf;
    }
    return s;
}

} // namespace

TEST(PointFiles, ImageReadersKeepTheirRows)
{
    const std::string d = freshDir("readers");
    // Rows carry five, four or three columns, split by spaces or tabs, with one CRLF ending and
    // one blank line, so each reader meets every layout.
    const std::string file = write(d + "/p.scp",
                                   "P1 100.5 200.25 1\r\n"
                                   "P2\t10\t20\t0\t3\n"
                                   "\n"
                                   "P3 30 40 1 5\n"
                                   "P4 50 60\n"
                                   "P5 70 80 1 -5\n");
    struct Case
    {
        const char* name;
        std::function<void(CBasicOperation&, std::vector<Point>&)> read;
        std::string expected;
    };
    // Readers differ in their filters and in what fills a missing column. P4 has no attribute:
    // Read_Vec_File gives 1, its factor overload 0, ReadVecFile1 drops the row, and
    // Read_Vec_File_Degree_1 yields 1 and 5, the same values as P3 above it. The factor divides,
    // so 100.5 with 10 becomes 10.05. The _123 readers limit the degree to 3 from above only: 5 is
    // dropped and -5 passes.
    const std::vector<Case> cases = {
        {"Read_Vec_File", [&](CBasicOperation& o, std::vector<Point>& v) { o.Read_Vec_File(file.c_str(), v); },
         "P1:100.5:200.25:1:0 P2:10:20:0:0 P3:30:40:1:0 P4:50:60:1:0 P5:70:80:1:0 "},
        {"factor", [&](CBasicOperation& o, std::vector<Point>& v) { o.Read_Vec_File(file.c_str(), v, 10); },
         "P1:10.05:20.025:1:0 P2:1:2:0:0 P3:3:4:1:0 P4:5:6:0:0 P5:7:8:1:0 "},
        {"StripIn", [&](CBasicOperation& o, std::vector<Point>& v) { o.Read_Vec_File_StripIn(file.c_str(), v); },
         "P2:10:20:0:0 "},
        {"ReadVecFile1", [&](CBasicOperation& o, std::vector<Point>& v) { o.ReadVecFile1(file.c_str(), v); },
         "P1:100.5:200.25:1:0 P3:30:40:1:0 P5:70:80:1:0 "},
        {"_1", [&](CBasicOperation& o, std::vector<Point>& v) { o.Read_Vec_File_1(file.c_str(), v); },
         "P1:100.5:200.25:1:-1 P3:30:40:1:5 P5:70:80:1:-5 "},
        {"Degree", [&](CBasicOperation& o, std::vector<Point>& v) { o.Read_Vec_File_Degree(file.c_str(), v); },
         "P1:100.5:200.25:1:1 P2:10:20:0:3 P3:30:40:1:5 P4:50:60:1:1 P5:70:80:1:-5 "},
        {"Degree_1", [&](CBasicOperation& o, std::vector<Point>& v) { o.Read_Vec_File_Degree_1(file.c_str(), v); },
         "P1:100.5:200.25:1:0 P3:30:40:1:5 P4:50:60:1:5 P5:70:80:1:-5 "},
        {"Degree_123", [&](CBasicOperation& o, std::vector<Point>& v) { o.Read_Vec_File_Degree_123(file.c_str(), v); },
         "P1:100.5:200.25:1:0 P2:10:20:0:3 P5:70:80:1:-5 "},
        {"Degree_1_123",
         [&](CBasicOperation& o, std::vector<Point>& v) { o.Read_Vec_File_Degree_1_123(file.c_str(), v); },
         "P1:100.5:200.25:1:0 P5:70:80:1:-5 "},
    };
    for (const Case& c : cases) {
        CBasicOperation op;
        std::vector<Point> v;
        c.read(op, v);
        EXPECT_EQ(show(v), c.expected) << c.name;
    }
}

TEST(PointFiles, WritersRoundTripEveryVariant)
{
    const std::string d = freshDir("writers");
    const std::vector<Point> pts = {Point("P1", 100.5, 200.25, 1, 2), Point("P2", -3.0, 4.125, 0, 7)};
    // The fourth argument selects the constructor: the double 12.5 sets z, while the int in the
    // points above sets the attribute.
    std::vector<Point> ground = {Point("G1", 500000.5, 4000000.25, 12.5, 3)};
    struct Case
    {
        const char* name;
        std::function<void(CBasicOperation&, const std::string&)> write;
        std::string text;
    };
    // The factor multiplies in Write_Vec_File and divides in Write_Vec_File_N: with 2, 100.5
    // becomes 201 or 50.25. The position in this list fixes the file name, f0 to f9, and later
    // steps reopen f0 and f9, so new cases belong at the end.
    const std::vector<Case> cases = {
        {"Write_Vec_File", [&](CBasicOperation& o, const std::string& f) { o.Write_Vec_File(f.c_str(), pts); },
         "P1\t100.500000\t200.250000\t1\nP2\t-3.000000\t4.125000\t0\n"},
        {"factor", [&](CBasicOperation& o, const std::string& f) { o.Write_Vec_File(f.c_str(), pts, 2); },
         "P1\t201.000000\t400.500000\t1\nP2\t-6.000000\t8.250000\t0\n"},
        {"_N", [&](CBasicOperation& o, const std::string& f) { o.Write_Vec_File_N(f.c_str(), pts, 2); },
         "P1\t50.250000\t100.125000\t1\nP2\t-1.500000\t2.062500\t0\n"},
        {"Degree", [&](CBasicOperation& o, const std::string& f) { o.Write_Vec_File_Degree(f.c_str(), pts); },
         "P1\t100.500000\t200.250000\t1\t2\nP2\t-3.000000\t4.125000\t0\t7\n"},
        {"Degree_A given",
         [&](CBasicOperation& o, const std::string& f) {
             // The 9 replaces the degree of both points. The next call omits it, so P1 is written
             // with its own degree 2.
             o.Write_Vec_File_Degree_A(f.c_str(), pts, 9);
             o.Write_Vec_File_Degree_A(f.c_str(), {pts[0]});
         },
         "P1\t100.500000\t200.250000\t1\t9\nP2\t-3.000000\t4.125000\t0\t9\nP1\t100.500000\t200.250000\t1\t2\n"},
        {"_A", [&](CBasicOperation& o, const std::string& f) {
             o.Write_Vec_File_A(f.c_str(), {pts[1]});
             o.Write_Vec_File_A(f.c_str(), {pts[0]});
         },
         "P2\t-3.000000\t4.125000\t0\nP1\t100.500000\t200.250000\t1\n"},
        {"Ground", [&](CBasicOperation& o, const std::string& f) { o.Write_Vec_GroundFile(f.c_str(), ground); },
         "G1\t500000.500000\t4000000.250000\t12.500000\n"},
        {"Ground_A", [&](CBasicOperation& o, const std::string& f) {
             o.Write_Vec_GroundFile_A(f.c_str(), ground);
             o.Write_Vec_GroundFile_A(f.c_str(), ground);
         },
         "G1\t500000.500000\t4000000.250000\t12.500000\nG1\t500000.500000\t4000000.250000\t12.500000\n"},
        {"Ground_Degree",
         [&](CBasicOperation& o, const std::string& f) { o.Write_Vec_GroundFile_Degree(f.c_str(), ground); },
         "G1\t500000.500000\t4000000.250000\t12.500000\t3\n"},
        {"names", [&](CBasicOperation& o, const std::string& f) {
             // The element type is spelled out to select the overload for name lists. An empty
             // name still takes a line of its own.
             o.Write_Vec_File(f.c_str(), std::vector<CString>{"a b", ""});
             o.Write_Vec_File_A(f.c_str(), std::vector<CString>{"c"});
         },
         "a b\n\nc\n"},
    };
    int i = 0;
    for (const Case& c : cases) {
        CBasicOperation op;
        const std::string f = d + "/f" + std::to_string(i++) + ".txt";
        c.write(op, f);
        EXPECT_EQ(readFile(f), c.text) << c.name;
    }

    // Read back what was written.
    CBasicOperation op;
    // This variant writes all five fields that show prints, so equal strings prove a complete
    // round trip.
    op.Write_Vec_File_Degree((d + "/rt.scp").c_str(), pts);
    std::vector<Point> back;
    op.Read_Vec_File_Degree((d + "/rt.scp").c_str(), back);
    EXPECT_EQ(show(back), show(pts));
    op.Write_Vec_GroundFile_Degree((d + "/rt.ground").c_str(), ground);
    std::vector<Point> g;
    op.Read_Vec_File_Ground_Degree((d + "/rt.ground").c_str(), g);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].z, 12.5);
    EXPECT_EQ(g[0].degree, 3);
    std::vector<CString> names = {"x"};
    // f9 comes from the tenth table entry, whose text has three lines, one of them blank.
    op.Read_Vec_File((d + "/f9.txt").c_str(), names);
    EXPECT_EQ(names.size(), 3u);

    std::vector<NewPoint> np(2);
    np[0].name = "N0";
    np[0].x = 0.0;
    np[0].y = 35.0;
    np[1].name = "N1";
    np[1].x = -0.0001;
    np[1].y = 35.0;
    np[1].attribute = 1;
    // N0, with x 0 and no attribute set, gets no row. N1 is written although its x is just
    // -0.0001, which six decimals still show.
    op.Write_Vec_File_NewPoint((d + "/np.txt").c_str(), np);
    EXPECT_EQ(readFile(d + "/np.txt"), "N1\t-0.000100\t35.000000\t1\n");
    std::vector<NewPoint> npBack;
    op.Read_Vec_File1_NewPoint((d + "/np.txt").c_str(), npBack);
    ASSERT_EQ(npBack.size(), 1u);
    EXPECT_EQ(npBack[0].index, 0);
    std::vector<PTFormat> pt;
    op.Read_Vec_File((d + "/f0.txt").c_str(), pt, 7, "src");
    ASSERT_EQ(pt.size(), 2u);
    EXPECT_EQ(pt[1].index, 1);
    EXPECT_EQ(pt[1].number, 7);
    EXPECT_EQ(pt[1].source, "src");
}

TEST(PointFiles, StopRulesAndBands)
{
    const std::string d = freshDir("bands");
    // The suffix takes 6 characters, so 121 letters bring this row to exactly 127.
    const std::string longName(127 - std::string(" 1 2 1").size(), 'L');
    const std::string file = write(d + "/s.scp", "A 1 2 1\n" + longName + " 1 2 1\n" + std::string(128, 'X') +
                                                     "\nB 3 4 1\n");
    CBasicOperation op;
    std::vector<Point> v;
    op.Read_Vec_File(file.c_str(), v);
    EXPECT_EQ(v.size(), 2u);   // the 127-character row is read, the 128 one ends reading
    v.clear();
    op.ReadVecFile1(file.c_str(), v);
    EXPECT_EQ(v.size(), 3u);   // no stop rule: reading goes on past the long line

    std::vector<NewPoint> np;
    // An empty line ends this reader, so B is not read, whereas Read_Vec_File in the first test
    // passes over one.
    op.Read_Vec_File_NewPoint(write(d + "/n.scp", "A 1 2 1\n\nB 3 4 1\n").c_str(), np);
    EXPECT_EQ(np.size(), 1u);

    // The band is centred on x 2000, half of 4000, and begins above 2000 - 300 = 1700; y must stay
    // below 3000 - 100 = 2900. K at 1701 is just inside, X and Y lie exactly on a bound and are
    // left out, and Z is left out for its attribute 0.
    op.imageWidth = 4000;
    op.imageHeight = 3000;
    op.bandHalfWidth = 300;
    op.bandMargin = 100;
    // The variable name does not disturb std:: below, because lookup before :: ignores variables.
    const std::string std = write(d + "/std.scp", "K 1701 101 1 2\nX 1700 500 1 2\nY 2000 2900 1 2\nZ 2000 1000 0 2\n");
    v.clear();
    op.Read_Std_Vec_File(std.c_str(), v);
    EXPECT_EQ(show(v), "K:1701:101:1:2 ");
    std::vector<Point> b[5];
    // The 2800 rows between the margins form five strips of 560. a at 100 + 560 = 660 already
    // belongs to the second, and b, on the margin itself, is in none of the checked lists.
    // Attribute 0 is accepted here.
    op.Read_Std_Vec_File_Degree(write(d + "/b.scp", "a 2000 660 1 1\nb 2000 100 1 1\nc 2000 2899.9 0 1\n"
                                                    "e 2000 101 0 1\n").c_str(),
                                b[0], b[1], b[2], b[3], b[4]);
    EXPECT_EQ(show(b[0]), "e:2000:101:0:1 ");
    EXPECT_EQ(show(b[1]), "a:2000:660:1:1 ");
    EXPECT_EQ(show(b[4]), "c:2000:2899.9:0:1 ");
}

TEST(PointFiles, FailuresAndListHandling)
{
    const std::string d = freshDir("fail");
    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    CBasicOperation op;
    std::vector<Point> v = {Point("keep", 1, 2, 1)};
    op.Read_Vec_File_Degree((d + "/none").c_str(), v);
    // Saved now because the StripIn call empties the list even when the file is missing, while the
    // Degree call leaves it intact.
    const size_t kept = v.size();
    op.Read_Vec_File_StripIn((d + "/none").c_str(), v);
    const std::string failed = console.text().toStdString();
    // rfind from position 0 acts as a starts-with test, so text after the first message is not
    // compared.
    EXPECT_EQ(failed.rfind(d + "/none" + "文件打开失败！！\n", 0), 0u) << failed;
    EXPECT_EQ(kept, 1u);
    EXPECT_TRUE(v.empty());
    v = {Point("keep", 1, 2, 1)};
    op.Read_Vec_File_Degree(write(d + "/one.scp", "Q 1 1 1 1\n").c_str(), v);
    EXPECT_EQ(show(v), "Q:1:1:1:1 ");
    // The ground reader appends: Q stays and G becomes the second entry.
    op.Read_Vec_File_Ground(write(d + "/g.txt", "G 1 2 3\n").c_str(), v);
    EXPECT_EQ(v.size(), 2u);

    // Updating attributes of an existing file.
    write(d + "/u.scp", "A 1 2 0 3\nB 3 4 0\n");
    // Rows are matched by name and only the attribute is taken over: B changes from 0 to 1 but
    // keeps 3 and 4. Z has no row and is not added. B's missing degree is written as 1.
    op.WriteVecFile((d + "/u.scp").c_str(), {Point("B", 0, 0, 1), Point("Z", 0, 0, 1)});
    EXPECT_EQ(readFile(d + "/u.scp"), "A\t1.000000\t2.000000\t0\t3\nB\t3.000000\t4.000000\t1\t1\n");

    suitetest::CapturedOutput writes;
    op.Write_Vec_File((d + "/no/such/dir.txt").c_str(), v);
    std::vector<NewPoint> none;
    op.Write_Vec_File_NewPoint("", none);
    EXPECT_EQ(writes.text().toStdString(), d + "/no/such/dir.txt" + "文件打开失败！!\n") << "one box, the empty name none";
}
