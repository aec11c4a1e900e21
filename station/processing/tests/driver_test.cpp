// The command-line driver runs workers on a capture folder.
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>
#include <simd/simd.h>

using namespace skyproctest;

namespace {

// Runs the driver; `simd` caps its vector loops (SUITE_SIMD) when given.
int runDriver(const QStringList& args, QVariantMap* result = nullptr, const QString& simd = QString())
{
    // Starts one driver process, waits for it, and hands back its JSON answer through `result` and
    // its exit code as the return value.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Being static, the home folder is made on the first call and shared by every later run in
    // this test program.
    static const QString base = suitetest::freshDir("driverbase");
    env.insert("SKYLOOK_HOME", base);
    if (!simd.isEmpty())
        env.insert("SUITE_SIMD", simd);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SKYPROC_DRIVER), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    // Output that is not a JSON object turns into an empty map, so values left from an earlier run
    // cannot satisfy a later check on the same map.
    if (result)
        *result = QJsonDocument::fromJson(p.readAllStandardOutput()).toVariant().toMap();
    // A crash gives -1, which is none of the codes 0, 1 and 2 that the tests ask for.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Every picture or raster an answer names is a file the run wrote.
void expectNamedFilesExist(const QVariantMap& result)
{
    for (auto it = result.begin(); it != result.end(); ++it) {
        // An answer holds either one path or a list of paths, and both are brought to a list here.
        // Values that are not text naming a picture or raster fall through the suffix test.
        const QStringList values = it.value().type() == QVariant::List ? it.value().toStringList()
                                                                        : QStringList{it.value().toString()};
        for (const QString& v : values)
            if (v.endsWith(QLatin1String(".jpg")) || v.endsWith(QLatin1String(".tif")))
                EXPECT_TRUE(QFileInfo::exists(v)) << it.key().toStdString() << ": " << v.toStdString();
    }
}

} // namespace

TEST(Driver, RunsWorkersOnACaptureFolder)
{
    // The folder name holds Chinese characters and a space, so every run below also has to cope
    // with such a path in its arguments and file names.
    const QString dir = suitetest::freshDir(QString::fromUtf8("驱动 capture"));
    makeCapture(dir);
    const QStringList calib{"--radiance", "20000,21000,19000,20500", "--ref", "0.5,0.55,0.45,0.5"};
    QVariantMap result;
    EXPECT_EQ(runDriver(QStringList{"index", "--index-name", "NDVI", "--formula", "(b4-b2)/(b4+b2)", dir} + calib, &result), 0);
    EXPECT_TRUE(QFileInfo::exists(dir + "/IMG_0001_NDVI.tif"));
    // `value(0)` yields an empty string for a missing or empty list, so a wrong answer fails the
    // comparison instead of indexing past the end.
    EXPECT_EQ(result.value("str").toStringList().value(0), dir + "/IMG_0001_NDVI.jpg");
    expectNamedFilesExist(result);

    EXPECT_EQ(runDriver(QStringList{"ndre", "--camera", "CG7", dir} + calib, &result), 0);
    EXPECT_TRUE(QFileInfo::exists(dir + "/CG7_IMG_0001_NDRE.tif"));
    expectNamedFilesExist(result);
    EXPECT_EQ(runDriver(QStringList{"roi", "--camera", "CG7", "--index-type", "1", "--points", "5,5;40,5;40,30", dir}, &result), 0);
    // This must be an ASSERT, because the next line reads element 0 without a check.
    ASSERT_EQ(result.value("meanValues").toList().size(), 1);
    const double mean = result.value("meanValues").toList()[0].toDouble();
    // Both comparisons are false for NaN, so a mean without a usable value fails here too.
    EXPECT_TRUE(mean > -1.0 && mean < 1.0) << mean;
    EXPECT_EQ(runDriver(QStringList{"growth", dir} + calib, &result), 0);
    EXPECT_EQ(result.value("flag").toInt(), 2);
    expectNamedFilesExist(result);

    // A refused formula and a folder without a capture fail with exit code 1.
    EXPECT_EQ(runDriver(QStringList{"index", "--formula", "b4+", dir} + calib), 1);
    const QString empty = suitetest::freshDir("empty");
    EXPECT_EQ(runDriver(QStringList{"coverage", empty} + calib, &result), 1);
    EXPECT_FALSE(result.value("error").toString().isEmpty());
    // A worker name the driver does not know has its own exit code, 2, apart from the 1 of a run
    // that failed.
    EXPECT_EQ(runDriver({"unknown", dir}), 2);
}

TEST(Driver, TakesTheCapturesOwnBandImages)
{
    // A lower-case capture name sorts after the "REF_" products of the reflectance run.
    const QString dir = suitetest::freshDir("own bands");
    makeCapture(dir, {"--prefix", "shot_0001_"});
    const QStringList calib{"--radiance", "20000,21000,19000,20500", "--ref", "0.5,0.55,0.45,0.5"};
    const QString ndvi = dir + "/C1_shot_0001_NDVI.tif";
    ASSERT_EQ(runDriver(QStringList{"ndvi", "--camera", "C1", dir} + calib), 0);
    // This first NDVI is made while the folder holds no reflectance products, so it serves as the
    // reference for the second run.
    const Raster first = readRaster(ndvi);
    ASSERT_TRUE(first.valid());
    // With the first product gone, the raster read at the end can only come from the second run.
    ASSERT_TRUE(QFile::remove(ndvi));

    ASSERT_EQ(runDriver(QStringList{"reflectance", dir} + calib), 0);
    // The test means something only if the REF_ files really lie beside the bands. In character
    // order "R" comes before "s", so they come first in a sorted listing.
    ASSERT_TRUE(QFileInfo::exists(dir + "/REF_shot_0001_555nm.tif"));
    QVariantMap result;
    ASSERT_EQ(runDriver(QStringList{"ndvi", "--camera", "C1", dir} + calib, &result), 0);
    EXPECT_EQ(result.value("vcjpg").toString().toStdString(), (dir + "/C1_shot_0001_NDVI.jpg").toStdString());
    int bad = 0;
    // With tolerance 0 every pixel must match exactly. Images of different size set `bad` to -1,
    // which fails the check below as well.
    maxDifference(readRaster(ndvi), first, 0.0, &bad);
    EXPECT_EQ(bad, 0) << "the NDVI of the band images, not of the reflectance products";

    // Two captures in one folder: the run names them instead of picking one.
    makeCapture(dir, {"--prefix", "shot_0002_"});
    EXPECT_EQ(runDriver(QStringList{"ndvi", dir} + calib, &result), 1);
    EXPECT_TRUE(result.value("error").toString().contains("shot_0002_")) << result.value("error").toString().toStdString();
}

TEST(Driver, RefusesARegistrationFileOfText)
{
    const QString dir = suitetest::freshDir("text reg");
    makeCapture(dir);
    const QString reg = dir + "/reg.json";
    QFile f(reg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three matrices of nine entries: the first holds letters and the other two are identities.
    // The error must therefore name homography 1, counting from one.
    f.write(R"([["a","b","c","d","e","f","g","h","i"],[1,0,0,0,1,0,0,0,1],[1,0,0,0,1,0,0,0,1]])");
    f.close();
    QVariantMap result;
    EXPECT_EQ(runDriver({"ndvi", "--camera", "C1", "--reg", reg, dir}, &result), 1);
    EXPECT_TRUE(result.value("error").toString().contains("homography 1")) << result.value("error").toString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + "/C1_IMG_0001_NDVI.tif"));
}

// The baseline, AVX2 and AVX-512 builds of the pixel loops write the same
// products, byte for byte: each run once for every build the processor has,
// on a copy of one capture whose width no vector length divides.
TEST(Driver, EveryVectorBuildWritesTheSameProducts)
{
    const QString dir = suitetest::freshDir("vector builds");
    const QString capture = dir + "/capture";
    QDir().mkpath(capture);
    // A width of 203 leaves 3 pixels over after groups of 8 and 11 after groups of 16, so the ends
    // of rows are covered as well as the full vectors.
    const QStringList bands = makeCapture(capture, {"--width", "203", "--height", "37"});
    const QStringList calib{"--radiance", "20000,21000,19000,20500", "--ref", "0.5,0.55,0.45,0.5"};
    // All the runs for one width share a folder, so a later run finds the products of the earlier
    // ones. The order is the same for each width, which keeps the folders comparable.
    const QList<QStringList> runs{
        {"index", "--index-name", "NDVI", "--formula", "(b4-b2)/(b4+b2)*0.5+b1-b3"},
        {"ndvi", "--camera", "C1"},
        {"ndre", "--camera", "C1", "--grey-board", "0"},
        {"reflectance"},
        {"reflectance-multi"},
        {"coverage", "--thresholds", "0.1,0.3,0.05,1.2", "--height", "30"},
        {"growth"},
        {"mask", "--thresholds", "0.2,0.05"},
    };
    QStringList widths{"baseline"};
    // The comparisons rely on the enumerators being ordered from narrow to wide. On a processor
    // without AVX2 only the baseline is listed, and the comparison loop at the end has nothing to
    // do.
    if (simd::processorWidth() >= simd::Width::Avx2)
        widths << "avx2";
    if (simd::processorWidth() >= simd::Width::Avx512)
        widths << "avx512";
    std::printf("vector builds compared: %s\n", qPrintable(widths.join(", ")));
    for (const QString& width : widths) {
        const QString folder = dir + "/" + width;
        QDir().mkpath(folder);
        for (const QString& band : bands)
            ASSERT_TRUE(QFile::copy(band, folder + "/" + QFileInfo(band).fileName()));
        for (const QStringList& run : runs)
            ASSERT_EQ(runDriver(run + QStringList{folder} + calib, nullptr, width), 0)
                << run.join(' ').toStdString() << " (" << width.toStdString() << ")";
    }
    const QStringList products = QDir(dir + "/baseline").entryList(QDir::Files, QDir::Name);
    // The listing includes the copied band images, so it must hold those 4 and at least 12
    // products. Without this, runs that wrote nothing would compare as equal.
    ASSERT_GE(products.size(), 4 + 12) << products.join(", ").toStdString();
    for (const QString& width : widths.mid(1)) {
        // Both listings are sorted by name, so a missing file, an extra one or a different name
        // shows up as a difference.
        EXPECT_EQ(QDir(dir + "/" + width).entryList(QDir::Files, QDir::Name), products) << width.toStdString();
        for (const QString& name : products) {
            QFile a(dir + "/baseline/" + name), b(dir + "/" + width + "/" + name);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
            // Comparing inside EXPECT_TRUE keeps the raw bytes of two differing files out of the
            // failure message.
            EXPECT_TRUE(a.readAll() == b.readAll()) << name.toStdString() << ": " << width.toStdString()
                                                    << " differs from the baseline build";
        }
    }
}
