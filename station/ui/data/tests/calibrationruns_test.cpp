// The main window's calibration work in this process, on a station database
// made by the station's own script: radiances, registration rows, channel
// coordinates, the calibration state, and region statistics runs with the
// real worker.
#include "boardfixture.h"
#include "mainwindow.h"
#include "pages.h"
#include "public.h"
#include "registrationpanels.h"
#include "skylookhub/cmyserver.h"
#include "skylookhub/sqldriver.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QToolButton>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const char kSn[] = "SKY00000001";

// Gives each test its own station folder, database and main window, with message boxes answered
// automatically. Tests call the window's slots directly and then check three things: the database
// rows, the labels on the data page and the boxes that were shown.
class Station : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = suitetest::freshDir("station");
        // The script reads the password from the environment. It is removed again once the script
        // is done, so processes started later do not inherit it.
        qputenv("SKYLOOK_ADMIN_PASSWORD", "Tr1al-pass");
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", base, "admin"});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
        qunsetenv("SKYLOOK_ADMIN_PASSWORD");
        qputenv("SKYLOOK_HOME", base.toUtf8());
        ASSERT_EQ(hub.openLocalDb(base), 0);
        sql = hub.getSqlDriver();
        // Just the serial number and name are given; the radiance columns keep what the table
        // provides, which the radiance test reads back as -1.
        ASSERT_TRUE(sql->execCommand("insert into CAMERA_INFO_T (CamSN, CamName) values (?, ?);",
                                     {QString(kSn), QStringLiteral("north field")}));
        // The shared pointer is set before the window is built, so that the window has a database
        // from its first moment.
        Public::shared()->m_pServer = &hub;
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        // The window goes first, while the hub is still reachable. The pointer is cleared next
        // because the hub is a member of this fixture and dies with it.
        window.reset();
        Public::shared()->m_pServer = nullptr;
    }
    // The name must belong to an existing label: findChild returns null otherwise, and the result
    // is used unchecked.
    QString label(const char* name) const { return window->dataSetPage()->findChild<QLabel*>(name)->text(); }
    // Returns one map per row, keyed by column name. A result without data becomes an empty list,
    // so value(0).toMap() on it is an empty map, not a crash.
    QVariantList rows(const QString& query) const { return sql->execSql(query).value("data").toList(); }

    QString base;
    CMyServer hub;
    sqlDriver* sql = nullptr;
    std::unique_ptr<MainWindow> window;
    // Being a member, it is ready before SetUp runs, so a box raised while the window is built is
    // answered too. Declared last, it is destroyed before the other members.
    boardfixture::Boxes boxes;
};

// Nine homography values with more digits than are stored: nine(1) runs from 1.123456789 to
// 9.123456789, so rounding shows in the database.
QVariantList nine(double first)
{
    QVariantList v;
    for (int i = 0; i < 9; ++i)
        v << first + i + 0.123456789;
    return v;
}

} // namespace

TEST_F(Station, RadiancesAreStoredForTheDataCameraOnly)
{
    window->updateCalibrationState(kSn);
    EXPECT_EQ(label("label_36"), QStringLiteral("未配准"));
    EXPECT_EQ(label("label_37"), QStringLiteral("未进行灰板标定"));

    // Without a data camera, or with three values, nothing is stored.
    window->slotOnCameraRadiance({500, 500, 500, 500});
    // The call above had four values but no camera; the one below has a camera but three values.
    // Both end in the same message.
    window->setDataCameraSn(kSn);
    window->slotOnCameraRadiance({500, 500, 500});
    const QString refused = QStringLiteral("灰板标定|请确认当前终端设备灰板文件有效性及选择的灰板文件个数与通道数量一致!");
    EXPECT_EQ(boxes.seen, QStringList({refused, refused}));
    EXPECT_EQ(rows("select Radiance1 from CAMERA_INFO_T;").value(0).toMap()["Radiance1"].toDouble(), -1);

    window->slotOnCameraRadiance({500.123456789, 501, 502, 503});
    EXPECT_EQ(boxes.seen.last(), QStringLiteral("灰板标定|灰板平均辐亮度计算完毕!"));
    const QVariantMap row = rows("select Radiance1, Radiance4 from CAMERA_INFO_T;").value(0).toMap();
    // Six significant digits are stored, so 500.123456789 comes back as 500.123.
    EXPECT_DOUBLE_EQ(row["Radiance1"].toDouble(), 500.123);
    EXPECT_DOUBLE_EQ(row["Radiance4"].toDouble(), 503);
    // The slot refreshes the label itself; updateCalibrationState is not called again here.
    EXPECT_EQ(label("label_37"), QStringLiteral("已完成灰板标定"));
}

// Feeds the slot hand-made reports. Flag 2 is progress, with "info" as a fraction (0.5 shows as
// 50.00%); flag 1 is the end, with one entry per image whose band is the part of the name after
// the last underscore.
TEST_F(Station, RegistrationReplacesTheCamerasRows)
{
    window->setDataCameraSn(kSn);
    // Eight values do not make a 3 x 3 matrix. The 660nm entry is left out while the other two
    // bands of the same report are stored.
    QVariantList eight = nine(1);
    eight.removeLast();
    window->slotOnImageRegistrationFinished({{"flag", 2}, {"info", 0.5}});
    EXPECT_EQ(label("label_35"), QStringLiteral("配准中......50.00%"));
    window->slotOnImageRegistrationFinished({{"flag", 1}, {"info", QString()}, {"IMG_0001_555nm", nine(1)},
                                             {"IMG_0001_660nm", eight}, {"a__720nm", nine(2)}});
    EXPECT_EQ(label("label_35"), QStringLiteral("配准完成"));
    EXPECT_EQ(label("label_36"), QStringLiteral("已配准"));
    QVariantList stored = rows("select CamBand, CamHomography1, CamHomography9 from CAMERA_IMAGEREGISTRATION_T "
                               "order by CamBand;");
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].toMap()["CamBand"].toString(), "555nm");
    EXPECT_DOUBLE_EQ(stored[0].toMap()["CamHomography1"].toDouble(), 1.12346);
    EXPECT_DOUBLE_EQ(stored[0].toMap()["CamHomography9"].toDouble(), 9.12346);
    EXPECT_EQ(stored[1].toMap()["CamBand"].toString(), "720nm");

    // A later report replaces the camera's set and does not merge with it: 555nm and 720nm are
    // gone, though this report does not mention them.
    window->slotOnImageRegistrationFinished({{"flag", 1}, {"IMG_0002_840nm", nine(5)}});
    stored = rows("select CamBand from CAMERA_IMAGEREGISTRATION_T;");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].toMap()["CamBand"].toString(), "840nm");
    // One stored band is enough for the registered state.
    window->updateCalibrationState(kSn);
    EXPECT_EQ(label("label_36"), QStringLiteral("已配准"));
}

// Runs the whole path: images on disk, folder scan, button click, worker, stored rows. The shifts
// are known, so the resulting matrices can be checked by number.
TEST_F(Station, RegistrationFromThePanelWithTheRealWorker)
{
    // A textured reference band and three bands shifted by a few pixels.
    const QString dir = base + "/bands";
    QDir().mkpath(dir);
    QImage texture(480, 360, QImage::Format_Grayscale8);
    texture.fill(60);
    QPainter painter(&texture);
    // The fixed seed draws the same rectangles on each run, so the worker meets the same features.
    QRandomGenerator rng(11);
    for (int i = 0; i < 260; ++i)
        painter.fillRect(rng.bounded(480), rng.bounded(360), 4 + rng.bounded(20), 4 + rng.bounded(20),
                         QColor(rng.bounded(256), rng.bounded(256), rng.bounded(256)));
    painter.end();
    const char* bands[] = {"555nm", "660nm", "720nm", "840nm"};
    for (int k = 0; k < 4; ++k) {
        QImage band(texture.size(), QImage::Format_Grayscale8);
        band.fill(60);
        QPainter p(&band);
        // Band k is moved by (3k, -2k): 555nm stays in place as the reference, and 840nm moves by
        // (9, -6). The strip left uncovered keeps the background grey of 60.
        p.drawImage(QPoint(3 * k, -2 * k), texture);
        p.end();
        ASSERT_TRUE(band.convertToFormat(QImage::Format_Grayscale16).save(
            QStringLiteral("%1/IMG_0001_%2.tif").arg(dir, bands[k])));
    }
    window->setDataCameraSn(kSn);
    auto* panels = window->dataSetPage()->findChild<RegistrationPanels*>();
    ASSERT_TRUE(panels);
    panels->scanRegistrationFolder(dir);
    panels->findChild<QToolButton*>("toolButton_16")->click();
    // The click has to have started the run by the time it returns, otherwise this wait would end
    // at once and the label check below would fail.
    ASSERT_TRUE(suitetest::waitUntil([&] { return !window->registrationRunning(); }, 60000));
    ASSERT_EQ(label("label_35"), QStringLiteral("配准完成")) << boxes.seen.join("\n").toStdString();
    EXPECT_EQ(label("label_36"), QStringLiteral("已配准"));
    const QVariantList stored = rows("select * from CAMERA_IMAGEREGISTRATION_T order by CamBand;");
    // The reference band gets no row. Sorted by band, row k therefore belongs to bands[k + 1].
    ASSERT_EQ(stored.size(), 3);
    for (int k = 0; k < 3; ++k) {
        const QVariantMap row = stored[k].toMap();
        EXPECT_EQ(row["CamSN"].toString(), kSn);
        EXPECT_EQ(row["CamBand"].toString(), bands[k + 1]);
        // Writing a value with six digits and reading it back must change nothing, which holds
        // just when it was rounded that way before storing. Elements 3 and 6, checked after this
        // loop, are the x and y translation of the matrix: -9 and 6 for 840nm.
        for (int i = 1; i <= 9; ++i) {
            const double v = row[QStringLiteral("CamHomography%1").arg(i)].toDouble();
            EXPECT_EQ(v, QString::number(v, 'g', 6).toDouble()) << "six significant digits";
        }
        // The band is the reference moved by (3k, -2k): mapped back by the opposite shift.
        EXPECT_NEAR(row["CamHomography3"].toDouble(), -3.0 * (k + 1), 0.5);
        EXPECT_NEAR(row["CamHomography6"].toDouble(), 2.0 * (k + 1), 0.5);
    }
}

// The task names a folder that is not there, so the worker ends quickly with an error. That is
// enough to test both the refusal during a run and the recovery after a failed one.
TEST_F(Station, ASecondRegistrationWhileOneRunsIsRefused)
{
    const QVariantMap task{{"file_path", base + "/nothing"}, {"channel_ref", "x"}, {"fileList", QStringList()},
                           {"channels", QVariant::fromValue(QList<int>{2, 3, 4})}};
    window->slotOnRunImageRegistration(task);
    ASSERT_TRUE(window->registrationRunning());
    window->slotOnRunImageRegistration(task);
    // The first run fails on its empty folder, says why and ends (its box
    // may come while the refusal is still up); the next one starts.
    ASSERT_TRUE(suitetest::waitUntil([&] { return !window->registrationRunning(); }, 30000));
    EXPECT_EQ(label("label_35"), QStringLiteral("请重新选择图像再进行配准......"));
    ASSERT_EQ(boxes.seen.size(), 2);
    const QString refusal = QStringLiteral("系统提示|图像配准正在进行中，请稍后再试！");
    EXPECT_TRUE(boxes.seen.contains(refusal)) << boxes.seen.join("\n").toStdString();
    // The two boxes may come in either order, so this picks the one that is not the refusal.
    const QString why = boxes.seen.value(boxes.seen.indexOf(refusal) == 0 ? 1 : 0);
    EXPECT_TRUE(why.startsWith(QStringLiteral("提示|"))) << why.toStdString();
    window->slotOnRunImageRegistration(task);
    // A failed run must also clear the running state, or registration would stay blocked.
    EXPECT_TRUE(window->registrationRunning());
    // Waits for the worker to end, so that TearDown does not destroy the window in the middle of a
    // run.
    ASSERT_TRUE(suitetest::waitUntil([&] { return !window->registrationRunning(); }, 30000));
}

// The 32 values are four channels of eight numbers. Each group is stored as one text with a comma
// after every number: channel one holds 1 to 8, channel four 25 to 32.
TEST_F(Station, ChannelCoordinatesAreInsertedThenUpdated)
{
    QList<int> values;
    for (int i = 1; i <= 32; ++i)
        values << i;
    window->slotOnReceiveCorrectCoordinate(kSn, values); // no row yet: nothing to update
    EXPECT_TRUE(rows("select * from CAMERA_CHANNEL_INFO_T;").isEmpty());
    window->slotOnReceiveAlwayCoordinate(kSn, values);
    QVariantMap row = rows("select * from CAMERA_CHANNEL_INFO_T;").value(0).toMap();
    EXPECT_EQ(row["ChannelOne_CA"].toString(), "1,2,3,4,5,6,7,8,");
    EXPECT_EQ(row["ChannelFour_CA"].toString(), "25,26,27,28,29,30,31,32,");
    // Ten times the old values tells an updated row from the first insert.
    for (int& v : values)
        v *= 10;
    window->slotOnReceiveAlwayCoordinate(kSn, values);
    window->slotOnReceiveCorrectCoordinate(kSn, values);
    window->slotOnReceiveAlwayCoordinate(kSn, values.mid(0, 31)); // short: refused
    const QVariantList all = rows("select * from CAMERA_CHANNEL_INFO_T;");
    // Still one row: the second call for the same camera updated it instead of adding another.
    ASSERT_EQ(all.size(), 1);
    row = all[0].toMap();
    EXPECT_EQ(row["ChannelOne_CA"].toString(), "10,20,30,40,50,60,70,80,");
    EXPECT_EQ(row["ChannelOne_CC"].toString(), "10,20,30,40,50,60,70,80,");
}

// Starts a run, asks for a second one while it is busy, then checks the report and that a new run
// can start.
TEST_F(Station, StatisticsRunsOneAtATimeWithTheRealWorker)
{
    window->setDataCameraSn(kSn);
    // Two reflectance captures (and a colour picture that is not measured).
    QStringList thumbnails;
    for (const char* folder : {"2021-04-30-08-30-00", "2021-05-01-10-00-00"}) {
        QDir().mkpath(base + "/cam/" + folder);
        QImage band(40, 30, QImage::Format_Grayscale8);
        band.fill(128);
        const QString jpg = base + "/cam/" + folder + "/x_RGB.jpg", tif = base + "/cam/" + folder + "/ref_555nm.tif";
        ASSERT_TRUE(band.save(jpg) && band.save(tif));
        // The order is picture, band, picture, band, so indices 1 and 3 are the files expected to
        // be measured.
        thumbnails << jpg << tif;
    }
    // The spy is attached before the run starts, so no report can be missed.
    QSignalSpy reports(window->dataPage(), &Data_Widget::signalMeanValueListFromThread);
    // The outline from (1,1) to (30,20) lies inside the 40 x 30 images. Both lists hold the same
    // four paths, colour pictures included, so leaving those out is up to the run.
    const QVariantMap request{{"points", QStringList{"1,1", "30,1", "30,20", "1,20"}}, {"indexType", 3},
                              {"thumbnails", thumbnails}, {"indexTifList", thumbnails}, {"isRef", true}};
    window->slotOnRunROIMeanValue(request);
    ASSERT_TRUE(window->meanValueRunning());
    window->slotOnRunROIMeanValue(request);
    EXPECT_EQ(boxes.seen.value(0), QStringLiteral("系统提示|指数均值计算正在进行中，请稍后再试！"));
    ASSERT_TRUE(suitetest::waitUntil([&] { return !window->meanValueRunning(); }, 30000));
    // The last report is the one that ends the run; the checks make no demand on how many came
    // before it.
    const QVariantMap last = reports.last()[0].toMap();
    ASSERT_EQ(last["flag"].toInt(), 1) << last["error"].toString().toStdString();
    EXPECT_EQ(last["meanFiles"].toStringList(), QStringList({thumbnails[1], thumbnails[3]}));
    // One mean for each measured file.
    EXPECT_EQ(last["meanValues"].value<QList<float>>().size(), 2);

    // The run is over: the next one starts.
    window->slotOnRunROIMeanValue(request);
    EXPECT_TRUE(window->meanValueRunning());
    ASSERT_TRUE(suitetest::waitUntil([&] { return !window->meanValueRunning(); }, 30000));
    // The one box is the refusal from above; neither finished run raised a box.
    EXPECT_EQ(boxes.seen.size(), 1);
}
