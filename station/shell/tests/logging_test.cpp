/*
 * Checks the log's file name and line layout for a fixed time, then the installed message handler
 * writing real files, and last that a fatal message reaches the file before the process dies. The
 * log path and Qt's message handler are process-wide, so the handler test takes its handler out at
 * the end, and the fatal test installs its own in a child process.
 */
#include "logging.h"
#include "testsupport.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {
// A file that cannot be opened gives an empty list, so the size checks fail before a line is
// indexed. Skipping empty parts keeps the final newline from counting as a line.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    // Set before reading, as Qt 5 would otherwise decode by the locale.
    in.setCodec("UTF-8");
    return in.readAll().split('\n', Qt::SkipEmptyParts);
}
} // namespace

TEST(StationLog, LineFormat)
{
    const QDateTime t(QDate(2026, 3, 14), QTime(9, 5, 7));
    // The file name puts the year first, while a line starts with the time and then month, day,
    // year: 09-05-07-03-14-2026. Single digits are padded to two.
    EXPECT_EQ(StationLog::fileNameFor(t), "2026-03-14-09-05-07.log");
    struct Case { QtMsgType type; const char* text; const char* line; };
    // "%1" in a message must come out untouched, and an empty message still leaves the space after
    // the tag.
    const Case cases[] = {
        {QtDebugMsg, "hello", "09-05-07-03-14-2026 [Debug] hello"},
        {QtWarningMsg, "w", "09-05-07-03-14-2026 [Warning] w"},
        {QtCriticalMsg, "c", "09-05-07-03-14-2026 [Critical] c"},
        {QtFatalMsg, "f", "09-05-07-03-14-2026 [Fatal] f"},
        {QtInfoMsg, "i", "09-05-07-03-14-2026 [Info] i"},
        {QtDebugMsg, "keeps %1 and %2", "09-05-07-03-14-2026 [Debug] keeps %1 and %2"},
        {QtDebugMsg, "", "09-05-07-03-14-2026 [Debug] "},
        {QtDebugMsg, "中文 text", "09-05-07-03-14-2026 [Debug] 中文 text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StationLog::formatLine(c.type, t, QString::fromUtf8(c.text)), QString::fromUtf8(c.line));
}

TEST(StationLog, HandlerAppendsAndRecreatesTheFolder)
{
    const QString dir = suitetest::freshDir("log");
    const QString path = dir + "/Log/run.log";
    StationLog::setLogFilePath(path);
    StationLog::install();
    // The test never makes the Log folder, so the first message has to. The file is read while
    // logging goes on, so each line must already be written out.
    qDebug() << "first line";
    qWarning("second %1 line");
    ASSERT_TRUE(QFileInfo::exists(path));
    QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("[Debug] first line"));
    EXPECT_TRUE(lines[1].endsWith("[Warning] second %1 line"));

    // The folder deleted while running: the next message makes it again.
    QDir(dir + "/Log").removeRecursively();
    qInfo() << "after removal";
    lines = readLines(path);
    // The two earlier lines went with the folder; one line shows that a new file was started.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("[Info] after removal"));

    // A folder that cannot be made: messages are dropped, nothing blocks.
    QFile blocker(dir + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StationLog::setLogFilePath(dir + "/blocked/Log/x.log");
    qDebug() << "lost";
    qDebug() << "lost too";
    EXPECT_FALSE(QFileInfo::exists(dir + "/blocked/Log/x.log"));
    // Puts Qt's default handler back, or messages of later tests would still go to the path set
    // above.
    qInstallMessageHandler(nullptr);
}

TEST(StationLogDeathTest, FatalIsTheLastLine)
{
    // In this style the child runs the test binary again from the start, so freshDir() is called
    // there too and must yield the same path for the parent to find the child's file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString path = suitetest::freshDir("fatal") + "/Log/fatal.log";
    EXPECT_DEATH(
        {
            StationLog::setLogFilePath(path);
            StationLog::install();
            qDebug() << "before";
            qFatal("the end");
        },
        "");
    const QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith("[Fatal] the end"));
}
