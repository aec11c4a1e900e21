#include "AttriHistory.h"

#include "ToolKit.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

namespace attrihistory {

const char* const kFileName = "record.txt";

namespace {

const char* const kMarkers[] = {"startPolygon", "endPolygon", "startArea", "endArea", "startPoint", "endPoint"};

QTextCodec* gbk()
{
    return QTextCodec::codecForName("GBK");
}

bool isMarker(const QString& text)
{
    for (const char* m : kMarkers)
        if (text == QLatin1String(m))
            return true;
    return false;
}

} // namespace

Sections parse(const QByteArray& bytes)
{
    Sections s;
    bool inPolygon = false, inArea = false, inPoint = false;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = gbk()->toUnicode(line);
        if (text == "startPolygon") {
            inPolygon = true;
            continue;
        }
        if (text == "endPolygon") {
            inPolygon = false;
            continue;
        }
        if (text == "startArea") {
            inArea = true;
            continue;
        }
        if (text == "endArea") {
            inArea = false;
            continue;
        }
        if (text == "startPoint") {
            inPoint = true;
            continue;
        }
        if (text == "endPoint") {
            inPoint = false;
            continue;
        }
        if (text.isEmpty())
            continue;
        if (inPoint)
            s.point << text;
        if (inArea)
            s.area << text;
        if (inPolygon)
            s.polygon << text;
    }
    return s;
}

QByteArray serialise(const Sections& s)
{
    QByteArray out;
    auto section = [&out](const char* start, const QStringList& list, const char* end) {
        out += start;
        out += "\r\n";
        for (const QString& entry : list)
            out += gbk()->fromUnicode(entry) + "\r\n";
        out += end;
        out += "\r\n";
    };
    section("startPolygon", s.polygon, "endPolygon");
    section("startArea", s.area, "endArea");
    section("startPoint", s.point, "endPoint");
    return out;
}

bool isStorable(const QString& text)
{
    return !text.isEmpty() && !text.contains('\n') && !text.contains('\r') && !isMarker(text) &&
           gbk()->canEncode(text);
}

Sections load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Sections();
    return parse(file.readAll());
}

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

void remember(Sections& sections, QStringList& list, const QString& text, const QString& path)
{
    if (!isStorable(text) || list.contains(text))
        return;
    list << text;
    QString why;
    if (!save(sections, path, &why))
        patroltools::warn(QStringLiteral("属性记录文件无法写入：%1（%2）").arg(path, why), patroltools::BoxWarning);
}

} // namespace attrihistory
