/*
 * Reads and writes the three marker-delimited word lists of the record file. Reading cuts the
 * first word out of each line while it is still raw bytes, compares it with the ASCII markers and
 * decodes just the words it may store. Writing builds the whole text in memory first and then
 * hands it to the file in one piece. Both directions share one codec.
 */
#include "AreaRecordFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

namespace {

bool isSpace(char c)
{
    // A plain byte comparison does not depend on the locale. No byte of a multi-byte GB18030
    // character has one of these six values, so cutting before decoding cannot split a character.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// For " \tabc def\r\n" begin stops at 2 and end at 5, giving "abc". On a blank line both indexes
// reach the size and the result is empty.
QByteArray firstWord(const QByteArray& line)
{
    int begin = 0;
    while (begin < line.size() && isSpace(line[begin]))
        ++begin;
    int end = begin;
    while (end < line.size() && !isSpace(line[end]))
        ++end;
    return line.mid(begin, end - begin);
}

// The file is GBK whatever its bytes look like (GBK text may also pass
// as UTF-8).
QTextCodec* gbk()
{
    // GB18030 extends GBK, so GBK text decodes with it too. The lookup runs once, on first use.
    static QTextCodec* codec = QTextCodec::codecForName("GB18030");
    return codec;
}

QString fromLocal(const QByteArray& bytes)
{
    return gbk()->toUnicode(bytes);
}

QByteArray toLocal(const QString& text)
{
    return gbk()->fromUnicode(text);
}

} // namespace

bool readAreaRecordFile(const QString& path, AreaRecordLists& lists)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool polygon = false, area = false, point = false;
    AreaRecordLists read;
    while (!file.atEnd()) {
        const QByteArray w = firstWord(file.readLine());
        if (w.isEmpty())
            continue;
        if (w == "startPolygon") {
            polygon = true;
            continue;
        }
        if (w == "endPolygon")
            polygon = false;
        if (w == "startArea") {
            area = true;
            continue;
        }
        if (w == "endArea")
            area = false;
        if (w == "startPoint") {
            point = true;
            continue;
        }
        if (w == "endPoint")
            point = false;
        const QString word = fromLocal(w);
        if (point)
            read.points << word;
        if (area)
            read.areas << word;
        if (polygon)
            read.polygons << word;
    }
    // Appends to what the caller's lists already hold; nothing is cleared or checked for
    // duplicates.
    lists.polygons << read.polygons;
    lists.areas << read.areas;
    lists.points << read.points;
    return true;
}

bool writeAreaRecordFile(const QString& path, const AreaRecordLists& lists)
{
    QByteArray out;
    auto section = [&out](const char* start, const QStringList& words, const char* end) {
        out += start;
        out += "\r\n";
        for (const QString& word : words) {
            // One entry is one line: line breaks inside would make several.
            QString line = word;
            line.replace('\r', ' ').replace('\n', ' ');
            out += toLocal(line) + "\r\n";
        }
        out += end;
        out += "\r\n";
    };
    section("startPolygon", lists.polygons, "endPolygon");
    section("startArea", lists.areas, "endArea");
    section("startPoint", lists.points, "endPoint");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // An error (-1) and a short write both differ from the full size; cancelling then discards the
    // temporary file.
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
