/*
 * Checks lens correction, rotation, reduced copies and 8-bit conversion by running CCorrePhoto on
 * small images made in a fresh folder. Python with GDAL and NumPy writes most inputs and reads the
 * results back, so the expected pixels are computed independently of the C++ code. Two helpers
 * make the images and the matching run description, and they have to agree on names, count and
 * size. The runs write new paths and states into that description, which the tests check along
 * with the files. Progress is observed through a recording window, and message boxes through
 * captured console text.
 */
#include "fastpair/CorrePhoto.h"

#include "compat/files.h"
#include "compat/testhost.h"

#include "capturedoutput.h"

#include "pyrun.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace phototest;

namespace {

// The fixed seed gives the same random samples, 0 to 255, in every run. Arrays are shaped height
// first, as GDAL's WriteArray expects, while Create takes width first.
void makeImages(const std::string& d, int count, int w, int h, int bands = 3)
{
    python(d, "rng = np.random.default_rng(11)\n"
              "for i in range(" + std::to_string(count) + "):\n"
              "    ds = gdal.GetDriverByName('GTiff').Create(D + '/img%d.tif' % i, " + std::to_string(w) + ", " +
                  std::to_string(h) + ", " + std::to_string(bands) + ", gdal.GDT_Byte)\n"
              "    for b in range(" + std::to_string(bands) + "):\n"
              "        ds.GetRasterBand(b + 1).WriteArray(rng.integers(0, 256, (" + std::to_string(h) + ", " +
                  std::to_string(w) + ")).astype(np.uint8))\n");
}

// The lists run in parallel, one entry per image, and the image names must match those makeImages
// writes. Even images belong to strip "1" and odd ones to strip "2", which the rotation test
// relies on.
ProcessInput_RotPy runFor(const std::string& d, int count, int w, int h, CProgressCtrl* bar)
{
    ProcessInput_RotPy run;
    run.progressBar = bar;
    for (int i = 0; i < count; ++i) {
        ImageItem item;
        item.path = (d + "/img" + std::to_string(i) + ".tif").c_str();
        run.images.push_back(item);
        // The name ends in .jpg although the corrected file is expected as .tif; the correction
        // tests look for c0.tif and c3.tif.
        run.correctedNames.push_back(("c" + std::to_string(i) + ".jpg").c_str());
        run.convertedNames.push_back(("e" + std::to_string(i) + ".tif").c_str());
        ListFormat row;
        row.stripId = i % 2 ? "2" : "1";
        run.listRows.push_back(row);
    }
    // With the other fourteen entries 0 there is no distortion, so a correction copies pixels
    // unchanged unless a test sets its own values.
    run.lensParams.assign(16, 0.0);
    run.lensParams[14] = run.lensParams[15] = 1.0;
    run.batchSize = 3;
    run.imageWidth = w;
    run.imageHeight = h;
    run.bandCount = 3;
    run.pixelUnits = 1;
    run.pixelOrigin = 0;
    return run;
}

} // namespace

TEST(LensModel, PointInversion)
{
    CCorrePhoto c;
    // For the point (3, 4) r squared is 25, so one step gives 3 - 1e-4 * 25 * 3 = 2.9925 and 4 -
    // 1e-4 * 25 * 4 = 3.99.
    c.k3 = 1e-4;
    double x = 3, y = 4;
    ASSERT_TRUE(c.CorrectionDU_ImgPointPixel(x, y));
    EXPECT_NEAR(x, 2.9925, 1e-6);
    EXPECT_NEAR(y, 3.99, 1e-6);
    // A larger shift shows the iteration: the first step gives 10 - 1e-4 * 1000 = 9.9, the second
    // 10 - 1e-4 * 9.9^3 = 9.90297, the expected value.
    x = 10;
    y = 0;
    c.CorrectionDU_ImgPointPixel(x, y);
    EXPECT_NEAR(x, 9.90297, 1e-5);
    EXPECT_EQ(y, 0.0);
    // At the centre the radius is 0, and the point has to come back exactly, not as NaN.
    x = 0;
    y = 0;
    c.CorrectionDU_ImgPointPixel(x, y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
}

TEST(LensCorrection, RunCorrectsEveryImageAndNamesTheFirstFailure)
{
    const std::string d = freshDir("run");
    makeImages(d, 4, 21, 13);
    // Removing the second of four images puts a failure in the middle, so the test can see that
    // image 3 after it is still corrected.
    std::remove((d + "/img1.tif").c_str());
    compat::RecordingWindow host;
    CProgressCtrl bar(host.hwnd());
    ProcessInput_RotPy run = runFor(d, 4, 21, 13, &bar);
    CCorrePhoto c;
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    const bool corrected = c.CorrectAllIMagesOMP(&run);
    EXPECT_EQ(console.text().toStdString(), d + "/img1.tif" + "校正失败！\n");
    EXPECT_FALSE(corrected);
    // Three of the four images can be corrected, and the bar ends at 3. It is hidden again even
    // though the run failed.
    EXPECT_EQ(host.pos(), 3);
    EXPECT_FALSE(host.visible());
    // A corrected image's path is switched to its new file, while the failed one keeps its source
    // path.
    EXPECT_EQ(run.images[0].path, d + "/c0.tif");
    EXPECT_EQ(run.images[0].correctionState, "Yes");
    EXPECT_EQ(run.images[1].path, d + "/img1.tif");
    EXPECT_EQ(run.images[3].correctionState, "Yes");
    // Zero parameters in the upper-left pixel mode copy every pixel but the
    // last column and row, which get no sample and stay 0.
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/img3.tif').ReadAsArray(); b = gdal.Open(D + '/c3.tif').ReadAsArray()\n"
                        "print(np.array_equal(a[:, :-1, :-1], b[:, :-1, :-1]), int(b[:, -1, :].max()), int(b[:, :, -1].max()))"),
              "True 0 0");
}

TEST(LensCorrection, ForwardDirectionMatchesTheReference)
{
    const std::string d = freshDir("forward");
    makeImages(d, 1, 40, 30);
    ProcessInput_RotPy run = runFor(d, 1, 40, 30, nullptr);
    run.correctionDirection = 1;
    run.pixelUnits = 0;
    run.movePrincipalPoint = 0;
    // By position, these are the values the Python reference names x0 and y0 (0, 1), k2 (4), P1
    // and P2 (10, 11), and b1 and b2 (12, 13). A change here has to be repeated there.
    run.lensParams = {0.3, -0.2, 0, 0, 2e-3, 0, 0, 0, 0, 0, 1e-4, -2e-4, 1e-3, 5e-4, 1.0, 1.0};
    CCorrePhoto c;
    suitetest::CapturedOutput console; // a box would be printed here, no window showing it
    const bool corrected = c.CorrectAllIMagesOMP(&run);
    const std::string said = console.text().toStdString();
    ASSERT_TRUE(corrected) << said;
    // The reference works backwards: for each output pixel it takes coordinates from the centre, y
    // upwards, adds the distortion and gets the place to sample in the source. That place is
    // interpolated between four neighbours and cut to a whole number. Places that are NaN or lack
    // a right or lower neighbour give 0.
    const std::string out = python(d, R"(
src = gdal.Open(D + '/img0.tif').ReadAsArray().astype(np.float32)
got = gdal.Open(D + '/c0.tif').ReadAsArray().astype(np.int64)
N, H, W = src.shape
x0, y0, k2, P1, P2, b1, b2 = 0.3, -0.2, 2e-3, 1e-4, -2e-4, 1e-3, 5e-4
j, i = np.mgrid[0:H, 0:W].astype(np.float64)
x = (i - W // 2) * 1.0 - x0; y = (H // 2 - j) * 1.0 - y0
with np.errstate(all='ignore'):
    r = np.sqrt(x * x + y * y); D_ = k2 * r * r
    dx = x * D_ / r + P1 * (r * r + 2 * x * x) + 2 * P2 * x * y + b1 * x + b2 * y
    dy = y * D_ / r + P2 * (r * r + 2 * y * y) + 2 * P1 * x * y
    xd = x + dx; yd = y + dy
    c = (xd + x0) / 1.0 + W // 2; rr = H // 2 - (yd + y0) / 1.0
ok = ~np.isnan(c) & ~np.isnan(rr)
ic = np.floor(np.where(ok, c, -1)); ir = np.floor(np.where(ok, rr, -1))
ok &= (ic >= 0) & (ic < W - 1) & (ir >= 0) & (ir < H - 1)
ic = ic.astype(np.int64); ir = ir.astype(np.int64)
ref = np.zeros_like(got)
fx = (c - ic).astype(np.float32); fy = (rr - ir).astype(np.float32)
for b in range(N):
    s = src[b]
    ii, cc = np.clip(ir, 0, H - 2), np.clip(ic, 0, W - 2)
    v = (1 - fx) * (1 - fy) * s[ii, cc] + (1 - fx) * fy * s[ii + 1, cc] + fx * (1 - fy) * s[ii, cc + 1] + fx * fy * s[ii + 1, cc + 1]
    ref[b] = np.where(ok, v.astype(np.int64), 0)
diff = np.abs(ref - got)
print(int(diff.max()) <= 1, int((diff > 0).sum()) * 1000 < diff.size, int(ok.sum()) > W * H // 2)
)");
    // The three answers are: no sample differs by more than 1; fewer than one in a thousand
    // differ, so at most 3 of 3 * 40 * 30 = 3600; and over half the pixels had a source, so the
    // comparison is not one of empty images.
    EXPECT_EQ(out, "True True True");
}

TEST(PreparationRuns, TurnsByStripAndReducedCopies)
{
    const std::string d = freshDir("prepare");
    makeImages(d, 3, 24, 16);
    compat::RecordingWindow host;
    CProgressCtrl bar(host.hwnd());
    CWnd status(host.hwnd());
    ProcessInput_RotPy run = runFor(d, 3, 24, 16, &bar);
    run.statusWnd = &status;
    run.rotateFolder = (d + "/rot").c_str();
    CCorrePhoto c;
    // Strips "1" (images 0 and 2) at 90 degrees, "2" at 270; extra entries ignored.
    RotAngle a1, a2, a3;
    // The entries are out of strip order and name strip "2" twice. The first entry for it, 270,
    // has to win over the later 0.
    a1.stripId = "2";
    a1.angle = 270;
    a2.stripId = "1";
    a2.angle = 90;
    a3.stripId = "2";
    a3.angle = 0;
    std::vector<RotAngle> rotations = {a1, a2, a3};
    double w = 24, h = 16;
    suitetest::CapturedOutput turning; // a box would be printed here, no window showing it
    const bool turned = c.RotateAllImages(&run, rotations, w, h);
    const std::string said = turning.text().toStdString();
    ASSERT_TRUE(turned) << said;
    // The caller's list is itself changed: the duplicate is gone and strip "1" comes first.
    ASSERT_EQ(rotations.size(), 2u);
    EXPECT_EQ(rotations[0].stripId, "1");
    // The sizes are passed by reference and come back exchanged, as a quarter turn makes 24 x 16
    // into 16 x 24. The later calls use the new size.
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 24);
    EXPECT_EQ(run.images[0].path, d + "/rot/img0.tif");
    EXPECT_EQ(run.images[1].rotationState, "Yes");
    EXPECT_EQ(host.texts().front(), "");
    EXPECT_EQ(host.text(), "");
    // Strip 1 at 90 degrees turns its images by 270 (clockwise).
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/img0.tif').ReadAsArray(); b = gdal.Open(D + '/rot/img0.tif').ReadAsArray()\n"
                        "a1 = gdal.Open(D + '/img1.tif').ReadAsArray(); b1 = gdal.Open(D + '/rot/img1.tif').ReadAsArray()\n"
                        "print(np.array_equal(b, np.rot90(a, 3, axes=(1, 2))), np.array_equal(b1, np.rot90(a1, 1, axes=(1, 2))))"),
              "True True");

    RotAngle only;
    only.stripId = "1";
    // Strip "2" of the odd images has no entry here, so the rotation must be refused with a
    // message.
    std::vector<RotAngle> missing = {only};
    suitetest::CapturedOutput console;
    const bool turnedAll = c.RotateAllImages(&run, missing, w, h);
    const QString told = console.text();
    EXPECT_TRUE(told.endsWith("rot文件没有包含所有Lst中的航线号，请重新生成正确的Rot文件!\n")) << told.toStdString();
    EXPECT_FALSE(turnedAll);

    // Reduced copies of the turned images, then a zoom run twice.
    std::vector<CString> names = {"p0.tif", "p1.tif", "p2.jpg"};
    ASSERT_TRUE(c.CreatePyramidImages(&run, "", (d + "/pyr").c_str(), names, 2, 16, 24, 3));
    EXPECT_EQ(run.images[2].pyramidState, "Yes");
    EXPECT_TRUE(exists(d + "/pyr/Pyramid4/p1.tif"));
    EXPECT_TRUE(exists(d + "/pyr/Pyramid8/p2.jpg"));
    EXPECT_FALSE(exists(d + "/pyr/Pyramid8/p2(1).jpg"));
    compat::CreateFolder((d + "/zoom").c_str());
    // The zoom run changes the image paths, so it works on a copy and `run` keeps the turned
    // images for the second pass.
    ProcessInput_RotPy zoomRun = run;
    ASSERT_TRUE(c.CreatePyramidImages_Zoom(&zoomRun, (d + "/zoom/").c_str(), 2, 16, 24, 3, 2));
    EXPECT_EQ(zoomRun.images[0].path, d + "/zoom/img0.tif");
    // The turned image is 16 wide, and a reduction by 2 leaves 8.
    EXPECT_EQ(python(d, "print(gdal.Open(D + '/zoom/img2.tif').RasterXSize)"), "8");
    const int steps = host.stepCount();
    zoomRun = run;
    ASSERT_TRUE(c.CreatePyramidImages_Zoom(&zoomRun, (d + "/zoom/").c_str(), 2, 16, 24, 3, 2));
    // The second pass over the same folder adds no progress steps, yet the paths must still be
    // switched to the existing copies.
    EXPECT_EQ(host.stepCount(), steps);
    EXPECT_EQ(zoomRun.images[1].path, d + "/zoom/img1.tif");
}

TEST(PreparationRuns, EightBitCopiesOfAProject)
{
    const std::string d = freshDir("convert");
    // The ramps 0 to 62 are multiplied by 5, 6 and 7, reaching 310, 372 and 434, so each image has
    // values beyond 8 bits.
    python(d, "for i in range(3):\n"
              "    ds = gdal.GetDriverByName('GTiff').Create(D + '/img%d.tif' % i, 9, 7, 1, gdal.GDT_UInt16)\n"
              "    ds.GetRasterBand(1).WriteArray((np.arange(63).reshape(7, 9) * (i + 5)).astype(np.uint16))\n");
    compat::RecordingWindow host;
    CProgressCtrl bar(host.hwnd());
    ProcessInput_RotPy run = runFor(d, 3, 9, 7, &bar);
    // A batch larger than the three images checks that the run stops at the end of the list.
    run.batchSize = 5;
    run.convertFolder = (d + "/bits").c_str();
    CCorrePhoto c;
    ASSERT_TRUE(c.ConvertImageBits(&run));
    EXPECT_TRUE(exists(d + "/bits/e2.tif"));
    // Each conversion is expected to leave a world file beside the image.
    EXPECT_TRUE(exists(d + "/bits/e2.tfw"));
    EXPECT_EQ(host.stepCount(), 3);
    EXPECT_FALSE(host.visible());
    // The second run fails on one missing source. Its message ends with that path and the failure
    // line, and the progress window stays visible, unlike after the successful run.
    run.images[1].path = (d + "/none.tif").c_str();
    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    const bool converted = c.ConvertImageBits(&run);
    const QString said = console.text();
    EXPECT_TRUE(said.endsWith(QString::fromStdString(d + "/none.tif\n" + "转化成8位影像失败！\n"))) << said.toStdString();
    EXPECT_FALSE(converted);
    EXPECT_TRUE(host.visible());
}
