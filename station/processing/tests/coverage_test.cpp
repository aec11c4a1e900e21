// The vegetation coverage worker's runs, as the station shell runs them,
// checked against the NumPy reference.
#include "fixture.h"
#include "skylookprocessing/processingpaths.h"
#include "skylookprocessing/vegetationcoverage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <gdal.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace skyproctest;

namespace {

// Gives each test a base folder of its own, a synthetic capture of 84 x 66 pixels and the NumPy
// results computed from those same bands. Tests in this fixture may therefore write products into
// dir without disturbing one another.
class CoverageWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to precede the runs, since the temp rasters and intermediates land below the base
        // folder and are looked for there afterwards.
        skyproc::setBaseFolder(suitetest::freshDir(QStringLiteral("base")));
        // A space and non-ASCII letters in the folder name make each run go through such paths.
        dir = suitetest::freshDir(QString::fromUtf8("地块 0306"));
        bands = makeCapture(dir, {"--width", "84", "--height", "66"});
        refDir = dir + "/numpy";
        QDir().mkpath(refDir);
        // The thresholds are baked into the reference, so PreviewMatchesNumpy must send the same
        // four values.
        makeReference(bands, refDir, {"--ndvi-soil", "0.2", "--ndvi-veg", "0.8", "--gred", "0.05", "--rrvi", "1.0"});
    }
    // Checks the contract of a run: flag 1 marks progress and exactly one event has another flag.
    // A second final report would make the sum 2. Intermediates must also be gone from the base
    // folder by then, after failures too.
    void expectFinalOnly(const QList<QVariantMap>& events)
    {
        int finals = 0;
        for (const QVariantMap& e : events)
            finals += e.value("flag").toInt() != 1;
        EXPECT_EQ(finals, 1);
        EXPECT_TRUE(filesBelow(skyproc::baseFolder(), "_reg").isEmpty());
        EXPECT_TRUE(filesBelow(skyproc::baseFolder(), "_ref").isEmpty());
    }
    QString dir, refDir;
    QStringList bands;
};

} // namespace

TEST_F(CoverageWorker, IndexRunsMatchNumpy)
{
    // The position in the array is the indexType sent to the worker, so the order must not change.
    const char* tags[3] = {"NDVI", "GNDVI", "NDRE"};
    for (int type = 0; type < 3; ++type) {
        const QList<QVariantMap> events = runVegetationIndex(bands, dir + "/out", type);
        ASSERT_FALSE(events.isEmpty());
        const QVariantMap last = events.last();
        ASSERT_FALSE(last.contains("error")) << last.value("error").toString().toStdString();
        expectFinalOnly(events);
        const QString tag = tags[type];
        const QString tif = dir + "/CA01_IMG_0001_" + tag + ".tif";
        EXPECT_EQ(last.value("vcjpg").toString(), dir + "/CA01_IMG_0001_" + tag + ".jpg");
        // Only the name is compared. The test does not look for the picture itself.
        EXPECT_EQ(last.value("thematic").toString(),
                  dir + "/out/" + QString::fromUtf8("麦田_地块 0306_") + tag + "_thematic.jpg");
        EXPECT_EQ(last.value("ratio").toInt(), 100);
        int bad = 0;
        // bad counts the pixels that differ by more than the tolerance, and worst goes into the
        // message only.
        const double worst = maxDifference(readRaster(tif), readRaster(refDir + "/" + tag + ".tif"), 2e-4, &bad);
        EXPECT_EQ(bad, 0) << tag.toStdString() << " worst " << worst;
        // The copy in the temp folder is the one the region mean worker looks up: capture folder,
        // camera, band prefix and index name. It must equal the product exactly, hence the
        // tolerance of 0.
        const QString shared = skyproc::baseFolder() + QString::fromUtf8("/temp/地块 0306_CA01_IMG_0001_") + tag + ".tif";
        maxDifference(readRaster(shared), readRaster(tif), 0.0, &bad);
        EXPECT_EQ(bad, 0) << "temp index raster";
        const QImage jpg(last.value("vcjpg").toString());
        // Width and height are swapped against the 84 x 66 raster, because the picture is turned
        // by a quarter.
        EXPECT_EQ(jpg.size(), QSize(66, 84));
        // A second run replaces both rasters; they stay equal.
        ASSERT_FALSE(runVegetationIndex(bands, dir + "/out", type).last().contains("error"));
        maxDifference(readRaster(shared), readRaster(refDir + "/" + tag + ".tif"), 2e-4, &bad);
        EXPECT_EQ(bad, 0) << "temp index raster after a second run";
        // Progress: 0, 10, 20, 30, 40, then whole percents below 100.
        QList<double> ratios;
        // The last event is the final report and is left out, so these are progress values only.
        for (int i = 0; i + 1 < events.size(); ++i)
            ratios << events[i].value("ratio").toDouble();
        EXPECT_EQ(ratios.mid(0, 5), (QList<double>{0, 10, 20, 30, 40}));
        for (int i = 5; i < ratios.size(); ++i) {
            // Compared as whole numbers: 41.2 followed by 41.9 would fail, because a percent may
            // be reported once only. 100 is kept for the final report.
            EXPECT_GT(int(ratios[i]), int(ratios[i - 1]));
            EXPECT_LT(ratios[i], 100.0);
        }
    }
}

TEST_F(CoverageWorker, BandsReadInPlaceAsWarped)
{
    // Bands with an identity homography are read in place (uncompressed
    // files) or copied (compressed ones), their outer frame cleared: the
    // products are those of the general warp of a scaled identity.
    const QVariantList identity{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    // A homography is defined up to a factor: (2x, 2y, 2) is the point (x, y). The matrix thus
    // moves nothing, yet differs from the identity in its numbers and takes the general path.
    const QVariantList scaled{2.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 2.0};
    // Runs NDVI with the same homography for bands 2 to 4 and reads the product back from the
    // capture's own folder. Runs on the same capture overwrite that file, so each result is read
    // before the next run starts.
    auto ndvi = [&](const QStringList& capture, const QVariantList& h) {
        QVariantMap task = coverageTask(capture, dir + "/out");
        task["indexType"] = 0;
        task["regList"] = QVariantList{h, h, h};
        const QList<QVariantMap> events = runCoverageSlot("slotOnNDVIAndGNDVIAndNDWI", task, false);
        EXPECT_FALSE(events.isEmpty() || events.last().contains("error"));
        return readRaster(QFileInfo(capture[0]).path() + "/CA01_IMG_0001_NDVI.tif");
    };
    const Raster warped = ndvi(bands, scaled);
    ASSERT_TRUE(warped.valid());
    // A folder of its own keeps the compressed capture's product apart from that of the plain one.
    const QStringList compressed = makeCapture(suitetest::freshDir("lzw"), {"--width", "84", "--height", "66", "--compress"});
    for (const QStringList& capture : {bands, compressed}) {
        int bad = 0;
        // Tolerance 0: the short cut has to give the very same pixels as the warp, cleared frame
        // included.
        maxDifference(ndvi(capture, identity), warped, 0.0, &bad);
        EXPECT_EQ(bad, 0) << capture[0].toStdString();
    }
}

TEST_F(CoverageWorker, PreviewMatchesNumpy)
{
    QVariantMap task = coverageTask(bands, dir + "/out");
    task["ndvi_soil"] = 0.2f;
    task["ndvi_veg"] = 0.8f;
    task["gred"] = 0.05f;
    task["rrvi"] = 1.0f;
    task["relativeHeight"] = 100.0;
    // The last argument is true for the preview slot and false for the others in these tests, in
    // line with the preview reporting on a signal of its own.
    const QList<QVariantMap> events = runCoverageSlot("slotOnStartVCPreviewDetermine", task, true);
    ASSERT_FALSE(events.isEmpty());
    const QVariantMap last = events.last();
    ASSERT_FALSE(last.contains("error")) << last.value("error").toString().toStdString();
    expectFinalOnly(events);
    const QVariantMap ref = readJson(refDir + "/reference.json");
    EXPECT_NEAR(last.value("ratio").toDouble(), ref.value("vc_ratio").toDouble(), 1e-4);
    // "CA" camera, focal 5.5 mm, 100 m: g = 3.75 / 5.5 / 1000 * 100.
    const float g = float(3.75 / 5.5 / 1000.0 * 100.0);
    // g is the ground size of a pixel in metres, about 0.0682, so one pixel covers about 0.00465
    // square metres; 1000 valid pixels would make 4.65.
    EXPECT_NEAR(last.value("vegArea").toFloat(), ref.value("vc_valid").toInt() * g * g, 1e-3);
    int bad = 0;
    maxDifference(readRaster(dir + "/CA01_IMG_0001_vc.tif"), readRaster(refDir + "/vc.tif"), 2e-4, &bad);
    // Up to two pixels may miss the tolerance; the ratio and the area above are checked
    // separately.
    EXPECT_LE(bad, 2);
    EXPECT_EQ(last.value("vcjpg").toString(), dir + "/CA01_IMG_0001_vc.jpg");
    EXPECT_TRUE(QImage(last.value("vcjpg").toString()).size() == QSize(66, 84));
    // These keys are checked for presence only, not for their values.
    for (const char* key : {"totalArea", "vegRaster", "vcValue", "name", "lgtlat", "photoDate", "thematic"})
        EXPECT_TRUE(last.contains(key)) << key;
}

TEST_F(CoverageWorker, ReflectanceProducts)
{
    // Single reference object: four UInt16 REF_ files carrying their band's
    // metadata; they replace the products of an earlier run.
    for (const QString& band : bands)
        ASSERT_TRUE(QFile::copy(band, dir + "/REF_" + QFileInfo(band).fileName()));
    QList<QVariantMap> events = runCoverageSlot("slotOnRefObjectKeep", coverageTask(bands, dir), false);
    ASSERT_FALSE(events.isEmpty());
    ASSERT_FALSE(events.last().contains("error")) << events.last().value("error").toString().toStdString();
    expectFinalOnly(events);
    for (int k = 0; k < 4; ++k) {
        const QString product = dir + "/REF_" + QFileInfo(bands[k]).fileName();
        const Raster r = readRaster(product);
        ASSERT_TRUE(r.valid()) << product.toStdString();
        EXPECT_EQ(r.type, GDT_UInt16);
        int bad = 0;
        // The reference files count from 1 while k counts from 0, so band 0 is compared with
        // ref16_1.tif. The tolerance of 8 is in steps of the UInt16 range.
        maxDifference(r, readRaster(refDir + QStringLiteral("/ref16_%1.tif").arg(k + 1)), 8.0, &bad);
        EXPECT_LE(bad, 1) << k;
        skyproc::BandCalibration cal;
        EXPECT_TRUE(skyproc::readBandCalibration(product, cal)) << "metadata carried over";
    }
    // Despite its name the key holds the first REF_ product here, which is a TIFF.
    EXPECT_EQ(events.last().value("vcjpg").toString(), dir + "/REF_IMG_0001_555nm.tif");

    // Multiple reference objects: one four-band Float32 product.
    for (int sw : {1, 0}) {
        QVariantMap task = coverageTask(bands, dir);
        task["greyBoardComputeOrNot"] = sw;
        events = runCoverageSlot("slotOnMultipleRefObjectKeep", task, false);
        ASSERT_FALSE(events.last().contains("error")) << events.last().value("error").toString().toStdString();
        expectFinalOnly(events);
        const QString product = dir + (sw == 1 ? "/CA01_IMG_0001_REF.tif" : "/CA01_IMG_0001_RAN.tif");
        ASSERT_TRUE(QFileInfo::exists(product));
        if (sw == 1) {
            for (int k = 0; k < 4; ++k) {
                // Raster bands are numbered from 1, as in GDAL.
                const Raster r = readRaster(product, k + 1);
                EXPECT_EQ(r.bands, 4);
                EXPECT_FALSE(r.hasGeoTransform);
                int bad = 0;
                maxDifference(r, readRaster(refDir + QStringLiteral("/ref32_%1.tif").arg(k + 1)), 2e-4, &bad);
                EXPECT_LE(bad, 1) << k;
            }
        }
    }
}

TEST_F(CoverageWorker, IgnoresOtherRunsAndFailsClearly)
{
    // A task for another run number: no report at all.
    QVariantMap other = coverageTask(bands, dir);
    other["id"] = 1;
    QList<QVariantMap> events;
    auto* worker = new CVegetationCoverageThread;
    worker->setRunFlag(0);
    // The stop condition is never true, so the call waits out its whole limit of 300 and gives a
    // wrong report time to arrive.
    runWorker(
        worker, &CVegetationCoverageThread::sgnalRandianceEvent, [&](QVariantMap m) { events << m; },
        [&] { QMetaObject::invokeMethod(worker, "slotOnNDVIAndGNDVIAndNDWI", Qt::QueuedConnection, Q_ARG(QVariantMap, other)); },
        [] { return false; }, 300);
    EXPECT_TRUE(events.isEmpty());

    QVariantMap three = coverageTask(bands, dir);
    three["pathList"] = QStringList(three["pathList"].toStringList().mid(0, 3));
    const QString broken = suitetest::freshDir("broken");
    // One band lacks one calibration entry. The folder is separate so that the check for leftovers
    // at the end sees this case alone.
    QVariantMap noCalibration = coverageTask(makeCapture(broken, {"--skip", "Xmp.Camera.VignettingPolynomial_NM", "--skip-band", "1"}), broken);
    QVariantMap noRadiance = coverageTask(bands, dir);
    noRadiance["radianceList"] = QVariantList{1.0, 2.0};
    QVariantMap escaping = coverageTask(bands, dir);
    // The serial number becomes part of the product names, so path parts in it would move the
    // products out of the capture folder.
    escaping["cameraSN"] = "../../CA01";
    QVariantMap textHomography = coverageTask(bands, dir);
    QVariantList reg = testRegList();
    // Only one of the nine elements is text. Read leniently it would turn into 0 and give a wrong
    // warp instead of an error.
    reg[1] = QVariantList{"one", 0, 0, 0, 1, 0, 0, 0, 1};
    textHomography["regList"] = reg;
    // Band 3 larger than band 1: the runs would compute on a crop of it.
    const QString odd = suitetest::freshDir("oddsize");
    // The band number in this option counts from 0, so 2 is band 3.
    QVariantMap oddSize = coverageTask(makeCapture(odd, {"--band-size", "2:96x72"}), odd);
    // Pairs each slot with each faulty task, so the checks must hold in all four entry points and
    // not just in one.
    for (const char* slot : {"slotOnNDVIAndGNDVIAndNDWI", "slotOnStartVCPreviewDetermine", "slotOnRefObjectKeep",
                             "slotOnMultipleRefObjectKeep"}) {
        const std::pair<const char*, QVariantMap> cases[] = {
            {"three bands", three},        {"no calibration", noCalibration},      {"two radiances", noRadiance},
            {"escaping name", escaping},  {"text homography", textHomography}, {"band of another size", oddSize}};
        for (const auto& [what, task] : cases) {
            if (QByteArray(slot) == "slotOnRefObjectKeep" && task.value("cameraSN") != "CA01")
                continue; // that run names nothing after the camera
            const bool preview = QByteArray(slot) == "slotOnStartVCPreviewDetermine";
            events = runCoverageSlot(slot, task, preview);
            ASSERT_FALSE(events.isEmpty()) << slot << ", " << what;
            // A failed run ends with flag 0 and ratio 100, like a good one. Receivers can tell the
            // two apart only by the error key.
            EXPECT_EQ(events.last().value("flag").toInt(), 0) << slot << ", " << what;
            EXPECT_EQ(events.last().value("ratio").toInt(), 100) << slot << ", " << what;
            EXPECT_FALSE(events.last().value("error").toString().isEmpty()) << slot << ", " << what;
            expectFinalOnly(events);
        }
    }
    // Only failing runs wrote to these two folders, so a file with a product name in them would be
    // a leftover of a run that gave up too late.
    EXPECT_TRUE(filesBelow(broken, "CA01").isEmpty());
    EXPECT_TRUE(filesBelow(broken, "REF_").isEmpty());
    EXPECT_TRUE(filesBelow(odd, "CA01").isEmpty());
    EXPECT_TRUE(filesBelow(odd, "REF_").isEmpty());
}

TEST(CoverageNames, ShortBandNames)
{
    // Band names shorter than a wavelength tag: the products drop no part of them.
    skyproc::setBaseFolder(suitetest::freshDir(QStringLiteral("base")));
    const QString dir = suitetest::freshDir("short");
    const QStringList bands = makeCapture(dir, {"--names", "b1.tif,b2.tif,b3.tif,b4.tif"});
    // Pairs a slot with the file it must leave in the capture folder.
    struct Case {
        const char* slot;
        const char* product;
    };
    const Case cases[] = {{"slotOnNDVIAndGNDVIAndNDWI", "CA01_NDVI.tif"},
                          {"slotOnStartVCPreviewDetermine", "CA01_vc.tif"},
                          {"slotOnRefObjectKeep", "REF_b1.tif"},
                          {"slotOnMultipleRefObjectKeep", "CA01_REF.tif"}};
    for (const Case& c : cases) {
        QVariantMap task = coverageTask(bands, dir + "/out");
        task["indexType"] = 0;
        const QList<QVariantMap> events = runCoverageSlot(c.slot, task, QByteArray(c.slot) == "slotOnStartVCPreviewDetermine");
        ASSERT_FALSE(events.isEmpty()) << c.slot;
        EXPECT_FALSE(events.last().contains("error")) << c.slot << ": " << events.last().value("error").toString().toStdString();
        // The product is sought in dir, next to the bands, although the task names dir/out as
        // output.
        EXPECT_TRUE(readRaster(dir + "/" + c.product).valid()) << c.product;
    }
}

TEST(CoverageHelpers, BandCheckAndBackground)
{
    // The helpers are plain calls, so the worker needs neither a thread nor an event loop here.
    CVegetationCoverageThread worker;
    const QString dir = suitetest::freshDir("helpers");
    QStringList names{"a_555nm.tif", "a_660nm.tif", "a_720nm.tif", "a_840nm.tif"};
    for (const QString& n : names) {
        QFile f(dir + "/" + n);
        // Opening for writing creates an empty file. That is enough, as the check asks for
        // existence and not for content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(worker.checkBandFilesExist(dir, names));
    QStringList full;
    for (const QString& n : names)
        full << dir + "/" + n;
    // With an empty folder the names are taken as full paths; both forms must be accepted.
    EXPECT_TRUE(worker.checkBandFilesExist(QString(), full));
    // One absent band out of four is enough to fail the check.
    names[3] = "absent.tif";
    EXPECT_FALSE(worker.checkBandFilesExist(dir, names));
    // The starting values differ from the colours expected below, so a call that writes nothing is
    // noticed.
    uint8_t r = 1, g = 2, b = 3;
    // With 1 as first argument the colour is left alone, so r keeps its 1. With 0 the background
    // of the given scheme is written.
    worker.getBackgroundColor(1, 3, r, g, b);
    EXPECT_EQ(r, 1);
    worker.getBackgroundColor(0, 3, r, g, b);
    EXPECT_EQ((QList<int>{r, g, b}), (QList<int>{255, 250, 250}));
    worker.getBackgroundColor(0, 5, r, g, b);
    EXPECT_EQ((QList<int>{r, g, b}), (QList<int>{245, 245, 245}));
}

TEST_F(CoverageWorker, RunsTogetherWithoutSharingIntermediates)
{
    // Three runs of the same capture at once, each on its own thread.
    QList<QVariantMap> events[3];
    QThread threads[3];
    CVegetationCoverageThread* workers[3];
    // Lives on the test's thread, so the connected lambdas run there one after another and events
    // needs no lock.
    QObject context;
    for (int i = 0; i < 3; ++i) {
        workers[i] = new CVegetationCoverageThread;
        workers[i]->setRunFlag(0);
        QObject::connect(workers[i], &CVegetationCoverageThread::sgnalRandianceEvent, &context,
                         [&events, i](QVariantMap m) { events[i] << m; });
        workers[i]->moveToThread(&threads[i]);
        threads[i].start();
    }
    // Started in a second loop, once the three threads are up, so that the runs overlap as much as
    // possible.
    for (int i = 0; i < 3; ++i) {
        QVariantMap task = coverageTask(bands, dir + "/out");
        // Each run computes another index, so the products have different names. Intermediates
        // with a shared name would spoil one another's pixels.
        task["indexType"] = i;
        QMetaObject::invokeMethod(workers[i], "slotOnNDVIAndGNDVIAndNDWI", Qt::QueuedConnection, Q_ARG(QVariantMap, task));
    }
    // A run is over when its latest event is not a progress report.
    auto finished = [&](int i) { return !events[i].isEmpty() && events[i].last().value("flag").toInt() != 1; };
    EXPECT_TRUE(suitetest::waitUntil([&] { return finished(0) && finished(1) && finished(2); }, 120000));
    const char* tags[3] = {"NDVI", "GNDVI", "NDRE"};
    for (int i = 0; i < 3; ++i) {
        // The thread has to stand still before its worker is deleted from this one, and before the
        // QThread object goes out of scope.
        threads[i].quit();
        threads[i].wait();
        delete workers[i];
        ASSERT_TRUE(finished(i));
        EXPECT_FALSE(events[i].last().contains("error")) << events[i].last().value("error").toString().toStdString();
        int bad = 0;
        // Compared with the same reference and tolerance as the single runs, so running side by
        // side must not change the result.
        maxDifference(readRaster(dir + "/CA01_IMG_0001_" + tags[i] + ".tif"), readRaster(refDir + "/" + tags[i] + ".tif"),
                      2e-4, &bad);
        EXPECT_EQ(bad, 0) << tags[i];
    }
    EXPECT_TRUE(filesBelow(skyproc::baseFolder(), "_ref").isEmpty());
}

TEST(CoverageColours, IndexImageAndPreview)
{
    // This test does not use the fixture, so it sets its own base folder; otherwise the runs would
    // write below the folder an earlier test left set.
    skyproc::setBaseFolder(suitetest::freshDir(QStringLiteral("base")));
    const QString dir = suitetest::freshDir("colours");
    const QString refDir = dir + "/numpy";
    // Makes both the bands and the expected colour images in refDir, so no separate reference step
    // is needed.
    const QStringList bands = makeColourCapture(dir, refDir);

    // Index images: fixed breaks -1 .. 1 in scheme 5, the marker 3.0 in the no-data colour.
    const char* tags[3] = {"NDVI", "GNDVI", "NDRE"};
    for (int type = 0; type < 3; ++type) {
        const QList<QVariantMap> events = runVegetationIndex(bands, dir + "/out", type);
        ASSERT_FALSE(events.isEmpty());
        ASSERT_FALSE(events.last().contains("error")) << events.last().value("error").toString().toStdString();
        // The picture is compared with the colour raster for the same index, such as
        // colour_NDVI.tif, so this checks the colouring and not just the index values.
        expectColours(events.last().value("vcjpg").toString(), refDir + "/colour_" + tags[type] + ".tif", true);
    }

    // Coverage preview in scheme 1: vegetation and bare colours.
    QVariantMap task = coverageTask(bands, dir + "/out");
    task["ndvi_soil"] = 0.2f;
    task["ndvi_veg"] = 0.8f;
    task["gred"] = 0.05f;
    task["rrvi"] = 1.0f;
    const QList<QVariantMap> events = runCoverageSlot("slotOnStartVCPreviewDetermine", task, true);
    ASSERT_FALSE(events.isEmpty());
    ASSERT_FALSE(events.last().contains("error")) << events.last().value("error").toString().toStdString();
    expectColours(events.last().value("vcjpg").toString(), refDir + "/colour_preview.tif", true);
}
