// Tile download of a rectangle or of a drawn polygon's bounding box.
#include "webatlas/webatlas.h"

#include "webatlas/mapdownload.h"

#include "webatlas/qbrowser.h"

#include <QDebug>
#include <QMessageBox>
#include <QWebEngineView>
#include <QTime>
#include <QTimer>

#include <climits>

// Returns true once the tiles have been handed to m_download, not when they have arrived. Each
// refusal happens before the counters are touched, so a false result leaves the progress of an
// ongoing run intact.
bool Webatlas::startDownload(const QString& path, const QString& leftBottom, const QString& rightTop, int downType,
                             int mapType, int zoom)
{
    if (m_download->isRunning()) {
        qWarning() << "slotOnDownLoad>>> a download is already running; refused";
        return false;
    }
    // The tile range lists hold zooms 4 to 19 at indexes 0 to 15, so this check must come before
    // the zoom - 4 lookups below.
    if (zoom < 4 || zoom > 19) {
        qWarning() << "slotOnDownLoad>>> zoom" << zoom << "is outside 4 to 19; refused";
        return false;
    }
    if (downType != 0 && downType != 1) {
        qWarning() << "slotOnDownLoad>>> unknown tile kind" << downType << "; nothing to download";
        return false;
    }
    if (!countTiles(leftBottom, rightTop)) {
        qWarning() << "slotOnDownLoad>>> corners are not two lng,lat points; refused";
        return false;
    }
    const QPoint lo = m_minTiles[zoom - 4];
    const QPoint hi = m_maxTiles[zoom - 4];
    // Both ends of the range belong to it, hence the + 1. Tiles from (197, 73) to (199, 74) give 3
    // * 2 = 6. Widening to qint64 before subtracting keeps the product from overflowing int for
    // large areas.
    const qint64 total = (qint64(hi.x()) - lo.x() + 1) * (qint64(hi.y()) - lo.y() + 1);
    if (total > INT_MAX) {
        qWarning() << "slotOnDownLoad>>>" << total << "tiles cannot be counted; refused";
        return false;
    }
    // A total equal to the limit proceeds without a question; just a larger one asks.
    if (total > m_settings.askAboveTiles) {
        bool go = false;
        if (m_confirm) {
            go = m_confirm(total);
        } else {
            // Asked in a box of its own: the message box service answers yes
            // unseen in a program that installed no dialog for it.
            const QString text = QStringLiteral("将下载 %1 个瓦片，确定继续吗？").arg(total);
            QWidget* over = m_browser && m_browser->view() ? m_browser->view()->window() : nullptr;
            go = QMessageBox::question(over, QStringLiteral("提示"), text, QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::No) == QMessageBox::Yes;
        }
        if (!go) {
            qDebug() << "slotOnDownLoad>>> download of" << total << "tiles cancelled";
            return false;
        }
    }

    // The counters are set before slotOnDownload, so that a result reported during that call is
    // already measured against this run's total. The cast to int cannot truncate, since totals
    // above INT_MAX were refused earlier.
    m_failedCount = 0;
    m_currentCount = 0;
    m_download->slotOnStart();
    m_tileCount = int(total);
    m_download->slotOnDownload(internalPath(path), mapType, downType, lo.x(), hi.x(), lo.y(), hi.y(), zoom);
    return true;
}

// Missing keys read as empty text or 0. A missing zoom is therefore refused as out of range, while
// a missing downType passes as kind 0.
void Webatlas::slotOnDownLoad(QVariantMap dataMap)
{
    startDownload(dataMap.value(QStringLiteral("path")).toString(),
                  dataMap.value(QStringLiteral("leftBottom")).toString(),
                  dataMap.value(QStringLiteral("rightTop")).toString(),
                  dataMap.value(QStringLiteral("downType")).toInt(), dataMap.value(QStringLiteral("mapType")).toInt(),
                  dataMap.value(QStringLiteral("zoom")).toInt());
}

void Webatlas::slotOnDownLoadByRange(QVariantMap dataMap)
{
    // The last list element carries the bounding box: its first two fields are the right top
    // corner and its last two the left bottom. From "116.5,40.0,116.3,39.8" come "116.5,40.0" and
    // "116.3,39.8".
    const QStringList points = dataMap.value(QStringLiteral("polygon_points")).toStringList();
    const QStringList box = points.isEmpty() ? QStringList() : points.last().split(QLatin1Char(','));
    if (box.size() < 4) {
        qWarning() << "slotOnDownLoadByRange>>> no bounding element in polygon_points; refused";
        return;
    }
    const QString rightTop = box[0] + QLatin1Char(',') + box[1];
    const QString leftBottom = box[box.size() - 2] + QLatin1Char(',') + box[box.size() - 1];
    startDownload(dataMap.value(QStringLiteral("path")).toString(), leftBottom, rightTop,
                  dataMap.value(QStringLiteral("downType")).toInt(), dataMap.value(QStringLiteral("mapType")).toInt(),
                  dataMap.value(QStringLiteral("zoom")).toInt());
}

void Webatlas::slotOnDownLoadStop()
{
    m_download->slotOnStop();
    // Passing this as the context object makes Qt discard the pending call if the object is
    // destroyed within the 300 ms.
    QTimer::singleShot(300, this, [this] { clear(); });
}

void Webatlas::slotOnDownLoadFinsh(QString url, QString fileName, int zoom, int useTime, bool error)
{
    if (zoom <= 0)
        return;
    if (error) {
        ++m_failedCount;
        qDebug() << QTime::currentTime().toString(QStringLiteral("hh:mm:ss zzz")) << m_failedCount << url << fileName
                 << zoom << useTime;
    }
    // Failed tiles are counted too, or a run with one failure could not reach its total. With 6
    // tiles and 1 failure, the sixth report still sets finish to true.
    ++m_currentCount;
    QVariantMap progress;
    progress.insert(QStringLiteral("currentCount"), m_currentCount);
    progress.insert(QStringLiteral("tileCount"), m_tileCount);
    progress.insert(QStringLiteral("finish"), m_currentCount == m_tileCount);
    emit signalQBReceiveDataFromJs(QStringLiteral("downLoad_finish"), progress);
}
