#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpServer>
#include <QThread>

namespace suitetest {

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

QString tempBase()
{
    QString base = qEnvironmentVariable("SUITE_TEST_TMP");
    if (base.isEmpty())
        base = QDir::temp().filePath("suitetest");
    QDir().mkpath(base);
    return base;
}

QString freshDir(const QString& name)
{
    QDir dir(QDir(tempBase()).filePath(name));
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path();
}

QString commandOutput(const QString& shellCommand, int timeoutMs)
{
    QProcess p;
    p.start("/bin/bash", {"-c", shellCommand});
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

QString python()
{
    QString p = qEnvironmentVariable("SUITE_PYTHON");
    return p.isEmpty() ? QStringLiteral("/usr/bin/python3") : p;
}

QString sourceDir()
{
    return qEnvironmentVariable("SUITE_SOURCE_DIR");
}

namespace {
QMutex g_captureMutex;
QStringList g_captured;
void capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker l(&g_captureMutex);
    g_captured << text;
}
} // namespace

LogCapture::LogCapture()
{
    clear();
    m_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture() { qInstallMessageHandler(m_previous); }

QStringList LogCapture::lines() const
{
    QMutexLocker l(&g_captureMutex);
    return g_captured;
}

void LogCapture::clear()
{
    QMutexLocker l(&g_captureMutex);
    g_captured.clear();
}

} // namespace suitetest
