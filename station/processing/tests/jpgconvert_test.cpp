// Calibration JPG to 16-bit TIFF conversion.
#include "fixture.h"
#include "skylookprocessing/cameraxmp.h"
#include "skylookprocessing/handlejpgdata.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>

using namespace skyproctest;

namespace {

// A grey JPG of flat 16-pixel stripes 0, 1, 128, 255 with the given Exif
// image description (none when empty) and an XMP key.
QString makeJpg(const QString& path, const QString& description)
{
    // With 64 columns and four values, x / 16 picks the stripe: column 40 gives index 2 and so
    // 128. Each stripe spans whole 8-pixel JPEG blocks, which together with quality 100 keeps the
    // flat areas close to their nominal values.
    QImage img(64, 16, QImage::Format_Grayscale8);
    const int values[4] = {0, 1, 128, 255};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            img.scanLine(y)[x] = uchar(values[x / 16]);
    EXPECT_TRUE(img.save(path, "JPG", 100));
    // The namespace must be registered ahead of the set command, because exiv2 applies the -M
    // commands in order and needs to know the Camera prefix before it can write a key under it.
    QStringList args{"-M", QStringLiteral("reg %1 %2").arg(cameraxmp::kCameraPrefix, cameraxmp::kCameraNs), "-M",
                     "set Xmp.Camera.BandName XmpText NIR"};
    if (!description.isEmpty())
        args << "-M" << "set Exif.Image.ImageDescription Ascii " + description;
    args << path;
    // The tool's exit code is checked here, so the exiv2 program has to be on the PATH. A program
    // that cannot be started gives a negative code and fails the expectation too.
    EXPECT_EQ(QProcess::execute("exiv2", args), 0);
    return path;
}

} // namespace

TEST(JpgConversion, ScalesAndCarriesMetadata)
{
    // The non-ASCII directory name puts the input and output paths through the Unicode handling of
    // the conversion.
    const QString dir = suitetest::freshDir(QString::fromUtf8("标定"));
    const QString out = dir + "/out";
    QDir().mkpath(out);
    struct Case {
        const char* name;
        const char* description;
        double factor;
    };
    const Case cases[] = {{"jpg_1.jpg", "1/2", 0.5}, {"b.jpg", "1/1", 1.0}, {"c.jpg", "3/2", 1.5}};
    for (const Case& c : cases) {
        const QString jpg = makeJpg(dir + "/" + c.name, c.description);
        CHandleJpgDataOperation op;
        QString error;
        ASSERT_TRUE(op.convertJpgToTif(jpg, out, &error)) << error.toStdString();
        const QString tif = CHandleJpgDataOperation::outputPathFor(jpg, out);
        const Raster in = readRaster(jpg), got = readRaster(tif);
        ASSERT_TRUE(got.valid());
        EXPECT_EQ(got.type, 2 /* GDT_UInt16 */);
        // Expected values come from the decoded JPG, not from the nominal stripes, so compression
        // loss cannot fail the test. A decoded 128 with factor 0.5 gives about 16448; 255 with
        // factor 1.5 gives 98302.5 and is capped at 65535. The result is truncated and compared
        // exactly, so the order of the floating-point operations matters.
        for (size_t i = 0; i < got.values.size(); ++i) {
            const double expected = std::min(65535.0, std::trunc(in.values[i] / 255.0 * c.factor * 65535.0));
            ASSERT_EQ(got.values[i], expected) << c.name << " pixel " << i;
        }
        // Metadata carried over, with the orientation set to 1 (Exiv2 keeps a
        // TIFF's own structure tags, NewSubfileType among them).
        QProcess p;
        p.start("exiv2", {"-Pkv", tif});
        p.waitForFinished();
        const QString meta = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(meta.contains(QRegularExpression("Exif.Image.Orientation\\s+1")));
        EXPECT_TRUE(meta.contains(QRegularExpression("Xmp.Camera.BandName\\s+NIR")));
    }
    EXPECT_EQ(CHandleJpgDataOperation::outputPathFor(dir + "/jpg_1.jpg", out), out + "/tif_1.tif");
    EXPECT_TRUE(QFileInfo::exists(out + "/tif_1.tif"));

    // A description without a fraction, an output onto the input: refused, nothing written.
    const QString plain = makeJpg(dir + "/d.jpg", QString());
    CHandleJpgDataOperation op;
    EXPECT_FALSE(op.convertJpgToTif(plain, out));
    EXPECT_FALSE(QFileInfo::exists(out + "/d.tif"));
    const QString upper = makeJpg(dir + "/E.JPG", "1/2");
    EXPECT_FALSE(op.convertJpgToTif(upper, dir));
    // The JPG must still decode after the refused conversion, which shows that it was not damaged.
    EXPECT_EQ(QImage(upper).format() != QImage::Format_Invalid, true);
}

TEST(JpgConversion, PoolTasksReportEachAttempt)
{
    const QString dir = suitetest::freshDir("pool");
    const QString good = makeJpg(dir + "/a.jpg", "1/2");
    int finished = 0;
    QObject context;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    // One convertible file, one that does not exist and one empty path. The missing file still
    // counts as an attempt and reports, hence two signals from three tasks.
    for (const QString& path : {good, dir + "/missing.jpg", QString()}) {
        auto* task = new CHandleJpgDataOperation;
        // The context object lives in the test's thread, so a signal emitted on a pool thread is
        // queued and the counter is changed in this thread only. The connection has to be made
        // before start(), or a quick task could report unheard.
        QObject::connect(task, &CHandleJpgDataOperation::getCommonJpgCacheAreaData, &context, [&] { ++finished; });
        task->setJpgPath(path);
        task->setOutputDir(dir);
        pool.start(task);
    }
    // This waits for the tasks to end, but their queued signals are delivered only once events are
    // handled in the wait below.
    pool.waitForDone();
    EXPECT_TRUE(suitetest::waitUntil([&] { return finished == 2; }, 5000));
    // Handles events a little longer, so that a surplus third report would be counted before the
    // final check.
    suitetest::spin(50);
    EXPECT_EQ(finished, 2); // the task without a path reports nothing
    EXPECT_TRUE(QFileInfo::exists(dir + "/a.tif"));
}
