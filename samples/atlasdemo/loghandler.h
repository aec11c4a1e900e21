// Atlasdemo's log: every Qt message as one line with time stamp and level
// letter, appended to ./log/yyyy-MM/log.txt (./log.txt when that folder
// cannot be made) and written to standard output.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <string>

class LogHandler
{
public:
    LogHandler() = default;
    // Closes the log file; the handler stays installed and then only says
    // "log file is NULL" on standard error.
    ~LogHandler();
    LogHandler(const LogHandler&) = delete;
    LogHandler& operator=(const LogHandler&) = delete;

    // Opens the log file (path, or the monthly default when empty) for
    // appending and installs messageOutput.
    void installMessageHandler(const QString& path);
    static void messageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static std::string logPath;
    static FILE* logFile;
};
