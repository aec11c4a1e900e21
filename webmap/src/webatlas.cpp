/*
 * Turns host calls into scripts for a map page in a browser, and passes messages from that page
 * back to the host as a signal. A drawing call has its script text put together first, then sends
 * it through runJs to m_browser. Opening a map takes another path: m_mapClass collects the view
 * options and builds the page, which the browser loads with a local base URL. The scripts call
 * functions defined by that page, so a page has to be loaded before anything is drawn. Settings
 * are validated, then spread over m_mapClass and m_download.
 */
#include "webatlas/webatlas.h"

#include "webatlas/mapdownload.h"
#include "webatlas/qbrowser.h"
#include "webatlas/qmapclass.h"
#include "webatlas/webatlasscript.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>

#include <cmath>

using WebatlasScript::fill;
using WebatlasScript::quoted;

// The argument is a copy, so the replacement leaves the caller's string alone. For example,
// maps\tiles becomes maps/tiles, the separator form that Qt's file and URL functions work with.
QString Webatlas::internalPath(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

Webatlas::Webatlas(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("Object:Webatlas"));
    m_mapClass = new QMapClass(this);
    m_browser = new QBrowser(nullptr);
    m_browser->slotOnSetBackgroundColor(QColor(240, 240, 240));
    m_download = new MapDownload(this);

    connect(m_browser, &QBrowser::signalReceiveDataFromJs, this, &Webatlas::slotOnReceiveDataFromJs);
    connect(m_browser, &QBrowser::signalLoadFinished, this, &Webatlas::signalPageLoadFinished);
    connect(m_download, &MapDownload::signalFinsh, this, &Webatlas::slotOnDownLoadFinsh);

    // One slot for each zoom from 4 to 19, stored at index zoom - 4. countTiles assigns by index
    // and does not append, so the 16 entries must exist before it first runs.
    for (int i = 0; i < 16; ++i) {
        m_minTiles << QPoint(0, 0);
        m_maxTiles << QPoint(0, 0);
    }

    // This comes after the helper objects are created because setSettings calls into m_mapClass
    // and m_download. If the loaded settings are refused, the built-in defaults are tried instead.
    const WebatlasSettings loaded = WebatlasSettings::load();
    if (!setSettings(loaded))
        setSettings(WebatlasSettings());
}

Webatlas::~Webatlas()
{
    // The browser holder has no QObject parent; it takes the web view with it.
    delete m_browser;
}

QBrowser* Webatlas::getQBrowser()
{
    return m_browser;
}

// Resets just the progress counter. The failure count and the expected total keep their values
// until startDownload sets them for the next run.
void Webatlas::clear()
{
    m_currentCount = 0;
}

// Applies the settings as a whole or not at all: validation comes before the first assignment, so
// a false result means the previous settings are still in force.
bool Webatlas::setSettings(const WebatlasSettings& settings)
{
    const QString problem = settings.validate();
    if (!problem.isEmpty()) {
        qWarning() << "Webatlas>>> settings refused:" << problem;
        return false;
    }
    m_settings = settings;
    m_mapClass->setScriptAddress(settings.scriptAddress);
    m_mapClass->setAccessKey(settings.accessKey);
    m_mapClass->setApiVersion(settings.apiVersion);
    m_mapClass->setNamespace(settings.mapNamespace);
    m_download->setHostPatterns(settings.tileHostPatterns);
    m_download->setTimeout(settings.tileTimeoutMs);
    return true;
}

// The callback receives the tile count and returns true to go ahead. startDownload calls it
// synchronously and waits for the answer; passing an empty function brings back the built-in
// message box.
void Webatlas::setDownloadConfirmation(std::function<bool(qint64)> ask)
{
    m_confirm = std::move(ask);
}

// Common exit for the drawing slots. An empty script is dropped here, so a builder can return an
// empty string to mean that there is nothing to run.
void Webatlas::runJs(const QString& js)
{
    if (!js.isEmpty())
        m_browser->slotOnRunJs(js);
}

// ---- pages -----------------------------------------------------------------

void Webatlas::slotOnRunJs(QString js)
{
    runJs(js);
}

void Webatlas::slotOnLoadUrl(QString url)
{
    m_browser->slotOnLoadUrl(url);
}

// Despite its name, html holds a local file path, not markup. The same path, with forward slashes,
// also serves as the base URL.
void Webatlas::slotOnLoadBaiDuMap(QString html)
{
    html = internalPath(html);
    m_browser->slotOnLoadPage(html, QUrl::fromLocalFile(html));
}

// Shared by the four map-opening slots below. The path is taken relative to the program's
// directory, and it is appended there even if it looks absolute.
void Webatlas::loadMapPage(const QString& cPoint, const QString& path, int zoom, int satellite, bool offline)
{
    // The reset precedes the setters and buildPage follows them, so that the page reflects this
    // call's options and not those of the page opened before.
    m_mapClass->slotOnReset();
    m_mapClass->setSatellite(satellite);
    m_mapClass->setOffline(offline);
    m_mapClass->setZoom(zoom);
    m_mapClass->setCenter(cPoint);
    const QString page = m_mapClass->buildPage();
    // The closing slash matters: without it, URL resolution would drop the last folder. With path
    // maps/tiles, a relative a.png resolves to maps/tiles/a.png under the program directory, not
    // maps/a.png. Both values go into one arg call, so a percent sign in the first is not taken
    // for a placeholder.
    const QString base = QStringLiteral("%1/%2/").arg(QCoreApplication::applicationDirPath(), internalPath(path));
    m_browser->loadHtml(page, QUrl::fromLocalFile(base));
}

// This slot and the three after it differ just in the satellite number and the offline flag they
// pass on.
void Webatlas::slotOnImageLoad(QString cPoint, QString path, int zoom)
{
    loadMapPage(cPoint, path, zoom, 0, true);
}

void Webatlas::slotOnSetSatellite(QString cPoint, QString path, int zoom)
{
    loadMapPage(cPoint, path, zoom, 1, true);
}

void Webatlas::slotOnLoadOnlineMap(QString cPoint, QString path, int zoom)
{
    loadMapPage(cPoint, path, zoom, 0, false);
}

void Webatlas::slotOnLoadOnlineSatellite(QString cPoint, QString path, int zoom)
{
    loadMapPage(cPoint, path, zoom, 1, false);
}

void Webatlas::slotOnSetLayout(QLayout* layout)
{
    m_browser->addToLayout(layout);
}

void Webatlas::slotOnSetBackgroundColor(QColor color)
{
    m_browser->slotOnSetBackgroundColor(color);
}

// ---- drawing ---------------------------------------------------------------

void Webatlas::slotOnAddCircle(QString points, int radius, QString color, int weight, double opacity, QString fColor,
                               double fOpacity, QString key)
{
    runJs(WebatlasScript::addCircle(points, radius, color, weight, opacity, fColor, fOpacity, key));
}

void Webatlas::slotOnAddPolygon(QString points, QString mapFlag, QString color, int weight, double opacity,
                                QString fColor, double fOpacity, QString key)
{
    runJs(WebatlasScript::addPolygon(points, mapFlag, color, weight, opacity, fColor, fOpacity, key));
}

void Webatlas::slotOnAddSector(QString points, int radius, int startAngle, int endAngle, int pCount, int weight,
                               double opacity, QString color, QString fColor, QString key)
{
    runJs(WebatlasScript::addSector(points, radius, startAngle, endAngle, pCount, weight, opacity, color, fColor,
                                    key));
}

// The three lists are parallel: entry i of each describes marker i, and names sets the length.
// With three names and two keys, the first two markers are added and the third is logged and
// skipped; surplus points or keys are ignored.
void Webatlas::slotOnAddMarker(QStringList names, bool drag, QStringList lngLat, QStringList key)
{
    for (int i = 0; i < names.size(); ++i) {
        if (i >= lngLat.size() || i >= key.size()) {
            qWarning() << "slotOnAddMarker>>> no point or key for marker" << names[i] << "- skipped";
            continue;
        }
        runJs(WebatlasScript::addMarker(names[i], drag, lngLat[i], key[i]));
    }
}

void Webatlas::slotOnDeleteMarker(QStringList names)
{
    for (const QString& name : names)
        runJs(WebatlasScript::callWithTexts(QStringLiteral("deleteMarker"), {name}));
}

void Webatlas::slotOnDeleteMarkerById(QString id)
{
    runJs(WebatlasScript::callWithTexts(QStringLiteral("deleteMarkerById"), {id}));
}

void Webatlas::deleteOverlayById(QString id)
{
    runJs(WebatlasScript::callWithTexts(QStringLiteral("deleteOverlayById"), {id}));
}

void Webatlas::slotOnDeleteTrial(QString id)
{
    runJs(WebatlasScript::callWithTexts(QStringLiteral("deleteTrial"), {id}));
}

void Webatlas::slotOnDrawTrial(QVariantMap dataMap)
{
    runJs(WebatlasScript::drawTrial(dataMap));
}

// Text arguments go through quoted because the template places them between single quotes, where a
// raw quote would end the literal early. The numbers are inserted bare. Any new text argument
// needs the same treatment.
void Webatlas::slotOnSetMarkerIcon(QString name, QString path, int width, int height)
{
    runJs(fill(QStringLiteral("setMarkerIcon('%1', '%2', %3, %4)"),
               {quoted(name), quoted(path), QString::number(width), QString::number(height)}));
}

void Webatlas::slotOnSetMarkerIconById(QString id, QString path, int width, int height)
{
    runJs(fill(QStringLiteral("setMarkerIconById('%1', '%2', %3, %4)"),
               {quoted(id), quoted(path), QString::number(width), QString::number(height)}));
}

void Webatlas::slotOnSetPanTo(QString cPoint)
{
    runJs(WebatlasScript::callWithPoint(QStringLiteral("setPanTo"), cPoint));
}

void Webatlas::slotOnPosition(QString cPoint)
{
    runJs(WebatlasScript::callWithPoint(QStringLiteral("setMapCenter"), cPoint));
}

void Webatlas::slotOnGetBounds()
{
    runJs(QStringLiteral("getBounds()"));
}

void Webatlas::slotOnSetOverlayStrokeColor(QString id, QString color)
{
    runJs(WebatlasScript::callWithTexts(QStringLiteral("setOverlayStrokeColor"), {id, color}));
}

void Webatlas::slotOnSetOverlayStrokeWeight(QString id, int weight)
{
    runJs(fill(QStringLiteral("setOverlayStrokeWeight('%1', %2)"), {quoted(id), QString::number(weight)}));
}

// A NaN or infinite opacity is dropped without a warning, so the overlay keeps the opacity it had.
// The fill variant below follows the same rule.
void Webatlas::slotOnSetOverlayStrokeOpacity(QString id, double opacity)
{
    if (!std::isfinite(opacity))
        return;
    runJs(fill(QStringLiteral("setOverlayStrokeOpacity('%1', %2)"), {quoted(id), WebatlasScript::number(opacity)}));
}

void Webatlas::slotOnSetOverlayFillColor(QString id, QString color)
{
    runJs(WebatlasScript::callWithTexts(QStringLiteral("setOverlayFillColor"), {id, color}));
}

void Webatlas::slotOnSetOverlayFillOpacity(QString id, double opacity)
{
    if (!std::isfinite(opacity))
        return;
    runJs(fill(QStringLiteral("setOverlayFillOpacity('%1', %2)"), {quoted(id), WebatlasScript::number(opacity)}));
}

void Webatlas::slotOnSetClickListener(QString id)
{
    runJs(WebatlasScript::callWithTexts(QStringLiteral("setClickListener"), {id}));
}

void Webatlas::slotOnSetOverOutListener(QString id)
{
    runJs(WebatlasScript::callWithTexts(QStringLiteral("setOverOutListener"), {id}));
}

void Webatlas::slotOnSetDMOverlayId(QString id)
{
    runJs(WebatlasScript::callWithTexts(QStringLiteral("setDMOverlayId"), {id}));
}

// The flag reaches the page as the number 1 or 0, not as a JavaScript boolean.
void Webatlas::slotOnSetDrawingManagerEnabled(bool open)
{
    runJs(QStringLiteral("setDrawingManagerEnabled(%1)").arg(open ? 1 : 0));
}

void Webatlas::slotOnSetMapZoom(int zoom)
{
    runJs(QStringLiteral("setZoom(%1)").arg(zoom));
}

// ---- messages from the page -------------------------------------------------

void Webatlas::slotOnReceiveDataFromJs(QString type, QVariant data)
{
    QString hostType;
    QVariant hostData;
    // The outputs are used just when pageMessage accepts the message; otherwise it is dropped
    // silently. Download progress leaves through this same signal, so listeners have to tell
    // messages apart by the first argument.
    if (WebatlasScript::pageMessage(type, data, &hostType, &hostData))
        emit signalQBReceiveDataFromJs(hostType, hostData);
}
