// The observation layers of the trees: finding observations from items,
// the anomaly table actions, the observation caches, and computing
// anomalies behind the progress dialog.
#include "patrolcore/KoTreeWindow.h"

#include "AnomalyTable.h"
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionDialogs.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/RunWorker.h"
#include "patrolcore/Workers.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
// Links dated observations to their tree items and computes their differences.
// GetObservationFromTree leads from an observation item to its record, layerItem from a record
// back to a layer item. The compute actions share one course: ask before stored results are
// replaced, close the checked diff layers, run the worker, then read the observations again and
// show their layers. Fun_ComputDiff makes the checks for two of them and tells whether the refresh
// may follow. The anomaly table shows one observation at a time, and the table actions compare its
// id with that of the current layer.
QWidget* mainWidget()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    return ctx ? ctx->GetMainWidget() : nullptr;
}
// A stored difference path is the mark of a computed result.
bool hasResults(const Ko_StationItem& obs)
{
    return !obs.diff.diffpath.empty();
}
} // namespace

// The item must be the observation itself, of kind 7 and directly under a station, so callers that
// hold a layer pass its parent; null gives false. The record is found by the station's id and the
// date in column 1, so changing that cell changes which record the item stands for.
bool KoTreeWindow::GetObservationFromTree(QTreeWidgetItem* item, Ko_StationItem& obs)
{
    if (!item || item->type() != 7 || !item->parent() || item->parent()->type() != m_traits.stationKind)
        return false;
    Ko_StationBase station;
    if (!readItemNode(item->parent(), station))
        return false;
    return GetItemByDate(From_QData(item->data(1, Qt::DisplayRole).toDate()), station.id, obs, 7);
}

// Asks the database, not the tree, so it also finds a station that has no item. False means no
// connection or no such row.
bool KoTreeWindow::stationOf(const Ko_StationItem& obs, Ko_StationBase& station)
{
    if (!connected())
        return false;
    return m_dataSet->QueryNode("where id=" + IntToString(obs.fid), m_traits.stationKind, station);
}

QTreeWidgetItem* KoTreeWindow::layerItem(const Ko_StationItem& obs, int layerKind)
{
    Ko_StationBase station;
    if (!stationOf(obs, station))
        return nullptr;
    // Every item of that name: the index keeps one, the station may be another.
    const QList<QTreeWidgetItem*> found =
        m_tree->findItems(QString::fromStdString(station.name), Qt::MatchExactly | Qt::MatchRecursive, 0);
    for (QTreeWidgetItem* s : found) {
        // An item with a stored id must carry the station's own, while one without an id passes on
        // its name. For fid 8 and two stations named A with ids 3 and 8, the first is skipped.
        if (s->type() != m_traits.stationKind || (storedId(s) >= 0 && storedId(s) != station.id))
            continue;
        for (int i = 0; i < s->childCount(); ++i) {
            QTreeWidgetItem* o = s->child(i);
            if (o->type() != 7 || From_QData(o->data(1, Qt::DisplayRole).toDate()) != obs.obdata)
                continue;
            for (int j = 0; j < o->childCount(); ++j)
                if (o->child(j)->type() == layerKind)
                    return o->child(j);
        }
    }
    return nullptr;
}

bool KoTreeWindow::IsDiffChecked(Ko_StationItem obs)
{
    QTreeWidgetItem* l = layerItem(obs, KindDiff);
    return l && l->checkState(0) == Qt::Checked;
}

bool KoTreeWindow::IsDsmChecked(Ko_StationItem obs)
{
    QTreeWidgetItem* l = layerItem(obs, KindDom);
    return l && l->checkState(0) == Qt::Checked;
}

bool KoTreeWindow::SetcurrentdiffSelected(Ko_StationItem& obs)
{
    QTreeWidgetItem* l = layerItem(obs, KindDiff);
    if (!l || l->checkState(0) != Qt::Checked)
        return false;
    // Selecting the layer does not necessarily deselect the previous item, so that is done by
    // hand. m_currentItem then moves to the layer, because the table actions work on that member.
    if (m_currentItem)
        m_currentItem->setSelected(false);
    l->setSelected(true);
    m_currentItem = l;
    return true;
}

// Narrows GetCurrentShowItems to observations whose DOM layer is checked. One that is shown only
// through its DSM or diff layer is left out.
std::vector<Ko_StationItem> KoTreeWindow::GetSelectedStationItem()
{
    std::vector<Ko_StationItem> out;
    for (QTreeWidgetItem* obsItem : GetCurrentShowItems()) {
        for (int j = 0; j < obsItem->childCount(); ++j) {
            QTreeWidgetItem* c = obsItem->child(j);
            if (c->type() != KindDom)
                continue;
            Ko_StationItem obs;
            if (c->checkState(0) == Qt::Checked && GetObservationFromTree(obsItem, obs))
                out.push_back(obs);
            // The first DOM child settles the matter, checked or not.
            break;
        }
    }
    return out;
}

// Returns the observation items, not their layers, in tree order. The pointers belong to the tree
// and end with their items.
std::vector<QTreeWidgetItem*> KoTreeWindow::GetCurrentShowItems()
{
    std::vector<QTreeWidgetItem*> out;
    QTreeWidgetItemIterator it(m_tree);
    for (; *it; ++it) {
        QTreeWidgetItem* s = *it;
        if (s->type() != m_traits.stationKind)
            continue;
        for (int i = 0; i < s->childCount(); ++i) {
            QTreeWidgetItem* o = s->child(i);
            if (o->type() != 7)
                continue;
            for (int j = 0; j < o->childCount(); ++j) {
                if (o->child(j)->type() != KindRawImages && o->child(j)->checkState(0) != Qt::Unchecked) {
                    out.push_back(o);
                    // One shown layer is enough. Without this break an observation with DOM and
                    // diff both checked would be listed twice, and PickCurrentShowItemsDiff would
                    // hand it to the worker twice.
                    break;
                }
            }
        }
    }
    return out;
}

// Looks at direct children only. A cell that holds no date reads as an invalid QDate, and two
// invalid dates compare equal.
bool KoTreeWindow::contain(QTreeWidgetItem* item, int column, QDate date)
{
    if (!item)
        return false;
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->data(column, Qt::DisplayRole).toDate() == date)
            return true;
    return false;
}

// The first data stored under an id stays: a later call with the same id ignores its data argument
// and returns the old entry. To replace it, call RemoveCacheData first. The reference points into
// the cache and must not be used after its entry is removed.
Ko_DomData& KoTreeWindow::GetCacheData(Ko_DomData data, int id)
{
    auto it = m_domCache.find(id);
    if (it == m_domCache.end())
        it = m_domCache.insert(id, data);
    return *it;
}

// Same rule as the DOM overload, in a map of its own, so one id can have an entry in both.
// RemoveCacheData clears the two together.
Ko_DiffData& KoTreeWindow::GetCacheData(Ko_DiffData data, int id)
{
    auto it = m_diffCache.find(id);
    if (it == m_diffCache.end())
        it = m_diffCache.insert(id, data);
    return *it;
}

void KoTreeWindow::RemoveCacheData(int id)
{
    m_domCache.remove(id);
    m_diffCache.remove(id);
}

void KoTreeWindow::ClearCacheData()
{
    m_domCache.clear();
    m_diffCache.clear();
}

void KoTreeWindow::OnDeletediff(Ko_StationItem& obs, std::string layer, int mode)
{
    if (layer != "diff" && layer != "all")
        return;
    ptrl::AnomalyTable& table = ptrl::anomalyTable();
    // The test for 0 or more keeps a negative id from matching a shownId that is negative as well.
    if (table.shownId() == obs.id && obs.id >= 0)
        table.clear(mode == 1);
    // The cached data goes in mode 1 whether or not the table was showing this observation.
    if (mode == 1)
        RemoveCacheData(obs.id);
}

void KoTreeWindow::OnOpenDiffview()
{
    Ko_StationItem obs;
    if (!m_currentItem || m_currentItem->type() != KindDiff || m_currentItem->checkState(0) != Qt::Checked) {
        showError(QStringLiteral("请先勾选异常信息！"));
        return;
    }
    // For the observation already in the table nothing is reloaded. For another one the old
    // content is cleared before the new is shown.
    if (GetObservationFromTree(m_currentItem->parent(), obs) && ptrl::anomalyTable().shownId() != obs.id) {
        ptrl::anomalyTable().clear(false);
        ptrl::anomalyTable().show(obs);
    }
}

void KoTreeWindow::OnCloseDiffview()
{
    Ko_StationItem obs;
    // The order of the tests matters: GetObservationFromTree fills obs, and only then can its id
    // be compared with the table's.
    if (m_currentItem && m_currentItem->type() == KindDiff && m_currentItem->checkState(0) == Qt::Checked &&
        GetObservationFromTree(m_currentItem->parent(), obs) && ptrl::anomalyTable().shownId() == obs.id)
        ptrl::anomalyTable().clear(false);
}

void KoTreeWindow::OnSaveDiff()
{
    Ko_StationItem obs;
    // Saves only when the table belongs to the current layer; otherwise the action on one
    // observation would save the rows of another.
    if (m_currentItem && m_currentItem->type() == KindDiff && m_currentItem->checkState(0) == Qt::Checked &&
        GetObservationFromTree(m_currentItem->parent(), obs) && ptrl::anomalyTable().shownId() == obs.id)
        ptrl::anomalyTable().save();
}

void KoTreeWindow::OnCheckDiffTime()
{
    Ko_StationItem obs;
    if (m_currentItem && m_currentItem->type() == KindDiff && GetObservationFromTree(m_currentItem->parent(), obs))
        ptrl::ShowMessageBox(mainWidget(), "对应测站", obs.comparedata.ToQString(), ptrl::Information,
                             ptrl::OkButton);
}

void KoTreeWindow::OnOpenpath()
{
    if (!m_currentItem)
        return;
    const QFileInfo file(m_currentItem->text(1));
    if (!file.exists()) {
        showError(QStringLiteral("文件不存在！"));
        return;
    }
    // absolutePath leaves out the file name, so for /data/a/dom.tif the folder /data/a is opened.
    QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

void KoTreeWindow::OnGetEoInfo()
{
    Ko_StationItem obs;
    if (!GetObservationFromTree(m_currentItem, obs))
        return;
    // The worker gets a pointer into the local obs, and the dialog reads the result on the next
    // line. This relies on runWorker returning only after the worker is done.
    runWorker(std::make_unique<ReadEo_Thread>(obs.eo.path, &obs.eo), QStringLiteral("正在读取eo信息"));
    ptrl::ShowEoInfoDialog(obs.eo.images);
}

// ---- computing ----

void KoTreeWindow::runWorker(std::unique_ptr<BasicThread> worker, const QString& text)
{
    // Callers refresh layers or read results straight after this call, so it has to block until
    // the worker has finished. Ownership of the worker passes on here.
    ptrl::RunWorker(this, m_progressDlg, text, std::move(worker), m_worker);
}

// Sends the close signal but leaves the box checked. That is how refreshDiffLayers later knows to
// show the layer again by a direct signal. A null item is accepted and does nothing.
void KoTreeWindow::closeDiffLayers(QTreeWidgetItem* obsItem)
{
    Ko_StationItem obs;
    for (int i = 0; obsItem && i < obsItem->childCount(); ++i) {
        QTreeWidgetItem* c = obsItem->child(i);
        if (c->type() == KindDiff && c->checkState(0) == Qt::Checked && GetObservationFromTree(obsItem, obs))
            emit msg_CloseStationItem(obs, "diff", 1);
    }
}

void KoTreeWindow::refreshDiffLayers(QTreeWidgetItem* obsItem)
{
    Ko_StationItem obs;
    // The record is read again because the worker's result is not handed back; the new path comes
    // from this lookup.
    if (!GetObservationFromTree(obsItem, obs))
        return;
    // An observation without a result (the first of its station) keeps its
    // layer as it was: there is nothing to show.
    if (obs.diff.diffpath.empty())
        return;
    for (int i = 0; i < obsItem->childCount(); ++i) {
        QTreeWidgetItem* c = obsItem->child(i);
        if (c->type() != KindDiff)
            continue;
        // This write emits itemChanged for column 1, which ChangeStationStates ignores because it
        // acts on column 0 only.
        c->setData(1, Qt::DisplayRole, QString::fromStdString(obs.diff.diffpath));
        // Setting a checked box to checked again changes nothing and emits no itemChanged, so the
        // show signal has to be sent from here.
        if (c->checkState(0) == Qt::Checked)
            emit msg_ShowStationItem(obs, "diff");
        else
            c->setCheckState(0, Qt::Checked);  // the check handler shows it
    }
}

void KoTreeWindow::OnPickDiffbySort()
{
    QTreeWidgetItem* stationItem = m_currentItem;
    Ko_StationBase station;
    if (!stationItem || !readItemNode(stationItem, station))
        return;
    if (station.projection.empty()) {
        ptrl::ShowMessageBox(mainWidget(), "提示", "请设置投影信息！", ptrl::Question, ptrl::OkButton);
        return;
    }
    std::vector<Ko_StationItem> items;
    const bool read = station.GetItems(items);
    // With 0 or 1 observations there is no pair to compare, and the action ends without a message.
    if (read && items.size() < 2)
        return;
    std::vector<std::string> models;
    for (const Ko_StationItem& obs : items)
        models.push_back(obs.dsm.path);
    if (!filesExist(models))
        return;
    const bool any = read && std::any_of(items.begin(), items.end(), hasResults);
    // An answer of 0 means go ahead. The layers are closed only after this question, so refusing
    // leaves both the stored results and the display as they were.
    if (any && ask(QStringLiteral("异常信息已存在，是否重新计算?")) != 0)
        return;
    for (int i = 0; i < stationItem->childCount(); ++i)
        if (stationItem->child(i)->type() == 7)
            closeDiffLayers(stationItem->child(i));
    runWorker(sortWorker(station), QStringLiteral("正在计算差值"));
    for (int i = 0; i < stationItem->childCount(); ++i)
        if (stationItem->child(i)->type() == 7)
            refreshDiffLayers(stationItem->child(i));
}

void KoTreeWindow::OnPickDiffbyItem()
{
    QTreeWidgetItem* obsItem = m_currentItem;
    Ko_StationItem obs;
    if (!GetObservationFromTree(obsItem, obs))
        return;
    if (hasResults(obs) && ask(QStringLiteral("异常信息已存在，是否重新计算?")) != 0)
        return;
    closeDiffLayers(obsItem);
    const ptrl::CompareDialogResult chosen = ptrl::RunCompareDialog(
        nullptr, m_traits.stationKind, obs.fid, QString::fromStdString(obs.obdata.ToString()));
    if (!chosen.accepted)
        return;
    Ko_StationItem base;
    if (!GetItemByDate(Ko_Time::FromString(chosen.date.toStdString()), obs.fid, base, 7))
        return;
    // The chosen base goes first and the current observation second, and the pair is passed on in
    // that order. Both belong to the station obs.fid.
    std::vector<Ko_StationItem> items{base, obs};
    if (Fun_ComputDiff(items, 0) && GetObservationFromTree(obsItem, obs))
        refreshDiffLayers(obsItem);
}

void KoTreeWindow::PickCurrentShowItemsDiff()
{
    const std::vector<QTreeWidgetItem*> shown = GetCurrentShowItems();
    // Has one slot for each shown item. A lookup that fails leaves its slot in place, so the
    // indexes of the two lists stay in step.
    std::vector<Ko_StationItem> items(shown.size());
    bool any = false;
    for (size_t i = 0; i < shown.size(); ++i)
        if (GetObservationFromTree(shown[i], items[i]))
            any = any || hasResults(items[i]);
    if (any && ask(QStringLiteral("异常信息已存在，是否重新计算?")) != 0)
        return;
    for (QTreeWidgetItem* item : shown)
        closeDiffLayers(item);
    if (Fun_ComputDiff(items, 1))
        for (QTreeWidgetItem* item : shown)
            refreshDiffLayers(item);
}

// Mode 0 compares one given pair, mode 1 computes the shown observations. All checks come before
// the worker starts, and each refusal has told the user why. True means that nothing stood in the
// way, not that a result exists, so refreshDiffLayers still tests for a path.
bool KoTreeWindow::Fun_ComputDiff(std::vector<Ko_StationItem>& items, int mode)
{
    // Every station involved needs its projection (the distances to the
    // line are measured in it).
    for (const Ko_StationItem& obs : items) {
        Ko_StationBase station;
        // An observation with a negative fid or without a station row is passed over here, not
        // refused.
        if (obs.fid >= 0 && stationOf(obs, station) && station.projection.empty()) {
            ptrl::ShowMessageBox(mainWidget(), "提示", "请设置投影信息！", ptrl::Question, ptrl::OkButton);
            return false;
        }
        // The pair of mode 0 comes from one station, so its first observation answers for both.
        if (mode == 0)
            break;
    }
    std::vector<std::string> models;
    for (const Ko_StationItem& obs : items)
        models.push_back(obs.dsm.path);
    if (!filesExist(models))
        return false;
    if (mode == 0) {
        if (items.size() == 2)
            runWorker(pairWorker(items), QStringLiteral("正在计算差值"));
        return true;
    }
    if (mode != 1)
        return true;
    // Counts the observations for which GetPreItem finds a partner. With three shown and one
    // partner found the count is 1, and the worker still receives all three; only a count of 0
    // ends in the message.
    int computable = 0;
    for (const Ko_StationItem& obs : items) {
        Ko_StationBase station;
        Ko_StationItem previous;
        if (obs.fid >= 0 && stationOf(obs, station) && station.GetPreItem(obs.obdata, previous))
            ++computable;
    }
    if (computable == 0) {
        ptrl::ShowMessageBox(mainWidget(), "提示", "异常信息无法计算！", ptrl::Question, ptrl::OkButton);
        return false;
    }
    runWorker(currentWorker(items), QStringLiteral("正在计算差值"));
    return true;
}
