// The fastpair program on a generated block of 3 strips x 5 frames: run as
// a user runs it, then its files are checked against the block's truth and
// against OpenCV's own SIFT matching.
#include "fastpair/FeatureFiles.h"
#include "fastpair/PairMatch.h"

#include "compat/files.h"

#include "photoblock.h"
#include "programrun.h"
#include "pyrun.h"

#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace phototest;
using namespace programrun;

namespace {

std::string leaf(const std::string& p) { return p.substr(p.find_last_of('/') + 1); }

// The two image names of a pair file.
std::pair<std::string, std::string> pairNames(const std::string& path)
{
    // The names keep their extensions, because the end is cut at the last dot alone: in
    // S1_001.tif&&S1_002.tif.txt the && is at 10 and the last dot at 22, which leaves 22 - 10 - 2
    // = 10 characters, S1_002.tif.
    const std::string f = leaf(path);
    const size_t amp = f.find("&&");
    return {f.substr(0, amp), f.substr(amp + 2, f.rfind('.') - amp - 2)};
}

// Maps paths to their modification times. Two equal maps mean that no listed file was added,
// removed or rewritten between two runs.
std::map<std::string, long long> stamps(const std::vector<std::string>& paths)
{
    std::map<std::string, long long> m;
    for (const auto& p : paths)
        m[p] = mtime(p);
    return m;
}

// Makes one block and runs the program on it once, before the first test; the members are static
// because gtest builds a new fixture object for each test. A test that has the program write files
// again works in a copy or in a project of its own, since a change in the block folder would reach
// the tests after it.
class UnorderedRoad : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = freshDir("unordered");
        std::string log;
        ASSERT_TRUE(photoblock::Make(s_dir + "/block", "", &log)) << log;
        s_first = runProgram(s_dir + "/block");
    }

    // A copy of the project after the first run (the list still names the
    // block's images; the work folders and Detail are the copy's own).
    static std::string copyProject(const std::string& name)
    {
        const std::string to = s_dir + "/" + name;
        // The old copy goes first, because cp -a into an existing folder would put block inside
        // it. A failure is an EXPECT here, since ASSERT cannot be used in a function that returns
        // a value.
        EXPECT_EQ(std::system(("rm -rf '" + to + "' && cp -a '" + s_dir + "/block' '" + to + "'").c_str()), 0);
        return to;
    }

    static std::string s_dir;
    static ProgramRun s_first;
};

std::string UnorderedRoad::s_dir;
ProgramRun UnorderedRoad::s_first;

} // namespace

TEST_F(UnorderedRoad, FirstRunGoesThroughEveryStage)
{
    ASSERT_EQ(s_first.rc, 0) << s_first.out;
    const std::string& out = s_first.out;
    EXPECT_EQ(count(out, "检测到有POS数据"), 1);
    EXPECT_EQ(count(out, "特征点提取完成"), 15);
    // Matching is reported per image, not per pair, hence 3 x 5 = 15.
    EXPECT_EQ(count(out, "正在匹配"), 15);
    EXPECT_EQ(count(out, "匹配完成"), 15);
    EXPECT_EQ(count(out, "检测到已经有匹配结果"), 0) << "no question on a new project";
    EXPECT_LT(out.find("生成Instrip1完成"), out.find("正在生成tps"));
    EXPECT_EQ(out.substr(out.size() - std::string("生成tps完成\n").size()), "生成tps完成\n");
}

TEST_F(UnorderedRoad, FeatureFilesHoldTheirCountsOfFeatures)
{
    const auto gpu = files(s_dir + "/block/Features", "*.GPU");
    ASSERT_EQ(gpu.size(), 15u);
    for (const auto& path : gpu) {
        ImageFeatures f;
        Fun_ReadGpuFeatures(path.c_str(), f, 0);
        EXPECT_GT(f.count, 500) << path;
        // The file has 8 bytes besides the features and 136 for each of them: 501 features make 8
        // + 136 * 501 = 68144 bytes. The exact size shows that nothing is cut off or left over.
        EXPECT_EQ(readFile(path).size(), 8u + 136u * size_t(f.count)) << path;
    }
}

TEST_F(UnorderedRoad, PairMatchesLieOnTheTruth)
{
    const photoblock::Truth truth = photoblock::ReadTruth(s_dir + "/block");
    const auto pairs = files(s_dir + "/block/MatchIndex", "*.txt");
    ASSERT_GE(pairs.size(), 40u);
    size_t total = 0, good = 0;
    for (const auto& path : pairs) {
        const auto [a, b] = pairNames(path);
        int i, j;
        std::vector<DoubCpoint> m;
        ASSERT_TRUE(Read_MatchFile(path.c_str(), i, j, m));
        EXPECT_GE(m.size(), 21u);
        EXPECT_LT(i, j);
        for (const DoubCpoint& d : m) {
            double tx, ty;
            ASSERT_TRUE(photoblock::Transfer(truth, a, b, d.x1, d.y1, tx, ty));
            // A match counts as good when it lies within 1.5 pixels of the true place in image b.
            // The comparison adds 1 or 0, and the share is taken over all pairs together, so a
            // weak pair can be carried by the others: of 4000 matches 200 may miss.
            good += std::hypot(tx - d.x2, ty - d.y2) <= 1.5;
            ++total;
        }
    }
    EXPECT_GE(double(good), 0.95 * double(total)) << good << " of " << total;
}

TEST_F(UnorderedRoad, IndexKeysPointAtThePairFilesKeypoints)
{
    const std::string dir = s_dir + "/block";
    const auto indexFiles = files(dir + "/MatchIndex", "*.Index");
    ASSERT_FALSE(indexFiles.empty());
    for (const auto& path : indexFiles) {
        const auto [a, b] = pairNames(path);
        int i, j, mi, mj;
        std::vector<std::pair<int, int>> keys;
        std::vector<DoubCpoint> m;
        ASSERT_TRUE(Read_IndexFile(path.c_str(), i, j, keys));
        // Row k of the .Index file and row k of the .txt file beside it describe the same match,
        // once as key numbers and once as coordinates, so the sizes must agree before the loop
        // walks both.
        ASSERT_TRUE(Read_MatchFile((path.substr(0, path.rfind('.')) + ".txt").c_str(), mi, mj, m));
        EXPECT_EQ(std::make_pair(i, j), std::make_pair(mi, mj));
        ASSERT_EQ(keys.size(), m.size());
        ImageFeatures fa, fb;
        Fun_ReadGpuFeatures((dir + "/Features/" + a + ".GPU").c_str(), fa, 1);
        Fun_ReadGpuFeatures((dir + "/Features/" + b + ".GPU").c_str(), fb, 1);
        for (size_t k = 0; k < m.size(); ++k) {
            ASSERT_LT(keys[k].first, fa.count);
            ASSERT_LT(keys[k].second, fb.count);
            // The comparison is exact: the pair file has to give back the key point's coordinates
            // with no rounding on the way.
            EXPECT_EQ(double(fa.keys[size_t(keys[k].first)].x), m[k].x1);
            EXPECT_EQ(double(fa.keys[size_t(keys[k].first)].y), m[k].y1);
            EXPECT_EQ(double(fb.keys[size_t(keys[k].second)].x), m[k].x2);
            EXPECT_EQ(double(fb.keys[size_t(keys[k].second)].y), m[k].y2);
        }
    }
}

TEST_F(UnorderedRoad, CountsCloseToOpenCvSiftWithRatioAndCrossCheck)
{
    const std::string dir = s_dir + "/block";
    auto pairs = files(dir + "/MatchIndex", "*.txt");
    ASSERT_FALSE(pairs.empty());
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create(8192);
    std::map<std::string, std::pair<std::vector<cv::KeyPoint>, cv::Mat>> features;
    // Detects an image's features the first time they are asked for and keeps them. The returned
    // reference stays valid when more images are added, since std::map does not move its elements;
    // fa below relies on this while fb is fetched.
    auto featuresOf = [&](const std::string& name) -> std::pair<std::vector<cv::KeyPoint>, cv::Mat>& {
        auto& f = features[name];
        if (f.first.empty())
            sift->detectAndCompute(cv::imread(dir + "/" + name, cv::IMREAD_GRAYSCALE), cv::noArray(), f.first, f.second);
        return f;
    };
    cv::BFMatcher bf(cv::NORM_L2);
    size_t oursTotal = 0, refTotal = 0;
    int compared = 0;
    // One pair in five is compared: 40 pairs give 8, of which at least 5 must have enough
    // reference matches.
    for (size_t p = 0; p < pairs.size(); p += 5) {
        const auto [a, b] = pairNames(pairs[p]);
        int i, j;
        std::vector<DoubCpoint> ours;
        ASSERT_TRUE(Read_MatchFile(pairs[p].c_str(), i, j, ours));
        auto& fa = featuresOf(a);
        auto& fb = featuresOf(b);
        std::vector<std::vector<cv::DMatch>> knn;
        std::vector<cv::DMatch> back;
        bf.knnMatch(fa.second, fb.second, knn, 2);
        bf.match(fb.second, fa.second, back);
        std::vector<DoubCpoint> ref;
        for (const auto& m : knn) {
            // A match stays when its distance is under 0.7 of the second best, so against 210 a
            // 140 passes and a 150 does not, and when the key point found in b has the one in a as
            // its own nearest. The size is tested first, since knnMatch returns fewer than two
            // neighbours when b has fewer than two descriptors.
            if (m.size() < 2 || !(m[0].distance < 0.7f * m[1].distance) ||
                back[size_t(m[0].trainIdx)].trainIdx != m[0].queryIdx)
                continue;
            DoubCpoint d;
            d.x1 = fa.first[size_t(m[0].queryIdx)].pt.x;
            d.y1 = fa.first[size_t(m[0].queryIdx)].pt.y;
            d.x2 = fb.first[size_t(m[0].trainIdx)].pt.x;
            d.y2 = fb.first[size_t(m[0].trainIdx)].pt.y;
            ref.push_back(d);
        }
        // The reference goes through the program's own thinning and RANSAC functions, which change
        // ref in place, so its size is read after them.
        Fun_RemoveCloseMatches(ref, 20);
        Fun_FilterMatchesRansac(ref, 8, 1);
        // Pairs that barely overlap hold too few matches to compare.
        if (ref.size() >= 50) {
            const double ratio = double(ours.size()) / double(ref.size());
            EXPECT_GE(ratio, 0.5) << a << " " << b << ": " << ours.size() << " against " << ref.size();
            EXPECT_LE(ratio, 2.0) << a << " " << b << ": " << ours.size() << " against " << ref.size();
            ++compared;
        }
        oursTotal += ours.size();
        refTotal += ref.size();
    }
    // Without this, the ratio checks could pass by never being reached. The totals below also
    // include the pairs under 50.
    EXPECT_GE(compared, 5);
    EXPECT_GE(double(oursTotal), 0.5 * double(refTotal));
    EXPECT_LE(double(oursTotal), 2.0 * double(refTotal));
}

TEST_F(UnorderedRoad, TracksHoldOnePointPerImageAndReachTheTiePointFile)
{
    const std::string dir = s_dir + "/block";
    const auto scp = files(dir + "/InStrip1", "*.scp");
    ASSERT_EQ(scp.size(), 15u);
    // seen counts the files that name a track, sizes keeps the number written in the fifth column.
    // here and places start anew for each file, so they catch repeats within one image.
    std::map<std::string, int> seen, sizes;
    for (const auto& path : scp) {
        std::istringstream in(readFile(path));
        std::string name;
        double x, y;
        int kind, size;
        std::set<std::string> here;
        std::set<std::pair<double, double>> places;
        int repeated = 0;
        while (in >> name >> x >> y >> kind >> size) {
            EXPECT_TRUE(here.insert(name).second) << "track " << name << " twice in " << path;
            // A key point found with several orientations is one tie point.
            repeated += !places.insert({x, y}).second;
            EXPECT_EQ(kind, 0);
            EXPECT_TRUE(x >= 0 && x < 800 && y >= 0 && y < 600);
            ++seen[name];
            sizes[name] = size;
        }
        EXPECT_EQ(repeated, 0) << "places named by two tracks in " << path;
    }
    ASSERT_GT(seen.size(), 500u);
    for (const auto& [name, n] : seen) {
        EXPECT_GE(n, 2);
        EXPECT_EQ(n, sizes[name]) << "the fifth column counts the images of the track";
    }
    const std::string tps = readFile(dir + "/Detail/block.tps");
    EXPECT_EQ(count(tps, "-99\n"), 15);
    EXPECT_EQ(tps.substr(0, tps.find('\n')), "1001  8.800000  0");
}

TEST_F(UnorderedRoad, SecondRunAsksAndSkipsOrRematches)
{
    const std::string dir = copyProject("rerun");
    // The stamps are taken after copying and before the three runs, so the answers are measured
    // against the state the first run left.
    const auto gpu = stamps(files(dir + "/Features", "*.GPU"));
    const auto index = stamps(files(dir + "/MatchIndex", "*.Index"));
    ASSERT_FALSE(index.empty());
    const long long tps = mtime(dir + "/Detail/block.tps");

    // The helper gets a backslash and an n, not a line break. Cancelling ends with 2 and leaves
    // the tie-point file as it was.
    const ProgramRun cancel = runProgram("'" + dir + "'", "c\\n");
    EXPECT_EQ(cancel.rc, 2) << cancel.out;
    EXPECT_EQ(count(cancel.out, "检测到已经有匹配结果"), 1);
    EXPECT_EQ(mtime(dir + "/Detail/block.tps"), tps);

    const ProgramRun yes = runProgram("'" + dir + "'", "y\\n");
    EXPECT_EQ(yes.rc, 0) << yes.out;
    EXPECT_EQ(count(yes.out, "正在匹配"), 0);
    EXPECT_EQ(count(yes.out, "特征点提取完成"), 0);
    EXPECT_EQ(stamps(files(dir + "/Features", "*.GPU")), gpu);
    EXPECT_EQ(stamps(files(dir + "/MatchIndex", "*.Index")), index);
    EXPECT_GT(mtime(dir + "/Detail/block.tps"), tps) << "only the tie points are written again";

    // With n all 15 images are matched again from the old features. The result must repeat: the
    // tie-point file has to equal that of the first run byte for byte.
    const ProgramRun no = runProgram("'" + dir + "'", "n\\n");
    EXPECT_EQ(no.rc, 0) << no.out;
    EXPECT_EQ(count(no.out, "正在匹配"), 15);
    EXPECT_EQ(stamps(files(dir + "/Features", "*.GPU")), gpu) << "features are reused";
    const auto again = stamps(files(dir + "/MatchIndex", "*.Index"));
    ASSERT_EQ(again.size(), index.size());
    for (const auto& [path, stamp] : again)
        EXPECT_GT(stamp, index.at(path)) << path << " matched again";
    EXPECT_EQ(readFile(dir + "/Detail/block.tps"), readFile(s_dir + "/block/Detail/block.tps"));
}

TEST_F(UnorderedRoad, LeastSquaresCheckKeepsTrueMatches)
{
    const std::string dir = copyProject("refined");
    // With the old matches gone there is no earlier result to ask about, and the run matches anew
    // with --refine. The feature files stay.
    ASSERT_EQ(std::system(("rm -rf '" + dir + "/MatchIndex' '" + dir + "/InStrip1'").c_str()), 0);
    const ProgramRun r = runProgram("--refine '" + dir + "'");
    ASSERT_EQ(r.rc, 0) << r.out;
    const photoblock::Truth truth = photoblock::ReadTruth(s_dir + "/block");
    size_t before = 0, after = 0, good = 0;
    for (const auto& path : files(dir + "/MatchIndex", "*.txt")) {
        const auto [a, b] = pairNames(path);
        int i, j;
        std::vector<DoubCpoint> m, unchecked;
        ASSERT_TRUE(Read_MatchFile(path.c_str(), i, j, m));
        ASSERT_TRUE(Read_MatchFile((s_dir + "/block/MatchIndex/" + leaf(path)).c_str(), i, j, unchecked));
        before += unchecked.size();
        after += m.size();
        for (const DoubCpoint& d : m) {
            double tx, ty;
            photoblock::Transfer(truth, a, b, d.x1, d.y1, tx, ty);
            good += std::hypot(tx - d.x2, ty - d.y2) <= 1.5;
        }
    }
    EXPECT_LE(after, before);
    // Points too near a border, or on pixels the enhancement turns black,
    // are not checked and go.
    EXPECT_GE(after, before / 3) << "true matches pass the check";
    EXPECT_GE(double(good), 0.95 * double(after));
}

TEST_F(UnorderedRoad, RefusedSiftContextIsToldPerImage)
{
    const std::string dir = s_dir + "/nosift";
    std::string log;
    ASSERT_TRUE(photoblock::Make(dir, "--strips 1 --frames 2 --width 200 --height 150", &log)) << log;
    // The variable in the third argument makes the SIFT context refuse. The run still writes a
    // tie-point file, with one empty block for each of the two images.
    const ProgramRun r = runProgram("--no-pos '" + dir + "'", "", "SIFTGPU_REFUSE_CONTEXT=1");
    EXPECT_EQ(count(r.out, "sift初始化失败！"), 2) << r.out;
    EXPECT_TRUE(files(dir + "/Features", "*.GPU").empty());
    EXPECT_TRUE(files(dir + "/MatchIndex", "*.Index").empty());
    EXPECT_EQ(count(readFile(dir + "/Detail/block.tps"), "-99\n"), 2) << "the tie-point file holds empty blocks";
}

// One image of a small strip damaged, blank or gone: the run names it and
// fails, where the untouched strip passes.
TEST_F(UnorderedRoad, ImagesLeftWithoutTiePointsAreNamedAndFailTheRun)
{
    const std::string base = s_dir + "/small";
    std::string log;
    ASSERT_TRUE(photoblock::Make(base, "--strips 1 --frames 3 --width 320 --height 240", &log)) << log;
    const char* py = std::getenv("SUITE_PYTHON");
    struct Case
    {
        std::string name;
        std::string change;   // shell command run in the copy
    } cases[] = {
        {"whole", "true"},
        {"damaged", "printf 'not an image' > S1_002.tif"},
        {"blank", std::string(py ? py : "/usr/bin/python3") +
                      " -c \"import numpy, cv2; cv2.imwrite('S1_002.tif', numpy.full((240, 320, 3), 128, numpy.uint8))\""},
        {"gone", "rm S1_002.tif"},
    };
    for (const Case& c : cases) {
        // In the command, cd comes before the change because its file names are relative. sed
        // replaces the base path together with the slash after it, and uses # as its separator
        // since paths contain slashes; without it the copy would still read the intact images of
        // the base.
        const std::string dir = s_dir + "/small-" + c.name;
        // The copy's list names the copy's images.
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && cp -a '" + base + "' '" + dir + "' && cd '" + dir +
                               "' && sed -i 's#" + base + "/#" + dir + "/#' block.lst && " + c.change)
                                  .c_str()),
                  0)
            << c.name;
        const ProgramRun r = runProgram("'" + dir + "'");
        const std::string named = "S1_002.tif has no tie points";
        if (c.name == "whole") {
            EXPECT_EQ(r.rc, 0) << r.out;
            EXPECT_EQ(r.out.find("has no tie points"), std::string::npos) << r.out;
        } else {
            // 1 marks a run that left an image without tie points; refused arguments and a
            // cancelled run give 2.
            EXPECT_EQ(r.rc, 1) << c.name << "\n" << r.out;
            EXPECT_NE(r.out.find(named), std::string::npos) << c.name << "\n" << r.out;
        }
    }
}

TEST_F(UnorderedRoad, ArgumentsTheProgramRefuses)
{
    EXPECT_EQ(runProgram("").rc, 2);
    // The project is a valid one, so the answer alone causes the refusal.
    EXPECT_EQ(runProgram("--answer maybe '" + s_dir + "/block'").rc, 2);
    EXPECT_EQ(runProgram("'" + s_dir + "/none'").rc, 2);
    const ProgramRun help = runProgram("--help");
    EXPECT_EQ(help.rc, 0);
    EXPECT_NE(help.out.find("usage: fastpair"), std::string::npos);
}
