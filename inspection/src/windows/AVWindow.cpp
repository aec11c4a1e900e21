// The anomaly table: construction, opening and showing a state, closing and
// saving. Edits are in AVWindow_edits.cpp, the view's own events (boxes,
// locating, sorting, display style, selection) in AVWindow_view.cpp.
#include "patrolcore/AVWindow.h"

#include "WindowMaker.h"

#include "AVWindowParts.h"

#include "patrolcore/InspectionServices.h"
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/Workers.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>

namespace {

// A window needs a widget application; without one (a headless program
// using the data core) the context gets no anomaly table.
const bool registered = (T3dFactory::RegisterMaker("AVWindow", &ptrl::MakeWindow<AVWindow>), true);

} // namespace

namespace avwindow {

// Null comes back without a context, without a data manager, or when the dataset found is of
// another class, so callers have one pointer to test.
OsgDataSet* Scene()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    IDataManager* data = ctx ? ctx->GetDatasetManager() : nullptr;
    return data ? dynamic_cast<OsgDataSet*>(data->GetDataset(OsgDataSetType)) : nullptr;
}

IPTRLUndoStack* UndoStack()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    return ctx ? ctx->GetUndoStack() : nullptr;
}

QWidget* MainWidget()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    return ctx ? ctx->GetMainWidget() : nullptr;
}

// The long-pipeline window keeps the loaded anomaly lists in the installed
// observation cache (its RemoveCacheData drops one the same way).
void DropCachedObservation(int id)
{
    KoObservationCache::Current()->remove(id);
}

void KeepCachedList(const Ko_StationItem& item)
{
    // The cache entry gets the list alone, not the rest of the item. An empty list is held back,
    // so an observation without patches cannot wipe what the cache has for it.
    if (!item.diff.diffdatas.empty())
        KoObservationCache::Current()->GetCacheData(item.diff, item.id).diffdatas = item.diff.diffdatas;
}

} // namespace avwindow

AVWindow::AVWindow(QWidget* parent) : IDockWindow(parent), m_progress(nullptr)
{
    setWindowTitle(tr("异常列表"));  // the host's 视图 menu entry
    auto* central = new QWidget(this);
    auto* layout = new QGridLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    m_table = new QTableWidget(central);
    layout->addWidget(m_table, 0, 0);
    setWidget(central);

    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    QHeaderView* header = m_table->horizontalHeader();
    header->setDefaultSectionSize(50);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionsClickable(true);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();

    m_menu = new QMenu(m_table);
    m_attributeMenu = m_menu->addMenu(tr("属性设置"));
    connect(m_attributeMenu->addAction(tr("建构筑物")), &QAction::triggered, this, &AVWindow::OnSetbuild);
    connect(m_attributeMenu->addAction(tr("重物占压")), &QAction::triggered, this, &AVWindow::OnSetoccupy);
    connect(m_attributeMenu->addAction(tr("深挖")), &QAction::triggered, this, &AVWindow::OnSump);
    connect(m_attributeMenu->addAction(tr("塌陷")), &QAction::triggered, this, &AVWindow::OnCollapse);
    connect(m_attributeMenu->addAction(tr("自定义")), &QAction::triggered, this, &AVWindow::OnSetother);
    m_deleteAction = m_menu->addAction(tr("删除"));
    connect(m_deleteAction, &QAction::triggered, this, &AVWindow::OnDeleteItem);

    connectChanges(true);
    connect(m_table, &QTableWidget::itemPressed, this, &AVWindow::selectStation);
    connect(m_table, &QTableWidget::itemDoubleClicked, this, &AVWindow::OnSetLocation);
    connect(header, &QHeaderView::sectionClicked, this, &AVWindow::OnASort);
    connect(header, &QHeaderView::sectionDoubleClicked, this, &AVWindow::OnZSort);
}

AVWindow::~AVWindow() = default;

// itemChanged fires for writes by the program as well as for the user's, so code that fills or
// rewrites cells switches it off first and on again afterwards. Qt::UniqueConnection keeps a
// repeated connectChanges(true) from running OnChangeItem twice for one change. The pairs do not
// nest: an inner true ends the outer quiet stretch.
void AVWindow::connectChanges(bool on)
{
    if (on)
        connect(m_table, &QTableWidget::itemChanged, this, &AVWindow::OnChangeItem, Qt::UniqueConnection);
    else
        disconnect(m_table, &QTableWidget::itemChanged, this, &AVWindow::OnChangeItem);
}

// Expects the row to exist and the change signal to be off, because setting the items and the box
// would otherwise run OnChangeItem for a patch that nobody edited.
void AVWindow::fillRow(int row, const SdiffData& patch)
{
    auto cell = [&](int column, const QVariant& value) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignJustify);
        // The value goes in as a QVariant rather than as text, so numeric columns sort by number:
        // 9 comes before 10, where as strings "10" would come first.
        item->setData(Qt::DisplayRole, value);
        // From here the table owns the item and deletes it with its row.
        m_table->setItem(row, column, item);
        return item;
    };
    QTableWidgetItem* id = cell(0, patch.index);
    id->setCheckState(patch.shown ? Qt::Checked : Qt::Unchecked);
    // Maps the patch index to its item in column 0 and not to a row number. Sorting and removing
    // rows shift the numbers, while the item can still be asked for its present row().
    m_rows.insert(patch.index, id);
    cell(1, patch.area);
    cell(2, patch.meandz);
    cell(3, patch.maxdz);
    cell(4, patch.bufferdis);
    cell(5, QString::fromStdString(patch.attri));
}

// The patch index is read back from column 0, since after sorting the row number says nothing
// about the place in the list. A row without an item gives -1.
int AVWindow::indexOfRow(int row) const
{
    QTableWidgetItem* id = m_table->item(row, 0);
    return id ? id->data(Qt::DisplayRole).toInt() : -1;
}

// The items die with their rows, so m_rows has to be emptied in the same step or it would keep
// dangling pointers.
void AVWindow::emptyTable()
{
    m_table->setRowCount(0);
    m_table->clearContents();
    m_rows.clear();
}

// The caller puts the observation into curdiffdata.diffitem beforehand. A list file that does not
// exist is no error and the opening goes on. False means either an unreadable file or a list
// without patches.
bool AVWindow::AddData()
{
    Ko_StationItem& item = curdiffdata.diffitem;
    if (!item.readclassfi() && QFileInfo::exists(QString::fromStdString(item.diff.classdiffpath))) {
        // A list that is there but does not fit its own counts: say so and
        // open nothing, so that no later save can replace it.
        Warnings(tr("异常信息文件无法读取：") + QString::fromStdString(item.diff.classdiffpath));
        curdiffdata.reset();
        m_editing = nullptr;
        emptyTable();
        return false;
    }
    if (OsgDataSet* scene = avwindow::Scene())
        curdiffdata.diffgroup = scene->Getdiffgroup(item);
    // This copy is the state as opened. clear() gives its group back to the scene when the edits
    // are not kept.
    srcdiffdata.deepcopy(curdiffdata, 0);
    return UpdataWnd(curdiffdata);
}

// Serves both opening and the undo steps, which hand in the state to show. AddData() passes
// curdiffdata itself, so deepcopy() must cope with source and target being one object.
bool AVWindow::UpdataWnd(SundoDiffdata& state)
{
    // The item being edited is deleted with the rows below, so the pointer is dropped before that.
    m_editing = nullptr;
    curdiffdata.deepcopy(state, 0);
    avwindow::KeepCachedList(curdiffdata.diffitem);  // an undone or redone step
    if (curdiffdata.diffgroup.valid())
        if (OsgDataSet* scene = avwindow::Scene())
            scene->Setdiffgroup(curdiffdata.diffitem, curdiffdata.diffgroup);
    // Emptied before the test for patches, so that a state with no patches leaves no rows of the
    // previous one behind.
    emptyTable();
    const Ko_DiffData& diff = curdiffdata.diffitem.diff;
    if (diff.diffdatas.empty())
        return false;

    connectChanges(false);
    m_table->setColumnCount(6);
    // Deleted patches stay in the list with valid false and get no row. The count has to agree
    // with the loop below: 5 patches with 2 of them deleted fill rows 0 to 2.
    m_table->setRowCount(diff.GetVaile_diffdata_count());
    m_table->setHorizontalHeaderLabels({tr("异常信息ID"), tr("面积"), tr("平均高差"), tr("最大高差"),
                                        tr("离管线距离"), tr("属性")});
    int row = 0;
    for (const SdiffData& patch : diff.diffdatas)
        if (patch.valid)
            fillRow(row++, patch);
    connectChanges(true);
    return true;
}

// Leaves bchange alone in both cases; the callers decide what a failed save means for the edits.
bool AVWindow::saveList()
{
    Ko_DiffData& diff = curdiffdata.diffitem.diff;
    if (diff.Saveclassfi())
        return true;
    Warnings(tr("异常信息保存失败：") + QString::fromStdString(diff.classdiffpath));
    return false;
}

void AVWindow::forgetState()
{
    // The steps hold states of the observation being closed. Undoing one later would bring its
    // patches back into the table.
    if (IPTRLUndoStack* stack = avwindow::UndoStack())
        stack->clear();
    emit msg_undo(QString());
    emit msg_redo(QString());
    curdiffdata.reset();
    srcdiffdata.reset();
    m_editing = nullptr;
    emptyTable();
}

// Asks only when there are unsaved edits. A save that fails here warns and the list is closed all
// the same, whereas save() stops and keeps the edits. The scene must be put back before
// forgetState() resets srcdiffdata.
void AVWindow::clear()
{
    if (curdiffdata.bchange) {
        const int answer = ptrl::ShowMessageBox(this, "提示", "是否保存异常信息?", ptrl::Question,
                                                ptrl::OkCancelButtons);
        // Not saved (declined or failed): the scene shows the list as opened.
        if (!(answer == 0 && saveList()) && srcdiffdata.diffgroup.valid())
            if (OsgDataSet* scene = avwindow::Scene())
                scene->Setdiffgroup(srcdiffdata.diffitem, srcdiffdata.diffgroup);
        // The edits were copied into the cache while they were made. Dropping the entry keeps the
        // cache's readers from seeing edits that were declined.
        avwindow::DropCachedObservation(curdiffdata.diffitem.id);
        curdiffdata.bchange = false;
    }
    forgetState();
}

// Closes without a question: unsaved edits are neither written nor taken back in the scene.
void AVWindow::clearall()
{
    forgetState();
}

void AVWindow::save()
{
    if (curdiffdata.bchange) {
        if (!saveList())
            return;  // still changed, the steps kept: nothing is lost
        avwindow::DropCachedObservation(curdiffdata.diffitem.id);
        curdiffdata.bchange = false;
    }
    if (IPTRLUndoStack* stack = avwindow::UndoStack())
        stack->clear();
    emit msg_undo(QString());
    emit msg_redo(QString());
    // The saved state becomes the new starting point, so a later clear() returns the scene to this
    // save and not to the first opening.
    srcdiffdata.deepcopy(curdiffdata, 0);
    m_editing = nullptr;
}

void AVWindow::Dlgupdate()
{
    if (m_worker)
        m_progress.SetProgressValue(m_worker->m_progress);
}

void AVWindow::Warnings(QString text)
{
    ptrl::ShowMessageBox(avwindow::MainWidget(), "提示", text.toStdString(), ptrl::Warning, ptrl::OkButton);
}

QDate AVWindow::From_KoTime(Ko_Time time)
{
    return QDate(time.year, time.month, time.day);
}

// Qt gives 0 for the parts of an invalid date. A Ko_Time of 2023-2-30 therefore becomes an invalid
// QDate above and comes back from here as 0, 0, 0.
Ko_Time AVWindow::From_QData(QDate date)
{
    Ko_Time time;
    time.year = date.year();
    time.month = date.month();
    time.day = date.day();
    return time;
}
