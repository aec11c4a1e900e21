// The anomaly table's edits: deleting patches and setting their attribute
// text, each one step on the context's undo stack.
#include "patrolcore/AVWindow.h"

#include "AVWindowParts.h"

#include "patrolcore/DIffUndoCommand.h"
#include "patrolcore/InspectionDialogs.h"
#include "patrolcore/InspectionServices.h"

#include <QSet>
#include <QTableWidget>

#include <algorithm>
#include <memory>

namespace {

// The wait cursor on the main widget while an edit runs.
class BusyCursor
{
public:
    explicit BusyCursor(QWidget* widget) : m_widget(widget)
    {
        if (m_widget)
            m_widget->setCursor(Qt::WaitCursor);
    }
    // Runs on each way out of the edit, including the early return when the question is declined.
    // It sets the arrow and does not restore an earlier cursor.
    ~BusyCursor()
    {
        if (m_widget)
            m_widget->setCursor(Qt::ArrowCursor);
    }

private:
    QWidget* m_widget;
};

} // namespace

// The scene holds the group that is displayed, so it is fetched before the "before" copy is taken;
// otherwise undo could bring back an older group. Without a scene the group already held stays.
void AVWindow::refreshGroupFromScene()
{
    if (OsgDataSet* scene = avwindow::Scene())
        curdiffdata.diffgroup = scene->Getdiffgroup(curdiffdata.diffitem);
}

// To be called after the edit, with a copy made before it: the command takes curdiffdata as the
// new state and the argument as the old one.
void AVWindow::recordStep(SundoDiffdata& before, const char* name)
{
    std::string text = name;
    auto step = std::make_unique<DIffUndoCommand>(curdiffdata, before);
    step->SetCommandName(text);
    avwindow::KeepCachedList(curdiffdata.diffitem);
    // release() passes the command to the stack. With no stack the unique_ptr frees it and the
    // edit stands without an undo step.
    if (IPTRLUndoStack* stack = avwindow::UndoStack())
        stack->push(step.release());
    sent_msg_undo(QString::fromStdString(text));
}

void AVWindow::OnDeleteItem()
{
    BusyCursor busy(avwindow::MainWidget());
    if (ptrl::ShowMessageBox(avwindow::MainWidget(), "提示", "是否删除异常信息?", ptrl::Question,
                             ptrl::OkCancelButtons) != 0)
        return;
    refreshGroupFromScene();
    SundoDiffdata before;
    before.deepcopy(curdiffdata, 0);
    std::vector<QTableWidgetItem*> items;
    // The table selects whole rows and reports one item per cell, so 3 selected rows arrive as 18
    // items. Taking column 0 leaves one for each row.
    for (QTableWidgetItem* item : m_table->selectedItems())
        if (item->column() == 0)
            items.push_back(item);
    deleteitems(items);
    recordStep(before, "删除异常");
}

// Works on column 0 items and records no step itself; the caller takes the copy before and calls
// recordStep() after.
void AVWindow::deleteitems(std::vector<QTableWidgetItem*> items)
{
    Ko_DiffData& diff = curdiffdata.diffitem.diff;
    std::vector<SdiffData> deleted;
    QSet<QTableWidgetItem*> seen;  // a row is removed once: its items are gone then
    for (QTableWidgetItem* item : items) {
        // The test against seen must come before the item is used, since a pointer given twice
        // refers to an item already deleted with its row.
        if (!item || seen.contains(item) || item->tableWidget() != m_table)
            continue;
        seen.insert(item);
        // Read before removeRow(), which deletes the item. The row number is asked for at the
        // moment of removal, as earlier removals have moved the rows below them up.
        const int index = item->data(Qt::DisplayRole).toInt();
        m_rows.remove(index);
        m_table->removeRow(item->row());
        SdiffData copy;
        if (diff.GetdiffdataByIndex(index, copy)) {
            copy.valid = false;
            deleted.push_back(copy);
            // The patch is marked and not erased, so the other entries of the list keep their
            // places. The copy sent with the signal carries the same mark.
            diff.GetdiffdataByIndex(index).valid = false;
            curdiffdata.bchange = true;
        }
    }
    emit msg_DeleteDiff(deleted, curdiffdata.diffitem);
}

// Deletes patches named by another window, without a question, and only if they belong to the
// observation in the table. The valid flag of the caller's patches is cleared too.
void AVWindow::DeleteItems(Ko_StationItem& item, std::vector<SdiffData>& patches)
{
    Ko_DiffData& diff = curdiffdata.diffitem.diff;
    if (item.id != curdiffdata.diffitem.id || diff.diffdatas.empty())
        return;
    refreshGroupFromScene();
    SundoDiffdata before;
    before.deepcopy(curdiffdata, 0);
    std::vector<SdiffData> deleted;
    for (SdiffData& given : patches) {
        // The lookup compares whole patches with ==, so a matching index alone is not relied on.
        auto listed = std::find(diff.diffdatas.begin(), diff.diffdatas.end(), given);
        if (listed == diff.diffdatas.end())
            continue;
        // take() also removes the map entry and gives null when there is none, so a patch listed
        // twice does not remove a second row.
        if (QTableWidgetItem* row = m_rows.take(given.index))
            m_table->removeRow(row->row());
        given.valid = false;
        // A patch already deleted is not reported again and does not count as a change.
        if (listed->valid) {
            SdiffData copy = *listed;
            copy.valid = false;
            deleted.push_back(copy);
            listed->valid = false;
            curdiffdata.bchange = true;
        }
    }
    emit msg_DeleteDiff(deleted, curdiffdata.diffitem);
    recordStep(before, "删除异常");
}

void AVWindow::edititem(QTableWidgetItem* item)
{
    if (!item)
        return;
    const int index = indexOfRow(item->row());
    SdiffData edited;
    // The patch is read in full before its text is replaced, so the values beside the attribute go
    // back with it. An index that is not in the list changes nothing.
    if (!curdiffdata.diffitem.diff.GetdiffdataByIndex(index, edited))
        return;
    edited.attri = item->text().toStdString();
    curdiffdata.diffitem.diff.SetdiffdataByIndex(index, edited);
    curdiffdata.bchange = true;
    avwindow::KeepCachedList(curdiffdata.diffitem);
}

void AVWindow::Fun_SetAtri(QString text)
{
    SundoDiffdata before;
    before.deepcopy(curdiffdata, 0);
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (selected.isEmpty())
        return;
    // Each setText() in column 5 would otherwise run OnChangeItem and push its own step. Setting
    // three rows is meant to be undone by one step.
    connectChanges(false);
    Ko_DiffData& diff = curdiffdata.diffitem.diff;
    // One patch with nothing but the text filled in serves for the whole selection; the index
    // passed along says which entry is meant.
    SdiffData edited;
    edited.attri = text.toStdString();
    for (QTableWidgetItem* item : selected) {
        if (item->column() != 0)
            continue;
        if (QTableWidgetItem* cell = m_table->item(item->row(), 5))
            cell->setText(text);
        if (diff.SetdiffdataByIndex(item->data(Qt::DisplayRole).toInt(), edited))
            curdiffdata.bchange = true;
    }
    connectChanges(true);
    recordStep(before, "属性编辑");
}

// The counterpart of Fun_SetAtri() for patches from another window: they bring their own texts,
// and the table follows instead of supplying the selection.
void AVWindow::SetItemAtrii(Ko_StationItem& item, std::vector<SdiffData>& patches)
{
    Ko_DiffData& diff = curdiffdata.diffitem.diff;
    if (item.id != curdiffdata.diffitem.id || diff.diffdatas.empty())
        return;
    SundoDiffdata before;
    before.deepcopy(curdiffdata, 0);
    connectChanges(false);
    for (SdiffData& given : patches) {
        if (std::find(diff.diffdatas.begin(), diff.diffdatas.end(), given) == diff.diffdatas.end())
            continue;
        // Null for a patch without a row, such as a deleted one. The list is still written then,
        // and just the cells are passed over.
        QTableWidgetItem* id = m_rows.value(given.index);
        if (id)
            id->setSelected(true);
        if (!diff.SetdiffdataByIndex(given.index, given))
            continue;
        if (id)
            if (QTableWidgetItem* cell = m_table->item(id->row(), 5))
                cell->setText(QString::fromStdString(given.attri));
        curdiffdata.bchange = true;
    }
    connectChanges(true);
    recordStep(before, "属性编辑");
}

void AVWindow::OnSetbuild()
{
    Fun_SetAtri(tr("建构筑物"));
}

void AVWindow::OnSetoccupy()
{
    Fun_SetAtri(tr("重物占压"));
}

void AVWindow::OnSump()
{
    Fun_SetAtri(tr("深挖"));
}

void AVWindow::OnCollapse()
{
    Fun_SetAtri(tr("塌陷"));
}

void AVWindow::OnSetweightthing()
{
    Fun_SetAtri(tr("重物"));
}

void AVWindow::OnSetother()
{
    // A cancelled dialog returns before Fun_SetAtri(), so no step is recorded.
    const ptrl::DiffAttributeResult result = ptrl::RunDiffAttributeDialog();
    if (result.accepted)
        Fun_SetAtri(result.text);
}
