// The main window's processing glue and custom index records in this
// process, on a station database made by the station's own script, a save
// folder of two cameras and three capture groups, and the real workers.
#include "boardfixture.h"
#include "datasetwidget.h"
#include "datastatisticsform.h"
#include "datawidget.h"
#include "indexadddialog.h"
#include "mainwindow.h"
#include "public.h"
#include "saveresultform.h"
#include "savefolder.h"
#include "skylookhub/cmyserver.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QWheelEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using suitetest::waitUntil;

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

const char* kSn = "SKY00000001";

bool sh(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class DataWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        base = new QString(suitetest::freshDir("station"));
        qputenv("SKYLOOK_ADMIN_PASSWORD", "Tr1al-pass");
        ASSERT_TRUE(sh("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", *base, "admin"}));
        qunsetenv("SKYLOOK_ADMIN_PASSWORD");
        const QString db = *base + "/VXQData.db";
        QStringList sql{QStringLiteral(
            "insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamPlace, CamLon, CamLat, Radiance1, "
            "Radiance2, Radiance3, Radiance4) values ('%1','1','north field','4','127.0.0.1','plot A',116.3,39.9,"
            "20000,21000,19000,20500);").arg(kSn)};
        for (const char* band : {"660nm", "720nm", "840nm"})
            sql << QStringLiteral("insert into CAMERA_IMAGEREGISTRATION_T values ('%1','%2',1,0,0,0,1,0,0,0,1);")
                       .arg(kSn, band);
        for (const QString& s : sql)
            ASSERT_TRUE(sh("sqlite3", {db, s})) << s.toStdString();
        QString error;
        ASSERT_EQ(savefolder::make(*base + "/pictures", {"--width", "40", "--height", "30"}, &error).size(), 6)
            << error.toStdString();
        qputenv("SKYLOOK_HOME", base->toUtf8());
    }

    // A hub of its own for each window: a window's end takes its hub with
    // it, as the station's exit does, once an event loop runs (a box's does).
    void SetUp() override
    {
        auto* hub = new CMyServer;
        Public::shared()->m_pServer = hub;
        ASSERT_EQ(hub->openLocalDb(*base), 0);
    }

    QString query(const QString& sql) const
    {
        return suitetest::commandOutput(QStringLiteral("sqlite3 '%1/VXQData.db' \"%2\"").arg(*base, sql));
    }

    // Runs action, which opens a modal dialog, and drives the dialog meanwhile.
    static void withDialog(const std::function<void()>& action, const std::function<void(indexAddDialog*)>& drive)
    {
        QTimer::singleShot(0, [drive] {
            std::function<void()> find;
            find = [drive, &find] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<indexAddDialog*>(w); d && d->isVisible()) {
                        drive(d);
                        d->findChild<QPushButton*>("pushButton_14")->click();
                        return;
                    }
                QTimer::singleShot(20, find);
            };
            find();
        });
        action();
    }

    static QString* base;
    // The boxes the window shows, answered "确定" on the screen, as "title|text".
    boardfixture::Boxes screen;
    QStringList& boxes = screen.seen;
};
QString* DataWindow::base = nullptr;

void click(indexAddDialog* d, const QStringList& buttons)
{
    for (const QString& name : buttons)
        d->findChild<QPushButton*>(name)->click();
}

} // namespace

TEST_F(DataWindow, CustomIndicesAreAddedModifiedOrderedAndDeleted)
{
    MainWindow window;
    window.show();
    DataSetWidget* page = window.dataSetPage();
    const QString name = "x'); DROP TABLE CUSTOMINDEX_INFO_T;--";
    withDialog([&] { page->slotOnAddCustomIndex(); },
               [&](indexAddDialog* d) {
                   d->nameEdit()->setText(name);
                   // (b4-b2)/(b4+b2) from the token buttons
                   click(d, {"pushButton_20", "pushButton_30", "pushButton_17", "pushButton_31", "pushButton_21",
                             "pushButton_19", "pushButton_20", "pushButton_30", "pushButton_16", "pushButton_31",
                             "pushButton_21"});
                   d->markEdit()->setPlainText("ratio");
                   d->addButton()->click();
                   d->addButton()->click(); // the same name again
                   d->nameEdit()->setText("plain");
                   d->formulaEdit()->setText("b1 + b2"); // blanks: refused by the check
                   d->addButton()->click();
                   d->formulaEdit()->setText("b1×b2");
                   d->addButton()->click();
               });
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("自定义指数|自定义指数添加成功!"),
                                  QStringLiteral("自定义指数|自定义指数：") + name + QStringLiteral("已存在，请修改指数名称!"),
                                  QStringLiteral("自定义指数|请录入正确的公式！"),
                                  QStringLiteral("自定义指数|自定义指数添加成功!")}));
    // The name exactly as typed, the formula kept with its "×" (hex: the shell's locale may not be UTF-8).
    EXPECT_EQ(query("select name||'|'||hex(formula)||'|'||sensor||model||splicing||division||bandType||indexOrder||"
                    "isEnable||'|'||band1||band4||'|'||mark from CUSTOMINDEX_INFO_T order by rowid;"),
              name + QStringLiteral("|2862342D6232292F2862342B623229|1110101|555nm840nm|ratio\nplain|6231C3976232|1110101|555nm840nm|ratio"));
    QTableWidget* table = page->indexTable();
    ASSERT_EQ(table->rowCount(), 2);

    // Modify the first: its fields come from the database.
    boxes.clear();
    table->setCurrentCell(0, 1);
    withDialog([&] { page->slotOnModifyIndex(); },
               [&](indexAddDialog* d) {
                   EXPECT_EQ(d->nameEdit()->text(), name);
                   EXPECT_TRUE(d->nameEdit()->isReadOnly());
                   EXPECT_EQ(d->addButton()->text(), QStringLiteral("修改"));
                   d->formulaEdit()->setText("(b4-b3)/(b4+b3)");
                   d->addButton()->click();
               });
    EXPECT_EQ(boxes, QStringList{QStringLiteral("自定义指数|自定义指数修改成功!")});
    EXPECT_EQ(query("select formula from CUSTOMINDEX_INFO_T where name like 'x%';"), "(b4-b3)/(b4+b3)");

    // Unticking the enable box writes back enable and order of every row.
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(query("select isEnable||indexOrder from CUSTOMINDEX_INFO_T order by rowid;"), "10\n01");

    boxes.clear();
    for (int i = 0; i < 2; ++i) {
        table->setCurrentCell(0, 1);
        page->slotOnDeleteIndex();
    }
    EXPECT_EQ(boxes.count(QStringLiteral("自定义指数|自定义指数删除成功!")), 2);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(query("select count(*) from CUSTOMINDEX_INFO_T;"), "0");
}

TEST_F(DataWindow, NdviOfOneGroupThenBatchesStoppedAndRestarted)
{
    MainWindow window;
    window.show();
    window.toolButton("toolButton_Data")->click();
    Data_Widget* browser = window.dataPage();
    ASSERT_TRUE(waitUntil([&] { return browser->groupList()->count() == 3; }, 5000));
    const QString groups = *base + "/pictures/north field/";
    const QString first = groups + "2024-05-06-10-00-00/SKY00000001_IMG_0001_NDVI.jpg";

    browser->groupList()->item(0)->setSelected(true);
    browser->computeButton()->click();
    EXPECT_EQ(browser->computeButton()->text(), QStringLiteral("停止运行"));
    ASSERT_TRUE(waitUntil([&] { return browser->computeButton()->text() == QStringLiteral("运算与渲染"); }, 60000))
        << boxes.join("\n").toStdString();
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(browser->progressText()->text().endsWith(QStringLiteral("进度:100.00% ")))
        << browser->progressText()->text().toStdString();
    EXPECT_EQ(browser->imageList()->findItems("SKY00000001_IMG_0001_NDVI.jpg", Qt::MatchExactly).size(), 1);
    EXPECT_EQ(browser->lastResult().value("AlgorithmIndex").toInt(), 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

    // Its record sheet: the index sheet of the result, to be saved where the worker named it.
    browser->findChild<QToolButton*>("toolButton_30")->click();
    saveResultForm* sheet = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<saveResultForm*>(w); s && s->isVisible())
            sheet = s;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleEdit()->text(), QStringLiteral("NDVI指数图"));
    EXPECT_TRUE(sheet->infoEdit()->toPlainText().contains(QStringLiteral("相机名称：north field")));
    EXPECT_TRUE(sheet->thematicPath().endsWith("_NDVI_thematic.jpg")) << sheet->thematicPath().toStdString();
    sheet->close();

    // Region statistics of the NDVI result: the real form opens with the
    // capture groups' NDVI files and its range set from their times.
    const QList<QListWidgetItem*> ndvi =
        browser->imageList()->findItems("SKY00000001_IMG_0001_NDVI.jpg", Qt::MatchExactly);
    ASSERT_EQ(ndvi.size(), 1);
    browser->imageList()->clearSelection();
    ndvi.first()->setSelected(true);
    browser->findChild<QToolButton*>("toolButton_33")->click();
    auto* statistics = qobject_cast<dataStatisticsForm*>(browser->statisticsForm());
    ASSERT_TRUE(statistics) << boxes.join("\n").toStdString();
    EXPECT_TRUE(statistics->isVisible());
    ASSERT_EQ(statistics->thumbnails()->count(), 1);
    EXPECT_EQ(QFileInfo(statistics->thumbnails()->item(0)->data(Qt::UserRole).toString()).canonicalFilePath(),
              QFileInfo(first).canonicalFilePath());
    EXPECT_EQ(statistics->startEdit()->dateTime(), QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
    statistics->accept();
    ASSERT_TRUE(waitUntil([&] { return browser->statisticsForm() == nullptr; }, 2000));

    // The settings page read the save folder, and the wheel changes no value there.
    auto* lower = window.dataSetPage()->findChild<QDoubleSpinBox*>("doubleSpinBox");
    const double value = lower->value();
    QWheelEvent wheel(QPointF(5, 5), lower->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(lower, &wheel);
    EXPECT_DOUBLE_EQ(lower->value(), value);
    EXPECT_EQ(window.dataSetPage()->getInputFolder(), *base + "/pictures");

    // A failed custom index run that reported no paths ends the run like any other.
    window.slotAddIndexTheme("X", {}, true, -1, 0);
    EXPECT_EQ(browser->lastResult().value("indexName").toString(), "X");
    EXPECT_EQ(browser->computeButton()->text(), QStringLiteral("运算与渲染"));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("系统提示|运算失败！")});
    boxes.clear();

    // A batch over the three groups, one of which has its result: asked once.
    browser->batchButton()->setChecked(true);
    ASSERT_TRUE(waitUntil([&] { return browser->groupCheckBox(2) != nullptr; }, 5000));
    // While it runs, the monitoring and system pages and the exit are
    // refused and nothing changes. The operator tries them as the first
    // group ends: the next group starts once the bar has moved, so the
    // batch is still running however long each box stays up.
    auto* pages = window.findChild<QTabWidget*>("tabWidget_2");
    const int page = pages->currentIndex();
    QList<int> progress;
    bool tryPages = true, stopAtFirstGroup = false;
    QObject::connect(browser->progressBar(), &QProgressBar::valueChanged, [&](int v) {
        progress << v;
        if (tryPages && v == 33) {
            tryPages = false;
            for (const char* button : {"toolButton_State", "toolButton_Sys", "Tbutton_exitSys"})
                window.toolButton(button)->click();
        }
        if (stopAtFirstGroup && v == 33)
            browser->computeButton()->click(); // the operator stops while the second group runs
    });
    browser->computeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return progress.contains(100); }, 120000)) << boxes.join("\n").toStdString();
    EXPECT_FALSE(tryPages);
    EXPECT_EQ(pages->currentIndex(), page);
    const QString refused = QStringLiteral("系统提示|批处理运算正在进行中，请稍后再试！");
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("系统提示|运算结果已存在，是否继续并覆盖？"), refused, refused, refused}));
    EXPECT_EQ(progress, (QList<int>{33, 66, 100}));
    EXPECT_EQ(browser->computeButton()->text(), QStringLiteral("运算与渲染"));
    for (const char* g : {"2024-05-07-10-00-00", "2024-05-08-10-00-00"})
        EXPECT_TRUE(QFileInfo::exists(groups + g + "/SKY00000001_IMG_0001_NDVI.jpg")) << g;

    // Stopped during its second group: that group ends, no other starts.
    const QString second = groups + "2024-05-07-10-00-00/SKY00000001_IMG_0001_NDVI.jpg";
    const QDateTime before = QFileInfo(second).lastModified();
    progress.clear();
    stopAtFirstGroup = true;
    browser->computeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(second).lastModified() != before; }, 60000));
    suitetest::spin(1000);
    stopAtFirstGroup = false;
    EXPECT_TRUE(browser->m_bStopRequested);
    EXPECT_EQ(progress, (QList<int>{0, 33, 0})) << "the batch did not go on (the stop click resets the bar)";

    // Every group keeps its tick, and the next batch counts its own groups
    // from the first.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(browser->groupCheckBox(i)->isChecked()) << i;
    EXPECT_TRUE(browser->selectAllBox()->isChecked());
    progress.clear();
    browser->computeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return progress.contains(100); }, 120000));
    EXPECT_EQ(progress, (QList<int>{33, 66, 100}));
}

TEST_F(DataWindow, FailedRunSaysWhy)
{
    // A group whose 840 nm band has another size than its other bands.
    const QString groups = *base + "/pictures/north field/";
    const QString odd = suitetest::freshDir("odd-band");
    QString error;
    ASSERT_EQ(savefolder::make(*base + "/pictures", {"--cameras", "north field", "--groups", "1", "--start",
                                                     "2024-05-09-10-00-00", "--width", "40", "--height", "30"},
                               &error).size(), 1) << error.toStdString();
    ASSERT_EQ(savefolder::make(odd, {"--cameras", "north field", "--groups", "1", "--start", "2024-05-09-10-00-00",
                                     "--width", "20", "--height", "15"},
                               &error).size(), 1) << error.toStdString();
    const QString band = "2024-05-09-10-00-00/IMG_0001_840nm.tif";
    ASSERT_TRUE(QFile::remove(groups + band));
    ASSERT_TRUE(QFile::copy(odd + "/north field/" + band, groups + band));

    MainWindow window;
    window.show();
    window.toolButton("toolButton_Data")->click();
    Data_Widget* browser = window.dataPage();
    ASSERT_TRUE(waitUntil([&] { return browser->groupList()->count() == 4; }, 5000));
    QListWidgetItem* group = browser->groupList()->item(3);
    ASSERT_EQ(group->text(), "2024-05-09-10-00-00");
    browser->groupList()->clearSelection();
    group->setSelected(true);
    browser->groupList()->setCurrentItem(group);
    browser->slotOnGroupDirClicked(group);
    browser->computeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return browser->computeButton()->text() == QStringLiteral("运算与渲染"); }, 60000));
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("系统提示|运算失败：")) && boxes.first().contains("840nm"))
        << boxes.first().toStdString();
    EXPECT_TRUE(browser->progressText()->text().contains(QStringLiteral("运算失败：")))
        << browser->progressText()->text().toStdString();
    EXPECT_FALSE(browser->progressText()->text().contains(QStringLiteral("进度:100.00%")));
    EXPECT_FALSE(QFileInfo::exists(groups + "2024-05-09-10-00-00/SKY00000001_IMG_0001_NDVI.jpg"));
}
