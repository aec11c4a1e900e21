// Tilesmith in the real globehost: the four panel switches and the opacity
// slider in the tool bar instead of buttons, the station panel hidden and
// shown again by two clicks, and the globe's imagery faded by the slider.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>

using globehosttest::Globehost;
using globehosttest::TestDatabase;

namespace {

// The picture of an area of the window.
QImage area(Globehost& host, const QRect& rect)
{
    return host.screenshot().copy(rect);
}

} // namespace

TEST(TilesmithEndToEnd, PanelSwitchesAndOpacitySlider)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Tilesmith"})) << host.why().toStdString();
    host.useDatabase(db);
    ASSERT_TRUE(host.start(QSize(1400, 720))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("提示：已加载插件 libTilesmith.so")) << host.output().toStdString();

    // The switches' cyan texts, the layer switch's own cyan, the slider's caption.
    const QRect cyan = host.waitForColour(qRgb(23, 210, 235), 20);
    ASSERT_FALSE(cyan.isEmpty()) << host.why().toStdString();
    EXPECT_FALSE(host.waitForColour(qRgb(13, 212, 235), 10).isEmpty());
    const QRect caption = host.waitForColour(qRgb(10, 231, 252), 10);
    ASSERT_FALSE(caption.isEmpty());
    // Slicer and converter keep their icons.
    EXPECT_FALSE(host.waitForColour(qRgb(150, 60, 200), 100).isEmpty());

    // "站点面板", the right-most of the three cyan switches: its panel (a
    // dock on the left) goes, and comes back on the second click.
    const QRect docks(0, 100, 270, 360);
    const QImage before = area(host, docks);
    const QPoint station(cyan.right() - 20, cyan.center().y());
    ASSERT_TRUE(host.click(station));
    QImage hidden;
    ASSERT_TRUE(suitetest::waitUntil([&] { hidden = area(host, docks); return hidden != before; }, 10000))
        << "the station panel did not go";
    ASSERT_TRUE(host.click(station));
    ASSERT_TRUE(suitetest::waitUntil([&] { return area(host, docks) != hidden; }, 10000))
        << "the station panel did not come back";

    // The slider's handle (at 100, the right end) dragged to the left end:
    // the globe's blue imagery fades into the grey behind it.
    const QRect view = host.waitForColour(qRgb(0, 0, 255), 2000);
    ASSERT_FALSE(view.isEmpty()) << "no blue globe drawn";
    const QPoint middle = view.center();
    const QPoint handle(caption.right() - 6, caption.top() - 22);
    QProcess drag;
    drag.start("xdotool", {"mousemove", "--window", host.window(), QString::number(handle.x()), QString::number(handle.y()),
                           "mousedown", "1", "mousemove", "--window", host.window(), QString::number(handle.x() - 120),
                           QString::number(handle.y()), "mouseup", "1"});
    ASSERT_TRUE(drag.waitForFinished(10000));
    const QImage faded = host.waitForScreen([&](const QImage& i) { return qBlue(i.pixel(middle)) < 200; }, 10000);
    host.screenshot("faded");
    ASSERT_FALSE(faded.isNull()) << "the imagery did not fade";
    EXPECT_GT(qRed(faded.pixel(middle)), 100) << "the grey behind shows through";
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
