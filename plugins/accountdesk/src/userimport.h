// Users read from an import file: a text file of "name,username,password"
// lines (or split at blanks or slashes) or the first worksheet of a
// spreadsheet, three cells a row. A row that does not give
// exactly three values, or gives an empty one, is a bad row.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct ImportRow
{
    int number = 0;     // text lines from 1, spreadsheet rows from 0
    QStringList values; // name, username, password; empty for a bad row
};

// The three values of a text line: split at "," first, then " ", then "/";
// the first split giving exactly three non-empty parts. Empty otherwise.
QStringList splitUserLine(const QString& line);

// The lines of a text file, decoded as UTF-8 when they are valid UTF-8 and
// as GBK otherwise; the newline that ends the file opens no line of its own.
bool readTextUsers(const QString& path, QList<ImportRow>* rows, QString* why);

// The used range of the first worksheet, a row each.
bool readSheetUsers(const QString& path, QList<ImportRow>* rows, QString* why);
