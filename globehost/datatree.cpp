/*
 * Keeps a tree of fixed top-level groups and a two-row property table in step with a plug-in
 * bridge. Bridge signals look a group up by its text and add or remove child rows by name, while a
 * change of selection refills the table. The dock and the table are handed over after
 * construction, so code that uses them checks for null first. The tree exists from the constructor
 * on.
 */
#include "datatree.h"

#include <engine/IObjectProperty.h>

#include <QDockWidget>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

DataTree::DataTree(QWidget* parent) : QWidget(parent), m_tree(new QTreeWidget(this))
{
    m_tree->setHeaderHidden(true);
    // These texts are also the keys that group() is called with, so a renamed entry must be
    // changed at its lookups too.
    for (const char* text : {"影像", "高程", "矢量", "倾斜摄影", "模型", "净空模型", "管线", "标注"})
        m_tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromUtf8(text)}));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    // The signal's arguments are dropped because showProperties() asks the tree for its current
    // item, which may be null.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { showProperties(); });
}

void DataTree::hidePanel()
{
    if (m_dock)
        m_dock->hide();
}

void DataTree::showPanel()
{
    if (m_dock)
        m_dock->show();
}

void DataTree::addItem(QTreeWidgetItem* item)
{
    // A top-level item also has a null parent(), so the index test is what keeps one already in
    // the tree from being added again.
    if (item && !item->parent() && m_tree->indexOfTopLevelItem(item) < 0)
        group("模型")->addChild(item);
}

QTreeWidgetItem* DataTree::group(const QString& text) const
{
    // Without Qt::MatchRecursive only top-level rows are searched, so a model that happens to be
    // called 管线 is not taken for the group.
    const QList<QTreeWidgetItem*> found = m_tree->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void DataTree::addUnder(QTreeWidgetItem* parent, const QString& text)
{
    if (parent)
        parent->addChild(new QTreeWidgetItem(QStringList{text}));
}

void DataTree::removeUnder(QTreeWidgetItem* parent, const QString& text)
{
    if (!parent)
        return;
    // Runs backwards because takeChild() shifts the later rows down. Removing A from A, B, A
    // visits 2, 1, 0 and leaves B. The taken row belongs to the caller, hence the delete.
    for (int i = parent->childCount() - 1; i >= 0; --i)
        if (parent->child(i)->text(0) == text)
            delete parent->takeChild(i);
}

// The labels' own group under 标注 (标注 itself for an empty group).
QTreeWidgetItem* DataTree::labelGroup(const QString& name, bool create)
{
    QTreeWidgetItem* labels = group("标注");
    if (name.isEmpty())
        return labels;
    for (int i = 0; i < labels->childCount(); ++i)
        if (labels->child(i)->text(0) == name)
            return labels->child(i);
    // Removal asks without creating, so an unknown group stays absent and removeUnder() ignores
    // the null.
    if (!create)
        return nullptr;
    auto* item = new QTreeWidgetItem(QStringList{name});
    labels->addChild(item);
    return item;
}

// Call once per bridge: a second call would connect the lambdas again and add each row twice.
void DataTree::listenTo(e3d::IObjectProperty* bridge)
{
    using P = e3d::IObjectProperty;
    connect(bridge, &P::AddJKItem, this, [this](QString name) { addUnder(group("净空模型"), name); });
    connect(bridge, &P::RemoveJKItem, this, [this](QString name) { removeUnder(group("净空模型"), name); });
    connect(bridge, &P::AddModelItem, this, [this](QString name) { addUnder(group("模型"), name); });
    connect(bridge, &P::AddPipelItem, this, [this] { addUnder(group("管线"), QStringLiteral("管线")); });
    connect(bridge, &P::AddTreeItem, this,
            [this](QString name, QString groupName) { addUnder(labelGroup(groupName, true), name); });
    connect(bridge, &P::RemoveTreeItem, this,
            [this](QString name, QString groupName) { removeUnder(labelGroup(groupName, false), name); });
    // Deletes label groups along with their labels, but 标注 itself stays for later additions.
    connect(bridge, &P::ClearTreeItem, this, [this] { qDeleteAll(group("标注")->takeChildren()); });
}

void DataTree::setPropertyPanel(QTableWidget* panel)
{
    m_panel = panel;
    m_panel->setColumnCount(2);
    m_panel->setRowCount(2);
    m_panel->setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    m_panel->setItem(0, 0, new QTableWidgetItem(QStringLiteral("名称")));
    m_panel->setItem(1, 0, new QTableWidgetItem(QStringLiteral("分组")));
    m_panel->verticalHeader()->hide();
    m_panel->horizontalHeader()->setStretchLastSection(true);
    m_panel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    showProperties();
}

void DataTree::showProperties()
{
    if (!m_panel)
        return;
    QTreeWidgetItem* item = m_tree->currentItem();
    m_panel->setItem(0, 1, new QTableWidgetItem(item ? item->text(0) : QString()));
    // A top-level item has no parent, so its group cell is blank. setItem() deletes the cell it
    // replaces.
    m_panel->setItem(1, 1, new QTableWidgetItem(item && item->parent() ? item->parent()->text(0) : QString()));
}
