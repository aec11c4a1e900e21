// The data pages in this process: the threshold slider, the settings page's
// couplings and index table, the data browser on a save folder, and the
// result sheet's picture.
#include "boardfixture.h"
#include "customsliderform.h"
#include "datasetwidget.h"
#include "datawidget.h"
#include "hostconditions.h"
#include "saveresultform.h"
#include "savefolder.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using boardfixture::Boxes;

// The slider is a child of holder, so it goes with holder and a test must neither delete it nor
// use it after holder ends. The width of 600 with a range of 0 to 1 makes the expected pixels easy
// to work out: a value v stands at v * 600, so 0.5 gives 300 and 0.75 gives 450.
customSliderForm* thresholdSlider(QWidget* holder)
{
    auto* s = new customSliderForm(holder);
    s->resize(600, 26);
    s->show();
    s->setSliderInfo({{"flag", 2}, {"count", 3}, {"min", 0}, {"max", 1}, {"valueA", 0.5}, {"valueB", 0.75}});
    s->relayout(3);
    return s;
}

// The handle is pressed at a fixed local point, moved by dx pixels and released at the shifted
// point. A negative dx drags to the left. The offsets are in the handle's own coordinates, not the
// slider's.
void drag(QWidget* handle, int dx)
{
    const QPoint at(5, 5);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    // A move event has no causing button, so that argument is NoButton, while the held button goes
    // into the buttons state; a handler that tests buttons() for a drag needs it there. sendEvent
    // delivers at once, so the move has been handled before the release follows.
    QMouseEvent move(QEvent::MouseMove, at + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at + QPoint(dx, 0));
}

} // namespace

// The steps build on one another: A goes from 300 to 199 by a call, then to 450 by a drag, and B
// is dragged while both handles share that place. Changing an early step changes the numbers of
// the later ones.
TEST(ThresholdSlider, HandlesFollowValuesAndNeverCross)
{
    QWidget holder;
    customSliderForm* s = thresholdSlider(&holder);
    ASSERT_EQ(s->width(), 600);
    EXPECT_EQ(s->handlePos(0), 300);
    EXPECT_EQ(s->handlePos(1), 450);
    // The segments fill the width between the handles: 300 up to A, 450 - 300 = 150 between A and
    // B, and 600 - 450 = 150 after B.
    EXPECT_EQ(s->segment(0)->width(), 300);
    EXPECT_EQ(s->segment(1)->width(), 150);
    EXPECT_EQ(s->segment(2)->width(), 150);
    EXPECT_FALSE(s->valueLabel(0)->isVisible());

    // The spy has to exist before the value is set from outside, or the check for zero drag
    // signals would prove nothing.
    QSignalSpy dragged(s, &customSliderForm::signalDragButtonValue);
    s->setHandleValue(0, 0.333f); // 199.8 pixels, truncated
    EXPECT_EQ(s->handlePos(0), 199);
    // The value read back is that of the whole pixel, 199 / 600 = 0.3317, not the 0.333 that was
    // passed in. Code that compares a handle's value with the one it set must allow for up to a
    // pixel of loss.
    EXPECT_FLOAT_EQ(s->handleValue(0), 199.0f / 600.0f);
    EXPECT_EQ(dragged.count(), 0) << "a move from outside is not a drag";

    // From 199 a drag of 400 would reach 599, but B at 450 is the limit. The last signal must
    // therefore carry handle 0 and the limited value 450 / 600 = 0.75, not the mouse position.
    drag(s->handle(0), 400); // past B: stops on B
    EXPECT_EQ(s->handlePos(0), 450);
    // A drag may signal more than once, so just the last signal is compared. The assertion also
    // guards last(), which must not be called on an empty spy.
    ASSERT_GE(dragged.count(), 1);
    EXPECT_EQ(dragged.last().at(0).toInt(), 0);
    EXPECT_FLOAT_EQ(dragged.last().at(1).toFloat(), s->handleValue(1));

    // Both handles stand at 450 by now, so B has no room to the left: 450 - 600 would be -150, and
    // A holds it where it is.
    drag(s->handle(1), -600); // B to the far left: stops on A
    EXPECT_EQ(s->handlePos(1), s->handlePos(0));
    // These spies are made after the drags, so they count the single click alone. A plain press
    // and release on a handle reports signalReturnCenter and not the usual clicked, so a slot
    // connected to clicked would not run.
    QSignalSpy released(s->handle(1), &CDragPushButton::signalReturnCenter);
    QSignalSpy clicked(s->handle(1), &QPushButton::clicked);
    QTest::mouseClick(s->handle(1), Qt::LeftButton);
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(clicked.count(), 0);
}

// The box and slider pairs have different scales and different moments of writing back. The first
// pair follows in both directions at once; the two crop pairs take the slider's value into the box
// when the slider is released.
TEST(SettingsPage, ThresholdCouplingTruncates)
{
    DataSetWidget page(0, nullptr);
    page.show();
    auto* gred = page.findChild<QDoubleSpinBox*>("doubleSpinBox_3");
    auto* gredSlider = page.findChild<QSlider*>("horizontalSlider_3");
    auto* crop = page.findChild<QDoubleSpinBox*>("doubleSpinBox36");
    auto* cropSlider = page.findChild<QSlider*>("horizontalSlider_2");
    auto* cropGred = page.findChild<QDoubleSpinBox*>("doubleSpinBox37");
    auto* cropGredSlider = page.findChild<QSlider*>("horizontalSlider_4");
    // findChild gives null when no child has that type and object name, so a widget renamed in the
    // form stops the test here instead of crashing it below.
    ASSERT_TRUE(gred && gredSlider && crop && cropSlider && cropGred && cropGredSlider);

    // The slider counts in steps of 0.0001, so -0.015 becomes -150.
    gred->setValue(-0.015);
    EXPECT_EQ(gredSlider->value(), -150);
    gredSlider->setValue(-7); // -0.0007, held as -0.001, which writes -10 back
    EXPECT_DOUBLE_EQ(gred->value(), -0.001);
    EXPECT_EQ(gredSlider->value(), -10);
    gred->setValue(0.03); // above the slider's range: it goes to 100, which sets 0.01
    EXPECT_EQ(gredSlider->value(), 100);
    EXPECT_DOUBLE_EQ(gred->value(), 0.01);
    // The same call ends differently this time. The slider limits 300 to its maximum of 100, which
    // it already holds, so QSlider emits no valueChanged and nothing overwrites the 0.03 in the
    // box.
    gred->setValue(0.03); // the slider already stands at 100
    EXPECT_DOUBLE_EQ(gred->value(), 0.03);

    // This scale runs backwards: both points checked here fit 900 - 1000 * value, so 0.3 gives 600
    // and 0.35 gives 550.
    crop->setValue(0.3);
    EXPECT_EQ(cropSlider->value(), 600);
    cropSlider->setValue(550); // a drag alone leaves the box
    EXPECT_DOUBLE_EQ(crop->value(), 0.3);
    // setValue on a slider does not emit sliderReleased, which comes from the user's release, so
    // the test emits it to finish the drag.
    emit cropSlider->sliderReleased();
    EXPECT_DOUBLE_EQ(crop->value(), 0.35);

    // The points here fit 300 + 10000 * value: 0.01 gives 400, and 350 stands for 0.005.
    cropGred->setValue(0.01);
    EXPECT_EQ(cropGredSlider->value(), 400);
    cropGredSlider->setValue(350);
    emit cropGredSlider->sliderReleased(); // 0.005 held as 0.01: no change, the slider stays
    EXPECT_DOUBLE_EQ(cropGred->value(), 0.01);
    EXPECT_EQ(cropGredSlider->value(), 350);

    auto* lower = page.findChild<QDoubleSpinBox*>("doubleSpinBox");
    auto* upper = page.findChild<QDoubleSpinBox*>("doubleSpinBox_10");
    // A lower threshold above the upper one is pulled down to it, from 0.9 to 0.75. The whole text
    // of the box is then selected, so that the operator's next typing replaces the corrected
    // number.
    lower->setValue(0.9); // above the upper threshold: becomes it, handles meet
    EXPECT_DOUBLE_EQ(lower->value(), 0.75);
    EXPECT_EQ(lower->findChild<QLineEdit*>()->selectedText(), lower->text());
    EXPECT_EQ(page.thresholdSlider()->handlePos(0), page.thresholdSlider()->handlePos(1));
    // The opposite case: an upper threshold of 0.5 would fall below the lower one at 0.75, so it
    // is raised to 0.75 and the pair stays ordered.
    upper->setValue(0.5);
    EXPECT_DOUBLE_EQ(upper->value(), 0.75);
    EXPECT_EQ(page.getCoverageThresholds(), (QList<double>{0.75, 0.75, 0.03, 1.7}));
}

// Three switches must give three signals, so the spy's positions match the order 4, 6, 3. The last
// part needs the box to stand at 3, since that is the index the refused switch must return to.
TEST(SettingsPage, AlgorithmSwitchShowsItsSectionsAndTellsTheBrowser)
{
    DataSetWidget page(0, nullptr);
    page.show();
    QSignalSpy mode(&page, &DataSetWidget::sgEnableOutputBtnOrNot);
    auto* algorithm = page.findChild<QComboBox*>("comboBox_7");
    auto* coverage = page.findChild<QWidget*>("widget_10");
    auto* index = page.findChild<QWidget*>("widget_3");
    algorithm->setCurrentIndex(4);
    EXPECT_TRUE(coverage->isVisible());
    EXPECT_FALSE(index->isVisible());
    algorithm->setCurrentIndex(6);
    algorithm->setCurrentIndex(3);
    EXPECT_TRUE(index->isVisible());
    EXPECT_FALSE(coverage->isVisible());
    ASSERT_EQ(mode.count(), 3);
    EXPECT_EQ(mode.at(1), (QVariantList{false, false}));
    EXPECT_EQ(mode.at(2), (QVariantList{true, true}));

    // During a batch run the switch is refused and the box returns.
    Data_Widget browser(0, nullptr);
    // The batch flag is set by hand, so the page sees a running batch without a worker. The page
    // asks the browser it was given by setDataWidget, so that link must be made before the switch.
    browser.m_bBatchProcess = true;
    browser.resetComputeButton();
    page.setDataWidget(&browser);
    // Boxes notes message boxes as "title|text" and has to be alive before the call that opens
    // one.
    Boxes boxes;
    algorithm->setCurrentIndex(0);
    EXPECT_EQ(algorithm->currentIndex(), 3);
    // The box goes to 0 and back to 3, yet the count stays at 3: neither the refused change nor
    // the return may reach the browser as a mode change.
    EXPECT_EQ(mode.count(), 3);
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("系统提示|批处理运算正在进行中，请稍后再试！")});
}

// The list arrives as four parallel string lists in which position i describes row i, so they must
// have equal lengths. An enable entry of "0" leaves the check box in column 0 unchecked.
TEST(SettingsPage, CustomIndexTable)
{
    DataSetWidget page(0, nullptr);
    const QVariantMap list{{"nameList", QStringList{"NDVI1", "NDVI2", "water"}},
                           {"formulaList", QStringList{"b1+b2", "b2+b3", "(b1-b4)/(b1+b4)"}},
                           {"orderList", QStringList{"0", "1", "2"}},
                           {"enableList", QStringList{"1", "0", "1"}}};
    page.setCustomIndexList(list);
    QTableWidget* table = page.indexTable();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(table->item(2, 2)->text(), "(b1-b4)/(b1+b4)");

    // The search matches part of a name, so "NDVI" finds both NDVI1 and NDVI2. The page selects a
    // row when the match is unique and does not guess between several.
    page.selectIndexByName("NDVI"); // two matches: nothing
    EXPECT_TRUE(table->selectedItems().isEmpty());
    page.selectIndexByName("WATER"); // case is ignored
    ASSERT_FALSE(table->selectedItems().isEmpty());
    EXPECT_EQ(table->selectedItems().first()->row(), 2);

    // Without a current cell there is no row to read, and nothing has been kept yet, so the answer
    // is an empty list.
    table->setCurrentCell(-1, -1);
    EXPECT_TRUE(page.getCurrentCustomIndex().value("list").toStringList().isEmpty()) << "nothing current or kept";
    table->setCurrentCell(2, 1);
    // The name and formula of the current row are kept here, before the table is emptied.
    // Afterwards getCurrentCustomIndex falls back on this kept pair, so a reload of the list does
    // not lose the operator's choice.
    EXPECT_EQ(page.keepCurrentCustomIndexViaChanged(), (QStringList{"water", "(b1-b4)/(b1+b4)"}));
    page.setCustomIndexList({});
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(page.getCurrentCustomIndex().value("list").toStringList(), (QStringList{"water", "(b1-b4)/(b1+b4)"}));
}

// The browser is taken from opening a save folder through a single request to a batch request. The
// spies last for the whole test, so their counts run on from one part to the next.
TEST(DataBrowser, CamerasGroupsBandsAndRequests)
{
    const QString root = suitetest::freshDir("save");
    QString error;
    // Two cameras with three groups make the 6 group folders.
    ASSERT_EQ(savefolder::make(root, {"--width", "16", "--height", "12"}, &error).size(), 6) << error.toStdString();
    // Two folders that differ only in case need a file system that tells case apart. On one that
    // does not, they would be a single folder and the count of three cameras would fail.
    QDir().mkpath(root + "/output");
    QDir().mkpath(root + "/Output");
    DataSetWidget settings(0, nullptr);
    Data_Widget browser(0, nullptr);
    // The two pages hold each other, and the links are set before the root folder, because setting
    // it already opens a camera and emits signals.
    browser.setDataSetWidget(&settings);
    settings.setDataWidget(&browser);
    browser.show();
    QSignalSpy cameraChosen(&browser, &Data_Widget::sgGetDirNameToCheckDeviceNo);
    browser.setClientRootDir(root);

    QTreeWidget* tree = browser.cameraTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3); // "output" skipped, "Output" is a camera
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QString("Output"));
    // The first camera opens by itself.
    EXPECT_EQ(tree->currentItem()->text(0), QString("north field"));
    EXPECT_EQ(cameraChosen.last().first().toString(), QString("north field"));
    ASSERT_EQ(browser.groupList()->count(), 3);
    QListWidget* images = browser.imageList();
    // Five images are the four bands and the colour picture. The request below holds just the four
    // bands, in order of wavelength.
    ASSERT_EQ(images->count(), 5);
    EXPECT_EQ(images->selectedItems().first()->text(), "IMG_0001_555nm.tif");
    ASSERT_FALSE(browser.leftView()->pixmap(Qt::ReturnByValue).isNull()) << "16-bit band shown";
    EXPECT_FALSE(browser.rightView()->pixmap(Qt::ReturnByValue).isNull()) << "colour image shown";

    QSignalSpy request(&browser, &Data_Widget::signalComputeRender);
    browser.slotOnComputeRender();
    ASSERT_EQ(request.count(), 1);
    const QString group = root + "/north field/2024-05-06-10-00-00/";
    EXPECT_EQ(request.last().first().toStringList(),
              (QStringList{group + "IMG_0001_555nm.tif", group + "IMG_0001_660nm.tif", group + "IMG_0001_720nm.tif",
                           group + "IMG_0001_840nm.tif"}));

    // Batch mode: every group checked when the camera opens; a click unchecks one.
    QSignalSpy batch(&browser, &Data_Widget::sgBatchProcess);
    // From here a request carries group folders instead of image files, and a click on a group
    // toggles its check box instead of just opening it.
    browser.batchButton()->setChecked(true);
    ASSERT_EQ(batch.count(), 1);
    browser.setClientRootDir(root);
    browser.slotOnClientDirClicked(tree->topLevelItem(0), 0);
    ASSERT_TRUE(browser.groupCheckBox(2));
    EXPECT_FALSE(browser.selectAllBox()->isChecked()) << "the first toggle came before the other groups";
    browser.setClientRootDir(root);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(browser.groupCheckBox(i)->isChecked());
    EXPECT_TRUE(browser.selectAllBox()->isChecked());
    browser.slotOnGroupDirClicked(browser.groupList()->item(1));
    EXPECT_FALSE(browser.groupCheckBox(1)->isChecked());
    EXPECT_EQ(browser.selectAllBox()->text(), QStringLiteral("全不选"));
    EXPECT_EQ(browser.isComputeRunning(), 0);
    // Group 1 was unchecked above, so the request lists the folders of groups 0 and 2.
    browser.slotOnComputeRender();
    ASSERT_EQ(request.count(), 2);
    EXPECT_EQ(request.last().first().toStringList(),
              (QStringList{root + "/north field/2024-05-06-10-00-00", root + "/north field/2024-05-08-10-00-00"}));

    EXPECT_FALSE(tree->isEnabled()) << "until the run ends";
    // No main window is connected here, so the test makes its closing call itself. Without it the
    // tree would stay disabled and the last check of this test would fail.
    browser.setComputeState(true, true); // the main window ends the run

    // A batch only for the three indices, refused before the lists are locked.
    Boxes boxes;
    // Index 3 is not one of the algorithms allowed for a batch. The request count staying at 2 and
    // the tree staying enabled show that the refusal comes before both the signal and the lock.
    settings.findChild<QComboBox*>("comboBox_7")->setCurrentIndex(3);
    browser.slotOnComputeRender();
    EXPECT_EQ(request.count(), 2);
    EXPECT_EQ(boxes.seen.last(), QStringLiteral("系统提示|仅NDVI、GNDVI和NDRE算法可使用批处理功能！"));
    EXPECT_TRUE(tree->isEnabled());
}

TEST(DataBrowser, ProgressTextsAndResult)
{
    Data_Widget browser(0, nullptr);
    // No group name is set yet, so the text is the bare percentage with two decimals.
    browser.setProgressPercent(100);
    EXPECT_EQ(browser.progressText()->text(), "100.00%");
    browser.resetComputeButton();
    browser.m_curGroupName = "2024-05-06-10-00-00";
    browser.setProgressPercent(33.333);
    EXPECT_EQ(browser.progressText()->text(),
              QStringLiteral(" 当前处理图像组:  <2024-05-06-10-00-00>,  进度:33.33% "));
    EXPECT_EQ(browser.computeButton()->text(), QStringLiteral("停止运行"));
    // Reaching 100 is what turns the button from its stop text back to its start text.
    browser.setProgressPercent(100);
    EXPECT_EQ(browser.computeButton()->text(), QStringLiteral("运算与渲染"));

    browser.showResultImages({{"flag", -1}, {"vcjpg", "/nowhere/SN_IMG_NDVI.jpg"}, {"AlgorithmIndex", 0}});
    EXPECT_FALSE(browser.lastResult().contains("flag"));
    // The second result has the same file name in another case. It replaces the earlier entry
    // instead of adding one, and the list shows the newer spelling. The file itself need not exist
    // to be listed.
    browser.showResultImages({{"flag", -1}, {"vcjpg", "/nowhere/sn_img_ndvi.JPG"}});
    ASSERT_EQ(browser.imageList()->count(), 1) << "a listed name moves to the end";
    EXPECT_EQ(browser.imageList()->item(0)->text(), "sn_img_ndvi.JPG");
}

TEST(ResultSheet, SavesWhatItShowsAndKeepsTheOldFileOtherwise)
{
    const QString dir = suitetest::freshDir("sheet");
    // The picture is 4:3 like the 640 by 480 label, so it shrinks by exactly half without changing
    // its shape.
    QImage picture(1280, 960, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(dir + "/result.jpg"));
    auto* sheet = new saveResultForm;
    sheet->setResultInfo({{"info", QStringList{QStringLiteral("相机名称：a\r\n"), QStringLiteral("拍摄时间：b")}},
                          {"date", "2024-05-07"}, {"image", dir + "/result.jpg"},
                          {"title", QStringLiteral("NDVI指数图")}, {"thematic", dir + "/sheet.jpg"}});
    sheet->show();
    EXPECT_EQ(sheet->pictureLabel()->size(), QSize(640, 480));
    EXPECT_EQ(sheet->titleEdit()->text(), QStringLiteral("NDVI指数图"));
    {
        // No file exists at the target path yet, so the success message is the one box expected; a
        // question about replacing would show up here as a second entry.
        Boxes boxes;
        sheet->slotOnSaveResult();
        EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("结果保存|记录图保存成功！")});
    }
    const QImage saved(dir + "/sheet.jpg");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), sheet->contentArea()->size()) << "the sheet without its Save button";

    QFile old(dir + "/sheet.jpg");
    // The file is cut to three known bytes, so any write by the sheet can be told from them. It is
    // closed before the save so that the bytes are on disk.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    {
        // This object answers the question with no. One box means that neither a success nor a
        // failure message follows a declined save.
        Boxes declined(false);
        sheet->slotOnSaveResult();
        EXPECT_EQ(declined.seen.size(), 1) << "only the question";
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();
    delete sheet;
}

// The old file must be written before the disk is filled, since there would be no room for it
// later. A save that emptied the target first and then ran out of space would lose the three bytes
// checked at the end.
TEST(ResultSheet, FailedWriteKeepsTheOldFile)
{
    suitetest::SmallDisk disk((suitetest::tempBase() + "/smalldisk").toStdString(), 256 * 1024);
    // Where the small disk can't be set up, the test is skipped with the reason rather than
    // failed.
    if (!disk.ready())
        GTEST_SKIP() << disk.why();
    const QString path = QString::fromStdString(disk.path()) + "/sheet.jpg";
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    ASSERT_TRUE(disk.fill());
    saveResultForm sheet;
    sheet.setResultInfo({{"title", "t"}, {"thematic", path}});
    sheet.resize(800, 600);
    sheet.show();
    // The default Boxes agrees to replace the old file, so the save really gets as far as writing.
    // The failure text is looked for in the last box because the question comes first.
    Boxes boxes;
    sheet.slotOnSaveResult();
    disk.empty();
    EXPECT_EQ(boxes.seen.last(), QStringLiteral("结果保存|记录图保存失败！"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}
