/*
 * Uploads one local file over FTP and reports progress and outcome to the parent, if that
 * implements IFirmwareUploadHost. uploadFiles() holds its caller in a local event loop until the
 * reply has finished, while other events of the thread go on being handled. replyFinished() runs
 * inside that loop and sends the outcome, flag 1 for success and -1 for failure. m_busy turns away
 * a second upload started meanwhile.
 */
#include "skylooklink/ftpclient.h"

#include "skylooklink/firmwareuploadhost.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

ftpClient::ftpClient(QObject* parent)
    : QObject(parent), m_host(dynamic_cast<IFirmwareUploadHost*>(parent)),
      m_manager(new QNetworkAccessManager), m_url(new QUrl)
{
    m_url->setScheme(QStringLiteral("ftp"));
    connect(m_manager, &QNetworkAccessManager::finished, this, &ftpClient::replyFinished);
}

ftpClient::~ftpClient()
{
    delete m_manager;
    delete m_url;
}

void ftpClient::report(int flag)
{
    m_result = flag;
    if (m_host)
        m_host->onFirmwareUploaded(QVariantMap{{"name", m_fileName}, {"flag", flag}});
}

void ftpClient::uploadFiles(QString localFile, QString url, QString host, QString user,
                            QString password, int port)
{
    if (m_busy) {
        // Replacing the running upload would give its report the wrong name and outcome.
        qWarning() << "uploadFiles refused: an upload is running" << m_fileName << "; not started:"
                   << localFile;
        // Bypasses report(), which would store -1 in m_result and name the running file.
        if (m_host)
            m_host->onFirmwareUploaded(QVariantMap{{"name", localFile}, {"flag", -1}});
        return;
    }

    // No earlier login may be reused.
    m_manager->clearAccessCache();
    m_manager->clearConnectionCache();

    m_fileName = localFile;
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly)) {
        // An empty upload would overwrite the camera's package and pass for a success.
        qWarning() << "uploadFiles: cannot read" << localFile << file.errorString();
        report(-1);
        return;
    }
    const QByteArray data = file.readAll();
    // readAll() has no error return, so a short read shows only in the file's error state or in a
    // size that differs.
    const bool complete = file.error() == QFileDevice::NoError && data.size() == file.size();
    file.close();
    if (!complete) {
        qWarning() << "uploadFiles: cannot read" << localFile << file.errorString();
        report(-1);
        return;
    }
    qDebug() << "uploadFiles" << m_fileName;

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    m_manager->setNetworkAccessible(QNetworkAccessManager::Accessible);
QT_WARNING_POP

    QUrl target(url, QUrl::TolerantMode);
    if (!target.isValid()) {
        qDebug() << "url is not valid" << target.toString(QUrl::RemoveUserInfo) << target.errorString();
        return;
    }
    target.setScheme(QStringLiteral("ftp"));
    // Decoded mode takes the strings literally: a password "p%41" stays four characters and does
    // not become "pA".
    target.setHost(host, QUrl::DecodedMode);
    target.setPort(port);
    target.setUserName(user, QUrl::DecodedMode);
    target.setPassword(password, QUrl::DecodedMode);

    m_busy = true;
    QNetworkReply* reply = m_manager->put(QNetworkRequest(target), data);
    m_reply = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, &ftpClient::slotUploadProgress);
    qDebug() << "ftp put" << host << user << reply->errorString();

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not signal again, and exec() would not return.
    if (!reply->isFinished())
        loop.exec();
    // Cleared after the loop, because replyFinished() compares its reply with m_reply while the
    // loop runs. m_busy is still set during that report, so an upload started from within it is
    // refused.
    m_busy = false;
    m_reply = nullptr;
    reply->deleteLater();
}

void ftpClient::replyFinished(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        const char* code = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        qDebug() << "replyFinished error" << code << reply->errorString();
        report(-1);
        return;
    }
    qDebug() << "replyFinished" << m_fileName;
    report(1);
}

void ftpClient::slotUploadProgress(qint64 sent, qint64 total)
{
    if (m_host)
        m_host->setUpgradeProgress(sent, total);
}
