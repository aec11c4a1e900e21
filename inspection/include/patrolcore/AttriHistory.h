// The attribute history file "record.txt" (in the current folder) that the
// inspection plug-ins share: the attribute texts used before for special
// polygons, areas and points, which Patroltools' point and polygon dialogs
// and Lineworks' area style window offer again. Both read and write it
// here, so that each reads what the other wrote.
//
// Layout, one entry per line, lines ended with CR LF (LF alone is read
// too), all three sections always present in this order:
//     startPolygon / <polygon attributes> / endPolygon
//     startArea    / <area attributes>    / endArea
//     startPoint   / <point attributes>   / endPoint
// An entry is a whole line (blanks inside kept). A line that is a marker
// opens or closes its section; an empty line holds nothing; an entry goes
// to every section open at that line. Writing replaces the file whole or
// leaves the old one as it was.
//
// Text is GB18030: every text that GBK holds is written with GBK's bytes,
// and a character outside GBK keeps its own four-byte form instead of
// being lost. Reading takes GBK files as they are; the byte 0x80 alone
// (code page 936's euro sign, which GB18030 leaves free) reads as "€".
#pragma once

#include "patrolcore/PatrolExport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace attrihistory {

PATROL_EXPORT extern const char* const kFileName; // "record.txt"

struct Sections
{
    QStringList polygon;
    QStringList area;
    QStringList point;
};

// The entries of a file's bytes, in file order.
PATROL_EXPORT Sections parse(const QByteArray& bytes);
// The file's bytes for the three lists.
PATROL_EXPORT QByteArray serialise(const Sections& sections);
// True when a text may become an entry: not empty, no line break, not one
// of the six marker words, and read back unchanged from the file.
PATROL_EXPORT bool isStorable(const QString& text);

// The file's entries; empty lists when it cannot be read.
PATROL_EXPORT Sections load(const QString& path = QString::fromLatin1(kFileName));
// Writes the file whole (a temporary file renamed over it); false with the
// reason when it cannot, the old file then unchanged.
PATROL_EXPORT bool save(const Sections& sections, const QString& path, QString* why);

} // namespace attrihistory
