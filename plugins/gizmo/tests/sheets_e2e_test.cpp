// The obstacle dock's 导出 and 导入 in globehost with every plug-in of the
// build loaded (as a user runs it): "372" reopens a kept obstacle table,
// 导出 writes it to a workbook that openpyxl reads back (captions and
// values as the table holds them), 导入 appends the rows of an openpyxl
// workbook to the table, 障碍物统计 shows a chart whose legend can be read,
// and the host goes on running and ends cleanly.
#include "gizmoe2e.h"
#include "globehostharness.h"
#include "testsupport.h"

#include <pyrun.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace {

using globehosttest::Globehost;
using gizmoe2e::visibleWindows;
using gizmoe2e::xdotool;

// The first visible window of the host that was not in `shown`, waited for.
QString newWindow(qint64 pid, const QStringList& shown, int timeoutMs = 20000)
{
    QString found;
    suitetest::waitUntil(
        [&] {
            for (const QString& id : visibleWindows(pid))
                if (!shown.contains(id) && xdotool({"getwindowname", id}) != "")
                    found = id;
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}

// Keys typed into a window until it has gone (the first may come before it
// has its focus).
bool typeUntilGone(qint64 pid, const QString& window, const QStringList& keys)
{
    return suitetest::waitUntil(
        [&] {
            if (!visibleWindows(pid).contains(window))
                return true;
            xdotool({"windowfocus", "--sync", window});
            xdotool(QStringList{"key", "--window", window, "--delay", "50"} + keys);
            return suitetest::waitUntil([&] { return !visibleWindows(pid).contains(window); }, 3000);
        },
        30000);
}

// The file dialog that a click opens: the path typed into its name field
// and taken with Return; then the message box that follows, taken with
// Return; its title is given back.
QString chooseFile(Globehost& host, const QPoint& button, const QString& path)
{
    const qint64 pid = host.process().processId();
    const QStringList shown = visibleWindows(pid);
    QString dialog;
    suitetest::waitUntil(
        [&] {
            host.click(button);
            dialog = newWindow(pid, shown, 3000);
            return !dialog.isEmpty();
        },
        20000);
    if (dialog.isEmpty())
        return QString();
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"key", "--window", dialog, "ctrl+a"});
    xdotool({"type", "--window", dialog, "--delay", "20", path});
    if (!typeUntilGone(pid, dialog, {"Return"}))
        return QString();
    const QString box = newWindow(pid, shown, 20000);
    const QString title = box.isEmpty() ? QString() : xdotool({"getwindowname", box});
    if (!box.isEmpty())
        typeUntilGone(pid, box, {"Return"});
    return title;
}

// The exported workbook's first worksheet, row by row, cells joined by "|".
const char* kReadScript = R"(
import openpyxl
ws = openpyxl.load_workbook(D + '/out.xlsx').worksheets[0]
for row in ws.iter_rows(values_only=True):
    print('|'.join('' if v is None else str(v) for v in row))
)";

// A workbook of one obstacle in the export's layout, as a user fills it in.
const char* kWriteScript = R"(
import openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(['序号', '大单位名称', '机场名称', '机场级别', '机场类型', '障碍物类别', '障碍物名称', '建设单位', '建设年代',
           '建设高度', '超高高度', '超高属性', '所处净空位置', '所在净空限制面', '距离', '坐标:x', '坐标:y', '坐标:z', '面积'])
ws.append([1, '总部', '测试机场', '二级', '军用', '塔吊', '新塔吊', '某公司', '2024', 75.5, 3.25, '超高', '内水平面',
           '内水平面', 1200, 110.0012, 30.0021, 75.5, 36])
wb.save(D + '/in.xlsx')
)";

} // namespace

TEST(GizmoSheetsE2E, ExportAndImportWithEveryPlugin)
{
    globehosttest::TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("CREATE TABLE jkcloud_table LIKE jk_result; "
             "INSERT INTO jkcloud_table (id, airport_name, cluster_class, building_high, Ultrahigh, jkPosition, "
             "centerPt_x, centerPt_y, centerPt_z, Area) VALUES "
             "(0, '测试机场', '未分类', '115.2', '5.2', '内水平面', '110.001', '30.0012', '115', '24'), "
             "(1, '测试机场', '未分类', '116.4', '6.4', '锥形面', '110.002', '29.9991', '116', '30.5')",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    const std::string dir = phototest::freshDir("gizmo_sheets_e2e");
    phototest::python(dir, gizmoe2e::kSmallCloudScript); // what 372 offers
    phototest::python(dir, kWriteScript);
    const QString cloud = QString::fromStdString(dir + "/jkcloud");

    // Every plug-in of the build, and the widget report, which tells where
    // the 3D view is (the dock sits right of it) and only reads.
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    QStringList plugins{bin + "/lib/widgetplugins/libTestWidgets.so"};
    for (const QString& file : QDir(bin + "/lib/plugins").entryList({"*.so"}, QDir::Files))
        plugins << bin + "/lib/plugins/" + file;
    ASSERT_GE(plugins.size(), 18);
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins(plugins)) << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F2", "992 widget_report");
    host.set("hotkeys/F3", "372 F_JKMANALYSIS");
    host.set("pointclouds/open", cloud);
    QDir(host.base).mkpath("jk_tempResult");
    phototest::write((host.base + "/jk_tempResult/jkcloud.xml").toStdString(), "<result/>\n");
    ASSERT_TRUE(host.start(QSize(1200, 700))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：已加载点云：" + cloud)) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLineContaining("libGizmo.so")) << host.output().toStdString();

    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(gizmoe2e::takeOfferedCloud(host, "障碍物表：jkcloud 已载入")) << host.output().toStdString();
    // The dock's buttons: 添加 删除 提交 导出 导入 in a row at its top, the
    // dock beside the 3D view.
    const QRect view = host.viewRect("F2");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint exportButton(view.right() + 192, view.top() + 33);
    const QPoint importButton = exportButton + QPoint(50, 0);
    host.screenshot("dock");

    const QString out = QString::fromStdString(dir + "/out.xlsx");
    EXPECT_EQ(chooseFile(host, exportButton, out), "保存障碍物提示对话框") << host.output().toStdString();
    ASSERT_TRUE(host.running()) << host.output().toStdString();
    const QStringList sheet = QString::fromStdString(phototest::python(dir, kReadScript)).split('\n');
    ASSERT_EQ(sheet.size(), 3) << sheet.join('\n').toStdString();
    EXPECT_EQ(sheet[0].toStdString(), "序号|大单位名称|机场名称|机场级别|机场类型|障碍物类别|障碍物名称|建设单位|建设年代|建设高度|"
                        "超高高度|超高属性|所处净空位置|所在净空限制面|距离|坐标:x|坐标:y|坐标:z|面积");
    EXPECT_EQ(sheet[1].toStdString(), "0||测试机场|||未分类||||115.2|5.2||内水平面|||110.001|30.0012|115|24");
    EXPECT_EQ(sheet[2].toStdString(), "1||测试机场|||未分类||||116.4|6.4||锥形面|||110.002|29.9991|116|30.5");

    const QString in = QString::fromStdString(dir + "/in.xlsx");
    EXPECT_EQ(chooseFile(host, importButton, in), "结束") << host.output().toStdString();
    ASSERT_TRUE(host.running()) << host.output().toStdString();
    const QStringList added = db.query("SELECT CONCAT_WS('|', id, cluster_name, building_high, centerPt_x, "
                                       "centerPt_y, Area) FROM jkcloud_table WHERE id = 2");
    EXPECT_EQ(added.value(added.size() - 1), "2|新塔吊|75.5|110.0012|30.0021|36") << added.join('\n').toStdString();
    host.screenshot("imported");

    // 障碍物统计 (the row's last button, at the dock's right end): the chart
    // window with a legend whose names can be read (light text beside the
    // colour squares, which start at (530, 448) of the window).
    host.click(QPoint(host.windowRect().width() - 40, exportButton.y()));
    const QString chart = xdotool({"search", "--sync", "--onlyvisible", "--name", "^draw_pie$"}).section('\n', 0, 0);
    ASSERT_FALSE(chart.isEmpty()) << host.output().toStdString();
    suitetest::spin(1000);
    const QRect at = gizmoe2e::windowGeometry(chart);
    const QImage legend = QGuiApplication::primaryScreen()->grabWindow(0, at.x() + 545, at.y() + 440, 100, 60).toImage();
    int light = 0;
    for (int y = 0; y < legend.height(); ++y)
        for (int x = 0; x < legend.width(); ++x)
            light += qGray(legend.pixel(x, y)) > 180;
    legend.save(host.base + "/legend.png");
    EXPECT_GT(light, 30) << (host.base + "/legend.png").toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
