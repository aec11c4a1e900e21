/*
 * Converts the path store to and from the bytes of its XML file and decides which names that file
 * can carry. encodeRoadXml() writes the text by hand, with names as GBK bytes, while
 * decodeRoadXml() decodes the whole document first and then walks it with a stream reader.
 * fileHoldsName() runs both on a trial path, so a change to either also changes which names are
 * accepted.
 */
#include "RoadFile.h"

#include <QRegularExpression>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <cstring>
#include <limits>
#include <locale>
#include <sstream>

namespace flythrough {

namespace {

QTextCodec* gbk()
{
    static QTextCodec* codec = QTextCodec::codecForName("GBK");
    return codec;
}

// Works on GBK bytes, not characters. That holds because the second byte of a GBK pair is 0x40 or
// above, while the five characters replaced here all lie below it.
QByteArray escaped(const QByteArray& text)
{
    QByteArray out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// The characters of an XML 1.0 document.
bool isXmlChar(uint u)
{
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) ||
           (u >= 0x10000 && u <= 0x10FFFF);
}

osg::Vec3d readPoint(const QString& text)
{
    // The classic locale keeps "." as the decimal point whatever the user's settings are.
    std::istringstream in(text.toStdString());
    in.imbue(std::locale::classic());
    double v[3] = {0, 0, 0};
    for (double& x : v)
        if (!(in >> x)) {
            // A failed read may have stored a value, such as the largest double for an overflow,
            // so it is reset. Reading stops there and the rest stay 0: "1 2 x" gives (1, 2, 0).
            x = 0;
            break;
        }
    return osg::Vec3d(v[0], v[1], v[2]);
}

} // namespace

QByteArray toGbk(const std::string& utf8)
{
    const QString text = QString::fromStdString(utf8);
    if (!gbk()->canEncode(text))
        return QByteArray();
    return gbk()->fromUnicode(text);
}

bool gbkEncodable(const std::string& utf8)
{
    return gbk()->canEncode(QString::fromStdString(utf8));
}

std::string fromGbk(const QByteArray& bytes)
{
    return gbk()->toUnicode(bytes).toStdString();
}

bool GbkLess::operator()(const std::string& a, const std::string& b) const
{
    // A name without a GBK form yields no bytes, so it sorts before the encodable, non-empty
    // names.
    const QByteArray x = toGbk(a), y = toGbk(b);
    const int n = std::min(x.size(), y.size());
    const int c = std::memcmp(x.constData(), y.constData(), size_t(n));
    if (c != 0)
        return c < 0;
    if (x.size() != y.size())
        return x.size() < y.size();
    return a < b; // texts without a GBK form stay apart
}

bool fileHoldsName(const std::string& name, QString* why)
{
    const QString text = QString::fromStdString(name);
    QString reason;
    if (text.toStdString() != name) // not UTF-8
        reason = QStringLiteral("路径名称含有不能保存的字符");
    else
        for (const uint u : text.toUcs4())
            if (!isXmlChar(u) || !gbk()->canEncode(QString::fromUcs4(&u, 1))) {
                reason = QStringLiteral("路径名称含有不能保存的字符（U+%1）")
                             .arg(QString::number(u, 16).toUpper().rightJustified(4, '0'));
                break;
            }
    // Catches what the character tests let through, such as a tab, which XML turns into a blank
    // inside an attribute. The trial path needs its one point because the decoder skips a path
    // without any.
    if (reason.isEmpty()) { // what the file gives back, by the reader itself
        PathMap one, back;
        one[name] = new osg::Vec3dArray(1);
        if (!decodeRoadXml(encodeRoadXml(one), back, nullptr) || back.size() != 1 || back.begin()->first != name)
            reason = QStringLiteral("路径名称含有不能保存的字符");
    }
    if (why)
        *why = reason;
    return reason.isEmpty();
}

bool validPathName(const std::string& name, QString* why)
{
    const QString text = QString::fromStdString(name);
    QString reason;
    if (text.isEmpty())
        reason = QStringLiteral("路径名称不能为空");
    else if (text.contains(','))
        reason = QStringLiteral("路径名称不能含有“,”");
    else if (text.contains(QRegularExpression("\\s")))
        reason = QStringLiteral("路径名称不能含有空格");
    else
        fileHoldsName(name, &reason);
    if (why)
        *why = reason;
    // The reason doubles as the result, so each refusal has to set a text that is not empty;
    // fileHoldsName() leaves it empty when the name passes.
    return reason.isEmpty();
}

QByteArray encodeRoadXml(const PathMap& paths)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(std::numeric_limits<double>::max_digits10);
    out << "<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>\r\n";
    if (paths.empty()) {
        out << "<Document />\r\n";
        return QByteArray::fromStdString(out.str());
    }
    out << "<Document>\r\n";
    for (const auto& entry : paths) {
        out << "    <RoadPath>\r\n";
        // Converted first, then escaped, as escaped() expects. A name without a GBK form would be
        // written as an empty attribute, so names need fileHoldsName() beforehand.
        out << "        <PathName Name=\"" << escaped(toGbk(entry.first)).toStdString() << "\" />\r\n";
        const osg::Vec3dArray* points = entry.second.get();
        // A null array is written like an empty one, and the decoder skips both, so a path without
        // points does not survive a round trip.
        if (!points || points->empty()) {
            out << "        <Points />\r\n";
        } else {
            out << "        <Points>\r\n";
            for (const osg::Vec3d& p : *points)
                out << "            <Point Point=\"" << p.x() << " " << p.y() << " " << p.z() << " \" />\r\n";
            out << "        </Points>\r\n";
        }
        out << "    </RoadPath>\r\n";
    }
    out << "</Document>\r\n";
    return QByteArray::fromStdString(out.str());
}

bool decodeRoadXml(const QByteArray& bytes, PathMap& paths, QString* why)
{
    // The declaration names the encoding; the reader is given text.
    QString text;
    const QRegularExpression declaration("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']*)[\"'][^>]*\\?>");
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(bytes.left(200)));
    // Any declared encoding with "utf" in its name is read as UTF-8; everything else, including no
    // declaration, is read as GBK.
    const bool utf8 = m.hasMatch() && m.captured(1).contains("utf", Qt::CaseInsensitive);
    text = utf8 ? QString::fromUtf8(bytes) : gbk()->toUnicode(bytes);
    text.remove(QRegularExpression("^\\s*<\\?xml[^>]*\\?>"));

    QXmlStreamReader xml(text);
    // The root is at depth 1, RoadPath at 2, PathName and Points at 3, Point at 4. It is raised
    // before the tests on a start tag and lowered after those on an end tag, so both tags of an
    // element see the same depth.
    int depth = 0;
    bool inPath = false, nameSeen = false, hasName = false, pointsSeen = false, inPoints = false;
    int pointElements = 0;
    std::string name;
    osg::ref_ptr<osg::Vec3dArray> points;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringRef tag = xml.name();
            if (depth == 2 && tag == QLatin1String("RoadPath")) {
                inPath = true;
                nameSeen = hasName = pointsSeen = inPoints = false;
                pointElements = 0;
                name.clear();
                points = new osg::Vec3dArray();
            } else if (inPath && depth == 3 && tag == QLatin1String("PathName") && !nameSeen) {
                // Later PathName elements of the same path are ignored, even when this one has no
                // Name.
                nameSeen = true;
                hasName = xml.attributes().hasAttribute("Name");
                name = xml.attributes().value("Name").toString().toStdString();
            } else if (inPath && depth == 3 && tag == QLatin1String("Points") && !pointsSeen) {
                pointsSeen = inPoints = true;
            } else if (inPoints && depth == 4 && tag == QLatin1String("Point")) {
                // Counts elements, not coordinates: a path whose Point elements all lack the
                // attribute is still kept, with an empty array.
                ++pointElements;
                if (xml.attributes().hasAttribute("Point"))
                    points->push_back(readPoint(xml.attributes().value("Point").toString()));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 3 && inPoints)
                inPoints = false;
            if (depth == 2 && inPath) {
                inPath = false;
                // Stored only at the end tag, so a path cut off by damage is not added half read.
                // emplace() also leaves a path already in the caller's map untouched.
                if (hasName && pointsSeen && pointElements > 0)
                    paths.emplace(name, points);
            }
            --depth;
        }
    }
    if (xml.hasError()) {
        if (why)
            *why = QStringLiteral("第%1行：%2").arg(xml.lineNumber()).arg(xml.errorString());
        return false;
    }
    return true;
}

} // namespace flythrough
