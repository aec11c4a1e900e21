// Flythrough in globehost, as its own process under Xvfb: its ten buttons
// show; "735 P_GENERATE_PATH" named "北京" with three clicks and a right
// click writes "road.xml" (gb2312) holding one path of four points; after
// "上海" the path manager lists 北京 first (GBK order, as the file has it).
// The hub's test plug-in turns the view to 50 km above 110° E, 30° N and
// echoes every pushed text.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <iostream>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

using globehosttest::Globehost;

namespace {

QRgb iconColour(int i)
{
    return qRgb(30 + i * 20, 220 - i * 15, 90 + i * 12);
}

QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(15000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// What xwininfo says of a window: "Width:" → "270", …
QString windowInfo(const QString& id, const QString& key)
{
    QProcess info;
    info.start("xwininfo", {"-id", id});
    info.waitForFinished(10000);
    return QString::fromUtf8(info.readAllStandardOutput()).section(key, 1).section('\n', 0, 0).trimmed();
}

// The host's viewable window of this size (a dialog: they have fixed
// sizes), and its place on the screen; bounded wait. xdotool's --name
// does not match Chinese titles, so windows are told apart by size.
QString windowOfSize(Globehost& host, const QSize& size, QPoint* at = nullptr)
{
    QString found;
    suitetest::waitUntil(
        [&] {
            const QStringList ids =
                xdotool({"search", "--pid", QString::number(host.process().processId()), "--name", ""})
                    .split('\n', Qt::SkipEmptyParts);
            for (const QString& id : ids)
                if (windowInfo(id, "Width:").toInt() == size.width() &&
                    windowInfo(id, "Height:").toInt() == size.height() &&
                    windowInfo(id, "Map State:") == "IsViewable") {
                    found = id;
                    if (at)
                        *at = QPoint(windowInfo(id, "Absolute upper-left X:").toInt(),
                                     windowInfo(id, "Absolute upper-left Y:").toInt());
                }
            suitetest::spin(100);
            return !found.isEmpty();
        },
        20000);
    return found;
}

// The paths of road.xml as Python reads the GBK file: "name points" lines.
QStringList pathsInFile(const QString& file)
{
    const QString code = "import re,sys,xml.etree.ElementTree as E\n"
                         "b=open(sys.argv[1],'rb').read()\n"
                         "assert b.startswith(b'<?xml version=\"1.0\" encoding=\"gb2312\"')\n"
                         "t=re.sub(r'^<\\?xml[^>]*\\?>','',b.decode('gbk'))\n"
                         "for p in E.fromstring(t).findall('RoadPath'):\n"
                         "  print(p.find('PathName').get('Name'), len(p.find('Points').findall('Point')))\n";
    QProcess py;
    py.start(suitetest::python(), {"-c", code, file});
    py.waitForFinished(30000);
    return QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Draws a path: the tool, its name typed in the name dialog, three clicks
// with moves between them and a right click.
void drawPath(Globehost& host, const QString& name, const QPoint& centre)
{
    ASSERT_TRUE(host.key("F2"));
    ASSERT_TRUE(host.waitForLine("命令：735 P_GENERATE_PATH 绘制路径")) << host.output().toStdString();
    QPoint at;
    const QString dialog = windowOfSize(host, QSize(270, 120), &at);
    ASSERT_FALSE(dialog.isEmpty()) << host.output().toStdString();
    // The name goes in through the clipboard (typing Chinese needs an input
    // method): the dialog focused, a click into the line edit, Ctrl+V, Return.
    QGuiApplication::clipboard()->setText(name);
    suitetest::spin(200);
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"mousemove", QString::number(at.x() + 170), QString::number(at.y() + 56), "click", "1"});
    suitetest::spin(200);
    xdotool({"key", "--delay", "100", "ctrl+v"});
    suitetest::spin(500); // serves the clipboard
    xdotool({"key", "Return"});
    ASSERT_TRUE(suitetest::waitUntil([&] { return windowInfo(dialog, "Map State:") != "IsViewable"; }, 10000))
        << host.output().toStdString();
    suitetest::spin(300);
    for (const QPoint& p : {QPoint(-60, 20), QPoint(0, -30), QPoint(60, 20)}) {
        host.click(centre + p);
        suitetest::spin(300);
    }
    host.click(centre + QPoint(70, 40), 3);
}

} // namespace

TEST(FlythroughEndToEnd, ButtonsDrawTwoPathsAndListThem)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.usePlugins({"Flythrough", bin + "/lib/hubplugins/libTestHub.so"})) << host.why().toStdString();
    host.set("hotkeys/F2", "735 P_GENERATE_PATH");
    host.set("hotkeys/F3", "630 P_PathManager");
    host.set("hotkeys/F7", "903 hub_near");
    ASSERT_TRUE(host.start(QSize(1000, 480))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // The ten buttons, by their icons' colours.
    for (int i = 0; i < 10; ++i)
        ASSERT_FALSE(host.waitForColour(iconColour(i), 100).isEmpty()) << i << " " << host.why().toStdString();
    host.screenshot("buttons");

    // The view 50 km above 110° E, 30° N; its centre on the screen.
    const QRegularExpression viewLine("^视图 (-?\\d+) (-?\\d+) (\\d+) (\\d+)$", QRegularExpression::MultilineOption);
    ASSERT_TRUE(host.key("F7"));
    QRegularExpressionMatch view;
    ASSERT_TRUE(suitetest::waitUntil([&] { return (view = viewLine.match(host.output())).hasMatch(); }, 30000))
        << host.output().toStdString();
    const QRect window = host.windowRect();
    const QPoint centre(view.captured(1).toInt() - window.left() + view.captured(3).toInt() / 2,
                        view.captured(2).toInt() - window.top() + view.captured(4).toInt() / 2);
    suitetest::spin(1000);

    const QString road = host.base + "/road.xml";
    drawPath(host, QString::fromUtf8("北京"), centre);
    QStringList paths;
    EXPECT_TRUE(suitetest::waitUntil([&] { return !(paths = pathsInFile(road)).isEmpty(); }, 20000))
        << host.output().toStdString();
    EXPECT_EQ(paths, QStringList{QString::fromUtf8("北京 4")}) << host.output().toStdString();
    host.screenshot("beijing");

    drawPath(host, QString::fromUtf8("上海"), centre + QPoint(0, 30));
    EXPECT_TRUE(suitetest::waitUntil([&] { return (paths = pathsInFile(road)).size() == 2; }, 20000))
        << host.output().toStdString();
    EXPECT_EQ(paths, (QStringList{QString::fromUtf8("北京 4"), QString::fromUtf8("上海 4")}));

    // The manager lists the names in the store's order.
    ASSERT_TRUE(host.key("F3"));
    EXPECT_TRUE(host.waitForLine(QString::fromUtf8("甲 收到 路径管理:北京,上海,"))) << host.output().toStdString();
    const QString manager = windowOfSize(host, QSize(390, 230));
    EXPECT_FALSE(manager.isEmpty());
    host.screenshot("manager");
    if (!manager.isEmpty()) {
        xdotool({"windowfocus", "--sync", manager});
        xdotool({"key", "Escape"});
        EXPECT_TRUE(suitetest::waitUntil([&] { return windowInfo(manager, "Map State:") != "IsViewable"; }, 10000));
    }
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
