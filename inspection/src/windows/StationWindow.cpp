// The long-pipeline tree: its kinds, loading, routes, high-consequence
// areas and the queries of its whole project.
#include "patrolcore/StationWindow.h"

#include "WindowMaker.h"

#include "patrolcore/FeatureQueries.h"

#include "MediaAdapter.h"
#include "patrolcore/InspectionDialogs.h"
#include "patrolcore/InspectionServices.h"
#include "patrolcore/Workers.h"

#include "compat/textcodec.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {
// A widget needs a widget application: a headless process (a core tool or
// test) gets no window, as before any window registered.
const bool registered = (T3dFactory::RegisterMaker("StationWindow", &ptrl::MakeWindow<StationWindow>), true);

// The observation caches the observation readers use are this window's.
class WindowCache : public KoObservationCache
{
public:
    // Hands each call on to the window, which holds the cached data. The pointer is not owned; the
    // window owns this object through m_cache, so the window outlives it.
    explicit WindowCache(KoTreeWindow* w) : m_window(w) {}
    Ko_DiffData& GetCacheData(const Ko_DiffData& data, int id) override { return m_window->GetCacheData(data, id); }
    Ko_DomData& GetCacheData(const Ko_DomData& data, int id) override { return m_window->GetCacheData(data, id); }
    void remove(int id) override { m_window->RemoveCacheData(id); }
    void clearAll() override { m_window->ClearCacheData(); }

private:
    KoTreeWindow* m_window;
};

} // namespace

// Kind 1 is the pipeline at the top of this tree and 5 the valve stations. Besides its own menus
// the constructor installs two hooks that reach beyond the window, the observation cache and the
// node close handler; the destructor has to take both back.
StationWindow::StationWindow(QWidget* parent)
    : KoTreeWindow(parent, Traits{1, 5, QStringLiteral("阀室观测日期"), QStringLiteral("阀室观测信息重复！"),
                                  "PTRL/longline", QStringLiteral("是否删除阀室观测信息?"), 2,
                                  QStringLiteral("管线数据已存在,是否删除管线再新建?"), QStringLiteral("是否删除管线?")})
{
    setWindowTitle(tr("长输管线"));  // the host's 视图 menu entry and tab
    // Makes an action owned by the tree widget and connects it to a slot of this class;
    // triggered's checked argument is dropped, as the slots take none.
    auto action = [this](const QString& text, void (StationWindow::*slot)()) {
        auto* a = new QAction(text, m_tree);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_kmzMenu = new QMenu(m_tree);
    m_kmzMenu->addAction(action(QStringLiteral("编辑管线"), &StationWindow::OnEditKmz));
    m_kmzMenu->addAction(action(QStringLiteral("删除管线"), &StationWindow::OnDeleteKmz));
    m_kmzMenu->addAction(action(QStringLiteral("设置管线渲染方式"), &StationWindow::OnSetKMZ));
    m_kmzMenu->addAction(action(QStringLiteral("缓冲分析"), &StationWindow::OnAnalysis));
    m_kmzMenu->addAction(action(QStringLiteral("关闭缓冲分析"), &StationWindow::OffAnalysis));
    m_hcaMenu = new QMenu(m_tree);
    m_hcaMenu->addAction(action(QStringLiteral("添加高后果区观测信息"), &StationWindow::OnAddPolygonItem));
    // These two actions also serve other menus, so menuFor sets the delete text each time before
    // this menu is returned.
    m_hcaMenu->addActions({m_deleteAction, m_locateAction});
    m_hcaItemMenu = new QMenu(m_tree);
    m_hcaItemMenu->addAction(action(QStringLiteral("编辑高后果区观测信息"), &StationWindow::OnEditPolygonItem));
    m_hcaItemMenu->addAction(action(QStringLiteral("删除高后果区观测信息"), &StationWindow::OnDeletePolygonItem));
    m_hcaItemMenu->addAction(action(QStringLiteral("查看高后果区观测信息"), &StationWindow::OnPlay));

    // Install gets the plain pointer, m_cache keeps the ownership.
    auto* cache = new WindowCache(this);
    KoObservationCache::Install(cache);
    m_cache.reset(cache);
    // The handler holds this and may be called from outside the window, so it must be gone before
    // the window is. The casts trust the code: node has to be the record type the code stands for,
    // for example Special_Polygon for 4.
    ptrl::SetNodeCloseHandler([this](int code, const Ko_BasicNode& node, int mode) {
        // The records that ask are of the kind their code names.
        Ko_BasicNode& n = const_cast<Ko_BasicNode&>(node);
        if (code == 1 || code == 5)
            sent_Close_KMZ(n);
        else if (code == 16)
            sent_Spoint_msg(static_cast<Special_Point&>(n), mode);
        else if (code == 17)
            sent_Sarea_msg(static_cast<Special_Area&>(n), mode);
        else if (code == 4)
            sent_Spolygon_msg(static_cast<Special_Polygon&>(n), mode);
    });
}

// The handler is removed without a test, the cache only if it is still the installed one: a cache
// that was installed later stays in place.
StationWindow::~StationWindow()
{
    ptrl::SetNodeCloseHandler(nullptr);
    if (KoObservationCache::Current() == m_cache.get())
        KoObservationCache::Install(nullptr);
}

QString StationWindow::kindTooltip(int kind) const
{
    switch (kind) {
    case 1: return QStringLiteral("管线");
    case 2: return QStringLiteral("管理处");
    case 3: return QStringLiteral("站点");
    case 4: return QStringLiteral("高后果区");
    case 5: return QStringLiteral("阀室");
    case 6: return QStringLiteral("事故");
    case 16: return QStringLiteral("特殊点");
    case 17: return QStringLiteral("特殊面");
    default: return QString();
    }
}

// Adds the fixed child items that have no record of their own. A pipeline or station gets a route
// item, which shows the node's kmzstr in column 1 and starts unchecked; a management office gets
// the set item under which its high-consequence areas are placed. The route is filled before
// addChild, so the tree sends no itemChanged for it.
void StationWindow::decorateNode(QTreeWidgetItem* item, Ko_BasicNode& node)
{
    if (node.type == 1 || node.type == 5) {
        auto* route = new QTreeWidgetItem(KindRoute);
        route->setText(0, QStringLiteral("管线路径"));
        route->setToolTip(0, QStringLiteral("管线路径"));
        route->setCheckState(0, Qt::Unchecked);
        route->setData(1, Qt::DisplayRole, QString::fromStdString(node.kmzstr));
        if (node.type == 1)
            route->setToolTip(1, QString::fromStdString(node.kmzstr));
        item->addChild(route);
    } else if (node.type == 2) {
        auto* set = new QTreeWidgetItem(KindHcaSet);
        set->setText(0, QStringLiteral("高后果区集"));
        set->setToolTip(0, QStringLiteral("高后果区集"));
        item->addChild(set);
    }
}

// High-consequence areas (kind 4) go under the office's set item instead of the office itself.
// Other kinds, a null parent and an office without a set item give back the parent unchanged.
QTreeWidgetItem* StationWindow::placeFor(QTreeWidgetItem* parent, int kind)
{
    if (kind != 4 || !parent)
        return parent;
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->type() == KindHcaSet)
            return parent->child(i);
    return parent;
}

bool StationWindow::loadProject()
{
    int unused = 0;
    return AddPipeline(unused);
}

// Loads the whole project top down: pipeline (1), offices (2), then for each office its sites (3)
// with their stations (5), and its high-consequence areas (4) with their observations (12). The
// special objects come last. Returns false only when there is no connection; a project without a
// pipeline still gets its special objects and true.
bool StationWindow::AddPipeline(int&)
{
    m_checkNewSpecial = false;
    if (!connected())
        return false;
    Ko_BasicNode pipeline;
    if (m_dataSet->QueryNode("", 1, pipeline)) {
        AddNodeToTree(nullptr, pipeline);
        QTreeWidgetItem* p = m_nameIndex.value(QString::fromStdString(pipeline.name));
        std::vector<Ko_BasicNode> offices;
        pipeline.GetChildren(2, offices);
        for (Ko_BasicNode& office : offices) {
            AddNodeToTree(p, office);
            // The item just added is taken to be the last child. This holds as long as
            // AddNodeToTree appends; if it ever sorted or inserted elsewhere, the sites would hang
            // under the wrong office. The sites and areas below are found in the same way.
            QTreeWidgetItem* m = p->child(p->childCount() - 1);
            std::vector<Ko_BasicNode> sites;
            office.GetChildren(3, sites);
            for (Ko_BasicNode& site : sites) {
                AddNodeToTree(m, site);
                QTreeWidgetItem* s = m->child(m->childCount() - 1);
                std::vector<Ko_Station> stations;
                site.GetChildren(5, stations);
                for (Ko_Station& station : stations)
                    addStationWithObservations(s, station);
            }
            std::vector<Special_Polygon> areas;
            office.GetChildren(4, areas);
            for (Special_Polygon& area : areas) {
                AddNodeToTree(m, area);
                // The area's item is not a direct child of the office, so the search for it starts
                // from the set item.
                QTreeWidgetItem* set = placeFor(m, 4);
                QTreeWidgetItem* h = set->child(set->childCount() - 1);
                std::vector<Ko_PolygonItem> items;
                area.GetChildren(12, items);
                for (Ko_PolygonItem& obs : items)
                    AddPolygonItemToTree(h, obs);
            }
        }
    }
    addSpecialObjects();
    return true;
}

// Adds one observation, with its video path as a child item, under a high-consequence area. The
// date identifies an observation within its area, since the edit, delete and play slots find the
// record again by it; a second one with the same date is therefore refused with a message.
bool StationWindow::AddPolygonItemToTree(QTreeWidgetItem* area, Ko_PolygonItem& obs)
{
    if (!area)
        return false;
    const QDate date = From_KoTime(obs.obdata);
    if (contain(area, 1, date)) {
        showError(QStringLiteral("高后果区观测信息重复！"));
        return false;
    }
    auto* item = new QTreeWidgetItem(12);
    item->setText(0, QStringLiteral("阀室观测日期"));
    item->setToolTip(0, QStringLiteral("阀室观测日期"));
    // Stored as a QDate and not as text, so the sort below follows the calendar and the slots can
    // read the date back.
    item->setData(1, Qt::DisplayRole, date);
    area->addChild(item);
    area->sortChildren(1, Qt::AscendingOrder);
    auto* video = new QTreeWidgetItem(KindVideo);
    video->setText(0, QStringLiteral("视频文件"));
    video->setData(1, Qt::DisplayRole, QString::fromStdString(obs.path));
    video->setToolTip(1, QString::fromStdString(obs.path));
    item->addChild(video);
    return true;
}

// Sorts a station's children by column 1 but keeps the route on top. The route's column 1 holds a
// path, which would otherwise be sorted in among the dates, so it is taken out, the rest is sorted
// and it goes back to place 0. Nothing happens for other kinds or when the first child is not a
// route.
void StationWindow::SorftChildren(QTreeWidgetItem* item)
{
    if (!item || item->type() != 5 || item->childCount() == 0 || item->child(0)->type() != KindRoute)
        return;
    // takeChild hands over the ownership; the unique_ptr holds the item until insertChild gives it
    // back to the tree.
    std::unique_ptr<QTreeWidgetItem> route(item->takeChild(0));
    item->sortChildren(1, Qt::AscendingOrder);
    item->insertChild(0, route.release());
}

// The close signals carry 1 when they come from here or the other sent_ methods, and 0 when
// stateOfOwnKind sends them because an item was merely unchecked.
void StationWindow::sent_Close_KMZ(Ko_BasicNode& node)
{
    if (node.type == 1 || node.type == 5)
        emit msg_CloseKMZ(node, 1);
}

void StationWindow::sent_close_polggonitem_msg(Ko_PolygonItem& obs)
{
    emit msg_close_polygonitem(obs, 1);
}

// Mode 0 shows the polygon, mode 1 closes it; other values do nothing. The node close handler
// passes its mode straight through to here.
void StationWindow::sent_Spolygon_msg(Special_Polygon& polygon, int mode)
{
    if (mode == 0)
        emit msg_ShowSpolygon(polygon);
    else if (mode == 1)
        emit msg_CloseSpolygon(polygon, 1);
}

// High-consequence areas and routes join the kinds the base class accepts.
bool StationWindow::checkKind(int kind) const
{
    return KoTreeWindow::checkKind(kind) || kind == 4 || kind == KindRoute;
}

// Sends the show or close signal for an area or a route. A route item has no record, so its
// parent's is read: the pipeline or station that holds the path. If the record can't be read,
// nothing is sent.
void StationWindow::stateOfOwnKind(QTreeWidgetItem* item, bool show)
{
    if (item->type() == 4) {
        Special_Polygon p;
        if (readItemNode(item, p))
            show ? emit msg_ShowSpolygon(p) : emit msg_CloseSpolygon(p, 0);
    } else if (item->type() == KindRoute) {
        Ko_BasicNode owner;
        if (item->parent() && readItemNode(item->parent(), owner))
            show ? emit msg_ShowKMZ(owner) : emit msg_CloseKMZ(owner, 0);
    }
}

// Takes the route off the view and ends its buffer analysis as well. Null and items other than
// pipeline or station are ignored, so closeOwnKind can pass a route's parent untested.
void StationWindow::closeLine(QTreeWidgetItem* ownerItem)
{
    Ko_BasicNode node;
    if (ownerItem && (ownerItem->type() == 1 || ownerItem->type() == 5) && readItemNode(ownerItem, node)) {
        sent_Close_KMZ(node);
        emit msg_Analysis(node, false);
    }
}

// Sends the close signals for an item. A pipeline or station and its route item come to the same
// closeLine call. An observation (12) is looked up by its area's id and the date in column 1, so
// its record must still exist when this runs.
void StationWindow::closeOwnKind(QTreeWidgetItem* item)
{
    const int kind = item->type();
    if (kind == 1 || kind == 5) {
        closeLine(item);
    } else if (kind == KindRoute) {
        closeLine(item->parent());
    } else if (kind == 12 && item->parent()) {
        Special_Polygon owner;
        Ko_PolygonItem obs;
        if (GetItemParent(item, owner) &&
            GetItemByDate(From_QData(item->data(1, Qt::DisplayRole).toDate()), owner.id, obs, 12))
            sent_close_polggonitem_msg(obs);
    } else if (kind == 4) {
        Special_Polygon p;
        if (readItemNode(item, p))
            sent_Spolygon_msg(p, 1);
    }
}

void StationWindow::locateOwnKind(QTreeWidgetItem* item)
{
    Ko_BasicNode owner;
    // Only a checked route, one that is shown, can be located.
    if (item->type() == KindRoute && item->checkState(0) == Qt::Checked && readItemNode(item->parent(), owner))
        emit msg_KMZLocation(owner);
}

// Picks the context menu for a kind and first labels the shared new, delete and edit actions for
// it. A null text leaves that action as the last call set it, so a kind whose menu offers an
// action must give its text here. Null is returned for kinds without a menu.
QMenu* StationWindow::menuFor(int kind)
{
    auto texts = [this](const char* n, const char* d, const char* e) {
        if (n)
            m_newAction->setText(QString::fromUtf8(n));
        if (d)
            m_deleteAction->setText(QString::fromUtf8(d));
        if (e)
            m_editAction->setText(QString::fromUtf8(e));
    };
    switch (kind) {
    case 1: texts("增加管理处", "删除管线", "编辑管线"); return m_pipelineMenu;
    case 2: texts("增加站点", "删除管理处", "编辑管理处"); return m_nodeMenu;
    case 3: texts("增加阀室", "删除站点", "编辑站点"); return m_nodeMenu;
    case 5: texts(nullptr, "删除阀室", "编辑阀室"); return m_stationMenu;
    case 4: texts(nullptr, "删除高后果区", nullptr); return m_hcaMenu;
    case 16: texts(nullptr, "删除特殊点", nullptr); return m_specialMenu;
    case 17: texts(nullptr, "删除特殊面", "编辑特殊面"); return m_specialMenu;
    case 7: return m_observationMenu;
    case 12: return m_hcaItemMenu;
    case KindRoute: return m_kmzMenu;
    case KindDsm:
    case KindDom: return m_fileMenu;
    case KindDiff: return m_diffMenu;
    case KindPointSet:
    case KindAreaSet: return m_setMenu;
    default: return nullptr;
    }
}

// What a new node under this kind becomes: offices under the pipeline (1 to 2), sites under an
// office (2 to 3), stations under a site (3 to 5). 0 means none; high-consequence areas are added
// through AddPolygonNode instead.
int StationWindow::childKind(int kind) const
{
    return kind == 1 ? 2 : kind == 2 ? 3 : kind == 3 ? 5 : 0;
}

// Shows a new node's route at once: finds the item by name, checks its route child and emits the
// show signal itself. A node whose item or route is not found is passed over.
void StationWindow::afterNewStation(Ko_BasicNode& node)
{
    QTreeWidgetItem* item = m_nameIndex.value(QString::fromStdString(node.name), nullptr);
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->type() == KindRoute) {
            setChecked(item->child(i), Qt::Checked);
            emit msg_ShowKMZ(node);
            return;
        }
    }
}

void StationWindow::OnSetProj()
{
    Ko_Station station;
    if (m_currentItem && readItemNode(m_currentItem, station))
        emit msg_SetProj(station);
}

// The route menu's slots act on the parent of the clicked item, because the path is part of that
// record. False means the current item isn't under a pipeline or station or the record can't be
// read; the slots then do nothing.
bool StationWindow::routeOwner(Ko_BasicNode& owner)
{
    QTreeWidgetItem* item = m_currentItem ? m_currentItem->parent() : nullptr;
    return item && (item->type() == 1 || item->type() == 5) && readItemNode(item, owner);
}

// Clears the path in the owner's record; the route item itself stays in the tree with an empty
// path. An answer other than 0 from ask() cancels. Text and check mark change only after the
// record is stored, so the tree doesn't show a change the database refused.
void StationWindow::OnDeleteKmz()
{
    if (!m_currentItem || ask(QStringLiteral("是否删除管线?")) != 0)
        return;
    QTreeWidgetItem* route = m_currentItem;
    Ko_StationBase owner;  // a station's projection is kept by the update
    if (!route->parent() || !readItemNode(route->parent(), owner))
        return;
    owner.kmzstr.clear();
    SentCloseMSG_HashItem(route, 0);
    // The overload is chosen by the static type: a station is written as Ko_StationBase, a
    // pipeline has to be cast down to Ko_BasicNode to be written as a plain node.
    const bool stored = owner.type == 5 ? UpdateNodeRecord(owner) : UpdateNodeRecord(static_cast<Ko_BasicNode&>(owner));
    if (stored) {
        route->setData(1, Qt::DisplayRole, QString());
        setChecked(route, Qt::Unchecked);
    }
}

void StationWindow::OnSetKMZ()
{
    Ko_BasicNode owner;
    if (routeOwner(owner))
        emit msg_SetKMZ(owner);
}

void StationWindow::OnAnalysis()
{
    Ko_BasicNode owner;
    if (routeOwner(owner))
        emit msg_Analysis(owner, true);
}

void StationWindow::OffAnalysis()
{
    Ko_BasicNode owner;
    if (routeOwner(owner))
        emit msg_Analysis(owner, false);
}

std::unique_ptr<BasicThread> StationWindow::sortWorker(const Ko_StationBase& station)
{
    // As in the oilfield tree, only the common base part reaches the worker's station.
    Ko_Station s;
    static_cast<Ko_StationBase&>(s) = station;
    return std::make_unique<ComputSortDiff_Thread>(s);
}

std::unique_ptr<BasicThread> StationWindow::currentWorker(const std::vector<Ko_StationItem>& items)
{
    return std::make_unique<ComputCurrentDiff_Thread>(items);
}

std::unique_ptr<BasicThread> StationWindow::pairWorker(const std::vector<Ko_StationItem>& items)
{
    return std::make_unique<ComputTwoStationDiff_Thread>(items);
}

std::vector<osg::Vec3d> StationWindow::GetLine()
{
    return FeatureQueries::GetLine();
}

std::vector<Special_Area> StationWindow::GetAllAreas()
{
    return FeatureQueries::GetAllAreas();
}

std::vector<Special_Polygon> StationWindow::GetAllPolygons()
{
    return FeatureQueries::GetAllPolygons();
}

std::vector<Special_Point> StationWindow::GetAllPoints()
{
    return FeatureQueries::GetAllPoints();
}

void StationWindow::OnNewLine(bool)
{
    newTopNode();
}

void StationWindow::OnDeleteLine(bool)
{
    deleteTopNode();
}

// Lets the user choose another path for a route and stores it in the owner's record. A cancelled
// dialog changes nothing. The old route is closed first, and the item ends up unchecked, so the
// new path appears only when the user checks it.
void StationWindow::OnEditKmz()
{
    QTreeWidgetItem* route = m_currentItem;
    QTreeWidgetItem* ownerItem = route ? route->parent() : nullptr;
    if (!ownerItem || (ownerItem->type() != 1 && ownerItem->type() != 5))
        return;
    Ko_StationBase station;
    Ko_BasicNode pipeline;
    // owner is a reference to one of the two records, not a copy: the path set through it below
    // lands in the record that UpdateNodeRecord then writes, station or pipeline, each with its
    // own overload.
    Ko_BasicNode& owner = ownerItem->type() == 5 ? station : pipeline;
    if (!(ownerItem->type() == 5 ? readItemNode(ownerItem, station) : readItemNode(ownerItem, pipeline)))
        return;
    IPTRLContext* ctx = IPTRLContext::Instance();
    const ptrl::PathDialogResult r =
        ptrl::RunPathDialog(ctx ? ctx->GetMainWidget() : nullptr, QString::fromStdString(owner.kmzstr));
    if (!r.accepted)
        return;
    owner.kmzstr = r.path.toStdString();
    SentCloseMSG_HashItem(route, 0);
    const bool stored = ownerItem->type() == 5 ? UpdateNodeRecord(station) : UpdateNodeRecord(pipeline);
    if (stored) {
        setChecked(route, Qt::Unchecked);
        // Writing the path raises itemChanged, which ChangeStationStates would take as a change of
        // the item's state; the slot is cut off for this one write and connected again right after
        // it.
        disconnect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
        route->setData(1, Qt::DisplayRole, r.path);
        connect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
    }
}

// Adds a high-consequence area while the set item of an office is current. The set has no record,
// so the office above it supplies the parent id in fid and is also the parent passed to
// AddNodeAndItem. m_checkNewSpecial is true here and false while a project loads.
bool StationWindow::AddPolygonNode(Special_Polygon& polygon)
{
    m_checkNewSpecial = true;
    if (!m_currentItem || m_currentItem->type() != KindHcaSet || !m_currentItem->parent())
        return false;
    QTreeWidgetItem* officeItem = m_currentItem->parent();
    Ko_BasicNode office;
    if (!readItemNode(officeItem, office))
        return false;
    polygon.fid = office.id;
    return AddNodeAndItem(officeItem, polygon);
}

// Asks for date and file of a new observation and stores it under the current area. The tree gets
// its item only after AddItem has succeeded, so a failed insert or a missing connection leaves no
// item without a record.
void StationWindow::OnAddPolygonItem()
{
    QTreeWidgetItem* areaItem = m_currentItem;
    if (!areaItem)
        return;
    IPTRLContext* ctx = IPTRLContext::Instance();
    const ptrl::ObservationDialogResult d = ptrl::RunObservationDialog(ctx ? ctx->GetMainWidget() : nullptr, true, {});
    Special_Polygon area;
    if (d.accepted && readItemNode(areaItem, area)) {
        Ko_PolygonItem obs;
        obs.obdata = From_QData(d.date);
        // The observation dialog is shared with the stations; for an area its dsmPath field
        // carries the video file's path.
        obs.path = d.dsmPath.toStdString();
        obs.fid = area.id;
        obs.type = 12;
        if (connected() && m_dataSet->AddItem(obs, 12))
            AddPolygonItemToTree(areaItem, obs);
    }
    areaItem->setExpanded(true);
}

// Changes date and path of an observation. The stored record is found by the date the item shows,
// so that date is read before anything changes. The new date must not belong to a sibling; the
// item itself is left out of this test, so the path can be changed alone. The tree follows only
// when the record has been updated.
void StationWindow::OnEditPolygonItem()
{
    QTreeWidgetItem* item = m_currentItem;
    QTreeWidgetItem* areaItem = item ? item->parent() : nullptr;
    if (!areaItem)
        return;
    Special_Polygon area;
    Ko_PolygonItem stored;
    const QDate oldDate = item->data(1, Qt::DisplayRole).toDate();
    if (GetItemParent(item, area) && GetItemByDate(From_QData(oldDate), area.id, stored, 12)) {
        ptrl::ObservationDialogResult init;
        init.date = oldDate;
        init.dsmPath = QString::fromStdString(stored.path);
        IPTRLContext* ctx = IPTRLContext::Instance();
        const ptrl::ObservationDialogResult d =
            ptrl::RunObservationDialog(ctx ? ctx->GetMainWidget() : nullptr, true, init);
        if (d.accepted) {
            for (int i = 0; i < areaItem->childCount(); ++i) {
                if (areaItem->child(i) != item && areaItem->child(i)->data(1, Qt::DisplayRole).toDate() == d.date) {
                    areaItem->sortChildren(1, Qt::AscendingOrder);
                    showError(QStringLiteral("高后果区观测信息重复！"));
                    return;
                }
            }
            // Sent before the fields change: receivers must get the old date and path to close
            // what they have open.
            emit msg_close_polygonitem(stored, 1);
            stored.obdata = From_QData(d.date);
            stored.path = d.dsmPath.toStdString();
            if (UpdateNodeRecord(stored)) {
                item->setData(1, Qt::DisplayRole, d.date);
                // The path is shown by the video child, not by the observation's own item.
                for (int i = 0; i < item->childCount(); ++i)
                    if (item->child(i)->type() == KindVideo)
                        item->child(i)->setData(1, Qt::DisplayRole, d.dsmPath);
            }
        }
        item->setExpanded(true);
    }
    // A new date can move the item to another place among its siblings.
    areaItem->sortChildren(1, Qt::AscendingOrder);
}

// Deletes the selected observations after one question for all. Targets are noted first as area
// and date, since the selection changes while items are deleted. Each is then looked up again in
// its area, where the date identifies it; one that is no longer there is passed over.
void StationWindow::OnDeletePolygonItem()
{
    if (!m_currentItem || ask(QStringLiteral("是否删除高后果区观测信息?")) != 0)
        return;
    const int kind = m_currentItem->type();
    struct Target { QTreeWidgetItem* area; QDate date; };
    std::vector<Target> targets;
    for (QTreeWidgetItem* item : m_tree->selectedItems()) {
        // The selection may mix kinds; only items of the current item's kind are deleted.
        if (item->type() != kind)
            continue;
        if (!item->parent())
            return;
        targets.push_back({item->parent(), item->data(1, Qt::DisplayRole).toDate()});
    }
    // The areas stay while their observations go: their items stay valid.
    for (const Target& t : targets) {
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < t.area->childCount(); ++i)
            if (t.area->child(i)->type() == kind && t.area->child(i)->data(1, Qt::DisplayRole).toDate() == t.date)
                item = t.area->child(i);
        Special_Polygon area;
        if (!item || !readItemNode(t.area, area))
            continue;
        // The close message goes out while record and item still exist, as closing reads the
        // record by the item's date. The item is removed only when the database has deleted the
        // record.
        SentCloseMSG_HashItem(item, 1);
        if (DeleteItemsByDate(From_QData(t.date), area, 12))
            deleteItemWithSubtree(item);
    }
    // It may point to an item that was just deleted, so it can't be kept.
    m_currentItem = nullptr;
}

// Opens the current observation's media. The tree item holds only date and path, so the full
// record is read by area id and date; if either lookup fails nothing opens.
void StationWindow::OnPlay()
{
    Special_Polygon area;
    Ko_PolygonItem obs;
    if (m_currentItem && GetItemParent(m_currentItem, area) &&
        GetItemByDate(From_QData(m_currentItem->data(1, Qt::DisplayRole).toDate()), area.id, obs, 12))
        ptrl::playMedia(obs);
}
