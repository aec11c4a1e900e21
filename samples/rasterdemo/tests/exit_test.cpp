// The real Rasterdemo with the globe open, closed as a user closes it: the
// globe's frame loop must have ended before its window goes. Closing the main
// window quits the program, and Qt then closes (and destroys) every open
// window, the globe's too; frames still drawn into the destroyed window
// corrupt the heap now and then.
#include <gtest/gtest.h>

#include "../../firststart/windowclose.h"
#include "globehostharness.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <X11/Xlib.h>

namespace {

using globehosttest::xdotool;

// Threads of a process, counted by the kernel's task list.
int threadCount(qint64 pid)
{
    return int(QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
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
        // "GIS平台测试", then "GISInital".
        xdotool({"mousemove", "--sync", "--window", main, "150", "10", "click", "1"});
        suitetest::spin(500);
        xdotool({"mousemove", "--sync", "--window", main, "165", "34", "click", "1"});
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
        suitetest::spin(2000); // frames are being drawn

        const int before = threadCount(demo.processId());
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
