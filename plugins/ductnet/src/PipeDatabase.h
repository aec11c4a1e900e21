// The pipe database: an SQLite file (the ZNWK_ line and point tables) named
// by the configuration file "pipe.xml":
//
//   <pipeline><conn><str>/data/pipes.sqlite</str></conn></pipeline>
//
// "pipe.xml" is looked for in the current folder. Every load reads it again
// and opens a connection of its own (a name unique to the load, so loads on
// several pager threads never share a Qt connection).
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>

namespace ductnet {

// The text of the configuration error.
extern const char* const kConfigMissing; // "找不到管网配置文件，请检查!"

// The configured database path; "" when the document has no pipeline
// element. Throws std::runtime_error(kConfigMissing) when "pipe.xml" is
// missing or is not XML.
std::string readPipeConnectionString();

class PipeDatabase
{
public:
    explicit PipeDatabase(const std::string& path);
    ~PipeDatabase();
    PipeDatabase(const PipeDatabase&) = delete;
    PipeDatabase& operator=(const PipeDatabase&) = delete;

    // Opens the file read-only. False (and the reason reported once through
    // reportPipeError) when the path is empty, the file is missing or is no
    // SQLite database.
    bool open();
    bool close();
    // The connection of this load (valid after open).
    QSqlDatabase& database() { return m_database; }

private:
    QSqlDatabase m_database;
    std::string m_path;
    QString m_connection;
};

// Runs one loader: reads the configuration, opens the database, calls
// `query` with the open connection and closes it. The configuration error is
// caught here and reported once. False when the configuration, the database
// or the query failed.
bool withPipeDatabase(const std::function<bool(QSqlDatabase&)>& query);

// What a load reads, as a text that changes whenever a load could give
// something new: "pipe.xml" (its full path, time and size) and the database
// file it names (time and size). Loads that gave nothing are tried again
// only when it changed, not at every tile.
std::string pipeSourceStamp();

// While one lives on a thread, pipeSourceStamp there gives the stamp it
// first read in the scope: a tile's build looks at the files once, not once
// for every kind and feature that has no rows (scopes nest: the outer holds).
class SourceStampScope
{
public:
    SourceStampScope();
    ~SourceStampScope();
    SourceStampScope(const SourceStampScope&) = delete;
    SourceStampScope& operator=(const SourceStampScope&) = delete;

private:
    bool m_outermost;
};

} // namespace ductnet
