/*
 * Runs the turn and the raster layer on small generated images and checks the resulting files from
 * outside, with Python scripts that use GDAL and NumPy. Most turn tests build a source with
 * makeSource and hand the output to expectTurnMatchesReference, which computes the same turn
 * independently and counts differing pixels. The others look at world file text, at outputs that
 * already exist, at a full disk and at the reader and block writer alone. Each test works in a
 * directory of its own name.
 */
#include "RasterReader.h"
#include "pyrun.h"
#include "tessera/Tessera.h"

#include "hostconditions.h"

#include <gdal_priv.h>

#include <cmath>

using namespace phototest;

namespace {

// NumPy reference of the turn: nearest pixel by truncation through the
// inverted rotation, 0 outside the source.
const char* kReference = R"(
def turned(src, angle):
    H, W = src.shape[1], src.shape[2]
    c, s = np.cos(angle), np.sin(angle)
    xs, ys = [], []
    for x, y in ((0, 0), (W, 0), (W, H), (0, H)):
        dx, dy = x - W * 0.5, y - H * 0.5
        xs.append(c * dx - s * dy); ys.append(s * dx + c * dy)
    tw = int(abs(max(xs)) + abs(min(xs))); th = int(abs(max(ys)) + abs(min(ys)))
    m00, m01, m10, m11 = c, -s, s, c
    m10 = -(m10 / m00); m00 = 1 / m00; m11 = m01 * m10 + m11; m01 = m01 * m00
    m01 = -(m01 / m11); m11 = 1 / m11; m00 = m01 * m10 + m00; m10 = m10 * m11
    yy, xx = np.mgrid[0:th, 0:tw].astype(np.float64)
    dx = xx - tw * 0.5; dy = yy - th * 0.5
    sx = dy * m01 + dx * m00 + W * 0.5
    sy = dy * m11 + dx * m10 + H * 0.5
    ok = (sx >= 0) & (sx < W) & (sy >= 0) & (sy < H)
    out = np.zeros((src.shape[0], th, tw), np.uint8)
    ix = np.where(ok, sx, 0).astype(np.int64); iy = np.where(ok, sy, 0).astype(np.int64)
    for b in range(src.shape[0]):
        out[b][ok] = src[b][iy[ok], ix[ok]]
    return out
)";

// The fixed seed gives the same pixels in every run. Values run from 1 to 255, never 0, so a 0 in
// a turned image can only mean that no source pixel was put there. Setting ds to None closes the
// file, which writes it out.
std::string makeSource(const std::string& dir, int w, int h, int bands)
{
    python(dir, "rng = np.random.default_rng(7)\n"
                "ds = gdal.GetDriverByName('GTiff').Create(D + '/src.tif', " + std::to_string(w) + ", " +
                    std::to_string(h) + ", " + std::to_string(bands) + ", gdal.GDT_Byte)\n"
                "for b in range(" + std::to_string(bands) + "):\n"
                "    ds.GetRasterBand(b + 1).WriteArray(rng.integers(1, 256, (" + std::to_string(h) + ", " +
                    std::to_string(w) + "), dtype=np.uint8))\n"
                "ds = None\n");
    return dir + "/src.tif";
}

// Turns src.tif into `target` and compares it with the NumPy reference.
void expectTurnMatchesReference(const std::string& dir, const std::string& target, double angle)
{
    CTessera t;
    t.Fun_GetMosicSize((dir + "/out.tfw").c_str(), (dir + "/src.tif").c_str(), target.c_str(), angle, 500000.0,
                       4000000.0, 0.5);
    std::ostringstream angleText;
    // 17 significant digits carry a double through text without loss, so Python turns by exactly
    // the same angle. With fewer digits, pixels near a boundary could fall on the other side.
    angleText.precision(17);
    angleText << angle;
    // A single band is read as a two-dimensional array, so both sides get a band axis before they
    // are compared.
    const std::string out = python(dir, std::string(kReference) +
                                            "src = gdal.Open(D + '/src.tif').ReadAsArray()\n"
                                            "if src.ndim == 2: src = src[None]\n"
                                            "ref = turned(src, " + angleText.str() + ")\n"
                                            "got = gdal.Open('" + target + "').ReadAsArray()\n"
                                            "if got.ndim == 2: got = got[None]\n"
                                            "print(ref.shape == got.shape, int(np.count_nonzero(ref != got)), ref.shape)\n");
    // The first seven characters say that the shapes agree and that no pixel differs. The shape
    // printed after them is for the failure message.
    EXPECT_EQ(out.substr(0, 7), "True 0 ") << out;
}

} // namespace

TEST(Tessera, ExportsOfTheTemplate)
{
    EXPECT_EQ(fnTessera(), 42);
    EXPECT_EQ(nTessera, 0);
}

TEST(Tessera, AngleZeroIsAnExactCopyWithTheSameWorldFile)
{
    const std::string d = freshDir("zero");
    makeSource(d, 120, 80, 3);
    expectTurnMatchesReference(d, d + "/out.tif", 0.0);
    // At angle 0 the size stays 120 x 80, so the half widths cancel (500000 + 30 - 30) and the
    // corner is the source's own.
    EXPECT_EQ(readFile(d + "/out.tfw"), "0.500000\n0.000000\n0.000000\n-0.500000\n500000.000000\n4000000.000000\n");
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/src.tif').ReadAsArray(); b = gdal.Open(D + '/out.tif').ReadAsArray()\n"
                        "print(np.array_equal(a, b))"),
              "True");
}

TEST(Tessera, TurnsMatchAnIndependentRotation)
{
    const std::string d = freshDir("angles");
    // Odd sides put the centre in the middle of a pixel, at 150.5 and 93.5, where a slip in the
    // half-size offsets would shift the result.
    makeSource(d, 301, 187, 3);
    int i = 0;
    // A small turn, a negative one, a quarter turn whose cosine is almost zero, and one beyond a
    // quarter with a negative cosine. The quarter turn makes invert2 divide by about 6e-17.
    for (double angle : {0.3, -1.1, M_PI / 2, 2.5})
        expectTurnMatchesReference(d, d + "/out" + std::to_string(i++) + ".tif", angle);
    // A quarter turn swaps the sides.
    CTessera().Fun_GetMosicSize((d + "/q.tfw").c_str(), (d + "/src.tif").c_str(), (d + "/q.tif").c_str(), M_PI / 2,
                                0, 0, 1);
    EXPECT_EQ(python(d, "ds = gdal.Open(D + '/q.tif'); print(ds.RasterXSize, ds.RasterYSize)"), "187 301");
}

TEST(Tessera, WideMosaicsAreTurnedInBlocksWithoutSeams)
{
    const std::string d = freshDir("blocks");
    // 8003 pixels of width give a grid of 2 x 2, the smallest that has inner block edges in both
    // directions.
    makeSource(d, 8003, 90, 1);
    expectTurnMatchesReference(d, d + "/out.tif", 0.0);
    // The slight turn keeps the width of 8003 but raises the height from 90 to 122 (90 x cos +
    // 8003 x sin), so the source rows run obliquely across the block edges. A window that is too
    // tight would leave zeros there, which the reference does not have.
    expectTurnMatchesReference(d, d + "/out2.tif", 0.004);
    // Formats that GDAL cannot update still receive every block.
    expectTurnMatchesReference(d, d + "/out.png", 0.004);
    // The PNG is copied from a staged GeoTIFF, which must be gone afterwards.
    EXPECT_FALSE(exists(d + "/out.png.partial.tif"));
}

TEST(Tessera, ImagesLowerThanTheBlockCountAreTurned)
{
    // 8003 wide gives a grid of 2 x 2 blocks; 1 row leaves the upper ones
    // without pixels.
    const std::string d = freshDir("low");
    // The single row divided by 2 gives blocks of height 0. The lower ones get the remainder of 1
    // and start at y = 1 x 0 = 0, so two blocks side by side carry the whole image.
    makeSource(d, 8003, 1, 2);
    expectTurnMatchesReference(d, d + "/out.tif", 0.0);
}

TEST(Tessera, WorldFileNumbersUseAPointInAnyLocale)
{
    const std::string d = freshDir("locale");
    // Under a locale with a decimal comma, plain printf formatting would write 2,000000. The test
    // is skipped where such a locale cannot be set up.
    suitetest::CommaLocale german(d);
    if (!german.ready())
        GTEST_SKIP() << german.why();
    // The source does not exist, so its size is 0 and the angle has no effect: the expected text
    // is just the pixel size and the given corner.
    CTessera().Fun_GetMosicSize((d + "/w.tfw").c_str(), (d + "/none.tif").c_str(), (d + "/o.tif").c_str(), 0.7,
                                12.5, 99.25, 2.0);
    EXPECT_EQ(readFile(d + "/w.tfw"), "2.000000\n0.000000\n0.000000\n-2.000000\n12.500000\n99.250000\n");
}

// The outputs go to a small disk that fills up while they are written:
// the earlier files stay as they were and nothing half-written is left.
TEST(Tessera, AFullDiskLeavesTheEarlierOutputs)
{
    const std::string d = freshDir("fulldisk");
    // The turned image has 375 x 375 pixels in 3 bands, about 422 KB uncompressed. That fits on
    // the empty disk of 512 KB but in neither of the two amounts of free space tried below.
    suitetest::SmallDisk disk(d + "/mnt", 512 * 1024);
    if (!disk.ready())
        GTEST_SKIP() << disk.why();
    const std::string m = disk.path();
    // The source lies outside the small disk, so reading it does not depend on the space left
    // there.
    makeSource(d, 300, 300, 3);
    // An old PNG output is replaced whole; new outputs are staged.
    python(d, "gdal.Translate('" + m + "/out.png', D + '/src.tif', format='PNG', width=4, height=4)");
    write(m + "/w.tfw", "old world file\n");
    const std::string before = readFile(m + "/out.png");
    // With 0 bytes free even the world file cannot be replaced. With 64 KB it can, while the image
    // still cannot, so the world file's old text is expected in the first round only.
    for (long spare : {0L, 64L * 1024}) {
        SCOPED_TRACE(std::to_string(spare) + " bytes free");
        ASSERT_TRUE(disk.fill(spare));
        // A new GeoTIFF, a new PNG and an existing PNG: all three are staged in a GeoTIFF beside
        // the target, so the shortage strikes before the target is touched.
        for (const char* target : {"/new.tif", "/new.png", "/out.png"})
            CTessera().Fun_GetMosicSize((m + "/w.tfw").c_str(), (d + "/src.tif").c_str(), (m + target).c_str(), 0.3,
                                        0, 0, 1);
        EXPECT_EQ(readFile(m + "/out.png"), before);
        if (spare == 0)
            EXPECT_EQ(readFile(m + "/w.tfw"), "old world file\n");
        disk.empty();
        // The listing has to match exactly, so a leftover work file or a partly written new output
        // would show up here.
        EXPECT_EQ(python(d, "print(sorted(os.listdir('" + m + "')))"), "['out.png', 'w.tfw']");
    }
}

TEST(Tessera, MissingSourceGivesOnlyTheWorldFile)
{
    const std::string d = freshDir("missing");
    CTessera().Fun_GetMosicSize((d + "/w.tfw").c_str(), (d + "/none.tif").c_str(), (d + "/o.tif").c_str(), 0.7,
                                12.5, 99.25, 2.0);
    // Without a source the turned size is 0 x 0, so the corner is the one passed in.
    EXPECT_EQ(readFile(d + "/w.tfw"), "2.000000\n0.000000\n0.000000\n-2.000000\n12.500000\n99.250000\n");
    EXPECT_FALSE(exists(d + "/o.tif"));
    // The function returns before it chooses a work file, so none may appear either.
    EXPECT_FALSE(exists(d + "/o.tif.partial.tif"));
}

TEST(Tessera, WorldFileKeepsTheCentre)
{
    const std::string d = freshDir("world");
    makeSource(d, 100, 50, 1);
    CTessera().Fun_GetMosicSize((d + "/w.tfw").c_str(), (d + "/src.tif").c_str(), (d + "/o.tif").c_str(), M_PI / 2,
                                1000.0, 2000.0, 1.0);
    // 100 x 50 turned is 50 x 100: the corner moves by half the growth.
    EXPECT_EQ(readFile(d + "/w.tfw"), "1.000000\n0.000000\n0.000000\n-1.000000\n1025.000000\n2025.000000\n");
}

TEST(TesseraRaster, SaveBlockHonoursBoundsAndExtensions)
{
    GDALAllRegister();
    const std::string d = freshDir("save");
    std::vector<unsigned char> data(4 * 3 * 2, 9);
    // Columns 6 to 9 and rows 2 to 4 of a 10 x 5 image: the block ends exactly at the right and
    // lower edges.
    BlockRect b{6, 2, 4, 3};
    SaveBlockGDAL(d + "/edge.tif", b, data.data(), 10, 5, 2);   // x + width == total: written
    EXPECT_TRUE(exists(d + "/edge.tif"));
    // 7 + 4 = 11 exceeds the width of 10, so the call is refused before a file is made.
    BlockRect over{7, 2, 4, 3};
    SaveBlockGDAL(d + "/over.tif", over, data.data(), 10, 5, 2);
    EXPECT_FALSE(exists(d + "/over.tif"));
    SaveBlockGDAL(d + "/mixed.Tif", b, data.data(), 10, 5, 2);   // extensions match exactly
    EXPECT_FALSE(exists(d + "/mixed.Tif"));
    SaveBlockGDAL(d + "/noext", b, data.data(), 10, 5, 2);
    EXPECT_FALSE(exists(d + "/noext"));
    // A second block goes into the existing file, also in formats that can
    // only be copied whole.
    BlockRect first{0, 0, 4, 3};
    // The GeoTIFF is left from above and is updated, while the PNG is first made by this loop and
    // then rebuilt from its own pixels for the second block.
    for (const char* name : {"/edge.tif", "/edge.png"}) {
        SaveBlockGDAL(d + name, b, data.data(), 10, 5, 2);
        SaveBlockGDAL(d + name, first, data.data(), 10, 5, 2);
        // Both blocks must hold 9 in both bands. Rows 3 and 4 of columns 0 to 5 belong to neither
        // block and must still be 0.
        EXPECT_EQ(python(d, std::string("a = gdal.Open(D + '") + name + "').ReadAsArray()\n"
                            "print(a.shape, int(a[:, 2:5, 6:10].min()), int(a[:, 0:3, 0:4].min()), int(a[:, 3:, :6].max()))"),
                  "(2, 5, 10) 9 9 0")
            << name;
    }
}

TEST(TesseraRaster, ReaderReadsInterleavedWindows)
{
    GDALAllRegister();
    const std::string d = freshDir("reader");
    // The value of a pixel is row x 5 + column, plus 100 in the second band, so each sample tells
    // where it came from.
    python(d, "ds = gdal.GetDriverByName('GTiff').Create(D + '/r.tif', 5, 4, 2, gdal.GDT_UInt16)\n"
              "ds.GetRasterBand(1).WriteArray(np.arange(20, dtype=np.uint16).reshape(4, 5))\n"
              "ds.GetRasterBand(2).WriteArray(100 + np.arange(20, dtype=np.uint16).reshape(4, 5))\n");
    CRasterReader r;
    // Reading before Open has to fail instead of using a null dataset.
    EXPECT_FALSE(r.ReadWindow({0, 0, 1, 1}));
    ASSERT_TRUE(r.Open((d + "/r.tif").c_str()));
    EXPECT_EQ(r.imageXsize, 5);
    EXPECT_EQ(r.bandsCount, 2);
    EXPECT_EQ(r.pixelSize, 2);
    // The window starts at column 1 of row 2, so the first value is 2 x 5 + 1 = 11. The second
    // band's 111 follows at once, before the next pixel's 12, which shows the interleaving and the
    // unconverted 16-bit samples.
    ASSERT_TRUE(r.ReadWindow({1, 2, 2, 1}));
    const auto* v = reinterpret_cast<const uint16_t*>(r.pData.data());
    EXPECT_EQ(v[0], 11);
    EXPECT_EQ(v[1], 111);
    EXPECT_EQ(v[2], 12);
    EXPECT_EQ(v[3], 112);
    // A window without width is a success that leaves the buffer empty, not the samples of the
    // read before.
    ASSERT_TRUE(r.ReadWindow({0, 0, 0, 3}));
    EXPECT_TRUE(r.pData.empty());
    r.Close();
    EXPECT_EQ(r.bandsCount, 0);
    EXPECT_FALSE(r.Open((d + "/none.tif").c_str()));
}

TEST(Tessera, ExistingOutputs)
{
    const std::string d = freshDir("existing");
    makeSource(d, 60, 40, 1);
    // A larger GeoTIFF that opens for update keeps its size and the pixels
    // outside the turned image.
    python(d, "ds = gdal.GetDriverByName('GTiff').Create(D + '/big.tif', 80, 50, 1, gdal.GDT_Byte)\n"
              "ds.GetRasterBand(1).Fill(7)\n");
    CTessera().Fun_GetMosicSize((d + "/w.tfw").c_str(), (d + "/src.tif").c_str(), (d + "/big.tif").c_str(), 0.0, 0, 0,
                                1);
    // The 60 x 40 result lands in the upper-left corner of the 80 x 50 image. Row 45, column 70
    // lies outside it and keeps its 7.
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/big.tif').ReadAsArray(); s = gdal.Open(D + '/src.tif').ReadAsArray()\n"
                        "print(a.shape, np.array_equal(a[:40, :60], s), int(a[45, 70]))"),
              "(50, 80) True 7");
    // A PNG cannot be updated: it is replaced by the whole turned image.
    python(d, "gdal.Translate(D + '/old.png', D + '/big.tif', format='PNG')");
    // Turned by 0.2 the image measures 66 x 51, so the comparison of shapes would fail if the old
    // 80 x 50 PNG were kept.
    expectTurnMatchesReference(d, d + "/old.png", 0.2);
}
