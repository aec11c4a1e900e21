// The match roads: frames of a tilted camera over a known ground (70 %
// overlap, 1 to 3 degrees of tilt) go through the folder road (Fun_ImageMatch)
// and through the in-memory frame calls (ImageMosaic_Kernel), both bound at
// run time. Markers land within 3 px of their true positions and every
// block of the mosaic lines up with the ground (no double edges at seams).
#include "hostbinding.h"

#include "capturedoutput.h"
#include "consoleboxes.h"

#include "photoscene.h"

#include <cmath>
#include <sstream>

using namespace photoscene;

namespace {

const std::string kImport = "sys.path.insert(0, '" AERIALSCENE_DIR "')\nimport aerialscene as a\nimport pickle\n";

// Marker offsets and block shifts of a mosaic against the scene pickled in
// the folder `scene`.
void expectMosaicOnGround(const std::string& d, const std::string& scene, const std::string& mosaic, int minMarkers)
{
    const std::string report = python(d, kImport + R"(
poses, truth, (img, gsd, west, north) = pickle.load(open(')" + scene + R"(/scene.pkl', 'rb'))
off = a.marker_offsets(')" + mosaic + R"(', truth)
found = [o for o in off if o is not None]
print(len(found), max(np.hypot(*o) for o in found) if found else 99)
sh = a.block_shifts(')" + mosaic + R"(', img, gsd, west, north)
print(len(sh), max(np.hypot(s[2], s[3]) for s in sh) if sh else 99)
)");
    const std::vector<double> v = numbers(report);
    ASSERT_EQ(v.size(), 4u) << report;
    EXPECT_GE(v[0], minMarkers) << report;
    EXPECT_LE(v[1], 3.0) << report;
    EXPECT_GE(v[2], 20) << report;
    EXPECT_LE(v[3], 2.0) << report;
}

// One strip of seven frames for every road, made once: the tagged JPEGs
// (frames/), the same frames raw with their poses (raw/), as one-band
// 16-bit frames with their pose in items (stacks/), and the scene itself
// (scene.pkl).
class MatchRoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_scene = freshDir("match_scene");
        ASSERT_EQ(std::system(("mkdir -p '" + s_scene + "/frames' '" + s_scene + "/raw' '" + s_scene + "/stacks'").c_str()),
                  0);
        python(s_scene, kImport + R"(
import cv2
s = a.strip_scene(D + '/frames')
pickle.dump(s, open(D + '/scene.pkl', 'wb'))
for k, p in enumerate(s[0]):
    p['frame'].tofile(D + '/raw/f%d.raw' % k)
    open(D + '/raw/f%d.txt' % k, 'w').write('%.10f %.10f %.3f %.4f %.4f %.4f' %
                                            (p['lon'], p['lat'], p['z'], p['yaw'], -90 + p['tx'], p['ty']))
    g = cv2.cvtColor(p['frame'], cv2.COLOR_RGB2GRAY).astype(np.uint16) * 256 + 128
    a.write_stack_frame(D + '/stacks/IMG_%04d.tif' % k, g, p['lon'], p['lat'], p['z'], p['yaw'], p['tx'], p['ty'],
                        800 * 0.0048)
)");
    }

    static std::string s_scene;
};

std::string MatchRoad::s_scene;

} // namespace

TEST_F(MatchRoad, FolderOfTiltedFramesGrowsOneMosaic)
{
    const std::string d = freshDir("match_folder");
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/out'").c_str()), 0);
    TilestitchLibrary lib;
    auto match = lib.bind<decltype(Fun_ImageMatch)>("Fun_ImageMatch");
    ASSERT_NE(match, nullptr);
    const std::string out = d + "/out/strip.tif";
    suitetest::CapturedOutput console; // a box would be printed here, no window showing it
    const bool matched = match(nullptr, (s_scene + "/frames").c_str(), out.c_str(), 0.0048, 0.1, 0.1,
                               "drone-dji:FlightYawDegree", "drone-dji:GimbalPitchDegree", "drone-dji:GimbalRollDegree",
                               0.0, 5.0, 5.0, 4, 0.01);
    EXPECT_EQ(tilestitchtest::boxesOn(console.text()), std::vector<std::string>{});
    EXPECT_TRUE(matched);
    expectMosaicOnGround(d, s_scene, out, 15);
}

namespace {

// Frame k of the strip: its pixels and its pose.
void stripFrame(const std::string& scene, int k, std::string& pixels, FramePose& pose)
{
    pixels = readFile(scene + "/raw/f" + std::to_string(k) + ".raw");
    ASSERT_EQ(pixels.size(), 640u * 480 * 3);
    const std::vector<double> p = numbers(readFile(scene + "/raw/f" + std::to_string(k) + ".txt"));
    ASSERT_EQ(p.size(), 6u);
    pose = {p[0], p[1], p[2], p[3], p[4], p[5]};
}

} // namespace

// The in-memory road, also after a first window that cannot be oriented (a
// blank frame in front of the strip): the blank frame leaves the window and
// the features move on with it, so the strip still grows one mosaic.
TEST_F(MatchRoad, InMemoryFramesGrowOneMosaic)
{
    for (const bool blankFirst : {false, true}) {
        SCOPED_TRACE(blankFirst ? "blank first frame" : "strip only");
        const std::string d = freshDir(blankFirst ? "match_frames_blank" : "match_frames");
        TilestitchLibrary lib(d);
        auto kernel = lib.bind<decltype(ImageMosaic_Kernel)>("ImageMosaic_Kernel");
        ASSERT_NE(kernel, nullptr);
        const std::string out = d + "/kernel.tif";
        const FrameCamera camera{800 * 0.0048, 0.0048, 0.1};
        std::string raws[7];
        FramePose poses[7];
        for (int k = 0; k < 7; ++k)
            stripFrame(s_scene, k, raws[k], poses[k]);
        ASSERT_FALSE(HasFatalFailure());
        const std::string blank(raws[0].size(), char(128));
        FramePose blankPose = poses[0];
        int added = 0;
        suitetest::CapturedOutput console; // a box would be printed here, no window showing it
        if (blankFirst)
            kernel(nullptr, reinterpret_cast<const unsigned char*>(blank.data()), 640, 480, 3, &blankPose, out.c_str(),
                   &camera, 0.1, 5.0, 5.0, 4);
        for (int k = 0; k < 7; ++k)
            added += kernel(nullptr, reinterpret_cast<const unsigned char*>(raws[k].data()), 640, 480, 3, &poses[k],
                            out.c_str(), &camera, 0.1, 5.0, 5.0, 4);
        EXPECT_EQ(tilestitchtest::boxesOn(console.text()), std::vector<std::string>{});
        // With the blank frame, the window (blank, first, second frame) is
        // the one that fails: the second frame is not counted as added.
        EXPECT_GE(added, blankFirst ? 6 : 7);
        expectMosaicOnGround(d, s_scene, out, 15);
    }
}

// The in-memory overlay: every frame laid at its GPS position and heading,
// and the mosaic on disk spans the frames' footprints and no more.
TEST_F(MatchRoad, InMemoryOverlaySpansTheFrames)
{
    const std::string d = freshDir("match_lap");
    TilestitchLibrary lib(d);
    auto lap = lib.bind<decltype(ImageMosaic_Lap)>("ImageMosaic_Lap");
    ASSERT_NE(lap, nullptr);
    const std::string out = d + "/lap.tif";
    const FrameCamera camera{800 * 0.0048, 0.0048, 0.1};
    std::string raws[7];
    FramePose poses[7];
    for (int k = 0; k < 7; ++k)
        stripFrame(s_scene, k, raws[k], poses[k]);
    ASSERT_FALSE(HasFatalFailure());
    suitetest::CapturedOutput console; // a box would be printed here, no window showing it
    // The strip's own pitch (-90 + tilt) is within 5 degrees of nadir.
    for (int k = 0; k < 7; ++k)
        lap(nullptr, reinterpret_cast<const unsigned char*>(raws[k].data()), 640, 480, 3, &poses[k], out.c_str(),
            &camera, 0.2, 5.0, 5.0);
    EXPECT_EQ(tilestitchtest::boxesOn(console.text()), std::vector<std::string>{});
    // The union of the footprints (640 x 480 frame pixels of 0.1 m turned by
    // the heading) on the 0.2 m grid, and the raster with its world file.
    const std::string report = python(d, kImport + R"(
from osgeo import gdal
poses, truth, (img, gsd, west, north) = pickle.load(open(')" + s_scene + R"(/scene.pkl', 'rb'))
box = []
for p in poses:
    t = np.radians(p['yaw'])
    fw = 640 * abs(np.cos(t)) + 480 * abs(np.sin(t))
    fh = 640 * abs(np.sin(t)) + 480 * abs(np.cos(t))
    box.append((p['e'] - fw * 0.05, p['e'] + fw * 0.05, p['n'] - fh * 0.05, p['n'] + fh * 0.05))
w, e = min(b[0] for b in box), max(b[1] for b in box)
s, n = min(b[2] for b in box), max(b[3] for b in box)
ds = gdal.Open(')" + out + R"(')
gt = ds.GetGeoTransform()
a = ds.GetRasterBand(1).ReadAsArray()
print((e - w) / 0.2, (n - s) / 0.2, ds.RasterXSize, ds.RasterYSize, gt[0] - w, gt[3] - n, (a > 0).mean())
)");
    const std::vector<double> v = numbers(report);
    ASSERT_EQ(v.size(), 7u) << report;
    EXPECT_NEAR(v[2], v[0], 2) << report;
    EXPECT_NEAR(v[3], v[1], 2) << report;
    EXPECT_NEAR(v[4], 0, 0.4) << report;
    EXPECT_NEAR(v[5], 0, 0.4) << report;
    EXPECT_GT(v[6], 0.8) << report;
}

// The multi-band road: one-band 16-bit frames with their pose in the items
// the band stacks carry (EXIF position, Yaw, Pitch, Roll, basicBand).
TEST_F(MatchRoad, MultiBandFramesGrowOneMosaic)
{
    const std::string d = freshDir("match_multiband");
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/out'").c_str()), 0);
    TilestitchLibrary lib;
    auto match = lib.bind<decltype(Fun_MultiBandMatch)>("Fun_MultiBandMatch");
    ASSERT_NE(match, nullptr);
    const std::string out = d + "/out/strip.tif";
    suitetest::CapturedOutput console; // a box would be printed here, no window showing it
    const bool matched = match((s_scene + "/stacks").c_str(), out.c_str(), 0.0048, 0.1, 0.1, 0.0, 5.0, 5.0, 20.0, 4, 0.01);
    EXPECT_EQ(tilestitchtest::boxesOn(console.text()), std::vector<std::string>{});
    EXPECT_TRUE(matched);
    const std::string report = python(d, kImport + R"(
poses, truth, (img, gsd, west, north) = pickle.load(open(')" + s_scene + R"(/scene.pkl', 'rb'))
sh = a.block_shifts(')" + out + R"(', img, gsd, west, north)
print(len(sh), max(np.hypot(s[2], s[3]) for s in sh) if sh else 99)
)");
    const std::vector<double> v = numbers(report);
    ASSERT_EQ(v.size(), 2u) << report;
    EXPECT_GE(v[0], 20) << report;
    EXPECT_LE(v[1], 2.0) << report;
}
