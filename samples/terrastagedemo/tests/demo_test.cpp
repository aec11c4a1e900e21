// terrastagedemo run as its own process, as a user runs it: without the
// scene hub in its data folder it prints the failure text and every call
// returns; with it, mouse clicks in its window draw an area that the demo
// is told of and reads back.
#include <gtest/gtest.h>

#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdlib>

namespace {

QString binary() { return QString::fromLocal8Bit(std::getenv("SUITE_BINARY_DIR")); }

// A copy of a data folder made as the README says; without the hub library
// when asked.
QString makeData(const QString& name, bool withHub)
{
    const QString dir = suitetest::freshDir(name);
    const QString shared = suitetest::terrastageData();
    EXPECT_FALSE(shared.isEmpty());
    EXPECT_TRUE(suitetest::copyFolder(shared, dir));
    if (!withHub)
        EXPECT_TRUE(QFile::remove(dir + "/libScenehub.so"));
    return dir;
}

// Waits until the demo's output holds `what` (or the time is up).
bool waitForOutput(QProcess& demo, QString& out, const QString& what, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!out.contains(what) && t.elapsed() < ms) {
        demo.waitForReadyRead(200);
        out += QString::fromUtf8(demo.readAllStandardOutput());
    }
    return out.contains(what);
}

void xdo(const QString& args)
{
    ASSERT_EQ(std::system(("xdotool " + args).toLocal8Bit().constData()), 0) << args.toStdString();
}

} // namespace

TEST(TerrastageDemo, WithoutTheHubEveryModeReturnsAndTheFailureIsPrinted)
{
    const QString data = makeData("nohub", false);
    for (const char* mode : {"area", "line", "point", "measure", "frame", "tracks"}) {
        QProcess demo;
        demo.start(binary() + "/bin/terrastagedemo", {"--data", data, "--mode", mode, "--quit-after", "1.5"});
        ASSERT_TRUE(demo.waitForFinished(60000)) << mode;
        const QString out = QString::fromUtf8(demo.readAllStandardOutput());
        EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit) << mode;
        EXPECT_EQ(demo.exitCode(), 0) << mode;
        EXPECT_TRUE(out.contains("Scenehub.dll加载失败")) << mode << ": " << out.toStdString();
        EXPECT_TRUE(out.contains("bye")) << mode;
        EXPECT_FALSE(out.contains("notify")) << mode;
    }
}

TEST(TerrastageDemo, ClicksInItsWindowDrawAnAreaItIsToldOf)
{
    const QString data = makeData("withhub", true);
    QProcess demo;
    demo.start(binary() + "/bin/terrastagedemo",
               {"--data", data, "--mode", "area", "--size", "640x480", "--quit-after", "20"});
    QString out;
    ASSERT_TRUE(waitForOutput(demo, out, "globe started", 30000)) << out.toStdString();
    const QRegularExpression idLine("window 0x([0-9a-f]+)");
    const QString window = QString::number(idLine.match(out).captured(1).toULongLong(nullptr, 16));
    ASSERT_NE(window, "0");
    suitetest::spin(4000); // the first terrain tiles
    // three corners and a double click on the fourth, around the window's centre
    const int corners[4][2] = {{280, 200}, {360, 200}, {360, 280}, {280, 280}};
    for (int i = 0; i < 3; ++i) {
        xdo(QString("mousemove --window %1 %2 %3").arg(window).arg(corners[i][0] + 1).arg(corners[i][1] + 1));
        xdo(QString("mousemove --window %1 %2 %3 click 1").arg(window).arg(corners[i][0]).arg(corners[i][1]));
        suitetest::spin(300);
    }
    xdo(QString("mousemove --window %1 %2 %3 click --repeat 2 --delay 80 1")
            .arg(window)
            .arg(corners[3][0])
            .arg(corners[3][1]));
    ASSERT_TRUE(waitForOutput(demo, out, "area m2", 15000)) << out.toStdString();
    EXPECT_TRUE(out.contains("notify 2024 code 1 \"绘制航域\"")) << out.toStdString();
    const QRegularExpression areaLine("area m2 ([0-9.]+), 4 points");
    const QRegularExpressionMatch m = areaLine.match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_GT(m.captured(1).toDouble(), 0.0);
    EXPECT_EQ(out.count("notify 2024"), 1);

    ASSERT_TRUE(demo.waitForFinished(60000));
    out += QString::fromUtf8(demo.readAllStandardOutput());
    EXPECT_EQ(demo.exitCode(), 0);
    EXPECT_TRUE(out.contains("bye"));
    // A quiet start: no X error dumps, no failed visual (OSG's notices go
    // to standard output).
    const QString all = out + QString::fromUtf8(demo.readAllStandardError());
    EXPECT_FALSE(all.contains("GLXBad") || all.contains("X11ErrorHandling") || all.contains("Error"))
        << all.toStdString();
}
