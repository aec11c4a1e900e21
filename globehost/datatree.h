// The host's data tree (left dock) and property panel. Plug-ins reach the
// tree through IEngineContext::GetDataTree() as an e3d::DataTreePanel and
// report what they add or remove through the context's object-property
// bridge, which this panel listens to.
//
// Top-level items, in order: 影像, 高程, 矢量, 倾斜摄影, 模型 (the fifth,
// where inserted models go), 净空模型, 管线, 标注.
#pragma once

#include <engine/DataTreePanel.h>

#include <QWidget>

class QDockWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace e3d {
class IObjectProperty;
}

class DataTree : public QWidget, public e3d::DataTreePanel
{
    Q_OBJECT
public:
    explicit DataTree(QWidget* parent = nullptr);

    QTreeWidget* treeWidget() override { return m_tree; }
    void hidePanel() override;
    void showPanel() override;
    // Items without a parent go under 模型.
    void addItem(QTreeWidgetItem* item) override;

    // The dock that holds the tree (hidden and shown by the panel calls).
    void setDock(QDockWidget* dock) { m_dock = dock; }
    // Shows the selected item in `panel` (two rows: name, group).
    void setPropertyPanel(QTableWidget* panel);
    void listenTo(e3d::IObjectProperty* bridge);

    QTreeWidgetItem* group(const QString& text) const;

private:
    void addUnder(QTreeWidgetItem* parent, const QString& text);
    void removeUnder(QTreeWidgetItem* parent, const QString& text);
    QTreeWidgetItem* labelGroup(const QString& group, bool create);
    void showProperties();

    QTreeWidget* m_tree;
    QDockWidget* m_dock = nullptr;
    QTableWidget* m_panel = nullptr;
};
