// The JavaScript command texts that the widget sends to its map page.
//
// Every value from the host ends up either validated as a number or written as
// one quoted JavaScript string, so names and ids that come from outside (camera
// serials, user input) never become code. A builder returns an empty text when
// it refuses its input; the caller then sends nothing.
#pragma once

#include "webatlas/webatlas_export.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace WebatlasScript {

// Escapes text so that it stays one JavaScript string between single quotes.
WEBATLAS_EXPORT QString quoted(const QString& text);

// Fills %1 .. %99 in one pass, so that a "%2" inside an argument stays as it is.
WEBATLAS_EXPORT QString fill(const QString& pattern, const QStringList& args);

// Decimal integer; general notation with up to 6 significant digits; a
// coordinate in the shortest form that reads back to the same double.
WEBATLAS_EXPORT QString number(int value);
WEBATLAS_EXPORT QString number(double value);
WEBATLAS_EXPORT QString coordinate(double value);

// A plain JavaScript identifier (letters, digits, '_' or '$', not starting with a digit).
WEBATLAS_EXPORT bool isIdentifier(const QString& text);

// Reads the first two comma-separated parts of text as finite numbers.
WEBATLAS_EXPORT bool parseLngLat(const QString& text, double* lng, double* lat);

// A message of the page (type and data, as the web channel delivers them)
// as the widget hands it to the host: false for one the host is not told of.
// "click" and "rightclick" data "lng,lat,x,y" become "<type>_pixel" with
// "x,y"; overlay events pass as they are; "overlaycomplete" becomes
// "polygon_points" and "pixelToPoint" "polygon_pixelToPoint".
WEBATLAS_EXPORT bool pageMessage(const QString& type, const QVariant& data, QString* hostType,
                                 QVariant* hostData);

WEBATLAS_EXPORT QString addCircle(const QString& point, int radius, const QString& color, int weight,
                                  double opacity, const QString& fillColor, double fillOpacity,
                                  const QString& key);
WEBATLAS_EXPORT QString addPolygon(const QString& points, const QString& mapFlag, const QString& color,
                                   int weight, double opacity, const QString& fillColor,
                                   double fillOpacity, const QString& key);
WEBATLAS_EXPORT QString addSector(const QString& point, int radius, int startAngle, int endAngle,
                                  int pointCount, int weight, double opacity, const QString& color,
                                  const QString& fillColor, const QString& key);
WEBATLAS_EXPORT QString addMarker(const QString& name, bool drag, const QString& lngLat, const QString& key);
WEBATLAS_EXPORT QString drawTrial(const QVariantMap& dataMap);
// "name('a', 'b')" style calls: every argument quoted.
WEBATLAS_EXPORT QString callWithTexts(const QString& function, const QStringList& texts);
// A call with one point argument written as 'lng,lat' after validation.
WEBATLAS_EXPORT QString callWithPoint(const QString& function, const QString& point);

} // namespace WebatlasScript
