/*
 * Gives tests event-loop waits, scratch folders, data sets made once, and a record of logged
 * messages. Waiting processes Qt events on the calling thread, so timers and sockets there keep
 * working. sharedData does the work for demoData and terrastageData, which only supply a command
 * and the scripts it depends on; a hash picks the folder, a lock file admits one maker, and a
 * marker file shows the result is complete. LogCapture objects share one list guarded by a mutex.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpServer>
#include <QThread>

#include <filesystem>
#include <system_error>

namespace suitetest {

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    // A condition that already holds returns before any event is processed; after the time limit
    // it gets one last look.
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns as soon as the queue is empty, so without this pause the loop
        // would keep a core busy.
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
    // A second call with the same name empties the folder the first call returned.
    QDir dir(QDir(tempBase()).filePath(name));
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path();
}

QString commandOutput(const QString& shellCommand, int timeoutMs)
{
    QProcess p;
    p.start("/bin/bash", {"-c", shellCommand});
    // This is also false when bash could not be started. The exit code is not looked at: a command
    // that fails in time still returns what it printed.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString sharedData(const QString& name, const QStringList& command, const QStringList& inputs, int timeoutMs)
{
    // The folder's name holds a hash of the command and of its scripts.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The zero byte marks where an argument ends, so {"ab", "c"} and {"a", "bc"} hash differently.
    for (const QString& part : command)
        hash.addData(part.toUtf8() + '\0');
    for (const QString& input : inputs) {
        QFile f(input);
        if (!f.open(QIODevice::ReadOnly)) {
            qWarning("sharedData %s: cannot read %s", qPrintable(name), qPrintable(input));
            return QString();
        }
        hash.addData(f.readAll());
    }
    const QString binary = qEnvironmentVariable("SUITE_BINARY_DIR");
    const QString base = binary.isEmpty() ? tempBase() + "/shared" : binary + "/testtmp/shared";
    QDir().mkpath(base);
    // A changed command or script gives another hash and so another folder; the old one is left as
    // it is.
    const QString dir = base + "/" + name + "-" + QString::fromLatin1(hash.result().toHex().left(12));
    const QString made = dir + "/.made"; // written last: the folder is whole
    if (QFile::exists(made))
        return dir;

    QLockFile lock(dir + ".lock");
    lock.setStaleLockTime(0); // making can take long; a dead maker's lock is still taken over
    // The time limit counts separately for the lock and for the command, so a call can take about
    // twice timeoutMs.
    if (!lock.tryLock(timeoutMs)) {
        qWarning("sharedData %s: still locked after %d ms", qPrintable(name), timeoutMs);
        return QString();
    }
    // Another process may have finished the folder while this one waited for the lock, so the
    // marker is checked again.
    if (QFile::exists(made))
        return dir;
    QDir(dir).removeRecursively(); // what a maker that died left
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(command.first(), command.mid(1) << dir);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        qWarning("sharedData %s: %s failed", qPrintable(name), qPrintable(command.join(' ')));
        return QString();
    }
    QFile marker(made);
    // Opening for writing creates the empty marker. It fails if the command succeeded without
    // creating the folder.
    if (!marker.open(QIODevice::WriteOnly))
        return QString();
    return dir;
}

QString demoData()
{
    const QString src = sourceDir();
    return sharedData("demo-data", {"/bin/bash", src + "/globe/demo/make_demo_data.sh"},
                      {src + "/globe/demo/make_demo_data.sh", src + "/globe/demo/make_pictures.py",
                       src + "/platform/earth/tests/fixtures/make_fixtures.py"});
}

QString terrastageData()
{
    const QString src = sourceDir();
    const QString lib = qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib";
    // After bash -c the next arguments become $0, $1 and so on: $0 is make_data.sh, $1 is lib and
    // $2 the folder sharedData appends. The script thus receives the folder first and the library
    // path second.
    return sharedData("terrastage-data", {"/bin/bash", "-c", "bash \"$0\" \"$2\" \"$1\" >/dev/null",
                                          src + "/samples/terrastagedemo/make_data.sh", lib},
                      {src + "/samples/terrastagedemo/make_data.sh", src + "/globe/demo/make_demo_data.sh",
                       src + "/globe/demo/make_pictures.py", src + "/platform/earth/tests/fixtures/make_fixtures.py"});
}

bool copyFolder(const QString& from, const QString& to)
{
    namespace fs = std::filesystem;
    // These overloads report through the error code instead of throwing. The copy sets it last, so
    // its outcome decides the result.
    std::error_code error;
    fs::create_directories(to.toStdString(), error);
    fs::copy(from.toStdString(), to.toStdString(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing,
             error);
    if (error)
        qWarning("copyFolder %s: %s", qPrintable(from), error.message().c_str());
    return !error;
}

quint16 freePort()
{
    // The port is released when the server goes out of scope. If listening fails, serverPort()
    // gives 0.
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
// Qt calls the handler on whichever thread logs, so every access to the list takes this mutex.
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
    // An inner LogCapture also empties what an outer one has collected. Captures must end in
    // reverse order, because each puts back the handler it found.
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
