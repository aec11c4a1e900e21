// The registration and grey-board panels: the band folder scan as a table,
// the two requests, the status texts and the busy refusal.
#include "boardfixture.h"
#include "registrationpanels.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the panels without a main window: buttons are found by object name and clicked, and the
// outcome is read from signal spies, labels and the recorded message boxes. The folders to scan
// are filled with empty files, so the scan is tested on file names alone. The tests go from the
// scan itself, through the requests built from its result, to the status texts that come back.
QString folderWith(const QString& name, const QStringList& files)
{
    const QString dir = suitetest::freshDir(name);
    for (const QString& f : files) {
        QFile file(dir + "/" + f);
        file.open(QIODevice::WriteOnly);
    }
    return dir;
}

// The smallest complete group: one prefix with the four bands. The order matters below, where
// channels are numbered by their position in this list.
const QStringList kGroupA{"A_555nm.tif", "A_660nm.tif", "A_720nm.tif", "A_840nm.tif"};

} // namespace

TEST(RegistrationPanels, FolderScanListsTheStemsOfCompleteGroups)
{
    boardfixture::Boxes boxes;
    RegistrationPanels panels;
    // A folder's files and the stems expected from it, in order. Group B lacks 840 nm, so none of
    // its files is listed. Stems are given per file, so two extensions list each twice, and an
    // extra 450 nm band comes along once its group is complete.
    struct Case {
        const char* name;
        QStringList files;
        QStringList stems;
    } cases[] = {
        {"one group", kGroupA, {"A_555nm", "A_660nm", "A_720nm", "A_840nm"}},
        {"partial second group", kGroupA + QStringList{"B_555nm.tif", "B_660nm.tif", "B_720nm.tif"},
         {"A_555nm", "A_660nm", "A_720nm", "A_840nm"}},
        {"two extensions", kGroupA + QStringList{"A_555nm.jpg", "A_660nm.jpg", "A_720nm.jpg", "A_840nm.jpg"},
         {"A_555nm", "A_555nm", "A_660nm", "A_660nm", "A_720nm", "A_720nm", "A_840nm", "A_840nm"}},
        {"extra band of the group", kGroupA + QStringList{"A_450nm.tif"},
         {"A_450nm", "A_555nm", "A_660nm", "A_720nm", "A_840nm"}},
        {"nothing complete", {"C_555nm.tif"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panels.getFolderFileList(folderWith(c.name, c.files)), c.stems) << c.name;
    // A folder without a complete group gives an empty list silently here; only a folder that does
    // not exist brings up a box.
    EXPECT_TRUE(boxes.seen.isEmpty());
    EXPECT_TRUE(panels.getFolderFileList("/no/such/folder").isEmpty());
    EXPECT_EQ(boxes.seen.value(0), QStringLiteral("提示|文件夹：/no/such/folder不存在！"));
}

TEST(RegistrationPanels, RequestsCarryThePanelsValues)
{
    boardfixture::Boxes boxes;
    RegistrationPanels panels;
    bool busy = false;
    // Captured by reference, so setting `busy` further down changes the panels' answer without a
    // new check being installed.
    panels.setBusyCheck([&] { return busy; });
    panels.setOutputFolderSource([] { return QStringLiteral("/data/out"); });
    QSignalSpy reg(&panels, &RegistrationPanels::signalRunImageRegistration);
    QSignalSpy grey(&panels, &RegistrationPanels::signalRunRefCompute);
    auto* start = panels.findChild<QToolButton*>("toolButton_16");

    start->click();
    EXPECT_EQ(boxes.seen.value(0), QStringLiteral("系统提示|请确保待图像配准文件目录已经选取！"));
    // A scan that finds no group sets the state to -1, and the next click is refused with a box
    // instead of sending a request.
    panels.scanRegistrationFolder(folderWith("empty", {}));
    EXPECT_EQ(panels.registrationState(), -1);
    start->click();
    EXPECT_EQ(reg.count(), 0);
    EXPECT_EQ(boxes.seen.size(), 3); // at the scan and again at "配准"

    const QString folder = folderWith("bands", kGroupA);
    panels.scanRegistrationFolder(folder);
    start->click();
    ASSERT_EQ(reg.count(), 1);
    const QVariantMap task = reg[0][0].toMap();
    EXPECT_EQ(task["file_path"].toString(), folder);
    EXPECT_EQ(task["channel_ref"].toString(), "A_555nm");
    // Positions in fileList counted from 1: the reference A_555nm is 1, so the bands to be matched
    // to it are 2, 3 and 4.
    EXPECT_EQ(task["channels"].value<QList<int>>(), QList<int>({2, 3, 4}));
    EXPECT_EQ(task["fileList"].toStringList(), QStringList({"A_555nm", "A_660nm", "A_720nm", "A_840nm"}));
    EXPECT_EQ(task["matche_thr"].toInt(), 10);
    EXPECT_EQ(task["matche_ransac_thr"].toInt(), 5);

    panels.findChild<QToolButton*>("toolButton_13")->click();
    ASSERT_EQ(grey.count(), 1);
    const QVariantMap request = grey[0][0].toMap();
    EXPECT_EQ(request["out"].toString(), "/data/out");
    const QList<double> ref = request["ref"].value<QList<double>>();
    EXPECT_EQ(ref, QList<double>({0.6, 0.6, 0.6, 0.6})); // the 450 nm box is not a band
    EXPECT_EQ(panels.getReferenceReflectances(), ref);

    busy = true;
    // Emptied so that the comparison below covers exactly the two refusals. The signal counts
    // staying at 1 show that neither click sent anything.
    boxes.seen.clear();
    start->click();
    panels.findChild<QToolButton*>("toolButton_13")->click();
    EXPECT_EQ(reg.count(), 1);
    EXPECT_EQ(grey.count(), 1);
    const QString refused = QStringLiteral("系统提示|批处理运算正在进行中，请稍后再试！");
    EXPECT_EQ(boxes.seen, QStringList({refused, refused}));
}

TEST(RegistrationPanels, StatusTextsAndPanelToggles)
{
    RegistrationPanels panels;
    // isVisible() is true only when the parents are shown too, so without this the check that the
    // panel opens again would fail.
    panels.show();
    QWidget* regPanel = panels.findChild<QWidget*>("widget_4");
    panels.findChild<QToolButton*>("toolButton_14")->click();
    EXPECT_FALSE(regPanel->isVisible());
    // The first argument picks the label: 1 writes to label_36, 0 to label_35 and 3 to label_37. A
    // result also opens the panel that was folded just before, so the operator sees it.
    panels.setImageRegistrationResult(1, QStringLiteral("已配准"));
    EXPECT_TRUE(regPanel->isVisible());
    EXPECT_EQ(panels.findChild<QLabel*>("label_36")->text(), QStringLiteral("已配准"));
    panels.setImageRegistrationResult(0, QStringLiteral("配准完成"));
    EXPECT_EQ(panels.findChild<QLabel*>("label_35")->text(), QStringLiteral("配准完成"));
    panels.setImageRegistrationResult(3, QStringLiteral("已完成灰板标定"));
    EXPECT_EQ(panels.findChild<QLabel*>("label_37")->text(), QStringLiteral("已完成灰板标定"));
}
