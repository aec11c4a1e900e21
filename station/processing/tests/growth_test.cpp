// The crop growth worker, run as the station shell runs it and checked
// against the NumPy reference.
#include "fixture.h"
#include "skylookprocessing/processingpaths.h"
#include "skylookprocessing/recognization.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gdal_priv.h>
#include <gtest/gtest.h>

using namespace skyproctest;

namespace {

// The bands go in as full paths, so originalPath can stay empty. The worker puts its images beside
// the bands and only the record sheet into output.
QVariantMap growthTask(const QStringList& bands, const QString& output)
{
    const QVariantList rad = toVariantList(testRadiance()), ref = toVariantList(testRefList());
    return QVariantMap{{"id", 0},           {"name", "plotA"},         {"lgtlat", "116,39"},
                       {"photoDate", "2026-06-01"}, {"cameraSN", "CAM01"}, {"output", output},
                       {"originalPath", QString()}, {"pathList", bands},  {"ndvi", 0.2},
                       {"gred", -0.01},     {"radianceList", rad},     {"refList", ref},
                       {"regList", testRegList()}, {"greyBoardComputeOrNot", 1}, {"colorIndex", 2}};
}

// Flag 1 marks progress and any other flag ends the run. The timeout result is dropped, so a
// caller has to check that the list is not empty before calling last(). The collector runs on the
// calling thread, which is why events needs no lock.
QList<QVariantMap> runGrowth(const QVariantMap& task)
{
    QList<QVariantMap> events;
    auto* worker = new CRecognizationThread;
    runWorker(
        worker, &CRecognizationThread::signalCREvent, [&](QVariantMap m) { events << m; },
        [&] { QMetaObject::invokeMethod(worker, "slotOnStartCRPreviewDetermine", Qt::QueuedConnection, Q_ARG(QVariantMap, task)); },
        [&] { return !events.isEmpty() && events.last().value("flag").toInt() != 1; });
    return events;
}

} // namespace

TEST(CropGrowth, ProductsMatchNumpy)
{
    skyproc::setBaseFolder(suitetest::freshDir("base"));
    // The folder's name matters: it becomes the middle part of the record sheet's file name,
    // checked below as "plotA_0306_".
    const QString dir = suitetest::freshDir("0306");
    const QStringList bands = makeCapture(dir, {"--width", "120", "--height", "90"});
    const QString refDir = dir + "/numpy";
    QDir().mkpath(refDir);
    makeReference(bands, refDir);

    const QList<QVariantMap> events = runGrowth(growthTask(bands, dir + "/out"));
    ASSERT_FALSE(events.isEmpty());
    const QVariantMap last = events.last();
    ASSERT_EQ(last.value("flag").toInt(), 2) << last.value("error").toString().toStdString();
    // Product names join the camera number, the shared "IMG_0001" part of the band names and the
    // product's own name.
    const QString tif = dir + QString::fromUtf8("/CAM01_IMG_0001_农作物相对长势.tif");
    EXPECT_EQ(last.value("crJpg").toString(), dir + QString::fromUtf8("/CAM01_IMG_0001_农作物相对长势.jpg"));
    EXPECT_EQ(last.value("thematic").toString(), dir + QString::fromUtf8("/out/plotA_0306_农作物相对长势记录单.jpg"));
    EXPECT_FALSE(last.contains("id"));

    const Raster growth = readRaster(tif);
    ASSERT_TRUE(growth.valid());
    EXPECT_FALSE(growth.hasGeoTransform);
    int bad = 0;
    // Up to two pixels may differ from NumPy by more than 2e-4.
    maxDifference(growth, readRaster(refDir + "/growth.tif"), 2e-4, &bad);
    EXPECT_LE(bad, 2);
    // Each pixel adds 0.05 * 0.05 = 0.0025, so even all 120 * 90 = 10800 pixels give an area of
    // only 27. The tolerance of 1 covers a product that lands on the other side of a whole number
    // before truncation.
    const QVariantMap ref = readJson(refDir + "/reference.json");
    // Pixel size 0.05 x 0.05 from band 1's geotransform: areas truncated.
    EXPECT_NEAR(last.value("vegArea").toLongLong(), qint64(ref.value("crop_count").toInt() * 0.05f * 0.05f), 1);
    EXPECT_NEAR(last.value("totalArea").toLongLong(), qint64(ref.value("crop_valid").toInt() * 0.05f * 0.05f), 1);
    // Width and height are swapped against the 120 x 90 capture because the JPEG is saved with a
    // quarter turn.
    EXPECT_EQ(QImage(last.value("crJpg").toString()).size(), QSize(90, 120));

    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(tif.toUtf8().constData(), GA_ReadOnly));
    ASSERT_TRUE(ds);
    EXPECT_STREQ(ds->GetMetadataItem("A_G_RR", "EXIF"), "FernluxAGRR");
    GDALClose(ds);

    // 0, 10, 20, 30, 40 then the pass's whole percents, each once.
    QList<double> ratios;
    for (const QVariantMap& e : events)
        if (e.value("flag").toInt() == 1)
            ratios << e.value("ratio").toDouble();
    EXPECT_EQ(ratios.mid(0, 5), (QList<double>{0, 10, 20, 30, 40}));
    // Five fixed steps and one hundred reports from the pass make 105; a repeated or dropped
    // percent changes the count.
    EXPECT_EQ(ratios.size(), 5 + 1 + 99);
    // The reflectance intermediates have to be gone from the base folder once the run ends.
    EXPECT_TRUE(filesBelow(skyproc::baseFolder(), "_ref").isEmpty());
}

// Too few bands, an absent file and a band of another size must be noticed before any progress is
// reported: the failure is the one and only event, with flag 0 and ratio 100.
TEST(CropGrowth, FailuresReportOnce)
{
    skyproc::setBaseFolder(suitetest::freshDir("base"));
    const QString dir = suitetest::freshDir("fail");
    const QStringList bands = makeCapture(dir);
    QVariantMap three = growthTask(bands, dir);
    three["pathList"] = QStringList(bands.mid(0, 3));
    QVariantMap missing = growthTask(bands, dir);
    QStringList b = bands;
    // Changing a copy of the list keeps the real paths in bands intact.
    b[3] = dir + "/absent_840nm.tif";
    missing["pathList"] = b;
    const QString odd = suitetest::freshDir("oddsize");
    const QVariantMap oddSize = growthTask(makeCapture(odd, {"--band-size", "1:96x72"}), odd);
    for (const QVariantMap& task : {three, missing, oddSize}) {
        // runWorker keeps listening for 50 ms after the final event, so a second failure report
        // would be counted here too.
        const QList<QVariantMap> events = runGrowth(task);
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].value("flag").toInt(), 0);
        EXPECT_EQ(events[0].value("ratio").toInt(), 100);
        EXPECT_FALSE(events[0].value("error").toString().isEmpty());
    }
    // This word is part of the growth image and record sheet names alike, so the search finds
    // either kind of leftover.
    EXPECT_TRUE(filesBelow(dir, QString::fromUtf8("长势")).isEmpty());
    EXPECT_TRUE(filesBelow(odd, QString::fromUtf8("长势")).isEmpty());
}

// Band names without an "IMG_0001" part leave nothing to put between the camera number and the
// product name, so that part drops out together with its underscore.
TEST(CropGrowth, ShortBandNames)
{
    skyproc::setBaseFolder(suitetest::freshDir("base"));
    const QString dir = suitetest::freshDir("short");
    const QStringList bands = makeCapture(dir, {"--names", "b1.tif,b2.tif,b3.tif,b4.tif"});
    const QList<QVariantMap> events = runGrowth(growthTask(bands, dir));
    ASSERT_FALSE(events.isEmpty());
    ASSERT_EQ(events.last().value("flag").toInt(), 2) << events.last().value("error").toString().toStdString();
    EXPECT_EQ(events.last().value("crJpg").toString(), dir + QString::fromUtf8("/CAM01_农作物相对长势.jpg"));
    EXPECT_TRUE(readRaster(dir + QString::fromUtf8("/CAM01_农作物相对长势.tif")).valid());
}

// The expected image has to be painted in the scheme that growthTask() asks for, colorIndex 2;
// changing one without the other breaks this test.
TEST(CropGrowth, ProductColours)
{
    skyproc::setBaseFolder(suitetest::freshDir("base"));
    const QString dir = suitetest::freshDir("colours");
    const QString refDir = dir + "/numpy";
    const QStringList bands = makeColourCapture(dir, refDir);
    const QList<QVariantMap> events = runGrowth(growthTask(bands, dir + "/out"));
    ASSERT_FALSE(events.isEmpty());
    ASSERT_EQ(events.last().value("flag").toInt(), 2) << events.last().value("error").toString().toStdString();
    expectColours(events.last().value("crJpg").toString(), refDir + "/colour_growth.tif", true);
}
