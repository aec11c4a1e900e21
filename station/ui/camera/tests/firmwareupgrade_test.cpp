// A firmware upgrade from the maintenance page through the main window and
// the real hub: the package reaches the camera's FTP (pyftpdlib on the
// camera's own loopback address, port 21 as a camera has it) byte for byte,
// then the camera is rebooted. A wrong password or a dead camera fails with
// a box and reboots nothing; a second upgrade while one runs is refused; an
// upgrade of every camera reaches the connected ones and counts their
// finished uploads.
#include "camb_station.h"
#include "cameramaintainwidget.h"
#include "ftppeer.h"
#include "mainwindow.h"
#include "pages.h"
#include "screenboxes.h"
#include "screenfiles.h"
#include "skylookhub/cmyserver.h"
#include "skylookhub/secretbox.h"
#include "skylookmain.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <unistd.h>

using suitetest::waitUntil;

namespace {

bool sawFrame(const SimCamera* cam, quint8 code)
{
    return !cam->receivedWithCode(code).isEmpty();
}

} // namespace

TEST(FirmwareUpgrade, OneCameraWrongPasswordDeadCameraAndASecondUpgrade)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a camera's FTP listens on port 21, which needs root";
    // Addresses of our own in 127/8: nobody else's port 21 is in the way.
    const quint32 r = QRandomGenerator::global()->bounded(1u << 16);
    const QString good = QStringLiteral("127.%1.%2.11").arg(100 + r % 100).arg(r >> 8);
    const QString wrong = QStringLiteral("127.%1.%2.12").arg(100 + r % 100).arg(r >> 8);
    const QString dead = QStringLiteral("127.%1.%2.13").arg(100 + r % 100).arg(r >> 8);
    camb::Station& s = camb::station();
    ASSERT_TRUE(s.addCameraRow("SKY00000021", "good", good));
    ASSERT_TRUE(s.addCameraRow("SKY00000022", "wrong password", wrong));
    ASSERT_TRUE(s.addCameraRow("SKY00000023", "dead", dead));
    ASSERT_TRUE(s.exec("UPDATE CAMERA_INFO_T SET CamPw = ? WHERE CamSN = 'SKY00000022';",
                       {SecretBox::protect("not-the-password")}));
    ASSERT_TRUE(s.logIn());

    const QString root = suitetest::freshDir("ftp");
    QDir().mkpath(root + "/mnt/mmcblk0p1");
    FtpPeer goodFtp, wrongFtp;
    ASSERT_TRUE(goodFtp.start(root, "root", "cam-pass", {}, good, 21)) << goodFtp.log().toStdString();
    ASSERT_TRUE(wrongFtp.start(root, "root", "cam-pass", {}, wrong, 21)) << wrongFtp.log().toStdString();
    const std::vector<SimCamera*> cams =
        s.connectCameras({{"SKY00000021", QHostAddress(good)}, {"SKY00000022", QHostAddress(wrong)}});
    ASSERT_EQ(cams.size(), 2u);
    SimCamera* goodCam = cams[0];
    SimCamera* wrongCam = cams[1];

    const QString package = suitetest::freshDir("pkg") + "/app_1.0.4.bin";
    QByteArray bytes(256 * 1024, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) ^ (i >> 7));
    QFile f(package);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();

    // The hub's refusals reach the operator as the station shows them.
    installHubMessageBoxes();
    // Each box shows "确定" alone; the window goes before them, as its
    // shutdown may still raise boxes.
    screenboxes::Clicker boxes;
    screenfiles::Chooser files(package);
    MainWindow window;
    CameraMaintainWidget* page = window.cameraSetPage()->maintainWidget();
    // The settings tool box hands the page's request to the hub.
    page->findChild<QToolButton*>("toolButton_2")->click(); // 浏览
    ASSERT_EQ(files.asked().size(), 1);
    EXPECT_EQ(files.asked()[0].filters, QStringList{"*.bin"});
    ASSERT_EQ(page->packageEdit()->text(), package);
    auto upgradeSelected = [&](const char* sn) {
        s.hub->setCurrentCamera(sn, sn, QString());
        page->findChild<QToolButton*>("toolButton_3")->click(); // 升级
    };

    // The good camera; a second upgrade asked for while it runs is refused.
    QTimer::singleShot(1000, [&] { upgradeSelected("SKY00000022"); });
    upgradeSelected("SKY00000021");
    QFile uploaded(root + "/mnt/mmcblk0p1/app_1.0.4.bin");
    ASSERT_TRUE(uploaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(uploaded.readAll(), bytes);
    EXPECT_TRUE(waitUntil([&] { return sawFrame(goodCam, 0x90); }, 5000)) << "rebooted after the upload";
    EXPECT_TRUE(sawFrame(goodCam, 0x94));
    EXPECT_EQ(page->uploadSent(), bytes.size());
    EXPECT_TRUE(boxes.waitFor(1));
    EXPECT_EQ(boxes.titledTexts(), QStringList{QStringLiteral("提示|固件升级正在进行中，请等待当前升级完成后再试！")});
    EXPECT_FALSE(sawFrame(wrongCam, 0x94)) << "the refused upgrade announced nothing";

    // A wrong password and a dead camera: a box each, no reboot.
    boxes.clear();
    upgradeSelected("SKY00000022");
    upgradeSelected("SKY00000023");
    EXPECT_TRUE(boxes.waitFor(2));
    EXPECT_EQ(boxes.titledTexts(), (QStringList{QStringLiteral("相机维护|相机升级失败：升级包未能上传到相机(%1)，相机未重启！").arg(wrong),
                                  QStringLiteral("相机维护|相机升级失败：升级包未能上传到相机(%1)，相机未重启！").arg(dead)}));
    EXPECT_TRUE(sawFrame(wrongCam, 0x94));
    EXPECT_FALSE(sawFrame(wrongCam, 0x90));

    // Every connected camera, one upload after the other; each finished
    // upload is counted on the page, which hides the count once all are
    // done. The offline camera is left alone.
    boxes.clear();
    QFile::remove(uploaded.fileName());
    page->findChild<QToolButton*>("toolButton_4")->click(); // 升级所有终端
    const int all = 2; // the connected cameras of the catalogue's three
    EXPECT_TRUE(waitUntil([&] { return page->allStateLabel()->isHidden(); }, 10000));
    EXPECT_EQ(page->allStateLabel()->text(), QStringLiteral("升级包上传完成:%1/%1").arg(all));
    EXPECT_TRUE(QFile::exists(uploaded.fileName()));
    EXPECT_TRUE(boxes.waitFor(1));
    EXPECT_EQ(boxes.titledTexts(), QStringList{QStringLiteral("相机维护|相机升级失败：升级包未能上传到相机(%1)，相机未重启！").arg(wrong)});
}
