// The web map bridge: a message of the page, as JSON {"type": ..., "data":
// ...} the way the web channel delivers it, through the widget's message
// translation, and its data through the script builders a host feeds it to
// (points, polygons, trails: every value checked or quoted). An input that
// starts with a zero byte is instead a tile server's reply: the rest is the
// body the map downloader receives (through a file URL), checks for a whole
// picture and stores.
#include "webatlas/mapdownload.h"
#include "webatlas/webatlasscript.h"

#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

void tileReply(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "webmap_messages";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static MapDownload* download = new MapDownload();
    const QString reply = QString::fromStdString(fuzzsupport::writeScratch("reply.bin", data, size));
    const QString folder = QString::fromStdString(fuzzsupport::scratchFolder()) + "/tiles/";
    download->setTimeout(2000);
    download->slotOnDownloadImage(QUrl::fromLocalFile(reply).toString(), folder, QStringLiteral("0_0.png"), 3);
    QDir(folder).removeRecursively();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    if (size > 0 && data[0] == 0) {
        tileReply(data + 1, size - 1);
        return 0;
    }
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
