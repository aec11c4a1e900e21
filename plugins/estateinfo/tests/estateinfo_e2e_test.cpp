// Estateinfo in globehost, as its own process under Xvfb: its three buttons
// show in the group "不动产" (the house icon twice, the building icon once),
// each starts by its key, and a click on building 20 with 房屋信息 active
// docks the building table (9 rows, the model's name first). The test's
// driver plug-in puts the building on the demo globe and reports the dock.
// The owner search lists its rows with every column as wide as its values.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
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

bool xdo(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// The test widget plug-in's report on the search dialog: its widgets'
// places ("部件 …") and its result table's columns ("列 …").
QStringList searchReport(Globehost& host)
{
    const int from = host.lines().size();
    if (!host.key("F8") || !host.waitForLine("部件 完", 20000))
        return {};
    return host.lines().mid(from).filter(QRegularExpression("^(部件|列) searchByNameDialog "));
}

QRect place(const QStringList& report, const QString& widget)
{
    for (const QString& line : report) {
        const QStringList f = line.split(' ');
        if (f.size() == 7 && f[0] == "部件" && f[2] == widget)
            return QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt());
    }
    return QRect();
}

bool clickOn(const QRect& r)
{
    return !r.isEmpty() && xdo({"mousemove", QString::number(r.center().x()), QString::number(r.center().y())}) &&
           xdo({"click", "1"});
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
    ASSERT_TRUE(host.usePlugins({"Estateinfo", bin + "/lib/estatedriver/libEstateDriver.so",
                                 bin + "/lib/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    host.set("hotkeys/F2", "800 p_BuildingInfo");
    host.set("hotkeys/F3", "802 p_BuildingInfo_osgb");
    host.set("hotkeys/F4", "801 p_SearchByName");
    host.set("hotkeys/F6", "990 estate_scene");
    host.set("hotkeys/F7", "991 estate_report");
    host.set("hotkeys/F8", "992 widget_report");
    ASSERT_TRUE(host.start()) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // The three buttons: house.png twice, GC.png once.
    QMap<QString, QRect> buttons;
    for (const Globehost::ToolButton& b : host.toolButtons())
        if (b.module == "libEstateinfo.so")
            buttons[b.text] = b.rect;
    ASSERT_EQ(buttons.keys(), (QStringList{"不动产信息", "姓名检索", "房屋信息"})) << host.why().toStdString();
    const QImage bars = host.buttonsShown(buttons.values(), "buttons");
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

    // The owner search: an identity number typed, "搜索"; the row's columns
    // are as wide as their values and the table scrolls sideways.
    bool ok = false;
    db.query("INSERT INTO bdc_fwsx (`房屋所有权人`, `证件号码`, `房屋坐落`) VALUES "
             "('Wang Xiaoming', '110101199001011234', 'No. 1 Demonstration Road, Dongcheng District, Beijing')",
             &ok);
    ASSERT_TRUE(ok);
    // The key again while the tool's command line has not come (a key can
    // be lost on a loaded machine).
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt)
        started = host.key("F4") && host.waitForLine("命令：801 p_SearchByName 姓名检索", 15000);
    ASSERT_TRUE(started) << host.output().toStdString();
    QStringList columns;
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            const QStringList before = searchReport(host);
            // The report's key went to the main window, which may now hide
            // the dialog: the dialog comes to the front first.
            QProcess search;
            search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(host.process().processId()),
                                     "--name", "^检索信息$"});
            search.waitForFinished(10000);
            const QString dialog = QString::fromUtf8(search.readAllStandardOutput()).split('\n').value(0).trimmed();
            if (dialog.isEmpty())
                return false;
            xdo({"windowraise", dialog});
            xdo({"windowfocus", "--sync", dialog});
            if (!clickOn(place(before, "le_IDnumber")))
                return false;
            suitetest::spin(200);
            xdo({"key", "ctrl+a"});
            xdo({"type", "--delay", "20", "1101011990"});
            clickOn(place(before, "bt_IDnumber"));
            suitetest::spin(500);
            columns = searchReport(host).filter(QRegularExpression("^列 searchByNameDialog tv_searchByNameInfo "));
            // the row is in once the located column needs more than a caption
            return columns.filter(QRegularExpression(" 房屋坐落$")).value(0).section(' ', 5, 5).toInt() > 200;
        },
        40000))
        << columns.join('\n').toStdString() << host.output().toStdString()
        << QGuiApplication::primaryScreen()->grabWindow(0).save(host.base + "/search-failed.png");
    host.screenshot("ownersearch");
    QGuiApplication::primaryScreen()->grabWindow(0).save(host.base + "/screen-ownersearch.png");
    int total = 0;
    for (const QString& c : columns) {
        const QStringList f = c.split(' ');
        EXPECT_GE(f[4].toInt(), f[5].toInt()) << c.toStdString();
        total += f[4].toInt();
    }
    EXPECT_EQ(columns.size(), 69 - 16);
    const QRect table = place(searchReport(host), "tv_searchByNameInfo");
    EXPECT_GT(total, table.width());  // the rest by scrolling
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
