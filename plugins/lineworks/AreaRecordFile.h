// The attribute list file "record.txt": the attribute texts confirmed
// before for high-consequence areas ("startPolygon" .. "endPolygon"),
// special areas ("startArea" .. "endArea") and special points
// ("startPoint" .. "endPoint"). On disk it is GBK with CR LF line ends;
// a bare LF ends a line too.
#pragma once

#include <QString>
#include <QStringList>

struct AreaRecordLists
{
    QStringList polygons;
    QStringList areas;
    QStringList points;
};

// Reads the file: of every line its first word (a run of bytes that are not
// white space) goes to each list whose section is open; markers open and
// close sections, words outside every section and empty lines are dropped.
// False when the file cannot be opened (the lists are then left alone).
bool readAreaRecordFile(const QString& path, AreaRecordLists& lists);

// Writes the nine-part layout (all six markers, also around empty
// sections) through a temporary file that replaces the old one only when
// complete. False, leaving the old file, when that fails.
bool writeAreaRecordFile(const QString& path, const AreaRecordLists& lists);
