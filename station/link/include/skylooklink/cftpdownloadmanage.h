// Sums the download progress of several FTP picture download workers (one
// record per camera) and relays their signals.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class CFtpDownLoadManage : public QWidget
{
    Q_OBJECT
public:
    explicit CFtpDownLoadManage(QWidget* parent = nullptr);

    // Adds a camera's progress record; without records the sums stay 0.
    void addCamera(const QString& host);

signals:
    void signal_startDownLoad(QString host);
    void signal_DownloadProgress(qlonglong done, qlonglong total, QString text);
    void signal_FtpUPdateNo(QString host, int refFolder, int setFolder, int refFile, int setFile);
    void signal_startUpLoad(QString file, QString host);
    void signal_startUpLoadProgress(QString host, int percent);

public slots:
    void slot_updateProgress(QString host, qlonglong done, qlonglong total, QString text);
    void slot_FtpUPdateNo(QString host, int refFolder, int setFolder, int refFile, int setFile);
    void slot_upLoadProgress(QString host, int percent);

private:
    struct Record
    {
        QString host;
        qlonglong done = 0;
        qlonglong total = 0;
    };
    QList<Record> m_records;
};
