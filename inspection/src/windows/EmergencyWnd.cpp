/*
 * Shows a tree of map layers and turns ticks, double clicks and menu actions into signals; it
 * draws no layer itself. The type given to a node when it is made decides its menu, the signals it
 * sends and whether it can be deleted, and its text is the name or path those signals carry. A
 * press stores the node in m_current, on which the menu actions then work. m_names is the index
 * that refuses a name already in use, so it has to change together with the tree.
 */
#include "patrolcore/EmergencyWnd.h"

#include "patrolcore/IPTRLContext.h"
#include "windows/WindowMaker.h"
#include "patrolcore/InspectionDialogs.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/Workers.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

#include <memory>

namespace {
const bool registered =
    (T3dFactory::RegisterMaker("EMWindow", &ptrl::MakeWindow<EmergencyWnd>), true);

QWidget* mainWidget()
{
    IPTRLContext* context = IPTRLContext::Instance();
    return context ? context->GetMainWidget() : nullptr;
}

QTreeWidgetItem* fixedNode(const QString& text, int type, bool checkable)
{
    auto* item = new QTreeWidgetItem(type);
    item->setText(0, text);
    item->setToolTip(0, text);
    // Qt draws a box only for an item that has a check state, so leaving it unset makes a plain
    // heading that cannot be ticked.
    if (checkable)
        item->setCheckState(0, Qt::Unchecked);
    return item;
}
} // namespace

EmergencyWnd::EmergencyWnd(QWidget* parent) : IDockWindow(parent), m_progress(nullptr)
{
    setWindowTitle(tr("图层窗口"));
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(2, 2, 2, 2);
    m_tree = new QTreeWidget(central);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setHeaderHidden(true);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->addWidget(m_tree, 0, 0);
    setWidget(central);

    m_add = new QAction(tr("新建"), m_tree);
    m_clear = new QAction(tr("清空"), m_tree);
    m_delete = new QAction(tr("删除"), m_tree);
    m_menuA = new QMenu(this);
    m_menuA->addAction(m_add);
    m_menuA->addAction(m_clear);
    m_menuB = new QMenu(this);
    m_menuB->addAction(m_delete);
    m_menuC = new QMenu(this);
    // The same action objects sit in several menus. A text set on m_add therefore appears in both
    // menus that hold it, and menuFor() sets it anew before such a menu opens.
    m_menuC->addAction(m_add);
    m_menuC->addAction(m_clear);
    m_menuC->addAction(m_delete);

    connect(m_tree, &QTreeWidget::itemPressed, this, &EmergencyWnd::selectStation);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &EmergencyWnd::OnSetLocation);
    connectItemChanged(true);
    connect(m_add, &QAction::triggered, this, &EmergencyWnd::Onaddchildren);
    connect(m_clear, &QAction::triggered, this, &EmergencyWnd::Onclear);
    connect(m_delete, &QAction::triggered, this, &EmergencyWnd::OnDelete);
    InitDlg();
}

EmergencyWnd::~EmergencyWnd() = default;

// Setting a box from code raises itemChanged too, so methods that build or rewrite nodes switch
// the link off meanwhile. The unique connection lets the constructor and InitDlg() both switch it
// on without doubling the handler.
void EmergencyWnd::connectItemChanged(bool on)
{
    if (on)
        connect(m_tree, &QTreeWidget::itemChanged, this, &EmergencyWnd::ChangeStationStates, Qt::UniqueConnection);
    else
        disconnect(m_tree, &QTreeWidget::itemChanged, this, &EmergencyWnd::ChangeStationStates);
}

void EmergencyWnd::InitDlg()
{
    connectItemChanged(false);
    QTreeWidgetItem* local = fixedNode(QStringLiteral("本地图层"), LocalLayers, false);
    QTreeWidgetItem* network = fixedNode(QStringLiteral("网络图层"), NetworkLayers, false);
    QTreeWidgetItem* mosaic = fixedNode(QStringLiteral("拼接图层"), MosaicLayers, false);
    QTreeWidgetItem* assist = fixedNode(QStringLiteral("辅助图层"), AssistLayer, true);
    network->addChild(fixedNode(QStringLiteral("卫星影像"), SatelliteImagery, true));
    network->addChild(fixedNode(QStringLiteral("矢量地图"), VectorMap, true));
    m_tree->addTopLevelItems({local, network, mosaic, assist});
    // The four top nodes are entered in the index, the two fixed nodes under the network heading
    // are not.
    for (QTreeWidgetItem* item : {local, network, mosaic, assist})
        m_names.insert(item->text(0), item);
    connectItemChanged(true);
}

// Takes the fixed nodes away as well; InitDlg() is what creates them. m_names and m_current point
// into the tree and must be emptied with it. No close signals are sent.
void EmergencyWnd::clear()
{
    connectItemChanged(false);
    m_tree->clear();
    m_names.clear();
    m_current = nullptr;
    connectItemChanged(true);
}

// Not a silent test: a name in use brings up a message, so it is meant for the moment of adding a
// node.
bool EmergencyWnd::isReiterated_node(QString name)
{
    if (!m_names.contains(name))
        return false;
    ptrl::ShowMessageBox(mainWidget(), "提示", (name + QStringLiteral("名称重复！")).toStdString(), ptrl::Critical,
                         ptrl::OkButton);
    return true;
}

// Names are unique across the whole tree and not just under one parent, so a file cannot be listed
// under two folders by the same path. False means there is no parent or the name is taken, and the
// tree is unchanged then.
bool EmergencyWnd::AddNodeToTree(QTreeWidgetItem* parent, QString name, int type)
{
    if (!parent || isReiterated_node(name))
        return false;
    auto* item = new QTreeWidgetItem(type);
    item->setText(0, name);
    if (type == LocalFolder)
        item->setToolTip(0, tr("本地图层目录"));
    else if (type == LocalFile)
        item->setToolTip(0, tr("本地图层"));
    else if (type == MosaicImage)
        item->setToolTip(0, tr("拼接图层"));
    connectItemChanged(false);
    // A folder node gets no box; its files are ticked one by one.
    if (type == LocalFile || type == MosaicImage)
        item->setCheckState(0, Qt::Unchecked);
    parent->addChild(item);
    connectItemChanged(true);
    m_names.insert(name, item);
    return true;
}

// Sets the box and reports the state to whoever shows the layers. The caller keeps itemChanged
// off, or the box would lead back here. Files and mosaic images are told apart by their text,
// while the fixed nodes exist once and send on or off alone.
void EmergencyWnd::SetitemState(QTreeWidgetItem* item, int column, Qt::CheckState state)
{
    if (!item)
        return;
    item->setCheckState(column, state);
    const bool on = state == Qt::Checked;
    switch (item->type()) {
    case LocalFile: emit msg_showlocallayitem(item->text(0), on); break;
    case SatelliteImagery: emit msg_showonlineimg(on); break;
    case VectorMap: emit msg_showonlinemap(on); break;
    case MosaicImage: emit msg_showjogglayitem(item->text(0), on); break;
    case AssistLayer: emit msg_showassislay(on); break;
    default: break;
    }
}

void EmergencyWnd::ChangeStationStates(QTreeWidgetItem* item, int column)
{
    if (!item || column != 0)
        return;
    connectItemChanged(false);
    QList<QTreeWidgetItem*> working = m_tree->selectedItems();
    // A node changed outside the selection becomes the selection and is handled alone.
    if (!working.contains(item)) {
        m_tree->clearSelection();
        m_tree->setCurrentItem(item);
        item->setSelected(true);
        working = {item};
    }
    for (QTreeWidgetItem* each : working)
        SetitemState(each, column, each->checkState(column));
    connectItemChanged(true);
}

// Chooses the menu and words the shared add action for the node. The network heading and its two
// fixed layers get null, which means no menu.
QMenu* EmergencyWnd::menuFor(int type)
{
    switch (type) {
    case LocalLayers: m_add->setText(QStringLiteral("加载有效图层目录")); return m_menuA;
    case LocalFolder: m_add->setText(QStringLiteral("加载有效图层")); return m_menuC;
    case MosaicLayers: m_add->setText(QStringLiteral("加载拼接图层")); return m_menuA;
    case AssistLayer: m_add->setText(QStringLiteral("加载辅助图层")); return m_menuA;
    case LocalFile:
    case MosaicImage: return m_menuB;
    default: return nullptr;
    }
}

void EmergencyWnd::selectStation(QTreeWidgetItem* item, int)
{
    // Stored for every press and before the menu opens, because exec() runs the chosen action,
    // which reads m_current, before it returns.
    m_current = item;
    if (!item || QApplication::mouseButtons() != Qt::RightButton)
        return;
    item->setExpanded(true);
    if (QMenu* menu = menuFor(item->type()))
        menu->exec(QCursor::pos());
}

// Just the nodes that stand for an image can be located; a double click on another one sends
// nothing.
void EmergencyWnd::OnSetLocation(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    if (item->type() == LocalFile)
        emit msg_Localtionlocallayitem(item->text(0));
    else if (item->type() == MosaicImage)
        emit msg_Localtionjogglayitem(item->text(0));
}

// The folder node is added before the filter is asked for. If the filter is cancelled the folder
// stays without files, and they can be added singly from its own menu.
void EmergencyWnd::addFolder()
{
    const QString folder = ptrl::ChooseFolder(mainWidget(), tr("请选择有效图层目录"));
    if (folder.isEmpty() || !AddNodeToTree(m_current, folder, LocalFolder))
        return;
    // AddNodeToTree() returns no pointer, so the new node is fetched by its name.
    QTreeWidgetItem* folderNode = m_names.value(folder);
    const ptrl::LayerFilterResult filter = ptrl::RunLayerFilterDialog(mainWidget());
    if (filter.accepted != 1 || !folderNode)
        return;
    // No suffix ticked lists nothing (an empty filter list would list all).
    if (filter.suffixes.isEmpty())
        return;
    // Lists the files directly in the folder, sorted by name, without going into subfolders.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(filter.suffixes, QDir::Files | QDir::Readable, QDir::Name);
    // A path already in the tree is refused with its own message, and the remaining files are
    // still added.
    for (const QFileInfo& entry : entries)
        AddNodeToTree(folderNode, entry.absoluteFilePath(), LocalFile);
}

void EmergencyWnd::Onaddchildren()
{
    if (!m_current)
        return;
    switch (m_current->type()) {
    case LocalLayers: addFolder(); break;
    case LocalFolder: {
        const QString path = ptrl::ChooseOpenFile(mainWidget(), tr("请选择有效图层"), QStringLiteral("*.tif"));
        // An empty path means that the file choice was cancelled.
        if (!path.isEmpty())
            AddNodeToTree(m_current, path, LocalFile);
        break;
    }
    case MosaicLayers: {
        const QString path = ptrl::ChooseOpenFile(mainWidget(), tr("打开拼接影像"), QStringLiteral("*.tif"));
        if (!path.isEmpty())
            AddNodeToTree(m_current, path, MosaicImage);
        break;
    }
    default: break;
    }
}

void EmergencyWnd::Onclear()
{
    if (!m_current)
        return;
    const int type = m_current->type();
    if (type == LocalLayers || type == LocalFolder || type == MosaicLayers) {
        // The signals carry the names of the child nodes, so they go out before RemoveHashItem()
        // deletes those nodes. The pressed node itself stays in the tree.
        SentCloseMSG_HashItem(m_current, 1);
        RemoveHashItem(m_current);
    } else if (type == AssistLayer) {
        // This node has no children to take out, so reporting it is enough.
        SentCloseMSG_HashItem(m_current, 1);
    }
}

// Deletes what the user added; the fixed nodes are turned away by type. The order matters: signals
// while the names are there, then the index and the children, and the node itself last.
void EmergencyWnd::OnDelete()
{
    if (!m_current)
        return;
    const int type = m_current->type();
    if (type != LocalFolder && type != LocalFile && type != MosaicImage)
        return;
    SentCloseMSG_HashItem(m_current, 1);
    RemoveHashItem(m_current);
    QTreeWidgetItem* parent = m_current->parent();
    // Taking an item out of the tree passes its ownership to the caller, so the unique_ptr is what
    // deletes it at the end of the method.
    std::unique_ptr<QTreeWidgetItem> gone(parent ? parent->takeChild(parent->indexOfChild(m_current))
                                                 : m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(m_current)));
    // The node is about to be deleted, and a later menu action would otherwise use the old
    // pointer.
    m_current = nullptr;
}

// Goes through the subtree from the top if recursive is 1. A folder with 3 files sends three
// signals and none for itself. Boxes are not looked at, so a layer that was never ticked is
// reported as well.
void EmergencyWnd::SentCloseMSG_HashItem(QTreeWidgetItem* item, int recursive)
{
    if (!item)
        return;
    switch (item->type()) {
    case LocalFile: emit msg_deletelocallayitem(item->text(0)); break;
    case MosaicImage: emit msg_deletejogglayitem(item->text(0)); break;
    case AssistLayer: emit msg_deletessislay(); break;
    default: break;
    }
    if (recursive == 1)
        for (int i = 0; i < item->childCount(); ++i)
            SentCloseMSG_HashItem(item->child(i), 1);
}

// Takes the names of the whole subtree out of the index and deletes the nodes below this one, the
// deepest first. The node passed in is left for the caller to keep or delete.
void EmergencyWnd::RemoveHashItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    m_names.remove(item->text(0));
    // Always the first child, since takeChild() moves the others up; counting an index upwards
    // would skip every second one.
    while (item->childCount() > 0) {
        QTreeWidgetItem* child = item->child(0);
        RemoveHashItem(child);
        std::unique_ptr<QTreeWidgetItem> gone(item->takeChild(0));
    }
}

void EmergencyWnd::Dlgupdate()
{
    // Without a worker the progress display keeps its last value.
    if (m_worker)
        m_progress.SetProgressValue(m_worker->m_progress);
}

void EmergencyWnd::Warnings(QString text)
{
    ptrl::ShowMessageBox(mainWidget(), "提示", text.toStdString(), ptrl::Warning, ptrl::OkButton);
}
