/*
 * Merges the progress of several cameras into one overall figure, keeping a record for each added
 * host, and passes number and upload signals on unchanged.
 */
#include "skylooklink/cftpdownloadmanage.h"

CFtpDownLoadManage::CFtpDownLoadManage(QWidget* parent) : QWidget(parent) {}

void CFtpDownLoadManage::addCamera(const QString& host)
{
    m_records << Record{host, 0, 0};
}

void CFtpDownLoadManage::slot_updateProgress(QString host, qlonglong done, qlonglong total, QString text)
{
    // Markers go out without touching the records, so the sums survive them.
    if (done < 0) {
        // -1/-1: a new file is about to come; -1/0: the camera's run is complete.
        if (total < 0)
            emit signal_DownloadProgress(-1, -1, text);
        else if (total == 0)
            emit signal_DownloadProgress(-1, -2, text);
        return;
    }
    // The sums are taken afresh on each update: cameras at 3 of 10 and 2 of 5 give 5 of 15.
    qlonglong sumDone = 0, sumTotal = 0;
    for (Record& r : m_records) {
        if (r.host == host) {
            r.done = done;
            r.total = total;
        }
        sumDone += r.done;
        sumTotal += r.total;
    }
    emit signal_DownloadProgress(sumDone, sumTotal, text);
}

void CFtpDownLoadManage::slot_FtpUPdateNo(QString host, int refFolder, int setFolder, int refFile, int setFile)
{
    emit signal_FtpUPdateNo(host, refFolder, setFolder, refFile, setFile);
}

void CFtpDownLoadManage::slot_upLoadProgress(QString host, int percent)
{
    emit signal_startUpLoadProgress(host, percent);
}
