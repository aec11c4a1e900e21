// Gizmo in globehost with a seeded database: "371" opens the clearance
// model form; choosing the airport (its level 二级 fills the presets) and
// the runway (its ends fill the form) and pressing Enter ("创建模型") puts
// a model with its six surfaces into the globe's clearance group. "372"
// without a cloud says what it needs.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

using globehosttest::Globehost;

QString gizmoPlugin()
{
    return qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/plugins/libGizmo.so";
}

QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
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
             "VALUES ('01', 3000, 45, '测试机场', '地理坐标系', 110.0, 30.0, 50, 110.0, 29.97294, 40, '180')",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({gizmoPlugin()})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("user/name", "tester");
    host.set("hotkeys/F2", "371 p_JKMXZBJS");
    host.set("hotkeys/F3", "372 F_JKMANALYSIS");
    ASSERT_TRUE(host.start(QSize(480, 360))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(host.waitForLine("警告：净空分析：请先创建净空模型", 20000)) << host.output().toStdString();

    ASSERT_TRUE(host.key("F2"));
    QString form;
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            form = xdotool({"search", "--onlyvisible", "--name", "净空模型管理"}).section('\n', 0, 0);
            return !form.isEmpty();
        },
        20000))
        << host.output().toStdString();
    // Airport (first combo box, focused first), then the runway two fields
    // on; Enter presses the default button 创建模型.
    xdotool({"windowactivate", "--sync", form});
    xdotool({"windowfocus", "--sync", form});
    xdotool({"key", "--window", form, "--delay", "200", "Down", "Tab", "Tab", "Down", "Return"});
    ASSERT_TRUE(host.waitForLine("净空模型：测试机场_01 已加入，6 个净空面", 30000)) << host.output().toStdString();
    host.screenshot("model");
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
