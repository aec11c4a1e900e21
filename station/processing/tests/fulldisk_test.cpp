// Products written onto a full file system: the run fails with a reason and
// nothing short is put in place. Needs root to mount a small tmpfs; skipped
// otherwise.
#include "fixture.h"
#include "hostconditions.h"
#include "skylookprocessing/processingpaths.h"
#include "workercommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

using namespace skyproctest;

namespace {

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        skyproc::setBaseFolder(suitetest::freshDir("base")); // intermediates stay off the small disk
        small = std::make_unique<suitetest::SmallDisk>(suitetest::freshDir("small disk").toStdString(), 1024 * 1024);
        if (!small->ready())
            GTEST_SKIP() << small->why();
        disk = QString::fromStdString(small->path());
    }
    // Fills the disk until only about `left` bytes stay free.
    void fill(qint64 left) { ASSERT_TRUE(small->fill(left)); }

    std::unique_ptr<suitetest::SmallDisk> small;
    QString disk;
};

} // namespace

TEST_F(FullDisk, ProductImageIsNotPlacedEmpty)
{
    const QString path = disk + "/IMG_0001_NDVI.jpg";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the earlier product");
    }
    fill(0);
    QImage image(64, 64, QImage::Format_RGB888); // noise: a JPEG of several KiB
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, QRandomGenerator::global()->generate() | 0xFF000000u);
    QString error;
    EXPECT_FALSE(skyproc::saveRotatedJpeg(image, path, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the earlier product"));
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList({".filler", "IMG_0001_NDVI.jpg"}))
        << "filler and the earlier product only";
}

TEST_F(FullDisk, RunFailsWithReasonAndPlacesNoProduct)
{
    const QStringList bands = makeCapture(disk);
    fill(12 * 1024); // room for a file's start, not for a product of 80 x 60 floats
    const QList<QVariantMap> events = runVegetationIndex(bands, disk, 0);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().value("flag").toInt(), 0);
    EXPECT_FALSE(events.last().value("error").toString().isEmpty()) << "a full disk is no success";
    EXPECT_TRUE(filesBelow(disk, "NDVI").isEmpty()) << filesBelow(disk, "NDVI").join(' ').toStdString();
}

TEST_F(FullDisk, TempIndexWrittenWhereTheCaptureIsOnAnotherDisk)
{
    // The temp folder (base) and the capture on two file systems: the temp
    // folder's index raster is written there as a file of its own.
    const QStringList bands = makeCapture(disk);
    const QList<QVariantMap> events = runVegetationIndex(bands, disk, 0);
    ASSERT_FALSE(events.isEmpty());
    ASSERT_FALSE(events.last().contains("error")) << events.last().value("error").toString().toStdString();
    const QString product = disk + "/CA01_IMG_0001_NDVI.tif";
    const QString shared = skyproc::sharedTempFolder() + "/" + QFileInfo(disk).fileName() + "_CA01_IMG_0001_NDVI.tif";
    int bad = 0;
    maxDifference(readRaster(shared), readRaster(product), 0.0, &bad);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(QFileInfo(shared).size(), QFileInfo(product).size());
}
