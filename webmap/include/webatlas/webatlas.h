// Webatlas: the web map widget. A host places its web view into a layout, loads
// a map page (offline from local scripts and tiles, or online from the map
// service), draws markers, circles, sectors, polygons and tracks through slots,
// and receives the page's clicks and drawn polygons as one signal. It also holds
// the tile arithmetic of the map service's projection and downloads tiles for
// offline use.
//
// Offline pages: the page folder (below the program folder) holds map_load.js,
// qwebchannel.js and tools/DrawingManager_min.{js,css}; the scripts read street
// tiles from "<page folder>/../tile/<z>/<x>/<y>.jpg" and satellite tiles from
// "<page folder>/../satellite/<z>/<x>/<y>.jpg", the tree the download writes.
#pragma once

#include "webatlas/webatlas_export.h"
#include "webatlas/webatlassettings.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QStringList>
#include <QVariant>

#include <functional>

class QBrowser;
class QLayout;
class QMapClass;
class MapDownload;

class WEBATLAS_EXPORT Webatlas : public QObject
{
    Q_OBJECT
public:
    explicit Webatlas(QObject* parent = nullptr);
    ~Webatlas() override;

    QBrowser* getQBrowser();
    // Sets the handled-tile counter to 0.
    void clear();

    // Deployment settings (read from webatlas.ini at construction). Returns false
    // and keeps the old settings when they are unusable.
    bool setSettings(const WebatlasSettings& settings);
    WebatlasSettings settings() const { return m_settings; }

    // Asked before a download of more than settings().askAboveTiles tiles;
    // returning false cancels it. Without one, a question box over the map asks.
    void setDownloadConfirmation(std::function<bool(qint64 tiles)> ask);

    // Progress counters of the current download.
    int failedTiles() const { return m_failedCount; }
    int tileTotal() const { return m_tileCount; }
    int handledTiles() const { return m_currentCount; }
    // Tile ranges per zoom 4..19 (index zoom - 4) of the last counted rectangle.
    QList<QPoint> lowestTiles() const { return m_minTiles; }
    QList<QPoint> highestTiles() const { return m_maxTiles; }

    // The map service's projection and tile arithmetic.
    static QPointF lngLatToPoint(double lng, double lat);
    static QPointF sx(QPointF point, const QList<double>& coefficients);
    static double ft(double a, double lo, double hi);
    static double lt(double a, double lo, double hi);
    static QPoint pointToPixel(QPointF point, int zoom);
    static QPoint pixelToTile(QPoint pixel);
    static QPoint lngLatToTileBaiDu(double lng, double lat, int zoom);

    // Folder and file names from hosts may use '\'; inside they use '/'.
    static QString internalPath(QString path);

signals:
    void signalPageLoadFinished(bool ok);
    void signalQBReceiveDataFromJs(QString type, QVariant data);

public slots:
    void slotOnRunJs(QString js);
    void slotOnLoadUrl(QString url);
    void slotOnLoadBaiDuMap(QString html);
    void slotOnAddCircle(QString points, int radius, QString color, int weight, double opacity, QString fColor,
                         double fOpacity, QString key);
    void slotOnAddPolygon(QString points, QString mapFlag, QString color, int weight, double opacity,
                          QString fColor, double fOpacity, QString key);
    void slotOnAddSector(QString points, int radius, int startAngle, int endAngle, int pCount, int weight,
                         double opacity, QString color, QString fColor, QString key);
    void slotOnAddMarker(QStringList names, bool drag, QStringList lngLat, QStringList key);
    void slotOnDeleteMarker(QStringList names);
    void slotOnDeleteMarkerById(QString id);
    void deleteOverlayById(QString id);
    void slotOnDeleteTrial(QString id);
    void slotOnDrawTrial(QVariantMap dataMap);
    void slotOnSetMarkerIcon(QString name, QString path, int width, int height);
    void slotOnSetMarkerIconById(QString id, QString path, int width, int height);
    void slotOnDownLoad(QVariantMap dataMap);
    void slotOnDownLoadByRange(QVariantMap dataMap);
    void slotOnImageLoad(QString cPoint, QString path, int zoom);
    void slotOnSetSatellite(QString cPoint, QString path, int zoom);
    void slotOnLoadOnlineMap(QString cPoint, QString path, int zoom);
    void slotOnLoadOnlineSatellite(QString cPoint, QString path, int zoom);
    void slotOnSetPanTo(QString cPoint);
    void slotOnPosition(QString cPoint);
    void slotOnGetBounds();
    void getRangePoint(QStringList pList, int zoom, QString* leftBottom, QString* rightTop);
    void slotOnGetTileCount(QString leftBottom, QString rightTop);
    void slotOnDownLoadStop();
    void slotOnSetLayout(QLayout* layout);
    void slotOnSetBackgroundColor(QColor color);
    void slotOnSetOverlayStrokeColor(QString id, QString color);
    void slotOnSetOverlayStrokeWeight(QString id, int weight);
    void slotOnSetOverlayStrokeOpacity(QString id, double opacity);
    void slotOnSetOverlayFillColor(QString id, QString color);
    void slotOnSetOverlayFillOpacity(QString id, double opacity);
    void slotOnSetClickListener(QString id);
    void slotOnSetOverOutListener(QString id);
    void slotOnSetDMOverlayId(QString id);
    void slotOnSetDrawingManagerEnabled(bool open);
    void slotOnSetMapZoom(int zoom);

private slots:
    void slotOnReceiveDataFromJs(QString type, QVariant data);
    void slotOnDownLoadFinsh(QString url, QString fileName, int zoom, int useTime, bool error);

private:
    bool countTiles(const QString& leftBottom, const QString& rightTop);
    void loadMapPage(const QString& cPoint, const QString& path, int zoom, int satellite, bool offline);
    bool startDownload(const QString& path, const QString& leftBottom, const QString& rightTop, int downType,
                       int mapType, int zoom);
    void runJs(const QString& js);

    int m_failedCount = 0;
    int m_tileCount = 0;
    int m_currentCount = 0;
    QList<QPoint> m_minTiles;
    QList<QPoint> m_maxTiles;
    QBrowser* m_browser = nullptr;
    QMapClass* m_mapClass = nullptr;
    MapDownload* m_download = nullptr;
    WebatlasSettings m_settings;
    std::function<bool(qint64)> m_confirm;
};
