// The tables the tool plug-ins share: the host applies every "*.sql" script
// of its schema folder (share/schema beside the program's bin/, copied there
// from scripts/schema by the build) to its database connection at start-up,
// in name order, before the plug-ins are loaded. The scripts only create
// what is missing (CREATE TABLE IF NOT EXISTS), so applying them again
// changes and drops nothing.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// ../share/schema from the running program's folder.
QString hostSchemaFolder();

// The statements of an SQL script, split at ';' outside quoted text
// ('...', "...", `...`, with backslash and doubled-quote escapes) and
// outside comments ("-- " and '#' to the end of the line, /* ... */).
// Comments are dropped, statements trimmed, empty ones left out; a last
// statement without ';' counts too.
QStringList splitSqlStatements(const QString& script);

struct SchemaOutcome
{
    int files = 0;      // scripts found
    int statements = 0; // statements that ran without error
    int failed = 0;     // statements the database refused
    QString failure;    // the first refusal: "<file>: <database's error text>"
};

// Runs every statement of every *.sql of `folder` (name order) on `db`,
// which must be open. A refused statement is counted and the rest still
// run, so one bad script leaves the others applied. A folder that does not
// exist or holds no script gives files == 0.
SchemaOutcome applySchemaFolder(const QSqlDatabase& db, const QString& folder);

// The start-up step: applies `folder` when `db` is open and tells the
// console in one line (a prompt when every statement ran, a warning naming
// the first refusal or the missing folder). A connection that is not open
// was already reported by the host; nothing is done and nothing said.
void applyHostSchema(const QSqlDatabase& db, const QString& folder = hostSchemaFolder());
