// Calibration from metadata, band warp and colour ramp, checked against the
// NumPy reference of procfixture.py.
#include "skylookprocessing/bandcalibration.h"
#include "skylookprocessing/bandwarp.h"
#include "fixture.h"
#include "skylookprocessing/processingpaths.h"
#include "testsupport.h"
#include "skylookprocessing/thematiccolor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exiv2/exiv2.hpp>
#include <gdal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace skyproc;
using namespace skyproctest;

namespace {

// Fixture for the tests that read and write images. The library set-up runs before each TEST_F;
// the plain TEST cases further down do not get it.
class Primitives : public ::testing::Test {
protected:
    void SetUp() override { initProcessingLibraries(); }
};

// Turns a variant list into numbers for the warp calls. A variant that holds no list gives an
// empty result, and an entry that is not a number becomes 0.
QList<double> toDoubles(const QVariant& v)
{
    QList<double> out;
    for (const QVariant& x : v.toList())
        out << x.toDouble();
    return out;
}

} // namespace

TEST_F(Primitives, ReadsCalibrationFromMetadata)
{
    const QString dir = suitetest::freshDir(QStringLiteral("read"));
    const QStringList bands = makeCapture(dir);
    ASSERT_EQ(bands.size(), 4);

    BandCalibration cal;
    QList<double> focal;
    CalibrationExtras extras;
    // The extras hold pointers to the caller's variables, so the list has to outlive the read.
    extras.focalLengths = &focal;
    ASSERT_TRUE(readBandCalibration(bands[1], cal, extras));
    EXPECT_DOUBLE_EQ(cal.calibration1, 1.05);
    EXPECT_DOUBLE_EQ(cal.calibration2, 0.51);
    EXPECT_DOUBLE_EQ(cal.calibration3, 0.01);
    EXPECT_DOUBLE_EQ(cal.vignettingCenterX, 40.5);
    EXPECT_DOUBLE_EQ(cal.vignettingCenterY, 29.75);
    EXPECT_DOUBLE_EQ(cal.vignettingPolynomial[0], 1.0);
    EXPECT_DOUBLE_EQ(cal.vignettingPolynomial[2], 2e-6);
    EXPECT_DOUBLE_EQ(cal.irradianceExposureTime, 0.0021);
    EXPECT_DOUBLE_EQ(cal.irradianceGain, 1.02);
    EXPECT_EQ(cal.blackLevel, 1088);
    ASSERT_EQ(focal.size(), 1);
    EXPECT_DOUBLE_EQ(focal[0], 5.5);
    // The factor is exposure time x calibration2 x 1000 x gain + calibration3. With the values
    // read above that is 0.0021 x 0.51 x 1000 x 1.02 + 0.01 = 1.10242.
    EXPECT_DOUBLE_EQ(exposureFactor(cal), 0.0021 * 0.51 * 1000.0 * 1.02 + 0.01);
}

TEST_F(Primitives, MakeSelectsCalibrationKey)
{
    // Any make other than "fernlux" (case aside) reads the KALMOR key.
    for (const QString& make : {QStringLiteral("FERNLUX"), QStringLiteral("Fernlux Ltd")}) {
        const QString dir = suitetest::freshDir(QStringLiteral("make"));
        const QStringList bands = makeCapture(dir, {QStringLiteral("--make"), make});
        BandCalibration cal;
        EXPECT_TRUE(readBandCalibration(bands[0], cal)) << make.toStdString();
        EXPECT_DOUBLE_EQ(cal.calibration1, 1.0);
    }
}

TEST_F(Primitives, FailedReadLeavesRecordAndSaysWhy)
{
    const QString dir = suitetest::freshDir(QStringLiteral("fail"));
    // The vignetting centre is left out of a single band, the one read below, so the other keys
    // are there and the read fails on one missing entry.
    const QStringList bands = makeCapture(dir, {QStringLiteral("--skip"), QStringLiteral("Xmp.Camera.VignettingCenter_NM"),
                                                QStringLiteral("--skip-band"), QStringLiteral("2")});
    BandCalibration cal;
    // A marker value: a read that stored fields before noticing the missing key would overwrite
    // the 42.
    cal.calibration1 = 42.0;
    QString why;
    EXPECT_FALSE(readBandCalibration(bands[2], cal, {}, &why));
    EXPECT_DOUBLE_EQ(cal.calibration1, 42.0);
    EXPECT_FALSE(why.isEmpty());

    EXPECT_FALSE(readBandCalibration(dir + QStringLiteral("/missing_555nm.tif"), cal, {}, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("Read Exif Error."))) << why.toStdString();

    // A GeoTIFF without any metadata.
    QFile::copy(bands[0], dir + QStringLiteral("/plain.tif"));
    // Writing empty containers replaces the metadata that came along with the copied file. The
    // image itself stays readable, so the failure below is due to the absent keys and not to a
    // broken file.
    Exiv2::ExifData noExif;
    Exiv2::XmpData noXmp;
    ASSERT_TRUE(writeImageMetadata(dir + QStringLiteral("/plain.tif"), noExif, noXmp));
    EXPECT_FALSE(readBandCalibration(dir + QStringLiteral("/plain.tif"), cal, {}, &why));
    EXPECT_DOUBLE_EQ(cal.calibration1, 42.0);
}

TEST_F(Primitives, CalibratedBandsMatchNumpy)
{
    // The space and the Chinese characters in the directory name test path handling in the library
    // as well as in the reference script.
    const QString dir = suitetest::freshDir(QString::fromUtf8("calib 中文"));
    const QStringList bands = makeCapture(dir);
    const QString refDir = dir + QStringLiteral("/ref");
    QDir().mkpath(refDir);
    makeReference(bands, refDir);

    BandCalibration cal;
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    // The same read that fills the calibration also hands out the band's Exif and XMP data, which
    // are passed on below to be written into the 16-bit product.
    CalibrationExtras keep;
    keep.keepExif = &exif;
    keep.keepXmp = &xmp;
    ASSERT_TRUE(readBandCalibration(bands[0], cal, keep));
    // Entry 0 of both lists belongs to bands[0]; another band would need its own index.
    const BandScale scale{testRefList()[0], testRadiance()[0]};

    const QString f32 = dir + QStringLiteral("/b1_ref.tif");
    ASSERT_TRUE(calibrateBandImage(cal, scale, CalibratedForm::Float32Clamped, bands[0], f32));
    int bad = 0;
    // The comparison leaves the number of pixels outside the tolerance in bad, which decides the
    // test. The worst difference serves only for the message.
    const double worst = maxDifference(readRaster(f32), readRaster(refDir + QStringLiteral("/ref32_1.tif")), 1e-5, &bad);
    EXPECT_EQ(bad, 0) << "worst " << worst;

    const QString u16 = dir + QStringLiteral("/REF_b1.tif");
    ASSERT_TRUE(calibrateBandImage(cal, scale, CalibratedForm::UInt16Scaled, bands[0], u16, &exif, &xmp));
    const Raster r16 = readRaster(u16);
    EXPECT_EQ(r16.type, GDT_UInt16);
    // The tolerance is in 16-bit steps here, so a pixel may differ by 2 counts from the reference,
    // where the float product is held to 1e-5.
    maxDifference(r16, readRaster(refDir + QStringLiteral("/ref16_1.tif")), 2.0, &bad);
    EXPECT_EQ(bad, 0);
    // Reading the calibration back from the product proves that its metadata is complete enough to
    // be used as an input again.
    BandCalibration again;
    EXPECT_TRUE(readBandCalibration(u16, again)) << "band metadata carried into the UInt16 product";
    EXPECT_EQ(again.blackLevel, cal.blackLevel);

    // The strip form over a whole image agrees with the same reference.
    const Raster raw = readRaster(bands[0]);
    // The strip function works on plain buffers, so the raster's values are converted to 16-bit
    // counts first and the float results are put back into a copy of the raster for the
    // comparison.
    std::vector<uint16_t> counts(raw.values.begin(), raw.values.end());
    std::vector<float> rows(counts.size());
    // The last three arguments are the number of rows, the first row and the width. The first row
    // matters for a partial strip, since vignetting depends on a pixel's place in the whole image.
    calibrateBandRows(cal, scale, rows.data(), counts.data(), raw.height, 0, raw.width);
    Raster strip = raw;
    strip.values.assign(rows.begin(), rows.end());
    maxDifference(strip, readRaster(refDir + QStringLiteral("/ref32_1.tif")), 1e-6, &bad);
    EXPECT_EQ(bad, 0);

    // Unreadable input: failure, and no output left behind.
    const QString none = dir + QStringLiteral("/none.tif");
    QString why;
    EXPECT_FALSE(calibrateBandImage(cal, scale, CalibratedForm::Float32, dir + QStringLiteral("/absent.tif"), none,
                                    nullptr, nullptr, &why));
    EXPECT_FALSE(QFileInfo::exists(none));
    // Input and output are the same file, which has to be refused, as writing the output would
    // destroy the source.
    EXPECT_FALSE(calibrateBandImage(cal, scale, CalibratedForm::Float32, bands[0], bands[0]));
    // Neither the successful nor the refused calls may leave a hidden partial file in the
    // directory.
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral(".*part*")}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(Primitives, PixelModelEdgeCases)
{
    // The polynomial has only its constant term set to 1, so vignetting has no effect and the
    // position does not matter. The exposure factor is 0.001 x 1 x 1000 x 1 = 1, which leaves the
    // count and the black level as the only things that shape the result.
    BandCalibration cal;
    cal.calibration1 = 1.0;
    cal.vignettingPolynomial[0] = 1.0;
    cal.irradianceExposureTime = 0.001;
    cal.calibration2 = 1.0;
    cal.irradianceGain = 1.0; // k = 1
    cal.blackLevel = 100;
    const BandScale unit{1.0, 1.0};
    // The counts lie below, at, below and far above the black level of 100. The order mixes them
    // so that a clamped pixel has unclamped neighbours to disturb.
    const uint16_t in[4] = {0, 100, 50, 60000};
    float out[4];
    calibrateBandRows(cal, unit, out, in, 1, 0, 4);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f); // below the black level: clamped
    EXPECT_EQ(out[3], 1.0f); // above 1: clamped
}

// The blank test by counts marks the pixels the full model makes blank
// (|reflectance| <= 1e-5), also where a count of one is about the limit,
// and for calibrations the count rules cannot hold for (it runs the model).
TEST_F(Primitives, BlankTestMatchesTheModel)
{
    // One calibration and scale for each case, with the fields in the order of the initialisers
    // below. The last one tells whether the test is expected to settle pixels by count alone.
    struct Case {
        const char* what;
        double cal1, exposure, gain, cal3;
        double poly[7];
        double cx, cy;
        uint16_t black;
        BandScale scale;
        bool decided; // the counts decide most pixels
    };
    // The last two cases expect no deciding counts: with a negative scale, or a polynomial that
    // reaches 0, a larger count need not mean a larger reflectance, so no count limit could stand
    // in for the model.
    const Case cases[] = {
        {"camera-like", 0.00035, 0.002, 1.0, 0.0, {1.0, 1e-4, -2e-7, 3e-11, 0, 0, 0}, 150.5, 100.25, 64, {0.5, 0.5}, true},
        {"one count is about the limit", 1.0, 0.001, 1.0, 0.0, {1.0, 0, 0, 0, 0, 0, 0}, 1, 1, 10, {1.0, 1e5}, true},
        {"no black level", 2.0, 0.01, 2.0, 0.5, {0.9, 0, -1e-6, 0, 0, 0, 0}, 10, 190, 0, {0.2, 0.7}, true},
        {"negative radiance", 0.00035, 0.002, 1.0, 0.0, {1.0, 0, 0, 0, 0, 0, 0}, 150, 100, 64, {0.5, -0.5}, false},
        {"polynomial through 0", 0.00035, 0.002, 1.0, 0.0, {1.0, -0.01, 0, 0, 0, 0, 0}, 0, 0, 64, {0.5, 0.5}, false},
    };
    const int w = 300, h = 200;
    std::vector<uint16_t> counts(size_t(w) * h);
    // The first term runs through 0 to 399, which spans the black levels 0, 10 and 64 of the
    // cases. Pixels where x + y is a multiple of 97 get 60000 on top: x = 97, y = 0 gives 679 %
    // 400 + 60000 = 60279. The largest possible value, 60399, still fits 16 bits.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            counts[size_t(y) * w + x] = uint16_t((x * 7 + y * 13) % 400 + ((x + y) % 97 == 0 ? 60000 : 0));
    for (const Case& c : cases) {
        BandCalibration cal;
        cal.calibration1 = c.cal1;
        cal.irradianceExposureTime = c.exposure;
        cal.calibration2 = 1.0;
        cal.irradianceGain = c.gain;
        cal.calibration3 = c.cal3;
        std::copy(c.poly, c.poly + 7, cal.vignettingPolynomial);
        cal.vignettingCenterX = c.cx;
        cal.vignettingCenterY = c.cy;
        cal.blackLevel = c.black;
        const BlankTest test(cal, c.scale, w, h);
        // Checks which way the test works and not only its result, since a fallback to the model
        // would give the right answers as well.
        EXPECT_EQ(test.decidingCount() > 0, c.decided) << c.what << ": " << test.decidingCount();
        std::vector<float> model(counts.size());
        // Here the order is width, first row, number of rows, unlike calibrateBandRows, which
        // takes the number of rows first and the width last. All of them are plain integers, so
        // the compiler does not notice a swap.
        calibrateBandCountsHere(cal, c.scale, CalibratedForm::Float32Clamped, counts.data(), model.data(), w, 0, h);
        // The filler 7 is neither 0 nor 1, so a pixel that rows() leaves out is counted as a
        // mismatch below.
        std::vector<uint8_t> blank(counts.size(), 7);
        // The lower part is done before the first five rows, which shows that a strip depends on
        // its stated first row and not on earlier calls. Both pointers are moved by 5 x 300
        // elements to match that row.
        test.rows(counts.data() + size_t(5) * w, blank.data() + size_t(5) * w, w, 5, h - 5); // from row 5 on
        test.rows(counts.data(), blank.data(), w, 0, 5);
        int blanks = 0, mismatches = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            const bool expected = std::fabs(model[i]) <= 1e-5f;
            blanks += expected;
            // A pixel is wrong when its mark differs from the model or is anything other than 0 or
            // 1.
            mismatches += (blank[i] == 1) != expected || blank[i] > 1;
        }
        EXPECT_EQ(mismatches, 0) << c.what;
        // Without a blank pixel in the case, the comparison above would prove little.
        EXPECT_GT(blanks, 0) << c.what;
        // The same for the double-precision model of the custom index.
        const BlankTest doubleTest(cal, c.scale, w, h, true);
        // The model buffer is reused, now with the output of the row function, and the limit of
        // 1e-5 stays the same.
        calibrateBandRows(cal, c.scale, model.data(), counts.data(), h, 0, w);
        doubleTest.rows(counts.data(), blank.data(), w, 0, h);
        mismatches = 0;
        for (size_t i = 0; i < counts.size(); ++i)
            mismatches += (blank[i] == 1) != (std::fabs(model[i]) <= 1e-5f) || blank[i] > 1;
        EXPECT_EQ(mismatches, 0) << c.what << " (double model)";
    }
}

TEST_F(Primitives, WarpMatchesInverseMapping)
{
    const QString dir = suitetest::freshDir(QStringLiteral("warp"));
    // An odd size, small enough for the script, that is not a multiple of any usual block or
    // vector width.
    const QStringList bands = makeCapture(dir, {QStringLiteral("--width"), QStringLiteral("97"),
                                                QStringLiteral("--height"), QStringLiteral("71")});
    const QVariantList regs = testRegList();
    for (int i = 0; i < regs.size(); ++i) {
        const QList<double> h = toDoubles(regs[i]);
        const QString out = dir + QStringLiteral("/reg%1.tif").arg(i);
        ASSERT_TRUE(warpBandImage(bands[1], out, h));
        QStringList hs;
        // 17 significant digits carry a double through text without loss. The comparison below
        // allows no difference, so the script must work with exactly the same homography.
        for (double v : h)
            hs << QString::number(v, 'g', 17);
        const QString ref = dir + QStringLiteral("/np%1.tif").arg(i);
        runFixture({QStringLiteral("warp"), bands[1], ref, hs.join(',')});
        int bad = 0;
        const Raster got = readRaster(out);
        EXPECT_EQ(got.type, GDT_UInt16);
        // The warped pixels no longer lie where the band's did, and the product is expected to
        // carry no geotransform.
        EXPECT_FALSE(got.hasGeoTransform);
        maxDifference(got, readRaster(ref), 0.0, &bad);
        EXPECT_EQ(bad, 0) << "homography " << i;
    }
}

TEST_F(Primitives, WarpEdgeCases)
{
    const int w = 6, h = 5;
    std::vector<uint16_t> src(w * h);
    // Source values run from 1 to 291 and are never 0, so a 0 in the output can only be a pixel
    // the warp left blank.
    for (int i = 0; i < w * h; ++i)
        src[i] = uint16_t(10 * i + 1);
    std::vector<uint16_t> out;
    ASSERT_TRUE(warpRaster(src.data(), w, h, {1, 0, 0, 0, 1, 0, 0, 0, 1}, out));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Even the identity loses a frame one pixel wide: of the 6 x 5 pixels only the inner 4
            // x 3 keep their value.
            const bool inside = x >= 1 && y >= 1 && x <= w - 2 && y <= h - 2;
            EXPECT_EQ(out[y * w + x], inside ? src[y * w + x] : 0) << x << "," << y;
        }
    // The identity's copy gives what the general mapping gives (a scaled identity takes that path).
    std::vector<uint16_t> mapped;
    // Twice the identity is the same mapping, because the factor cancels in the division by the
    // third coordinate, but it is not recognised as the identity and so is computed pixel by
    // pixel.
    warpRaster(src.data(), w, h, {2, 0, 0, 0, 2, 0, 0, 0, 2}, mapped);
    EXPECT_EQ(mapped, out);
    // Sizes at the limit of the frame: 2 x 5 and 6 x 2 have no inner pixel at all, 3 x 3 has
    // exactly one. The calls read only the first width x height values of the source.
    for (const auto& size : {std::pair<int, int>{2, 5}, {6, 2}, {3, 3}}) {
        std::vector<uint16_t> copied;
        warpRaster(src.data(), size.first, size.second, {1, 0, 0, 0, 1, 0, 0, 0, 1}, copied);
        warpRaster(src.data(), size.first, size.second, {2, 0, 0, 0, 2, 0, 0, 0, 2}, mapped);
        EXPECT_EQ(copied, mapped) << size.first << "x" << size.second;
    }
    // An identity read in place with its frame cleared is the identity warp.
    EXPECT_TRUE(isIdentityHomography({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // Only the literal identity counts, although this one warps the same. The next line covers a
    // list with an element missing.
    EXPECT_FALSE(isIdentityHomography({2, 0, 0, 0, 2, 0, 0, 0, 2}));
    EXPECT_FALSE(isIdentityHomography({1, 0, 0, 0, 1, 0, 0, 0}));
    for (const auto& size : {std::pair<int, int>{1, 1}, {2, 5}, {6, 2}, {3, 3}, {6, 5}}) {
        // The frame is cleared in place, so each size works on its own copy of the source values.
        std::vector<uint16_t> copied, framed(src.begin(), src.begin() + size.first * size.second);
        warpRaster(src.data(), size.first, size.second, {1, 0, 0, 0, 1, 0, 0, 0, 1}, copied);
        clearOuterFrame(framed.data(), size.first, size.second);
        EXPECT_EQ(framed, copied) << size.first << "x" << size.second;
    }
    // Half a pixel to the right: mean of two neighbours, truncated.
    ASSERT_TRUE(warpRaster(src.data(), w, h, {1, 0, -0.5, 0, 1, 0, 0, 0, 1}, out));
    // Output column 1 samples the source at 1.5, as the matrix maps source to output. With w = 6
    // the neighbours are src[13] = 131 and src[14] = 141, which gives 136.
    EXPECT_EQ(out[2 * w + 1], uint16_t((src[2 * w + 1] + src[2 * w + 2]) / 2));
    // A homography defined up to scale warps the same.
    std::vector<uint16_t> scaled;
    warpRaster(src.data(), w, h, {2, 0, -1, 0, 2, 0, 0, 0, 2}, scaled);
    EXPECT_EQ(scaled, out);
    // Singular: all zero; wrong size: refused.
    ASSERT_TRUE(warpRaster(src.data(), w, h, {0, 0, 0, 0, 0, 0, 0, 0, 0}, out));
    // A singular matrix is no error: the call succeeds and every pixel is 0. A list of the wrong
    // length, as in the next line, makes it return false.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), w * h);
    EXPECT_FALSE(warpRaster(src.data(), w, h, {1, 0, 0}, out));

    const QString dir = suitetest::freshDir(QStringLiteral("warpfail"));
    QString why;
    EXPECT_FALSE(warpBandImage(dir + QStringLiteral("/absent.tif"), dir + QStringLiteral("/o.tif"),
                               {1, 0, 0, 0, 1, 0, 0, 0, 1}, &why));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/o.tif")));
}

TEST(ThematicColor, Classes)
{
    // Thirteen breaks bound twelve classes, numbered 0 to 11.
    QList<double> breaks = vegetationClassBreaks();
    struct Case {
        float value;
        unsigned scheme;
        int cls; // -1: nothing written
    };
    // Both ends belong to the ramp: -1 takes the first class and 1 the last. Values outside it,
    // NaN and the scheme number 6 must leave the colour untouched.
    const Case cases[] = {
        {-1.0f, 5, 0}, {1.0f, 5, 11}, {0.35f, 5, 8}, {0.0f, 5, 5}, {-0.05f, 0, 4},
        {-1.5f, 5, -1}, {1.01f, 5, -1}, {NAN, 5, -1}, {0.5f, 6, -1}, {0.5f, 1, 9},
    };
    for (const Case& c : cases) {
        // These starting values pack to 0x010203, which is how the test recognises that nothing
        // was written.
        uint8_t r = 1, g = 2, b = 3;
        getThematicColor(breaks, c.scheme, c.value, r, g, b);
        const uint32_t rgb = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        if (c.cls < 0)
            EXPECT_EQ(rgb, 0x010203u) << c.value;
        else
            EXPECT_EQ(rgb, thematicClassColor(c.cls, c.scheme)) << c.value;
    }
    EXPECT_EQ(thematicClassColor(8, 5), 0x82FF5Au); // 130, 255, 90
    EXPECT_EQ(thematicClassColor(11, 5), 0x00500Au);

    // A constant raster: all breaks equal, the value takes class 11.
    QList<double> flat;
    for (int i = 0; i < 13; ++i)
        flat << 0.25;
    uint8_t r = 0, g = 0, b = 0;
    getThematicColor(flat, 2, 0.25f, r, g, b);
    EXPECT_EQ((uint32_t(r) << 16) | (uint32_t(g) << 8) | b, thematicClassColor(11, 2));
    // 12 breaks: nothing.
    breaks.removeLast();
    // The same marker idea as above: the 7 has to survive the call with a list that is one break
    // short.
    r = g = b = 7;
    getThematicColor(breaks, 0, 0.0f, r, g, b);
    EXPECT_EQ(r, 7);
}

TEST(ThematicColor, RowPaintsEachValueAsAlone)
{
    // Ramps: the vegetation breaks, a flat one, one from a value range (as
    // the custom index makes them), one whose next-to-last break overshoots
    // the last (not ascending), and too few breaks.
    QList<QList<double>> ramps{vegetationClassBreaks()};
    QList<double> flat, range, overshoot;
    for (int i = 0; i < 13; ++i)
        flat << 0.25;
    // Builds 13 breaks from -0.37 to 0.81 with a step of 1.18 / 12, about 0.0983. The last one is
    // set directly, so rounding errors summed up over the steps do not move the end of the ramp.
    range << -0.37;
    for (int i = 1; i < 12; ++i)
        range << range.last() + (0.81 + 0.37) / 12.0;
    range << 0.81;
    overshoot = range;
    // Index 11 normally holds about 0.712. Raising it to 0.9 puts it above the final 0.81, so a
    // search that relies on ascending breaks would give other classes than the single-value
    // function.
    overshoot[11] = 0.9;
    ramps << flat << range << overshoot << QList<double>{0.0, 1.0};
    std::vector<float> values{NAN, 3.0f, -1.5f, 2.0f, 0.25f, 0.81f, -0.37f, 0.85f, 1.0f, -1.0f, 0.0f};
    // Floats at and beside each break (breaks between two floats included).
    for (double b : vegetationClassBreaks() + range) {
        // A break need not be exactly representable as a float. Taking the rounded value and its
        // two neighbours puts samples on both sides of the break, where a row painter comparing in
        // float could pick another class.
        const float f = float(b);
        for (float v : {f, std::nextafter(f, -2.0f), std::nextafter(f, 2.0f)})
            values.push_back(v);
    }
    // The float after 3 is about 2.4e-7 away, far more than the 1e-12 used below, so it must not
    // be treated like 3 itself.
    values.push_back(std::nextafter(3.0f, 4.0f));
    for (int i = 0; i < 300; ++i)
        values.push_back(-1.2f + 2.4f * float(i) / 299.0f);
    for (const QList<double>& breaks : ramps) {
        const ThematicRamp ramp(breaks);
        // Scheme 6 has no colours, so its rows have to consist of the background alone.
        for (unsigned scheme : {0u, 3u, 5u, 6u}) {
            std::vector<uint8_t> row(values.size() * 3);
            paintThematicRow(ramp, scheme, values.data(), int(values.size()), row.data());
            for (size_t i = 0; i < values.size(); ++i) {
                // The background colour a pixel keeps when no class applies. A value of 3 is given
                // it without asking the ramp, and NaN fails the comparison below and so ends up
                // the same way.
                uint8_t r = 255, g = 250, b = 250;
                if (std::fabs(double(values[i]) - 3.0) > 1e-12)
                    getThematicColor(ramp, scheme, values[i], r, g, b);
                EXPECT_EQ((row[i * 3] << 16) | (row[i * 3 + 1] << 8) | row[i * 3 + 2], (r << 16) | (g << 8) | b)
                    << "value " << values[i] << " scheme " << scheme << " breaks " << breaks.size();
            }
        }
    }
}

#include "workercommon.h"

#include <QImage>
#include <QTransform>

TEST(ProductImages, RotatedClockwise)
{
    // Top-left quadrant red, top-right blue, bottom half green.
    QImage img(64, 32, QImage::Format_RGB888);
    // The three colours make the picture asymmetric, so a turn the wrong way or a mirrored result
    // puts a wrong colour at one of the sampled points.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, y >= 16 ? qRgb(0, 255, 0) : x < 32 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    const QString path = suitetest::freshDir("rotate") + QString::fromUtf8("/旋转.jpg");
    QString error;
    ASSERT_TRUE(skyproc::saveRotatedJpeg(img, path, &error)) << error.toStdString();
    const QImage saved(path);
    // Width and height change places in the turned picture.
    ASSERT_EQ(saved.size(), QSize(32, 64));
    // Column x, row y goes to column H - 1 - y, row x: the top-left corner ends top-right.
    EXPECT_GT(qRed(saved.pixel(28, 4)), 200);
    // With H = 32, output (28, 4) comes from source (4, 3), red; (28, 60) from (60, 3), blue; (4,
    // 30) from (30, 27), green. The points lie inside their areas and need only exceed 200,
    // because JPEG does not keep exact colours.
    EXPECT_GT(qBlue(saved.pixel(28, 60)), 200);
    EXPECT_GT(qGreen(saved.pixel(4, 30)), 200);

    // The parallel turn gives QImage's own turn, pixel for pixel, at sizes
    // that are not a multiple of its bands of rows.
    for (const QSize size : {QSize(1, 1), QSize(7, 5), QSize(130, 3), QSize(3, 200)}) {
        QImage noise(size, QImage::Format_RGB888);
        // Each channel depends on x and y in its own way, so misplaced pixels hardly go unnoticed.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 37 + y) % 256, (y * 91) % 256, (x * y) % 256));
        const QImage turned = skyproc::turnedClockwise(noise);
        // Fast transformation moves pixels without interpolating, which makes an exact comparison
        // possible.
        const QImage expected = noise.transformed(QTransform().rotate(90.0), Qt::FastTransformation);
        ASSERT_EQ(turned.format(), expected.format());
        EXPECT_EQ(turned, expected) << size.width() << "x" << size.height();
    }
}

TEST(ProductImages, RowsPlacedTurnedAsTheTurn)
{
    // Strips of rows placed as they are painted give the turned picture,
    // for strips that do not divide the height.
    for (const QSize size : {QSize(1, 1), QSize(7, 5), QSize(130, 19)}) {
        QImage noise(size, QImage::Format_RGB888);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 37 + y) % 256, (y * 91) % 256, (x * y) % 256));
        // The target is made with width and height exchanged. A new QImage has undefined contents,
        // so it is filled to give any pixel the strips miss a known colour.
        QImage turned(size.height(), size.width(), QImage::Format_RGB888);
        turned.fill(Qt::black);
        for (int y0 = 0; y0 < size.height(); y0 += 8) {
            // The last strip is shorter when 8 does not divide the height: 19 rows are placed as
            // 8, 8 and 3, and 5 rows as a single strip.
            const int rows = std::min(8, size.height() - y0);
            skyproc::placeRowsTurned(noise.constScanLine(y0), size_t(noise.bytesPerLine()), 0, size.width(),
                                     size.height(), y0, rows, turned.bits(), size_t(turned.bytesPerLine()));
        }
        EXPECT_EQ(turned, skyproc::turnedClockwise(noise)) << size.width() << "x" << size.height();
    }
}

#include <atomic>
#include <thread>

TEST(Products, ReplacedWithoutAMomentMissing)
{
    // A reader (the region statistics, a viewer) looking while a run places
    // a product finds the earlier one or the new one, never none.
    const QString path = suitetest::freshDir("replace") + "/CAM_IMG_0001_NDVI.tif";
    const QByteArray bytes(1 << 20, 'x');
    // Writes the product under its temporary name and then commits it to the final path. The file
    // is closed first, so all bytes are written out before the commit. A failing ASSERT returns
    // from this lambda only, not from the test.
    auto place = [&] {
        skyproc::AtomicFile out(path);
        QFile f(out.tempPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        ASSERT_TRUE(out.commit());
    };
    // The first product is placed before the reader starts; otherwise the reader would rightly
    // find nothing at the beginning.
    place();
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    // The reader polls without a pause to have a good chance of hitting the moment of replacement.
    // Both variables it shares with this thread are atomic, and it captures locals by reference,
    // so it must be joined before they go out of scope.
    std::thread reader([&] {
        while (!done)
            if (!QFileInfo::exists(path))
                ++missing;
    });
    for (int i = 0; i < 20; ++i)
        place();
    done = true;
    reader.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(QFileInfo(path).size(), bytes.size());
}
