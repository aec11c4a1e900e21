/*
 * Runs the Python FTP server as a child process for a test. start() waits for the first line the
 * server prints, which is its port, and stop() asks it to end by closing its standard input, with
 * a kill if that takes over five seconds.
 */
#include "ftppeer.h"

#include "testsupport.h"

bool FtpPeer::start(const QString& root, const QString& user, const QString& password,
                    const QStringList& hostileNames, const QString& address, quint16 port)
{
    QStringList args{suitetest::sourceDir() + "/testing/ftppeer/ftpserver.py"};
    if (!address.isEmpty())
        args << "--listen" << QStringLiteral("%1:%2").arg(address).arg(port);
    m_process.start(suitetest::python(), args + QStringList{root, user, password} + hostileNames);
    if (!m_process.waitForStarted(10000))
        return false;
    if (!m_process.waitForReadyRead(20000)) {
        m_log = QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    // Text that is no number reads as 0, which the return below takes as failure.
    m_port = quint16(m_process.readLine().trimmed().toUInt());
    return m_port != 0;
}

void FtpPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
