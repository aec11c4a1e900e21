// The first start of each program as its README starts it, on a screen of
// the size SUITE_SCREEN gives (the test runs at 1600x900 and at 1920x1080):
// globehost with every plug-in, the station, Rasterdemo (the globe started,
// an area drawn by clicks and answered by its 2024 box) and Atlasdemo. Each
// one starts without an error or a warning line on its console or its
// terminal, fits the screen, and ends with exit status 0 when its user ends
// it. Screenshots of each go to the test's folder, to be looked at.
#include "globehostharness.h"
#include "skylookstation.h"
#include "testsupport.h"
#include "windowclose.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

namespace {

QRect screenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

QString sizeName()
{
    return QStringLiteral("%1x%2").arg(screenRect().width()).arg(screenRect().height());
}

// Lines that read as an error or a warning, in any of the programs' ways.
QStringList alarmLines(const QString& text)
{
    static const QRegularExpression alarm(QStringLiteral("error|warning|错误|警告|critical|fatal|GLXBad|no layer type"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList found = text.split('\n').filter(alarm);
    found.removeAll(QStringLiteral("-- standard error --")); // the harness's own heading
    return found;
}

QRect geometryOf(const QString& window)
{
    QString out;
    if (!SkylookStation::run("xdotool", {"getwindowgeometry", "--shell", window}, &out))
        return QRect();
    QMap<QString, int> v;
    for (const QString& line : out.split('\n'))
        if (line.contains('='))
            v[line.section('=', 0, 0)] = line.section('=', 1).toInt();
    return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
}

void shot(const QString& window, const QString& name)
{
    const QRect r = geometryOf(window);
    const QString file = suitetest::tempBase() + "/" + name + "-" + sizeName() + ".png";
    QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file);
    std::fprintf(stderr, "screenshot: %s (%d,%d %dx%d)\n", qPrintable(file), r.x(), r.y(), r.width(), r.height());
}

// A visible window of a process with this title, waited for.
QString windowOf(qint64 pid, const QString& title, int timeoutMs = 30000)
{
    const QStringList found = SkylookStation::findWindows(
        {"--all", "--pid", QString::number(pid), "--name", "^" + title + "$"}, timeoutMs);
    return found.value(0);
}

bool click(const QString& window, int x, int y, const QStringList& how = {"click", "1"})
{
    return SkylookStation::run("xdotool",
                               QStringList{"mousemove", "--sync", "--window", window, QString::number(x),
                                           QString::number(y)} + how);
}

bool ended(QProcess& process, int timeoutMs = 30000)
{
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

TEST(FirstStart, GlobehostWithEveryPlugin)
{
    globehosttest::TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    globehosttest::Globehost host;
    QStringList plugins;
    for (const QString& file :
         QDir(qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/plugins").entryList({"lib*.so"}, QDir::Files))
        plugins << file.mid(3, file.size() - 6);
    ASSERT_GE(plugins.size(), 17) << plugins.join(' ').toStdString();
    ASSERT_TRUE(host.usePlugins(plugins)) << host.why().toStdString();
    host.useDatabase(db);
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.start(QSize())) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪", 120000)) << host.output().toStdString();
    for (const QString& plugin : plugins)
        EXPECT_TRUE(host.hasLine("提示：已加载插件 lib" + plugin + ".so") ||
                    host.hasLineContaining("已加载 lib" + plugin + ".so"))
            << plugin.toStdString();
    EXPECT_EQ(alarmLines(host.lines().join('\n')), QStringList());
    const QRect window = host.windowRect();
    EXPECT_TRUE(screenRect().contains(window)) << window.width() << "x" << window.height();
    EXPECT_EQ(window.width(), screenRect().width());
    suitetest::spin(2000); // the first tiles
    host.screenshot("globehost-" + sizeName());
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
    EXPECT_EQ(alarmLines(host.output()), QStringList());
}

TEST(FirstStart, TheStation)
{
    SkylookStation station("firststart");
    ASSERT_TRUE(station.makeDatabase({}));
    QString why;
    ASSERT_TRUE(station.startAndLogIn(&why)) << why.toStdString();
    const QString main = SkylookStation::mainWindow(nullptr, &why);
    ASSERT_FALSE(main.isEmpty()) << why.toStdString();
    EXPECT_TRUE(station.logHas("slotOnPageLoadFinished>>> true", 30000));
    // It fills the screen (at its own size its data page cut buttons and paths).
    EXPECT_EQ(geometryOf(main), screenRect());
    shot(main, "station");
    ASSERT_TRUE(station.clickExit(&why)) << why.toStdString();
    ASSERT_TRUE(station.finished(30000));
    EXPECT_EQ(station.process.exitCode(), 0);
    const QString terminal = QString::fromUtf8(station.process.readAllStandardOutput() +
                                               station.process.readAllStandardError());
    EXPECT_EQ(alarmLines(terminal), QStringList());
}

TEST(FirstStart, RasterdemoDrawsAnAreaOnItsGlobe)
{
    // The program in a folder of its own with its samples and the globe's
    // data beside it, as make_samples.sh makes them next to build/bin.
    const QString bin = suitetest::freshDir("rasterdemo") + "/bin";
    const QString build = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(QDir().mkpath(bin) && QFile::copy(build + "/bin/Rasterdemo", bin + "/Rasterdemo"));
    ASSERT_TRUE(QFile::link(build + "/lib", bin + "/../lib")); // the libraries, as beside build/bin
    ASSERT_EQ(QProcess::execute("/bin/bash", {suitetest::sourceDir() + "/samples/rasterdemo/make_samples.sh", bin,
                                              build + "/lib"}),
              0);
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.setWorkingDirectory(bin);
    demo.start(bin + "/Rasterdemo", QStringList());
    const QString main = windowOf(demo.processId(), "MainWindow");
    ASSERT_FALSE(main.isEmpty());
    suitetest::spin(1000); // its menu bar laid out
    ASSERT_TRUE(click(main, 150, 10)); // GIS平台测试
    suitetest::spin(500);
    ASSERT_TRUE(click(main, 165, 34)); // GISInital
    const QString globe = windowOf(demo.processId(), "current widget");
    ASSERT_FALSE(globe.isEmpty()) << demo.readAll().toStdString();
    // The globe's window opens over the main window: moved aside, as a user
    // drags it.
    SkylookStation::run("xdotool", {"windowmove", "--sync", globe, QString::number(screenRect().width() - 520), "60"});
    suitetest::spin(4000); // the first tiles
    ASSERT_TRUE(click(main, 150, 10)); // GIS平台测试
    suitetest::spin(500);
    ASSERT_TRUE(click(main, 165, 61)); // DrawPlanAear
    suitetest::spin(500);
    const int corners[4][2] = {{200, 200}, {300, 200}, {300, 300}, {200, 300}};
    for (int i = 0; i < 3; ++i) {
        click(globe, corners[i][0] + 1, corners[i][1] + 1, {});
        click(globe, corners[i][0], corners[i][1]);
        suitetest::spin(300);
    }
    click(globe, corners[3][0], corners[3][1], {"click", "--repeat", "2", "--delay", "80", "1"});
    const QString box = windowOf(demo.processId(), "提示", 20000);
    ASSERT_FALSE(box.isEmpty()) << "no 2024 box: " << demo.readAll().toStdString();
    shot(box, "rasterdemo-box");
    const QRect globeRect = geometryOf(globe);
    const QString file = suitetest::tempBase() + "/rasterdemo-globe-" + sizeName() + ".png";
    QGuiApplication::primaryScreen()->grabWindow(0, globeRect.x(), globeRect.y(), globeRect.width(), globeRect.height()).save(file);
    // Return on the box, again while it stays (a loaded machine can drop a
    // key). The box goes on the key press, so xdotool's key release finds no
    // window and says so: that is no failure, but the key stays down until
    // it is let go below (held, it would repeat into the next program).
    const bool boxGone = suitetest::waitUntil(
        [&] {
            const QString shown = windowOf(demo.processId(), "提示", 0);
            if (shown.isEmpty())
                return true;
            SkylookStation::run("xdotool", {"windowactivate", "--sync", shown});
            SkylookStation::run("xdotool", {"key", "--window", shown, "Return"});
            return suitetest::waitUntil([&] { return windowOf(demo.processId(), "提示", 0).isEmpty(); }, 3000);
        },
        20000);
    SkylookStation::run("xdotool", {"keyup", "Return"});
    ASSERT_TRUE(boxGone) << "the 2024 box stayed: " << demo.readAll().toStdString();
    // Closing the main window ends the program, the globe's window with it.
    ASSERT_TRUE(closeLikeAWindowManager(main.toULong()));
    EXPECT_TRUE(ended(demo)) << demo.readAll().toStdString();
    EXPECT_EQ(alarmLines(QString::fromUtf8(demo.readAll())), QStringList());
}

TEST(FirstStart, Atlasdemo)
{
    const QString dir = suitetest::freshDir("atlasdemo");
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.setWorkingDirectory(dir);
    demo.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/Atlasdemo", QStringList());
    const QString main = windowOf(demo.processId(), "MainWindow");
    ASSERT_FALSE(main.isEmpty()) << demo.readAll().toStdString();
    QString out;
    EXPECT_TRUE(suitetest::waitUntil(
        [&] { return (out += QString::fromUtf8(demo.readAll())).contains("slotOnPageLoadFinished>>> true"); }, 30000))
        << out.toStdString();
    EXPECT_TRUE(screenRect().contains(geometryOf(main)));
    shot(main, "atlasdemo");
    ASSERT_TRUE(closeLikeAWindowManager(main.toULong()));
    EXPECT_TRUE(ended(demo)) << out.toStdString();
    out += QString::fromUtf8(demo.readAll());
    EXPECT_EQ(alarmLines(out), QStringList());
}
