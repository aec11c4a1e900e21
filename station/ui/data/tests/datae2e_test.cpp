// The data page end to end: the real Skylook as its own process on the
// test's display, logged in through the X server, with a save folder of two
// cameras and three capture groups; the operator opens the data page and
// presses "运算与渲染" by real clicks, the NDVI worker writes the product,
// and the exit button ends the program.
//
// Where to click is read from a window of the same class built in this
// process on the same screen: same code, same layout.
#include "datawidget.h"
#include "mainwindow.h"
#include "savefolder.h"
#include "skylookstation.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

using suitetest::waitUntil;

TEST(DataPageEndToEnd, NdviOfTheOpenGroupByRealClicks)
{
    SkylookStation station("e2e-data");
    ASSERT_TRUE(station.makeDatabase({{"SKY00000001", "north field", "127.0.0.1", "plot A", 116.3, 39.9}}));
    const QString base = station.base;
    QStringList sql{"update CAMERA_INFO_T set Radiance1 = 20000, Radiance2 = 21000, Radiance3 = 19000, "
                    "Radiance4 = 20500 where CamSN = 'SKY00000001';"};
    for (const char* band : {"660nm", "720nm", "840nm"})
        sql << QStringLiteral("insert into CAMERA_IMAGEREGISTRATION_T values ('SKY00000001','%1',1,0,0,0,1,0,0,0,1);")
                   .arg(band);
    for (const QString& s : sql)
        ASSERT_TRUE(SkylookStation::run("sqlite3", {base + "/VXQData.db", s}));
    // The station's save folder (HIGHT_INFO_T) is <base>/pictures.
    QString error;
    ASSERT_EQ(savefolder::make(base + "/pictures", {"--width", "40", "--height", "30"}, &error).size(), 6)
        << error.toStdString();

    QString why;
    ASSERT_TRUE(station.startAndLogIn(&why)) << why.toStdString();

    // The same window here, on the same screen, tells where its controls are
    // (its own files go to the station's base folder too).
    qputenv("SKYLOOK_HOME", base.toUtf8());
    MainWindow replica;
    // At the program's place and size: it fills the screen.
    replica.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    replica.show();
    replica.toolButton("toolButton_Data")->click();
    replica.dataPage()->setClientRootDir(base + "/pictures");
    suitetest::spin(500);
    const QPoint dataButton = SkylookStation::centreIn(replica.toolButton("toolButton_Data"), &replica);
    const QPoint computeButton = SkylookStation::centreIn(replica.dataPage()->computeButton(), &replica);
    ASSERT_EQ(replica.dataPage()->groupList()->count(), 3);
    replica.hide();

    int width = 0;
    const QString window = SkylookStation::mainWindow(&width, &why);
    ASSERT_FALSE(window.isEmpty()) << why.toStdString();
    ASSERT_EQ(width, replica.width()) << "the replica has the program's layout";
    suitetest::spin(500);
    ASSERT_TRUE(SkylookStation::clickAt(window, dataButton));
    ASSERT_TRUE(station.logHas("slotOnCheckCameraWeatherOrNotDoGreyboardAndCorrectArrayComputer 1>>>", 10000))
        << "the data page opened the camera folder";
    ASSERT_TRUE(SkylookStation::clickAt(window, computeButton));
    const QString product = base + "/pictures/north field/2024-05-06-10-00-00/SKY00000001_IMG_0001_NDVI.jpg";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(product) && QFileInfo::exists(product.left(product.size() - 3) + "tif"); },
                          60000))
        << station.log().right(3000).toStdString();
    // Only the one group was computed.
    EXPECT_FALSE(QFileInfo::exists(base + "/pictures/north field/2024-05-07-10-00-00/SKY00000001_IMG_0001_NDVI.jpg"));

    suitetest::spin(1000);
    ASSERT_TRUE(station.clickExit(&why)) << why.toStdString();
    ASSERT_TRUE(station.finished(30000)) << station.log().right(3000).toStdString();
    EXPECT_EQ(station.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.process.exitCode(), 0);
    const QString text = station.log();
    EXPECT_FALSE(text.contains("[Fatal]")) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("未配准"))) << "the camera's registration was read";
}
