// Atlasdemo's window: buttons above the web map widget. It loads the offline
// street map first, keeps the last polygon the page reports, downloads the
// tiles over it and draws, restyles and removes fixed sample overlays.
#pragma once

#include "mainwindowform.h"

#include <webatlas/webatlas.h>

#include <QMainWindow>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <memory>

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // pageFolder: the map page's folder relative to the program's folder;
    // the tiles go to "tile" beside it.
    explicit MainWindow(QWidget* parent = nullptr, const QString& pageFolder = QStringLiteral("config"));
    ~MainWindow() override;

    Webatlas& map() { return m_map; }
    AtlasForm* form() { return ui.get(); }
    // The folder that receives downloaded tiles.
    QString tileFolder() const;

    // Lets the application run its events for `ms` milliseconds of the time of day.
    static void pauseWithEvents(int ms);

public slots:
    void slotOnLoadUrl();
    void slotOnLoadBaiDuMap();
    void slotOnAddCircle();
    void slotOnAddPolygon();
    void slotOnAddSector();
    void slotOnAddMarker();
    void slotOnDeleteMarker();
    void slotOnDeleteSector();
    void slotOnDeleteTrial();
    void slotOnAddTrial();
    void slotOnSetMarkerIcon();
    void slotOnDownLoad();
    void slotOnImageLoad();
    void slotOnSetSatellite();
    void slotOnPosition();
    void slotOnGetBounds();
    void slotOnDownLoadStop();
    void slotOnPageLoadFinished(bool ok);
    void slotOnReceiveDataFromJs(QString type, QVariant data);
    void slotOnDownLoadFinsh(QString url, QString fileName, int zoom, int useTime, bool error);
    void slotOnDrawPolygonOpen();
    void slotOnDrawPolygonClose();
    void slotOnSetMapZoom();

private:
    std::unique_ptr<AtlasForm> ui;
    Webatlas m_map;
    QString m_pageFolder;
    QMap<QString, QVariant> m_lastPoints;
    QStringList m_polygonPoints;
    int m_flaggedReplies = 0;
    int m_tileReplies = 0;
};

// The fixed sample values.
namespace atlasdemo {
extern const char* const kMapCentre;
extern const int kPageZoom;
extern const char* const kSampleIconPath;
} // namespace atlasdemo
