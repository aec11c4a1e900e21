// The tile downloader: fetches the tiles of a rectangle, one request at a time,
// into the folder tree (path)/(zoom)/(x)/(y).jpg.
#pragma once

#include "webatlas/webatlas_export.h"

#include <QObject>
#include <QStringList>

class QNetworkAccessManager;

class WEBATLAS_EXPORT MapDownload : public QObject
{
    Q_OBJECT
public:
    explicit MapDownload(QObject* parent = nullptr);

    // Host patterns A to D of the tile servers, "{n}" for the server number.
    void setHostPatterns(const QStringList& patterns);
    void setTimeout(int ms);
    // True while slotOnDownload runs.
    bool isRunning() const { return m_running; }
    QStringList mapServers() const { return m_mapServers; }
    QStringList satelliteServers() const { return m_satelliteServers; }

signals:
    void signalFinsh(QString url, QString fileName, int zoom, int useTime, bool error);

private slots:
    void slotOnInitUrl();

public slots:
    void slotOnStart();
    void slotOnStop();
    QString slotOnGetUrl(int downType, int x, int y, int zoom);
    void slotOnDownload(QString path, int mapType, int downType, int xmin, int xmax, int ymin, int ymax, int zoom);
    void slotOnDownloadBaiDu(QString path, int downType, int xmin, int xmax, int ymin, int ymax, int zoom);
    void slotOnDownloadImage(QString url, QString dirName, QString fileName, int zoom);

private:
    int m_timeout = 3000;
    bool m_stop = false;
    QNetworkAccessManager* m_manager = nullptr;
    QStringList m_mapServers;
    QStringList m_satelliteServers;
    QStringList m_patterns;
    bool m_running = false;
};
