// Starts testing/webmap/tileserver.py (a loopback HTTP peer) with Debian's
// Python and stops it when the object goes away.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class TileServerPeer
{
public:
    TileServerPeer() = default;
    ~TileServerPeer();

    // root: folder with config/ (scripts) and the static files; extra: further options.
    bool start(const QString& root, const QStringList& extra = {});
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void stop();

    // The peer's scripts folder and Debian's interpreter.
    static QString scriptDir();
    static QString python();

private:
    QProcess m_process;
    int m_port = 0;
};
