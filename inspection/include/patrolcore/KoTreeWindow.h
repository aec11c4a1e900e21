// What the long-pipeline window (StationWindow) and the oilfield window
// (OilWindow) share: the project tree of one inspection database with its
// check boxes, context menus, name index and observation caches; the node
// access templates through which every action re-reads what it needs (the
// tree keeps names, dates and row ids only); the anomaly layers and their
// computing. The two windows differ in their top node, their station kind
// and the kinds only the long-pipeline tree has (routes, high-consequence
// areas), which they supply through the protected hooks.
//
// Signals carry records freshly read from the database; the host connects
// them (direct connections: the arguments are references). Close signals
// carry 0 when a box was unchecked and 1 when the object leaves the tree.
#pragma once

#include "patrolcore/IWindows.h"
#include "patrolcore/KoItems.h"
#include "patrolcore/KoRecords.h"
#include "patrolcore/PipelineDataSet.h"
#include "patrolcore/ReportWriter.h"
#include "patrolcore/ko_progressDlg.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QGridLayout;
class QLineEdit;
class ParaSet;
class QMenu;
class QToolButton;
class BasicThread;

// Item kinds that are no table (the others are table codes).
enum KoTreeKind {
    KindRawImages = 10, KindDsm = 8, KindDom = 9, KindDiff = 11, KindVideo = 13, KindRoute = 15,
    KindHcaSet = 18, KindPointSet = 19, KindAreaSet = 20
};

class PATROL_EXPORT KoTreeWindow : public IDockWindow
{
    Q_OBJECT
public:
    ~KoTreeWindow() override;

    void InitDlg() override {}
    // Empties the tree, the name index and the caches; no current item.
    void clear() override;

    // Clears this window, the anomaly table and the image window and loads
    // the selected database's project. False (with a message) without a
    // database, when the connection is found dropped (the tree is then left
    // as it was) or when the project folder cannot be read or stored.
    bool OpenProj();
    bool CloseProj();
    bool NewProj() { return true; }
    bool SaveProj() { return true; }

    bool AddNodeToTree(QTreeWidgetItem* parent, Ko_BasicNode& node);
    bool AddStationItemToTree(QTreeWidgetItem* station, Ko_StationItem& obs);
    virtual void SorftChildren(QTreeWidgetItem* item);
    // True, after the message "<name>名称重复！", when the tree holds the name.
    bool isReiterated_node(QString name);
    // False, after a message, for an empty name or one over 30 characters
    // (the name columns hold 30).
    static bool IsStorableName(const QString& name);
    static QDate From_KoTime(Ko_Time date);
    static Ko_Time From_QData(QDate date);
    Qt::CheckState GetItemCheckState(QTreeWidgetItem* item, int column);
    QTreeWidget* tree() const { return m_tree; }
    // The row id a node item was made with (-1: none).
    static int storedIdOf(QTreeWidgetItem* item);

    void sent_Close_msg(Ko_StationItem& obs);
    void sent_Spoint_msg(Special_Point& point, int mode);
    void sent_Sarea_msg(Special_Area& area, int mode);

    // Check boxes and removal.
    void SetitemState(QTreeWidgetItem* item, int column, Qt::CheckState state);
    void SentCloseMSG_HashItem(QTreeWidgetItem* item, int recursive);
    void RemoveHashItem(QTreeWidgetItem* item);

    // Observations shown in the tree.
    bool GetObservationFromTree(QTreeWidgetItem* item, Ko_StationItem& obs);
    std::vector<Ko_StationItem> GetSelectedStationItem();
    std::vector<QTreeWidgetItem*> GetCurrentShowItems();
    bool IsDiffChecked(Ko_StationItem obs);
    bool IsDsmChecked(Ko_StationItem obs);  // the orthophoto layer
    bool SetcurrentdiffSelected(Ko_StationItem& obs);
    bool contain(QTreeWidgetItem* item, int column, QDate date);
    Ko_DomData& GetCacheData(Ko_DomData data, int id);
    Ko_DiffData& GetCacheData(Ko_DiffData data, int id);
    void RemoveCacheData(int id);
    void ClearCacheData();

    // Anomaly computing of the observations with a layer shown.
    void PickCurrentShowItemsDiff();

    // The report of the shown observations that have an anomaly result, and
    // the special objects as shapefiles (ReportWriter, ShapefileWriter).
    void OutPutReport();
    void Fun_Report(std::string folder, std::vector<Ko_StationItem>& items);
    void OutputReportWord(std::string folder, std::vector<Ko_StationItem>& items, int& progress);
    void OutputReportPDF(std::string folder, std::vector<Ko_StationItem>& items, int& progress);
    QString GenerateWord(std::string folder, std::vector<Ko_StationItem>& items, int& progress);
    void OutPutShap();
    // Mode 0: the second observation against the first; mode 1: each
    // against the one before it in its station. False when refused.
    bool Fun_ComputDiff(std::vector<Ko_StationItem>& items, int mode);

    // Deletes the row of the node the tree shows under that name (by its
    // id, so a node of the same name elsewhere stays) with its subtree,
    // after the close signals of the subtree. False, leaving the item, when
    // the row could not be deleted.
    bool DeleteNode(QString name, int code);
    bool Delete_SpecialPoints();
    bool Delete_SpecialAreas();
    QTreeWidgetItem* GetPoints_TreeItem();
    QTreeWidgetItem* GetAreas_TreeItem();
    bool AddPointNode(Special_Point& point);
    bool AddAreaNode(Special_Area& area);

    // Node access: each re-fetches the dataset and needs a selected database.
    template <typename T>
    bool GetNode(QString name, T& record, int code);
    // Inserts, takes the row id the database gave and adds the tree item.
    template <typename T>
    bool AddNodeAndItem(QTreeWidgetItem* parent, T& record);
    // False also when no row has the record's id.
    template <typename T>
    bool UpdateNodeRecord(T& record);
    template <typename T>
    bool DeleteNodeRecord(T& record) { return DeleteNode(QString::fromStdString(record.GetName()), record.type); }
    template <typename T>
    bool GetItemParent(QTreeWidgetItem* item, T& owner);
    template <typename T>
    bool GetItemByDate(Ko_Time date, int fid, T& record, int code);
    template <typename T>
    bool DeleteItemsByDate(Ko_Time date, T& owner, int code);

    // The item last pressed in the tree (selectStation); null before any.
    QTreeWidgetItem* currentItem() const { return m_currentItem; }
    // Stores the record (UpdateNodeRecord) and renames the item of `oldName`
    // to the record's name, index and text, without a check-state change.
    // False, changing nothing, when no item has that name or the store fails.
    template <typename T>
    bool UpdataNode(T& record, std::string oldName);

signals:
    void msg_ShowStationItem(Ko_StationItem& obs, std::string layer);
    void msg_CloseStationItem(Ko_StationItem& obs, std::string layer, int mode);
    void msg_ItemLocation(Ko_StationItem& obs);
    void msg_ShowSpoint(Special_Point& point);
    void msg_CloseSpoint(Special_Point& point, int mode);
    void msg_ShowSArea(Special_Area& area);
    void msg_CloseSArea(Special_Area& area, int mode);
    void msg_nodeLocation(Ko_BasicNode& node);
    void msg_SpolygonLocation(Special_Area& area);
    void msg_ClaerAllOsgData();

public slots:
    void OnDeletediff(Ko_StationItem& obs, std::string layer, int mode);
    void selectStation(QTreeWidgetItem* item, int column);
    void ChangeStationStates(QTreeWidgetItem* item, int column);
    void OnSetLocation(QTreeWidgetItem* item, int column);
    void OnFind(bool);
    void OnLocation();
    void OnNewNode();
    void OnDeleteNode();
    void OnEditNode();
    virtual void OnSetProj() = 0;
    void OnAddStationItem();
    void OnEditStationItem();
    void OnDeleteStationItem();
    void OnPickDiffbySort();
    void OnPickDiffbyItem();
    void OnOpenpath();
    void OnOpenDiffview();
    void OnCloseDiffview();
    void OnCheckDiffTime();
    void OnSaveDiff();
    void OnGetEoInfo();
    void update();
    void Warnings(QString text);

protected:
    // What tells the two trees apart.
    struct Traits
    {
        int topKind;              // 1 pipeline, 28 survey area
        int stationKind;          // 5 valve-room station, 29 oilfield station
        QString observationText;  // "阀室观测日期" / "测站观测日期"
        QString duplicateText;    // "阀室观测信息重复！" / "测站观测信息重复！"
        std::string defaultFolder;  // below the user's data folder: "PTRL/longline" / "PTRL/oil"
        QString deleteObservationsQuestion;
        int layoutMargin;         // -1: the style's
        QString replaceTopQuestion;  // "管线数据已存在,是否删除管线再新建?"
        QString deleteTopQuestion;   // "是否删除管线?"
    };
    // Creating and deleting the top node (pipeline / survey area).
    // Empties the scene, the datasets, this tree and the other windows;
    // null (and nothing emptied) without a parameter set.
    ParaSet* resetProject();
    void newTopNode();
    void deleteTopNode();
    template <typename T>
    void editNode(QTreeWidgetItem* item, T& record);
    KoTreeWindow(QWidget* parent, Traits traits);

    // Loads the tree from the database (AddPipeline / AddSurveyArea).
    virtual bool loadProject() = 0;
    // Loading helpers of both trees: a station (the last child of `parent`
    // afterwards) with its observations; every special point and area.
    void addStationWithObservations(QTreeWidgetItem* parent, Ko_BasicNode& station);
    void addSpecialObjects();
    // Text and tooltip of a node kind; empty tooltip: not a node of this tree.
    virtual QString kindTooltip(int kind) const = 0;
    // Children a node item gets at creation (routes, sets) and where it goes.
    virtual void decorateNode(QTreeWidgetItem* item, Ko_BasicNode& node) { (void)item, (void)node; }
    virtual QTreeWidgetItem* placeFor(QTreeWidgetItem* parent, int kind) { (void)kind; return parent; }
    // Check, close and locate handling of the kinds only one tree has.
    virtual bool checkKind(int kind) const;
    virtual void stateOfOwnKind(QTreeWidgetItem* item, bool show) { (void)item, (void)show; }
    virtual void closeOwnKind(QTreeWidgetItem* item) { (void)item; }
    virtual void locateOwnKind(QTreeWidgetItem* item) { (void)item; }
    virtual bool locateAsArea(int kind) const { return kind == 17; }
    // The menu of a kind, with the texts of the shared actions set; null: none.
    virtual QMenu* menuFor(int kind) = 0;
    // The kind a new child of a node of `kind` gets (0: none).
    virtual int childKind(int kind) const = 0;
    virtual void afterNewStation(Ko_BasicNode& node) { (void)node; }
    virtual std::unique_ptr<BasicThread> sortWorker(const Ko_StationBase& station) = 0;
    virtual std::unique_ptr<BasicThread> currentWorker(const std::vector<Ko_StationItem>& items) = 0;
    virtual std::unique_ptr<BasicThread> pairWorker(const std::vector<Ko_StationItem>& items) = 0;

    PipelineDataSet* dataSet();
    bool connected();  // re-fetches the dataset; tells the user when there is no database
    // The station of an observation row (by its fid).
    bool stationOf(const Ko_StationItem& obs, Ko_StationBase& station);
    QTreeWidgetItem* layerItem(const Ko_StationItem& obs, int layerKind);
    void closeDiffLayers(QTreeWidgetItem* obsItem);
    void refreshDiffLayers(QTreeWidgetItem* obsItem);
    void runWorker(std::unique_ptr<BasicThread> worker, const QString& text);
    void setChecked(QTreeWidgetItem* item, Qt::CheckState state);  // without the check handler
    // False, after "<path>不存在！", when a named surface model or orthophoto is missing.
    bool filesExist(const std::vector<std::string>& paths);
    void deleteItemWithSubtree(QTreeWidgetItem* item);
    bool deleteNodeItem(QTreeWidgetItem* item, int code);
    void clearOtherWindows();
    // The row id an item of a node was made with (-1: none).
    static int storedId(QTreeWidgetItem* item);
    // The node an item shows: by its row id, else by its name.
    template <typename T>
    bool readItemNode(QTreeWidgetItem* item, T& record);
    void showError(const QString& text);
    int ask(const QString& text);  // 0: "确定"

    Traits m_traits;
    PipelineDataSet* m_dataSet = nullptr;
    QTreeWidgetItem* m_currentItem = nullptr;
    bool m_checkNewSpecial = false;
    QWidget* m_container = nullptr;
    QGridLayout* m_mainLayout = nullptr;
    QTreeWidget* m_tree = nullptr;
    QWidget* m_searchBar = nullptr;
    QGridLayout* m_searchLayout = nullptr;
    QToolButton* m_findButton = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QMenu* m_setMenu = nullptr;
    QMenu* m_specialMenu = nullptr;
    QMenu* m_nodeMenu = nullptr;
    QAction* m_newAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_editAction = nullptr;
    QAction* m_locateAction = nullptr;
    QMenu* m_pipelineMenu = nullptr;
    QMenu* m_stationMenu = nullptr;
    QMenu* m_observationMenu = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_diffMenu = nullptr;
    QHash<QString, QTreeWidgetItem*> m_nameIndex;
    QHash<int, Ko_DomData> m_domCache;
    QHash<int, Ko_DiffData> m_diffCache;
    ko_progressDlg m_progressDlg;
    BasicThread* m_worker = nullptr;
    std::unique_ptr<ReportWriter> m_report;
};

template <typename T>
bool KoTreeWindow::GetNode(QString name, T& record, int code)
{
    if (!connected())
        return false;
    return m_dataSet->QueryNode("where name='" + m_dataSet->mysql->escapeString(name.toStdString()) + "'", code,
                                record);
}

template <typename T>
bool KoTreeWindow::AddNodeAndItem(QTreeWidgetItem* parent, T& record)
{
    if (!IsStorableName(QString::fromStdString(record.name)) || !connected())
        return false;
    if (!m_dataSet->AddNode(record, record.type))
        return false;
    // The row just inserted on this connection, whatever other rows share its name.
    record.id = int(m_dataSet->mysql->lastInsertID());
    AddNodeToTree(parent, record);
    if (parent)
        parent->setExpanded(true);
    return true;
}

template <typename T>
bool KoTreeWindow::UpdateNodeRecord(T& record)
{
    if (!connected())
        return false;
    const std::string table = PipelineDataSet::Gettablename(record.type);
    if (table.empty() || m_dataSet->Getcount("where id=" + IntToString(record.id), record.type) <= 0)
        return false;
    return m_dataSet->UpdateNode(record, record.type);
}

template <typename T>
bool KoTreeWindow::GetItemParent(QTreeWidgetItem* item, T& owner)
{
    if (!item || (item->type() != 7 && item->type() != 12) || !item->parent())
        return false;
    QTreeWidgetItem* parent = item->parent();
    if (parent->type() != m_traits.stationKind && parent->type() != 4)
        return false;
    return readItemNode(parent, owner);
}

template <typename T>
bool KoTreeWindow::readItemNode(QTreeWidgetItem* item, T& record)
{
    if (!item)
        return false;
    const int id = storedId(item);
    if (id < 0)
        return GetNode(item->text(0), record, item->type());
    if (!connected())
        return false;
    return m_dataSet->QueryNode("where id=" + IntToString(id), item->type(), record);
}

template <typename T>
bool KoTreeWindow::GetItemByDate(Ko_Time date, int fid, T& record, int code)
{
    if (!connected())
        return false;
    return m_dataSet->QueryNode("where obdata='" + Ko_Time::ToString(date) + "' and fid=" + IntToString(fid), code,
                                record);
}

template <typename T>
bool KoTreeWindow::DeleteItemsByDate(Ko_Time date, T& owner, int code)
{
    if (!connected())
        return false;
    return m_dataSet->DeleteItemByDate(date, owner, code);
}

template <typename T>
bool KoTreeWindow::UpdataNode(T& record, std::string oldName)
{
    QTreeWidgetItem* item = m_nameIndex.value(QString::fromStdString(oldName), nullptr);
    if (!item || !UpdateNodeRecord(record))
        return false;
    const QString name = QString::fromStdString(record.name);
    disconnect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
    item->setText(0, name);
    connect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
    m_nameIndex.remove(QString::fromStdString(oldName));
    m_nameIndex.insert(name, item);
    return true;
}
