// The monthly log file: line format with the level letter, appending on the
// next start, the fallbacks when the month folder or the file cannot be made.
#include <gtest/gtest.h>

#include "loghandler.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the test in a fresh working folder and puts Qt's handler back after it.
class Log : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(previous);
        home = QDir::currentPath();
        dir = suitetest::freshDir("log");
        ASSERT_TRUE(QDir::setCurrent(dir));
        monthFile = dir + "/log/" + QDateTime::currentDateTime().toString("yyyy-MM") + "/log.txt";
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        QDir::setCurrent(home);
    }
    static QStringList lines(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // What `fn` writes to standard error.
    static QString stderrOf(const std::function<void()>& fn)
    {
        const QString file = suitetest::tempBase() + "/stderr.txt";
        fflush(stderr);
        const int saved = dup(2);
        const int fd = open(file.toLocal8Bit().constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        dup2(fd, 2);
        fn();
        fflush(stderr);
        dup2(saved, 2);
        close(fd);
        close(saved);
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll());
    }

    QtMessageHandler previous = nullptr;
    QString home, dir, monthFile;
};

const QString kStamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\])";

} // namespace

TEST_F(Log, EveryLevelGoesToTheMonthsFileAndTheNextStartAppends)
{
    {
        LogHandler log;
        log.installMessageHandler(QString());
        qDebug() << "first" << 1;
        qWarning("second");
        qCritical("third");
        qInfo("fourth");
        QMessageLogContext none;
        LogHandler::messageOutput(QtDebugMsg, none, QStringLiteral("日志"));
    }
    ASSERT_TRUE(QFile::exists(monthFile));
    const struct
    {
        QString letter, text;
    } want[] = {{"D", "first 1"}, {"W", "second"}, {"E", "third"}, {"I", "fourth"}, {"D", "日志"}};
    QStringList got = lines(monthFile);
    ASSERT_EQ(got.size(), 5) << got.join("\n").toStdString();
    for (int i = 0; i < 5; ++i) {
        const QRegularExpression re("^" + kStamp + R"(\[)" + want[i].letter + R"(\]: )" +
                                    QRegularExpression::escape(want[i].text) + R"( \t\(.*:\d+, .*\)$)");
        EXPECT_TRUE(re.match(got[i]).hasMatch()) << got[i].toStdString();
    }
    EXPECT_TRUE(got[4].endsWith(" \t((null):0, (null))")) << got[4].toStdString();

    {
        LogHandler log;
        log.installMessageHandler(QString());
        qDebug("again");
    }
    got = lines(monthFile);
    ASSERT_EQ(got.size(), 6);
    EXPECT_TRUE(got[0].contains("[D]: first 1"));
    EXPECT_TRUE(got[5].contains("[D]: again"));

    // The handler outlives the file: then only a notice on standard error.
    EXPECT_EQ(stderrOf([] { qDebug("late"); }), "log file is NULL");
    EXPECT_EQ(lines(monthFile).size(), 6);
}

TEST_F(Log, UnwritableMonthFolderFallsBackToLogTxt)
{
    QFile plain("log"); // ./log as a plain file: no folder can be made below it
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    {
        LogHandler log;
        log.installMessageHandler(QString());
        qWarning("fallback");
    }
    EXPECT_FALSE(QFile::exists(monthFile));
    const QStringList got = lines(dir + "/log.txt");
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].contains("[W]: fallback"));
}

// ./log exists but takes no new folder: without write rights for a user, a
// read-only file system for root (whom rights do not stop).
TEST_F(Log, LogFolderWithoutWriteRightsFallsBackToLogTxt)
{
    ASSERT_TRUE(QDir().mkdir("log"));
    const QByteArray log = QFile::encodeName(dir + "/log");
    bool mounted = false;
    if (geteuid() == 0) {
        if (mount("tmpfs", log.constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a read-only tmpfs: " << std::strerror(errno);
        mounted = true;
    } else {
        ASSERT_EQ(chmod(log.constData(), 0555), 0);
    }
    const QString err = stderrOf([] {
        LogHandler log;
        log.installMessageHandler(QString());
        qInfo("fallback");
    });
    if (mounted)
        umount2(log.constData(), MNT_DETACH);
    else
        chmod(log.constData(), 0755);
    EXPECT_TRUE(err.contains("创建日志路径失败，已经默认日志路径为./log.txt")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(monthFile));
    const QStringList got = lines(dir + "/log.txt");
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].contains("[I]: fallback"));
}

TEST_F(Log, FileThatCannotBeOpenedLeavesQtsOwnOutput)
{
    ASSERT_TRUE(QDir().mkpath(monthFile)); // a folder where the file should be
    LogHandler log;
    const QString err = stderrOf([&] { log.installMessageHandler(QString()); });
    EXPECT_TRUE(err.contains("cann't open log file: ./log/")) << err.toStdString();
    EXPECT_EQ(qInstallMessageHandler(nullptr), previous); // none of ours was installed
}
