// Blockpose's drivers end to end on NumPy-made projects
// (testing/photoscene/blockproject.py): the `blockpose` program orients a
// 3 x 12 block within its figures, the control variant fits its control
// points, every flow hands the adjuster exchange files whose residuals
// before the first iteration are the noise (zero on noise-free data), and a
// broken strip ends with a message. Readers and mends by tables of cases.
#include "blockpose/CVoxCube2Sb.h"
#include "blockpose/ProjectFiles.h"
#include "capturedoutput.h"
#include "fastpair/Point.h"

#include "blockfigures.h"
#include "photoscene.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace photoscene;
using blockfigures::makeProject;
using blockfigures::measure;

namespace blockpose {
bool InitialPointAccepted(double error, double Z, double cameraTwoHeight);
bool HeightAccepted(const double* plane, const double* known, const double* fresh);
}

namespace {

struct ProgramRun
{
    int status = -1;
    std::string output;
};

ProgramRun runBlockpose(const std::string& args)
{
    const std::string cmd = std::string(SUITE_BLOCKPOSE_PROGRAM) + " " + args + " 2>&1";
    ProgramRun r;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            r.output.append(buf, n);
        const int s = pclose(p);
        r.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    }
    return r;
}

size_t at(const std::string& text, const std::string& what, size_t from = 0)
{
    return text.find(what, from);
}

} // namespace

TEST(BlockposeProgram, OrientsTheGeneratedBlockAndItsControlVariant)
{
    const std::string d = freshDir("program");
    makeProject(d, "{}");
    const ProgramRun r = runBlockpose("'" + d + "/proj'");
    ASSERT_EQ(r.status, 0) << r.output;
    // Progress lines in order: both entries, the bundle runs between them.
    size_t p = 0;
    for (const char* line : {"开始读取Orpos", "开始读取list", "开始读取相机文件", "开始读取tps", "开始平差", "完成",
                             "已定向 36 / 36", "开始读取Orpos", "开始读取list", "开始读取相机文件", "开始读取tps",
                             "开始进入平差", "控制点平差中误差"}) {
        const size_t next = at(r.output, line, p);
        ASSERT_NE(next, std::string::npos) << "missing in order: " << line << "\n" << r.output;
        p = next + 1;
    }
    blockfigures::expectWithinFigures(d);
    blockfigures::expectControlFits(d);
    // The control flow's files before the first iteration: the noise (0.5 px
    // per axis, 0.71 px as a distance).
    const double rms = measure(d, "bp.exchange_rms(D + '/proj/work')[0]");
    EXPECT_GT(rms, 0.4);
    EXPECT_LT(rms, 1.0);
    // The EO files of the project: radians and degrees of the same rows.
    const std::string eo = readFile(d + "/proj/Adjustment/eo_opkjd.txt");
    EXPECT_NE(eo.find("IMG2_006"), std::string::npos);

    // A main run that fails after that control run (no tie points, or an
    // empty tie-point file) exits 1 and mixes nothing: the project's results
    // and the working copies the next control run starts from stay as they
    // were, byte for byte.
    const std::string A = d + "/proj/Adjustment/", W = d + "/proj/work/", tps = d + "/proj/Detail/area1.tps";
    const std::vector<std::string> kept = {A + "eo_opkjd.eo", A + "eo_opkjd.txt", A + "eo_pokhd.eo", A + "jmd.txt",
                                           W + "in_pts_temp.txt", W + "out_motion_temp.txt",
                                           W + "out_struction_temp.txt"};
    std::vector<std::string> before;
    for (const std::string& f : kept)
        before.push_back(readFile(f));
    const std::string tieText = readFile(tps);
    for (const char* tieFile : {"missing", "empty"}) {
        std::remove(tps.c_str());
        if (std::string(tieFile) == "empty")
            writeFile(tps, "");
        const ProgramRun failed = runBlockpose("--no-control '" + d + "/proj'");
        EXPECT_EQ(failed.status, 1) << tieFile << "\n" << failed.output;
        EXPECT_NE(failed.output.find("保留上次的结果"), std::string::npos) << tieFile << "\n" << failed.output;
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_TRUE(readFile(kept[i]) == before[i]) << tieFile << ": " << kept[i] << " changed";
    }
    writeFile(tps, tieText);
}

// Each flow's exchange files on noise-free data: the adjuster would start at
// zero residual, so every writer feeds it the one model.
TEST(BlockposeFrames, EveryFlowStartsTheAdjusterAtZeroResidual)
{
    const std::string d = freshDir("frames");
    makeProject(d, "{\"noise\": 0.0, \"gps_noise\": 0.0, \"points\": 1500, \"per_strip\": 8}");
    const std::string proj = d + "/proj";
    // The incremental runs alone: without positions the GPS step says so.
    std::rename((proj + "/Adjustment/OrPOS.txt").c_str(), (proj + "/OrPOS.keep").c_str());
    ProgramRun r = runBlockpose("--no-control --work '" + d + "/inc' '" + proj + "'");
    EXPECT_NE(r.output.find("缺少GPS信息"), std::string::npos) << r.output;
    EXPECT_LT(measure(d, "bp.exchange_rms(D + '/inc')[0]"), 0.01);
    std::rename((proj + "/OrPOS.keep").c_str(), (proj + "/Adjustment/OrPOS.txt").c_str());
    // GPS flow (end of the main entry), then the control flow.
    r = runBlockpose("--no-control '" + proj + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_LT(measure(d, "bp.exchange_rms(D + '/proj/work')[0]"), 0.01);
    // With exact positions the project's results are the truth as they
    // stand, without a fit that would hide a turned or shifted block.
    blockfigures::expectGroundFrame(d, 0.01, 0.001, 0.01);
    r = runBlockpose("--control '" + proj + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_LT(measure(d, "bp.exchange_rms(D + '/proj/work')[0]"), 0.01);
    // Free network onto the control points.
    python(d, "t = np.load(D + '/proj/truth.npz')\n"
              "open(D + '/proj/work/GPS.txt', 'w').write(''.join('%s %f %f %f\\n' % (n, *c) for n, c in "
              "zip(t['names'], t['C'])))");
    CVoxCube2Sb block;
    double params[5] = {1, 0, 0, 1, 0.0044};
    const std::string W = proj + "/work";
    suitetest::CapturedOutput console; // a box would be printed here, no window showing it
    const bool adjusted = block.Control_network_adjustment_free((proj + "/area1.lst").c_str(), (W + "/in_pts.txt").c_str(),
                                                                (W + "/in_cmrs.txt").c_str(), W.c_str(), params);
    EXPECT_EQ(console.text().toStdString(), "");
    ASSERT_TRUE(adjusted);
    EXPECT_LT(measure(d, "bp.exchange_rms(D + '/proj/work')[0]"), 0.01);
}

// The same project at the origin and in UTM coordinates (eastings of
// 500 km, northings of 4,000 km), as every GPS and control adjustment runs:
// the same adjustment (iterations of the last adjuster call) and the same
// figures.
TEST(BlockposeProgram, MapCoordinatesGiveTheFiguresOfTheOrigin)
{
    const std::string d = freshDir("utm");
    std::vector<std::vector<double>> figures;
    std::vector<double> iterations;
    for (const char* shift : {"[0, 0, 0]", "[500000, 4000000, 0]"}) {
        makeProject(d, std::string("{\"points\": 1500, \"per_strip\": 8, \"shift\": ") + shift + "}");
        const ProgramRun r = runBlockpose("--no-control '" + d + "/proj'");
        ASSERT_EQ(r.status, 0) << shift << "\n" << r.output;
        figures.push_back(numbers(python(d, "import blockproject as bp\nc = bp.compare(D + '/proj')\n"
                                            "print(c['centre_rms'], c['angle_rms_deg'], c['point_rms'])")));
        ASSERT_EQ(figures.back().size(), 3u);
        const std::string report = readFile(d + "/proj/work/out_sbafinal.txt");
        // "stage1_huber_px <width> <iterations>"
        const std::string key = "stage1_huber_px";
        const size_t at = report.find(key);
        ASSERT_NE(at, std::string::npos) << report;
        const auto stage = numbers(report.substr(at + key.size(), report.find('\n', at) - at - key.size()));
        ASSERT_EQ(stage.size(), 2u) << report;
        iterations.push_back(stage[1]);
        std::filesystem::remove_all(d + "/proj");
    }
    EXPECT_EQ(iterations[1], iterations[0]);
    const char* names[] = {"centres", "angles", "points"};
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(figures[1][k], figures[0][k], 0.01 * figures[0][k]) << names[k];
    EXPECT_LT(figures[0][0], 0.1);
}

TEST(BlockposeProgram, ReadsCrLfAndGbkAndABrokenStripEndsWithAMessage)
{
    const std::string d = freshDir("broken");
    makeProject(d, "{\"crlf\": true, \"gbk\": true, \"broken\": true, \"points\": 2500}");
    const std::string raw = readFile(d + "/proj/Detail/area1.tps");
    ASSERT_NE(raw.find("\r\n"), std::string::npos);
    ASSERT_EQ(raw.find("航带"), std::string::npos);   // GBK bytes, not UTF-8
    const ProgramRun r = runBlockpose("--no-control '" + d + "/proj'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("以下影像未能定向: 航带3_"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("已定向 24 / 36"), std::string::npos) << r.output;
    EXPECT_NE(readFile(d + "/proj/Adjustment/eo_pokhd.eo").find("航带2_012"), std::string::npos);
}

TEST(BlockposeReaders, ProjectPathsAndTheMends)
{
    const std::string d = freshDir("readers");
    // A list path without a folder names the current folder.
    EXPECT_EQ(blockpose::ProjectFolder("area1.lst").str(), ".");
    EXPECT_EQ(blockpose::ProjectFolder("D:\\proj\\area1.lst").str(), "D:/proj");
    EXPECT_EQ(blockpose::ProjectName("D:\\proj\\area1.txt").str(), "area1");

    // A control line does not zero the observations after it; type 4 is a
    // tie point of the per-image readers and a control point of ReadVoxcTPS.
    writeFile(d + "/a.tps", "I1\t16\t0\r\nP1 1.0 2.0 0 1\r\nG1 0.5 0.5 21 1\r\nP2 3.0 4.0 4 1\r\n-99\r\n"
                            "I2\t16\t0\r\nP1 1.5 2.5 0 1\r\n-99\r\n");
    CVoxCube2Sb block;
    std::vector<PointQFJH> ties, controls;
    ASSERT_TRUE(block.ReadVoxcTPS((d + "/a.tps").c_str(), ties, controls));
    ASSERT_EQ(ties.size(), 2u);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(ties[1].pointName.str(), "P1");
    EXPECT_EQ(ties[1].Z, -10000.0);
    EXPECT_EQ(ties[1].imageNumber, 1);
    std::vector<std::vector<PointQFJH>> lists;
    std::vector<ListFormat> rows(1);
    rows[0].imageId = "I1";
    rows[0].pixelSize = 4.4;
    rows[0].focalLength = 16;
    std::vector<POS> none;
    ASSERT_TRUE(block.ReadVoxcTPS_new((d + "/a.tps").c_str(), lists, rows, none, controls));
    ASSERT_EQ(lists.size(), 1u);   // I2 has no list row: left out
    EXPECT_EQ(lists[0].size(), 2u);
    EXPECT_DOUBLE_EQ(lists[0][0].pixelSize, 0.0044);
    EXPECT_EQ(lists[0][1].Z, -10000.0);

    // Control point lines of any length.
    writeFile(d + "/control.txt", "A 1 2 3\n" + std::string("B 4 5 6 ") + std::string(200, '7') + "\nC 7 8 9\n");
    std::vector<Point> points;
    ReadControlPointFile((d + "/control.txt").c_str(), points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].name.str(), "C");

    // Image list: blanks inside the path, strips regrouped, the bad row named.
    writeFile(d + "/p.lst", "StripNum 2\r\nImageNum 3\r\nhead\r\nA 2 x D:/my data/a.jpg  CAM1\r\n"
                            "B 1 x b.jpg CAM1\r\nC 2 x c.jpg CAM1\r\n");
    ImageListBlock list;
    ASSERT_TRUE(ReadLstFile(list, (d + "/p.lst").c_str()));
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].imagePath.str(), "D:/my data/a.jpg");
    EXPECT_EQ(list.rows[1].imageId.str(), "C");
    EXPECT_EQ(list.stripCount, 2);
    writeFile(d + "/q.lst", "S 1\nI 2\nh\nA 1 x a.jpg CAM1\nB 1 x b.jpg\n");
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    const bool read = ReadLstFile(list, (d + "/q.lst").c_str());
    const std::string said = console.text().toStdString();
    EXPECT_FALSE(read);
    // One box (of two lines: the row, then the file) naming the row.
    EXPECT_EQ(said.rfind("lst文件第4行出错", 0), 0u) << said;
    EXPECT_EQ(said.find("\n路径为：" + d + "/q.lst\n"), said.size() - ("\n路径为：" + d + "/q.lst\n").size()) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

TEST(BlockposeRules, InitialPairDepthAndResectionHeight)
{
    // Unit base: a UAV pair at base/height 0.165 puts the ground 6 bases
    // deep and passes; base/height 1/60 puts it 60 deep and fails.
    EXPECT_TRUE(blockpose::InitialPointAccepted(1.0, -100.0 / 16.5, 0.0));
    EXPECT_FALSE(blockpose::InitialPointAccepted(1.0, -60.0, 0.0));
    EXPECT_FALSE(blockpose::InitialPointAccepted(10.5, -6.0, 0.0));
    EXPECT_FALSE(blockpose::InitialPointAccepted(1.0, 0.5, 1.0));   // above camera 1
    const double plane[4] = {0, 0, 1, 0}, known[3] = {0, 0, 100};
    const struct { double z; bool ok; } cases[] = {{125, true}, {135, false}, {75, true}, {65, false}, {-100, false}};
    for (const auto& c : cases) {
        const double fresh[3] = {5, 5, c.z};
        EXPECT_EQ(blockpose::HeightAccepted(plane, known, fresh), c.ok) << c.z;
    }
    const double zero[4] = {0, 0, 0, 0};
    EXPECT_FALSE(blockpose::HeightAccepted(zero, known, known));
}
