/*
 * Runs Python scripts as child processes and collects what they print. The constructor starts the
 * script; waitPort(), lines() and finish() then go through pump(), which appends new output to
 * m_output. No event loop is needed, but output is gathered only during these calls.
 */
#include "rtsppeers.h"

#include <QElapsedTimer>

namespace rtsppeers {

namespace {
QString python()
{
    const char* p = getenv("SUITE_PYTHON");
    return p && *p ? QString::fromLocal8Bit(p) : QStringLiteral("/usr/bin/python3");
}
} // namespace

ScriptPeer::ScriptPeer(const QString& script, const QStringList& arguments)
    : m_process(new QProcess)
{
    // The script's errors go straight to the test's own error stream, so m_output holds standard
    // output only.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(python(), QStringList{QStringLiteral(RTSPPEERS_DIR "/") + script} + arguments);
    // A failed start is not reported here; waitPort() then returns 0.
    m_process->waitForStarted(5000);
}

ScriptPeer::~ScriptPeer()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

void ScriptPeer::pump(int waitMs)
{
    if (m_process->state() != QProcess::NotRunning)
        m_process->waitForReadyRead(waitMs);
    // Read even after the script has ended, to get its last output.
    m_output += m_process->readAllStandardOutput();
}

int ScriptPeer::waitPort(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_port == 0 && timer.elapsed() < timeoutMs) {
        pump(50);
        for (const QString& line : QString::fromUtf8(m_output).split('\n'))
            if (line.startsWith("PORT "))
                m_port = line.mid(5).trimmed().toInt();
        // Ends the wait early when the script is gone and can no longer print a port.
        if (m_port == 0 && m_process->state() == QProcess::NotRunning)
            break;
    }
    return m_port;
}

QStringList ScriptPeer::lines()
{
    pump(0);
    return QString::fromUtf8(m_output).split('\n', Qt::SkipEmptyParts);
}

// On a timeout the script keeps running until the destructor kills it.
bool ScriptPeer::finish(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_process->state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
        pump(50);
    m_output += m_process->readAllStandardOutput();
    return m_process->state() == QProcess::NotRunning
           && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

std::unique_ptr<ScriptPeer> startRtspServer(const QString& clip, const QStringList& options)
{
    return std::make_unique<ScriptPeer>("rtspserver.py", QStringList{"--clip", clip} + options);
}

std::unique_ptr<ScriptPeer> startPushSink(const QString& workDir, const QStringList& options)
{
    return std::make_unique<ScriptPeer>("pushsink.py", QStringList{"--dir", workDir} + options);
}

std::unique_ptr<ScriptPeer> startFlvServer(const QString& clip, const QStringList& options)
{
    return std::make_unique<ScriptPeer>("flvserver.py", QStringList{"--clip", clip} + options);
}

} // namespace rtsppeers
