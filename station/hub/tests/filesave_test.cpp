#include "skylookhub/cmyfilesave.h"
#include "hostconditions.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A small JPEG, with an Exif date when one is given (set by the exiv2 tool).
QByteArray jpeg(const QString& dir, const QString& exifDate, int shade = 90)
{
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(QColor(shade, 160, 40));
    const QString path = dir + "/fixture.jpg";
    img.save(path, "JPG");
    if (!exifDate.isNull()) {
        QProcess p;
        p.start("exiv2", {"-M", "set Exif.Image.DateTime Ascii " + exifDate, path});
        p.waitForFinished();
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.close();
    QFile::remove(path);
    return bytes;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(CMyFileSave, PlainAndSetPictures)
{
    const QString root = suitetest::freshDir("pics");
    CMyFileSave store;
    store.setSavePath(root + "/");
    EXPECT_EQ(store.savePath(), root);

    // A plain picture stays in the camera folder; the event's url is empty.
    const QByteArray plain = jpeg(root, "2021:05:06 12:34:56");
    QString url = "x";
    ASSERT_TRUE(store.savePicture("cam1", "a.jpg", plain, &url));
    EXPECT_EQ(readAll(root + "/cam1/a.jpg"), plain);
    EXPECT_TRUE(url.isEmpty());

    // A set picture moves into the folder of its Exif time; the emptied set
    // folder goes, a folder that still holds a picture stays.
    const QByteArray set = jpeg(root, "2021:05:06 12:34:56", 30);
    ASSERT_TRUE(store.savePicture("cam1", "SET0001/b.jpg", set, &url));
    EXPECT_EQ(url, root + "/cam1/2021-05-06-12-34-56/b.jpg");
    EXPECT_EQ(readAll(url), set);
    EXPECT_FALSE(QDir(root + "/cam1/SET0001").exists());

    ASSERT_TRUE(store.savePicture("cam1", "REF0002/keep.txt", "not an image", &url));
    EXPECT_TRUE(url.isEmpty()) << "no Exif: the file stays";
    ASSERT_TRUE(store.savePicture("cam1", "REF0002/c.jpg", set, &url));
    EXPECT_TRUE(QFile::exists(root + "/cam1/REF0002/keep.txt"));
    EXPECT_TRUE(QFile::exists(root + "/cam1/2021-05-06-12-34-56/c.jpg"));

    // A date that is not a plain name does not steer the folder.
    ASSERT_TRUE(store.savePicture("cam1", "SET9/d.jpg", jpeg(root, "../../../escape"), &url));
    EXPECT_EQ(url, root + "/cam1/Unknow/d.jpg");
    EXPECT_TRUE(QFile::exists(url));

    // The same name again replaces the picture.
    const QByteArray second = jpeg(root, QString(), 200);
    ASSERT_TRUE(store.savePicture("cam1", "a.jpg", second, &url));
    EXPECT_EQ(readAll(root + "/cam1/a.jpg"), second);
}

TEST(CMyFileSave, NamesFromCamerasStayInTheirFolder)
{
    const QString root = suitetest::freshDir("names");
    CMyFileSave store;
    store.setSavePath(root);
    const char* refused[] = {"../x.jpg", "/etc/passwd", "a\\b.jpg", "a/../../b.jpg", "a//b.jpg",
                             "ok/./b.jpg", "ctl\x01.jpg", "", "dir/"};
    for (const char* name : refused) {
        QString url;
        EXPECT_FALSE(store.savePicture("cam1", QString::fromLatin1(name), "bytes", &url)) << name;
    }
    EXPECT_FALSE(store.savePicture("../cam", "a.jpg", "bytes", nullptr));
    // Nothing was written at all.
    EXPECT_TRUE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(CMyFileSave::isSafeRelativeName("SET001/pic_555nm.tif"));

    // A camera without a name (not in the catalogue) saves under the root itself.
    EXPECT_TRUE(store.savePicture("", "a.jpg", "bytes", nullptr));
    EXPECT_EQ(readAll(root + "/a.jpg"), QByteArray("bytes"));
    EXPECT_TRUE(store.getSavePath(QString()).isEmpty()) << "a download folder needs a camera name";
    // Without a save root nothing goes to the file system's root.
    CMyFileSave unset;
    EXPECT_FALSE(unset.savePicture("cam1", "a.jpg", "bytes", nullptr));
}

TEST(CMyFileSave, FullDiskStoresNothing)
{
    suitetest::SmallDisk disk(suitetest::freshDir("filesave-full").toStdString(), 64 * 1024);
    if (!disk.ready())
        GTEST_SKIP() << "no small file system to fill: " << disk.why();
    const QString root = QString::fromStdString(disk.path());
    CMyFileSave store;
    store.setSavePath(root);
    ASSERT_TRUE(store.savePicture("cam1", "small.jpg", "old", nullptr));
    // Larger than the disk; then a small one on a disk that is already full.
    EXPECT_FALSE(store.savePicture("cam1", "big.jpg", QByteArray(200 * 1024, 'b'), nullptr));
    ASSERT_TRUE(disk.fill());
    EXPECT_FALSE(store.savePicture("cam1", "small.jpg", QByteArray(3000, 's'), nullptr));
    EXPECT_EQ(readAll(root + "/cam1/small.jpg"), QByteArray("old")) << "the stored picture stays";
    EXPECT_EQ(QDir(root + "/cam1").entryList(QDir::Files), QStringList({"small.jpg"}));
}

TEST(CMyFileSave, FailedMovesAreRetried)
{
    const QString root = suitetest::freshDir("retry");
    CMyFileSave store;
    store.setSavePath(root);
    // A folder where the picture should land makes the first move fail.
    QDir().mkpath(root + "/cam1/2020-01-02-03-04-05/e.jpg/blocker");
    const QByteArray set = jpeg(root, "2020:01:02 03:04:05");
    QString url;
    ASSERT_TRUE(store.savePicture("cam1", "SETA/e.jpg", set, &url));
    EXPECT_EQ(url, root + "/cam1/2020-01-02-03-04-05/e.jpg");
    EXPECT_EQ(store.waitingMoves(), 1);
    ASSERT_TRUE(suitetest::waitUntil([&] { return store.retryTimerActive(); }, 1000));
    EXPECT_EQ(readAll(root + "/cam1/SETA/e.jpg"), set) << "the picture waits where it was saved";

    QDir(root + "/cam1/2020-01-02-03-04-05/e.jpg").removeRecursively();
    ASSERT_TRUE(suitetest::waitUntil([&] { return store.waitingMoves() == 0; }, 8000));
    EXPECT_EQ(readAll(url), set);
    EXPECT_FALSE(store.retryTimerActive());
}
