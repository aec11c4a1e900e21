/*
 * Builds a station database for tests by running the delivery script and waiting for it to end,
 * and tells whether a port has a listener by reading the kernel's socket table, without connecting
 * to it.
 */
#include "hubfixture.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>

namespace hubtest {

bool makeStationDb(const QString& folder, const DbOptions& o)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps a password set in the tester's environment from reaching the script.
    env.remove(QStringLiteral("SKYLOOK_ADMIN_PASSWORD"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"),
            {suitetest::sourceDir() + QStringLiteral("/scripts/make-station-db.sh"),
             QStringLiteral("--local-ip"), o.localIp, QStringLiteral("--port"), QString::number(o.port),
             QStringLiteral("--file-port"), QString::number(o.filePort), QStringLiteral("--media-port"),
             QString::number(o.mediaPort), folder, o.userId, o.userName});
    if (!p.waitForStarted())
        return false;
    // The password goes through standard input, not the argument list; closing the channel then
    // gives the script end of file.
    p.write(o.password.toUtf8() + '\n');
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("make-station-db.sh: %s", p.readAllStandardError().constData());
        return false;
    }
    return QFile::exists(QDir(folder).filePath(QStringLiteral("VXQData.db")));
}

int freePort() { return suitetest::freePort(); }

bool isListening(int port)
{
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The table shows ports as four upper-case hex digits, so 9300 becomes :2454 and 80 becomes
    // :0050.
    const QByteArray want = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        // sl local_address rem_address st ...; st 0A is LISTEN
        if (cols.size() > 3 && cols[1].endsWith(want) && cols[3] == "0A")
            return true;
    }
    return false;
}

} // namespace hubtest
