/*
 * Runs the tile server script as a child process and learns its port from the first line it
 * prints. port() and url() are meaningful once start() has returned true. stop() asks the process
 * to end and kills it after 3 seconds; start() and the destructor both call it, so one object runs
 * at most one server.
 */
#include "tileserverpeer.h"

#include <QElapsedTimer>

#ifndef WEBMAP_PEER_DIR
#define WEBMAP_PEER_DIR ""
#endif

TileServerPeer::~TileServerPeer()
{
    stop();
}

QString TileServerPeer::scriptDir()
{
    return QStringLiteral(WEBMAP_PEER_DIR);
}

QString TileServerPeer::python()
{
    const QString p = qEnvironmentVariable("SUITE_PYTHON");
    return p.isEmpty() ? QStringLiteral("/usr/bin/python3") : p;
}

bool TileServerPeer::start(const QString& root, const QStringList& extra)
{
    stop();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(python(), QStringList{scriptDir() + QStringLiteral("/tileserver.py"), QStringLiteral("--root"),
                                          root} + extra);
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // The line can arrive in pieces, so output is gathered until a newline. A wait of 500 ms
    // without data is no failure while the process runs.
    while (!out.contains('\n') && t.elapsed() < 15000) {
        if (!m_process.waitForReadyRead(500) && m_process.state() != QProcess::Running)
            return false;
        out += m_process.readAllStandardOutput();
    }
    const QList<QByteArray> words = out.trimmed().split(' ');
    // "PORT 8123" gives 8123; any other shape counts as a failed start.
    if (words.size() != 2 || words[0] != "PORT")
        return false;
    m_port = words[1].toInt();
    return m_port > 0;
}

void TileServerPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the peer ends when its stdin closes
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    m_port = 0;
}
