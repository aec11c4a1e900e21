/*
 * Formats each Qt message as one line and appends it to the log file. The path has to be set
 * before install(), because from then on the handler may run on whichever thread logs. The file is
 * opened and closed for every message, so no handle stays open between messages.
 */
#include "logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTextStream>
#include <cstdlib>

namespace StationLog {

namespace {
QString g_logFilePath;
QMutex g_logMutex;
}

void setLogFilePath(const QString& path) { g_logFilePath = path; }
QString logFilePath() { return g_logFilePath; }

QString fileNameFor(const QDateTime& start)
{
    // A start at 14:07:09 on 3 May 2024 gives "2024-05-03-14-07-09.log"; names in this form sort
    // by time.
    return start.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")) + QStringLiteral(".log");
}

QString formatLine(QtMsgType type, const QDateTime& when, const QString& text)
{
    const char* fmt = "%1 [Debug] %2";
    switch (type) {
    case QtDebugMsg: fmt = "%1 [Debug] %2"; break;
    case QtWarningMsg: fmt = "%1 [Warning] %2"; break;
    case QtCriticalMsg: fmt = "%1 [Critical] %2"; break;
    case QtFatalMsg: fmt = "%1 [Fatal] %2"; break;
    case QtInfoMsg: fmt = "%1 [Info] %2"; break;
    }
    // One pass, so "%1" inside the message stays as it is.
    return QString::fromLatin1(fmt).arg(when.toString(QStringLiteral("hh-mm-ss-MM-dd-yyyy")), text);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const QString line = formatLine(type, QDateTime::currentDateTime(), text);
    {
        // Keeps lines from different threads from mixing in the file.
        QMutexLocker lock(&g_logMutex);
        const QDir dir = QFileInfo(g_logFilePath).absoluteDir();
        if (dir.exists() || QDir().mkpath(dir.path())) {
            QFile f(g_logFilePath);
            if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
                QTextStream out(&f);
                // Without a fixed codec the stream would use the system's, which may not hold
                // Chinese text.
                out.setCodec("UTF-8");
                out << line << '\n';
                out.flush();
                f.close();
            }
        }
    }
    if (type == QtFatalMsg)
        std::abort();
}

void install() { qInstallMessageHandler(&logMessageHandler); }

} // namespace StationLog
