// The track window of "航迹跟踪" in the real globehost, closed as a user
// closes it. Qt destroys a window's X window when the window closes; frames
// the host draws into it after that make the GL driver write into freed
// memory. So: once closed, the window's X window goes, the host draws on,
// the tool shows the globe again in the window it opens next, and closing
// the main window then ends globehost with status 0 and no GL error.
#include "../../../samples/firststart/windowclose.h"
#include "globehostharness.h"
#include "testsupport.h"
#include "trackwindowpicture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using flightpathtest::grabWindow;
using flightpathtest::pixelsOffBackground;
using flightpathtest::windowIds;
using globehosttest::Globehost;

namespace {

// The one track window, moved beside the main window (it opens at the
// screen's corner, below the main window on a screen without a window
// manager), once the globe shows in it (a disc of the map on the sky); its
// picture is saved as base/<name>.png. Empty when the globe never showed.
QString trackWindowShowingTheGlobe(Globehost& host, const QString& name)
{
    QString id;
    QImage picture;
    suitetest::waitUntil(
        [&] {
            const QStringList ids = windowIds(host, "current widget");
            id = ids.size() == 1 ? ids[0] : QString();
            if (id.isEmpty())
                return false;
            globehosttest::xdotool({"windowmove", "--sync", id, "820", "40"});
            picture = grabWindow(id);
            return pixelsOffBackground(picture) > 2000;
        },
        20000);
    picture.save(host.base + "/" + name + ".png");
    return pixelsOffBackground(picture) > 2000 ? id : QString();
}

} // namespace

TEST(TrackWindowClose, TheGlobeComesBackAfterTheUserClosedItsWindow)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Flightpath"})) << host.why().toStdString();
    host.set("hotkeys/F3", "903 draw_track_line");
    // A write into freed memory is caught at the next allocation.
    qputenv("MALLOC_CHECK_", "3");
    qputenv("MALLOC_PERTURB_", "165");
    ASSERT_TRUE(host.start(QSize(800, 520))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(host.waitForLine("命令：903 draw_track_line 航迹跟踪")) << host.output().toStdString();
    const QString track = trackWindowShowingTheGlobe(host, "first");
    ASSERT_FALSE(track.isEmpty()) << host.output().toStdString();

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSelectInput(display, Window(track.toULong()), StructureNotifyMask);
    XSync(display, False);
    ASSERT_TRUE(closeLikeAWindowManager(track.toULong()));
    EXPECT_TRUE(waitForDestroy(display, Window(track.toULong()), 10000));
    XCloseDisplay(display);
    suitetest::spin(2000); // the main view is drawn on
    ASSERT_TRUE(host.running()) << host.output().toStdString();

    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(host.waitForLine("命令：903 draw_track_line 航迹跟踪")) << host.output().toStdString();
    EXPECT_FALSE(trackWindowShowingTheGlobe(host, "again").isEmpty()) << host.base.toStdString();

    ASSERT_TRUE(closeLikeAWindowManager(host.window().toULong()));
    EXPECT_TRUE(host.waitForExit(30000)) << host.why().toStdString() << host.output().toStdString();
    EXPECT_FALSE(host.output().contains("OpenGL error")) << host.output().toStdString();
}
