// The anomaly table window on the context: deleting patches with undo and
// redo (table rows and the scene overlay), saving on clear (the list file
// read back with Python's struct), attribute edits, and list files that are
// refused or cannot be written. The core's boxes and forms are shown on the
// screen and answered there by clicks and keys, as a person answers them.
#include "patrolcore/AVWindow.h"
#include "patrolcore/DIffUndoCommand.h"
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/InstallInspectionDialogs.h"
#include "patrolcore/OsgDataSet.h"

#include "boxlook.h"
#include "screenboxes.h"
#include "screenform.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QDockWidget>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The records of a list file as read_classfi.py reads them.
QJsonObject readList(const QString& path)
{
    const QString out = suitetest::commandOutput(suitetest::python() + " " + suitetest::sourceDir() +
                                                 "/inspection/tests/read_classfi.py '" + path + "'");
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

std::vector<int> listIds(const QJsonObject& list)
{
    std::vector<int> ids;
    for (const QJsonValue& r : list["records"].toArray())
        ids.push_back(r.toObject()["id"].toInt());
    return ids;
}

class TableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IPTRLContext::InitPTRLContext());
        ptrl::InstallInspectionDialogs(); // the window's own forms, as globehost shows them
        IPTRLContext* ctx = IPTRLContext::Instance();
        ctx->GetDatasetManager()->CreateDataset(OsgDataSetType);
        ctx->GetDatasetManager()->CreateDataset(ParaSetType);
        scene = dynamic_cast<OsgDataSet*>(ctx->GetDatasetManager()->GetDataset(OsgDataSetType));
        ASSERT_TRUE(scene);
        scene->Destroy();
        KoObservationCache::Current()->clearAll();
        stack = ctx->GetUndoStack();
        window = dynamic_cast<AVWindow*>(ctx->GetAVWindow());
        ASSERT_TRUE(window);
        window->clearall();
        boxes.answerBy([this](const QString&, const QString&) {
            looks << inspectiontest::shownBoxLook();
            return answer;
        });
        connections = {
            QObject::connect(window, &AVWindow::msg_undo, [this](QString n) { undoNames << n; }),
            QObject::connect(window, &AVWindow::msg_redo, [this](QString n) { redoNames << n; }),
            // The host's part: the deleted patches' nodes leave the overlay.
            QObject::connect(window,
                             QOverload<std::vector<SdiffData>&, Ko_StationItem&>::of(&AVWindow::msg_DeleteDiff),
                             [this](std::vector<SdiffData>& gone, Ko_StationItem& item) {
                                 GroupRef overlay = scene->Getdiffgroup(item);
                                 for (const SdiffData& p : gone)
                                     for (unsigned int c = 0; c < 2; ++c) {
                                         osg::Group* g = overlay->getChild(c)->asGroup();
                                         for (unsigned int i = 0; i < g->getNumChildren(); ++i)
                                             if (g->getChild(i)->getName() == std::to_string(p.index))
                                                 g->removeChild(i--);
                                     }
                             })};

        dir = suitetest::freshDir(QString::fromUtf8(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Three patches, ids 0 to 2, the larger first as computing leaves them.
        Ko_DiffData list;
        list.classdiffpath = (dir + "/7.classfi").toStdString();
        for (int i = 0; i < 3; ++i) {
            SdiffData p;
            p.index = i;
            p.area = 30.0f - 10 * i;
            p.meandz = 3.0f + i;
            p.attri = "旧" + std::to_string(i);
            p.center[0] = 100.0 * i;
            list.diffdatas.push_back(p);
        }
        ASSERT_TRUE(list.Saveclassfi());
        item.id = 7;
        item.diff.classdiffpath = list.classdiffpath;

        // The scene's overlay: images under child 0, labels under child 1.
        GroupRef overlay = new osg::Group;
        for (int c = 0; c < 3; ++c)
            overlay->addChild(new osg::Group);
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 2; ++c) {
                osg::ref_ptr<osg::Node> leaf = new osg::Node;
                leaf->setName(std::to_string(i));
                overlay->getChild(c)->asGroup()->addChild(leaf);
            }
        scene->addDiffMap(DiffKey{{item.id, overlay}}, item);
    }

    void TearDown() override
    {
        for (const QMetaObject::Connection& c : connections)
            QObject::disconnect(c);
        if (window)
            window->clearall();
    }

    // A fresh fixture within one test.
    void restart()
    {
        TearDown();
        boxes.clear();
        looks.clear();
        undoNames.clear();
        redoNames.clear();
        answer = 0;
        SetUp();
    }

    bool open()
    {
        window->curdiffdata.diffitem = item;
        return window->AddData();
    }

    void selectRows(std::initializer_list<int> rows)
    {
        window->table()->clearSelection();
        for (int r : rows)
            window->table()->item(r, 0)->setSelected(true);
    }

    void runMenu(const QString& text)
    {
        for (QAction* a : window->contextMenu()->actions())
            if (a->text() == text)
                return a->trigger();
        for (QAction* a : window->contextMenu()->actions()[0]->menu()->actions())
            if (a->text() == text)
                return a->trigger();
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    }

    // Patch ids of the rows, in row order.
    std::vector<int> rowIds() const
    {
        std::vector<int> ids;
        for (int r = 0; r < window->table()->rowCount(); ++r)
            ids.push_back(window->table()->item(r, 0)->data(Qt::DisplayRole).toInt());
        return ids;
    }

    // Leaves of the overlay the scene holds now: images and labels.
    std::pair<unsigned int, unsigned int> overlayLeaves()
    {
        GroupRef overlay = scene->Getdiffgroup(item);
        return {overlay->getChild(0)->asGroup()->getNumChildren(), overlay->getChild(1)->asGroup()->getNumChildren()};
    }

    OsgDataSet* scene = nullptr;
    IPTRLUndoStack* stack = nullptr;
    AVWindow* window = nullptr;
    Ko_StationItem item;
    QString dir;
    int answer = 0;  // the button clicked: 0 "确定", 1 "取消"
    screenboxes::Clicker boxes;
    QStringList looks;  // each box's icon and buttons
    QStringList undoNames, redoNames;
    std::vector<QMetaObject::Connection> connections;
};

// A double click on a row opens the patch's zoom views in the image window,
// which shows and comes to the front (it may have been hidden).
TEST_F(TableTest, DoubleClickOnARowShowsTheImageWindow)
{
    QDockWidget* images = IPTRLContext::Instance()->GetImageWindow();
    ASSERT_TRUE(images);
    images->hide();
    ASSERT_TRUE(open());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTableWidget* table = window->table();
    ASSERT_EQ(table->item(0, 0)->checkState(), Qt::Checked);
    const QRect cell = table->visualItemRect(table->item(0, 1));
    int located = 0;
    auto spy = QObject::connect(window, &AVWindow::msg_DiffLocation, [&](SdiffData&, Ko_StationItem&) { ++located; });
    // a click, then the second one of the double click (as the view sees a person's)
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QObject::disconnect(spy);
    EXPECT_EQ(located, 1);
    EXPECT_TRUE(images->isVisible());
    window->hide();
    images->hide();
}

TEST_F(TableTest, DeletingTwoOfThreeUndoesAndRedoesRowsAndOverlay)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(rowIds(), (std::vector<int>{0, 1, 2}));
    selectRows({0, 2});
    runMenu("删除");
    EXPECT_EQ(boxes.titledTexts(), QStringList{"提示|是否删除异常信息?"});
    EXPECT_EQ(looks, QStringList{"question: 确定 取消"});
    EXPECT_EQ(rowIds(), (std::vector<int>{1}));
    EXPECT_EQ(overlayLeaves(), std::make_pair(1u, 1u));
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->command(0)->GetCommandName(), "删除异常");
    EXPECT_EQ(undoNames, QStringList{"删除异常"});

    for (int round = 0; round < 2; ++round) {
        stack->undo(1);
        EXPECT_EQ(rowIds(), (std::vector<int>{0, 1, 2})) << round;
        EXPECT_EQ(overlayLeaves(), std::make_pair(3u, 3u)) << round;
        EXPECT_FALSE(window->curdiffdata.bchange);
        stack->redo(1);
        EXPECT_EQ(rowIds(), (std::vector<int>{1})) << round;
        EXPECT_EQ(overlayLeaves(), std::make_pair(1u, 1u)) << round;
        EXPECT_TRUE(window->curdiffdata.bchange);
    }
}

// "清空": a changed list is saved only on "确定"; either way the steps go
// and the tools hear it with empty names.
TEST_F(TableTest, ClearSavesTheListOnlyWhenAsked)
{
    const QString path = QString::fromStdString(item.diff.classdiffpath);
    for (int reply : {1, 0}) {
        ASSERT_TRUE(open());
        selectRows({0, 2});
        runMenu("删除");
        boxes.clear();
        looks.clear();
        undoNames.clear();
        redoNames.clear();
        answer = reply;
        window->clear();
        EXPECT_EQ(boxes.titledTexts(), QStringList{"提示|是否保存异常信息?"}) << reply;
        EXPECT_EQ(looks, QStringList{"question: 确定 取消"}) << reply;
        const QJsonObject list = readList(path);
        EXPECT_EQ(list["rest"].toInt(), 0);
        EXPECT_EQ(listIds(list), (reply == 0 ? std::vector<int>{1} : std::vector<int>{0, 1, 2})) << reply;
        // Declined: the scene shows the list as it was opened.
        EXPECT_EQ(overlayLeaves(), (reply == 0 ? std::make_pair(1u, 1u) : std::make_pair(3u, 3u))) << reply;
        EXPECT_EQ(stack->count(), 0);
        EXPECT_EQ(undoNames, QStringList{""});
        EXPECT_EQ(redoNames, QStringList{""});
        EXPECT_EQ(window->table()->rowCount(), 0);
        restart();
    }
    // Unchanged: nothing asked.
    ASSERT_TRUE(open());
    window->clear();
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(TableTest, AttributeEditsAreOneStepEach)
{
    ASSERT_TRUE(open());
    // The custom-attribute dialog: cancelled changes nothing.
    selectRows({1});
    {
        inspectiontest::Form form("ko_setdiffattri", {{"lineEdit_diffattri", "水毁"}}, "取消");
        runMenu("自定义");
        ASSERT_EQ(form.shown().size(), 1);
        EXPECT_EQ(stack->count(), 0);
        EXPECT_EQ(window->table()->item(1, 5)->text(), "旧1");
        form.answer({{"lineEdit_diffattri", "水毁"}});
        runMenu("自定义");
        ASSERT_EQ(form.shown().size(), 2);
        EXPECT_EQ(form.shown()[1].values["lineEdit_diffattri"], "");  // a fresh form
    }
    EXPECT_EQ(window->table()->item(1, 5)->text(), "水毁");
    // The cell editor's commit.
    window->table()->item(2, 5)->setText("塌陷");
    ASSERT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->command(0)->GetCommandName(), "属性编辑");
    EXPECT_EQ(stack->command(1)->GetCommandName(), "属性编辑");
    EXPECT_EQ(undoNames, (QStringList{"属性编辑", "属性编辑"}));
    SdiffData p;
    ASSERT_TRUE(window->curdiffdata.diffitem.diff.GetdiffdataByIndex(2, p));
    EXPECT_EQ(p.attri, "塌陷");

    stack->undo(1);
    EXPECT_EQ(window->table()->item(2, 5)->text(), "旧2");
    EXPECT_EQ(window->table()->item(1, 5)->text(), "水毁");
    stack->undo(1);
    EXPECT_EQ(window->table()->item(1, 5)->text(), "旧1");
    EXPECT_FALSE(window->curdiffdata.bchange);
}

// A list whose record count exceeds its size is refused with a message and
// opened nowhere; nothing later writes over it.
TEST_F(TableTest, ListBeyondItsSizeIsRefused)
{
    const QString path = QString::fromStdString(item.diff.classdiffpath);
    QByteArray bytes = readBytes(path);
    bytes[0] = '\x7f';
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();

    EXPECT_FALSE(open());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(looks, QStringList{"warning: 确定"});
    EXPECT_TRUE(boxes.texts()[0].contains(path)) << boxes.texts()[0].toStdString();
    EXPECT_EQ(window->table()->rowCount(), 0);
    EXPECT_EQ(overlayLeaves(), std::make_pair(3u, 3u));
    std::vector<SdiffData> none;
    window->DeleteItems(item, none);
    window->clear();
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(readBytes(path), bytes);
}

// A list that cannot be written: said in a box; save keeps the change and
// its steps, so that nothing is lost.
TEST_F(TableTest, UnwritableListKeepsTheChange)
{
    ASSERT_TRUE(open());
    selectRows({0});
    runMenu("删除");
    boxes.clear();
    looks.clear();
    ASSERT_TRUE(QDir(dir).removeRecursively());
    ASSERT_TRUE(QFile(dir).open(QIODevice::WriteOnly));  // a file where the folder was
    window->save();
    EXPECT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(looks, QStringList{"warning: 确定"});
    EXPECT_TRUE(window->curdiffdata.bchange);
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(rowIds(), (std::vector<int>{1, 2}));
}

// A show box acts on the selection when its row is selected, else on its
// row alone (which becomes the selection); the scene hears one list.
TEST_F(TableTest, ShowBoxesActOnTheSelection)
{
    ASSERT_TRUE(open());
    std::vector<std::pair<std::vector<int>, int>> heard;
    connections.push_back(QObject::connect(
        window, QOverload<std::vector<SdiffData>&, Ko_StationItem&, int>::of(&AVWindow::msg_MaskDiff),
        [&](std::vector<SdiffData>& patches, Ko_StationItem&, int state) {
            std::vector<int> ids;
            for (const SdiffData& p : patches)
                ids.push_back(p.index);
            heard.push_back({ids, state});
        }));
    QTableWidget* table = window->table();
    selectRows({0, 1, 2});
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    selectRows({0, 1});
    table->item(2, 0)->setCheckState(Qt::Checked);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], std::make_pair(std::vector<int>{0, 1, 2}, 0));
    EXPECT_EQ(heard[1], std::make_pair(std::vector<int>{2}, 1));
    EXPECT_EQ(table->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(table->selectedItems().size(), 6);  // row 2's six cells
    SdiffData p;
    ASSERT_TRUE(window->curdiffdata.diffitem.diff.GetdiffdataByIndex(0, p));
    EXPECT_FALSE(p.shown);
    EXPECT_EQ(stack->count(), 0);  // not an undo step
}

// Inputs no caller should send: an item given twice or null (its row goes
// once), and an overlay without label or extra containers.
TEST_F(TableTest, OddInputsAreHarmless)
{
    ASSERT_TRUE(open());
    QTableWidgetItem* first = window->table()->item(0, 0);
    window->deleteitems({first, nullptr, first});
    EXPECT_EQ(rowIds(), (std::vector<int>{1, 2}));

    SundoDiffdata bare;
    bare.diffgroup = new osg::Group;
    bare.diffgroup->addChild(new osg::Group);
    bare.diffgroup->getChild(0)->asGroup()->addChild(new osg::Node);
    SundoDiffdata copy;
    copy.deepcopy(bare, 0);
    ASSERT_EQ(copy.diffgroup->getNumChildren(), 3u);
    EXPECT_NE(copy.diffgroup, bare.diffgroup);
    EXPECT_EQ(copy.diffgroup->getChild(0)->asGroup()->getChild(0), bare.diffgroup->getChild(0)->asGroup()->getChild(0));
    EXPECT_EQ(copy.diffgroup->getChild(1)->asGroup()->getNumChildren(), 0u);
}

} // namespace
