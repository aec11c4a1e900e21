/*
 * Routes Qt's messages into a log file and to standard output. installMessageHandler chooses the
 * path, opens the file and only then registers messageOutput, which writes through the static
 * logFile. Path and file are shared by all LogHandler objects, so destroying one closes the log
 * for the others too.
 */
#include "loghandler.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>

std::string LogHandler::logPath;
FILE* LogHandler::logFile = nullptr;

LogHandler::~LogHandler()
{
    if (logFile) {
        std::fclose(logFile);
        logFile = nullptr;
    }
}

void LogHandler::installMessageHandler(const QString& path)
{
    if (!path.isEmpty()) {
        logPath = path.toStdString();
    } else {
        // The month is read once, here, so a program that runs into the next month keeps writing
        // to the same folder.
        const QString folder = "./log/" + QDateTime::currentDateTime().toString("yyyy-MM") + "/";
        if (QDir(folder).exists() || QDir().mkpath(folder)) {
            logPath = (folder + "log.txt").toStdString();
        } else {
            qDebug() << "创建日志路径失败，已经默认日志路径为./log.txt";
            logPath = "./log.txt";
        }
    }
    if (!logFile) {
        logFile = std::fopen(QString::fromStdString(logPath).toLatin1().constData(), "a");
        // Without a file the previous Qt message handler stays installed.
        if (!logFile) {
            std::fprintf(stderr, "cann't open log file: %s\n", logPath.c_str());
            return;
        }
    }
    qInstallMessageHandler(messageOutput);
}

void LogHandler::messageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!logFile) {
        std::fprintf(stderr, "log file is NULL");
        return;
    }
    const char* letter = nullptr;
    switch (type) {
    case QtDebugMsg:
        letter = "D";
        break;
    case QtWarningMsg:
        letter = "W";
        break;
    case QtCriticalMsg:
        letter = "E";
        break;
    case QtFatalMsg:
        letter = "F";
        break;
    case QtInfoMsg:
        letter = "I";
        break;
    }
    if (letter) {
        const QByteArray stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz").toLocal8Bit();
        const QByteArray text = message.toLocal8Bit();
        // Qt may leave these pointers null, as release builds do by default, and %s must not be
        // given a null pointer.
        const char* file = context.file ? context.file : "(null)";
        const char* function = context.function ? context.function : "(null)";
        for (FILE* out : {logFile, stdout})
            std::fprintf(out, "[%s][%s]: %s \t(%s:%u, %s)\n", stamp.constData(), letter, text.constData(), file,
                         unsigned(context.line), function);
    }
    // Flushed after each message, because Qt by default aborts the program once the handler
    // returns from a fatal one.
    std::fflush(logFile);
    std::fflush(stdout);
}
