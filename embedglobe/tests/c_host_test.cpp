// A host written in C from the C signatures alone (c_host.c), run as its own
// process: it passes its X window id as the notify window, receives the
// notification through setNotifyCallback, and ends without Uninitosg, which
// must leave the process to exit cleanly.
#include <gtest/gtest.h>

#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <cstdlib>

namespace {

QString binary() { return QString::fromLocal8Bit(std::getenv("SUITE_BINARY_DIR")); }

QString makeData()
{
    const QString dir = suitetest::freshDir("chost");
    const QString shared = suitetest::terrastageData();
    EXPECT_FALSE(shared.isEmpty());
    EXPECT_TRUE(suitetest::copyFolder(shared, dir));
    return dir;
}

bool waitForOutput(QProcess& host, QString& out, const QString& what, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!out.contains(what) && t.elapsed() < ms) {
        host.waitForReadyRead(200);
        out += QString::fromUtf8(host.readAllStandardOutput());
    }
    return out.contains(what);
}

void xdo(const QString& args)
{
    ASSERT_EQ(std::system(("xdotool " + args).toLocal8Bit().constData()), 0) << args.toStdString();
}

// Waits for the host's end: a normal exit with code 0 and its last line.
void expectCleanExit(QProcess& host, QString& out)
{
    ASSERT_TRUE(host.waitForFinished(120000));
    out += QString::fromUtf8(host.readAllStandardOutput());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(host.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("bye")) << out.toStdString();
}

} // namespace

TEST(TerrastageCHost, GetsItsNotificationAndExitsCleanlyWithoutUninitosg)
{
    const QString data = makeData();
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(binary() + "/tests/terrastage_c_host",
               {binary() + "/lib/libTerrastage.so", data, "60", "callback"});
    QString out;
    ASSERT_TRUE(waitForOutput(host, out, "globe started", 30000)) << out.toStdString();
    const QRegularExpression idLine("window 0x([0-9a-f]+)");
    const QString window = QString::number(idLine.match(out).captured(1).toULongLong(nullptr, 16));
    ASSERT_NE(window, "0");
    suitetest::spin(3000); // the first terrain tiles
    const int corners[4][2] = {{130, 90}, {190, 90}, {190, 150}, {130, 150}};
    for (int i = 0; i < 3; ++i) {
        xdo(QString("mousemove --window %1 %2 %3").arg(window).arg(corners[i][0] + 1).arg(corners[i][1] + 1));
        xdo(QString("mousemove --window %1 %2 %3 click 1").arg(window).arg(corners[i][0]).arg(corners[i][1]));
        suitetest::spin(300);
    }
    xdo(QString("mousemove --window %1 %2 %3 click --repeat 2 --delay 80 1")
            .arg(window)
            .arg(corners[3][0])
            .arg(corners[3][1]));
    ASSERT_TRUE(waitForOutput(host, out, "notify", 30000)) << out.toStdString();
    const QRegularExpression note("notify 2024 code 1 bytes 8 to my window area ([0-9.]+)");
    const QRegularExpressionMatch m = note.match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_GT(m.captured(1).toDouble(), 0.0);
    // returns from main right after it, with the globe drawing
    expectCleanExit(host, out);
}

TEST(TerrastageCHost, ExitsCleanlyAfterAFewSecondsOfFrames)
{
    const QString data = makeData();
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(binary() + "/tests/terrastage_c_host", {binary() + "/lib/libTerrastage.so", data, "2", "none"});
    QString out;
    expectCleanExit(host, out);
    EXPECT_TRUE(out.contains("globe started")) << out.toStdString();
}
