// Estateinfo in globehost, as its own process under Xvfb: its three buttons
// show in the group "不动产" (the house icon twice, the building icon once),
// each starts by its key, and a click on building 20 with 房屋信息 active
// docks the building table (9 rows, the model's name first). The test's
// driver plug-in puts the building on the demo globe and reports the dock.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using globehosttest::Globehost;
using globehosttest::samePicture;

namespace {


// The dock's report lines after `from`, once "房产 完" or "房产 表 无" came.
QStringList report(Globehost& host, int& from)
{
    EXPECT_TRUE(host.key("F7")) << host.why().toStdString();
    QStringList lines;
    suitetest::waitUntil(
        [&] {
            lines = host.lines().mid(from).filter(QRegularExpression("^房产 (表|行|完)"));
            return lines.contains("房产 完") || lines.contains("房产 表 无");
        },
        20000);
    from = host.lines().size();
    return lines;
}

} // namespace

TEST(EstateinfoEndToEnd, ThreeButtonsAndABuildingPick)
{
    globehosttest::TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    host.useDatabase(db);
    host.useToolbarReport();
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.usePlugins({"Estateinfo", bin + "/lib/estatedriver/libEstateDriver.so"}))
        << host.why().toStdString();
    host.set("hotkeys/F2", "800 p_BuildingInfo");
    host.set("hotkeys/F3", "802 p_BuildingInfo_osgb");
    host.set("hotkeys/F4", "801 p_SearchByName");
    host.set("hotkeys/F6", "990 estate_scene");
    host.set("hotkeys/F7", "991 estate_report");
    ASSERT_TRUE(host.start()) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // The three buttons: house.png twice, GC.png once.
    QMap<QString, QRect> buttons;
    for (const Globehost::ToolButton& b : host.toolButtons())
        if (b.module == "libEstateinfo.so")
            buttons[b.text] = b.rect;
    ASSERT_EQ(buttons.keys(), (QStringList{"不动产信息", "姓名检索", "房屋信息"})) << host.why().toStdString();
    const QImage bars = host.screenshot("buttons");
    EXPECT_TRUE(samePicture(bars, buttons["不动产信息"], buttons["姓名检索"]));
    EXPECT_FALSE(samePicture(bars, buttons["不动产信息"], buttons["房屋信息"]));
    for (const char* key : {"F3", "F4"})
        ASSERT_TRUE(host.key(key));
    ASSERT_TRUE(host.waitForLine("命令：802 p_BuildingInfo_osgb 不动产信息")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("命令：801 p_SearchByName 姓名检索")) << host.output().toStdString();

    // Building 20 in view; 房屋信息 active; a click on it.
    ASSERT_TRUE(host.key("F6"));
    const QString viewLine = host.waitForLineStartingWith("房产 视图 ", 30000);
    const QStringList v = viewLine.split(' ');
    ASSERT_EQ(v.size(), 6) << host.output().toStdString();
    const QRect window = host.windowRect();
    const QPoint centre(v[2].toInt() - window.left() + v[4].toInt() / 2, v[3].toInt() - window.top() + v[5].toInt() / 2);
    ASSERT_TRUE(host.key("F2"));
    ASSERT_TRUE(host.waitForLine("命令：800 p_BuildingInfo 房屋信息")) << host.output().toStdString();
    int from = host.lines().size();
    EXPECT_EQ(report(host, from), QStringList{"房产 表 无"});

    QStringList lines;
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            host.click(centre);
            suitetest::spin(300);
            lines = report(host, from);
            return lines.contains("房产 完");
        },
        40000))
        << host.output().toStdString();
    host.screenshot("picked");
    ASSERT_EQ(lines.size(), 11) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0], "房产 表 不动产信息查询结果 9");
    EXPECT_EQ(lines[1], "房产 行 建筑物名称 一号楼");
    EXPECT_EQ(lines[3], "房产 行 层数 5层");
    EXPECT_EQ(lines[9], "房产 行 建筑结构 复试结构");
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
