// Worker threads of the inspection core. The starter creates a worker with
// copies of (or pointers to) its inputs, starts it, polls m_progress while
// it runs and deletes it after finished(). Workers that use the database
// open their own connection with the settings of the context's database
// (never the GUI thread's connection) and never open a window.
#pragma once

#include "patrolcore/KoItems.h"
#include "patrolcore/KoMySQL.h"
#include "patrolcore/KoRecords.h"

#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CImageRead;

class PATROL_EXPORT BasicThread : public QThread
{
    Q_OBJECT
public:
    BasicThread() : QThread(nullptr) {}
    void run() override {}
    virtual int getLastError() { return 0; }
    virtual int getRunInformation() { return m_runInformation; }
    virtual void stopThread() = 0;

    int m_progress = 0;        // percentage of the step being run
    bool m_isGameOver = false;
    int m_runInformation = 0;

public slots:
    void gameOver();

protected:
    // Runs `work` with this thread's own database connection installed.
    void withOwnDatabase(const std::function<void()>& work);
    mysqlhelper::DBConf m_dbConf;  // the context database's settings, taken at construction
    bool m_hasDb = false;
    void takeDatabaseSettings();
};

// What every worker adds: its stop flag and its warning signal (connected
// by the starters; the anomaly workers emit it when a result cannot be
// written).
class PATROL_EXPORT WorkerThread : public BasicThread
{
    Q_OBJECT
public:
    WorkerThread() { takeDatabaseSettings(); }
    void stopThread() override { m_stopRequested = true; }
    bool m_stopRequested = false;
signals:
    void warningBox(QString text);
};


// Every consecutive pair of a station's observations, oldest first.
class PATROL_EXPORT ComputSortDiff_Thread : public WorkerThread
{
    Q_OBJECT
public:
    explicit ComputSortDiff_Thread(Ko_Station station) : m_station(std::move(station)) {}
    void run() override;
    Ko_Station m_station;
};

class PATROL_EXPORT ComputSortOilDiff_Thread : public WorkerThread
{
    Q_OBJECT
public:
    explicit ComputSortOilDiff_Thread(Ko_OilStation station) : m_station(std::move(station)) {}
    void run() override;
    Ko_OilStation m_station;
};

// Each observation against the one before it in its own station.
class PATROL_EXPORT ComputCurrentDiff_Thread : public WorkerThread
{
    Q_OBJECT
public:
    explicit ComputCurrentDiff_Thread(std::vector<Ko_StationItem> items) : m_items(std::move(items)) {}
    void run() override;
    std::vector<Ko_StationItem> m_items;
};

class PATROL_EXPORT ComputCurrentOilDiff_Thread : public WorkerThread
{
    Q_OBJECT
public:
    explicit ComputCurrentOilDiff_Thread(std::vector<Ko_StationItem> items) : m_items(std::move(items)) {}
    void run() override;
    std::vector<Ko_StationItem> m_items;
};

// The second observation against the first.
class PATROL_EXPORT ComputTwoStationDiff_Thread : public WorkerThread
{
    Q_OBJECT
public:
    explicit ComputTwoStationDiff_Thread(std::vector<Ko_StationItem> items) : m_items(std::move(items)) {}
    void run() override;
    std::vector<Ko_StationItem> m_items;
};

class PATROL_EXPORT ComputTwoOilStationDiff_Thread : public WorkerThread
{
    Q_OBJECT
public:
    explicit ComputTwoOilStationDiff_Thread(std::vector<Ko_StationItem> items) : m_items(std::move(items)) {}
    void run() override;
    std::vector<Ko_StationItem> m_items;
};

class PATROL_EXPORT ReadZDSM_Thread : public WorkerThread
{
    Q_OBJECT
public:
    ReadZDSM_Thread(std::string path, Ko_DsmData* dsm) : m_path(std::move(path)), m_dsm(dsm) {}
    void run() override;
    std::string m_path;
    Ko_DsmData* m_dsm;  // not owned
};

class PATROL_EXPORT ReadZDOM_Thread : public WorkerThread
{
    Q_OBJECT
public:
    ReadZDOM_Thread(std::string path, Ko_DomData* dom) : m_path(std::move(path)), m_dom(dom) {}
    void run() override;
    std::string m_path;
    Ko_DomData* m_dom;  // not owned
};

class PATROL_EXPORT ReadEo_Thread : public WorkerThread
{
    Q_OBJECT
public:
    ReadEo_Thread(std::string path, Ko_EOData* eo) : m_path(std::move(path)), m_eo(eo) {}
    void run() override;
    std::string m_path;
    Ko_EOData* m_eo;  // not owned
};

// What the zoom-view workers read and fill of a zoom view (the image
// window's views derive from it).
struct PATROL_EXPORT ZoomViewState
{
    Ko_StationItem item;
    SdiffData patch;
    double center[2] = {0, 0};
    QString tooltip;
    std::shared_ptr<CImageRead> reader;
    float centerInWindow[2] = {0, 0};
    double scale = 1;
    bool imageReady = false;
    std::vector<ImageData> images;
    int viewWidth = 0;   // the view's size, for the display scale
    int viewHeight = 0;
};

// Reads each view's orthophoto window (2 x half size square at most) around
// its anomaly, with the anomaly's box drawn in red.
class PATROL_EXPORT ReadImage_Thread : public WorkerThread
{
    Q_OBJECT
public:
    explicit ReadImage_Thread(std::vector<ZoomViewState*> views) : m_views(std::move(views)) {}
    void run() override;
    std::vector<ZoomViewState*> m_views;  // not owned
    int m_halfSize = 500;
    int m_maxHalfSize = 0;   // when above 0, the half-size read is at most this (the GL texture limit / 2)
signals:
    void imageReaded(Ko_StationItem* item);
    void sent_result(bool ok, int index);
};

// The raw photos that see the view's anomaly centre.
class PATROL_EXPORT GetRoiImgPath_Thread : public WorkerThread
{
    Q_OBJECT
public:
    explicit GetRoiImgPath_Thread(ZoomViewState* view) : m_view(view) {}
    void run() override;
    ZoomViewState* m_view;  // not owned
signals:
    void sent_result(bool ok, int index);
};

// The window that writes a report (the long-pipeline or the oilfield window).
class PATROL_EXPORT IReportWriter
{
public:
    virtual void OutputReportWord(std::string folder, std::vector<Ko_StationItem>& items, int& progress) = 0;

protected:
    ~IReportWriter() = default;
};

class PATROL_EXPORT Report_Thread : public WorkerThread
{
    Q_OBJECT
public:
    Report_Thread(std::string path, std::vector<Ko_StationItem> items, IReportWriter* writer)
        : m_path(std::move(path)), m_items(std::move(items)), m_writer(writer)
    {
    }
    void run() override;
    std::string m_path;
    std::vector<Ko_StationItem> m_items;

private:
    IReportWriter* m_writer;
};
