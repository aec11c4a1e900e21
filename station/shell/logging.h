// The station's log: one file per run in "<base>/Log", named by the start
// time, one line per Qt message: "hh-mm-ss-MM-dd-yyyy [Level] text".
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace StationLog {

// "<folder>/yyyy-MM-dd-hh-mm-ss.log" for the given start time; sets the path
// the handler writes to. Call once, before install().
void setLogFilePath(const QString& path);
QString logFilePath();
QString fileNameFor(const QDateTime& start);

// The line for one message (without line end).
QString formatLine(QtMsgType type, const QDateTime& when, const QString& text);

void install();
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

} // namespace StationLog
