// The calibration board page in the real program: Skylook runs as its own
// process under the test's X server; the operator logs in, opens the data
// page (its first camera becomes the data camera), scrolls the settings
// column to the grey-board panel, presses "计算", picks the four band
// images in the file dialog, outlines the board on each band with the mouse
// and presses "处理"; the camera's four radiances are stored and the page's
// box says so (read and answered on the screen). Input is real X
// input (xdotool). Where to click is taken from the same widgets laid out in
// this process at the same size (never mapped, so every click reaches the
// program).
#include "boardfixture.h"
#include "datasetwidget.h"
#include "imagewidget.h"
#include "mainwidget.h"
#include "mainwindow.h"
#include "public.h"
#include "savefolder.h"
#include "skylookstation.h"
#include "testsupport.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using suitetest::waitUntil;

TEST(CalibrationEndToEnd, BoardRadiancesOfFourBandsAreStoredForTheDataCamera)
{
    SkylookStation station("calibration-e2e");
    ASSERT_TRUE(station.makeDatabase({{"SKY00000001", "north field", "127.0.0.1", "plot A", 116.3, 39.9}}));
    for (const char* band : {"660nm", "720nm", "840nm"})
        ASSERT_TRUE(SkylookStation::run(
            "sqlite3", {station.base + "/VXQData.db",
                        QStringLiteral("insert into CAMERA_IMAGEREGISTRATION_T values ('SKY00000001','%1',1,0,0,0,1,0,0,0,1);")
                            .arg(band)}));
    QString error;
    ASSERT_EQ(savefolder::make(station.base + "/pictures", {"--width", "40", "--height", "30"}, &error).size(), 6)
        << error.toStdString();
    const QString bands = station.base + "/board";
    ASSERT_TRUE(boardfixture::makeBands(bands));
    const QStringList paths = boardfixture::bandPaths(bands);

    QString why;
    ASSERT_TRUE(station.startAndLogIn(&why)) << why.toStdString();
    const QString mainId = station.mainWindow(nullptr, &why);
    ASSERT_FALSE(mainId.isEmpty()) << why.toStdString();
    ASSERT_TRUE(waitUntil([&] { return SkylookStation::windowSize(mainId).width() > 600; }, 20000));

    // The same window in this process, at the same size, says where things are.
    qputenv("SKYLOOK_HOME", station.base.toUtf8());
    Public::shared()->m_pServer = nullptr;
    MainWindow probe;
    probe.setAttribute(Qt::WA_DontShowOnScreen);
    probe.resize(SkylookStation::windowSize(mainId));
    probe.show();
    probe.slotOnDataManagementTab();
    QApplication::processEvents();
    auto* column = probe.dataSetPage()->findChild<QScrollArea*>("scrollArea");
    auto* compute = probe.dataSetPage()->findChild<QToolButton*>("toolButton_13");
    ASSERT_TRUE(column && compute && compute->isVisible());
    for (QScrollBar* bar : {column->verticalScrollBar(), column->horizontalScrollBar()})
        bar->setValue(bar->maximum());
    QApplication::processEvents();

    // The data page chooses its first camera; the settings column goes to its end.
    ASSERT_TRUE(SkylookStation::clickAt(mainId, SkylookStation::centreIn(probe.toolButton("toolButton_Data"), &probe)));
    ASSERT_TRUE(station.logHas("slotOnCheckCameraWeatherOrNotDoGreyboardAndCorrectArrayComputer 1>>>"))
        << station.log().right(3000).toStdString();
    // The settings column can be narrower than its panels: down and right.
    const QPoint over = SkylookStation::centreIn(column->viewport(), &probe);
    ASSERT_TRUE(SkylookStation::wheelToEnd(mainId, over, 5) && SkylookStation::wheelToEnd(mainId, over, 7));
    ASSERT_TRUE(SkylookStation::clickAt(mainId, SkylookStation::centreIn(compute, &probe)));

    // The calibration board page opens; "添加标定板影像" asks for the files.
    const QString pageId = station.windowNamed(QStringLiteral("相机波段配准"));
    ASSERT_FALSE(pageId.isEmpty()) << station.log().right(3000).toStdString();
    mainWidget page;
    page.setAttribute(Qt::WA_DeleteOnClose, false);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(SkylookStation::windowSize(pageId));
    page.show();
    page.addCalibrationFiles(paths);
    QApplication::processEvents();
    ASSERT_TRUE(SkylookStation::clickAt(pageId, SkylookStation::centreIn(page.findChild<QToolButton*>("toolButton_4"), &page)));
    const QString dialog = station.windowNamed(QStringLiteral("选择标定板影像"));
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_TRUE(SkylookStation::run("xdotool", {"windowfocus", "--sync", dialog}));
    ASSERT_TRUE(SkylookStation::run("xdotool", {"type", "--delay", "5", "\"" + paths.join("\" \"") + "\""}));
    ASSERT_TRUE(SkylookStation::run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(station.logHas("The hawk board are included:")) << station.log().right(3000).toStdString();

    // Each band: its row brings its view into sight; four corners, then the right button.
    const QPointF corners[] = {{300, 300}, {800, 310}, {790, 1000}, {310, 990}};
    for (int k = 0; k < 4; ++k) {
        QTableWidget* table = page.table();
        const QRect row = table->visualItemRect(table->item(k, 0));
        ASSERT_TRUE(SkylookStation::clickAt(pageId, table->viewport()->mapTo(&page, row.center())));
        table->setCurrentCell(k, 0);
        page.slotOnItemClicked(table->item(k, 0));
        QApplication::processEvents();
        MyQGraphicsView* view = page.imageView(k)->view();
        for (QPointF c : corners)
            ASSERT_TRUE(SkylookStation::clickAt(pageId, view->viewport()->mapTo(&page, view->mapFromScene(c))));
        ASSERT_TRUE(SkylookStation::clickAt(pageId, view->viewport()->mapTo(&page, view->mapFromScene(corners[0])), 3));
    }
    ASSERT_TRUE(SkylookStation::clickAt(pageId, SkylookStation::centreIn(page.findChild<QToolButton*>("toolButton_7"), &page)));

    // DN 1000, calibration "2,0.001,0", no vignetting: 500 for every band, stored.
    EXPECT_TRUE(station.logHas("slotOnCameraRadiance>>> (500, 500, 500, 500) \"SKY00000001\""))
        << station.log().right(3000).toStdString();
    // The page says so in its box, answered on the screen.
    const SkylookStation::Box told = station.answerBox();
    EXPECT_EQ(told.title + "|" + told.text, QStringLiteral("灰板标定|灰板平均辐亮度计算完毕!"));
    EXPECT_EQ(told.answer, 1) << told.why.toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return station.query("select Radiance1||'|'||Radiance2||'|'||Radiance3||'|'||Radiance4 from CAMERA_INFO_T "
                             "where CamSN='SKY00000001';") == "500.0|500.0|500.0|500.0";
    }, 10000)) << station.query("select Radiance1, Radiance2, Radiance3, Radiance4 from CAMERA_INFO_T;").toStdString();

    station.process.terminate();
    EXPECT_TRUE(station.finished(20000));
}
