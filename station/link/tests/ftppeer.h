// Starts the camera's FTP side (pyftpdlib through Debian's python) on
// loopback for a test and stops it again.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class FtpPeer
{
public:
    ~FtpPeer() { stop(); }
    // Serves root with one account; false when the server did not come up.
    // Listings also show the hostile names as files.
    bool start(const QString& root, const QString& user, const QString& password,
               const QStringList& hostileNames = {});
    void stop();
    quint16 port() const { return m_port; }
    QString log() const { return m_log; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};
