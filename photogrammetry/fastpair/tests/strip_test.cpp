// The strip road's parts that need no matching: the affine fit against
// NumPy, chains and extents, drawing into the mosaic against gdalwarp, the
// strip files, the passes' answers to missing or singular links, the world
// file, the flight angle and the driver's refusals.
#include "fastpair/AffineTrans.h"
#include "fastpair/OrderMatch.h"
#include "fastpair/PairMatch.h"
#include "fastpair/StripMatch.h"

#include "compat/files.h"
#include "compat/testhost.h"

#include "capturedoutput.h"

#include "pyrun.h"

#include <gdal_priv.h>
#include <opencv2/core/types_c.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

using namespace phototest;

namespace {

// An 8-bit GeoTIFF of w x h with `bands` bands: a texture without zeros,
// or the given value everywhere.
void makeImage(const std::string& path, int w, int h, int bands, int value = -1)
{
    // Drivers can be looked up by name only after this registration.
    GDALAllRegister();
    GDALDataset* ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), w, h, bands, GDT_Byte,
                                                                              nullptr);
    ASSERT_NE(ds, nullptr);
    std::vector<unsigned char> px(size_t(w) * size_t(h));
    for (int b = 1; b <= bands; ++b) {
        // The texture stays within 1 to 254, because the mosaic treats 0 as nothing drawn. For x =
        // 10, y = 14 in band 1 the sum is 70 + 182 + 60 + 30 = 342, which leaves 88 after the
        // modulus and is stored as 89. The band term makes the bands differ, so exchanged bands
        // would show.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[size_t(y * w + x)] =
                    value >= 0 ? uint8_t(value) : uint8_t(1 + (x * 7 + y * 13 + ((x / 5 + y / 7) % 3) * 60 + b * 30) % 254);
        ASSERT_EQ(ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, w, h, px.data(), w, h, GDT_Byte, 0, 0), CE_None);
    }
    // Closing writes the cached blocks out; the tests open the file by its path right afterwards.
    GDALClose(ds);
}

// Fills just the fields the drawing and chaining tests need. A path without a slash is its own
// name, since npos + 1 wraps to 0.
ListFormat imageRow(const std::string& path, int w, int h, const char* strip = "1")
{
    ListFormat r;
    r.imagePath = path.c_str();
    r.imageName = path.substr(path.rfind('/') + 1).c_str();
    r.stripId = strip;
    r.width = w;
    r.height = h;
    return r;
}

// Point 1 lies in the first image of the pair and point 2 in the second; the fits take side 1 as
// target or source depending on which image is nearer the centre.
DoubCpoint pair(double x1, double y1, double x2, double y2)
{
    DoubCpoint d;
    d.x1 = x1;
    d.y1 = y1;
    d.x2 = x2;
    d.y2 = y2;
    return d;
}

// The line end is dropped and a final one adds no empty element, so the size is the number of rows
// in the file.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// A tolerance of 0 demands exactly equal numbers, used where a value is passed through and not
// computed.
void expectAffine(const double* got, const AffineParams& want, double tol)
{
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(got[k], want[size_t(k)], tol) << k;
}

} // namespace

// ------------------------------------------------------------ affine fit

TEST(AffineFit, EqualsNumpyLeastSquaresUpToThirtyPairs)
{
    const std::string d = freshDir("affine-lsq");
    // Three pairs just determine the six unknowns, so the fit passes through them exactly; 30 is
    // the largest count that is not thinned.
    for (int n : {3, 12, 30}) {
        SCOPED_TRACE(n);
        // The noise of 0.7 pixels keeps the larger sets from fitting exactly, so the two solutions
        // agree only if both minimise the same squares. Each row of the file holds the target
        // first and then the source, and the solution is printed as the x row followed by the y
        // row.
        const std::string want = python(d, "n = " + std::to_string(n) + R"(
rng = np.random.default_rng(n)
src = rng.uniform(0, 600, (n, 2))
A = np.array([[1.02, 0.03, 250.3], [-0.025, 0.98, -7.7]])
dst = src @ A[:, :2].T + A[:, 2] + rng.normal(0, 0.7, (n, 2))
np.savetxt(D + '/pairs.txt', np.hstack([dst, src]), fmt='%.17g')
M = np.hstack([src, np.ones((n, 1))])
sol = [np.linalg.lstsq(M, dst[:, k], rcond=None)[0] for k in range(2)]
print(' '.join('%.17g' % v for v in np.concatenate(sol)))
)");
        std::vector<CvPoint2D64f> targets, sources;
        std::ifstream in(d + "/pairs.txt");
        // Reads in the order the script wrote: target X and Y, then source x and y.
        for (double X, Y, x, y; in >> X >> Y >> x >> y;) {
            targets.push_back(cvPoint2D64f(X, Y));
            sources.push_back(cvPoint2D64f(x, y));
        }
        ASSERT_EQ(int(targets.size()), n);
        AffineParams np{};
        std::istringstream(want) >> np[0] >> np[1] >> np[2] >> np[3] >> np[4] >> np[5];
        double out[6];
        EXPECT_TRUE(CAffineTrans().Fun_AffineLSQ(targets, sources, out));
        EXPECT_EQ(int(targets.size()), n) << "no pair dropped at 30 or fewer";
        // The bound is relative for large values and absolute for small ones: about 2.5e-7 for the
        // shift of 250, and 1e-9 for 0.03.
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(out[k], np[size_t(k)], 1e-9 * std::max(1.0, std::fabs(np[size_t(k)]))) << k;
    }
}

TEST(AffineFit, ThinsTheWorstPairAboveThirty)
{
    CAffineTrans affine;
    const AffineParams truth = {0.99, 0.02, 31.5, -0.02, 1.01, -12.25};
    // Spreads the sources over rows of ten that are slightly sheared, so they do not lie on one
    // line: j = 12 gives (70, 29). The first pairs of the set are moved in X by 40, 41 and so on,
    // which leaves the outliers at known places with different sizes.
    auto make = [&](int n, std::vector<CvPoint2D64f>& t, std::vector<CvPoint2D64f>& s, int outliers) {
        t.clear();
        s.clear();
        for (int j = 0; j < n; ++j) {
            const double x = 17.0 * (j % 10) + 3.0 * j, y = 23.0 * (j / 10) + 0.5 * j;
            double X, Y;
            ApplyAffine(truth, x, y, X, Y);
            if (j < outliers)
                X += 40.0 + j;
            t.push_back(cvPoint2D64f(X, Y));
            s.push_back(cvPoint2D64f(x, y));
        }
    };
    std::vector<CvPoint2D64f> t, s;
    double out[6];
    make(31, t, s, 0);
    EXPECT_TRUE(affine.Fun_AffineLSQ(t, s, out));
    // The fit takes its vectors by reference and shortens them: one pair above the limit means one
    // pair fewer.
    EXPECT_EQ(t.size(), 30u);
    expectAffine(out, truth, 1e-9);

    make(20, t, s, 0);
    // The index of the matching source is found from the element's address, which holds because
    // the vector is not resized in the loop.
    for (auto& p : t)
        p = cvPoint2D64f(s[size_t(&p - t.data())].x + 5, s[size_t(&p - t.data())].y - 3);
    EXPECT_TRUE(affine.Fun_AffineLSQ(t, s, out));
    expectAffine(out, {1, 0, 5, 0, 1, -3}, 1e-9);

    // Ten calls on 100 pairs, ten of them wrong: those go first.
    make(100, t, s, 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(affine.Fun_AffineLSQ(t, s, out));
    // From 100 pairs, ten calls must each have dropped at least one, yet thinning must stop at 30.
    EXPECT_LE(t.size(), 90u);
    EXPECT_GE(t.size(), 30u);
    // A single pair left with its error of 40 pixels or more would move the fit far beyond this
    // tolerance.
    expectAffine(out, truth, 1e-6);
}

TEST(AffineFit, SingularFitsAreRefusedWithTheIdentity)
{
    CAffineTrans affine;
    // Filled with 7 so that an output left untouched cannot pass for the identity.
    double out[6] = {7, 7, 7, 7, 7, 7};
    std::vector<CvPoint2D64f> t, s;
    EXPECT_FALSE(affine.Fun_AffineLSQ(t, s, out));
    expectAffine(out, kIdentityAffine, 0);
    // The sources satisfy y = x / 2, so the columns of the equation system depend on each other
    // and no unique affine exists, however many pairs there are.
    for (int j = 0; j < 5; ++j) {   // sources on one line
        s.push_back(cvPoint2D64f(10.0 * j, 5.0 * j));
        t.push_back(cvPoint2D64f(10.0 * j + 3, 5.0 * j));
    }
    // The call before left the identity in place; spoiling one element shows that this call writes
    // it again.
    out[0] = 7;
    EXPECT_FALSE(affine.Fun_AffineLSQ(t, s, out));
    expectAffine(out, kIdentityAffine, 0);
    // Two pairs give four equations for six unknowns.
    t.resize(2);
    s.resize(2);
    EXPECT_FALSE(affine.Fun_AffineLSQ(t, s, out));
}

// ------------------------------------------------------ chains and extent

TEST(AffineChain, ProductsFromTheCentreOutward)
{
    CAffineTrans affine;
    // Each link maps an image into its neighbour on the side of the centre: t0 and t2 lead into
    // image 1, and t3 leads from image 3 into image 2.
    const AffineParams t0 = {1, 0, -100, 0, 1, 5}, t2 = {0.5, 0, 10, 0, 2, -4}, t3 = {1, 0.1, 3, 0, 1, 0};
    std::vector<AffineParams> C;
    // The centre is counted from 1, so 2 means the element at index 1, whose own link is the
    // identity. Images next to the centre keep their links unchanged, hence the tolerance of 0.
    affine.Fun_ChainTrans({t0, kIdentityAffine, t2}, C, 3, 2);
    ASSERT_EQ(C.size(), 3u);
    expectAffine(C[0].data(), t0, 0);
    expectAffine(C[1].data(), kIdentityAffine, 0);
    expectAffine(C[2].data(), t2, 0);
    affine.Fun_ChainTrans({t0, kIdentityAffine, t2, t3}, C, 4, 2);
    // C3 = T2 * T3: (x, y) -> T2(T3(x, y)).
    double x, y, cx, cy;
    // (7, 9) goes through T3 to (10.9, 9) and through T2 to (15.45, 14). The other order would
    // give (17.9, 14), so the point tells the two products apart.
    ApplyAffine(t3, 7, 9, x, y);
    ApplyAffine(t2, x, y, x, y);
    ApplyAffine(C[3], 7, 9, cx, cy);
    EXPECT_NEAR(cx, x, 1e-12);
    EXPECT_NEAR(cy, y, 1e-12);
}

TEST(AffineExtent, CanvasAndOriginTable)
{
    CAffineTrans affine;
    // One table row: image sizes and their affines into the centre's frame, then the expected
    // canvas size and origin.
    struct Case
    {
        std::vector<std::pair<int, int>> sizes;
        std::vector<AffineParams> C;
        int W, H, minX, minY;
    } cases[] = {
        {{{1000, 800}}, {kIdentityAffine}, 1000, 800, 0, 0},
        {{{1000, 800}, {1000, 800}}, {kIdentityAffine, {1, 0, 100, 0, 1, 50}}, 1100, 850, 0, 0},
        {{{1000, 800}, {1000, 800}}, {kIdentityAffine, {1, 0, -100, 0, 1, -50}}, 1099, 849, -99, -49},
        {{{10, 10}}, {{1, 0, -0.7, 0, 1, -1.6}}, 9, 9, 0, -1},
        // Each element with its own size (a long centre strip).
        {{{300, 100}, {1200, 120}, {300, 100}}, {{1, 0, -250, 0, 1, -80}, kIdentityAffine, {1, 0, 700, 0, 1, 90}}, 1449, 269, -249, -79},
    };
    // The size is the far edge less the origin: in the third case the shift of -100 gives the
    // origin -99 and the width 1000 + 99 = 1099. In the fourth, x runs from -0.7 to 9.3 and y from
    // -1.6 to 8.4, so the origins are 0 and -1 and both sizes 9. In the last, the width 1200 + 249
    // comes from the long centre strip; taking 300 for it would give 1249.
    for (const Case& c : cases) {
        // Started at 1, a value the table does not contain, so an origin that is not written
        // fails.
        int minX = 1, minY = 1;
        const auto wh = affine.Fun_GetMosaicExtent(c.sizes, c.C, minX, minY);
        EXPECT_EQ(wh.first, c.W);
        EXPECT_EQ(wh.second, c.H);
        EXPECT_EQ(minX, c.minX);
        EXPECT_EQ(minY, c.minY);
    }
}

// ------------------------------------------------------------- drawing

// An inner and an outer transform (turns and shifts) drawn by the library
// and by gdalwarp -r near with the composed geotransform.
TEST(MosaicWarp, TwoTransformsAgreeWithGdalwarp)
{
    const std::string d = freshDir("warp-gdal");
    makeImage(d + "/img.tif", 400, 300, 3);
    const double a = 0.05, b = -0.03;
    // Small turns of opposite sign with fractional shifts, so that exchanged transforms or a wrong
    // sign on an offset move the image visibly.
    const AffineParams A = {std::cos(a), -std::sin(a), 40.3, std::sin(a), std::cos(a), 20.6};
    const AffineParams U = {std::cos(b), -std::sin(b), 17.2, std::sin(b), std::cos(b), -6.4};
    const int bx = -12, by = -7, ox = -5, oy = -9, W = 520, H = 420;
    CAffineTrans affine;
    EXPECT_EQ(affine.Fun_WarpToMosaicTwo((d + "/m.tif").c_str(), imageRow(d + "/img.tif", 400, 300), W, H, bx, by, ox,
                                         oy, A, &U, 0, 0.05, 0.05),
              WarpResult::Drawn);
    // Canvas pixel = U(A(p) - b) - o; the geotransform maps pixel corners.
    AffineParams F;
    // Writes the two steps as one affine: the linear parts multiply as U times A, and b is taken
    // off between them, so it passes through U while o does not. The x shift is about 0.99955 *
    // 52.3 + 0.0300 * 27.6 + 17.2 + 5 = 75.3.
    F[0] = U[0] * A[0] + U[1] * A[3];
    F[1] = U[0] * A[1] + U[1] * A[4];
    F[2] = U[0] * (A[2] - bx) + U[1] * (A[5] - by) + U[2] - ox;
    F[3] = U[3] * A[0] + U[4] * A[3];
    F[4] = U[3] * A[1] + U[4] * A[4];
    F[5] = U[3] * (A[2] - bx) + U[4] * (A[5] - by) + U[5] - oy;
    char gt[512];
    // GDAL's order is origin first, then the two coefficients of each axis. The origin is moved
    // back by half an image step and forward by half a canvas pixel; for a plain shift of 10 the
    // two cancel and it stays 10.
    std::snprintf(gt, sizeof gt, "[%.17g, %.17g, %.17g, %.17g, %.17g, %.17g]", F[2] - 0.5 * F[0] - 0.5 * F[1] + 0.5, F[0],
                  F[1], F[5] - 0.5 * F[3] - 0.5 * F[4] + 0.5, F[3], F[4]);
    // The extent is given with H as the lower and 0 as the upper bound, so y grows downward as on
    // the canvas. The first number is the agreement where both have drawn, the second the union
    // over the intersection of the footprints.
    const std::string share = python(d, std::string("gt = ") + gt + R"(
import subprocess
gdal.Translate(D + '/img.vrt', D + '/img.tif', format='VRT')
ds = gdal.Open(D + '/img.vrt', gdal.GA_Update); ds.SetGeoTransform(gt); ds = None
m = gdal.Open(D + '/m.tif'); W, H = m.RasterXSize, m.RasterYSize
subprocess.check_call(['gdalwarp', '-q', '-overwrite', '-r', 'near', '-srcnodata', '0', '-dstnodata', '0',
                       '-te', '0', str(H), str(W), '0', '-ts', str(W), str(H), D + '/img.vrt', D + '/peer.tif'])
a = m.ReadAsArray(); b = gdal.Open(D + '/peer.tif').ReadAsArray()
both = (a > 0).any(axis=0) & (b > 0).any(axis=0); either = (a > 0).any(axis=0) | (b > 0).any(axis=0)
print('%.4f %.4f %d %d' % ((((a == b).all(axis=0)) & both).sum() / both.sum(), either.sum() / both.sum(), W, H))
)");
    // Where both draw they agree; the footprints differ by the border
    // pixels whose centre maps within half a pixel outside the image
    // (rounding toward zero takes them from the first column and row).
    double agree = 0, spread = 9;
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(share.c_str(), "%lf %lf %d %d", &agree, &spread, &w, &h), 4) << share;
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_GE(agree, 0.995) << share;
    // One extra row and column of a 400 x 300 image are about 700 of 120000 pixels, or 0.6
    // percent, which stays below this bound.
    EXPECT_LT(spread, 1.01) << share;
}

TEST(MosaicWarp, WindowsStayInsideTheCanvas)
{
    const std::string d = freshDir("warp-inside");
    makeImage(d + "/img.tif", 60, 40, 1);
    CAffineTrans affine;
    const ListFormat img = imageRow(d + "/img.tif", 60, 40);
    // Wholly outside, on every side: nothing is written.
    for (const AffineParams& far : {AffineParams{1, 0, 5000, 0, 1, 0}, AffineParams{1, 0, 0, 0, 1, 5000},
                                    AffineParams{1, 0, -5000, 0, 1, 0}, AffineParams{1, 0, 0, 0, 1, -5000}}) {
        const WarpResult r =
            affine.Fun_WarpToMosaicTwo((d + "/far.tif").c_str(), img, 100, 80, 0, 0, 0, 0, far, nullptr, 0, 1, 1);
        // Either answer will do for an image off the canvas; what matters is that no file appears.
        EXPECT_TRUE(r == WarpResult::OffCanvas || r == WarpResult::Drawn);
        EXPECT_FALSE(exists(d + "/far.tif"));
    }
    // Half outside above and left: the part inside is drawn, the file has the canvas size.
    EXPECT_EQ(affine.Fun_WarpToMosaicTwo((d + "/half.tif").c_str(), img, 100, 80, 0, 0, 0, 0, {1, 0, -30, 0, 1, -20},
                                         nullptr, 0, 1, 1),
              WarpResult::Drawn);
    // The image is moved by -30 and -20, which leaves its last 30 columns and 20 rows on the
    // canvas. As the texture has no zeros, a zero in that corner would be a pixel that was not
    // drawn, and the rows from 20 on must be empty.
    EXPECT_EQ(python(d, "ds = gdal.Open(D + '/half.tif'); a = ds.ReadAsArray()\n"
                        "print(ds.RasterXSize, ds.RasterYSize, int((a[:20, :30] > 0).all()), int((a[20:, :] == 0).all()))"),
              "100 80 1 1");
    // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0 and canvas pixels
    // cannot be traced back into the image.
    EXPECT_EQ(affine.Fun_WarpToMosaicTwo((d + "/s.tif").c_str(), img, 100, 80, 0, 0, 0, 0, {1, 2, 0, 2, 4, 0}, nullptr,
                                         0, 1, 1),
              WarpResult::Singular);
    EXPECT_EQ(affine.Fun_WarpToMosaicTwo((d + "/s.tif").c_str(), imageRow(d + "/none.tif", 60, 40), 100, 80, 0, 0, 0,
                                         0, kIdentityAffine, nullptr, 0, 1, 1),
              WarpResult::Unreadable);
    // Neither the singular transform nor the unreadable image may leave a mosaic behind.
    EXPECT_FALSE(exists(d + "/s.tif"));
}

TEST(MosaicWarp, OverlayPastesOnlyNonZeroSamples)
{
    const std::string d = freshDir("warp-overlay");
    makeImage(d + "/a.tif", 20, 20, 3, 100);
    // b: band 2 is 0 everywhere, bands 1 and 3 are 200.
    makeImage(d + "/b.tif", 20, 20, 3, 200);
    // Setting the dataset to None closes it, which writes the changed band before the drawing
    // reads the file.
    python(d, "ds = gdal.Open(D + '/b.tif', gdal.GA_Update); ds.GetRasterBand(2).Fill(0); ds = None");
    makeImage(d + "/grey.tif", 20, 20, 1, 50);
    CAffineTrans affine;
    const CString m = (d + "/m.tif").c_str();
    // Overlay with no mosaic yet: drawn onto zeros.
    EXPECT_EQ(affine.Fun_WarpToMosaicTwo(m, imageRow(d + "/a.tif", 20, 20), 40, 30, 0, 0, 0, 0, kIdentityAffine,
                                         nullptr, 1, 1, 1),
              WarpResult::Drawn);
    EXPECT_EQ(affine.Fun_WarpToMosaicTwo(m, imageRow(d + "/b.tif", 20, 20), 40, 30, 0, 0, 0, 0,
                                         {1, 0, 10, 0, 1, 5}, nullptr, 1, 1, 1),
              WarpResult::Drawn);
    // The array is indexed band, row, column. The probes lie in turn in a alone, in both images,
    // in b alone and in neither. In the overlap band 2 keeps the 100 of a under the zero of b, so
    // the test for zero is made per band and not per pixel.
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/m.tif').ReadAsArray()\n"
                        "print(list(a[:, 2, 2]), list(a[:, 10, 15]), list(a[:, 22, 25]), list(a[:, 28, 38]))"),
              "[100, 100, 100] [200, 100, 200] [200, 0, 200] [0, 0, 0]");
    // One band cannot be laid over a mosaic of three, so it is refused and not spread over the
    // bands.
    EXPECT_EQ(affine.Fun_WarpToMosaicTwo(m, imageRow(d + "/grey.tif", 20, 20), 40, 30, 0, 0, 0, 0, kIdentityAffine,
                                         nullptr, 1, 1, 1),
              WarpResult::BandMismatch);
}

// Writes go out in whole blocks of the mosaic file: the parts of those
// blocks outside the drawn window keep what the file held.
TEST(MosaicWarp, WholeBlockWritesKeepTheRestOfEachBlock)
{
    const std::string d = freshDir("warp-blocks");
    makeImage(d + "/a.tif", 20, 20, 3, 100);
    makeImage(d + "/b.tif", 20, 20, 3, 200);
    python(d, "ds = gdal.Open(D + '/b.tif', gdal.GA_Update); ds.GetRasterBand(2).Fill(0); ds = None");
    // Small blocks of 16 x 16 make the windows end inside blocks, and the fill of 9 tells kept
    // pixels from both cleared and drawn ones.
    python(d, "ds = gdal.GetDriverByName('GTiff').Create(D + '/m.tif', 200, 150, 3, gdal.GDT_Byte,\n"
              "    ['TILED=YES', 'BLOCKXSIZE=16', 'BLOCKYSIZE=16'])\n"
              "[ds.GetRasterBand(b).Fill(9) for b in (1, 2, 3)]\nds = None");
    CAffineTrans affine;
    const CString m = (d + "/m.tif").c_str();
    // Drawn without pasting: the window (60..139 x 40..119) is cleared.
    EXPECT_EQ(affine.Fun_WarpToMosaicTwo(m, imageRow(d + "/a.tif", 20, 20), 200, 150, 0, 0, 0, 0,
                                         {1, 0, 100, 0, 1, 80}, nullptr, 0, 1, 1),
              WarpResult::Drawn);
    // Pasted: only the footprint's box (28..52) is drawn over.
    EXPECT_EQ(affine.Fun_WarpToMosaicTwo(m, imageRow(d + "/b.tif", 20, 20), 200, 150, 0, 0, 0, 0,
                                         {1, 0, 30, 0, 1, 30}, nullptr, 1, 1, 1),
              WarpResult::Drawn);
    // Probes are row, column. (50, 50) shares the block of columns 48 to 63 with the window
    // starting at 60 and keeps its 9, while (50, 65) inside the window is cleared. (125, 130) lies
    // below the window's last row 119 in a block the window cuts. (31, 27) and (31, 55) lie just
    // outside the pasted box, in blocks it touches. Within b's footprint band 2 keeps 9.
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/m.tif').ReadAsArray()\n"
                        "print([list(a[:, y, x]) for y, x in ((50, 50), (50, 65), (85, 105), (125, 130), (50, 150),\n"
                        "    (31, 31), (31, 27), (31, 55), (45, 45))])"),
              "[[9, 9, 9], [0, 0, 0], [100, 100, 100], [9, 9, 9], [9, 9, 9], "
              "[200, 9, 200], [9, 9, 9], [9, 9, 9], [200, 9, 200]]");
}

// ------------------------------------------------------------ strip files

TEST(StripFiles, TransformFileRoundTrip)
{
    const std::string d = freshDir("stripcoor");
    CMatchUtil util;
    const CString path = (d + "/7.txt").c_str();
    // The head must be written first, as the rows are added behind it: canvas size, centre image
    // size, then origin.
    ASSERT_TRUE(util.Write_StripCoorHead(path, 1430, 494, 640, 480, -276, -7));
    ASSERT_TRUE(util.Write_StripCoorRow(path, {1.5, 0, -277.25, 0, 1, 6.5}));
    ASSERT_TRUE(util.Write_StripCoorRow(path, kIdentityAffine));
    // Rows end with a tab before the line end, and six decimals are kept, so an affine read back
    // is rounded to that.
    EXPECT_EQ(readFile(d + "/7.txt"), "1430\t494\t640\t480\t-276\t-7\n"
                                      "1.500000\t0.000000\t-277.250000\t0.000000\t1.000000\t6.500000\t\n"
                                      "1.000000\t0.000000\t0.000000\t0.000000\t1.000000\t0.000000\t\n");
    int W = 0, H = 0, x = 0, y = 0;
    EXPECT_TRUE(util.Read_StripCoorSize(path, W, H));
    EXPECT_TRUE(util.Read_StripCoorOffset(path, x, y));
    EXPECT_EQ(std::vector<int>({W, H, x, y}), std::vector<int>({1430, 494, -276, -7}));
    std::vector<std::array<double, 2>> offsets;
    // Starts with one row so that a reader that adds without clearing would return three instead
    // of two.
    std::vector<AffineParams> rows = {kIdentityAffine};
    W = H = 0;
    EXPECT_TRUE(util.Read_StripCoorFileSize(path, offsets, rows, W, H));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2], -277.25);
    EXPECT_EQ(offsets.back()[0], -276);
    EXPECT_EQ(W, 1430);
    // A missing file is a failure that also empties the rows, so affines of the strip read before
    // cannot be taken for this one's.
    EXPECT_FALSE(util.Read_StripCoorFile((d + "/none.txt").c_str(), offsets, rows));
    EXPECT_TRUE(rows.empty());
}

// Side A is put in strip k's mosaic pixels by its pass, side B by the next
// strip's; a pair without file leaves an empty companion.
TEST(StripFiles, CompanionsTakeOneSideFromEachStrip)
{
    const std::string d = freshDir("companion");
    const CString pairPath = (d + "/a.tif&&b.tif.txt").c_str();
    ASSERT_TRUE(Write_MatchFile(pairPath, {pair(10, 20, 30, 40), pair(1, 2, 3, 4)}, 2, 5));
    CMatchUtil util;
    // A point is scaled by the ratio, then mapped, then moved by the origin: (10, 20) becomes (5,
    // 10), then (105, 60), and less (-10, -20) it is (115, 80). The fifth argument names the side.
    EXPECT_TRUE(util.Fun_TransBetStripSide({1, 0, 100, 0, 1, 50}, pairPath, -10, -20, 0, 0.5));
    // The second side goes into the companion begun by the first call and must leave side A alone:
    // (30, 40) becomes (60, 80) and, less (0, -1), (60, 81).
    EXPECT_TRUE(util.Fun_TransBetStripSide({2, 0, 0, 0, 2, 0}, pairPath, 0, -1, 1, 1.0));
    int a = 0, b = 0, n = 0;
    std::vector<DoubCpoint> m;
    ASSERT_TRUE(util.Read_MatchFile((d + "/a.tif&&b.tifTrans.txt").c_str(), a, b, n, m));
    EXPECT_EQ(std::vector<int>({a, b, n}), std::vector<int>({2, 5, 2}));
    EXPECT_EQ(std::vector<double>({m[0].x1, m[0].y1, m[0].x2, m[0].y2}), std::vector<double>({115, 80, 60, 81}));
    // The appending reader keeps what the vector holds, so the two matches are there twice.
    util.Read_MatchFileAppend((d + "/a.tif&&b.tifTrans.txt").c_str(), a, b, n, m);
    EXPECT_EQ(m.size(), 4u);

    // The call succeeds without a pair file; the companion exists with a count of 0, so a later
    // reader meets an empty link and not a missing file.
    EXPECT_TRUE(util.Fun_TransBetStripSide(kIdentityAffine, (d + "/x.tif&&y.tif.txt").c_str(), 0, 0, 0, 1.0));
    ASSERT_TRUE(util.Read_MatchFile((d + "/x.tif&&y.tifTrans.txt").c_str(), a, b, n, m));
    EXPECT_EQ(n, 0);
}

// ------------------------------------------------------------ the passes

// A link without pair file, and one whose points lie on a line, are the
// identity, each told on the host's list; the strip's file is whole.
TEST(StripPass, MissingOrSingularLinksAreTheIdentityAndTold)
{
    const std::string d = freshDir("strippass");
    compat::CreateFolder((d + "/MatchIndex").c_str());
    compat::CreateFolder((d + "/ImgCoor").c_str());
    std::vector<ListFormat> strip;
    // With four images the second is the centre, so p0 links forward to p1, while p2 and p3 link
    // back toward it.
    for (const char* n : {"p0.tif", "p1.tif", "p2.tif", "p3.tif"})
        strip.push_back(imageRow(d + "/" + n, 100, 80, "9"));
    // p0 -> p1: 25 matches of a shift by (60, -2); p1 -> p2: missing;
    // p2 -> p3: 25 matches on one line.
    std::vector<DoubCpoint> shift, line;
    // The shifted points fill a grid, j = 7 giving (35, 19), and so determine an affine. The
    // others lie on a line in both images, and 25 of them help no more than two.
    for (int j = 0; j < 25; ++j) {
        const double x = 3.0 * j + (j % 5) * 7, y = 2.0 * (j / 5) * 9 + j % 3;
        shift.push_back(pair(x + 60, y - 2, x, y));
        line.push_back(pair(j, j, j + 50, j));
    }
    ASSERT_TRUE(Write_MatchFile(PairMatchPath((d + "/MatchIndex/").c_str(), strip[0].imagePath, strip[1].imagePath),
                                shift, 0, 1));
    ASSERT_TRUE(Write_MatchFile(PairMatchPath((d + "/MatchIndex/").c_str(), strip[2].imagePath, strip[3].imagePath),
                                line, 2, 3));
    // Stands in for the program's window and keeps the lines sent to the host's list, so they can
    // be compared.
    compat::RecordingWindow host;
    CWnd list(host.hwnd());
    ProcessInput input;
    input.hostWnd = &list;
    input.imageGsd = input.mosaicGsd = 0.05;
    const ListFormat centre =
        Fun_ChainStripImages(input, strip, (d + "/MatchIndex/").c_str(), {}, (d + "/ImgCoor/").c_str());
    EXPECT_EQ(centre.imagePath, strip[1].imagePath);
    // A break is told under the name of the outer image of the link, in order outward from the
    // centre, with a different text for a missing file and for an unsolvable fit.
    EXPECT_EQ(host.lines(), (std::vector<std::string>{d + "/p2.tif与相邻影像没有匹配文件，按单位变换拼接",
                                                      d + "/p3.tif与相邻影像的仿射变换无法解算，按单位变换拼接"}));
    const std::vector<std::string> rows = lines(readFile(d + "/ImgCoor/9.txt"));
    ASSERT_EQ(rows.size(), 5u);
    // p0 lies at (-60, 2) in the frame of p1, so the origin is -59 and 0, the width 100 + 59 = 159
    // and the height 80 + 2 = 82; the centre's size stands between them.
    EXPECT_EQ(rows[0], "159\t82\t100\t80\t-59\t0");
    // The matches say p0 = p1 + (60, -2); the link runs from p0 into p1, so the signs are
    // reversed.
    EXPECT_EQ(rows[1], "1.000000\t0.000000\t-60.000000\t0.000000\t1.000000\t2.000000\t");
    // The centre is the identity by definition, p2 and p3 through their broken links, so those two
    // are drawn on top of the centre.
    for (int k : {2, 3, 4})
        EXPECT_EQ(rows[size_t(k)], "1.000000\t0.000000\t0.000000\t0.000000\t1.000000\t0.000000\t") << k;

    // One image: its own frame.
    const size_t told = host.lines().size();
    Fun_ChainStripImages(input, {imageRow(d + "/solo.tif", 100, 80, "8")}, (d + "/MatchIndex/").c_str(), {},
                         (d + "/ImgCoor/").c_str());
    EXPECT_EQ(readFile(d + "/ImgCoor/8.txt"), "100\t80\t100\t80\t0\t0\n"
                                              "1.000000\t0.000000\t0.000000\t0.000000\t1.000000\t0.000000\t\n");
    // A strip of one image has no link to solve, so nothing may be reported.
    EXPECT_EQ(host.lines().size(), told);
}

// A mosaic whose windows cannot be written is not put in place.
TEST(StripPass, MosaicThatCannotBeWrittenIsToldAndLeftOut)
{
    const std::string d = freshDir("mosaicfail");
    compat::CreateFolder((d + "/ImgCoor").c_str());
    makeImage(d + "/only.tif", 60, 40, 3);
    const std::vector<ListFormat> strip = {imageRow(d + "/only.tif", 60, 40, "1")};
    compat::RecordingWindow host;
    CWnd list(host.hwnd());
    ProcessInput input;
    input.hostWnd = &list;
    // Equal ground sizes make the ratio 1, so the mosaic is as wide as the image, which the last
    // check uses.
    input.imageGsd = input.mosaicGsd = 0.1;
    const ListFormat centre = Fun_ChainStripImages(input, strip, (d + "/").c_str(), {}, (d + "/ImgCoor/").c_str());
    // A folder with the work file's name blocks its creation, and this works for a user with full
    // rights too, where withdrawn write permission would not.
    compat::CreateFolder((d + "/Mosic.tif.partial.tif").c_str());   // the work file cannot be made
    Fun_MosicStrips(input, (d + "/ImgCoor/").c_str(), {strip}, {}, (d + "/Mosic.tif").c_str(),
                    (d + "/Mosic.tfw").c_str(), {centre});
    EXPECT_FALSE(exists(d + "/Mosic.tif"));
    ASSERT_GE(host.lines().size(), 2u);
    // The failure must be the last line, after the lines about the images.
    EXPECT_EQ(host.lines().back(), "拼接图生成失败：" + d + "/Mosic.tif");

    // Without the obstacle the same pass draws it whole.
    compat::RemoveFolder((d + "/Mosic.tif.partial.tif").c_str());
    const size_t told = host.lines().size();
    Fun_MosicStrips(input, (d + "/ImgCoor/").c_str(), {strip}, {}, (d + "/Mosic.tif").c_str(),
                    (d + "/Mosic.tfw").c_str(), {centre});
    const std::vector<std::string> all = host.lines();
    // Just the lines of the second pass are compared: one start, one end and no leftover failure.
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(told), all.end()),
              (std::vector<std::string>{d + "/only.tif正在拼接", d + "/only.tif拼接完成"}));
    EXPECT_EQ(python(d, "print(gdal.Open(D + '/Mosic.tif').RasterXSize)"), "60");
}

TEST(StripPass, WorldFileNamesTheUpperLeftPixelCentre)
{
    const std::string d = freshDir("tfw");
    ListFormat centre = imageRow(d + "/c.tif", 640, 480);
    centre.X = 500020.0;
    centre.Y = 3399980.0;
    // The centre image's half size is measured in image pixels of 0.05, 320 * 0.05 = 16, but the
    // origin in mosaic pixels of 0.1, 276 * 0.1 = 27.6. Mixing up the two sizes would move the
    // mosaic on the ground.
    ASSERT_TRUE(Write_MosicTfw((d + "/m.tfw").c_str(), centre, 0.05, 0.1, -276, -7));
    // Left edge 500020 - 16 - 27.6, top edge 3399980 + 12 + 0.7, then half a pixel in.
    EXPECT_EQ(readFile(d + "/m.tfw"), "0.100000\n0.000000\n0.000000\n-0.100000\n499976.450000\n3399992.650000\n");
    EXPECT_EQ(MosaicRatio(0.05, 0.1), 0.5);
    // A ground size of 0 means unknown; the ratio falls back to 1 instead of 0 or a division by
    // zero.
    EXPECT_EQ(MosaicRatio(0.0, 0.1), 1.0);
    EXPECT_EQ(MosaicRatio(0.05, 0.0), 1.0);
}

TEST(StripDriver, FlightAngleFromTheFirstThreeTurns)
{
    // Builds list rows that carry positions alone, since the angle depends on nothing else.
    auto at = [](std::vector<std::pair<double, double>> xy) {
        std::vector<ListFormat> l;
        for (auto [x, y] : xy) {
            ListFormat r;
            r.X = x;
            r.Y = y;
            l.push_back(r);
        }
        return Fun_FlightAngle(l);
    };
    // Steps along a row of equal Y are left out, and with no step remaining the angle is 0, not a
    // division by a count of zero.
    EXPECT_EQ(at({{0, 0}, {10, 0}, {20, 0}}), 0.0);
    EXPECT_EQ(at({}), 0.0);
    // The first step has dY = 0 and is skipped; the second gives atan(10 / 10).
    EXPECT_NEAR(at({{0, 0}, {10, 0}, {20, 10}}), std::atan(1.0), 1e-15);
    // The fourth step would give atan(-3) and pull the mean away from 45 degrees if it were
    // counted.
    EXPECT_NEAR(at({{0, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 0}}), std::atan(1.0), 1e-15) << "three are enough";
    // The division gives minus infinity, whose arctangent is -pi/2. The angle comes back negative,
    // so bringing it into the positive range is left to a later step.
    EXPECT_NEAR(at({{0, 0}, {0, 10}}), -M_PI / 2, 1e-15) << "dX = 0";
}

TEST(StripDriver, WithoutImagesNothingIsDrawnAndItIsTold)
{
    const std::string d = freshDir("stripnone");
    // Three head lines and one row whose image file is not created, so the list is readable but
    // has nothing to draw.
    write(d + "/p.lst", "S 1\nI 2\nh\n11 1 a.tif " + d + "/a.tif cam1\n");
    compat::RecordingWindow host;
    CWnd list(host.hwnd());
    ProcessInput input;
    input.hostWnd = &list;
    compat::CreateFolder((d + "/prj").c_str());
    compat::CreateFolder((d + "/prj/Mosice").c_str());
    // A turned mosaic from an earlier run must be removed, or it would pass for the result of this
    // one.
    write(d + "/prj/Mosice/Mosic.tif", "stale");
    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    COrderMatch().Fun_MatchImage(input, (d + "/p.lst").c_str(), "", (d + "/prj").c_str(), "");
    EXPECT_EQ(console.text().toStdString(), "影像路径不正确，未找到原始影像，未做金字塔影像\n");
    EXPECT_EQ(host.lines(), std::vector<std::string>{"没有可拼接的影像"});
    for (const char* f : {"/Mosic.tif", "/Mosic.tfw", "/Mosice/Mosic.tif"})
        EXPECT_FALSE(exists(d + "/prj" + f)) << f;
    // The folders are made before the images are looked for, so they exist even though nothing was
    // drawn.
    for (const char* f : {"/Features", "/MatchIndex", "/MatchIndexBet", "/ImgCoor", "/Mosice"})
        EXPECT_TRUE(compat::IsDirectory((d + "/prj" + f).c_str())) << f;

    suitetest::CapturedOutput root;
    // The root is refused before any work, as the run creates and removes files in the project
    // folder.
    COrderMatch().Fun_MatchImage(input, (d + "/p.lst").c_str(), "", "/", "");
    EXPECT_EQ(root.text().toStdString(), "工程目录为空或为根目录，不能在其中匹配\n");
}

TEST(StripMatching, NearestImageOfTheNextStripAndItsCompanionCleared)
{
    const std::string d = freshDir("betpair");
    std::vector<ListFormat> next;
    for (auto [name, x] : std::vector<std::pair<const char*, double>>{{"n0.tif", 0}, {"n1.tif", 30}, {"n2.tif", 10}}) {
        ListFormat r = imageRow(d + "/" + name, 10, 10, "2");
        r.X = x;
        next.push_back(r);
    }
    ListFormat a = imageRow(d + "/a.tif", 10, 10, "1");
    a.X = 20;   // n1 and n2 equally near: the earlier one
    write(d + "/a.tif&&n1.tifTrans.txt", "old");
    // One empty feature set for each of the three images in the next strip, so no match can be
    // found.
    const std::vector<ImageFeatures> none(3);
    // The path names the chosen pair even when no pair file was written; the caller learns which
    // image was nearest, not that matches exist.
    EXPECT_EQ(Fun_MatchBetStripImage(next, a, 0, none, none, (d + "/").c_str(), 1.0), CString((d + "/a.tif&&n1.tif.txt").c_str()));
    // The old companion belongs to earlier matches and would otherwise be read as the link of this
    // run.
    EXPECT_FALSE(exists(d + "/a.tif&&n1.tifTrans.txt"));
    EXPECT_FALSE(exists(d + "/a.tif&&n1.tif.txt")) << "no features, no file";
    // Without a next strip there is no nearest image, and the empty path says so.
    EXPECT_EQ(Fun_MatchBetStripImage({}, a, 0, none, none, (d + "/").c_str(), 1.0), CString());

    StripList strips;
    // A new strip begins where the id differs from the row before, so the rows of a strip must
    // stand together in the list.
    Fun_SplitStrips({imageRow("x", 1, 1, "1"), imageRow("y", 1, 1, "2"), imageRow("z", 1, 1, "1")}, strips);
    EXPECT_EQ(strips.size(), 3u) << "equal ids apart are strips of their own";
}
