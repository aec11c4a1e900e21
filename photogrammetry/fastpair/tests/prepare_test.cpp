/*
 * Checks the conversion of images to 8 bits, their reduction to smaller levels and their rotation
 * by quarter turns. Python scripts using GDAL and NumPy create the inputs and recompute the
 * expected pixels, so the results are held against a separate calculation whose printed line is
 * compared. Calls that take a ProcessInput_RotPy advance a progress bar, and the RecordingWindow
 * behind it gives the position back. The pyramid and rotation calls run on buffers that the test
 * allocates, with their capacities stated in separate fields.
 */
#include "fastpair/ImageRead.h"

#include "compat/testhost.h"

#include "capturedoutput.h"

#include "pyrun.h"

#include <gtest/gtest.h>

using namespace phototest;

namespace {

// NumPy reference of the 16-bit stretch.
const char* kStretch = R"(
def stretch(a):
    a = a.astype(np.int64)
    if a.ndim == 2: a = a[None]
    mx = [int(b.max(axis=1).sum() // b.shape[0]) for b in a]
    mn = [int(b.min(axis=1).sum() // b.shape[0]) for b in a]
    me = [int((b.sum(axis=1) // b.shape[1]).sum() // b.shape[0]) for b in a]
    total = sum(me[:3])
    out = []
    with np.errstate(all='ignore'):
        for i, b in enumerate(a):
            t = ((b - mn[i]) * 1.0 / (mx[i] - mn[i])) * 255.0
            if i < 3:
                t = t * ((1.0 * me[i] / total) / 0.333)
            t = np.nan_to_num(t, nan=0.0, posinf=1e9, neginf=-1e9)
            out.append(np.clip(t, 0, 255).astype(np.int64) if True else t)
    return np.array(out).astype(np.uint8)
)";

} // namespace

// The reference takes the mean of the row minima and of the row maxima as limits, not the band's
// extremes, so values can fall outside and are clipped to 0 to 255. The first three bands are then
// scaled by their share of the summed means, divided by 0.333. A flat band divides by zero, and
// nan_to_num turns 0/0 into 0 before the cast.
TEST(EightBit, SixteenBitStretchMatchesTheReference)
{
    const std::string d = freshDir("stretch");
    // The value ranges grow with the band, giving means near 2050, 4100 and 6150 and so gains of
    // about 0.5, 1 and 1.5. The float ramp runs past 4095 to reach the upper cap.
    python(d, "rng = np.random.default_rng(3)\n"
              "ds = gdal.GetDriverByName('GTiff').Create(D + '/s16.tif', 37, 23, 3, gdal.GDT_UInt16)\n"
              "ds.SetGeoTransform((500000, 0.5, 0, 4000000, 0, -0.5))\n"
              "for b in range(3): ds.GetRasterBand(b + 1).WriteArray(rng.integers(100 * (b + 1), 4000 * (b + 1), (23, 37)).astype(np.uint16))\n"
              "ds = None\n"
              "ds = gdal.GetDriverByName('GTiff').Create(D + '/f32.tif', 8, 4, 1, gdal.GDT_Float32)\n"
              "ds.GetRasterBand(1).WriteArray(np.linspace(0, 5000, 32).reshape(4, 8).astype(np.float32))\n"
              "ds = None\n"
              "ds = gdal.GetDriverByName('GTiff').Create(D + '/b8.tif', 4, 4, 1, gdal.GDT_Byte)\n");
    CImageReadPyramid p;
    // 1 means 8-bit, 0 another depth, and -1 that the file or the driver could not be used.
    EXPECT_EQ(p.DeterMinImgBits((d + "/b8.tif").c_str(), "GTiff"), 1);
    EXPECT_EQ(p.DeterMinImgBits((d + "/s16.tif").c_str(), "GTiff"), 0);
    EXPECT_EQ(p.DeterMinImgBits((d + "/none.tif").c_str(), "GTiff"), -1);
    EXPECT_EQ(p.DeterMinImgBits((d + "/s16.tif").c_str(), "NoSuchDriver"), -1);

    // An existing longer world file is replaced whole.
    std::ofstream(d + "/out.tfw") << std::string(500, 'x');
    ASSERT_EQ(p.imageDataTo8Bit((d + "/s16.tif").c_str(), (d + "/out.tif").c_str(), "GTIFF"), 0);
    EXPECT_EQ(python(d, std::string(kStretch) +
                            "ref = stretch(gdal.Open(D + '/s16.tif').ReadAsArray())\n"
                            "got = gdal.Open(D + '/out.tif')\n"
                            "print(np.array_equal(ref, got.ReadAsArray()), got.GetRasterBand(1).DataType == gdal.GDT_Byte, "
                            "got.GetGeoTransform())"),
              "True True (500000.0, 0.5, 0.0, 4000000.0, 0.0, -0.5)");
    // A world file gives the centre of the first pixel, the geotransform its outer corner, hence
    // the half-pixel shift: 500000 + 0.25 and 4000000 - 0.25.
    EXPECT_EQ(readFile(d + "/out.tfw"),
              "0.5000000000\r\n0.0000000000\r\n0.0000000000\r\n-0.5000000000\r\n500000.2500000000\r\n3999999.7500000000\r\n");

    // Float input gets a fixed scale instead of band statistics. The second ramp value, 161.29,
    // rounds to 161, scales to 10.03 and is cut to 10; 5000 scales to 311.4 and is capped at 255.
    ASSERT_EQ(p.imageDataTo8Bit((d + "/f32.tif").c_str(), (d + "/f8.tif").c_str(), "GTiff"), 0);
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/f32.tif').ReadAsArray(); b = gdal.Open(D + '/f8.tif').ReadAsArray()\n"
                        "ref = np.minimum(np.clip(a, 0, 65535).round().astype(np.uint16) * 255.0 / 4095.0, 255).astype(np.uint8)\n"
                        "print(np.array_equal(ref, b))"),
              "True");

    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    // A braced list is evaluated from left to right, so the messages must appear in the order of
    // these calls.
    const int refusals[] = {
        p.imageDataTo8Bit((d + "/b8.tif").c_str(), (d + "/b8out.tif").c_str(), "GTiff"),
        p.imageDataTo8Bit(nullptr, (d + "/x.tif").c_str(), "GTiff"),
        p.imageDataTo8Bit((d + "/none.tif").c_str(), (d + "/x.tif").c_str(), "GTiff"),
        p.imageDataTo8Bit((d + "/s16.tif").c_str(), (d + "/x.tif").c_str(), "Nope"),
    };
    EXPECT_EQ(console.text().toStdString(), d + "/b8out.tif" + "图像已经是8位,请确保输入图像的一致性，返回！\n"
                                                 "输入图像路径不能为空！请检查\n"
                                                 "输入图像打开失败！\n"
                                                 "请检查该文件类型GDAL是否支持创建！\n");
    // The inner parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(std::vector<int>(std::begin(refusals), std::end(refusals)), (std::vector<int>{-5, -1, -2, -3}));
    EXPECT_FALSE(exists(d + "/b8out.tif"));

    // The run overload steps the bar whatever the outcome.
    compat::RecordingWindow host;
    CProgressCtrl bar(host.hwnd());
    bar.SetRange(0, 5);
    bar.SetStep(1);
    ProcessInput_RotPy run;
    run.progressBar = &bar;
    // A new capture keeps the four earlier messages out of this comparison.
    suitetest::CapturedOutput run8;
    p.imageDataTo8Bit(&run, (d + "/none.tif").c_str(), (d + "/x.tif").c_str(), "GTIFF");
    EXPECT_EQ(run8.text().toStdString(), d + "/none.tif" + "输入图像打开失败！\n");
    EXPECT_EQ(host.pos(), 1);
}

// Half the block size is added before the integer division: the sums 1, 5 and 6 give 3/4 = 0, 7/4
// = 1 and 8/4 = 2.
TEST(Pyramid, KernelRoundsHalvesUp)
{
    CImageReadPyramid p;
    struct Case
    {
        unsigned char s[4];
        unsigned char expected;
    };
    for (const Case& c : {Case{{0, 0, 0, 1}, 0}, Case{{1, 1, 1, 2}, 1}, Case{{1, 1, 2, 2}, 2}}) {
        // Rows are padded to four bytes, so the second row of the block starts at index 4. The 9s
        // in the output reveal writes beyond its single pixel.
        unsigned char src[8] = {c.s[0], c.s[1], 0, 0, c.s[2], c.s[3], 0, 0};
        unsigned char dst[4] = {9, 9, 9, 9};
        LOCAL_SIZE w;
        w.width = 2;
        w.height = 2;
        p.Fun_CorePyramid(w, src, dst, 1, 2);
        EXPECT_EQ(dst[0], c.expected);
        EXPECT_EQ(dst[1], 9);   // padding untouched
    }
}

TEST(Pyramid, LevelsAreBlockMeansAndTurnsAreExact)
{
    const std::string d = freshDir("pyramid");
    // Neither 83 nor 45 is a multiple of 4 or 8, and a row of 249 bytes needs padding, so leftover
    // edges and row strides are both exercised.
    python(d, "rng = np.random.default_rng(5)\n"
              "ds = gdal.GetDriverByName('GTiff').Create(D + '/src.tif', 83, 45, 3, gdal.GDT_Byte)\n"
              "for b in range(3): ds.GetRasterBand(b + 1).WriteArray(rng.integers(0, 256, (45, 83)).astype(np.uint8))\n");
    compat::RecordingWindow host;
    CProgressCtrl bar(host.hwnd());
    bar.SetRange(0, 10);
    bar.SetStep(1);
    ProcessInput_RotPy run;
    run.progressBar = &bar;
    run.progressLower = 0;
    run.progressUpper = 10;
    std::mutex lock;
    CImageReadPyramid p;
    // The image has 45 rows, but a quarter turn makes it 83 high, so the widest row times the
    // greatest height covers both orientations.
    const long long size = (long long)(fastpair::AlignedRow(83 * 3)) * 83;
    p.pData = new unsigned char[size];
    p.pData2 = new unsigned char[size];
    p.pData3 = new unsigned char[size];
    p.dataCapacity = p.data2Capacity = p.data3Capacity = size;

    ASSERT_TRUE(p.GetSinglePyramidImg(&run, (d + "/src.tif").c_str(), (d + "/q.tif").c_str(), (d + "/e.jpg").c_str(),
                                      lock));
    ASSERT_TRUE(p.GetSinglePyramidImg_Zoom(&run, (d + "/src.tif").c_str(), (d + "/z3.tif").c_str(), 3, lock));
    // Each of the two calls counts as one step, although the first writes two files.
    EXPECT_EQ(host.pos(), 2);
    EXPECT_FALSE(exists(d + "/e(1).jpg"));
    // A level averages whole f by f blocks with a single rounding, and edge pixels that do not
    // fill a block are dropped: 83 by 45 becomes 20 by 11 for 4 and 27 by 15 for 3. The JPEG is
    // lossy, so its format and its size, 10 by 5 for 8, are checked but not its pixels.
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/src.tif').ReadAsArray().astype(np.int64)\n"
                        "def level(f):\n"
                        "    h, w = a.shape[1] // f, a.shape[2] // f\n"
                        "    s = a[:, :h * f, :w * f].reshape(3, h, f, w, f).sum(axis=(2, 4))\n"
                        "    return ((s + f * f // 2) // (f * f)).astype(np.uint8)\n"
                        "q = gdal.Open(D + '/q.tif').ReadAsArray(); z = gdal.Open(D + '/z3.tif').ReadAsArray()\n"
                        "e = gdal.Open(D + '/e.jpg')\n"
                        "print(np.array_equal(q, level(4)), np.array_equal(z, level(3)), e.GetDriver().ShortName, "
                        "e.RasterXSize, e.RasterYSize)"),
              "True True JPEG 10 5");

    for (int angle : {90, 180, 270, 0}) {
        const std::string out = d + "/r" + std::to_string(angle) + ".tif";
        ASSERT_TRUE(p.RotateImages_4BitsTogeter(&run, (d + "/src.tif").c_str(), out.c_str(), angle, lock, 1)) << angle;
    }
    // The axes are band, row and column, so turning in axes 1 and 2 leaves the bands in place.
    // rot90 turns counterclockwise, which fixes the direction of the angle: 270 equals three such
    // turns.
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/src.tif').ReadAsArray()\n"
                        "r = lambda n: gdal.Open(D + '/r%d.tif' % n).ReadAsArray()\n"
                        "print(np.array_equal(r(90), np.rot90(a, 1, axes=(1, 2))), np.array_equal(r(180), np.rot90(a, 2, axes=(1, 2))), "
                        "np.array_equal(r(270), np.rot90(a, 3, axes=(1, 2))), np.array_equal(r(0), a))"),
              "True True True True");
    // A turn and its opposite restore the image; other angles write nothing.
    ASSERT_TRUE(p.RotateImages_4BitsTogeter(&run, (d + "/r90.tif").c_str(), (d + "/back.tif").c_str(), 270, lock, 1));
    EXPECT_EQ(python(d, "print(np.array_equal(gdal.Open(D + '/back.tif').ReadAsArray(), gdal.Open(D + '/src.tif').ReadAsArray()))"),
              "True");
    // -90 is not folded into 270 but returns false.
    EXPECT_FALSE(p.RotateImages_4BitsTogeter(&run, (d + "/src.tif").c_str(), (d + "/bad.tif").c_str(), -90, lock, 1));
    EXPECT_FALSE(exists(d + "/bad.tif"));
    // With 0 as the last argument, angle 0 succeeds without writing a file; the loop above passes
    // 1 and gets a plain copy.
    EXPECT_TRUE(p.RotateImages_4BitsTogeter(&run, (d + "/src.tif").c_str(), (d + "/none.tif").c_str(), 0, lock, 0));
    EXPECT_FALSE(exists(d + "/none.tif"));

    // An image larger than the run's buffers is refused, not overrun.
    p.dataCapacity = 100;
    // The memory is as large as before; the lowered capacity field alone causes the refusal, since
    // the pixels take at least 249 * 45 = 11205 bytes.
    EXPECT_FALSE(p.GetSinglePyramidImg(&run, (d + "/src.tif").c_str(), (d + "/q2.tif").c_str(), (d + "/e2.tif").c_str(),
                                       lock));
    EXPECT_FALSE(exists(d + "/q2.tif"));
    p.Close();
}
