// The host's data tree, as plug-ins reach it through
// IEngineContext::GetDataTree(). The host implements it; plug-ins call these
// four operations (in this order in the virtual table).
#pragma once

#include <engine/EngineExport.h>

class QTreeWidget;
class QTreeWidgetItem;

namespace e3d {

class ENGINE_EXPORT DataTreePanel
{
public:
    // The host's tree; its fifth top-level item holds the inserted models.
    virtual QTreeWidget* treeWidget() = 0;
    // A dock window calls these when its check box is cleared or set.
    virtual void hidePanel() = 0;
    virtual void showPanel() = 0;
    // Takes a new item into the tree, where the host decides.
    virtual void addItem(QTreeWidgetItem* item) = 0;

protected:
    ~DataTreePanel() = default;
};

} // namespace e3d
