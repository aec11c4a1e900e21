// Transfer progress events in the main window: the first one opens the
// transfer window; once the operator has closed it, the status bar follows
// the progress and its end.
#include "camb_station.h"
#include "ftpprogresswidget.h"
#include "mainwindow.h"
#include "skylookhub/cmyserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <gtest/gtest.h>

using suitetest::waitUntil;

TEST(TransferProgress, FirstEventOpensTheWindowThenTheStatusBarFollows)
{
    camb::Station& s = camb::station();
    ASSERT_TRUE(s.logIn());
    MainWindow window;
    auto transfer = [&](int progress, int done, int all, const QString& url) {
        emit s.hub->signalEventMessages(
            {{"EventType", 1000}, {"Progress", progress}, {"download", done}, {"all", all}, {"url", url}});
    };
    auto transferWindow = [&] { return window.findChild<FtpProgressWidget*>(); };

    transfer(40, 2, 5, "/mnt/mmcblk0p1/img1.tif");
    ASSERT_TRUE(waitUntil([&] { return transferWindow() && transferWindow()->isVisible(); }, 5000));
    EXPECT_EQ(transferWindow()->findChild<QLabel*>("label_2")->text(), "2/5");
    transferWindow()->findChild<QToolButton*>("toolButton_2")->click(); // 关闭
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !transferWindow();
    }, 5000));

    // Closed: the status bar shows the progress, and its end.
    auto* label = window.findChild<QLabel*>("State_label");
    auto* bar = window.findChild<QProgressBar*>("state_progressBar");
    transfer(60, 3, 5, "/mnt/mmcblk0p1/img2.tif");
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 60; }, 5000));
    EXPECT_EQ(label->text(), QStringLiteral("影像同步进度:"));
    EXPECT_FALSE(transferWindow()) << "no window opens again by itself";
    transfer(103, 5, 5, "/mnt/mmcblk0p1");
    ASSERT_TRUE(waitUntil([&] { return label->text() == QStringLiteral("影像同步进度完成"); }, 5000));
    EXPECT_TRUE(bar->isHidden());
}
