// Gizmo in globehost with a seeded database: "371" opens the clearance
// model form; choosing the airport (its level 二级 fills the presets) and
// the runway (its ends fill the form) and pressing Enter ("创建模型") puts
// a model with its six surfaces into the globe's clearance group. "372"
// without a model says what it needs; with the model, on an octree cloud the
// host loaded from its settings (three clumps 5 m above the inner
// horizontal surface, one below the approach surface, over low ground), it
// finds exactly three obstacles, writes them to the analysis's table,
// changes nothing in the node files but the flags of the over-limit points,
// and the host draws the flagged points in the analysis's colour (red); the
// rows equal a SciPy + shapely + pyproj reference. 372 again asks whether
// to analyse anew: "取消" reopens the kept result, "确定" is refused while
// the obstacles are shown, and after "373" runs again under analysis 2; a
// node file whose header no longer matches is refused, named in the message.
#include "clearancereference.h"
#include "gizmoe2e.h"
#include "globehostharness.h"
#include "testsupport.h"

#include <pyrun.h>

#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>

namespace {

using globehosttest::Globehost;
using gizmoe2e::xdotool;

QString gizmoPlugin()
{
    return qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/plugins/libGizmo.so";
}

// The runway of the seeded database (A 112, 19, 50 m; B due south, 40 m;
// off the demo's elevation, which would hide a cloud this low) in UTM zone 49, and a cloud about it relative to an origin O: ground at
// 30 m every 50 m, 5 x 5 m clumps at runway-frame points (x out of end A,
// y to the left of A -> B), three of their points recorded three times, a
// copy of it for comparison.
const char* kCloudScript = R"(
sys.path.insert(0, os.environ.get('SUITE_SOURCE_DIR', '.') + '/testing/octreecloud')
import octreecloud as oc
from pyproj import Transformer
utm = Transformer.from_crs('EPSG:4326', 'EPSG:32649', always_xy=True)
A = np.array(utm.transform(112.0, 19.0)); B = np.array(utm.transform(112.0, 18.97294))
u = (B - A) / np.linalg.norm(B - A)
O = np.array([np.floor(A[0]) - 4000, np.floor(A[1]) - 4000, 0.0])
def place(fx, fy): return A - u * (fx + 100.0) + np.array([u[1], -u[0]]) * fy
gx, gy = np.meshgrid(np.arange(-3500, 3500, 50.0), np.arange(-3800, 1800, 50.0))
ground = np.column_stack([A[0] + gx.ravel(), A[1] + gy.ravel(), np.full(gx.size, 30.0)])
rng = np.random.default_rng(3)
clumps = []
for fx, fy, z in [(-1600, 2000, 115.0), (-1600, -2500, 115.0), (-800, 3000, 115.0), (750, 0, 55.0)]:
    c = place(fx, fy)
    a, b = np.meshgrid(np.arange(5.0), np.arange(5.0))
    clumps.append(np.column_stack([c[0] + a.ravel(), c[1] + b.ravel(), z + rng.uniform(0, 0.4, 25)]))
# Three points of the first clump scanned three times each: the thinning
# keeps one of each.
echoes = np.repeat(clumps[0][:3], 2, axis=0)
xyz = np.vstack([ground] + clumps + [echoes]) - O
np.save(D + '/clumps.npy', np.vstack(clumps[:3]))
oc.write_cloud(D + '/jkcloud', {'xyz': xyz}, node_capacity=4000, step=3, spacing=25.0,
               box=([0, 0, 0], [8192, 8192, 8192]), projection='EPSG:32649', offset=O)
import shutil
shutil.copytree(D + '/jkcloud', D + '/copy')
)";

// Every node file of the cloud against its copy: the same files, the same
// values in every attribute but the flags; prints the number of points
// whose flags changed and the set of new flag values.
const char* kCompareScript = R"(
sys.path.insert(0, os.environ.get('SUITE_SOURCE_DIR', '.') + '/testing/octreecloud')
import octreecloud as oc, glob
names = lambda f: sorted(os.path.relpath(p, f) for p in glob.glob(f + '/**/*', recursive=True) if os.path.isfile(p))
assert names(D + '/jkcloud') == names(D + '/copy'), 'files differ'
changed, values = 0, set()
for rel in names(D + '/copy'):
    if not rel.endswith('.bin'): continue
    a = oc.read_node(D + '/jkcloud/' + rel, oc.DEFAULT_ATTRIBUTES)
    b = oc.read_node(D + '/copy/' + rel, oc.DEFAULT_ATTRIBUTES)
    with open(D + '/jkcloud/' + rel, 'rb') as f, open(D + '/copy/' + rel, 'rb') as g:
        assert f.read(48) == g.read(48), rel
    for k in b:
        if k != 'flags': assert np.array_equal(a[k], b[k]), (rel, k)
    d = a['flags'] != b['flags']
    changed += int(d.sum()); values |= set(int(v) for v in a['flags'][d])
print(changed, sorted(values))
)";

// The obstacles of the three clumps above the inner horizontal surface
// (110 m): clusters of points closer than 3 m in the plane, their centres
// in longitude and latitude, hull areas, tops and heights over the surface.
const std::string kReferenceScript = clearanceReferenceScript("EPSG:32649");

// The result index: its root, children in order, the analysis number and
// the cloud.
const char* kIndexScript = R"(
import xml.etree.ElementTree as ET
r = ET.parse(sys.argv[1] if len(sys.argv) > 1 else D + '/index.xml').getroot()
print(r.tag, ' '.join(c.tag for c in r), r[0].get('id'), os.path.basename(r[0].text), os.path.basename(r[1].text))
)";

// Sends `key` to the visible window named `name` until it is gone (a key
// can come before the window has its focus). Each key is given a few
// seconds to take effect first: a second one could reach the window that
// opens next.
bool answer(const QString& name, const QString& key, int timeoutMs = 30000)
{
    auto find = [&] { return xdotool({"search", "--onlyvisible", "--name", name}).section('\n', 0, 0); };
    bool seen = false;
    const bool gone = suitetest::waitUntil(
        [&] {
            const QString w = find();
            if (w.isEmpty())
                return seen;
            seen = true;
            xdotool({"windowfocus", "--sync", w});
            xdotool({"key", "--window", w, key});
            return suitetest::waitUntil([&] { return find().isEmpty(); }, 5000);
        },
        timeoutMs);
    return seen && gone;
}

} // namespace

TEST(GizmoE2E, BuildsTheSixSurfacesOfASeededRunway)
{
    globehosttest::TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("INSERT INTO pc_users (username, company) VALUES ('tester', '总部')", &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    db.query("INSERT INTO users_role (company, shangji) VALUES ('一分部', '总部'), ('总部', '一分部')", &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    db.query("INSERT INTO airport_info (NAME, LEVEL, COMPANY) VALUES ('测试机场', '二级', '一分部')", &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    db.query("INSERT INTO airstrip_info (NUMBER, LENGTH, WIDTH, AIRPORTNAME, COORSYSTEM, CENTER_LONGTITUDE1, "
             "CENTER_LATITUDE1, CENTER_HEIGHT1, CENTER_LONGTITUDE2, CENTER_LATITUDE2, CENTER_HEIGHT2, TRUE_NORTH) "
             "VALUES ('01', 3000, 45, '测试机场', '地理坐标系', 112.0, 19.0, 50, 112.0, 18.97294, 40, '180')",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    const std::string dir = phototest::freshDir("gizmo_e2e_cloud");
    phototest::python(dir, kCloudScript);
    const QString cloud = QString::fromStdString(dir + "/jkcloud");

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({gizmoPlugin()})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("user/name", "tester");
    host.set("hotkeys/F2", "371 p_JKMXZBJS");
    host.set("hotkeys/F3", "372 F_JKMANALYSIS");
    host.set("hotkeys/F6", "373 F_JKREMOVERESULT");
    host.set("pointclouds/open", cloud);
    // Wide enough for the globe beside the obstacle dock the analysis opens.
    ASSERT_TRUE(host.start(QSize(1000, 760))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：已加载点云：" + cloud)) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(host.waitForLine("警告：净空分析：请添加净空模型", 20000)) << host.output().toStdString();
    ASSERT_TRUE(answer("^提示$", "Return")) << host.output().toStdString();

    // Airport and runway chosen; Enter presses the default button 创建模型.
    ASSERT_TRUE(host.key("F2"));
    ASSERT_FALSE(gizmoe2e::chooseRunway({"Return"}).isEmpty()) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("净空模型：测试机场_01 已加入，6 个净空面", 30000)) << host.output().toStdString();
    const int redBefore = globehosttest::countColour(host.screenshot("model"), qRgb(255, 0, 0));

    // 372: the one loaded cloud is offered; Enter takes it.
    ASSERT_TRUE(host.key("F3"));
    QString chooser;
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            chooser = xdotool({"search", "--onlyvisible", "--name", "^净空分析$"}).section('\n', 0, 0);
            return !chooser.isEmpty();
        },
        20000))
        << host.output().toStdString();
    // Enter until it is taken (the first keys may come before the dialog
    // has its focus).
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            xdotool({"windowfocus", "--sync", chooser});
            xdotool({"key", "--window", chooser, "Return"});
            return xdotool({"search", "--onlyvisible", "--name", "^净空分析$"}).isEmpty();
        },
        20000))
        << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("净空分析：81 个超限点，3 个障碍物", 60000)) << host.output().toStdString();
    // The cloud drawn again with its flags: the three clumps' points in red
    // (each clump a few pixels at this range, in front of the ground).
    EXPECT_TRUE(host.waitForColour(qRgb(255, 0, 0), redBefore + 9, 20000).isValid()) << host.why().toStdString();
    host.screenshot("flagged");

    const QStringList rows = db.query("SELECT COUNT(*), MIN(building_high), MAX(building_high), "
                                      "MIN(airport_name), MAX(airport_name) FROM jkcloud_table",
                                      &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    ASSERT_FALSE(rows.isEmpty());
    const QStringList row = rows.last().split('\t');
    ASSERT_EQ(row.size(), 5) << rows.join('\n').toStdString();
    EXPECT_EQ(row[0], "3");
    EXPECT_GT(row[1].toDouble(), 115.0);
    EXPECT_LT(row[2].toDouble(), 115.41);
    EXPECT_EQ(row[3], "测试机场");
    EXPECT_EQ(row[4], "测试机场");
    EXPECT_EQ(phototest::python(dir, kCompareScript), "81 [1]");

    // Centres, areas, tops and heights over the surface as the reference.
    const QStringList stored = db.query("SELECT centerPt_x, centerPt_y, centerPt_z, Area, building_high, Ultrahigh "
                                        "FROM jkcloud_table ORDER BY id",
                                        &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    const QStringList reference = QString::fromStdString(phototest::python(dir, kReferenceScript)).split('\n');
    ASSERT_EQ(reference.size(), 3) << reference.join('\n').toStdString();
    // Stored with 6 significant digits, as the dock stores them: half a unit
    // of the sixth digit off the reference at most.
    auto sixDigits = [](const QString& text, double want) {
        const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(want))) - 5);
        return text == QString::number(text.toDouble(), 'g', 6) && std::fabs(text.toDouble() - want) <= unit / 2 + 1e-9;
    };
    int matched = 0;
    for (const QString& line : reference) {
        const QStringList want = line.split(' ');
        for (const QString& r : stored) {
            const QStringList got = r.split('\t');
            if (got.size() != 6 || got[0] == "centerPt_x" ||
                std::fabs(got[0].toDouble() - want[0].toDouble()) > 1e-3 ||
                std::fabs(got[1].toDouble() - want[1].toDouble()) > 1e-3)
                continue;
            ++matched;
            EXPECT_TRUE(sixDigits(got[0], want[0].toDouble())) << got[0].toStdString() << " " << line.toStdString();
            EXPECT_TRUE(sixDigits(got[1], want[1].toDouble())) << got[1].toStdString() << " " << line.toStdString();
            EXPECT_NEAR(got[2].toDouble(), want[2].toDouble(), 1e-3) << line.toStdString();
            EXPECT_NEAR(got[3].toDouble(), want[3].toDouble(), 1e-3) << line.toStdString();
            EXPECT_NEAR(got[4].toDouble(), want[4].toDouble(), 1e-3) << line.toStdString();
            EXPECT_NEAR(got[5].toDouble(), want[5].toDouble(), 0.01) << line.toStdString();
        }
    }
    EXPECT_EQ(matched, 3) << stored.join('\n').toStdString();
    // The over-limit point file: its header and one line per point the
    // thinning kept (the echoes once).
    const QStringList limitLines =
        QString::fromStdString(phototest::readFile((host.base + "/jk_tempResult/jkcloud_limitpt.txt").toStdString()))
            .split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(limitLines.size(), 1 + 75);
    EXPECT_TRUE(limitLines.value(75).startsWith("74  ")) << limitLines.value(75).toStdString();
    const std::string index = (host.base + "/jk_tempResult/jkcloud.xml").toStdString();
    EXPECT_EQ(phototest::python(dir, std::string("sys.argv = ['', '") + index + "']\n" + kIndexScript),
              "点云文件 点云文件路径 聚类结果文件路径 超限点路径 1 jkcloud jkcloud_group.osgb");

    // 372 again: the question; 取消 reopens the kept result.
    auto chooseCloud = [&] {
        EXPECT_TRUE(host.key("F3"));
        EXPECT_TRUE(answer("^净空分析$", "Return")) << host.output().toStdString();
    };
    auto loaded = [&] { return host.lines().count("障碍物表：jkcloud 已载入"); };
    const int shown = loaded();
    chooseCloud();
    ASSERT_TRUE(answer("^净空模型提示对话框$", "Escape")) << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return loaded() == shown + 1; }, 20000)) << host.output().toStdString();
    // 确定 while the obstacles are shown: refused.
    chooseCloud();
    ASSERT_TRUE(answer("^净空模型提示对话框$", "Return")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("警告：净空分析：请点击结果清除按钮", 20000)) << host.output().toStdString();
    ASSERT_TRUE(answer("^提示$", "Return")) << host.output().toStdString();
    // Cleared (373), then analysed again: the same points, flagged 2.
    ASSERT_TRUE(host.key("F6"));
    ASSERT_TRUE(host.waitForLine("清空：已移除 jkcloud 的障碍物")) << host.output().toStdString();
    const int runs = host.lines().count("净空分析：81 个超限点，3 个障碍物");
    chooseCloud();
    ASSERT_TRUE(answer("^净空模型提示对话框$", "Return")) << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil(
        [&] { return host.lines().count("净空分析：81 个超限点，3 个障碍物") == runs + 1; }, 60000))
        << host.output().toStdString();
    EXPECT_EQ(phototest::python(dir, kCompareScript), "81 [2]");
    // the result index is written after the analysis says it is done
    const std::string indexed = "点云文件 点云文件路径 聚类结果文件路径 超限点路径 2 jkcloud jkcloud_group.osgb";
    std::string read;
    EXPECT_TRUE(suitetest::waitUntil(
        [&] { return (read = phototest::python(dir, std::string("sys.argv = ['', '") + index + "']\n" + kIndexScript)) == indexed; },
        20000))
        << read;

    // A node file whose header counts past its end (changed on disk since
    // the host loaded the cloud): the next analysis refuses the cloud and
    // says which file.
    ASSERT_TRUE(host.key("F6"));
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.lines().count("清空：已移除 jkcloud 的障碍物") == 2; }, 20000))
        << host.output().toStdString();
    phototest::python(dir, "p = D + '/jkcloud/data/r/r.bin'; b = bytearray(open(p, 'rb').read())\n"
                           "b[0:4] = (int.from_bytes(b[0:4], 'little') + 5).to_bytes(4, 'little'); open(p, 'wb').write(b)\n");
    chooseCloud();
    ASSERT_TRUE(answer("^净空模型提示对话框$", "Return")) << host.output().toStdString();
    EXPECT_TRUE(host.waitForLine("警告：净空分析：点云节点文件头中的点数无效：" + cloud + "/data/r/r.bin", 30000))
        << host.output().toStdString();
    EXPECT_TRUE(answer("^净空分析$", "Return")) << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
