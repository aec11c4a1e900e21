// The long-pipeline window: the tree of one pipeline project (pipeline,
// management offices with their high-consequence areas, sites, valve-room
// stations and their dated observations, special points and areas), made
// by T3dFactory::Create("StationWindow"). Shared behaviour: KoTreeWindow.
#pragma once

#include "patrolcore/KoTreeWindow.h"

class PATROL_EXPORT StationWindow : public KoTreeWindow
{
    Q_OBJECT
public:
    explicit StationWindow(QWidget* parent = nullptr);
    ~StationWindow() override;

    // Loads the first pipeline row with everything under it; the argument is not read.
    bool AddPipeline(int& unused);
    bool AddPolygonItemToTree(QTreeWidgetItem* area, Ko_PolygonItem& obs);
    // A station's observations by date, its route item kept first.
    void SorftChildren(QTreeWidgetItem* item) override;
    bool GetStationItemFromTree(QTreeWidgetItem* item, Ko_StationItem& obs)
    {
        return GetObservationFromTree(item, obs);
    }

    void sent_Close_KMZ(Ko_BasicNode& node);
    void sent_close_polggonitem_msg(Ko_PolygonItem& obs);
    void sent_Spolygon_msg(Special_Polygon& polygon, int mode);

    // The pipeline's line from the first pipeline row's KML/KMZ (every
    // point, the last one too); the file is found whatever the letter case
    // of its extension. Empty without a pipeline or a path.
    // A drawn high-consequence area, under the set item pressed last.
    bool AddPolygonNode(Special_Polygon& polygon);

    std::vector<osg::Vec3d> GetLine();
    std::vector<Special_Area> GetAllAreas();
    std::vector<Special_Polygon> GetAllPolygons();
    std::vector<Special_Point> GetAllPoints();

    // The inspection tools' special-feature records (special polygons,
    // areas, points): delete the node of the record's name; write the
    // record's row (by its id); write the row, then rename the tree item
    // of `previousName` to the record's name (false, nothing written, when
    // no item has that name). Each needs a selected database.
    template <typename T>
    bool DeleteSpecialNode(T& record);
    template <typename T>
    bool UpdateSpecialRecord(T& record);
    template <typename T>
    bool EditSpecialNode(T& record, const std::string& previousName);

signals:
    void msg_ShowSpolygon(Special_Polygon& polygon);
    void msg_CloseSpolygon(Special_Polygon& polygon, int mode);
    void msg_Analysis(Ko_BasicNode& node, bool on);
    void msg_SetKMZ(Ko_BasicNode& node);
    void msg_ShowKMZ(Ko_BasicNode& node);
    void msg_KMZLocation(Ko_BasicNode& node);
    void msg_CloseKMZ(Ko_BasicNode& node, int mode);
    void msg_SetProj(Ko_Station& station);
    void msg_close_polygonitem(Ko_PolygonItem& obs, int mode);

public slots:
    void OnSetProj() override;
    void OnNewLine(bool);
    void OnDeleteLine(bool);
    void OnEditKmz();
    void OnAddPolygonItem();
    void OnEditPolygonItem();
    void OnDeletePolygonItem();
    void OnPlay();
    void OnDeleteKmz();
    void OnSetKMZ();
    void OnAnalysis();
    void OffAnalysis();

protected:
    bool loadProject() override;
    QString kindTooltip(int kind) const override;
    void decorateNode(QTreeWidgetItem* item, Ko_BasicNode& node) override;
    QTreeWidgetItem* placeFor(QTreeWidgetItem* parent, int kind) override;
    bool checkKind(int kind) const override;
    void stateOfOwnKind(QTreeWidgetItem* item, bool show) override;
    void closeOwnKind(QTreeWidgetItem* item) override;
    void locateOwnKind(QTreeWidgetItem* item) override;
    bool locateAsArea(int kind) const override { return kind == 4 || kind == 17; }
    QMenu* menuFor(int kind) override;
    int childKind(int kind) const override;
    void afterNewStation(Ko_BasicNode& node) override;
    std::unique_ptr<BasicThread> sortWorker(const Ko_StationBase& station) override;
    std::unique_ptr<BasicThread> currentWorker(const std::vector<Ko_StationItem>& items) override;
    std::unique_ptr<BasicThread> pairWorker(const std::vector<Ko_StationItem>& items) override;

private:
    bool routeOwner(Ko_BasicNode& owner);
    void closeLine(QTreeWidgetItem* owner);

    QMenu* m_kmzMenu = nullptr;
    QMenu* m_hcaMenu = nullptr;
    QMenu* m_hcaItemMenu = nullptr;
    std::unique_ptr<KoObservationCache> m_cache;
};

template <typename T>
bool StationWindow::DeleteSpecialNode(T& record)
{
    return DeleteNode(QString::fromStdString(record.name), record.type);
}

template <typename T>
bool StationWindow::UpdateSpecialRecord(T& record)
{
    if (!connected())
        return false;
    return m_dataSet->UpdateNode(record, record.type);
}

template <typename T>
bool StationWindow::EditSpecialNode(T& record, const std::string& previousName)
{
    const QString previous = QString::fromStdString(previousName);
    QTreeWidgetItem* item = m_nameIndex.value(previous, nullptr);
    if (!item || !UpdateSpecialRecord(record))
        return false;
    const QString name = QString::fromStdString(record.name);
    disconnect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
    item->setText(0, name);
    m_nameIndex.remove(previous);
    m_nameIndex.insert(name, item);
    connect(m_tree, &QTreeWidget::itemChanged, this, &KoTreeWindow::ChangeStationStates);
    return true;
}
