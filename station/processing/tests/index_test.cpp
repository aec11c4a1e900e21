// The custom index worker and its vegetation mask run, run as the station
// shell runs them and checked against the NumPy reference.
#include "fixture.h"
#include "skylookprocessing/indexcalculation.h"
#include "skylookprocessing/processingpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gdal.h>
#include <gtest/gtest.h>

using namespace skyproctest;

namespace {

// One report of signalAddIndexTheme, without its bool argument. On success str holds the JPEG path
// and then the record sheet path; on failure its first entry is the reason.
struct ThemeEvent {
    QString index;
    QStringList str;
    // 1 is progress, 0 success and -1 failure. The growth worker differs: there 0 means failure
    // and 2 success.
    int flag;
    double ratio;
};

// Unlike the growth task, this one passes bare file names and gives their folder in originalPath,
// so all bands must lie in the folder of bands[0]. The first list entry names the products and the
// second is the formula; the name "NDVI" does not decide what is computed.
QVariantMap indexTask(const QStringList& bands, const QString& output, const QString& formula)
{
    QStringList names;
    for (const QString& b : bands)
        names << QFileInfo(b).fileName();
    return QVariantMap{{"list", QStringList{"NDVI", formula}},
                       {"name", QString::fromUtf8("地块A")},
                       {"output", output},
                       {"originalPath", QFileInfo(bands[0]).path()},
                       {"pathList", names},
                       {"radianceList", QVariantList{testRadiance()[0], testRadiance()[1], testRadiance()[2], testRadiance()[3]}},
                       {"refList", QVariantList{testRefList()[0], testRefList()[1], testRefList()[2], testRefList()[3]}},
                       {"regList", testRegList()},
                       {"colorIndex", 5}};
}

// The task is handed over by a direct call while the worker still belongs to this thread, before
// runWorker moves it. The queued slot takes no argument and works from that stored task.
QList<ThemeEvent> runIndex(const QVariantMap& task)
{
    QList<ThemeEvent> events;
    auto* worker = new CIndexCalculationThreadUnit;
    worker->setComputeParam(task);
    const bool done = runWorker(
        worker, &CIndexCalculationThreadUnit::signalAddIndexTheme,
        [&](QString index, QStringList str, bool, int flag, double ratio) {
            events << ThemeEvent{index, str, flag, ratio};
        },
        [&] { QMetaObject::invokeMethod(worker, "slotOnRunIndexCalculation", Qt::QueuedConnection); },
        [&] { return !events.isEmpty() && events.last().flag != 1; });
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a list.
    EXPECT_TRUE(done);
    return events;
}

// The mask run takes its task as the slot's argument, without setComputeParam, and reports through
// another signal. It ends with flag 0 on success and on failure alike, so callers must look for
// the "error" key.
QList<QVariantMap> runMask(const QVariantMap& task)
{
    QList<QVariantMap> events;
    auto* worker = new CIndexCalculationThreadUnit;
    const bool done = runWorker(
        worker, &CIndexCalculationThreadUnit::sgnalRandianceEvent, [&](QVariantMap m) { events << m; },
        [&] { QMetaObject::invokeMethod(worker, "slotOnNDVIAndGNDVIAndNDWI", Qt::QueuedConnection, Q_ARG(QVariantMap, task)); },
        [&] { return !events.isEmpty() && events.last().value("flag").toInt() != 1; });
    EXPECT_TRUE(done);
    return events;
}

// The formula is left empty since this run does not need one. The thresholds 0.3 and 0.05 are
// repeated as plain numbers in the count of VegetationMaskRun and must be changed together with
// it.
QVariantMap maskTask(const QStringList& bands, const QString& output)
{
    QVariantMap task = indexTask(bands, output, QString());
    task["id"] = 0;
    task["cameraSN"] = "CA01";
    task["ndvi"] = 0.3;
    task["gred"] = 0.05;
    task["colorIndex"] = 4;
    return task;
}

class IndexWorker : public ::testing::Test {
protected:
    // A new base folder for each test means that the searches for leftover "_reg" files see this
    // test's runs only.
    void SetUp() override
    {
        skyproc::setBaseFolder(suitetest::freshDir(QStringLiteral("base")));
    }
};

} // namespace

TEST_F(IndexWorker, FormulaProductsMatchNumpy)
{
    // The space and the non-ASCII characters put the path handling to the test, and the folder
    // name returns in the record sheet's name.
    const QString dir = suitetest::freshDir(QString::fromUtf8("采集 0001"));
    const QStringList bands = makeCapture(dir, {"--width", "90", "--height", "70"});
    const QString refDir = dir + "/numpy";
    QDir().mkpath(refDir);
    // The worker gets "×" and NumPy gets "*", so the match below also shows that both signs
    // multiply.
    const QString formula = QString::fromUtf8("(b4-b2)/(b4+b2)+0.5×b3");
    makeReference(bands, refDir, {"--formula", "(b4-b2)/(b4+b2)+0.5*b3"});
    const QString output = dir + "/out";
    QDir().mkpath(output);

    // A world file beside the index product is copied into the output folder.
    {
        // The world file has to exist before the run starts and must carry the index product's
        // base name, or there is nothing to copy.
        QFile tfw(dir + "/IMG_0001_NDVI.tfw");
        ASSERT_TRUE(tfw.open(QIODevice::WriteOnly));
        tfw.write("0.05\n0\n0\n-0.05\n116\n39\n");
    }
    const QList<ThemeEvent> events = runIndex(indexTask(bands, output, formula));
    EXPECT_TRUE(QFileInfo::exists(output + "/IMG_0001_NDVI.tfw"));
    ASSERT_FALSE(events.isEmpty());
    const ThemeEvent last = events.last();
    ASSERT_EQ(last.flag, 0) << last.str.join(' ').toStdString();
    EXPECT_EQ(last.ratio, 100.0);
    EXPECT_EQ(last.index, "NDVI");

    const QString indexTif = dir + "/IMG_0001_NDVI.tif";
    const QString jpg = dir + "/IMG_0001_NDVI.jpg";
    ASSERT_EQ(last.str, (QStringList{jpg, output + QString::fromUtf8("/地块A_采集 0001_NDVI_记录单.jpg")}));

    const Raster index = readRaster(indexTif);
    ASSERT_TRUE(index.valid());
    EXPECT_EQ(index.type, GDT_Float32);
    // The index raster keeps band 1's georeference, whereas the rendered image checked below has
    // none.
    EXPECT_TRUE(index.hasGeoTransform);
    EXPECT_DOUBLE_EQ(index.geoTransform[0], 116.0);
    int bad = 0;
    const double worst = maxDifference(index, readRaster(refDir + "/formula.tif"), 1e-4, &bad);
    EXPECT_EQ(bad, 0) << "worst " << worst;

    const Raster render = readRaster(dir + QString::fromUtf8("/IMG_0001_NDVI渲染图.tif"));
    EXPECT_EQ(render.bands, 3);
    EXPECT_EQ(render.type, GDT_Byte);
    EXPECT_FALSE(render.hasGeoTransform);
    // A raw count of 0 in band 1 is painted as no data but keeps its value.
    const Raster raw = readRaster(bands[0]);
    // readRaster loads the values of one band per call, so green and blue need reads of their own;
    // render already holds red.
    const Raster green = readRaster(dir + QString::fromUtf8("/IMG_0001_NDVI渲染图.tif"), 2);
    const Raster blue = readRaster(dir + QString::fromUtf8("/IMG_0001_NDVI渲染图.tif"), 3);
    int zeros = 0;
    for (size_t i = 0; i < raw.values.size(); ++i) {
        if (raw.values[i] != 0.0)
            continue;
        ++zeros;
        EXPECT_EQ(render.values[i], 255.0);
        EXPECT_EQ(green.values[i], 250.0);
        EXPECT_EQ(blue.values[i], 250.0);
    }
    // Without a zero in the raw band the loop above would pass without checking anything.
    EXPECT_GT(zeros, 0);
    const QImage image(jpg);
    EXPECT_EQ(image.width(), 70);
    EXPECT_EQ(image.height(), 90);

    // Progress: whole percents, rising, one report per step at most.
    QList<int> seen;
    // The last event is left out because it is the final report, which carries flag 0 instead of
    // 1.
    for (int i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].flag, 1);
        EXPECT_EQ(events[i].ratio, std::floor(events[i].ratio));
        if (!seen.isEmpty()) {
            // The strict comparison also rejects a percent that is reported twice.
            EXPECT_GT(int(events[i].ratio), seen.last());
        }
        seen << int(events[i].ratio);
    }
    EXPECT_LE(events.size(), 70);
    EXPECT_EQ(seen.mid(0, 4), (QList<int>{10, 20, 30, 40}));
    // The registered bands lived in the run's own folder, now gone.
    EXPECT_TRUE(filesBelow(skyproc::baseFolder(), "_reg").isEmpty());
    // No partly written product may stay behind under its temporary name.
    EXPECT_TRUE(filesBelow(dir, ".part").isEmpty());
}

TEST_F(IndexWorker, BandsReadInPlaceAsWarped)
{
    // As the vegetation index run: identity bands read in place or copied
    // give the products of the general warp of a scaled identity.
    const QVariantList identity{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    // A homography divides by its third coordinate, so a common factor cancels: pixel (10, 20)
    // becomes (20, 40, 2) and then (10, 20) again. The mapping is the identity, but the numbers
    // differ from it, which sends the bands through the general warp.
    const QVariantList scaled{2.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 2.0};
    auto index = [&](const QStringList& capture, const QVariantList& h) {
        QVariantMap task = indexTask(capture, suitetest::freshDir("out"), "(b4-b2)/(b4+b2)+b1*b3");
        task["regList"] = QVariantList{h, h, h};
        // The run has to be seen to succeed before its file is read, since plain is processed
        // twice and the product of the earlier run lies under the same name.
        const QList<ThemeEvent> events = runIndex(task);
        EXPECT_FALSE(events.isEmpty() || events.last().flag != 0);
        return readRaster(QFileInfo(capture[0]).path() + "/IMG_0001_NDVI.tif");
    };
    const QStringList plain = makeCapture(suitetest::freshDir("plain"));
    // The values are held in memory, so the later run on the same capture can overwrite the file
    // without touching this reference.
    const Raster warped = index(plain, scaled);
    ASSERT_TRUE(warped.valid());
    for (const QStringList& capture : {plain, makeCapture(suitetest::freshDir("lzw"), {"--compress"})}) {
        int bad = 0;
        // A tolerance of 0 demands the same value in every pixel, not merely a close one.
        maxDifference(index(capture, identity), warped, 0.0, &bad);
        EXPECT_EQ(bad, 0) << capture[0].toStdString();
    }
}

TEST_F(IndexWorker, FailuresEndTheRunAndWriteNothing)
{
    const QString dir = suitetest::freshDir("failures");
    const QStringList bands = makeCapture(dir);
    const QString broken = suitetest::freshDir("broken");
    // The calibration tags are left out of band 3 only, so a single incomplete band has to be
    // enough to stop the run.
    const QStringList brokenBands = makeCapture(broken, {"--skip", "Xmp.Camera.IrradianceGain,Exif.Image.BlackLevel,Xmp.Fernlux.RadiometricCalibration_NM",
                                                         "--skip-band", "3"});
    const QVariantMap good = indexTask(bands, dir, "(b4-b2)/(b4+b2)");

    struct Case {
        const char* what;
        QVariantMap task;
    };
    // Each bad task is a copy of the good one with a single thing changed, so a failure can be
    // traced to that change.
    QVariantMap oneEntry = good;
    oneEntry["list"] = QStringList{"NDVI"};
    QVariantMap threeBands = good;
    threeBands["pathList"] = QStringList(good["pathList"].toStringList().mid(0, 3));
    QVariantMap missingBand = good;
    QStringList names = good["pathList"].toStringList();
    names[2] = "IMG_0001_720nm_absent.tif";
    missingBand["pathList"] = names;
    QVariantMap refused = good;
    refused["list"] = QStringList{"NDVI", "b4+b5"};
    QVariantMap shortReg = good;
    // Three homographies are needed for the four bands; two are too few.
    shortReg["regList"] = testRegList().mid(0, 2);
    QVariantMap noCalibration = indexTask(brokenBands, broken, "(b4-b2)/(b4+b2)");
    const QString odd = suitetest::freshDir("oddsize");
    const QStringList oddBands = makeCapture(odd, {"--band-size", "3:96x72"});
    QVariantMap oddSize = indexTask(oddBands, odd, "(b4-b2)/(b4+b2)");
    const Case cases[] = {
        {"one list entry", oneEntry}, {"three bands", threeBands},       {"missing band", missingBand},
        {"refused formula", refused}, {"two homographies", shortReg},   {"calibration missing", noCalibration},
        {"band of another size", oddSize},
    };
    for (const Case& c : cases) {
        const QList<ThemeEvent> events = runIndex(c.task);
        ASSERT_FALSE(events.isEmpty()) << c.what;
        EXPECT_EQ(events.last().flag, -1) << c.what;
        // value(0) yields an empty string for an empty list, so a missing reason fails the check
        // instead of reading out of range.
        EXPECT_FALSE(events.last().str.value(0).isEmpty()) << c.what;
        int finals = 0;
        for (const ThemeEvent& e : events)
            finals += e.flag != 1;
        // Progress may come before the failure here, so only the events that end a run are
        // counted, and there must be exactly one.
        EXPECT_EQ(finals, 1) << c.what;
    }
    // All products of these tasks carry the index name "NDVI", and output is the capture folder
    // itself, so one search covers images and record sheets.
    EXPECT_TRUE(filesBelow(dir, "NDVI").isEmpty());
    EXPECT_TRUE(filesBelow(broken, "NDVI").isEmpty());
    EXPECT_TRUE(filesBelow(skyproc::baseFolder(), "_reg").isEmpty());

    // The mask run refuses the band of another size as well.
    const QList<QVariantMap> mask = runMask(maskTask(oddBands, odd));
    ASSERT_FALSE(mask.isEmpty());
    // Flag 0 alone would also fit a successful mask run; the error text is what proves the
    // refusal.
    EXPECT_EQ(mask.last().value("flag").toInt(), 0);
    EXPECT_FALSE(mask.last().value("error").toString().isEmpty());
    EXPECT_TRUE(filesBelow(odd, "CA01").isEmpty());
    EXPECT_TRUE(filesBelow(odd, "NDVI").isEmpty());
}

// The mask is recomputed here from the NumPy reflectances and compared pixel by pixel, then the
// reported areas are checked against the same counts.
TEST_F(IndexWorker, VegetationMaskRun)
{
    const QString dir = suitetest::freshDir("mask");
    const QStringList bands = makeCapture(dir);
    const QString refDir = dir + "/numpy";
    QDir().mkpath(refDir);
    makeReference(bands, refDir);
    const QList<QVariantMap> events = runMask(maskTask(bands, dir + "/out"));
    ASSERT_FALSE(events.isEmpty());
    const QVariantMap last = events.last();
    ASSERT_FALSE(last.contains("error")) << last.value("error").toString().toStdString();
    EXPECT_EQ(last.value("flag").toInt(), 0);
    const QString maskTif = dir + "/CA01_IMG_0001_vc.tif";
    EXPECT_EQ(last.value("vcjpg").toString(), dir + "/CA01_IMG_0001_vc.jpg");
    // The test never creates this folder, so its presence shows that the run did.
    EXPECT_TRUE(QFileInfo::exists(dir + "/out"));

    // Independent count of vegetation pixels from the NumPy reflectances
    // (this run keeps reflectance unclamped; the fixture stays within [0, 1]).
    const Raster g = readRaster(refDir + "/ref32_1.tif"), r = readRaster(refDir + "/ref32_2.tif"),
                 e = readRaster(refDir + "/ref32_3.tif"), n = readRaster(refDir + "/ref32_4.tif");
    const Raster mask = readRaster(maskTif);
    ASSERT_TRUE(mask.valid());
    int valid = 0, veg = 0, bad = 0;
    for (size_t i = 0; i < mask.values.size(); ++i) {
        const double G = g.values[i], R = r.values[i], E = e.values[i], N = n.values[i];
        // One band near zero is enough to make a pixel no data: its mask value must be 0, and it
        // counts neither as valid nor as vegetation.
        if (std::fabs(G) <= 1e-5 || std::fabs(R) <= 1e-5 || std::fabs(E) <= 1e-5 || std::fabs(N) <= 1e-5) {
            bad += mask.values[i] != 0.0;
            continue;
        }
        ++valid;
        // With N = 0.5, R = 0.1 and G = 0.08 the ratio is 0.4 / 0.6 = 0.67 and R - G is 0.02, so
        // the pixel is vegetation. With N = 0.3 and R = 0.2 the ratio is only 0.2 and it is not.
        const bool isVeg = (N - R) / (N + R) > 0.3 && 0.05 > R - G;
        veg += isVeg;
        bad += mask.values[i] != (isVeg ? 1.0 : 0.0);
    }
    // Two pixels may fall on the other side of a threshold through rounding.
    EXPECT_LE(bad, 2);
    // One pixel adds a * a, about 2.7e-7. Both tolerances below are far smaller, so they absorb
    // float rounding but not a count that is off by one.
    const float a = 0.00051923102f;
    EXPECT_NEAR(last.value("totalArea").toFloat(), float(valid) * a * a, 1e-9);
    EXPECT_NEAR(last.value("vegArea").toFloat(), float(veg) * a * a, 3e-9);
}

TEST_F(IndexWorker, ProductColours)
{
    const QString dir = suitetest::freshDir("colours");
    const QString refDir = dir + "/numpy";
    const QStringList bands = makeColourCapture(dir, refDir);

    // Custom index in scheme 2: breaks spread over the value range, no data painted.
    QVariantMap task = indexTask(bands, dir + "/out", "(b4-b2)/(b4+b2)+0.5*b3");
    // The expected image is painted in scheme 2, so the 5 set by indexTask() has to be replaced.
    task["colorIndex"] = 2;
    const QList<ThemeEvent> events = runIndex(task);
    ASSERT_FALSE(events.isEmpty());
    ASSERT_EQ(events.last().flag, 0) << events.last().str.join(' ').toStdString();
    // The rendered TIFF and the JPEG share one expected image; the last argument tells whether to
    // compare every pixel or to allow for the turn and the blurred edges.
    expectColours(dir + QString::fromUtf8("/IMG_0001_NDVI渲染图.tif"), refDir + "/colour_custom.tif", false);
    expectColours(dir + "/IMG_0001_NDVI.jpg", refDir + "/colour_custom.tif", true);

    // Vegetation mask in scheme 4.
    const QList<QVariantMap> mask = runMask(maskTask(bands, dir + "/out"));
    // The mask run uses the same capture, and its products start with the camera number, so they
    // do not collide with those of the index run.
    ASSERT_FALSE(mask.isEmpty());
    ASSERT_FALSE(mask.last().contains("error")) << mask.last().value("error").toString().toStdString();
    expectColours(dir + "/CA01_IMG_0001_vc.jpg", refDir + "/colour_mask.tif", true);
}
