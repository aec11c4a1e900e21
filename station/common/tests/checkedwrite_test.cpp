// Checked writes: whole files on a roomy disk, nothing at all on a full one
// (where a buffered QSaveFile alone would rename a cut file into place).
#include "skylookcommon/checkedwrite.h"
#include "hostconditions.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(CheckedWrite, WritesWholeAndSetsPermissions)
{
    const QString dir = suitetest::freshDir("checkedwrite");
    const QString path = dir + "/a.bin";
    const QByteArray bytes(100000, 'a');
    QString error;
    ASSERT_TRUE(CheckedWrite::writeWhole(path, bytes, &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        << error.toStdString();
    EXPECT_EQ(readAll(path), bytes);
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::WriteOwner);
    EXPECT_FALSE(CheckedWrite::writeWhole(dir + "/no/such/folder/b.bin", bytes, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CheckedWrite, FullFileSystemLeavesTheOldFileAndNoTemporary)
{
    suitetest::SmallDisk disk(suitetest::freshDir("checkedwrite-full").toStdString(), 64 * 1024);
    if (!disk.ready())
        GTEST_SKIP() << "no small file system to fill: " << disk.why();
    const QString root = QString::fromStdString(disk.path());
    const QString path = root + "/kept.bin";
    ASSERT_TRUE(CheckedWrite::writeWhole(path, "old contents"));
    const QByteArray big(200 * 1024, 'b');

    // One write larger than the disk.
    QString error;
    EXPECT_FALSE(CheckedWrite::writeWhole(path, big, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old contents"));

    // Small buffered writes that only fail when pushed out at the end.
    ASSERT_TRUE(disk.fill());
    QSaveFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_EQ(out.write(QByteArray(2000, 'c')), 2000) << "buffered: the failure comes later";
    EXPECT_FALSE(CheckedWrite::commit(out, &error));
    EXPECT_EQ(readAll(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList({".filler", "kept.bin"}));

    // A new file on the full disk is not made at all.
    EXPECT_FALSE(CheckedWrite::writeWhole(root + "/new.bin", QByteArray(10, 'n')));
    EXPECT_FALSE(QFile::exists(root + "/new.bin"));
}
