/*
 * Turns C++ values into JavaScript source for the map page and reshapes the messages the page
 * sends back. The builders that take points or opacities check them first, then put escaped texts
 * and freshly written numbers into a fixed pattern. A refused input gives a warning and an empty
 * string, so callers must treat an empty result as nothing to run. No state is kept between calls,
 * so they may come in any order.
 */
#include "webatlas/webatlasscript.h"

#include <QDebug>
#include <QLocale>

#include <cmath>

namespace WebatlasScript {

// Escapes a text for the inside of a JavaScript string literal in either kind of quote; the caller
// adds the quotes. Working one UTF-16 unit at a time leaves surrogate pairs whole, as neither half
// matches a case.
QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        // U+2028 and U+2029 count as line ends in JavaScript before ES2019 and would break a
        // string literal there if written raw.
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// Replaces %1, %2 and so on in a single pass. Inserted text is never scanned again, so a marker
// name such as "50%2" stays as it is, which chained QString::arg calls would not promise.
QString fill(const QString& pattern, const QStringList& args)
{
    QString out;
    out.reserve(pattern.size() + 64);
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
            // Take two digits when that names an argument, else one.
            int n = pattern[i + 1].digitValue();
            int used = 1;
            // With ten arguments %10 reads as the tenth; with three, %12 gives the first argument
            // followed by a literal 2.
            if (i + 2 < pattern.size() && pattern[i + 2].isDigit()) {
                const int two = n * 10 + pattern[i + 2].digitValue();
                if (two >= 1 && two <= args.size()) {
                    n = two;
                    used = 2;
                }
            }
            // A number that names no argument, such as %9 with three arguments, falls through and
            // is copied as it stands.
            if (n >= 1 && n <= args.size()) {
                out += args[n - 1];
                i += used;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

QString number(int value)
{
    return QString::number(value);
}

// Six significant digits suit opacities (0.75 stays 0.75) but would cut 116.404123 to 116.404, so
// coordinates go through coordinate instead.
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// Always writes a dot as decimal sign, whatever the locale, so a value can never bring in a comma
// that would split a lng,lat pair.
QString coordinate(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Accepts ASCII letters, digits, _ and $ with no digit in front: BMap passes, 3d and a.b do not.
// addPolygon needs this because it pastes the name into the script bare, where escaping cannot
// help.
bool isIdentifier(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text[i].unicode();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

static bool readNumber(const QString& text, double* value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// The number written anew as a JavaScript number literal: the caller's own
// digits could read differently there ("012" is octal, "0116.4" no number at
// all); the shortest form that reads back to the same double loses nothing.
static bool numberText(const QString& text, QString* out)
{
    double v = 0;
    if (!readNumber(text, &v))
        return false;
    *out = coordinate(v);
    return true;
}

// Parts after the second are ignored, so a "lng,lat,x,y" text works too. For "1,x" lng is already
// written when lat fails, so use the outputs only after true.
bool parseLngLat(const QString& text, double* lng, double* lat)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2)
        return false;
    return readNumber(parts[0], lng) && readNumber(parts[1], lat);
}

// Guards the opacities: QString::number writes nan and inf for such values, which are not
// JavaScript number literals.
static bool finite(double v)
{
    return std::isfinite(v);
}

// The point text for a quoted 'lng,lat' argument, or empty when it is not one.
static QString pointText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    QString lng, lat;
    // Both halves are written anew: "0116.40,039.90" becomes 116.4,39.9. The result holds number
    // characters and a comma only, so the builders put it between quotes without escaping it.
    if (parts.size() < 2 || !numberText(parts[0], &lng) || !numberText(parts[1], &lat))
        return QString();
    return lng + QLatin1Char(',') + lat;
}

// Maps a page message to the type and data passed on to the host. It returns false for a message
// that is not passed on and then leaves both outputs untouched.
bool pageMessage(const QString& type, const QVariant& data, QString* hostType, QVariant* hostData)
{
    if (data.isNull())
        return false;
    if (type == QLatin1String("click") || type == QLatin1String("rightclick")) {
        // A click arrives as lng,lat,x,y and only the pixel goes on: "116.1,39.2,300,200" becomes
        // 300,200.
        const QStringList parts = data.toString().split(QLatin1Char(','));
        if (parts.size() < 4)
            return false;
        *hostType = type + QStringLiteral("_pixel");
        *hostData = parts[2] + QLatin1Char(',') + parts[3];
    } else if (type == QLatin1String("overlay_click") || type == QLatin1String("overlay_rightclick")
               || type == QLatin1String("overlay_over") || type == QLatin1String("overlay_out")) {
        *hostType = type;
        *hostData = data;
    } else if (type == QLatin1String("overlaycomplete")) {
        *hostType = QStringLiteral("polygon_points");
        *hostData = data;
    } else if (type == QLatin1String("pixelToPoint")) {
        *hostType = QStringLiteral("polygon_pixelToPoint");
        *hostData = data;
    } else {
        return false;
    }
    return true;
}

QString addCircle(const QString& point, int radius, const QString& color, int weight, double opacity,
                  const QString& fillColor, double fillOpacity, const QString& key)
{
    const QString p = pointText(point);
    if (p.isEmpty() || !finite(opacity) || !finite(fillOpacity)) {
        qWarning() << "addCircle>>> refused: invalid point or opacity";
        return QString();
    }
    return fill(QStringLiteral("addCircle('%1',%2,'%3',%4,%5,'%6',%7,'%8')"),
                {p, number(radius), quoted(color), number(weight), number(opacity), quoted(fillColor),
                 number(fillOpacity), quoted(key)});
}

// Builds a script of several statements, not one call. One bad coordinate refuses the entire
// polygon, as leaving a corner out would draw another shape.
QString addPolygon(const QString& points, const QString& mapFlag, const QString& color, int weight,
                   double opacity, const QString& fillColor, double fillOpacity, const QString& key)
{
    if (!isIdentifier(mapFlag) || !finite(opacity) || !finite(fillOpacity)) {
        qWarning() << "addPolygon>>> refused: namespace is not an identifier or opacity is invalid";
        return QString();
    }
    const QStringList parts = points.split(QLatin1Char(','));
    QStringList lines;
    lines << fill(QStringLiteral("var polygon = new %1.Polygon(["), {mapFlag});
    // Takes the numbers in pairs; an odd one at the end is dropped. Five numbers give j = 0 and 1,
    // so two points.
    for (int j = 0; 2 * j + 1 < parts.size(); ++j) {
        QString lng, lat;
        if (!numberText(parts[2 * j], &lng) || !numberText(parts[2 * j + 1], &lat)) {
            qWarning() << "addPolygon>>> refused: a coordinate is not a finite number";
            return QString();
        }
        lines << fill(QStringLiteral("    new %1.Point(%2,%3)"), {mapFlag, lng, lat});
        // The comma after the last point is harmless: JavaScript ignores one trailing comma in an
        // array literal.
        lines << QStringLiteral("    ,");
    }
    lines << QStringLiteral("    ], {")
          << fill(QStringLiteral("    strokeColor: '%1',"), {quoted(color)})
          << fill(QStringLiteral("    strokeWeight: %1,"), {number(weight)})
          << fill(QStringLiteral("    strokeOpacity: %1,"), {number(opacity)})
          << fill(QStringLiteral("    fillColor: '%1',"), {quoted(fillColor)})
          << fill(QStringLiteral("    fillOpacity: %1"), {number(fillOpacity)})
          << QStringLiteral("    });")
          << QStringLiteral("    map.addOverlay(polygon);")
          << fill(QStringLiteral("    polygon.id = '%1';"), {quoted(key)});
    return lines.join(QStringLiteral("\r\n"));
}

QString addSector(const QString& point, int radius, int startAngle, int endAngle, int pointCount, int weight,
                  double opacity, const QString& color, const QString& fillColor, const QString& key)
{
    const QString p = pointText(point);
    if (p.isEmpty() || !finite(opacity)) {
        qWarning() << "addSector>>> refused: invalid centre or opacity";
        return QString();
    }
    if (pointCount < 1) {
        // The page would step by zero and never end.
        qWarning() << "addSector>>> refused: a sector needs at least one step, got" << pointCount;
        return QString();
    }
    // The key is the tenth argument and relies on fill taking two digits for %10.
    return fill(QStringLiteral("addSector1('%1', %2, %3, %4, %5,%6,%7,'%8','%9','%10')"),
                {p, number(radius), number(startAngle), number(endAngle), number(pointCount), number(weight),
                 number(opacity), quoted(color), quoted(fillColor), quoted(key)});
}

QString addMarker(const QString& name, bool drag, const QString& lngLat, const QString& key)
{
    const QString p = pointText(lngLat);
    if (p.isEmpty()) {
        qWarning() << "addMarker>>> refused: invalid point for marker" << name;
        return QString();
    }
    return fill(QStringLiteral("addMarker('%1', %2, 60, '%3', 2,'', '%4')"),
                {quoted(name), drag ? QStringLiteral("1") : QStringLiteral("0"), p, quoted(key)});
}

// Missing map entries turn into empty text or zero: without an opacity the call carries 0, while a
// missing lastPoint or point is refused.
QString drawTrial(const QVariantMap& dataMap)
{
    const QStringList last = pointText(dataMap.value(QStringLiteral("lastPoint")).toString()).split(QLatin1Char(','));
    const QStringList now = pointText(dataMap.value(QStringLiteral("point")).toString()).split(QLatin1Char(','));
    const double opacity = dataMap.value(QStringLiteral("opacity")).toDouble();
    // pointText's empty refusal splits into a list with one empty entry, so the size test catches
    // it before last[1] or now[1] is read.
    if (last.size() != 2 || now.size() != 2 || !finite(opacity)) {
        qWarning() << "drawTrial>>> refused: invalid lastPoint, point or opacity";
        return QString();
    }
    return fill(QStringLiteral("drawTrial('%1',%2,%3,%4,%5,%6,%7,'%8',%9,%10,'%11')"),
                {quoted(dataMap.value(QStringLiteral("path")).toString()), last[0], last[1], now[0], now[1],
                 number(dataMap.value(QStringLiteral("width")).toInt()),
                 number(dataMap.value(QStringLiteral("height")).toInt()),
                 quoted(dataMap.value(QStringLiteral("color")).toString()),
                 number(dataMap.value(QStringLiteral("weight")).toInt()), number(opacity),
                 quoted(dataMap.value(QStringLiteral("id")).toString())});
}

// Each text is escaped and quoted on its own: f with a'b and c gives f('a\'b', 'c'), and an empty
// list gives f().
QString callWithTexts(const QString& function, const QStringList& texts)
{
    QStringList args;
    for (const QString& t : texts)
        args << QLatin1Char('\'') + quoted(t) + QLatin1Char('\'');
    return function + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString callWithPoint(const QString& function, const QString& point)
{
    const QString p = pointText(point);
    if (p.isEmpty()) {
        qWarning() << function << ">>> refused: invalid point";
        return QString();
    }
    return function + QStringLiteral("('") + p + QStringLiteral("')");
}

} // namespace WebatlasScript
