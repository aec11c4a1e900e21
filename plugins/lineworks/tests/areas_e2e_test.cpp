// The high-consequence area tools in globehost, as its own process on the
// run's MariaDB with the demo globe, used as a person uses them: the area
// set clicked in the project tree, clicks on the globe, names typed into the
// style window, each box read as it shows and answered by a click. An area
// of two vertices, a taken name and a name longer than the tree holds are
// said and the window stays; Delete over a drawn area asks, "取消" keeps
// it, "确定" deletes it; 删除管段 asks likewise. The rows are read back with
// the mariadb client.
#include "globehostharness.h"
#include "inspectiontree.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using globehosttest::Globehost;
using globehosttest::TestDatabase;

std::string said(Globehost& host, int button = 0)
{
    return inspectiontree::answerBox(host, button).toStdString();
}

} // namespace

TEST(Areas, RefusedNamesAndOutlinesAreSaidAndDeletingAsks)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("insert into proj (name, dirpath) values ('巡检', ''); "
             "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, ''); "
             "insert into management (name, coor, kmzstr, fid) values ('第一管理处', '0 0 0', '', 1);",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    auto areas = [&] { return db.query("select name from specialpolygon order by id"); };

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.usePlugins(
        {"Lineworks", bin + "/lib/inspectplugins/libTestInspect.so", bin + "/lib/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.useToolbarReport("F12");
    host.set("hotkeys/F5", "992 widget_report");
    host.set("hotkeys/F6", "203 draw polygon ");
    host.set("hotkeys/F7", "204 edit polygon ");
    host.set("hotkeys/F11", "917 inspect_items");
    ASSERT_TRUE(host.start(QSize(1280, 800))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(host.openInspectionProject("F5", db.name())) << host.output().toStdString();
    QList<inspectiontree::TreeItem> items = inspectiontree::treeItems(host, "F11");
    ASSERT_NO_FATAL_FAILURE(inspectiontree::unfold(host, "F11", items, {{1, "西线"}, {2, "第一管理处"}, {18, "高后果区集"}}));
    const inspectiontree::TreeItem set = inspectiontree::findItem(items, "长输", 18, "高后果区集");
    ASSERT_TRUE(inspectiontree::clickOnScreen(host, set.rect.center())) << host.why().toStdString();
    suitetest::spin(400);

    // the globe fills the middle of the 3D view
    const QRect r = host.windowRect();
    const QPoint centre(r.width() * 62 / 100, r.height() * 42 / 100);
    const QRect middle(centre - QPoint(60, 60), QSize(120, 120));
    ASSERT_FALSE(host.waitForScreen([&](const QImage& image) { return globehosttest::colourCount(image, middle) > 20; },
                                    60000)
                     .isNull())
        << host.output().toStdString();

    // An outline drawn with the tool's key: left clicks at the first points,
    // a right click at the last; done when the tool says so in its log.
    int drawn = 0;
    auto draw = [&](const QList<QPoint>& offsets) {
        if (!host.key("F6") || host.waitForWindow("longline_drawPolygondl").isEmpty())
            return false;
        suitetest::spin(400);
        for (int i = 0; i + 1 < offsets.size(); ++i)
            if (!host.click(centre + offsets[i], 1))
                return false;
        if (!host.click(centre + offsets.back(), 3))
            return false;
        ++drawn;
        return suitetest::waitUntil([&] {
            QFile log(host.base + "/ptrllog.log");
            return log.open(QIODevice::ReadOnly) && log.readAll().count("draw polygon: end") >= drawn;
        }, 20000);
    };
    // The style window's name typed, then its "确定".
    auto name = [&](const QString& text) {
        return inspectiontree::typeInto(host, inspectiontree::widgetOnScreen(host, "F5", "longline_dlg", "lineEdittitle"),
                                        text) &&
               inspectiontree::clickWidget(host, inspectiontree::widgetOnScreen(host, "F5", "longline_dlg", "pushButton_OK"));
    };
    const QList<QPoint> square = {{-30, -30}, {30, -30}, {30, 30}, {-30, 30}};

    ASSERT_TRUE(draw(square)) << host.output().toStdString();
    ASSERT_TRUE(name("甲区")) << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return areas() == QStringList{"甲区"}; }, 20000))
        << areas().join(' ').toStdString();

    // two vertices enclose nothing: said, nothing stored, the window stays
    ASSERT_TRUE(draw({{-30, -30}, {30, -30}})) << host.output().toStdString();
    ASSERT_TRUE(name("乙区")) << host.output().toStdString();
    EXPECT_EQ(said(host), "高后果区至少需要三个顶点！");
    EXPECT_FALSE(host.waitForWindow("longline_drawPolygondl", 2000).isEmpty());
    // a taken name, and one longer than the tree holds, likewise
    ASSERT_TRUE(draw(square)) << host.output().toStdString();
    ASSERT_TRUE(name("甲区")) << host.output().toStdString();
    EXPECT_EQ(said(host), "甲区名称重复！");
    ASSERT_TRUE(name(QString(31, QChar(0x533A)))) << host.output().toStdString();
    EXPECT_EQ(said(host), "名称不能超过30个字符！");
    EXPECT_FALSE(host.waitForWindow("longline_drawPolygondl", 2000).isEmpty());
    EXPECT_EQ(areas(), QStringList{"甲区"});
    host.screenshot("refused");
    ASSERT_TRUE(inspectiontree::clickWidget(host, inspectiontree::widgetOnScreen(host, "F5", "longline_dlg", "pushButton_cancel")));
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.noBox("longline_drawPolygondl", 200); }, 10000));

    // Delete with the pointer over the area: asked each press
    ASSERT_TRUE(host.key("F7")) << host.why().toStdString();
    ASSERT_FALSE(host.waitForLineStartingWith("命令：204 edit polygon  编辑高后果区").isEmpty())
        << host.output().toStdString();
    // (a click on the view gives it the keys)
    ASSERT_TRUE(host.click(centre + QPoint(-5, 0)));
    suitetest::spin(300);
    ASSERT_TRUE(host.moveTo(centre));
    suitetest::spin(500);
    ASSERT_TRUE(host.key("Delete")) << host.why().toStdString();
    EXPECT_EQ(said(host, 1), "甲区：是否删除该高后果区?");
    suitetest::spin(500);
    EXPECT_EQ(areas(), QStringList{"甲区"});
    ASSERT_TRUE(host.moveTo(centre));
    ASSERT_TRUE(host.key("Delete")) << host.why().toStdString();
    EXPECT_EQ(said(host, 0), "甲区：是否删除该高后果区?");
    EXPECT_TRUE(suitetest::waitUntil([&] { return areas().isEmpty(); }, 10000)) << areas().join(' ').toStdString();
    ASSERT_TRUE(host.key("F7")) << host.why().toStdString();

    // 删除管段 asks; "取消" keeps the pipeline, "确定" deletes it
    items = inspectiontree::treeItems(host, "F11");
    const inspectiontree::TreeItem pipeline = inspectiontree::findItem(items, "长输", 1, "西线");
    ASSERT_TRUE(inspectiontree::clickOnScreen(host, pipeline.rect.center())) << host.why().toStdString();
    suitetest::spin(400);
    ASSERT_TRUE(host.clickToolButton("删除管段")) << host.why().toStdString();
    EXPECT_EQ(said(host, 1), "是否删除管线?");
    suitetest::spin(500);
    EXPECT_EQ(db.query("select name from pipeline"), QStringList{"西线"});
    ASSERT_TRUE(host.clickToolButton("删除管段")) << host.why().toStdString();
    EXPECT_EQ(said(host, 0), "是否删除管线?");
    EXPECT_TRUE(suitetest::waitUntil([&] { return db.query("select name from pipeline").isEmpty(); }, 10000));
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
