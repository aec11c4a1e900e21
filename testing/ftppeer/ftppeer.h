// Starts the camera's FTP side (pyftpdlib through Debian's python) on
// loopback for a test and stops it again when the peer goes.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class FtpPeer
{
public:
    ~FtpPeer() { stop(); }
    // Serves root with one account; false when the server did not come up.
    // Listings also show the hostile names as files. It listens on
    // 127.0.0.1 at a free port unless an address and port are given (a
    // camera's own loopback address and port 21, which needs root).
    bool start(const QString& root, const QString& user, const QString& password,
               const QStringList& hostileNames = {}, const QString& address = QString(), quint16 port = 0);
    void stop();
    quint16 port() const { return m_port; }
    QString log() const { return m_log; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};
