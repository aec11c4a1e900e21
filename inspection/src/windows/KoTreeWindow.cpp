// The frame of the project trees: widgets, menus, the name index, node and
// observation items, the context menu, find, and opening a project.
#include "patrolcore/KoTreeWindow.h"

#include "AnomalyTable.h"
#include "patrolcore/IPTRLContext.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/OsgDataSet.h"
#include "patrolcore/ParaSet.h"
#include "patrolcore/Workers.h"

#include <QAction>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QToolButton>

#include <algorithm>

namespace {
// Holds the database id of a node item; the number lies above the roles that Qt uses itself.
const int IdRole = Qt::UserRole + 1;

// Parent for the message boxes. It may be null when no context exists, and the boxes then get no
// parent.
QWidget* mainWidget()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    return ctx ? ctx->GetMainWidget() : nullptr;
}
} // namespace

// The report type is chosen from m_traits and not from the parameter, which has been moved from by
// then. The member m_traits must therefore be declared before m_report.
KoTreeWindow::KoTreeWindow(QWidget* parent, Traits traits)
    : IDockWindow(parent), m_traits(std::move(traits)),
      m_report(std::make_unique<ReportWriter>(m_traits.topKind == 1 ? ReportWriter::LongPipeline
                                                                     : ReportWriter::Oilfield))
{
    // The tree listens to its own signal, so sent_Close_msg also runs OnDeletediff here and not
    // only the slots of other windows.
    connect(this, &KoTreeWindow::msg_CloseStationItem, this, &KoTreeWindow::OnDeletediff);

    m_container = new QWidget(this);
    m_mainLayout = new QGridLayout(m_container);
    m_searchBar = new QWidget(m_container);
    m_searchLayout = new QGridLayout(m_searchBar);
    // A negative margin in the traits means that Qt's default margins are kept.
    if (m_traits.layoutMargin >= 0) {
        const int m = m_traits.layoutMargin;
        m_mainLayout->setContentsMargins(m, m, m, m);
        m_searchLayout->setContentsMargins(m, m, m, m);
    }
    m_findEdit = new QLineEdit(m_searchBar);
    m_findButton = new QToolButton(m_searchBar);
    m_findButton->setText(QStringLiteral("查找"));
    m_searchLayout->addWidget(m_findEdit, 0, 1);
    m_searchLayout->addWidget(m_findButton, 0, 2);
    connect(m_findButton, &QToolButton::clicked, this, &KoTreeWindow::OnFind);
    m_mainLayout->addWidget(m_searchBar, 0, 0);

    m_tree = new QTreeWidget(m_container);
    // This fires for changes made by code as well as by the user, which is why setChecked takes
    // the connection away for a moment.
    connect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setHeaderLabels({QStringLiteral("站点名称")});
    // The second column carries the observation dates and the file paths; the names and checkboxes
    // are in the first.
    m_tree->setColumnCount(2);
    m_tree->header()->setVisible(false);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_tree, &QTreeWidget::itemPressed, this, &KoTreeWindow::selectStation);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &KoTreeWindow::OnSetLocation);

    // Makes an action owned by the tree and wired to a slot without arguments. The owner is the
    // tree and not a menu, so one action can appear in several menus.
    auto action = [this](const QString& text, void (KoTreeWindow::*slot)()) {
        auto* a = new QAction(text, m_tree);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_newAction = action(QStringLiteral("新建"), &KoTreeWindow::OnNewNode);
    m_deleteAction = action(QStringLiteral("删除"), &KoTreeWindow::OnDeleteNode);
    m_editAction = action(QStringLiteral("编辑"), &KoTreeWindow::OnEditNode);
    m_locateAction = action(QStringLiteral("定位"), &KoTreeWindow::OnLocation);

    m_setMenu = new QMenu(m_tree);
    m_specialMenu = new QMenu(m_tree);
    m_specialMenu->addActions({m_deleteAction, m_locateAction});
    m_nodeMenu = new QMenu(m_tree);
    m_nodeMenu->addActions({m_newAction, m_editAction, m_deleteAction});
    m_pipelineMenu = new QMenu(m_tree);
    m_pipelineMenu->addActions({m_newAction, m_editAction, m_deleteAction});
    // The station menus word their entries by the kind of project: stationKind 5 gives 添加阀室观测信息,
    // any other kind 添加测站观测信息.
    const QString station = m_traits.stationKind == 5 ? QStringLiteral("阀室") : QStringLiteral("测站");
    m_stationMenu = new QMenu(m_tree);
    m_stationMenu->addAction(action(QStringLiteral("添加%1观测信息").arg(station), &KoTreeWindow::OnAddStationItem));
    m_stationMenu->addActions({m_editAction, m_deleteAction, m_locateAction});
    m_stationMenu->addAction(action(QStringLiteral("按顺序逐站计算异常信息"), &KoTreeWindow::OnPickDiffbySort));
    m_stationMenu->addAction(action(QStringLiteral("设置投影信息"), &KoTreeWindow::OnSetProj));
    m_observationMenu = new QMenu(m_tree);
    m_observationMenu->addAction(action(QStringLiteral("编辑%1观测信息").arg(station), &KoTreeWindow::OnEditStationItem));
    m_observationMenu->addAction(action(QStringLiteral("删除%1观测信息").arg(station), &KoTreeWindow::OnDeleteStationItem));
    m_observationMenu->addAction(
        action(QStringLiteral("计算当前%1观测异常信息").arg(station), &KoTreeWindow::OnPickDiffbyItem));
    m_observationMenu->addAction(action(QStringLiteral("获取原始影像信息"), &KoTreeWindow::OnGetEoInfo));
    // Shared by the file menu and the anomaly menu, so both run the same slot.
    QAction* openPath = action(QStringLiteral("打开所在文件夹"), &KoTreeWindow::OnOpenpath);
    m_fileMenu = new QMenu(m_tree);
    m_fileMenu->addAction(openPath);
    m_diffMenu = new QMenu(m_tree);
    m_diffMenu->addAction(openPath);
    m_diffMenu->addAction(action(QStringLiteral("打开异常信息列表"), &KoTreeWindow::OnOpenDiffview));
    m_diffMenu->addAction(action(QStringLiteral("关闭异常信息列表"), &KoTreeWindow::OnCloseDiffview));
    m_diffMenu->addAction(action(QStringLiteral("保存异常"), &KoTreeWindow::OnSaveDiff));
    m_diffMenu->addAction(action(QStringLiteral("查看对比测站"), &KoTreeWindow::OnCheckDiffTime));

    m_mainLayout->addWidget(m_tree, 1, 0);
    setWidget(m_container);
}

KoTreeWindow::~KoTreeWindow() = default;

// Empties the tree together with everything that points into it. The name index and m_currentItem
// hold raw item pointers, which would dangle once the tree has deleted its items.
void KoTreeWindow::clear()
{
    m_tree->clear();
    m_nameIndex.clear();
    ClearCacheData();
    m_currentItem = nullptr;
    m_checkNewSpecial = false;
}

// Looks the data set up afresh on every call and stores the result in m_dataSet, or null when the
// context, the manager or a data set of the right type is absent.
PipelineDataSet* KoTreeWindow::dataSet()
{
    IPTRLContext* ctx = IPTRLContext::Instance();
    IDataManager* dm = ctx ? ctx->GetDatasetManager() : nullptr;
    m_dataSet = dm ? dynamic_cast<PipelineDataSet*>(dm->GetDataset(PipelineDataSetType)) : nullptr;
    return m_dataSet;
}

// Also refreshes m_dataSet, so a method that has got true from here may use that pointer directly,
// as OpenProj does.
bool KoTreeWindow::connected()
{
    return dataSet() && m_dataSet->GetConncetDBState(0);
}

void KoTreeWindow::showError(const QString& text)
{
    ptrl::ShowMessageBox(mainWidget(), "提示", text.toStdString(), ptrl::Critical, ptrl::OkButton);
}

int KoTreeWindow::ask(const QString& text)
{
    return ptrl::ShowMessageBox(mainWidget(), "提示", text.toStdString(), ptrl::Question, ptrl::OkCancelButtons);
}

// Gives -1 for a null item and for items that were never given an id, such as the point and area
// sets and the observations.
int KoTreeWindow::storedId(QTreeWidgetItem* item)
{
    const QVariant v = item ? item->data(0, IdRole) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

// Changes a checkbox without running ChangeStationStates. Only that connection is cut, so other
// listeners to itemChanged are still told.
void KoTreeWindow::setChecked(QTreeWidgetItem* item, Qt::CheckState state)
{
    disconnect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
    item->setCheckState(0, state);
    connect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
}

QDate KoTreeWindow::From_KoTime(Ko_Time date)
{
    return QDate(date.year, date.month, date.day);
}

// An invalid QDate becomes 0, 0, 0, and From_KoTime turns that back into an invalid date.
Ko_Time KoTreeWindow::From_QData(QDate date)
{
    return Ko_Time{date.year(), date.month(), date.day()};
}

// Tells the user why a name is refused. Blanks are trimmed for the emptiness test only, so the
// caller's name keeps them.
bool KoTreeWindow::IsStorableName(const QString& name)
{
    if (name.trimmed().isEmpty()) {
        ptrl::ShowMessageBox(mainWidget(), "提示", "名称不能为空！", ptrl::Critical, ptrl::OkButton);
        return false;
    }
    // Counts code points and not UTF-16 units, so a character outside the basic plane counts once.
    // A name of 30 passes and one of 31 is refused.
    if (name.toUcs4().size() > 30) {
        ptrl::ShowMessageBox(mainWidget(), "提示", "名称不能超过30个字符！", ptrl::Critical, ptrl::OkButton);
        return false;
    }
    return true;
}

// True means that the name is taken and the user has been told. Names are compared over the whole
// index, which also contains the titles of the point and area sets.
bool KoTreeWindow::isReiterated_node(QString name)
{
    if (!m_nameIndex.contains(name))
        return false;
    showError(name + QStringLiteral("名称重复！"));
    return true;
}

// Builds the item completely before it joins the tree. An item outside a tree sends no
// itemChanged, so setting its checkbox here does not run ChangeStationStates.
bool KoTreeWindow::AddNodeToTree(QTreeWidgetItem* parent, Ko_BasicNode& node)
{
    const QString name = QString::fromStdString(node.name);
    auto* item = new QTreeWidgetItem(node.type);
    item->setText(0, name);
    item->setToolTip(0, kindTooltip(node.type));
    item->setData(0, IdRole, node.id);
    // These kinds get a checkbox. It starts checked while m_checkNewSpecial is set, and clear
    // resets that flag, so the items of a newly loaded project start unchecked unless it is set
    // again.
    if (node.type == 16 || node.type == 17 || node.type == 4)
        item->setCheckState(0, m_checkNewSpecial ? Qt::Checked : Qt::Unchecked);
    item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    decorateNode(item, node);
    // The top node brings the point set and the area set with it, as its siblings at the top level
    // and not as its children. They must exist before addSpecialObjects can place anything.
    if (node.type == m_traits.topKind) {
        m_tree->addTopLevelItem(item);
        m_nameIndex.insert(name, item);
        for (int kind : {int(KindPointSet), int(KindAreaSet)}) {
            const QString text = kind == KindPointSet ? QStringLiteral("特殊点集") : QStringLiteral("特殊面集");
            auto* set = new QTreeWidgetItem(kind);
            set->setText(0, text);
            set->setToolTip(0, text);
            m_tree->addTopLevelItem(set);
            m_nameIndex.insert(text, set);
        }
    } else if (QTreeWidgetItem* place = placeFor(parent, node.type)) {
        place->addChild(item);
    } else {
        m_tree->addTopLevelItem(item);
    }
    if (parent)
        m_nameIndex.insert(name, item);
    return true;
}

// Adds one observation with its four data layers. Nothing is added for a null station, or for a
// date the station already has; only the second case shows a message.
bool KoTreeWindow::AddStationItemToTree(QTreeWidgetItem* station, Ko_StationItem& obs)
{
    if (!station)
        return false;
    const QDate date = From_KoTime(obs.obdata);
    if (contain(station, 1, date)) {
        showError(m_traits.duplicateText);
        return false;
    }
    auto* item = new QTreeWidgetItem(7);
    item->setText(0, m_traits.observationText);
    item->setToolTip(0, m_traits.observationText);
    // Stored as a date and not as text, so that SorftChildren orders the observations by time.
    item->setData(1, Qt::DisplayRole, date);
    station->addChild(item);
    SorftChildren(station);
    const struct { int kind; const char* text; std::string path; } layers[] = {
        {KindRawImages, "原始影像", obs.eo.path},
        {KindDsm, "DSM路径", obs.dsm.path},
        {KindDom, "DOM路径", obs.dom.path},
        {KindDiff, "异常信息", obs.diff.diffpath}};
    for (const auto& l : layers) {
        auto* child = new QTreeWidgetItem(l.kind);
        child->setText(0, QString::fromUtf8(l.text));
        child->setData(1, Qt::DisplayRole, QString::fromStdString(l.path));
        child->setToolTip(1, QString::fromStdString(l.path));
        // Raw images have no checkbox. The others start unchecked, set before the child is
        // attached so that no change signal is sent.
        if (l.kind != KindRawImages)
            child->setCheckState(0, Qt::Unchecked);
        item->addChild(child);
    }
    return true;
}

void KoTreeWindow::SorftChildren(QTreeWidgetItem* item)
{
    if (item)
        item->sortChildren(1, Qt::AscendingOrder);
}

Qt::CheckState KoTreeWindow::GetItemCheckState(QTreeWidgetItem* item, int column)
{
    QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    if (!parent)
        return Qt::Unchecked;
    int checked = 0;
    for (int i = 0; i < parent->childCount(); ++i)
        checked += parent->child(i)->checkState(column) == Qt::Checked;
    const int n = parent->childCount();
    if (checked == n - 1)
        return Qt::Checked;
    if (checked > 0 && checked < n - 1)
        return Qt::PartiallyChecked;
    return Qt::Unchecked;
}

// Asks for everything of the observation to be closed; the constructor connects this signal to
// OnDeletediff as well.
void KoTreeWindow::sent_Close_msg(Ko_StationItem& obs)
{
    emit msg_CloseStationItem(obs, "all", 1);
}

// Mode 0 shows the point and mode 1 closes it; other values send nothing. sent_Sarea_msg follows
// the same rule.
void KoTreeWindow::sent_Spoint_msg(Special_Point& point, int mode)
{
    if (mode == 0)
        emit msg_ShowSpoint(point);
    else if (mode == 1)
        emit msg_CloseSpoint(point, 1);
}

void KoTreeWindow::sent_Sarea_msg(Special_Area& area, int mode)
{
    if (mode == 0)
        emit msg_ShowSArea(area);
    else if (mode == 1)
        emit msg_CloseSArea(area, 1);
}

void KoTreeWindow::selectStation(QTreeWidgetItem* item, int)
{
    // Remembered for either mouse button and before the menu opens, so it already names the
    // pressed item when a menu action runs.
    m_currentItem = item;
    if (!item || QGuiApplication::mouseButtons() != Qt::RightButton)
        return;
    item->setExpanded(true);
    // Item types without a menu simply show none.
    if (QMenu* menu = menuFor(item->type()))
        menu->exec(QCursor::pos());
}

// Finds by the exact full name, including letter case, since the text is used as a key of the
// index.
void KoTreeWindow::OnFind(bool)
{
    const QString text = m_findEdit->text();
    QTreeWidgetItem* target = m_nameIndex.value(text, nullptr);
    if (!target) {
        showError(text + QStringLiteral("不存在"));
        return;
    }
    // Deselects the other indexed items as it selects the target. Observations are not entered in
    // the index by AddStationItemToTree, so this loop leaves them alone.
    for (QTreeWidgetItem* item : m_nameIndex)
        item->setSelected(item == target);
    // Walks up to the root, since a target under a collapsed ancestor would stay hidden.
    for (QTreeWidgetItem* i = target; i; i = i->parent())
        i->setExpanded(true);
}

void KoTreeWindow::clearOtherWindows()
{
    ptrl::anomalyTable().clear(false);
    IPTRLContext* ctx = IPTRLContext::Instance();
    if (ctx && ctx->GetImageWindow())
        ctx->GetImageWindow()->clear();
}

// Opens in a fixed order: check the connection, reset the old project, read the project folder,
// then load. Failures before the reset leave the current tree untouched.
bool KoTreeWindow::OpenProj()
{
    if (!connected())
        return false;
    // A connection found dropped now would empty the tree for nothing.
    try {
        m_dataSet->mysql->queryRecord("select 1");
    } catch (const mysqlhelper::Ko_MySQL_Exception& e) {
        std::cout << e.message << std::flush;
        showError(QStringLiteral("数据库连接已断开！"));
        return false;
    }
    ParaSet* para = resetProject();
    if (!para)
        return true;
    // The old project is already cleared here, so a false result from this point on leaves the
    // tree empty.
    if (!para->ReadDirpath())
        return false;
    // A project without a folder gets one where the user's data live (a
    // Windows drive path would be a folder name of its own here).
    const std::string folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() + "/" + m_traits.defaultFolder;
    // Tested only after ReadDirpath has succeeded; a folder that is already set is never replaced
    // by the default one.
    if (para->projDir.isEmpty() && !para->SetDirpath(folder))
        return false;
    loadProject();
    return true;
}

bool KoTreeWindow::CloseProj()
{
    // Connected has to come first, since resetProject uses the context and the data manager
    // without testing them.
    return connected() && resetProject();
}

// Parent must not be null, and the station must end up directly under it.
void KoTreeWindow::addStationWithObservations(QTreeWidgetItem* parent, Ko_BasicNode& station)
{
    AddNodeToTree(parent, station);
    // AddNodeToTree does not return the new item, so it is picked up as the parent's last child.
    // Adding anything else in between would hang the observations on the wrong item.
    QTreeWidgetItem* item = parent->child(parent->childCount() - 1);
    std::vector<Ko_StationItem> observations;
    station.GetChildren(7, observations);
    for (Ko_StationItem& obs : observations)
        AddStationItemToTree(item, obs);
}

// Loads points by code 16 and areas by code 17 through m_dataSet, which must already be set. Each
// list is skipped when its query fails or its set item is not in the tree.
void KoTreeWindow::addSpecialObjects()
{
    std::vector<Special_Point> points;
    if (m_dataSet->QueryNodes("", 16, points) && GetPoints_TreeItem())
        for (Special_Point& point : points)
            AddNodeToTree(GetPoints_TreeItem(), point);
    std::vector<Special_Area> areas;
    if (m_dataSet->QueryNodes("", 17, areas) && GetAreas_TreeItem())
        for (Special_Area& area : areas)
            AddNodeToTree(GetAreas_TreeItem(), area);
}

// Drops the data and the display of the current project and returns the ParaSet for the next one.
// A null result means that nothing was touched, because the check comes before the first change.
ParaSet* KoTreeWindow::resetProject()
{
    IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
    auto* para = dynamic_cast<ParaSet*>(dm->GetDataset(ParaSetType));
    auto* osg = dynamic_cast<OsgDataSet*>(dm->GetDataset(OsgDataSetType));
    if (!para)
        return nullptr;
    // Sent before the data sets are destroyed, so directly connected listeners can let go of their
    // objects while the data still exist.
    emit msg_ClaerAllOsgData();
    if (osg)
        osg->Destroy();
    para->Destroy();
    clear();
    clearOtherWindows();
    return para;
}

void KoTreeWindow::update()
{
    // Without a worker, the progress dialog keeps its last value.
    if (m_worker)
        m_progressDlg.SetProgressValue(m_worker->m_progress);
}

void KoTreeWindow::Warnings(QString text)
{
    showError(text);
}
