// The attribute history file "record.txt" (in the current folder): the
// attribute texts used before for special polygons, areas and points, which
// the point and polygon dialogs offer again. The Lineworks plug-in reads and
// writes the same file.
//
// Layout, GBK text, one entry per line, lines ended with CR LF (LF alone is
// read too), all three sections always present in this order:
//     startPolygon / <polygon attributes> / endPolygon
//     startArea    / <area attributes>    / endArea
//     startPoint   / <point attributes>   / endPoint
// An entry is a whole line (blanks inside kept). A line that is a marker
// opens or closes its section; an empty line holds nothing; an entry goes
// to every section open at that line. Writing replaces the file whole or
// leaves the old one as it was.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace attrihistory {

extern const char* const kFileName;  // "record.txt"

struct Sections
{
    QStringList polygon;
    QStringList area;
    QStringList point;
};

// The entries of a file's bytes, in file order.
Sections parse(const QByteArray& bytes);
// The file's bytes for the three lists.
QByteArray serialise(const Sections& sections);
// True when a text may become an entry: not empty, no line break, not one
// of the six marker words, and writable in GBK.
bool isStorable(const QString& text);

// The file's entries; empty lists when it cannot be read.
Sections load(const QString& path = QString::fromLatin1(kFileName));
// Writes the file whole (a temporary file renamed over it); false with the
// reason when it cannot, the old file then unchanged.
bool save(const Sections& sections, const QString& path, QString* why);

// What both dialogs do on OK: when `text` is storable and not yet in
// `list`, appends it and rewrites the file; an unwritable file is said in
// a message box (the entry then stays in `list` only).
void remember(Sections& sections, QStringList& list, const QString& text, const QString& path = QString::fromLatin1(kFileName));

} // namespace attrihistory
