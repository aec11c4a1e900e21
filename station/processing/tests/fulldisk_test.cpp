// Products written onto a full file system: the run fails with a reason and
// nothing short is put in place. Needs root to mount a small tmpfs; skipped
// otherwise.
#include "fixture.h"
#include "skylookprocessing/processingpaths.h"
#include "workercommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace skyproctest;

namespace {

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        skyproc::setBaseFolder(suitetest::freshDir("base")); // intermediates stay off the small disk
        disk = suitetest::freshDir("small disk");
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs on " << disk.toStdString() << " (" << std::strerror(errno)
                         << "): the full-disk checks need root";
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted)
            ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
    }
    // Fills the disk until only about `left` bytes stay free.
    void fill(qint64 left)
    {
        struct statvfs st;
        ASSERT_EQ(::statvfs(QFile::encodeName(disk).constData(), &st), 0);
        const qint64 free = qint64(st.f_bavail) * qint64(st.f_frsize);
        QFile filler(disk + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        for (qint64 n = 0; n + left < free; n += block.size())
            if (filler.write(block) != block.size() || !filler.flush())
                break;
    }
    QString disk;
    bool mounted = false;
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
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden).size(), 2) << "filler and the earlier product only";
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
