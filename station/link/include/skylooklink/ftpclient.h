// Uploads a firmware package into a camera's card folder by FTP.
//
// The owner (parent) implements IFirmwareUploadHost and receives the progress
// and the completion report; rebooting the camera afterwards is its business.
// One upload at a time: uploadFiles returns when it has finished, handling
// events meanwhile, and refuses a second upload started during that time.
#pragma once

#include <QObject>
#include <QString>

class IFirmwareUploadHost;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

class ftpClient : public QObject
{
    Q_OBJECT
public:
    explicit ftpClient(QObject* parent = nullptr);
    ~ftpClient() override;

    // Puts localFile at url (an "ftp://host/path/name" text) with the given
    // login. An unreadable file or a running upload is reported as failure
    // (-1) without any transfer; an invalid URL is only logged.
    void uploadFiles(QString localFile, QString url, QString host, QString user, QString password,
                     int port);

    // Outcome of the last upload: 1 success, -1 failure, 0 before any.
    int result() const { return m_result; }
    bool isUploading() const { return m_busy; }

public slots:
    void replyFinished(QNetworkReply* reply);
    void slotUploadProgress(qint64 sent, qint64 total);

private:
    void report(int flag);

    IFirmwareUploadHost* m_host = nullptr;
    QNetworkReply* m_reply = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    QUrl* m_url = nullptr;
    QString m_fileName;
    int m_result = 0;
    bool m_busy = false;
};
