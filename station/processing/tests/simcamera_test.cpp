// Pictures of the simulated camera carry the calibration the workers read,
// under the reader's own XMP namespaces, so its captures are processed.
#include "skylookprocessing/bandcalibration.h"
#include "fixture.h"
#include "skylookprocessing/handlejpgdata.h"
#include "skylookprocessing/processingpaths.h"
#include "simmedia.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace skyproctest;

namespace {

// Reads the picture with the workers' own reader and compares each value with what the simulator
// meant to write. A failed ASSERT leaves only this helper, so the calling test goes on with its
// next step.
void expectCalibration(const QString& path, const sim::BandCalibration& want)
{
    skyproc::BandCalibration cal;
    QList<double> focal;
    skyproc::CalibrationExtras extras;
    extras.focalLengths = &focal;
    QString why;
    ASSERT_TRUE(skyproc::readBandCalibration(path, cal, extras, &why)) << why.toStdString();
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the metadata must carry the
    // numbers with nearly full precision.
    EXPECT_DOUBLE_EQ(cal.calibration1, want.calibration[0]);
    EXPECT_DOUBLE_EQ(cal.calibration2, want.calibration[1]);
    EXPECT_DOUBLE_EQ(cal.calibration3, want.calibration[2]);
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(cal.vignettingPolynomial[i], want.polynomial[i]) << i;
    EXPECT_DOUBLE_EQ(cal.vignettingCenterX, want.centre[0]);
    EXPECT_DOUBLE_EQ(cal.vignettingCenterY, want.centre[1]);
    EXPECT_DOUBLE_EQ(cal.irradianceExposureTime, want.exposureTime);
    EXPECT_DOUBLE_EQ(cal.irradianceGain, want.gain);
    EXPECT_EQ(cal.blackLevel, want.blackLevel);
    // The size is asserted first because focal[0] must not be read from an empty list.
    ASSERT_EQ(focal.size(), 1);
    EXPECT_DOUBLE_EQ(focal[0], double(want.focalNumerator) / want.focalDenominator);
}

} // namespace

TEST(SimulatedCamera, CaptureIsProcessedByAWorker)
{
    skyproc::setBaseFolder(suitetest::freshDir("base"));
    // The space in the folder name takes paths with blanks through the whole run.
    const QString dir = suitetest::freshDir("sim capture");
    QStringList bands;
    QString error;
    ASSERT_TRUE(sim::makeBandCapture(dir, "SIM_0001_", 96, 72, 11, &bands, &error)) << error.toStdString();
    ASSERT_EQ(bands.size(), 4);
    // The expected calibration is made for each band number and the picture size, so bands
    // returned in another order would fail here if their values differ.
    for (int k = 0; k < 4; ++k)
        expectCalibration(bands[k], sim::bandCalibration(k, 96, 72));

    // The NDVI run of the coverage worker, checked against the NumPy reference
    // made from the same pictures and their metadata.
    const QString refDir = dir + "/numpy";
    QDir().mkpath(refDir);
    // The reference goes into its own subfolder, apart from the product that the worker writes
    // beside the bands.
    makeReference(bands, refDir);
    const QList<QVariantMap> events = runVegetationIndex(bands, dir, 0);
    ASSERT_FALSE(events.isEmpty());
    ASSERT_FALSE(events.last().contains("error")) << events.last().value("error").toString().toStdString();
    // The verdict rests on bad, which must stay 0 at the tolerance 2e-4; the largest difference is
    // only printed when that fails.
    int bad = 0;
    const double worst = maxDifference(readRaster(dir + "/CA01_SIM_0001_NDVI.tif"), readRaster(refDir + "/NDVI.tif"), 2e-4, &bad);
    EXPECT_EQ(bad, 0) << "worst " << worst;
}

TEST(SimulatedCamera, JpegKeepsItsCalibrationThroughTheConversion)
{
    const QString dir = suitetest::freshDir("sim jpeg");
    const QString jpg = dir + "/SIM_0002.jpg";
    QString error;
    ASSERT_TRUE(sim::makeJpeg(jpg, 64, 48, 3, "2026:05:23 10:29:38", &error)) << error.toStdString();
    // Checked before the conversion as well, so a failure shows whether the values were already
    // wrong in the JPEG or were lost on the way to the TIFF.
    expectCalibration(jpg, sim::bandCalibration(0, 64, 48));
    QDir().mkpath(dir + "/tif");
    CHandleJpgDataOperation op;
    ASSERT_TRUE(op.convertJpgToTif(jpg, dir + "/tif", &error)) << error.toStdString();
    expectCalibration(dir + "/tif/SIM_0002.tif", sim::bandCalibration(0, 64, 48));
}
