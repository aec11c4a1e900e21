/*
 * Downloads map tiles over HTTP and stores each whole picture as a file. slotOnDownload walks a
 * rectangle of tile numbers, asks slotOnGetUrl for an address on a randomly chosen server and
 * passes it to slotOnDownloadImage, which waits for the reply in a nested event loop and reports
 * through signalFinsh. That loop keeps delivering events, so slotOnStop can be called during a
 * download; the flag it sets is looked at before each tile. The flag stays set until slotOnStart
 * clears it, so slotOnStart belongs before a new download.
 */
#include "webatlas/mapdownload.h"

#include "webatlas/webatlasscript.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTime>
#include <QTimer>

using WebatlasScript::fill;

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
    // Zero or a negative value keeps the previous wait; a zero wait would end the loop before a
    // reply can arrive.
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
    // The old servers are already gone at this point, so with fewer than four patterns
    // slotOnGetUrl returns empty addresses and nothing is requested. Patterns after the fourth are
    // not read.
    if (m_patterns.size() < 4)
        return;
    const QString& a = m_patterns[0];
    const QString& b = m_patterns[1];
    const QString& c = m_patterns[2];
    const QString& d = m_patterns[3];
    // The street list gets 1 + 4 + 16 = 21 entries: pattern A without a number, A with 0 to 3,
    // then two paths for each of B's numbers 0 to 7.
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
        // The remainder is taken unsigned, so the index cannot be negative. With 21 servers, r =
        // 45 gives index 3, which is pattern A with number 2.
        const QString& server = m_mapServers[int(r % quint32(m_mapServers.size()))];
        return fill(QStringLiteral("%1?qt=tile&x=%2&y=%3&z=%4&styles=pl"),
                    {server, QString::number(x), QString::number(y), QString::number(zoom)});
    }
    if (downType == 1 && !m_satelliteServers.isEmpty()) {
        const QString& server = m_satelliteServers[int(r % quint32(m_satelliteServers.size()))];
        return fill(QStringLiteral("%1u=x=%2;y=%3;z=%4;v=009;type=sate&fm=46"),
                    {server, QString::number(x), QString::number(y), QString::number(zoom)});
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
            // One pass: a "%1" in the store path stays part of the path.
            const QString folder = fill(QStringLiteral("%1/%2/%3/"), {path, QString::number(zoom), QString::number(x)});
            slotOnDownloadImage(url, folder, QString::number(y) + QStringLiteral(".jpg"), zoom);
        }
    }
    m_running = false;
}

void MapDownload::slotOnDownloadBaiDu(QString path, int downType, int xmin, int xmax, int ymin, int ymax, int zoom)
{
    slotOnDownload(path, 0, downType, xmin, xmax, ymin, ymax, zoom);
}

namespace {

// A tile is a small picture; a reply beyond this is no tile, and one that never
// ends must not grow in memory.
const qint64 kMaxTileBytes = 4 * 1024 * 1024;

// These markers have no length field after them, so the walk steps over just their two bytes.
bool isStandaloneJpegMarker(uchar m)
{
    return m == 0x01 || (m >= 0xD0 && m <= 0xD7);
}

// A JPEG runs from its start marker through its segments and scans to its end
// marker. Decoders show a cut-off JPEG without complaint, so its end is looked
// for here.
bool jpegReachesItsEnd(const QByteArray& data)
{
    const auto at = [&](int i) { return uchar(data[i]); };
    const int n = data.size();
    if (n < 4 || at(0) != 0xFF || at(1) != 0xD8)
        return false;
    int i = 2;
    while (i + 1 < n) {
        if (at(i) != 0xFF)
            return false;
        const uchar marker = at(i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD9)
            return true;
        if (isStandaloneJpegMarker(marker)) {
            i += 2;
            continue;
        }
        if (i + 3 >= n)
            return false;
        // The big-endian length counts its own two bytes but not the marker: FF E0 00 10 has
        // length 16, and i moves on by 18. A length that runs past the data ends the loop, and the
        // result is false.
        const int length = (at(i + 2) << 8) | at(i + 3);
        if (length < 2)
            return false;
        i += 2 + length;
        if (marker == 0xDA) { // entropy-coded data up to the next marker
            // Inside a scan, FF 00 stands for a data byte FF, and the restart markers D0 to D7
            // belong to the data, so both are passed over. The header of a further scan or the end
            // marker stops here and is handled by the outer loop.
            while (i + 1 < n && !(at(i) == 0xFF && at(i + 1) != 0x00 && !isStandaloneJpegMarker(at(i + 1))))
                ++i;
        }
    }
    return false;
}

// True when the reply holds one whole picture.
bool isWholePicture(const QByteArray& data)
{
    QImage image;
    if (data.isEmpty() || !image.loadFromData(data) || image.isNull())
        return false;
    // Data that starts with 0xFF is treated as a JPEG and must also show its end marker; another
    // format is accepted once QImage decodes it.
    return uchar(data[0]) != 0xFF || jpegReachesItsEnd(data);
}

// Stores the tile only when every byte reached the disk: a buffered QSaveFile
// writes at commit(), which can rename an empty file into place on a full disk.
bool storeTile(const QString& path, const QByteArray& data, QString* why)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush() && file.commit())
        return true;
    *why = QStringLiteral("cannot store %1: %2").arg(path, file.errorString());
    return false;
}

} // namespace

void MapDownload::slotOnDownloadImage(QString url, QString dirName, QString fileName, int zoom)
{
    // Without a request there is no signalFinsh either.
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
    bool tooLarge = false;
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The total is -1 while the size is unknown, so the received count is checked as well. With
    // the loop as context object the connection ends when the loop is destroyed, so the captured
    // locals are not used after this call.
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (received > kMaxTileBytes || total > kMaxTileBytes) {
            tooLarge = true;
            loop.quit();
        }
    });
    timer.start(m_timeout);
    // A quit() before exec() has no effect, so a reply that is already finished must not enter the
    // loop; it would sit there until the timer fires.
    if (!reply->isFinished())
        loop.exec();

    bool failed = true;
    QString why;
    if (tooLarge || !reply->isFinished()) {
        // A late or oversized reply is cut off so that no partial tile is ever stored.
        reply->disconnect(&loop);
        reply->abort();
        why = tooLarge ? QStringLiteral("reply larger than %1 bytes").arg(kMaxTileBytes)
                       : QStringLiteral("time-out after %1 ms").arg(m_timeout);
    } else if (reply->error() != QNetworkReply::NoError) {
        why = reply->errorString();
    } else {
        const QByteArray data = reply->readAll();
        if (!isWholePicture(data))
            why = QStringLiteral("reply of %1 bytes is not a whole picture").arg(data.size());
        else
            failed = !storeTile(dirName + fileName, data, &why);
    }
    if (failed)
        qDebug() << QTime::currentTime().toString(QStringLiteral("hh:mm:ss zzz")) << "download error" << why;
    reply->deleteLater();

    // Sent on success and on failure alike; the time covers the wait, the picture check and the
    // storing.
    emit signalFinsh(url, fileName, zoom, int(watch.elapsed()), failed);
}
