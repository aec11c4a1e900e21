// The web map bridge: a message of the page, as JSON {"type": ..., "data":
// ...} the way the web channel delivers it, through the widget's message
// translation, and its data through the script builders a host feeds it to
// (points, polygons, trails: every value checked or quoted).
#include "webatlas/webatlasscript.h"

#include "fuzzsupport.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QJsonObject message = QJsonDocument::fromJson(bytes).object();
    const QString type = message.value(QStringLiteral("type")).toString();
    const QVariant payload = message.value(QStringLiteral("data")).toVariant();

    QString hostType;
    QVariant hostData;
    WebatlasScript::pageMessage(type, payload, &hostType, &hostData);

    const QString text = payload.toString();
    double lng = 0, lat = 0;
    WebatlasScript::parseLngLat(text, &lng, &lat);
    WebatlasScript::callWithPoint(QStringLiteral("setCenter"), text);
    WebatlasScript::callWithTexts(QStringLiteral("removeOverlay"), {type, text});
    WebatlasScript::addPolygon(text, QStringLiteral("BMap"), type, 2, 0.5, type, 0.3, type);
    WebatlasScript::addMarker(type, true, text, text);
    WebatlasScript::drawTrial(payload.toMap());
    WebatlasScript::fill(text, {type, text});
    return 0;
}
