// The real Rasterdemo with the globe open, closed as a user closes it right
// after working on the globe (an area drawn and answered, a drag and the
// wheel): the globe's frame loop must have ended before its window goes.
// Closing the main window quits the program, and Qt then closes (and
// destroys) every open window, the globe's too; frames still drawn into the
// destroyed window corrupt the heap now and then, the more often the more
// the globe has to draw.
#include <gtest/gtest.h>

#include "../../firststart/windowclose.h"
#include "globehostharness.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

#include <X11/Xlib.h>

namespace {

using globehosttest::xdotool;

// Threads of a process, counted by the kernel's task list.
int threadCount(qint64 pid)
{
    return int(QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QString windowOf(const QString& pid, const QString& title)
{
    return xdotool({"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^" + title + "$"}).section('\n', 0, 0);
}

void click(const QString& window, int x, int y, const QStringList& how = {"click", "1"})
{
    xdotool(QStringList{"mousemove", "--sync", "--window", window, QString::number(x), QString::number(y)} + how);
}

// The entry of "GIS平台测试" at height y of the main window, clicked once the
// menu shows (Qt's popup is the program's one shown window without a
// WM_NAME).
bool gisMenu(const QString& pid, const QString& main, int y)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        click(main, 150, 10);
        if (suitetest::waitUntil([&] { return !windowOf(pid, "").isEmpty(); }, 5000)) {
            click(main, 165, y);
            return true;
        }
    }
    return false;
}

// "DrawPlanAear" from the main window's menu, four corners clicked on the
// globe (the last one twice), and the box that reports the area answered.
// Again while no box comes: clicks on the globe before its ground is there
// pick nothing. Without a box, the screen is left in `shot`.
bool drawAnArea(const QString& pid, const QString& main, const QString& globe, const QString& shot)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!gisMenu(pid, main, 61)) // DrawPlanAear
            continue;
        suitetest::spin(500);
        const int corners[4][2] = {{200, 200}, {300, 200}, {300, 300}, {200, 300}};
        for (int i = 0; i < 3; ++i) {
            click(globe, corners[i][0] + 1, corners[i][1] + 1, {});
            click(globe, corners[i][0], corners[i][1]);
            suitetest::spin(300);
        }
        click(globe, corners[3][0], corners[3][1], {"click", "--repeat", "2", "--delay", "80", "1"});
        if (!suitetest::waitUntil([&] { return !windowOf(pid, "提示").isEmpty(); }, 15000))
            continue;
        // Return on the box, again while it stays (a loaded machine can drop
        // a key).
        const bool answered = suitetest::waitUntil(
            [&] {
                const QString box = windowOf(pid, "提示");
                if (box.isEmpty())
                    return true;
                xdotool({"windowactivate", "--sync", box});
                xdotool({"key", "--window", box, "Return"});
                return suitetest::waitUntil([&] { return windowOf(pid, "提示").isEmpty(); }, 3000);
            },
            20000);
        // The box goes on the key press and xdotool's release finds no
        // window: the key would stay down for the next run (whose menus it
        // would answer by repeat).
        xdotool({"keyup", "Return"});
        return answered;
    }
    QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
    return false;
}

// A drag across the globe and three turns of the wheel: it moves and loads
// tiles while its window closes.
void dragAndWheel(const QString& globe)
{
    xdotool({"mousemove", "--sync", "--window", globe, "250", "250", "mousedown", "1"});
    for (int step = 1; step <= 5; ++step)
        xdotool({"mousemove", "--window", globe, QString::number(250 + 12 * step), QString::number(250 + 8 * step)});
    xdotool({"mouseup", "1", "click", "--repeat", "3", "--delay", "30", "4"});
}

} // namespace

TEST(Exit, GlobeStopsBeforeItsWindowCloses)
{
    // The program's folder holds the globe's data; the libraries are in ../lib.
    const QString dir = suitetest::freshDir("exit");
    const QString bin = dir + "/bin";
    ASSERT_TRUE(suitetest::copyFolder(suitetest::terrastageData(), bin));
    const QString build = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(QFile::copy(build + "/bin/Rasterdemo", bin + "/Rasterdemo"));
    ASSERT_TRUE(QFile::link(build + "/lib", dir + "/lib"));

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MALLOC_CHECK_", "3");
        env.insert("MALLOC_PERTURB_", "165");
        demo.setProcessEnvironment(env);
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(bin + "/Rasterdemo", QStringList());
        ASSERT_TRUE(demo.waitForStarted());
        const QString pid = QString::number(demo.processId());
        const QString main =
            xdotool({"search", "--sync", "--all", "--onlyvisible", "--pid", pid, "--name", "^MainWindow$"})
                .section('\n', 0, 0);
        ASSERT_FALSE(main.isEmpty());
        ASSERT_TRUE(gisMenu(pid, main, 34)); // GISInital
        const QString globe =
            xdotool({"search", "--sync", "--all", "--onlyvisible", "--pid", pid, "--name", "^current widget$"})
                .section('\n', 0, 0);
        ASSERT_FALSE(globe.isEmpty());
        // The globe draws into a child window of its own.
        Window drawable = 0;
        ASSERT_TRUE(suitetest::waitUntil(
            [&] {
                Window root, parent, *children = nullptr;
                unsigned count = 0;
                if (XQueryTree(display, Window(globe.toULong()), &root, &parent, &children, &count) && count == 1)
                    drawable = children[0];
                if (children)
                    XFree(children);
                return drawable != 0;
            },
            10000))
            << globe.toStdString() << "\n"
            << demo.readAll().toStdString();
        XSelectInput(display, drawable, StructureNotifyMask);
        XSync(display, False);
        // The globe's window opens over the main window's menus: moved aside,
        // as a user drags it.
        xdotool({"windowmove", "--sync", globe, "700", "60"});
        const QString shot = dir + QString("/no-area-%1.png").arg(run);
        ASSERT_TRUE(drawAnArea(pid, main, globe, shot)) << shot.toStdString() << "\n" << demo.readAll().toStdString();
        const int before = threadCount(demo.processId());
        dragAndWheel(globe);
        ASSERT_TRUE(closeLikeAWindowManager(main.toULong()));
        ASSERT_TRUE(waitForDestroy(display, drawable, 60000));
        // The frame thread and the tile loaders it stops have ended by then.
        EXPECT_LT(threadCount(demo.processId()), before);
        ASSERT_TRUE(demo.waitForFinished(60000));
        EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(demo.exitCode(), 0) << demo.readAll().toStdString();
    }
    XCloseDisplay(display);
}
