/*
 * Keeps three lists of text entries in one GB18030 text file, each list between a start and an end
 * marker line. load hands the file's bytes to parse, and save writes what serialise builds.
 * serialise does not check entries, so each has to pass isStorable first, or it may come back
 * split, altered or taken for a marker.
 */
#include "patrolcore/AttriHistory.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

namespace attrihistory {

const char* const kFileName = "record.txt";

namespace {

// The three sections in file order, each between its two marker lines.
struct Section
{
    const char* start;
    const char* end;
    // A pointer to member lets parse and serialise reach the right list through the same table, so
    // both keep the same markers and order.
    QStringList Sections::*entries;
};
const Section kSections[] = {{"startPolygon", "endPolygon", &Sections::polygon},
                             {"startArea", "endArea", &Sections::area},
                             {"startPoint", "endPoint", &Sections::point}};

QTextCodec* codec()
{
    static QTextCodec* gb18030 = QTextCodec::codecForName("GB18030");
    return gb18030;
}

// A line's text. GBK's bytes are GB18030's but for the byte 0x80 alone,
// code page 936's euro sign, which GB18030 leaves free: it reads as "€".
QString decode(const QByteArray& line)
{
    if (!line.contains('\x80'))
        return codec()->toUnicode(line);
    static const QByteArray euro = codec()->fromUnicode(QString(QChar(0x20AC)));
    QByteArray bytes;
    // The walk goes character by character because 0x80 may also be the second byte of a pair: 81
    // 80 is copied whole, while 80 on its own becomes the euro sign. At the end of the line mid
    // copies only what is left.
    for (int i = 0; i < line.size();) {
        const uchar b = uchar(line[i]);
        // A lead byte starts two bytes, or four when a digit follows.
        const bool digit = i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9';
        const int n = b <= 0x80 || b == 0xFF ? 1 : digit ? 4 : 2;
        bytes += b == 0x80 ? euro : line.mid(i, n);
        i += n;
    }
    return codec()->toUnicode(bytes);
}

QByteArray encode(const QString& text)
{
    return codec()->fromUnicode(text);
}

bool isMarker(const QString& text)
{
    for (const Section& section : kSections)
        if (text == QLatin1String(section.start) || text == QLatin1String(section.end))
            return true;
    return false;
}

} // namespace

// Lines outside the sections and empty lines are dropped. The open flags are independent, so a
// list whose end marker is missing goes on collecting the entries of later sections too.
Sections parse(const QByteArray& bytes)
{
    Sections s;
    bool open[3] = {false, false, false};
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = decode(line);
        if (text.isEmpty())
            continue;
        bool marker = false;
        for (int i = 0; i < 3; ++i)
            if (text == QLatin1String(kSections[i].start) || text == QLatin1String(kSections[i].end)) {
                open[i] = text == QLatin1String(kSections[i].start);
                marker = true;
            }
        if (marker)
            continue;
        for (int i = 0; i < 3; ++i)
            if (open[i])
                (s.*kSections[i].entries) << text;
    }
    return s;
}

QByteArray serialise(const Sections& s)
{
    QByteArray out;
    for (const Section& section : kSections) {
        out += section.start;
        out += "\r\n";
        for (const QString& entry : s.*section.entries)
            out += encode(entry) + "\r\n";
        out += section.end;
        out += "\r\n";
    }
    return out;
}

// An empty entry is refused because parse skips empty lines. The round trip through encode and
// decode refuses characters that the codec cannot give back.
bool isStorable(const QString& text)
{
    return !text.isEmpty() && !text.contains('\n') && !text.contains('\r') && !isMarker(text) &&
           decode(encode(text)) == text;
}

// A file that cannot be opened gives three empty lists, just as an empty file does.
Sections load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Sections();
    return parse(file.readAll());
}

// QSaveFile replaces the old file only in commit, so a failed open or write leaves the earlier
// record in place.
bool save(const Sections& sections, const QString& path, QString* why)
{
    QSaveFile file(path);
    const QByteArray bytes = serialise(sections);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

} // namespace attrihistory
