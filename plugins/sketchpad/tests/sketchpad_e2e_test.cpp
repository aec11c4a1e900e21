// Sketchpad in globehost, as its own process under Xvfb: its buttons show
// (the drawing tools' and the straight, spatial and area measures'), the
// ground distance tool measures two clicks and a right click (one
// "MEASURE" group, two labels that agree with python's rhumb
// lines), the straight arrow is drawn by a click and a right click, and
// "清空" removes the drawings and keeps the measurement; all 24 tools have
// their buttons, and a label named in its dialog and placed by a click lands
// in "labelpoints". The test's driver
// plug-in reports the map node's groups and labels; the hub's test plug-in
// turns the view to 50 km above 110° E, 30° N.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

using globehosttest::Globehost;

namespace {
// The object names of Sketchpad's 24 buttons ("清空" twice).
const QStringList kButtons{"点", "折线", "圆", "多边形", "双箭形", "直箭形", "斜箭形", "聚集区", "弓形",
                           "平行搜索区", "扇形搜索区", "清空", "直线距离", "高差", "空间距离", "面积",
                           "角度", "多模型", "模型", "地面距离", "水体", "打开标注", "创建标注"};

// xdotool outside the harness (the label dialog is a window of its own).
QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
} // namespace

namespace {

// The drawing tools' and the straight, spatial and area measures' buttons.
const QStringList kDrawing{"点", "折线", "圆", "多边形", "地面距离", "高差", "角度", "双箭形", "直箭形",
                           "聚集区", "斜箭形", "弓形", "平行搜索区", "扇形搜索区", "直线距离", "空间距离", "面积"};

// The report's lines, from "草图 组" to "草图 完", after `from` lines.
QStringList report(Globehost& host, int& from)
{
    EXPECT_TRUE(host.key("F6")) << host.why().toStdString();
    QStringList lines;
    suitetest::waitUntil(
        [&] {
            lines = host.lines().mid(from).filter(QRegularExpression("^草图 "));
            return lines.contains("草图 完");
        },
        20000);
    from = host.lines().size();
    return lines;
}

// Asks for reports until one holds `line` (clicks are taken at the next
// frame, which a loaded machine delays); the last report.
QStringList reportWhere(Globehost& host, int& from, const std::function<bool(const QStringList&)>& done,
                        int timeoutMs = 20000)
{
    QStringList lines;
    suitetest::waitUntil(
        [&] {
            lines = report(host, from);
            return done(lines);
        },
        timeoutMs);
    return lines;
}

QStringList reportHolding(Globehost& host, int& from, const QString& line, int timeoutMs = 20000)
{
    return reportWhere(host, from, [&](const QStringList& lines) { return lines.contains(line); }, timeoutMs);
}

} // namespace

TEST(SketchpadEndToEnd, ButtonsMeasureDrawAndClear)
{
    globehosttest::TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    host.useDatabase(db);
    // the label dialog's default icon, in the host's working folder
    ASSERT_TRUE(QDir(host.base).mkpath("icon"));
    QImage icon(8, 8, QImage::Format_RGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(host.base + "/icon/mark.png"));
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.usePlugins({"Sketchpad", bin + "/lib/sketchdriver/libSketchDriver.so",
                                 bin + "/lib/hubplugins/libTestHub.so"}))
        << host.why().toStdString();
    host.set("hotkeys/F2", "557 p_CMeasureGroundLine");
    host.set("hotkeys/F3", "562 p_DRAWSTRAIGHTARROW");
    host.set("hotkeys/F4", "569 p_DrawRemove");
    host.set("hotkeys/F6", "990 sketch_report");
    host.set("hotkeys/F7", "903 hub_near");
    host.set("hotkeys/F8", "902 hub_far");
    host.set("hotkeys/F9", "506 p_CREATELABEL");
    host.useToolbarReport();
    ASSERT_TRUE(host.start(QSize(1100, 520))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // The drawing tools' and the measures' buttons; both 清空 show the
    // circle's picture, as 圆 does.
    QMap<QString, QList<QRect>> shown;
    for (const Globehost::ToolButton& b : host.toolButtons())
        if (b.module == "libSketchpad.so")
            shown[b.text] << b.rect;
    for (const QString& caption : kDrawing)
        EXPECT_EQ(shown.value(caption).size(), 1) << caption.toStdString() << " " << host.why().toStdString();
    const QImage bars = host.screenshot("buttons");
    ASSERT_EQ(shown.value("清空").size(), 2);
    ASSERT_EQ(shown.value("圆").size(), 1);
    for (const QRect& clear : shown.value("清空"))
        EXPECT_TRUE(globehosttest::samePicture(bars, shown.value("圆")[0], clear));

    // The view 50 km above 110° E, 30° N; its centre on the screen.
    const QRect view = host.viewRect("F7");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint centre = view.topLeft() + QPoint(view.width() / 2, view.height() / 2);
    suitetest::spin(1000);

    // Ground distance: two clicks and a right click.
    ASSERT_TRUE(host.key("F2"));
    ASSERT_TRUE(host.waitForLine("命令：557 p_CMeasureGroundLine 地面距离")) << host.output().toStdString();
    suitetest::spin(300);
    host.click(centre + QPoint(-40, 0));
    suitetest::spin(300);
    host.click(centre + QPoint(40, 0));
    suitetest::spin(300);
    host.click(centre + QPoint(40, 40), 3);
    suitetest::spin(500);
    int from = 0;
    // the group stands from the tool's start; the labels come with the clicks
    QStringList lines = reportWhere(host, from, [](const QStringList& l) {
        return l.filter(QRegularExpression("^草图 标签 ")).size() >= 2;
    });
    ASSERT_TRUE(lines.contains("草图 组 1 MEASURE")) << lines.join("\n").toStdString();
    int buttons = 0;
    for (const QString& b : lines.filter(QRegularExpression("^草图 按钮 ")))
        buttons += kButtons.contains(b.mid(6));
    EXPECT_EQ(buttons, 24) << lines.join("\n").toStdString();
    const QStringList labels = lines.filter(QRegularExpression("^草图 标签 "));
    ASSERT_EQ(labels.size(), 2) << lines.join("\n").toStdString();
    const QString line = lines.filter(QRegularExpression("^草图 线 ")).value(0).mid(5);
    ASSERT_EQ(line.split(' ', Qt::SkipEmptyParts).size(), 6) << lines.join("\n").toStdString();
    // Python's rhumb lines on the sphere of 6378137 m, cumulative, as the labels show them.
    const QString code =
        "import math,sys\n"
        "v=[float(x) for x in sys.argv[1].split()]\n"
        "p=[(v[i],v[i+1]) for i in range(0,len(v),2)]\n"
        "def rh(a,b):\n"
        "  f1,f2=math.radians(a[1]),math.radians(b[1]); dl=math.radians(b[0]-a[0]); df=f2-f1\n"
        "  dq=math.log(math.tan(math.pi/4+f2/2)/math.tan(math.pi/4+f1/2))\n"
        "  q=df/dq if abs(dq)>1e-12 else math.cos(f1)\n"
        "  return 6378137*math.hypot(df,q*dl)\n"
        "t=0\n"
        "for a,b in zip(p,p[1:]):\n"
        "  t+=rh(a,b); print('%.3f 千米'%(t/1000) if t>1000 else '%.3f 米'%t)\n";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", code, line});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList want = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(want.size(), 2);
    // Labels come from single-precision lengths: the last digit may differ.
    for (int i = 0; i < 2; ++i) {
        const QString got = labels[i].mid(6);
        EXPECT_EQ(got.section(' ', 1), want[i].section(' ', 1)) << got.toStdString();
        EXPECT_NEAR(got.section(' ', 0, 0).toDouble(), want[i].section(' ', 0, 0).toDouble(), 0.0015)
            << got.toStdString() << " / " << want[i].toStdString();
    }

    // A straight arrow from a click and a right click.
    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(host.waitForLine("命令：562 p_DRAWSTRAIGHTARROW 直箭形")) << host.output().toStdString();
    suitetest::spin(300);
    host.click(centre + QPoint(-60, -40));
    suitetest::spin(300);
    host.click(centre + QPoint(60, -40), 3);
    suitetest::spin(500);
    lines = reportHolding(host, from, "草图 图形 DRAW 7");
    EXPECT_TRUE(lines.contains("草图 组 2 MEASURE DRAW")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("草图 图形 DRAW 7")) << lines.join("\n").toStdString();
    host.screenshot("drawn");

    // 清空: the drawings go, the measurement stays.
    ASSERT_TRUE(host.key("F4"));
    ASSERT_TRUE(host.waitForLine("命令：569 p_DrawRemove 清空")) << host.output().toStdString();
    suitetest::spin(300);
    lines = reportHolding(host, from, "草图 组 1 MEASURE");
    EXPECT_TRUE(lines.contains("草图 组 1 MEASURE")) << lines.join("\n").toStdString();
    host.screenshot("cleared");

    // A label: its dialog named by typing, then a click on the globe.
    ASSERT_TRUE(host.key("F9"));
    ASSERT_TRUE(host.waitForLine("命令：506 p_CREATELABEL 创建标注")) << host.output().toStdString();
    const QString dialog = xdotool({"search", "--sync", "--onlyvisible", "--name", "^添加标注$"}).section('\n', 0, 0);
    ASSERT_FALSE(dialog.isEmpty());
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"type", "--delay", "50", "L508"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(suitetest::waitUntil([&] { return xdotool({"search", "--onlyvisible", "--name", "^添加标注$"}).isEmpty(); },
                                     20000));
    suitetest::spin(300);
    host.click(centre);
    QStringList rows;
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            rows = db.query("select name, color, pos, iconname from labelpoints");
            return !rows.isEmpty();
        },
        20000))
        << host.output().toStdString();
    ASSERT_EQ(rows.size(), 1);
    const QStringList row = rows[0].split('\t');
    ASSERT_EQ(row.size(), 4) << rows[0].toStdString();
    EXPECT_EQ(row[0], "L508");
    EXPECT_EQ(row[1], "0,0,0,255");
    const QStringList pos = row[2].split(',');
    ASSERT_EQ(pos.size(), 3) << row[2].toStdString();
    EXPECT_NEAR(pos[0].toDouble(), 110.0, 0.5) << row[2].toStdString();
    EXPECT_NEAR(pos[1].toDouble(), 30.0, 0.5) << row[2].toStdString();
    EXPECT_EQ(row[3], "icon/mark.png");
    host.screenshot("label");

    // The whole globe: clicks on the sky take no point, and a right click
    // on the sky ends a measurement without one.
    ASSERT_TRUE(host.key("F8"));
    ASSERT_TRUE(suitetest::waitUntil([&] { return host.lines().filter(QRegularExpression("^视图 ")).size() >= 2; },
                                     30000));
    suitetest::spin(1000);
    const QRect viewRect(centre - QPoint(view.width() / 2, view.height() / 2),
                         QSize(view.width(), view.height()));
    const QPoint sky = viewRect.topLeft() + QPoint(8, 8);
    ASSERT_TRUE(host.key("F2"));
    suitetest::spin(300);
    host.click(sky);
    suitetest::spin(300);
    host.click(centre);
    suitetest::spin(300);
    host.click(sky + QPoint(6, 0), 3);
    suitetest::spin(500);
    lines = reportHolding(host, from, "草图 组 2 MEASURE MEASURE");
    EXPECT_TRUE(lines.contains("草图 组 2 MEASURE MEASURE")) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^草图 标签 ")).size(), 2) << lines.join("\n").toStdString();
    host.screenshot("sky");

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
