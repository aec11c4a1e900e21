// Adding and editing the dated observations of the stations.
#include "patrolcore/KoTreeWindow.h"

#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionDialogs.h"

#include "compat/textcodec.h"

#include <QFileInfo>

namespace {
// Adds and edits the dated observations of a station through one dialog. Both actions check the
// model and image files, write to the database and change the tree only after that write
// succeeded. An observation is looked up by its station and date, so an edit refuses a date that a
// sibling already has. Editing also closes whatever the observation shows, because its old anomaly
// result is dropped.
QWidget* mainWidget()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    return ctx ? ctx->GetMainWidget() : nullptr;
}

// Sets the date and the three paths only; the owner's id and the kind are left to the caller.
void takePaths(Ko_StationItem& obs, const ptrl::ObservationDialogResult& d)
{
    obs.obdata = KoTreeWindow::From_QData(d.date);
    obs.eo.path = d.eoPath.toStdString();
    obs.dsm.path = d.dsmPath.toStdString();
    obs.dom.path = d.domPath.toStdString();
}
} // namespace

// An empty path passes, so an observation may lack a file. The first missing file is reported and
// ends the check.
bool KoTreeWindow::filesExist(const std::vector<std::string>& paths)
{
    for (const std::string& p : paths) {
        if (p.empty() || QFileInfo::exists(QString::fromStdString(compat::NativePath(p))))
            continue;
        showError(QString::fromStdString(p) + QStringLiteral("不存在！"));
        return false;
    }
    return true;
}

void KoTreeWindow::OnAddStationItem()
{
    QTreeWidgetItem* stationItem = m_currentItem;
    if (!stationItem)
        return;
    const ptrl::ObservationDialogResult d = ptrl::RunObservationDialog(mainWidget(), false, {});
    Ko_StationBase owner;
    if (d.accepted && filesExist({d.dsmPath.toStdString(), d.domPath.toStdString()}) &&
        readItemNode(stationItem, owner)) {
        Ko_StationItem obs;
        takePaths(obs, d);
        // Links the observation to its station; later lookups search by this id together with the
        // date.
        obs.fid = owner.id;
        obs.type = 7;
        if (connected() && m_dataSet->AddItem(obs, 7))
            AddStationItemToTree(stationItem, obs);
        else
            showError(QStringLiteral("添加失败：数据库操作未完成！"));
    }
    stationItem->setExpanded(true);
}

void KoTreeWindow::OnEditStationItem()
{
    QTreeWidgetItem* item = m_currentItem;
    QTreeWidgetItem* ownerItem = item ? item->parent() : nullptr;
    if (!ownerItem)
        return;
    // The old date is the key to the stored record, so it is read before the cell can change.
    const QDate oldDate = item->data(1, Qt::DisplayRole).toDate();
    Ko_StationBase owner;
    Ko_StationItem stored;
    if (GetItemParent(item, owner) && GetItemByDate(From_QData(oldDate), owner.id, stored, 7)) {
        ptrl::ObservationDialogResult init;
        init.date = oldDate;
        init.eoPath = QString::fromStdString(stored.eo.path);
        init.dsmPath = QString::fromStdString(stored.dsm.path);
        init.domPath = QString::fromStdString(stored.dom.path);
        const ptrl::ObservationDialogResult d = ptrl::RunObservationDialog(mainWidget(), false, init);
        if (d.accepted) {
            // An unchanged date must skip the search, since contain would find the edited item
            // itself.
            if (d.date != oldDate && contain(ownerItem, 1, d.date)) {
                showError(m_traits.duplicateText);
                return;
            }
            if (!filesExist({d.dsmPath.toStdString(), d.domPath.toStdString()}))
                return;
            SentCloseMSG_HashItem(item, 1);
            Ko_StationItem fresh;  // a new observation: no anomaly result, no compared date
            takePaths(fresh, d);
            stored.copydata(fresh);
            if (UpdateNodeRecord(stored)) {
                // Clearing the boxes below would otherwise run the check handler and send the
                // close signals a second time.
                disconnect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
                item->setData(1, Qt::DisplayRole, d.date);
                for (int i = 0; i < item->childCount(); ++i) {
                    QTreeWidgetItem* c = item->child(i);
                    if (c->type() == KindDsm)
                        c->setData(1, Qt::DisplayRole, d.dsmPath);
                    else if (c->type() == KindDom)
                        c->setData(1, Qt::DisplayRole, d.domPath);
                    else if (c->type() == KindRawImages)
                        c->setData(1, Qt::DisplayRole, d.eoPath);
                    // These layers were closed above, so their boxes must show it. The diff layer
                    // is included because its result came from the replaced data.
                    if (c->type() == KindDsm || c->type() == KindDom || c->type() == KindDiff)
                        c->setCheckState(0, Qt::Unchecked);
                }
                connect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
                stored.diff.clear();
            }
        }
        item->setExpanded(true);
    }
    // The date may have changed the item's place among its siblings. This also runs when the
    // dialog was cancelled.
    SorftChildren(ownerItem);
}
