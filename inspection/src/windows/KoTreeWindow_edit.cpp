// Creating and deleting nodes and observations from the trees. Deletions
// go by row id, so a node of the same name elsewhere in the database stays.
#include "patrolcore/KoTreeWindow.h"

#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionDialogs.h"
#include "patrolcore/OsgDataSet.h"

#include <type_traits>

#include <utility>

namespace {
// The item of that kind and row id still in the tree, or null.
QTreeWidgetItem* findById(QTreeWidget* tree, int kind, int id, const QString& name)
{
    // Kind, name and id must all agree, which tells apart two items that share a name. Callers use
    // it to find an item again after earlier deletions, when a kept pointer might be dangling.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->type() == kind && (*it)->text(0) == name && KoTreeWindow::storedIdOf(*it) == id)
            return *it;
    return nullptr;
}
} // namespace

// Gives free functions such as findById a way to storedId.
int KoTreeWindow::storedIdOf(QTreeWidgetItem* item)
{
    return storedId(item);
}

// The set is found by its display text, so this literal must equal the name under which the item
// was indexed. Null when there is no such entry.
QTreeWidgetItem* KoTreeWindow::GetPoints_TreeItem()
{
    return m_nameIndex.value(QStringLiteral("特殊点集"), nullptr);
}

QTreeWidgetItem* KoTreeWindow::GetAreas_TreeItem()
{
    return m_nameIndex.value(QStringLiteral("特殊面集"), nullptr);
}

bool KoTreeWindow::AddPointNode(Special_Point& point)
{
    m_checkNewSpecial = true;
    QTreeWidgetItem* set = GetPoints_TreeItem();
    // Without a set item the result is false and AddNodeAndItem is not reached.
    return set && AddNodeAndItem(set, point);
}

bool KoTreeWindow::AddAreaNode(Special_Area& area)
{
    m_checkNewSpecial = true;
    QTreeWidgetItem* set = GetAreas_TreeItem();
    return set && AddNodeAndItem(set, area);
}

// On true the item has been destroyed and the caller must not touch it again. The connection has
// to be checked beforehand, since m_dataSet is used here without a test.
bool KoTreeWindow::deleteNodeItem(QTreeWidgetItem* item, int code)
{
    int id = storedId(item);
    // A negative value means the item carries no row id, so the row is looked up by name and kind.
    if (id < 0) {
        Ko_BasicNode node;
        if (!GetNode(item->text(0), node, code))
            return false;
        id = node.id;
    }
    // The closes read the records behind the items, so they are sent before the row and the items
    // go.
    SentCloseMSG_HashItem(item, 1);
    if (!m_dataSet->delete_node(id, code)) {
        showError(QStringLiteral("删除失败：数据库操作未完成！"));
        return false;
    }
    deleteItemWithSubtree(item);
    return true;
}

void KoTreeWindow::deleteItemWithSubtree(QTreeWidgetItem* item)
{
    RemoveHashItem(item);
    // RemoveHashItem clears m_currentItem for the descendants only; the item itself is handled
    // here.
    if (m_currentItem == item)
        m_currentItem = nullptr;
    QTreeWidgetItem* parent = item->parent();
    // Qt gives up ownership of an item that is taken out, so the unique_ptr destroys it on return.
    // A top-level item has no parent and has to be taken from the tree widget.
    std::unique_ptr<QTreeWidgetItem> owned(parent ? parent->takeChild(parent->indexOfChild(item))
                                                  : m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(item)));
}

bool KoTreeWindow::DeleteNode(QString name, int code)
{
    if (!connected())
        return false;
    QTreeWidgetItem* item = m_nameIndex.value(name, nullptr);
    // The index keeps one item for a name, and it may be of another kind. In that case the row is
    // deleted by the path below and the tree is not touched.
    if (item && item->type() == code)
        return deleteNodeItem(item, code);
    // Not in the tree: the row of that name, by its id.
    Ko_BasicNode node;
    if (!GetNode(name, node, code))
        return false;
    if (!m_dataSet->delete_node(node.id, code)) {
        showError(QStringLiteral("删除失败：数据库操作未完成！"));
        return false;
    }
    return true;
}

// Empties the set from the front. A null set gives false, while a set that is already empty gives
// true.
static bool deleteAllUnder(KoTreeWindow* w, QTreeWidgetItem* set)
{
    if (!set)
        return false;
    // A child whose deletion fails stays first: stop there.
    while (set->childCount() > 0) {
        QTreeWidgetItem* first = set->child(0);
        if (!w->DeleteNode(first->text(0), first->type()))
            return false;
        // DeleteNode can succeed on a row without removing this item, when the index points
        // elsewhere. Without this test the loop would then never end. The pointer is only
        // compared, not followed, as the item may be gone.
        if (set->childCount() > 0 && set->child(0) == first)
            return false;
    }
    return true;
}

bool KoTreeWindow::Delete_SpecialPoints()
{
    return deleteAllUnder(this, GetPoints_TreeItem());
}

bool KoTreeWindow::Delete_SpecialAreas()
{
    return deleteAllUnder(this, GetAreas_TreeItem());
}

void KoTreeWindow::OnNewNode()
{
    QTreeWidgetItem* parentItem = m_currentItem;
    Ko_BasicNode parent;
    if (!parentItem || !readItemNode(parentItem, parent))
        return;
    const int kind = childKind(parentItem->type());
    // Kind 0 means that nothing can be created under this parent.
    if (kind == 0)
        return;
    IPTRLContext* ctx = IPTRLContext::Instance();
    const ptrl::NodeDialogResult r = ptrl::RunNodeDialog(ctx ? ctx->GetMainWidget() : nullptr, kind, {});
    if (!r.accepted || !IsStorableName(r.name) || isReiterated_node(r.name))
        return;
    // Longitude, latitude and height become x, y and z; editNode reads them back in the same
    // order.
    Ko_StationBase node(r.name.toStdString(), osg::Vec3d(r.longitude, r.latitude, r.height));
    node.type = kind;
    node.fid = parent.id;
    if (kind != 29)
        node.kmzstr = r.path.toStdString();
    if (kind == 5 || kind == 29) {
        if (AddNodeAndItem(parentItem, node))
            afterNewStation(node);
    } else {
        // The copy keeps only the basic part of the record, so AddNodeAndItem receives a plain
        // node and not a station.
        Ko_BasicNode plain = node;
        AddNodeAndItem(parentItem, plain);
    }
}

void KoTreeWindow::OnDeleteNode()
{
    if (!m_currentItem || ask(QStringLiteral("是否删除?")) != 0)
        return;
    const int kind = m_currentItem->type();
    // Items may go with an earlier one (under it, or with the whole tree):
    // take what identifies them first and find each again before deleting.
    std::vector<std::pair<int, QString>> targets;
    // The current item's kind decides: selected items of another kind are not deleted.
    for (QTreeWidgetItem* item : m_tree->selectedItems())
        if (item->type() == kind)
            targets.emplace_back(storedId(item), item->text(0));
    // With nothing of that kind selected, the current item alone is the target.
    if (targets.empty())
        targets.emplace_back(storedId(m_currentItem), m_currentItem->text(0));
    for (const auto& t : targets) {
        QTreeWidgetItem* item = findById(m_tree, kind, t.first, t.second);
        if (!item)
            continue;
        if (!connected())
            break;
        // A top node that stays in the database stays in the tree too.
        if (deleteNodeItem(item, kind) && kind == m_traits.topKind) {
            // The two special sets find their nodes through the tree and the name index, so they
            // are emptied before clear. Targets that vanish with the tree are skipped by findById
            // in later passes.
            Delete_SpecialAreas();
            Delete_SpecialPoints();
            clear();
            clearOtherWindows();
        }
    }
    m_currentItem = nullptr;
}

void KoTreeWindow::OnDeleteStationItem()
{
    if (!m_currentItem || ask(m_traits.deleteObservationsQuestion) != 0)
        return;
    const int kind = m_currentItem->type();
    // Holds values instead of item pointers, so that each observation can be found again after the
    // ones before it were deleted.
    struct Target { int ownerId; QString ownerName; QDate date; };
    std::vector<Target> targets;
    for (QTreeWidgetItem* item : m_tree->selectedItems()) {
        if (item->type() != kind)
            continue;
        // One selected item without a parent ends the whole action. Nothing has been deleted at
        // this point.
        if (!item->parent())
            return;
        targets.push_back({storedId(item->parent()), item->parent()->text(0), item->data(1, Qt::DisplayRole).toDate()});
    }
    for (const Target& t : targets) {
        QTreeWidgetItem* ownerItem = findById(m_tree, m_traits.stationKind, t.ownerId, t.ownerName);
        QTreeWidgetItem* item = nullptr;
        // The owner is matched by row id and name, the observation by kind and date. If several
        // children carry the date, the last one is taken.
        for (int i = 0; ownerItem && i < ownerItem->childCount(); ++i)
            if (ownerItem->child(i)->type() == kind && ownerItem->child(i)->data(1, Qt::DisplayRole).toDate() == t.date)
                item = ownerItem->child(i);
        Ko_StationBase owner;
        if (!item || !readItemNode(ownerItem, owner))
            continue;
        SentCloseMSG_HashItem(item, 1);
        // The item leaves the tree only when the database deletion succeeded.
        if (DeleteItemsByDate(From_QData(t.date), owner, 7))
            deleteItemWithSubtree(item);
    }
    m_currentItem = nullptr;
}

namespace {
QWidget* mainWidgetOf()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    return ctx ? ctx->GetMainWidget() : nullptr;
}
} // namespace

void KoTreeWindow::newTopNode()
{
    if (!connected())
        return;
    Ko_BasicNode old;
    const bool hasOld = m_dataSet->QueryNode("", m_traits.topKind, old);
    if (hasOld && ask(m_traits.replaceTopQuestion) != 0)
        return;
    const ptrl::NodeDialogResult r = ptrl::RunNodeDialog(mainWidgetOf(), m_traits.topKind, {});
    // The old top node goes only once the new one is accepted.
    if (!r.accepted || !IsStorableName(r.name))
        return;
    if (hasOld) {
        old.type = m_traits.topKind;
        if (!DeleteNodeRecord(old))
            return;  // two top nodes would follow: stop here
        Delete_SpecialAreas();
        Delete_SpecialPoints();
        clear();
        clearOtherWindows();
        emit msg_ClaerAllOsgData();
    }
    clear();
    Ko_BasicNode node(r.name.toStdString(), osg::Vec3d(r.longitude, r.latitude, r.height));
    // The path from the dialog is kept only in trees whose top kind is 1.
    if (m_traits.topKind == 1)
        node.kmzstr = r.path.toStdString();
    node.type = m_traits.topKind;
    if (AddNodeAndItem(nullptr, node))
        afterNewStation(node);
}

void KoTreeWindow::deleteTopNode()
{
    if (!connected())
        return;
    Ko_BasicNode top;
    if (!m_dataSet->QueryNode("", m_traits.topKind, top) || ask(m_traits.deleteTopQuestion) != 0)
        return;
    // On success through the index this also removes the top item and its subtree, with the closes
    // sent first.
    if (!DeleteNode(QString::fromStdString(top.name), m_traits.topKind))
        return;  // still in the database: the tree keeps showing it
    Delete_SpecialAreas();
    Delete_SpecialPoints();
    clear();
    clearOtherWindows();
    IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
    if (IDataset* osg = dm->GetDataset(OsgDataSetType))
        osg->Destroy();
    emit msg_ClaerAllOsgData();
}

// The kind decides which record type is read, and editNode is instantiated for that type.
void KoTreeWindow::OnEditNode()
{
    QTreeWidgetItem* item = m_currentItem;
    if (!item)
        return;
    const int kind = item->type();
    if (kind == m_traits.stationKind) {
        Ko_StationBase r;
        if (readItemNode(item, r))
            editNode(item, r);
    } else if (m_traits.stationKind == 29) {
        return;  // the oilfield tree edits its stations only
    } else if (kind == 4) {
        // Read as a Special_Polygon because editNode handles the attribute text for that type
        // only.
        Special_Polygon r;
        if (readItemNode(item, r))
            editNode(item, r);
    } else if (!kindTooltip(kind).isEmpty()) {
        // For the remaining kinds, having a tooltip text is what makes them editable.
        Ko_BasicNode r;
        if (readItemNode(item, r))
            editNode(item, r);
    }
}

// Fills the dialog from the record, writes the changes back to it and updates the database. The
// item's text and the name index follow only when that update succeeds, so a refused one leaves
// the old name in both.
template <typename T>
void KoTreeWindow::editNode(QTreeWidgetItem* item, T& r)
{
    const QString oldName = item->text(0);
    const int kind = item->type();
    ptrl::NodeDialogResult init;
    init.name = QString::fromStdString(r.name);
    init.longitude = r.coor.x();
    init.latitude = r.coor.y();
    init.height = r.coor.z();
    init.path = QString::fromStdString(r.kmzstr);
    if constexpr (std::is_same<T, Special_Polygon>::value)
        init.attribute = QString::fromStdString(r.attri);
    const ptrl::NodeDialogResult d = ptrl::RunNodeDialog(mainWidgetOf(), kind, init);
    if (!d.accepted)
        return;
    // An unchanged name skips the tests, because the node's own name is already in use and would
    // be refused as a duplicate.
    if (d.name != oldName && (!IsStorableName(d.name) || isReiterated_node(d.name)))
        return;
    r.name = d.name.toStdString();
    r.coor = osg::Vec3d(d.longitude, d.latitude, d.height);
    if constexpr (std::is_same<T, Special_Polygon>::value) {
        r.attri = d.attribute.toStdString();
    } else if ((kind == 5 || kind == 1) && m_traits.topKind == 1 && d.path.toStdString() != r.kmzstr) {
        r.kmzstr = d.path.toStdString();
        // The 0 limits the close to this node; its children stay as they are.
        SentCloseMSG_HashItem(item, 0);
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->type() == KindRoute) {
                // The box is cleared while the check handler is still connected; only the new path
                // is written with the handler detached.
                setChecked(item->child(i), Qt::Unchecked);
                disconnect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
                item->child(i)->setData(1, Qt::DisplayRole, d.path);
                connect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
                break;
            }
        }
    }
    if (!UpdateNodeRecord(r))
        return;
    // A new text in column 0 emits itemChanged just as a check does. With the handler attached,
    // renaming an item of kind 16 or 17 would apply its check state to the whole selection.
    disconnect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
    item->setText(0, d.name);
    connect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
    // If the entry points to another item of the old name, it stays. For an unchanged name the
    // entry is removed and put back with the same item.
    if (m_nameIndex.value(oldName, nullptr) == item)
        m_nameIndex.remove(oldName);
    m_nameIndex.insert(d.name, item);
}
