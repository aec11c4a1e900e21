#include "mapdownload.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTime>
#include <QTimer>

MapDownload::MapDownload(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    slotOnInitUrl();
}

void MapDownload::setHostPatterns(const QStringList& patterns)
{
    m_patterns = patterns;
    slotOnInitUrl();
}

void MapDownload::setTimeout(int ms)
{
    if (ms > 0)
        m_timeout = ms;
}

static QString host(const QString& pattern, const QString& number)
{
    QString h = pattern;
    return h.replace(QLatin1String("{n}"), number);
}

void MapDownload::slotOnInitUrl()
{
    m_mapServers.clear();
    m_satelliteServers.clear();
    if (m_patterns.size() < 4)
        return;
    const QString& a = m_patterns[0];
    const QString& b = m_patterns[1];
    const QString& c = m_patterns[2];
    const QString& d = m_patterns[3];
    m_mapServers << host(a, QString()) + QStringLiteral("/tile/");
    for (int n = 0; n < 4; ++n)
        m_mapServers << host(a, QString::number(n)) + QStringLiteral("/tile/");
    for (int n = 0; n < 8; ++n) {
        m_mapServers << host(b, QString::number(n)) + QStringLiteral("/tile/");
        m_mapServers << host(b, QString::number(n)) + QStringLiteral("/onlinelabel/");
    }
    for (int n = 0; n < 8; ++n) {
        m_satelliteServers << host(c, QString::number(n + 1)) + QStringLiteral("/it/");
        m_satelliteServers << host(d, QString::number(n)) + QStringLiteral("/it/");
    }
}

void MapDownload::slotOnStart()
{
    m_stop = false;
}

void MapDownload::slotOnStop()
{
    m_stop = true;
}

QString MapDownload::slotOnGetUrl(int downType, int x, int y, int zoom)
{
    const quint32 r = QRandomGenerator::global()->generate();
    if (downType == 0 && !m_mapServers.isEmpty()) {
        const QString& server = m_mapServers[int(r % quint32(m_mapServers.size()))];
        return QStringLiteral("%1?qt=tile&x=%2&y=%3&z=%4&styles=pl").arg(server).arg(x).arg(y).arg(zoom);
    }
    if (downType == 1 && !m_satelliteServers.isEmpty()) {
        const QString& server = m_satelliteServers[int(r % quint32(m_satelliteServers.size()))];
        return QStringLiteral("%1u=x=%2;y=%3;z=%4;v=009;type=sate&fm=46").arg(server).arg(x).arg(y).arg(zoom);
    }
    return QString();
}

void MapDownload::slotOnDownload(QString path, int mapType, int downType, int xmin, int xmax, int ymin, int ymax,
                                 int zoom)
{
    Q_UNUSED(mapType);
    m_running = true;
    // 64-bit counters: a range that ends at INT_MAX must still end.
    for (qint64 x = xmin; x <= xmax; ++x) {
        for (qint64 y = ymin; y <= ymax; ++y) {
            if (m_stop) {
                m_running = false;
                return;
            }
            const QString url = slotOnGetUrl(downType, int(x), int(y), zoom);
            const QString folder = QStringLiteral("%1/%2/%3/").arg(path).arg(zoom).arg(x);
            slotOnDownloadImage(url, folder, QStringLiteral("%1.jpg").arg(y), zoom);
        }
    }
    m_running = false;
}

void MapDownload::slotOnDownloadBaiDu(QString path, int downType, int xmin, int xmax, int ymin, int ymax, int zoom)
{
    slotOnDownload(path, 0, downType, xmin, xmax, ymin, ymax, zoom);
}

void MapDownload::slotOnDownloadImage(QString url, QString dirName, QString fileName, int zoom)
{
    if (url.isEmpty())
        return;
    QElapsedTimer watch;
    watch.start();

    QDir dir(dirName);
    if (!dir.exists())
        QDir().mkpath(dirName);

    QTimer timer;
    timer.setSingleShot(true);
    QNetworkReply* reply = m_manager->get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_timeout);
    if (!reply->isFinished())
        loop.exec();

    bool failed = true;
    QString why;
    if (!reply->isFinished()) {
        // A late reply is cut off so that no partial tile is ever stored.
        reply->disconnect(&loop);
        reply->abort();
        why = QStringLiteral("time-out after %1 ms").arg(m_timeout);
    } else if (reply->error() != QNetworkReply::NoError) {
        why = reply->errorString();
    } else if (reply->bytesAvailable() <= 0) {
        why = QStringLiteral("empty reply");
    } else {
        const QByteArray data = reply->readAll();
        QSaveFile file(dirName + fileName);
        if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
            failed = false;
        else
            why = QStringLiteral("cannot store %1: %2").arg(dirName + fileName, file.errorString());
    }
    if (failed)
        qDebug() << QTime::currentTime().toString(QStringLiteral("hh:mm:ss zzz")) << "download error" << why;
    reply->deleteLater();

    emit signalFinsh(url, fileName, zoom, int(watch.elapsed()), failed);
}
