// The inspection windows in globehost, as its own process under Xvfb on the
// run's MariaDB, with the inspection family's test plug-in
// (testing/engineplugins/testinspect.cpp) standing in for the login, tree
// and computing tools: the project opens in the long-pipeline window, whose
// tree lists pipeline, office, site and station with its observations in
// date order; computing the anomalies through the window checks the new
// anomaly layer, whose overlay the host drapes on the globe where the raised
// block is (hiding it is shown in-process by host_inspection_scene_test).
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace {

using globehosttest::Globehost;
using globehosttest::TestDatabase;

QString inspectPlugin()
{
    return qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/inspectplugins/libTestInspect.so";
}

// The tree lines the plug-in wrote, without their prefix.
QStringList treeLines(Globehost& host)
{
    QStringList tree;
    for (const QString& line : host.lines())
        if (line.startsWith("提示：巡检树 "))
            tree << line.mid(QStringLiteral("提示：巡检树 ").size());
    return tree;
}

// Pixels of the high block's overlay: the ramp's red laid over the demo
// map's blue (the globe's lit rim and the compass needle are red without
// blue), in the middle of the picture where the located overlay lies.
int redPixels(const QImage& image)
{
    int n = 0;
    const QRect middle(image.width() / 4, image.height() / 8, image.width() / 2, image.height() * 3 / 4);
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = middle.left(); x <= middle.right(); ++x)
            if (qRed(line[x]) > 170 && qGreen(line[x]) < 40 && qBlue(line[x]) > 30 && qBlue(line[x]) < 110)
                ++n;
    }
    return n;
}

// Waits (bounded) until a picture of the window passes `test`. One picture
// a second: under Xvfb, grabbing the window often keeps the software-drawn
// globe from reaching the screen.
bool waitForPicture(Globehost& host, const std::function<bool(const QImage&)>& test, int timeoutMs)
{
    QElapsedTimer since;
    bool passed = false;
    suitetest::waitUntil([&] {
        if (since.isValid() && since.elapsed() < 1000)
            return false;
        since.start();
        const QImage image = host.screenshot();
        passed = !image.isNull() && test(image);
        return passed || !host.running();
    }, timeoutMs);
    return passed;
}

} // namespace

TEST(GlobehostInspection, TheTreeListsTheProjectAndComputedAnomaliesAreDraped)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    const QString fixture = host.base + "/fixture";
    ASSERT_TRUE(QDir().mkpath(fixture));
    QProcess maker;
    maker.start(suitetest::python(), {suitetest::sourceDir() + "/globehost/tests/make_inspection_project.py", fixture});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    const QJsonObject fx = QJsonDocument::fromJson(maker.readAllStandardOutput()).object();
    const QJsonArray dsm = fx["dsm"].toArray();

    // The later observation is stored first: the tree orders by date.
    bool ok = false;
    QString error;
    db.query(QString("insert into proj (name, dirpath) values ('巡检', '%1/project'); "
                     "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, '%2'); "
                     "insert into management (name, coor, kmzstr, fid) values ('第一管理处', '0 0 0', '', 1); "
                     "insert into site (name, coor, kmzstr, fid) values ('站场一', '0 0 0', '', 1); "
                     "insert into station (name, coor, kmzstr, projection, fid) "
                     "values ('阀室''A\\\\', '117 39.7 0', '%2', '%3', 1); "
                     "insert into stationitem (obdata, eopath, dsmpath, dompath, diffpath, classdiffpath, "
                     "comparedata, fid) values ('2020 4 1', '', '%5', '', '', '', '0 0 0', 1), "
                     "('2019 5 3', '', '%4', '', '', '', '0 0 0', 1);")
                 .arg(host.base, fx["kmz"].toString(), fx["projection"].toString(), dsm[0].toString(),
                      dsm[1].toString()),
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({inspectPlugin()})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F5", "913 inspect_open");
    host.set("hotkeys/F6", "910 inspect_tree");
    host.set("hotkeys/F7", "911 inspect_compute");
    host.set("hotkeys/F8", "912 inspect_locate");
    ASSERT_TRUE(host.start(QSize(1280, 800))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    ASSERT_TRUE(host.key("F5")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：巡检工程已打开")) << host.output().toStdString();
    ASSERT_TRUE(host.key("F6")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：巡检树完")) << host.output().toStdString();
    const QStringList tree = treeLines(host);
    const int station = tree.indexOf(QStringLiteral("      阀室'A\\"));
    ASSERT_GE(station, 0) << tree.join('\n').toStdString();
    EXPECT_EQ(tree.indexOf("西线"), 0) << tree.join('\n').toStdString();
    EXPECT_GT(station, tree.indexOf("  第一管理处"));
    EXPECT_GT(station, tree.indexOf("    站场一"));
    // the observations under the station, earlier date first
    const QStringList dates = tree.mid(station + 1).filter(QRegularExpression("^        阀室观测日期 \\| "));
    ASSERT_EQ(dates.size(), 2) << tree.join('\n').toStdString();
    EXPECT_TRUE(dates[0].endsWith("2019-05-03")) << dates[0].toStdString();
    EXPECT_TRUE(dates[1].endsWith("2020-04-01")) << dates[1].toStdString();

    // Computing checks the later observation's anomaly layer; located, its
    // overlay shows the high block in the ramp's red.
    ASSERT_TRUE(host.key("F7")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：巡检计算完成", 120000)) << host.output().toStdString();
    // the earlier observation has no result: its layer stays unticked, unsaid
    EXPECT_FALSE(host.hasLineContaining("的异常未显示")) << host.output().toStdString();
    ASSERT_TRUE(host.key("F8")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：巡检定位")) << host.output().toStdString();
    EXPECT_TRUE(waitForPicture(host, [](const QImage& image) { return redPixels(image) > 100; }, 60000))
        << host.output().toStdString();

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
