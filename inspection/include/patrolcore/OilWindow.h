// The oilfield window: the tree of one oilfield project (survey area,
// oilfield stations and their dated observations, special points and
// areas), made by T3dFactory::Create("OilWindow"). Shared behaviour:
// KoTreeWindow; no routes and no high-consequence areas here.
#pragma once

#include "patrolcore/KoTreeWindow.h"

class PATROL_EXPORT OilWindow : public KoTreeWindow
{
    Q_OBJECT
public:
    explicit OilWindow(QWidget* parent = nullptr);

    // Loads the first survey-area row with its stations; the argument is not read.
    bool AddSurveyArea(int& unused);
    bool GetOilStationItemFromTree(QTreeWidgetItem* item, Ko_StationItem& obs)
    {
        return GetObservationFromTree(item, obs);
    }

signals:
    void msg_SetProj(Ko_BasicNode& station);

public slots:
    void OnSetProj() override;
    void OnNewSurveyArea(bool);
    void OnDeleteSurveyArea(bool);

protected:
    bool loadProject() override;
    QString kindTooltip(int kind) const override;
    QMenu* menuFor(int kind) override;
    int childKind(int kind) const override { return kind == 28 ? 29 : 0; }
    std::unique_ptr<BasicThread> sortWorker(const Ko_StationBase& station) override;
    std::unique_ptr<BasicThread> currentWorker(const std::vector<Ko_StationItem>& items) override;
    std::unique_ptr<BasicThread> pairWorker(const std::vector<Ko_StationItem>& items) override;
};
