// Sketchpad in globehost, as its own process under Xvfb: its buttons show
// (the drawing tools' and the straight, spatial and area measures'), the
// ground distance tool measures two clicks and a right click (one
// "MEASURE" group, two labels that agree with python's rhumb
// lines), the straight arrow is drawn by a click and a right click, and
// "清空" removes the drawings and keeps the measurement; all 24 tools have
// their buttons, and a label named in its dialog and placed by a click lands
// in "labelpoints". The test's driver
// plug-in reports the map node's groups and labels; the view is flown to
// 50 km above 110° E, 30° N with Sightline's 视点定位 and turned out to the
// whole globe with the mouse wheel, as a user does it.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

using globehosttest::Globehost;
using globehosttest::xdotool;

namespace {
// The object names of Sketchpad's 24 buttons ("清空" twice).
const QStringList kButtons{"点", "折线", "圆", "多边形", "双箭形", "直箭形", "斜箭形", "聚集区", "弓形",
                           "平行搜索区", "扇形搜索区", "清空", "直线距离", "高差", "空间距离", "面积",
                           "角度", "多模型", "模型", "地面距离", "水体", "打开标注", "创建标注"};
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

// Globehost with Sketchpad, the test's report plug-in and Sightline (whose
// 视点定位 flies the view) with its read-only report of the eye on F10 and
// of the 3D view on F11.
bool useSketchpadAndSightline(Globehost& host)
{
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    host.set("hotkeys/F10", "961 drv_eye");
    host.set("hotkeys/F11", "965 drv_view");
    host.useToolbarReport();
    return host.usePlugins({"Sketchpad", bin + "/lib/sketchdriver/libSketchDriver.so", "Sightline",
                            bin + "/lib/sightlinedriver/libSightlineDriver.so"});
}

// The eye's height in metres (F10); NaN when none came.
double eyeHeight(Globehost& host)
{
    const QStringList eye =
        host.key("F10") ? host.waitForLineStartingWith("眼 ", 10000).split(' ') : QStringList();
    return eye.size() == 4 ? eye[3].toDouble() : std::nan("");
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
    ASSERT_TRUE(useSketchpadAndSightline(host)) << host.why().toStdString();
    host.set("hotkeys/F2", "557 p_CMeasureGroundLine");
    host.set("hotkeys/F3", "562 p_DRAWSTRAIGHTARROW");
    host.set("hotkeys/F4", "569 p_DrawRemove");
    host.set("hotkeys/F6", "990 sketch_report");
    host.set("hotkeys/F9", "506 p_CREATELABEL");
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
    QList<QRect> all;
    for (const QList<QRect>& rects : shown)
        all += rects;
    const QImage bars = host.buttonsShown(all, "buttons");
    ASSERT_EQ(shown.value("清空").size(), 2);
    ASSERT_EQ(shown.value("圆").size(), 1);
    for (const QRect& clear : shown.value("清空"))
        EXPECT_TRUE(globehosttest::samePicture(bars, shown.value("圆")[0], clear));

    // The view 50 km above 110° E, 30° N; its centre on the screen.
    ASSERT_TRUE(host.locate("110", "30", "50", "F10")) << host.why().toStdString() << host.output().toStdString();
    const QRect view = host.viewRect("F11");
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

    // The whole globe, the wheel turned down over the view until the eye
    // is 20,000 km out: clicks on the sky take no point, and a right click
    // on the sky ends a measurement without one.
    ASSERT_TRUE(host.moveTo(centre));
    ASSERT_TRUE(suitetest::waitUntil([&] {
        xdotool({"click", "--repeat", "3", "--delay", "100", "5"});
        suitetest::spin(300);
        return eyeHeight(host) > 2e7;
    }, 60000)) << host.output().toStdString();
    suitetest::spin(1000);
    const QPoint sky = view.topLeft() + QPoint(8, 8);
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

// The straight distance and the area across the border of UTM zones 49 and
// 50 (114° E): each segment is measured in the zone of its own first point,
// the area in the zone of its first vertex, as cs2cs gives them.
TEST(SketchpadEndToEnd, MeasuresAcrossAZoneBorder)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(useSketchpadAndSightline(host)) << host.why().toStdString();
    host.set("hotkeys/F2", "555 p_CMeasureLine");
    host.set("hotkeys/F3", "559 p_CMeasurePolygon");
    host.set("hotkeys/F6", "990 sketch_report");
    ASSERT_TRUE(host.start(QSize(1100, 520))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    // 300 km above the zones' border at 114° E, 30° N.
    ASSERT_TRUE(host.locate("114", "30", "300", "F10")) << host.why().toStdString() << host.output().toStdString();
    const QRect view = host.viewRect("F11");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint centre = view.topLeft() + QPoint(view.width() / 2, view.height() / 2);
    suitetest::spin(1000);

    // Clicks west of the border, then east of it; a right click ends.
    auto measure = [&](const char* key, const char* command, const std::vector<QPoint>& clicks) {
        ASSERT_TRUE(host.key(key));
        ASSERT_TRUE(host.waitForLine(command)) << host.output().toStdString();
        suitetest::spin(300);
        for (const QPoint& p : clicks) {
            host.click(centre + p);
            suitetest::spin(300);
        }
        host.click(centre + clicks.back(), 3);
        suitetest::spin(500);
    };
    measure("F2", "命令：555 p_CMeasureLine 直线距离", {{-120, 0}, {40, -30}, {140, 40}});
    measure("F3", "命令：559 p_CMeasurePolygon 面积", {{-100, 60}, {-60, 130}, {120, 120}, {80, 50}});
    int from = 0;
    const QStringList lines = reportWhere(host, from, [](const QStringList& l) {
        return l.filter(QRegularExpression("^草图 标签 面积")).size() == 1 &&
               l.filter(QRegularExpression("^草图 线 ")).size() == 2;
    });
    const QStringList drawn = lines.filter(QRegularExpression("^草图 线 "));
    ASSERT_EQ(drawn.size(), 2) << lines.join('\n').toStdString();

    // cs2cs per zone: the running straight length at each point after the
    // first, and the area, as the labels write them.
    const QString code =
        "import subprocess,sys\n"
        "def utm(zone,pts):\n"
        "  s=''.join('%.9f %.9f\\n'%p for p in pts)\n"
        "  o=subprocess.run(['cs2cs','-f','%.6f','+proj=longlat','+datum=WGS84','+to','+proj=utm',"
        "'+zone=%d'%zone,'+datum=WGS84'],input=s,capture_output=True,text=True).stdout.split()\n"
        "  return [(float(o[i]),float(o[i+1])) for i in range(0,len(o),3)]\n"
        "zone=lambda lon:int((lon+180)//6)+1\n"
        "pts=lambda a:[(float(a[i]),float(a[i+1])) for i in range(0,len(a),2)]\n"
        "lab=lambda m:'%.3f 千米'%(m/1000) if m>1000 else '%.3f 米'%m\n"
        "line=pts(sys.argv[1].split()); ring=pts(sys.argv[2].split())\n"
        "print('zones',zone(line[0][0]),zone(line[-1][0]),zone(ring[0][0]),zone(ring[-1][0]))\n"
        "t=0\n"
        "for a,b in zip(line,line[1:]):\n"
        "  (x1,y1),(x2,y2)=utm(zone(a[0]),[a,b]); t+=((x2-x1)**2+(y2-y1)**2)**0.5; print(lab(t))\n"
        "xy=utm(zone(ring[0][0]),ring); n=len(xy)\n"
        "s=abs(sum(xy[i][0]*xy[(i+1)%n][1]-xy[i][1]*xy[(i+1)%n][0] for i in range(n)))/2\n"
        "print('面积:%.3f 平方千米'%(s/1e6) if s>10000 else '面积:%.3f 平方米'%s)\n";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", code, drawn[0].mid(5), drawn[1].mid(5)});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList want = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(want.size(), 2) << python.readAllStandardError().toStdString();
    // Both figures start in zone 49 and end in zone 50.
    EXPECT_EQ(want[0], "zones 49 50 49 50") << lines.join('\n').toStdString();
    const QStringList labels = lines.filter(QRegularExpression("^草图 标签 "));
    QStringList got;
    for (const QString& l : labels)
        got << l.mid(6);
    // Labels come from single-precision lengths: the last digit may differ.
    const QStringList expected = want.mid(1);
    for (const QString& w : expected) {
        bool found = false;
        for (const QString& g : got)
            found = found || (g.section(' ', -1) == w.section(' ', -1) &&
                              std::fabs(g.section(' ', 0, 0).section(':', -1).toDouble() -
                                        w.section(' ', 0, 0).section(':', -1).toDouble()) < 0.0015);
        EXPECT_TRUE(found) << w.toStdString() << " not among:\n" << got.join('\n').toStdString();
    }
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
