// Blockpose's GPS-supported incremental orientation and the file form of the
// control adjustment on the generated block (testing/photoscene/
// blockproject.py: 3 x 12 images, ~4,000 tie points at 0.5 px, positions
// with 2 m noise, 6 control points), with their failure paths.
#include "blockpose/CVoxCube2Sb.h"
#include "blockpose/ProjectFiles.h"

#include "blockfigures.h"
#include "photoscene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace photoscene;
using blockfigures::makeProject;
using blockfigures::measure;

namespace blockpose {
std::vector<Image_pair_info> BuildPairs(CVoxCube2Sb& self, std::vector<std::vector<PointQFJH>>& lists);
void SpreadStates(std::vector<Image_pair_info>& pairs);
void ReadStructionPlane(CVoxCube2Sb& owner, const CString& workFolder, double* plane);
} // namespace blockpose

namespace {

using Lists = std::vector<std::vector<PointQFJH>>;

// Every file of a folder with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file())
            files[e.path().filename().string()] = readFile(e.path().string());
    return files;
}

// What the library told the host; questions take `answer`.
struct Heard
{
    std::vector<std::string> messages, questions;
    bool answer = false;

    blockpose::Reporter reporter()
    {
        blockpose::Reporter r;
        r.progress = [](const std::string&) {};
        r.message = [this](const std::string& m) { messages.push_back(m); };
        r.ask = [this](const std::string& q, bool) {
            questions.push_back(q);
            return answer;
        };
        return r;
    }
};

// A block part way through its incremental orientation, as the driver holds
// it: the project read as the main entry reads it, the pairs, the initial
// pair oriented and then one image at a time resected.
struct PartBlock
{
    std::string list, W;
    std::vector<POS> positions;
    Lists lists;
    std::vector<Image_pair_info> pairs;
    double plane[4] = {0, 0, 0, 0};
    float axes[4] = {0, 0, 0, 0};
    double mode = 0;
    Heard heard;
    CVoxCube2Sb block;

    CString pointFile() const { return (W + "/in_pts.txt").c_str(); }
    CString cameraFile() const { return (W + "/in_cmrs.txt").c_str(); }

    explicit PartBlock(const std::string& project) : list(project + "/area1.lst"), W(project + "/work")
    {
        block.SetReporter(heard.reporter());
        EXPECT_EQ(std::system(("mkdir -p '" + W + "'").c_str()), 0);
    }

    bool start()
    {
        const std::string P = blockpose::ProjectFolder(list.c_str()).str();
        ImageListBlock rows;
        std::vector<CameraFormat> cameras;
        std::vector<PointQFJH> controls;
        if (!ReadLstFile(rows, list.c_str()) || !ReadCmrFile((P + "/area1.cmr").c_str(), cameras))
            return false;
        AttachCameraToList(rows, cameras);
        ReadEoPosFile((P + "/Adjustment/OrPOS.txt").c_str(), positions);
        if (!block.ReadVoxcTPS_new((P + "/Detail/area1.tps").c_str(), lists, rows.rows, positions, controls))
            return false;
        pairs = blockpose::BuildPairs(block, lists);
        double minimumRound = 1.0;
        if (!block.EstimateRelativePose2(pairs, lists, minimumRound, pointFile(), cameraFile(), list.c_str(),
                                         W.c_str(), nullptr, axes))
            return false;
        blockpose::ReadStructionPlane(block, W.c_str(), plane);
        blockpose::SpreadStates(pairs);
        return true;
    }

    // One more image resected against an oriented partner, its tracks
    // intersected and the block adjusted, as the driver's first batches do.
    bool addOne()
    {
        for (int k = int(pairs.size()) - 1; k >= 0; --k) {
            const Image_pair_info pair = pairs[size_t(k)];
            if ((pair.stateA == -1) == (pair.stateB == -1))
                continue;
            std::vector<Image_pair_info> one{pair};
            one[0].pairNumber = k;
            Lists work{lists[size_t(pair.imageA)], lists[size_t(pair.imageB)]};
            double threshold = 0.5, override[4] = {0, 0, 0, 0};
            if (!block.Computer_indexi_Pos(one, work, threshold, 0, pointFile(), cameraFile(), list.c_str(),
                                           W.c_str(), nullptr, plane, override))
                continue;
            const bool newIsA = pair.stateA == -1;
            lists[size_t(newIsA ? pair.imageA : pair.imageB)] = work[newIsA ? 0 : 1];
            block.QFJH_new(lists, 0.0, plane);
            std::vector<std::vector<Image_pair_info>> batch{one};
            std::vector<int> removed;
            double minimumRound = 0;
            int freeze = 0, mode = 0;
            block.Write_cmr_inpts_adjustment_new(lists, pairs, batch, removed, minimumRound, freeze, pointFile(),
                                                 cameraFile(), list.c_str(), W.c_str(), nullptr, false, false, mode,
                                                 axes);
            blockpose::ReadStructionPlane(block, W.c_str(), plane);
            blockpose::SpreadStates(pairs);
            return true;
        }
        return false;
    }

    size_t oriented() const
    {
        return size_t(std::count_if(lists.begin(), lists.end(), [](const std::vector<PointQFJH>& l) {
            return !l.empty() && l.front().orientationMark >= 0;
        }));
    }

    // The measured positions without the row of the first oriented image.
    std::vector<POS> positionsWithoutFirstOriented() const
    {
        std::vector<POS> kept;
        bool dropped = false;
        for (const POS& p : positions) {
            const bool oriented = std::any_of(lists.begin(), lists.end(), [&p](const std::vector<PointQFJH>& l) {
                return l.front().imageName == p.imageId && l.front().orientationMark >= 0;
            });
            if (oriented && !dropped)
                dropped = true;
            else
                kept.push_back(p);
        }
        return kept;
    }

    bool gps(std::vector<POS> measured)
    {
        std::vector<std::vector<Image_pair_info>> steps;
        std::vector<int> removed;
        mode = 0;
        return block.GPS_Adjustment(lists, pairs, steps, removed, mode, 0, pointFile(), cameraFile(), list.c_str(),
                                    W.c_str(), nullptr, false, plane, measured);
    }
};

} // namespace


// The GPS-supported orientation needs three oriented images with a measured
// position; with fewer it says so and leaves the lists and files as they were.
TEST(BlockposeGps, FewerThanThreePositionedImagesStopWithAMessage)
{
    const std::string d = freshDir("gps_few");
    makeProject(d);
    PartBlock b(d + "/proj");
    ASSERT_TRUE(b.start());
    auto expectRefused = [&b](const std::vector<POS>& measured, const char* name) {
        const auto files = snapshot(b.W);
        const Lists lists = b.lists;
        b.heard.messages.clear();
        EXPECT_FALSE(b.gps(measured)) << name;
        EXPECT_EQ(b.heard.messages, std::vector<std::string>{"像片数小3"}) << name;
        EXPECT_TRUE(snapshot(b.W) == files) << name;
        for (size_t i = 0; i < lists.size(); ++i) {
            EXPECT_EQ(b.lists[i].front().orientationMark, lists[i].front().orientationMark) << name;
            EXPECT_EQ(b.lists[i].front().Xs, lists[i].front().Xs) << name;
        }
    };
    ASSERT_EQ(b.oriented(), 2u);
    expectRefused(b.positions, "the initial pair");
    ASSERT_TRUE(b.addOne());
    ASSERT_EQ(b.oriented(), 3u);
    expectRefused(b.positionsWithoutFirstOriented(), "three oriented, one without a position");
}

// The first four images of a block, all on one strip, one of them without a
// measured position (three positioned: just enough), and no ground plane
// from the caller: the orientation moves them onto the positions and adds
// every other image, within the figures after a similarity to the truth.
TEST(BlockposeGps, OrientsTheBlockFromFourImagesOfOneStrip)
{
    const std::string d = freshDir("gps_strip");
    makeProject(d);
    PartBlock b(d + "/proj");
    ASSERT_TRUE(b.start());
    ASSERT_TRUE(b.addOne());
    ASSERT_TRUE(b.addOne());
    ASSERT_EQ(b.oriented(), 4u);
    std::fill(b.plane, b.plane + 4, 0.0);
    ASSERT_TRUE(b.gps(b.positionsWithoutFirstOriented()));
    EXPECT_TRUE(b.heard.messages.empty());
    EXPECT_EQ(b.mode, 1.0);
    EXPECT_EQ(b.oriented(), 36u);
    blockfigures::expectWithinFigures(d, "D + '/proj/work'");
    // The pair states of the last batch: every pair, each image oriented.
    const auto rows = numbers(readFile(b.W + "/vec_Imgfor.txt"));
    ASSERT_EQ(rows.size(), 6 * b.pairs.size());
    for (size_t k = 0; k < b.pairs.size(); ++k) {
        EXPECT_EQ(rows[6 * k], double(k));
        EXPECT_NE(rows[6 * k + 4], -1.0) << k;
        EXPECT_NE(rows[6 * k + 5], -1.0) << k;
    }
}

// The file form of the control adjustment on the "_temp" files that the
// main entry leaves in the work folder (made once, copied for every test).
class BlockposeControlFile : public ::testing::Test
{
protected:
    static std::string base;

    static void SetUpTestSuite()
    {
        base = freshDir("control_free");
        makeProject(base);
        const std::string W = base + "/proj/work";
        ASSERT_EQ(std::system(("mkdir -p '" + W + "'").c_str()), 0);
        Heard heard;
        CVoxCube2Sb block;
        block.SetReporter(heard.reporter());
        ProgramAdjustment progress;
        ASSERT_TRUE(block.TransDataVx2Sba((base + "/proj/area1.lst").c_str(), W.c_str(), 0, 0, &progress));
    }

    std::string copy(const std::string& name)
    {
        const std::string d = freshDir(name);
        EXPECT_EQ(std::system(("cp -r '" + base + "/proj' '" + d + "/proj'").c_str()), 0);
        return d;
    }

    // params[0..3] take no part (the fitted axes do); params[4] is the pixel
    // size in mm.
    bool run(const std::string& d, Heard& heard, double& error, std::string pointFile = "")
    {
        const std::string W = d + "/proj/work";
        if (pointFile.empty())
            pointFile = W + "/in_pts.txt";
        CVoxCube2Sb block;
        block.SetReporter(heard.reporter());
        double params[5] = {7, -7, 7, -7, 0.0044};
        return block.Control_network_adjustment((d + "/proj/area1.lst").c_str(), pointFile.c_str(),
                                                (W + "/in_cmrs.txt").c_str(), W.c_str(), params, error, nullptr,
                                                nullptr);
    }
};

std::string BlockposeControlFile::base;

TEST_F(BlockposeControlFile, AdjustsTheFreeBlockOntoTheControlPoints)
{
    const std::string d = copy("control_file");
    Heard heard;
    double error = -1;
    ASSERT_TRUE(run(d, heard, error));
    EXPECT_TRUE(heard.messages.empty());
    EXPECT_TRUE(heard.questions.empty());
    EXPECT_GT(error, 0.4);   // the final RMS: the 0.5 px noise per axis
    EXPECT_LT(error, 1.0);
    const std::string W = d + "/proj/work";
    blockfigures::expectWithinFigures(d, "D + '/proj/work'");
    blockfigures::expectControlFits(d);
    // On the control's ground frame, not only in shape.
    EXPECT_LT(measure(d, "bp.compare(D + '/proj', D + '/proj/work')['centre_abs_rms']"), 0.1);
    const std::string residuals = readFile(W + "/control_res.txt");
    EXPECT_EQ(std::count(residuals.begin(), residuals.end(), '\n'), 6) << residuals;   // no RMS line
    // Every camera of the free run takes part.
    const std::string cameras = readFile(W + "/in_cmrs.txt");
    EXPECT_EQ(std::count(cameras.begin(), cameras.end(), '\n'), 36);
}

// Without what the adjustment needs, a message names it and no file changes:
// the results of the main run stay.
// The free block of the incremental driver (local bundle runs around each
// batch, a global one each time the block has grown by a fifth, the final
// global adjustment) against the figures the same block had when every batch
// was followed by a global run: centres 0.0095 m, angles 0.0057 degrees,
// 3,719 points at 0.0386 m RMS after a similarity to the truth; a tenth of
// margin.
TEST_F(BlockposeControlFile, FreeBlockKeepsTheFiguresOfGlobalRuns)
{
    blockfigures::expectWithinFigures(base, "", 0.0105, 0.0063, 3699, 0.0425);
}

TEST_F(BlockposeControlFile, MissingInputsStopBeforeAnyFileIsWritten)
{
    struct Case
    {
        const char* name;
        const char* removed;   // file of the project copy
        bool badPointFile;
        std::vector<std::string> messages;   // "W" stands for the work folder
    };
    const Case cases[] = {
        {"no ground coordinates", "Detail/control.txt", false,
         {"控制点文件读取失败", "没有可用的控制点（需有地面坐标且在两张以上像片上量测），未进行控制点平差"}},
        {"no tie points of the free run", "work/in_pts_temp.txt", false,
         {"初始in_pts读取失败", "没有可用的连接点，未进行控制点平差"}},
        {"no cameras of the free run", "work/out_motion_temp.txt", false, {"缺少自由网平差结果: W/out_motion_temp.txt"}},
        {"point file cannot be written", nullptr, true, {"文件写入失败: D/missing/in_pts.txt"}},
    };
    for (const Case& c : cases) {
        const std::string d = copy("control_missing"), W = d + "/proj/work";
        if (c.removed)
            ASSERT_EQ(std::remove((d + "/proj/" + c.removed).c_str()), 0) << c.name;
        const auto work = snapshot(W), adjustment = snapshot(d + "/proj/Adjustment");
        Heard heard;
        double error = -1;
        EXPECT_FALSE(run(d, heard, error, c.badPointFile ? d + "/missing/in_pts.txt" : "")) << c.name;
        std::vector<std::string> expected;
        for (std::string m : c.messages) {
            for (const auto& [key, value] : {std::make_pair(std::string("W/"), W + "/"), std::make_pair(std::string("D/"), d + "/")})
                if (m.find(key) != std::string::npos)
                    m.replace(m.find(key), key.size(), value);
            expected.push_back(m);
        }
        EXPECT_EQ(heard.messages, expected) << c.name;
        EXPECT_EQ(error, -1.0) << c.name;
        EXPECT_TRUE(snapshot(W) == work) << c.name;
        EXPECT_TRUE(snapshot(d + "/proj/Adjustment") == adjustment) << c.name;
    }
}

// Six images whose tie points are half wrong fail the adjuster's error
// ratios: the run asks, names them, and stops on No, goes on on Yes.
TEST_F(BlockposeControlFile, ImagesThatDoNotFitAskBeforeGoingOn)
{
    const std::string d = copy("control_ask");
    const std::string names = python(d, R"(
W = D + '/proj/work'
bad = list(range(12, 18))
lines = open(W + '/in_pts_temp.txt').read().splitlines(True)
seen = {}
out = []
for line in lines:
    f = line.rstrip('\n').split('\t')
    if not line.startswith('#'):
        for k in range(int(f[3])):
            c = int(f[4 + 3 * k])
            if c in bad:
                seen[c] = seen.get(c, 0) + 1
                if seen[c] % 2:
                    f[5 + 3 * k] = '%.6f' % (float(f[5 + 3 * k]) + 25.0)
        line = '\t'.join(f) + '\n'
    out.append(line)
open(W + '/in_pts_temp.txt', 'w').write(''.join(out))
rows = [l.split() for l in open(W + '/out_motion_temp.txt') if l.strip()]
print(' '.join(rows[c][-1] for c in bad))
)");
    const auto bad = [&names] {
        std::vector<std::string> v;
        std::istringstream s(names);
        for (std::string n; s >> n;)
            v.push_back(n);
        return v;
    }();
    ASSERT_EQ(bad.size(), 6u);
    Heard no;
    double error = -1;
    EXPECT_FALSE(run(d, no, error));
    ASSERT_EQ(no.questions.size(), 1u);
    const std::string& q = no.questions[0];
    EXPECT_EQ(q.rfind("检测到", 0), 0u) << q;
    for (const std::string& n : bad)
        EXPECT_NE(q.find(n + "\t"), std::string::npos) << n << " in " << q;
    EXPECT_NE(q.find("\t等6张像片附近的控制点不正确，请检查控制点数据确保正确，点击是继续平差，否返回检查控制点"),
              std::string::npos)
        << q;
    EXPECT_FALSE(std::filesystem::exists(d + "/proj/work/control_res.txt"));
    Heard yes;
    yes.answer = true;
    EXPECT_TRUE(run(d, yes, error));
    EXPECT_EQ(yes.questions.size(), 1u);
    blockfigures::expectControlFits(d);
}
