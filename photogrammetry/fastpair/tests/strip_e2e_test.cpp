// The fastpair program's strip road on strips cut from a synthetic
// orthophoto (testing/stripblock/make_strips.py), run as a user runs it:
// the block mosaic lies on the orthophoto, agrees with gdalwarp drawing the
// same images with the same affines, and its turned copy has Tessera's size.
#include "compat/files.h"

#include "programrun.h"
#include "pyrun.h"
#include "stripblock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace phototest;
using namespace programrun;

namespace {

// Writes the images' geotransforms in the mosaic's georeference for the
// Python side: one line "path gt0 .. gt5" per image, in drawing order.
void writeSources(const std::string& dir, const std::string& project, const std::string& list)
{
    std::vector<stripblock::Placement> placements;
    std::string why;
    // A fatal assertion returns from this helper alone and needs a void function, so the two
    // results, the file and the failure, reach the caller through the disk and the test's state.
    ASSERT_TRUE(stripblock::ReadPlacements(project, list, placements, &why)) << why;
    // Seventeen significant digits bring a double back bit for bit, so the georeference is the
    // same number here and in the later gdalwarp call.
    const std::string gt = python(dir, "g = gdal.Open('" + project + "/Mosic.tif').GetGeoTransform()\n"
                                       "print(' '.join('%.17g' % v for v in g))");
    std::array<double, 6> g{};
    ASSERT_EQ(std::sscanf(gt.c_str(), "%lf %lf %lf %lf %lf %lf", &g[0], &g[1], &g[2], &g[3], &g[4], &g[5]), 6) << gt;
    std::ofstream o(dir + "/sources.txt");
    for (const auto& p : placements) {
        const std::array<double, 6> s = stripblock::GeoTransform(p, 1.0, g);
        // A double in %.17g takes at most 24 characters; six of them with their blanks and the
        // line end need 151, well under 512.
        char line[512];
        std::snprintf(line, sizeof line, " %.17g %.17g %.17g %.17g %.17g %.17g\n", s[0], s[1], s[2], s[3], s[4], s[5]);
        // The reader splits the line at blanks and takes field 0 as the path and fields 1 to 6 as
        // the geotransform, so the image path must hold no blank.
        o << p.imagePath << line;
    }
}

// gdalwarp -r near over the images of sources.txt onto the mosaic's grid;
// prints the share of used pixels that agree with the mosaic.
const char* kWarpAgreement = R"(
import subprocess
m = gdal.Open(P + '/Mosic.tif'); g = m.GetGeoTransform(); W, H = m.RasterXSize, m.RasterYSize
srcs = []
for k, line in enumerate(open(D + '/sources.txt')):
    f = line.split(); v = D + '/src%d.vrt' % k
    gdal.Translate(v, f[0], format='VRT')
    ds = gdal.Open(v, gdal.GA_Update); ds.SetGeoTransform([float(x) for x in f[1:7]]); ds = None
    srcs.append(v)
subprocess.check_call(['gdalwarp', '-q', '-overwrite', '-r', 'near', '-srcnodata', '0', '-dstnodata', '0',
    '-te', repr(g[0]), repr(g[3] + H * g[5]), repr(g[0] + W * g[1]), repr(g[3]), '-ts', str(W), str(H)] + srcs + [D + '/peer.tif'])
a = m.ReadAsArray(); b = gdal.Open(D + '/peer.tif').ReadAsArray()
used = (a > 0).any(axis=0) | (b > 0).any(axis=0)
print('%.5f' % (((a == b).all(axis=0) & used).sum() / used.sum()))
)";

// Holds one finished project that the tests share, since the run through all images is the costly
// part. Tests that damage files work on a copy; the one that runs again in place demands the same
// mosaic, so the others find what they expect in whatever order they run.
class StripRoad : public testing::Test
{
protected:
    // gtest calls this once before the first test of the suite. The project folder is created
    // before the program runs, and the outcome is kept rather than asserted here, so the tests
    // assert the return code themselves.
    static void SetUpTestSuite()
    {
        s_dir = freshDir("striproad");
        std::string log;
        ASSERT_TRUE(stripblock::Make(s_dir + "/strips", "", &log)) << log;
        compat::CreateFolder((s_dir + "/prj").c_str());
        s_run = runProgram("--strips --gsd 0.05 --project '" + s_dir + "/prj' '" + s_dir + "/strips'");
    }

    // Static because gtest builds a new fixture object for each test; ordinary members would lose
    // the folder and the run's output between tests.
    static std::string s_dir;
    static ProgramRun s_run;
};

std::string StripRoad::s_dir;
ProgramRun StripRoad::s_run;

} // namespace

// The expected counts follow from three strips of four images: 12 feature files, 3 x 3 = 9
// neighbour pairs within the strips, and 2 x 4 = 8 pairs between adjacent strips.
TEST_F(StripRoad, RunsToTheTurnedMosaicWithEveryFile)
{
    ASSERT_EQ(s_run.rc, 0) << s_run.out;
    const std::string p = s_dir + "/prj";
    EXPECT_EQ(files(p + "/Features", "*.GPU").size(), 12u);
    EXPECT_EQ(files(p + "/MatchIndex", "*&&*.txt").size(), 9u);
    EXPECT_EQ(files(p + "/MatchIndexBet", "*Trans.txt").size(), 8u);
    // The pattern also matches the companions ending in Trans.txt, so this is 8 pair files plus 8
    // companions.
    EXPECT_EQ(files(p + "/MatchIndexBet", "*&&*.txt").size(), 16u);
    EXPECT_EQ(files(p + "/ImgCoor", "*.txt").size(), 3u);
    // The first line is the strip's head and the images' affines follow in strip order, so the
    // third line belongs to the second image. Its row is the identity because the strip's frame is
    // that of its centre image.
    std::istringstream coor(readFile(p + "/ImgCoor/2.txt"));
    std::string head, first, centre;
    std::getline(coor, head);
    std::getline(coor, first);
    std::getline(coor, centre);
    EXPECT_EQ(centre, "1.000000\t0.000000\t0.000000\t0.000000\t1.000000\t0.000000\t")
        << "the second of four images is the centre of its strip";
    EXPECT_TRUE(exists(p + "/Mosic.tfw") && exists(p + "/Mosice/Mosic.tif") && exists(p + "/Mosice/Mosic.tfw"));
    // The mosaic is drawn under this work name; after a good run it must be gone.
    EXPECT_FALSE(exists(p + "/Mosic.tif.partial.tif"));
    // One line for the start and one for the end of drawing per image; a start without its end
    // would show as unequal counts.
    EXPECT_EQ(count(s_run.out, "正在拼接"), 12);
    EXPECT_EQ(count(s_run.out, "拼接完成"), 12);
    // This text accompanies a link replaced by the identity, so a whole block must not print it at
    // all.
    EXPECT_EQ(count(s_run.out, "按单位变换拼接"), 0) << s_run.out;
}

// Fully covered tiles of the mosaic, phase-correlated with the orthophoto
// resampled onto the mosaic's grid by its world file.
TEST_F(StripRoad, MosaicRegistersToTheOrthophotoWithinOnePixel)
{
    ASSERT_EQ(s_run.rc, 0);
    // Both rasters are brought to one grid first, so a shift is in mosaic pixels. g[5] is
    // negative, which makes g[3] + H * g[5] the lower edge. Tiles of 160 pixels step by 80, and
    // one with a zero sample in any band is skipped, because the mosaic's black border would pull
    // the correlation toward itself. The Hanning window damps the tile edges for the same reason.
    // Printed are the tile count, the largest and the median shift length.
    const std::string out = python(s_dir, R"(
import cv2
m = gdal.Open(D + '/prj/Mosic.tif'); g = m.GetGeoTransform(); W, H = m.RasterXSize, m.RasterYSize
mos = m.ReadAsArray().astype(np.float32)
valid = (mos > 0).all(axis=0); mos = mos.mean(axis=0)
o = gdal.Warp('/vsimem/o.tif', D + '/strips/ortho.tif', outputBounds=(g[0], g[3] + H * g[5], g[0] + W * g[1], g[3]),
              width=W, height=H, resampleAlg='bilinear')
orth = o.ReadAsArray().astype(np.float32).mean(axis=0)
T = 160; win = cv2.createHanningWindow((T, T), cv2.CV_32F); shifts = []
for r in range(0, H - T + 1, T // 2):
    for c in range(0, W - T + 1, T // 2):
        if valid[r:r + T, c:c + T].all():
            (dx, dy), _ = cv2.phaseCorrelate(mos[r:r + T, c:c + T].copy(), orth[r:r + T, c:c + T].copy(), win)
            shifts.append(np.hypot(dx, dy))
print(len(shifts), '%.3f' % max(shifts), '%.3f' % np.median(shifts))
)");
    int tiles = 0;
    double worst = 99, median = 99;
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %lf %lf", &tiles, &worst, &median), 3) << out;
    std::printf("mosaic against the orthophoto: %d tiles, largest shift %.3f px, median %.3f px\n", tiles, worst, median);
    // Without a floor on the count, a mosaic full of holes could pass on a handful of good tiles.
    EXPECT_GT(tiles, 60);
    EXPECT_LT(worst, 1.0);
    EXPECT_LT(median, 0.35);
}

TEST_F(StripRoad, MosaicAgreesWithGdalwarpOfTheSameAffines)
{
    ASSERT_EQ(s_run.rc, 0);
    const std::string d = freshDir("striproad-warp");
    // gdalwarp lets later sources cover earlier ones, so the list must keep the drawing order or
    // the overlaps would differ even with equal affines.
    writeSources(d, s_dir + "/prj", s_dir + "/strips/strips.lst");
    // The shared script expects P to name the project, so the assignment goes in front of it.
    const std::string share = python(d, std::string("P = '") + s_dir + "/prj'\n" + kWarpAgreement);
    std::printf("three strips: %s of the used pixels agree with gdalwarp -r near\n", share.c_str());
    // The share counts pixels drawn by either side, so a missing image lowers it too. Text that
    // does not begin with a number reads as 0 and fails here.
    EXPECT_GE(std::atof(share.c_str()), 0.99) << share;
}

// A block of one strip: every affine comes from its ImgCoor file alone.
TEST_F(StripRoad, OneStripAgreesWithGdalwarpOfItsImgCoorAffines)
{
    const std::string d = freshDir("striproad-one");
    std::string log;
    ASSERT_TRUE(stripblock::Make(d + "/strips", "--only-strip 2", &log)) << log;
    compat::CreateFolder((d + "/prj").c_str());
    const ProgramRun run = runProgram("--strips --gsd 0.05 --project '" + d + "/prj' '" + d + "/strips'");
    ASSERT_EQ(run.rc, 0) << run.out;
    // Turns the ImgCoor rows into geotransforms. The affine maps pixel centres and GDAL maps pixel
    // corners, hence half a step back in the image and half a pixel forward on the canvas: for the
    // identity with minX = -5, cx = 0 - 0.5 + 5 + 0.5 = 5. Rows count downward and northing
    // upward, so the y terms change sign. The names come from the list after its three head lines,
    // in the same order as the rows.
    const std::string share = python(d, R"(
P = D + '/prj'
rows = open(P + '/ImgCoor/2.txt').read().split('\n')
head = [int(v) for v in rows[0].split()]; minX, minY = head[4], head[5]
C = [[float(v) for v in r.split()] for r in rows[1:] if r.strip()]
names = [l.split()[3] for l in open(D + '/strips/strips.lst').read().splitlines()[3:] if l.strip()]
g = gdal.Open(P + '/Mosic.tif').GetGeoTransform(); p = g[1]
with open(D + '/sources.txt', 'w') as o:
    for name, c in zip(names, C):
        cx = c[2] - 0.5 * c[0] - 0.5 * c[1] - minX + 0.5; cy = c[5] - 0.5 * c[3] - 0.5 * c[4] - minY + 0.5
        o.write('%s %r %r %r %r %r %r\n' % (name, g[0] + p * cx, p * c[0], p * c[1], g[3] - p * cy, -p * c[3], -p * c[4]))
)" + std::string(kWarpAgreement));
    std::printf("one strip: %s of the used pixels agree with gdalwarp -r near\n", share.c_str());
    EXPECT_GE(std::atof(share.c_str()), 0.99) << share;
}

// The turned copy: the flight angle from the positions of consecutive list
// rows, normalised, and Tessera's extent and world file of the mosaic.
TEST_F(StripRoad, TurnedCopyHasTesserasSize)
{
    ASSERT_EQ(s_run.rc, 0);
    // Recomputes the turned size independently. Steps with dY = 0 give no angle, and at most three
    // are averaged; a mean of -0.1 becomes 6.183 and one of 0.2 becomes 1.371. The corners are
    // turned about the mosaic's centre and the extents cut to whole pixels. The world file must
    // keep that centre in place: its origin is the old centre less half the turned width, and plus
    // half the turned height.
    const std::string out = python(s_dir, R"(
import math
rows = [l.split() for l in open(D + '/strips/eo_strips.eo').read().splitlines()[2:]]
xy = [(float(r[2]), float(r[3])) for r in rows]
angles = []
for i in range(len(xy) - 1):
    dX, dY = xy[i][0] - xy[i + 1][0], xy[i][1] - xy[i + 1][1]
    if dY != 0:
        angles.append(math.atan(dY / dX))
    if len(angles) == 3:
        break
a = sum(angles) / len(angles)
if a < 0: a += 2 * math.pi
elif 0 < a < math.pi / 2: a = math.pi / 2 - a
m = gdal.Open(D + '/prj/Mosic.tif'); W, H = m.RasterXSize, m.RasterYSize
c, s = math.cos(a), math.sin(a)
xs = [c * (x - W / 2) - s * (y - H / 2) for x, y in ((0, 0), (W, 0), (W, H), (0, H))]
ys = [s * (x - W / 2) + c * (y - H / 2) for x, y in ((0, 0), (W, 0), (W, H), (0, H))]
Wt, Ht = int(abs(max(xs)) + abs(min(xs))), int(abs(max(ys)) + abs(min(ys)))
t = gdal.Open(D + '/prj/Mosice/Mosic.tif')
world = [float(v) for v in open(D + '/prj/Mosic.tfw')]
turned = [float(v) for v in open(D + '/prj/Mosice/Mosic.tfw')]
p = world[0]
print(Wt == t.RasterXSize and Ht == t.RasterYSize,
      abs(turned[4] - ((W * 0.5 * p + world[4]) - Wt * 0.5 * p)) < 1e-5 and abs(turned[5] - ((world[5] - H * 0.5 * p) + Ht * 0.5 * p)) < 1e-5,
      Wt, Ht, t.RasterXSize, t.RasterYSize)
)");
    // The two verdicts are the first nine characters; the sizes behind them are there for the
    // failure message.
    EXPECT_EQ(out.substr(0, 9), "True True") << out;
}

// A second run reuses every pair file and rebuilds the rest to the same
// mosaic.
TEST_F(StripRoad, SecondRunReusesPairFilesAndDrawsTheSameMosaic)
{
    ASSERT_EQ(s_run.rc, 0);
    const std::string p = s_dir + "/prj";
    std::map<std::string, long long> before;
    // The pattern picks the pair files alone, since a companion's name ends in .tifTrans.txt.
    for (const char* folder : {"/MatchIndex", "/MatchIndexBet"})
        for (const std::string& f : files(p + folder, "*.tif.txt"))
            before[f] = mtime(f);
    const std::string mosaic = readFile(p + "/Mosic.tif");
    const long long companion = mtime(files(p + "/MatchIndexBet", "*Trans.txt").front());
    const ProgramRun again = runProgram("--strips --gsd 0.05 --project '" + p + "' '" + s_dir + "/strips'");
    ASSERT_EQ(again.rc, 0) << again.out;
    // An unchanged time stamp shows that the file was not written again, which equal content would
    // not show.
    for (const auto& [f, t] : before)
        EXPECT_EQ(mtime(f), t) << f;
    // Companions hold points already put into strip pixels, so they depend on the chains and must
    // be made anew in each run.
    EXPECT_NE(mtime(files(p + "/MatchIndexBet", "*Trans.txt").front()), companion);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
    EXPECT_TRUE(readFile(p + "/Mosic.tif") == mosaic);
}

// Strip links that cannot be computed (their between-strip pair files
// damaged) are drawn as the identity, as the road always did, but the run
// names the breaks and fails.
TEST_F(StripRoad, BrokenStripLinksAreNamedAndFailTheRun)
{
    ASSERT_EQ(s_run.rc, 0);
    const std::string p = s_dir + "/prj-broken";
    // The damage goes into a copy, because the other tests go on using the shared project.
    ASSERT_EQ(std::system(("rm -rf '" + p + "' && cp -a '" + s_dir + "/prj' '" + p + "'").c_str()), 0);
    int damaged = 0;
    for (const std::string& f : files(p + "/MatchIndexBet", "*&&*.txt"))
        if (f.size() < 9 || f.compare(f.size() - 9, 9, "Trans.txt") != 0) {
            std::ofstream(f, std::ios::trunc) << "damaged\n";
            ++damaged;
        }
    // Four images at each of the two strip gaps; a smaller number would leave a link that can
    // still be solved.
    ASSERT_EQ(damaged, 8);
    const ProgramRun r = runProgram("--strips --gsd 0.05 --project '" + p + "' '" + s_dir + "/strips'");
    // A run that finished with breaks answers 1, while refused arguments answer 2.
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_EQ(count(r.out, "与相邻航带没有同名点，按单位变换拼接"), 2 * 2) << r.out;   // status line and error line
    EXPECT_NE(r.out.find("fastpair: the mosaic " + p + "/Mosice/Mosic.tif is not whole: 2 break(s)"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(exists(p + "/Mosice/Mosic.tif")) << "the mosaic is kept as drawn";
}

TEST(StripProgram, RefusesMissingGroundSizes)
{
    // In turn no ground size, a zero one, and a mosaic size that is not a number.
    for (const char* args : {"--strips /tmp", "--strips --gsd 0 /tmp", "--strips --gsd 0.05 --mosaic-gsd x /tmp"}) {
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.rc, 2) << args;
        // A message naming just --mosaic-gsd would not satisfy this, as that word does not contain
        // --gsd with both dashes.
        EXPECT_NE(r.out.find("--gsd"), std::string::npos) << r.out;
    }
}
