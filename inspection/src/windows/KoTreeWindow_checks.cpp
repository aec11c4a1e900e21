// Check boxes, double clicks and the locate action turned into the
// window's signals; the close signals and index removal of leaving nodes.
#include "patrolcore/KoTreeWindow.h"

// Turns what happens to tree items into the window's show, close and locate signals. A check
// change enters through ChangeStationStates, which picks the items concerned and hands them to
// SetitemState, where the item's kind decides the signal and the record sent with it. The two
// locate methods read an item's record and emit a position signal. For items that leave the tree,
// SentCloseMSG_HashItem sends the closes while they are still attached, and RemoveHashItem then
// drops their names from m_nameIndex.
bool KoTreeWindow::checkKind(int kind) const
{
    return kind == KindDom || kind == KindDsm || kind == KindDiff || kind == 16 || kind == 17;
}

void KoTreeWindow::ChangeStationStates(QTreeWidgetItem* item, int column)
{
    if (!item || column != 0 || !checkKind(item->type()))
        return;
    // SetitemState writes check states, and each write that changes one emits itemChanged and
    // would enter this method again. No path may return between here and the connect below, or
    // later checks would go unnoticed.
    disconnect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
    QList<QTreeWidgetItem*> list = m_tree->selectedItems();
    // With A and B selected, ticking C changes C alone; ticking A keeps the whole selection in
    // play.
    if (!list.contains(item)) {
        list = {item};
        m_tree->setCurrentItem(item);
    }
    m_currentItem = item;
    const Qt::CheckState state = item->checkState(0);
    if (item->type() == 16 || item->type() == 17) {
        for (QTreeWidgetItem* i : list)
            SetitemState(i, 0, state);
    } else {
        SetitemState(item, 0, state);
    }
    connect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
}

void KoTreeWindow::SetitemState(QTreeWidgetItem* item, int column, Qt::CheckState state)
{
    if (!item)
        return;
    const int kind = item->type();
    // In Qt, writing a check state gives an item a box if it has none, so stations and raw images
    // are left out.
    if (kind != m_traits.stationKind && kind != KindRawImages)
        item->setCheckState(column, state);
    const bool show = state == Qt::Checked;
    if (kind == KindDom || kind == KindDsm || kind == KindDiff) {
        Ko_StationItem obs;
        if (!item->parent() || !GetObservationFromTree(item->parent(), obs))
            return;
        const std::string layer = kind == KindDom ? "dom" : kind == KindDsm ? "dsm" : "diff";
        if (show)
            emit msg_ShowStationItem(obs, layer);
        else
            emit msg_CloseStationItem(obs, layer, 0);
    } else if (kind == 16) {
        Special_Point p;
        if (readItemNode(item, p))
            show ? emit msg_ShowSpoint(p) : emit msg_CloseSpoint(p, 0);
    } else if (kind == 17) {
        Special_Area a;
        if (readItemNode(item, a))
            show ? emit msg_ShowSArea(a) : emit msg_CloseSArea(a, 0);
    } else {
        stateOfOwnKind(item, show);
    }
}

void KoTreeWindow::OnSetLocation(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    const int kind = item->type();
    if (locateAsArea(kind)) {
        Special_Area a;
        if (readItemNode(item, a))
            emit msg_SpolygonLocation(a);
    } else if (kind == m_traits.stationKind || kind == 16) {
        Ko_BasicNode n;
        if (readItemNode(item, n))
            emit msg_nodeLocation(n);
    } else if ((kind == KindDom || kind == KindDiff) && item->checkState(0) == Qt::Checked) {
        // An unchecked layer does not come here: it falls through to locateOwnKind.
        Ko_StationItem obs;
        if (GetObservationFromTree(item->parent(), obs))
            emit msg_ItemLocation(obs);
    } else {
        locateOwnKind(item);
    }
}

void KoTreeWindow::OnLocation()
{
    QTreeWidgetItem* item = m_currentItem;
    if (!item)
        return;
    const int kind = item->type();
    if (kind == m_traits.topKind || kind == KindPointSet || kind == KindAreaSet)
        return;
    if (kind == 4 || kind == 17) {
        Special_Area a;
        if (readItemNode(item, a))
            emit msg_SpolygonLocation(a);
        return;
    }
    Ko_BasicNode n;
    if (readItemNode(item, n))
        emit msg_nodeLocation(n);
}

// Only the value 1 descends; editNode passes 0 to close a node without its children. The item must
// still hang in the tree, because an observation is found through its parent.
void KoTreeWindow::SentCloseMSG_HashItem(QTreeWidgetItem* item, int recursive)
{
    if (!item)
        return;
    const int kind = item->type();
    if (kind == 7 && item->parent()) {
        Ko_StationBase owner;
        Ko_StationItem obs;
        if (GetItemParent(item, owner) &&
            GetItemByDate(From_QData(item->data(1, Qt::DisplayRole).toDate()), owner.id, obs, 7))
            sent_Close_msg(obs);
    } else if (kind == 16) {
        Special_Point p;
        if (readItemNode(item, p))
            sent_Spoint_msg(p, 1);
    } else if (kind == 17) {
        Special_Area a;
        if (readItemNode(item, a))
            sent_Sarea_msg(a, 1);
    } else {
        closeOwnKind(item);
    }
    if (recursive == 1)
        for (int i = 0; i < item->childCount(); ++i)
            SentCloseMSG_HashItem(item->child(i), 1);
}

// The item itself is not destroyed and stays with the caller, but its whole subtree is.
void KoTreeWindow::RemoveHashItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Only the entry that points at this item: a same-named node elsewhere keeps its own.
    const QString name = item->text(0);
    if (m_nameIndex.value(name, nullptr) == item)
        m_nameIndex.remove(name);
    while (item->childCount() > 0) {
        std::unique_ptr<QTreeWidgetItem> child(item->takeChild(0));
        RemoveHashItem(child.get());
        // The child is destroyed at the end of this pass, so m_currentItem must let go of it
        // first. The caller does the same for the top item.
        if (m_currentItem == child.get())
            m_currentItem = nullptr;
    }
}
