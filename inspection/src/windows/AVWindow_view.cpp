// The anomaly table's own events: show boxes, the cell editor, locating a
// patch, sorting, the display style and selecting by a scene coordinate.
#include "patrolcore/AVWindow.h"
#include "patrolcore/KoImageWindow.h"

#include "AVWindowParts.h"

#include "patrolcore/IPTRLContext.h"
#include "patrolcore/ParaSet.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QTableWidget>

#include <cmath>

namespace avwindow {

// The image window is not part of this library's window set yet; the zoom
// view opens once it is (KoImageWindow::CreatZoomItem on the context's
// image window).
void OpenZoomView(Ko_StationItem& item, SdiffData& patch)
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    auto* images = ctx ? dynamic_cast<KoImageWindow*>(ctx->GetImageWindow()) : nullptr;
    if (!images)
        return;
    images->CreatZoomItem(item, patch);
    // The zoom views are for the person: a hidden or covered window shows.
    images->show();
    images->raise();
}

} // namespace avwindow

// A persistent editor stays open until it is closed by hand, so a press, a double click or Enter
// comes through here first. Without an open editor it does nothing.
void AVWindow::closeEditor()
{
    if (m_editing)
        m_table->closePersistentEditor(m_editing);
    m_editing = nullptr;
}

// Two columns matter: 5 is a typed attribute and becomes an undo step, 0 is a show box and is
// passed on to the scene. Showing and hiding sets no bchange and records no step.
void AVWindow::OnChangeItem(QTableWidgetItem* changed)
{
    if (!changed)
        return;
    if (changed->column() == 5) {
        SundoDiffdata before;
        // The cell already has the new text, but the list still has the old one until edititem()
        // runs, so the copy must be taken here.
        before.deepcopy(curdiffdata, 0);
        edititem(changed);
        recordStep(before, "属性编辑");
        return;
    }
    if (changed->column() != 0)
        return;
    QWidget* main = avwindow::MainWidget();
    if (main)
        main->setCursor(Qt::WaitCursor);
    // Ticking the other selected rows below would call this method again for each of them.
    connectChanges(false);
    QList<QTableWidgetItem*> working = m_table->selectedItems();
    // A box inside the selection acts on the whole selection, one outside it on its own row. With
    // rows 2 to 4 selected, unticking 3 hides all three, while unticking 7 hides 7 alone and makes
    // it the selection.
    if (!working.contains(changed)) {
        m_table->clearSelection();
        m_table->setCurrentItem(changed);
        working = {changed};
    }
    Ko_DiffData& diff = curdiffdata.diffitem.diff;
    std::vector<SdiffData> patches;
    int state = -1;
    for (QTableWidgetItem* item : working) {
        if (item->column() != 0)
            continue;
        item->setCheckState(changed->checkState());
        const int index = item->data(Qt::DisplayRole).toInt();
        SdiffData patch;
        if (!diff.GetdiffdataByIndex(index, patch))
            continue;
        const bool shown = item->checkState() == Qt::Checked;
        diff.GetdiffdataByIndex(index).shown = shown;
        patch.shown = shown;
        patches.push_back(patch);
        // The rows were just given the same tick, so one state fits the whole signal. It stays -1
        // if none of them was found in the list.
        state = shown ? 1 : 0;
    }
    emit msg_MaskDiff(patches, curdiffdata.diffitem, state);
    connectChanges(true);
    if (main)
        main->setCursor(Qt::ArrowCursor);
}

void AVWindow::selectStation(QTableWidgetItem*)
{
    closeEditor();
    // mouseButtons() is the set of buttons held down, so the menu opens only when the right one is
    // held alone.
    if (QApplication::mouseButtons() == Qt::RightButton)
        m_menu->exec(QCursor::pos());
}

// A patch whose box is not ticked is not located, since it is hidden in the scene. Otherwise the
// signal goes out first and then the zoom view opens.
void AVWindow::locateRow(int row)
{
    QTableWidgetItem* id = m_table->item(row, 0);
    if (!id || id->checkState() != Qt::Checked)
        return;
    const int index = id->data(Qt::DisplayRole).toInt();
    if (index < 0)
        return;
    SdiffData patch;
    if (!curdiffdata.diffitem.diff.GetdiffdataByIndex(index, patch))
        return;
    emit msg_DiffLocation(patch, curdiffdata.diffitem);
    LocationDiff(curdiffdata.diffitem, patch);
}

void AVWindow::OnSetLocation(QTableWidgetItem* item)
{
    if (!item)
        return;
    closeEditor();
    if (item->column() == 5) {
        // The table has no edit triggers, so the editor is opened explicitly. m_editing remembers
        // it because closeEditor() needs the same item again.
        m_table->openPersistentEditor(item);
        m_editing = item;
    } else if (item->column() >= 1 && item->column() <= 4) {
        locateRow(item->row());
    }
}

// With an editor open, Enter just closes it, and it takes another Enter to locate the current row.
void AVWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Enter && event->key() != Qt::Key_Return)
        return;
    if (m_editing) {
        closeEditor();
        return;
    }
    if (QTableWidgetItem* current = m_table->currentItem())
        locateRow(current->row());
}

void AVWindow::LocationDiff(Ko_StationItem& item, SdiffData& patch)
{
    avwindow::OpenZoomView(item, patch);
}

// Column 0 carries the boxes and is left out. Sorting moves the items along with their rows, so
// the pointers in m_rows stay right.
void AVWindow::OnASort(int column)
{
    if (column != 0)
        m_table->sortItems(column, Qt::AscendingOrder);
}

// The first click of the double click has already run OnASort(); this reverses the order.
void AVWindow::OnZSort(int column)
{
    if (column != 0)
        m_table->sortItems(column, Qt::DescendingOrder);
}

// Style 0 shows the patches within the buffer distance and hides the rest, 1 shows them all, 2
// hides them all. For the observation in the table, flags and boxes are changed and only patches
// that switch are reported. For another one, its valid patches are reported in full and their
// shown flags are left as they are.
void AVWindow::MaskBufferItems(Ko_StationItem& item, int style, int& progress)
{
    const ParaSet* para = ParaSet::Current();
    const float buffer = para ? float(para->para.bufferValue) : 100.0f;
    std::vector<SdiffData> show, hide;
    // Counts the patches before j, so 4 patches give 0, 25, 50 and 75, and 100 is not reached
    // here. It is called inside the loops only, where n is at least 1.
    auto percent = [](size_t j, size_t n) { return int(double(j) / double(n) * 100); };

    if (item.id == curdiffdata.diffitem.id) {
        connectChanges(false);
        std::vector<SdiffData>& patches = curdiffdata.diffitem.diff.diffdatas;
        for (size_t j = 0; j < patches.size(); ++j) {
            progress = percent(j, patches.size());
            SdiffData& p = patches[j];
            QTableWidgetItem* box = m_rows.value(p.index);
            if (!p.valid || !box)
                continue;
            // The limit itself counts as inside: with a buffer of 100, a distance of 100 is in and
            // 100.5 is out.
            p.inbuffer = !(p.bufferdis > buffer);
            bool showIt = false, hideIt = false;
            if (style == 0) {
                showIt = p.inbuffer && !p.shown;
                hideIt = !p.inbuffer && p.shown;
            } else if (style == 1) {
                showIt = !p.shown;
            } else if (style == 2) {
                hideIt = p.shown;
            }
            if (showIt || hideIt) {
                // Exactly one of the two flags is set here, so showIt alone gives the new state.
                p.shown = showIt;
                box->setCheckState(showIt ? Qt::Checked : Qt::Unchecked);
                (showIt ? show : hide).push_back(p);
            }
        }
        emit msg_MaskDiff(show, curdiffdata.diffitem, 1);
        emit msg_MaskDiff(hide, curdiffdata.diffitem, 0);
        connectChanges(true);
        return;
    }

    item.readclassfi();
    std::vector<SdiffData>& patches = item.diff.diffdatas;
    for (size_t j = 0; j < patches.size(); ++j) {
        progress = percent(j, patches.size());
        SdiffData& p = patches[j];
        if (!p.valid)
            continue;
        p.inbuffer = !(p.bufferdis > buffer);
        if (style == 1 || (style == 0 && p.inbuffer))
            show.push_back(p);
        else if (style == 2 || (style == 0 && !p.inbuffer))
            hide.push_back(p);
    }
    emit msg_MaskDiff(show, item, 1);
    emit msg_MaskDiff(hide, item, 0);
}

// Picks the shown patch whose centre is nearest to the point, in the plane. With distances 5, 3
// and 3 the second wins, as a tie does not replace the earlier one. The row is added to the
// selection and the previous selection is kept.
void AVWindow::SetSelectedbycoor(Ko_StationItem& item, double x, double y)
{
    const std::vector<SdiffData>& patches = curdiffdata.diffitem.diff.diffdatas;
    if (item.id == curdiffdata.diffitem.id && !patches.empty()) {
        double best = 9999999.99;
        const SdiffData* nearest = nullptr;
        for (const SdiffData& p : patches) {
            if (!p.valid || !p.shown)
                continue;
            const double d = std::hypot(p.center[0] - x, p.center[1] - y);
            if (d < best) {
                best = d;
                nearest = &p;
            }
        }
        if (nearest)
            if (QTableWidgetItem* id = m_rows.value(nearest->index))
                id->setSelected(true);
    }
    repaint();
}
