// The globe's coordinate read-out (bottom middle of the 3D view) in the real
// globehost, the mouse moved as a person moves it: with the whole globe in
// view, the pointer over the globe writes the point under it; moved off the
// globe onto the sky, or onto the compass in the sky (top left), the
// read-out keeps that text. The view is turned out with the mouse wheel; the
// read-only SightlineDriver tells the eye's height and the view's place.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

using globehosttest::Globehost;
using globehosttest::xdotool;

TEST(HostReadout, SkyAndCompassKeepTheGlobesPoint)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/sightlinedriver/libSightlineDriver.so"}))
        << host.why().toStdString();
    host.set("hotkeys/F3", "961 drv_eye");
    host.set("hotkeys/F4", "965 drv_view");
    ASSERT_TRUE(host.start(QSize(900, 640))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    const QRect view = host.viewRect("F4");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();

    // The wheel turned down over the view until the eye is 35,000 km out:
    // the globe in the middle, sky all round it.
    ASSERT_TRUE(host.moveTo(view.center()));
    ASSERT_TRUE(suitetest::waitUntil([&] {
        xdotool({"click", "--repeat", "3", "--delay", "100", "5"});
        suitetest::spin(300);
        const QStringList eye = host.key("F3") ? host.waitForLineStartingWith("眼 ", 10000).split(' ') : QStringList();
        return eye.size() == 4 && eye[3].toDouble() > 3.5e7;
    }, 60000)) << host.output().toStdString();

    // The read-out's strip once it shows a text and stands still with the
    // pointer at `at` (a loaded machine draws the next frame late).
    const QRect strip(view.center().x() - 200, view.bottom() - 30, 400, 30);
    auto readout = [&](const QPoint& at) {
        host.moveTo(at);
        QImage last, now;
        suitetest::waitUntil([&] {
            suitetest::spin(500);
            last = now;
            now = host.screenshot().copy(strip);
            return globehosttest::colourCount(now) > 1 && now == last;
        }, 15000);
        return now;
    };
    const QImage onGlobe = readout(view.center() + QPoint(10, 10));
    ASSERT_GT(globehosttest::colourCount(onGlobe), 1) << "no read-out shows";
    // Another point of the globe reads differently (the strip shows the text).
    EXPECT_NE(readout(view.center() + QPoint(-40, 30)), onGlobe) << "the read-out did not follow the pointer";
    const QImage back = readout(view.center() + QPoint(10, 10));
    EXPECT_EQ(back, onGlobe);
    onGlobe.save(host.base + "/readout-globe.png");
    // The sky beside the compass, and the compass itself.
    const QImage sky = readout(view.topLeft() + QPoint(160, 50));
    sky.save(host.base + "/readout-sky.png");
    EXPECT_EQ(sky, onGlobe) << "the sky changed the read-out";
    const QImage compass = readout(view.topLeft() + QPoint(50, 50));
    compass.save(host.base + "/readout-compass.png");
    EXPECT_EQ(compass, onGlobe) << "the compass changed the read-out (" << host.base.toStdString() << ")";
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
