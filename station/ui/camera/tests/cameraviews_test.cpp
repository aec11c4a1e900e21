// The display-only camera views: the detail page's texts from the hub's
// resets, query answers and camera reports; the transfer window's log; the
// maintenance page's refusals, target path, progress and counts.
#include "camb_station.h"
#include "cameradetail.h"
#include "cameramaintainwidget.h"
#include "ftpprogresswidget.h"
#include "screenboxes.h"
#include "screenfiles.h"
#include "skylookhub/cmyserver.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// googletest finds PrintTo by argument-dependent lookup, so it has to be in QString's own
// namespace, which is not the global one when Qt is built with a namespace. Failed comparisons
// then print readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

// The hub of the shared test station. The tests emit its signals directly, standing in for camera
// reports and database answers.
CMyServer* hub()
{
    return camb::station().hub;
}

// Members are built in the order they are declared and before SetUp runs, so the page is already
// there when SetUp selects the camera.
class DetailPage : public ::testing::Test
{
protected:
    // SKY1 is the serial number that the "sn" of later reports is matched against. The hub
    // outlives a single test, so the selection is made again for each.
    void SetUp() override { hub()->setCurrentCamera("SKY1", "north field", "plot A"); }
    CMyServer* server = hub(); // before the page, which connects to it
    cameraDetail page;
};

TEST_F(DetailPage, ResetAndQueryAnswerFillTheIdentity)
{
    // The reset map carries no name, place or serial number; those come from the selection made in
    // SetUp. Its coordinates are shown as shortened numbers: "116.397400" becomes 116.397, six
    // significant digits.
    emit hub()->sgReturnClearCameraPlayOnDialogToWidget(
        {{"cameraLat", "39.904200"}, {"cameraLon", "116.397400"}, {"cameraAppVer", "V2.1.7"}});
    EXPECT_EQ(page.value("label_camera_name"), "north field");
    EXPECT_EQ(page.value("label_camera_didian"), "plot A");
    EXPECT_EQ(page.value("label_camera_no"), "SKY1");
    EXPECT_EQ(page.value("label_camera_appver"), "V2.1.7");
    EXPECT_EQ(page.value("label_camera_jingweidu"), QStringLiteral("39.9042° N,116.397° E"));
    EXPECT_EQ(page.value("label_camera_online"), QStringLiteral("离线"));
    EXPECT_EQ(page.value("label_camera_wendu"), "------");
    EXPECT_EQ(page.value("label_camera_capture"), QStringLiteral("关闭"));
    // The query answer's coordinates keep their text as sent, trailing zeros included, unlike
    // those of the reset.
    emit hub()->sgReturnCurrentCameraLocationNameDataToWidget(
        {{"OnLine", 1}, {"OnLat", "39.904200"}, {"OnLon", "116.397400"}, {"appVer", "V2.1.8"}});
    EXPECT_EQ(page.value("label_camera_jingweidu"), QStringLiteral("39.904200° N,116.397400° E"));
    EXPECT_EQ(page.value("label_camera_online"), QStringLiteral("在线"));
    EXPECT_EQ(page.value("label_camera_appver"), "V2.1.8");
    // A camera not in the catalogue: an empty reset.
    emit hub()->sgReturnClearCameraPlayOnDialogToWidget({});
    EXPECT_EQ(page.value("label_camera_jingweidu"), "----------");
    EXPECT_EQ(page.value("label_camera_appver"), "");
}

TEST(DetailCoordinates, Texts)
{
    struct Row { double lat, lon; const char* want; };
    // A zero coordinate counts as unknown. Both zero give one run of dashes, and a zero latitude
    // gives the dashes directly followed by the longitude, with no comma. A negative value keeps
    // its minus sign beside the S or W.
    const Row table[] = {
        {0, 0, "----------"},
        {-33.8688, 151.2093, "-33.8688° S,151.209° E"},
        {0, 116.4, "----------116.4° E"},
        {39.9042, -0.5, "39.9042° N,-0.5° W"},
    };
    // QString::number keeps six significant digits by default, which is why 151.2093 is expected
    // as 151.209.
    for (const Row& r : table)
        EXPECT_EQ(cameraDetail::coordinatesText(QString::number(r.lat), r.lat, QString::number(r.lon), r.lon),
                  QString::fromUtf8(r.want));
}

TEST_F(DetailPage, ReportsOfTheSelectedCameraOnly)
{
    // Temperatures arrive in hundredths of a degree: 2534 is 25.34℃. Trailing zeros are dropped,
    // so 3600 reads 36℃.
    const std::pair<uint, const char*> temperatures[] = {{2534, "25.34℃"}, {0, "0℃"}, {3600, "36℃"}};
    for (const auto& [value, want] : temperatures) {
        emit hub()->sgReturnCameraTemperatureDataToWidget({{"sn", "SKY1"}, {"temperature", value}});
        EXPECT_EQ(page.value("label_camera_wendu"), QString::fromUtf8(want));
    }
    // Capacities are divided by 1024 and shown with two decimals: 12636 / 1024 = 12.34 and 30436 /
    // 1024 = 29.72.
    emit hub()->sgReturnCardLeftDataToWidget({{"sn", "SKY1"}, {"leftCapicity", 12636u}, {"totalCapicity", 30436u}});
    EXPECT_EQ(page.value("label_camera_rongliang"), "12.34GB/29.72GB");
    // Reports from SKY2 must leave SKY1's figures alone; if applied, this one would show 1℃.
    emit hub()->sgReturnCameraTemperatureDataToWidget({{"sn", "SKY2"}, {"temperature", 100u}});
    emit hub()->sgReturnCardLeftDataToWidget({{"sn", "SKY2"}, {"leftCapicity", 1u}, {"totalCapicity", 2u}});
    EXPECT_EQ(page.value("label_camera_wendu"), QStringLiteral("36℃"));
    EXPECT_EQ(page.value("label_camera_rongliang"), "12.34GB/29.72GB");
    // The power report carries no serial number, so it is applied without a match.
    emit hub()->sgReturnCameraPowerToWidget({{"powerMode", 1}});
    EXPECT_EQ(page.value("label_camera_powermode"), QStringLiteral("低功率"));
}

TEST_F(DetailPage, WorkModeReports)
{
    struct Row { int trigger, para; float pwm; const char* capture; bool emptied; };
    // The order of the rows matters: para 5 is no known edge or PWM setting and keeps the previous
    // row's PWM text, while the second label is still emptied.
    const Row table[] = {
        {2, 0, 0, "外部触发 上升沿", true},   {2, 1, 0, "外部触发 下降沿", true},
        {2, 2, 12.5f, "外部触发 PWM 12.5毫秒", true}, {2, 5, 0, "外部触发 PWM 12.5毫秒", true},
        {1, 0, 0, "定时触发", false},        {0, 0, 0, "关闭", false},
    };
    QLabel* more = page.findChild<QLabel*>("label_camera_capture_buchong");
    for (const Row& r : table) {
        // The marker text tells a label that was emptied from one that was not touched.
        more->setText("x");
        emit hub()->sgReturnCameraConfigurationDataToWidget(
            {{"sn", "SKY1"}, {"triggerType", r.trigger}, {"paraOne", r.para}, {"paraTwo", r.pwm}});
        EXPECT_EQ(page.value("label_camera_capture"), QString::fromUtf8(r.capture)) << r.trigger << r.para;
        EXPECT_EQ(more->text().isEmpty(), r.emptied);
    }
    // If this were applied, the label would change to "定时触发".
    emit hub()->sgReturnCameraConfigurationDataToWidget({{"sn", "SKY2"}, {"triggerType", 1}});
    EXPECT_EQ(page.value("label_camera_capture"), QStringLiteral("关闭"));
}

TEST_F(DetailPage, TimedTasks)
{
    quint64 now = 0;
    // Writes the current time into `now` as a decimal number in the same form as begintime, so the
    // two can be compared directly.
    CMyServer::changeDateTimeToNumber(QDateTime::currentDateTime(), now);
    const QVariantMap task{{"sn", "SKY1"}, {"data", 100}, {"open", 1u}, {"workmode", 1u}, {"paraone", 5400.0f},
                           {"begintime", Q_UINT64_C(20230601080000)}};
    // The end date is long past, but a repeating task still shows as active: its begin and end are
    // read as times of day. 5400 seconds give 1 hour 30 minutes.
    QVariantMap repeating = task;
    repeating.insert("repeat", 1u);
    repeating.insert("endtime", Q_UINT64_C(20230601093000));
    emit hub()->sgReturnCameraRenwuToWidget(repeating);
    EXPECT_EQ(page.value("label_camera_capture"), QStringLiteral("定时触发 重复任务 间隔时间：1小时30分"));
    EXPECT_EQ(page.value("label_camera_capture_buchong"), QStringLiteral("起始时间点：8:0:0\n结束时间点：9:30:0"));

    QVariantMap single = task;
    single.insert("repeat", 0u);
    // Seconds below a full minute are dropped, so 59 reads as 0 hours 0 minutes.
    single.insert("paraone", 59.0f);
    // Adding 100 raises the minute digits by one. At minute 59 that gives a minute of 60, no real
    // time but still a larger number, so the check below stops before the end time's digits.
    single.insert("endtime", now + 100); // ends later (in number terms)
    emit hub()->sgReturnCameraRenwuToWidget(single);
    EXPECT_EQ(page.value("label_camera_capture"), QStringLiteral("定时触发 单次任务 间隔：0小时0分"));
    EXPECT_TRUE(page.value("label_camera_capture_buchong").startsWith(QStringLiteral("起始时间：2023-6-1 8:0:0\n结束时间：")));
    // A single task whose end has passed shows as closed, and its begin and end texts are emptied.
    single.insert("endtime", now - 100); // over
    emit hub()->sgReturnCameraRenwuToWidget(single);
    EXPECT_EQ(page.value("label_camera_capture"), QStringLiteral("关闭"));
    EXPECT_EQ(page.value("label_camera_capture_buchong"), "");
    // An acknowledgement changes nothing.
    emit hub()->sgReturnCameraRenwuToWidget({{"sn", "SKY1"}, {"data", 1}, {"iFrameLen", 16}});
    EXPECT_EQ(page.value("label_camera_capture"), QStringLiteral("关闭"));
}

TEST(DetailDateTime, NumberToText)
{
    QString text = "at ";
    // With true, date and time are appended to the text passed in; with false, the text is
    // replaced by the time alone. Neither form pads with zeros.
    cameraDetail::changeNumberToDateTime(Q_UINT64_C(20230601080000), text, true);
    EXPECT_EQ(text, "at 2023-6-1 8:0:0");
    cameraDetail::changeNumberToDateTime(Q_UINT64_C(20231231235958), text, false);
    EXPECT_EQ(text, "23:59:58");
}

// ---------------------------------------------------------------- transfer window

TEST(TransferWindow, NewestLineFirstAndTheEndStates)
{
    FtpProgressWidget w(nullptr);
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    // Without this attribute, closing the transfer window as the last visible one could end the
    // application.
    EXPECT_FALSE(w.testAttribute(Qt::WA_QuitOnClose));
    // The arguments are percentage, current file, total files and path. The path goes on top of
    // the log.
    w.updateProgressInfo(40, 2, 5, "/mnt/mmcblk0p1/img1.tif");
    EXPECT_EQ(w.countLabel()->text(), "2/5");
    EXPECT_EQ(w.progressBar()->value(), 40);
    for (const char* p : {"a", "b", "c"})
        w.updateProgressInfo(50, 3, 5, p);
    EXPECT_TRUE(w.log()->toPlainText().startsWith("c\nb\na\n/mnt/mmcblk0p1/img1.tif"))
        << w.log()->toPlainText().toStdString();
    // Values above 100 are end states, not percentages: 101 reports that the images are up to date
    // and leaves the bar at 100, and 103 reports a finished sync together with the path.
    w.updateProgressInfo(101, 0, 0, "");
    EXPECT_EQ(w.progressBar()->value(), 100);
    EXPECT_TRUE(w.log()->toPlainText().startsWith(QStringLiteral("影像已是最新数据\n")));
    w.updateProgressInfo(103, 0, 0, "p");
    EXPECT_TRUE(w.log()->toPlainText().startsWith(QStringLiteral("影像远程同步完成\n影像路径更新:p\n")));
    QSignalSpy closed(&w, &FtpProgressWidget::signalWidgetClosed);
    w.show();
    w.closeButton()->click();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(w.isVisible()) << "the window does not close itself";
}

TEST(TransferWindow, LogOfMoreThanHundredLinesStartsAfresh)
{
    FtpProgressWidget w(nullptr);
    for (int i = 0; i < 100; ++i)
        w.updateProgressInfo(1, i, 100, QString::number(i));
    // 100 lines, each ending in a line break, make 101 blocks because the empty one after the last
    // break counts too.
    EXPECT_EQ(w.log()->blockCount(), 101);
    // The call that finds the overlong log leaves it empty, and with state 104 its path is not
    // written either.
    w.updateProgressInfo(104, 0, 0, "ignored");
    EXPECT_EQ(w.log()->toPlainText(), "");
    w.updateProgressInfo(2, 1, 1, "alone");
    EXPECT_EQ(w.log()->toPlainText(), "alone\n");
}

// ---------------------------------------------------------------- maintenance page

TEST(MaintenancePage, DutyOperatorIsRefusedEverywhere)
{
    // The clicker has to exist before the buttons are pressed, because a modal box holds up
    // click() until it is answered.
    screenboxes::Clicker boxes; // each refusal shows "确定" alone
    screenfiles::Chooser files(QCoreApplication::applicationFilePath());
    // The first argument is the operator's role: 1 is refused here, while 0 may upgrade in the
    // next test.
    CameraMaintainWidget page(1, nullptr);
    QSignalSpy asked(&page, &CameraMaintainWidget::signalClientUpdate);
    // The package is a file that exists, so the refusals below come from the role and not from a
    // missing package.
    page.packageEdit()->setText(QCoreApplication::applicationFilePath());
    for (const char* name : {"toolButton_2", "toolButton_3", "toolButton_4"})
        page.findChild<QToolButton*>(name)->click();
    EXPECT_TRUE(files.asked().isEmpty()) << "no chooser for a duty operator";
    EXPECT_EQ(boxes.titledTexts(), (QStringList{QStringLiteral("相机维护|值班员无权限进行相机升级文件浏览操作"),
                                  QStringLiteral("相机维护|值班员无权限进行相机升级操作"),
                                  QStringLiteral("相机维护|值班员无权限进行相机升级操作")}));
    EXPECT_EQ(asked.size(), 0);
}

TEST(MaintenancePage, PackageProgressAndCounts)
{
    const QString package = suitetest::freshDir("pkg") + "/cam_V1.2.3.bin";
    QFile f(package);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("fw") == 2);
    f.close();
    CameraMaintainWidget page(0, nullptr);
    // Qt reports a child as visible only while its parents are shown, so the isVisible checks
    // below need the page on display.
    page.show();
    QSignalSpy asked(&page, &CameraMaintainWidget::signalClientUpdate);
    screenfiles::Chooser files;
    // The package is handed over only if the chooser filters for *.bin. Any other filter gets an
    // empty answer, and the checks on the path fields would fail.
    files.answerBy([&](const screenfiles::Asked& a) { return a.filters == QStringList{"*.bin"} ? package : QString(); });
    page.findChild<QToolButton*>("toolButton_2")->click();
    ASSERT_EQ(files.asked().size(), 1);
    EXPECT_EQ(files.asked()[0].title, QStringLiteral("选择升级包文件"));
    EXPECT_EQ(files.asked()[0].folder, QDir::homePath());
    EXPECT_FALSE(files.asked()[0].folderOnly);
    EXPECT_FALSE(files.asked()[0].save);
    EXPECT_EQ(page.packageEdit()->text(), package);
    // The target is the card folder plus the bare file name; the local folder is left out.
    EXPECT_EQ(page.targetEdit()->text(), "/../mnt/mmcblk0p1/cam_V1.2.3.bin");

    page.findChild<QToolButton*>("toolButton_3")->click();
    ASSERT_EQ(asked.size(), 1);
    // The signal carries the target path, the local package and a flag: 1 for the selected camera,
    // 0 for all cameras, as the other button sends below.
    EXPECT_EQ(asked.first(), (QVariantList{"/../mnt/mmcblk0p1/cam_V1.2.3.bin", package, 1}));
    EXPECT_TRUE(page.progressBar()->isVisible());
    page.setUploadProgress(512, 1024);
    EXPECT_EQ(page.stateLabel()->text(), QStringLiteral("上传升级包……"));
    // Compared as a share of the maximum, so the test holds whatever range the bar uses.
    EXPECT_EQ(page.progressBar()->value() * 2, page.progressBar()->maximum());
    // A package above 2 GiB still shows its share, never a wrapped value.
    const qint64 big = Q_INT64_C(3) * 1024 * 1024 * 1024;
    // 3 GiB is 3221225472 bytes, above the 2147483647 a 32-bit int can hold, so raw byte counts
    // would not fit the bar's int values.
    page.setUploadProgress(big / 4, big);
    EXPECT_EQ(page.progressBar()->value() * 4, page.progressBar()->maximum());
    // Reaching the full size also switches the state text from uploading to restarting.
    page.setUploadProgress(big, big);
    EXPECT_EQ(page.progressBar()->value(), page.progressBar()->maximum());
    EXPECT_EQ(page.stateLabel()->text(), QStringLiteral("重启升级……"));
    // The view is reset whatever the two texts say.
    page.resetUpgradeView("any", "thing");
    EXPECT_FALSE(page.progressBar()->isVisible());
    EXPECT_EQ(page.stateLabel()->text(), "");

    page.findChild<QToolButton*>("toolButton_4")->click();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.last().last().toInt(), 0);
    EXPECT_EQ(page.allStateLabel()->text(), QStringLiteral("开始上传升级包"));
    // The argument is the total, not the number done: each call counts one more finished upload,
    // giving 1/3 here. The label stays through the second call and is hidden by the third, when
    // all are done.
    page.setUploadFinishedCount(3);
    EXPECT_EQ(page.allStateLabel()->text(), QStringLiteral("升级包上传完成:1/3"));
    page.setUploadFinishedCount(3);
    EXPECT_TRUE(page.allStateLabel()->isVisible());
    page.setUploadFinishedCount(3);
    EXPECT_FALSE(page.allStateLabel()->isVisible());

    // No package, or one that does not exist: nothing happens.
    page.packageEdit()->setText(package + ".gone");
    page.findChild<QToolButton*>("toolButton_3")->click();
    page.packageEdit()->clear();
    page.findChild<QToolButton*>("toolButton_4")->click();
    // Still the two requests from before: neither click added one.
    EXPECT_EQ(asked.size(), 2);
}

} // namespace
