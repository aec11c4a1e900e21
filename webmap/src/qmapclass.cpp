/*
 * Keeps the settings of a map page and turns them into HTML text with an inline script. The
 * setters only store values, four of them after a check, and buildPage reads them all, so a change
 * shows up in the next page built and not in one already loaded. In the page, events travel to the
 * host through receiveData and the web channel object, while host commands arrive as calls to the
 * script's functions. An online page needs setScriptAddress first, because the address starts out
 * empty. slotOnReset undoes zoom, satellite and drawing tools, so those are set after it.
 */
#include "webatlas/qmapclass.h"

#include "webatlas/webatlasscript.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using WebatlasScript::coordinate;
using WebatlasScript::fill;

QMapClass::QMapClass(QObject* parent)
    : QObject(parent)
{
    // Copies the default namespace and version into the working members, which start out empty.
    // Without this the script would contain "new .Map(" until setNamespace is called.
    slotOnReset();
}

// Namespace, version and key come back as last accepted by their setters, because those write the
// default along with the working value. The script address has no separate default and is left
// alone.
void QMapClass::slotOnReset()
{
    m_satellite = 0;
    m_zoom = 12;
    m_namespace = m_defaultNamespace;
    m_version = m_defaultVersion;
    m_accessKey = m_defaultAccessKey;
    m_drawingTools = true;
}

void QMapClass::setSatellite(int satellite)
{
    // Zero selects the street map as the start type and any other value the satellite map; the
    // page's map type control offers both.
    m_satellite = satellite;
}

void QMapClass::setOffline(bool offline)
{
    m_offline = offline;
}

void QMapClass::setZoom(int zoom)
{
    // Written into the page as it is. The map itself is created with zoom limits 4 and 19.
    m_zoom = zoom;
}

void QMapClass::setCenter(QString center)
{
    // Not checked here: buildPage parses the text, and a centre it cannot read leaves the page
    // without a start view.
    m_center = center;
}

void QMapClass::setDrawingTools(bool on)
{
    m_drawingTools = on;
}

// Accepts an absolute http or https address to which buildPage can append paths. A refused address
// leaves the previous one in use.
bool QMapClass::setScriptAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // A query or fragment is refused because "/api?" and the library paths are appended as plain
    // text; after a "?" or "#" they would no longer be part of the path.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty() || url.hasQuery() || url.hasFragment()) {
        qWarning() << "QMapClass>>> script address refused:" << address;
        return false;
    }
    m_scriptAddress = address;
    // The appended paths begin with a slash, so closing slashes are cut: "host/maps//" is kept as
    // "host/maps", and the API path becomes "host/maps/api?" without a doubled slash.
    while (m_scriptAddress.endsWith(QLatin1Char('/')))
        m_scriptAddress.chop(1);
    return true;
}

bool QMapClass::setAccessKey(const QString& key)
{
    // The star lets an empty key through, which is also the state before a key is set. The warning
    // below leaves out the refused text, unlike those of the other setters, so that a mistyped key
    // does not land in the log.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]*$"));
    if (!plain.match(key).hasMatch()) {
        qWarning() << "QMapClass>>> access key refused: only letters and digits are allowed";
        return false;
    }
    // Both members are written: the working one so that the next page uses the key, the default so
    // that slotOnReset does not bring back an older one.
    m_defaultAccessKey = key;
    m_accessKey = key;
    return true;
}

bool QMapClass::setApiVersion(const QString& version)
{
    // At least one character is needed, so an empty version is refused. "3.0" passes, while
    // "3.0-a" fails on the hyphen.
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z.]+$"));
    if (!plain.match(version).hasMatch()) {
        qWarning() << "QMapClass>>> API version refused:" << version;
        return false;
    }
    m_defaultVersion = version;
    m_version = version;
    return true;
}

bool QMapClass::setNamespace(const QString& ns)
{
    // The name goes into the script unquoted, in front of ".Map(", ".Point(" and the like, so text
    // that is not an identifier would break the script or change what it does.
    if (!WebatlasScript::isIdentifier(ns)) {
        qWarning() << "QMapClass>>> namespace refused, not an identifier:" << ns;
        return false;
    }
    m_defaultNamespace = ns;
    m_namespace = ns;
    return true;
}

// Escaping keeps the address inside its attribute: "api?v=3.0&ak=K" is written with "&amp;" for
// the ampersand, and the browser turns it back before the request. A percent sign in src is
// harmless to arg(), which does not scan inserted text again.
static QString scriptElement(const QString& src)
{
    return QStringLiteral("<script type=\"text/javascript\" src=\"%1\"></script>").arg(src.toHtmlEscaped());
}

static QString styleLink(const QString& href)
{
    return QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\" />").arg(href.toHtmlEscaped());
}

// Builds the page top down: head with styles and scripts, the map element, then one inline script
// that creates the map, its listeners, the drawing tool and the command functions. A finished
// polygon is sent as a list with "lng,lat,x,y" for each corner and one last entry holding the
// right top and left bottom of its bounding box. Pixel y grows downwards, so corners (10,20),
// (50,80) and (30,5) give the right top from pixel (50,5) and the left bottom from (10,80).
QString QMapClass::buildPage() const
{
    const QString ns = m_namespace;
    QStringList l;

    // The map element has a height of 100%, which counts only when html and body have a height
    // too; without that rule the map would collapse. The channel script is loaded in both modes,
    // because the bridge is needed online and offline.
    l << QStringLiteral("<html>") << QStringLiteral("<head>")
      << QStringLiteral("<title>%1</title>").arg(QStringLiteral("Qt地图模块Demo"))
      << QStringLiteral("<meta charset=\"utf-8\">")
      << QStringLiteral("<meta name=\"viewport\" content=\"initial-scale=1, maximum-scale=1, "
                        "user-scalable=no, width=device-width\">")
      << QStringLiteral("<style type=\"text/css\">")
      << QStringLiteral("  html,body{font-family:微软雅黑;height:100%;width:100%;margin:0px;padding:0px;}")
      << QStringLiteral("  .anchorBL{opacity:0;}") << QStringLiteral("  #map{height:100%;width:100%;}")
      << QStringLiteral("</style>") << scriptElement(QStringLiteral("qwebchannel.js"));

    // Offline names are relative and resolve against the base address the page is loaded with, so
    // that base must point to the folder with these scripts.
    if (m_offline) {
        l << scriptElement(QStringLiteral("map_load.js"));
        // Where BMapLib is undefined, the inline script leaves drawingManager null, and
        // setDrawingManagerEnabled then returns without doing anything.
        if (m_drawingTools)
            l << scriptElement(QStringLiteral("tools/DrawingManager_min.js"))
              << styleLink(QStringLiteral("tools/DrawingManager_min.css"));
    } else {
        // Gives "v=3.0&ak=" followed by the key; with an empty key the "ak" item is still there,
        // just without a value.
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("v"), m_version);
        query.addQueryItem(QStringLiteral("ak"), m_accessKey);
        // The API script stands first because the libraries build on it, and script elements
        // without async or defer run in document order.
        l << scriptElement(m_scriptAddress + QStringLiteral("/api?") + query.toString(QUrl::FullyEncoded))
          << scriptElement(m_scriptAddress + QStringLiteral("/library/CurveLine/1.5/src/CurveLine.min.js"))
          << scriptElement(m_scriptAddress + QStringLiteral("/library/TextIconOverlay/1.2/src/TextIconOverlay_min.js"))
          << scriptElement(m_scriptAddress + QStringLiteral("/library/MarkerClusterer/1.2/src/MarkerClusterer_min.js"))
          << scriptElement(m_scriptAddress + QStringLiteral("/library/TrackAnimation/src/TrackAnimation_min.js"));
        if (m_drawingTools)
            l << scriptElement(m_scriptAddress + QStringLiteral("/library/DrawingManager/1.4/src/DrawingManager_min.js"))
              << styleLink(m_scriptAddress + QStringLiteral("/library/DrawingManager/1.4/src/DrawingManager_min.css"));
    }
    // The inline script comes after the map element, since the map constructor looks the element
    // up by its id. window.objName is set in a callback once the channel has answered, so
    // receiveData can reach the host only from then on. The name must stay the one under which
    // QBrowser registers its bridge object.
    l << QStringLiteral("</head>");

    // Body and the bridge to the host.
    l << QStringLiteral("<body>") << QStringLiteral("  <div id='map'></div>") << QStringLiteral("</body>")
      << QStringLiteral("<script type=\"text/javascript\">")
      << QStringLiteral("  function receiveData(type,data){")
      << QStringLiteral("    window.objName.slotOnReceiveData(type, data);") << QStringLiteral("  }")
      << QStringLiteral("  new QWebChannel(qt.webChannelTransport, function(channel){window.objName = "
                        "channel.objects.objName;})");

    // The map. The centre is written as two numbers or left out.
    double lng = 0, lat = 0;
    const bool hasCenter = WebatlasScript::parseLngLat(m_center, &lng, &lat);
    // An empty centre is a normal case and stays silent; the warning is for text that was given
    // but cannot be read.
    if (!m_center.isEmpty() && !hasCenter)
        qWarning() << "QMapClass>>> centre is not lng,lat, the map gets no start view:" << m_center;
    // The namespace goes in front of the classes only; the BMAP_ constants are global names and
    // stay the same for every namespace. A centre of "116.4,39.9" makes the second line "var point
    // = new BMap.Point(116.4,39.9);".
    l << fill(QStringLiteral("  var map = new %1.Map('map', {minZoom:%2, maxZoom:%3, enableMapClick:%4, mapType:%5});"),
              {ns, QStringLiteral("4"), QStringLiteral("19"), QStringLiteral("false"),
               m_satellite ? QStringLiteral("BMAP_SATELLITE_MAP") : QStringLiteral("BMAP_NORMAL_MAP")})
      << fill(QStringLiteral("  var point = new %1.Point(%2);"),
              {ns, hasCenter ? coordinate(lng) + QLatin1Char(',') + coordinate(lat) : QString()});
    // The zoom is written only together with a centre. Without one the script holds an empty point
    // that nothing uses, and m_zoom has no effect on the page.
    if (hasCenter)
        l << fill(QStringLiteral("  map.centerAndZoom(point, %1);"), {QString::number(m_zoom)});
    // Double-click zoom is turned off here and once more in setDrawingManagerEnabled after the
    // drawing tool is closed, so a change to one place needs the other as well.
    l << QStringLiteral("  map.enableDragging();") << QStringLiteral("  map.enableScrollWheelZoom();")
      << QStringLiteral("  map.disableDoubleClickZoom();") << QStringLiteral("  map.enableKeyboard();")
      << QStringLiteral("  map.enableInertialDragging();") << QStringLiteral("  map.enableContinuousZoom();")
      << QStringLiteral("  map.enablePinchToZoom();") << QStringLiteral("  map.enableAutoResize();")
      << fill(QStringLiteral("  map.addControl(new %1.NavigationControl({anchor: BMAP_ANCHOR_TOP_LEFT, type: "
                             "BMAP_NAVIGATION_CONTROL_LARGE}));"), {ns})
      << fill(QStringLiteral("  map.addControl(new %1.OverviewMapControl({anchor: BMAP_ANCHOR_BOTTOM_RIGHT, isOpen: 1}));"), {ns})
      << fill(QStringLiteral("  map.addControl(new %1.ScaleControl({anchor: BMAP_ANCHOR_BOTTOM_LEFT}));"), {ns})
      << fill(QStringLiteral("  map.addControl(new %1.MapTypeControl({mapTypes: [BMAP_NORMAL_MAP, BMAP_SATELLITE_MAP]}));"), {ns});

    // Clicks on the bare map (not on an overlay) go to the host with their pixel.
    for (const char* type : {"click", "rightclick"}) {
        // Writes the same listener for both event types. A click at pixel 320,240 sends type
        // "click" with "116.4,39.9,320,240" as data. A click on an overlay is skipped here; it is
        // reported as "overlay_click" with the overlay's id once setClickListener was called for
        // that id.
        l << fill(QStringLiteral("  map.addEventListener('%1', function(e){"), {QLatin1String(type)})
          << QStringLiteral("    if (!e.overlay) {")
          << QStringLiteral("      var px = map.pointToPixel(e.point);")
          << fill(QStringLiteral("      receiveData('%1', e.point.lng + ',' + e.point.lat + ',' + px.x + ',' + px.y);"),
                  {QLatin1String(type)})
          << QStringLiteral("    }") << QStringLiteral("  });");
    }

    // The polygon drawing tool.
    l << QStringLiteral("  var styleOptions = {strokeColor: 'red', fillColor: 'red', strokeWeight: 2, "
                        "strokeOpacity: 0.5, fillOpacity: 0.2, strokeStyle: 'solid'};")
      << QStringLiteral("  var drawingManager = null;")
      << QStringLiteral("  if (typeof BMapLib != 'undefined') {")
      << QStringLiteral("  drawingManager = new BMapLib.DrawingManager(map, {")
      << QStringLiteral("    isOpen: false,") << QStringLiteral("    enableDrawingTool: false,")
      << QStringLiteral("    drawingMode: BMAP_DRAWING_POLYGON,")
      << fill(QStringLiteral("    drawingToolOptions: {anchor: BMAP_ANCHOR_TOP_RIGHT, offset: new %1.Size(10, 40), "
                             "drawingModes: [BMAP_DRAWING_POLYGON]},"), {ns})
      << QStringLiteral("    polygonOptions: styleOptions") << QStringLiteral("  });")
      << QStringLiteral("  drawingManager.addEventListener('overlaycomplete', function(e){")
      << QStringLiteral("    e.overlay.id = 'draw_polygon';")
      << QStringLiteral("    var path = e.overlay.getPath();")
      << QStringLiteral("    var list = [];")
      << QStringLiteral("    var xMin = 0, xMax = 0, yMin = 0, yMax = 0;")
      << QStringLiteral("    for (var i = 0; i < path.length; i++) {")
      << QStringLiteral("      var px = map.pointToPixel(path[i]);")
      << QStringLiteral("      list.push(path[i].lng + ',' + path[i].lat + ',' + px.x + ',' + px.y);")
      << QStringLiteral("      if (i == 0) { xMin = xMax = px.x; yMin = yMax = px.y; }")
      << QStringLiteral("      else {")
      << QStringLiteral("        if (px.x < xMin) xMin = px.x;") << QStringLiteral("        if (px.x > xMax) xMax = px.x;")
      << QStringLiteral("        if (px.y < yMin) yMin = px.y;") << QStringLiteral("        if (px.y > yMax) yMax = px.y;")
      << QStringLiteral("      }") << QStringLiteral("    }")
      << fill(QStringLiteral("    var rightTop = map.pixelToPoint(new %1.Pixel(xMax, yMin));"), {ns})
      << fill(QStringLiteral("    var leftBottom = map.pixelToPoint(new %1.Pixel(xMin, yMax));"), {ns})
      << QStringLiteral("    list.push(rightTop.lng + ',' + rightTop.lat + ',' + leftBottom.lng + ',' + leftBottom.lat);")
      << QStringLiteral("    receiveData('overlaycomplete', list);")
      << QStringLiteral("  });") << QStringLiteral("  }");

    // The functions that the widget's commands call.
    const QString page = QStringLiteral(R"JS(
  function toPoint(text) {
    var a = String(text).split(',');
    return new NS.Point(parseFloat(a[0]), parseFloat(a[1]));
  }
  function overlaysWithId(idStr) {
    var all = map.getOverlays(), found = [];
    for (var i = 0; i < all.length; i++) {
      if (all[i].id == idStr) found.push(all[i]);
    }
    return found;
  }
  function isMarker(o) {
    return o.toString() == '[object Marker]';
  }
  function labelText(o) {
    var label = o.getLabel ? o.getLabel() : null;
    return label ? label.content : null;
  }
  function addMarker(name, drag, width, point, animation, iconfile, key) {
    var pt = toPoint(point);
    var marker = null;
    if (iconfile == '') {
      marker = new NS.Marker(pt);
    } else {
      marker = new NS.Marker(pt, {icon: new NS.Icon(iconfile, new NS.Size(width, width))});
    }
    if (drag) marker.enableDragging(); else marker.disableDragging();
    marker.id = key;
    map.addOverlay(marker);
    if (name != '') {
      marker.setLabel(new NS.Label(name, {offset: new NS.Size(20, -10)}));
    }
    if (animation == 1) marker.setAnimation(BMAP_ANIMATION_BOUNCE);
    else if (animation == 2) marker.setAnimation(BMAP_ANIMATION_DROP);
  }
  function deleteMarker(name) {
    var all = map.getOverlays();
    for (var i = 0; i < all.length; i++) {
      if (!isMarker(all[i])) continue;
      if (name == '') { map.removeOverlay(all[i]); continue; }
      if (labelText(all[i]) === null) continue;
      if (labelText(all[i]) == name) { map.removeOverlay(all[i]); break; }
    }
  }
  function addCircle(points, radius, color, weight, opacity, fColor, fOpacity, key) {
    var circle = new NS.Circle(toPoint(points), radius, {strokeColor: color, strokeWeight: weight,
        strokeOpacity: opacity, fillColor: fColor, fillOpacity: fOpacity});
    circle.id = key;
    map.addOverlay(circle);
  }
  function addSector1(lnglat, radius, sDegree, eDegree, pointCount, weight, opacity, color, fColor, key) {
    var centre = toPoint(lnglat);
    var points = [centre];
    var step = (eDegree - sDegree) / pointCount;
    if (step == 0) step = pointCount;
    if (!(step > 0)) return null;
    for (var i = sDegree; i < eDegree + 0.001; i += step) {
      points.push(EOffsetBearing(centre, radius, i));
    }
    points.push(centre);
    var polygon = new NS.Polygon(points, {strokeColor: color, strokeWeight: weight,
        strokeOpacity: opacity, fillColor: fColor});
    polygon.id = key;
    map.addOverlay(polygon);
    return polygon;
  }
  function EOffsetBearing(point3, dist, bearing) {
    var lngConv = map.getDistance(point3, new NS.Point(point3.lng + 0.1, point3.lat)) * 10;
    var latConv = map.getDistance(point3, new NS.Point(point3.lng, point3.lat + 0.1)) * 10;
    var lat = dist * Math.cos(bearing * Math.PI / 180) / latConv;
    var lng = dist * Math.sin(bearing * Math.PI / 180) / lngConv;
    return new NS.Point(point3.lng + lng, point3.lat + lat);
  }
  function drawTrial(path, llon, llat, lon, lat, ww, hh, color, weight, opacity, key) {
    deleteMarkerById(key);
    var pt = new NS.Point(lon, lat);
    var icon = new NS.Icon(path, new NS.Size(ww, hh), {offset: new NS.Size(0, 0), imageOffset: new NS.Size(0, 0)});
    var marker = new NS.Marker(pt, {icon: icon});
    marker.setLabel(new NS.Label(key, {offset: new NS.Size(20, -10)}));
    marker.id = key;
    map.addOverlay(marker);
    var line = new NS.Polyline([new NS.Point(llon, llat), pt], {strokeColor: color, strokeWeight: weight,
        strokeOpacity: opacity});
    line.id = key;
    map.addOverlay(line);
  }
  function deleteTrial(idStr) {
    deleteOverlayById(idStr);
  }
  function deleteOverlay(index) {
    var all = map.getOverlays();
    if (index <= all.length - 1) map.removeOverlay(all[index]);
  }
  function deleteOverlayById(idStr) {
    var found = overlaysWithId(idStr);
    for (var i = 0; i < found.length; i++) map.removeOverlay(found[i]);
  }
  function deleteMarkerById(idStr) {
    var found = overlaysWithId(idStr);
    for (var i = 0; i < found.length; i++) {
      if (isMarker(found[i])) map.removeOverlay(found[i]);
    }
  }
  function setMapCenter(point) {
    map.setCenter(toPoint(point));
  }
  function setPanTo(point) {
    map.panTo(toPoint(point));
  }
  function setZoom(zoom) {
    map.setZoom(zoom);
  }
  function pixelToPointBaiDu(x, y) {
    var p = map.pixelToPoint(new NS.Pixel(x, y));
    receiveData('pixelToPoint', p.lng + ',' + p.lat);
  }
  function setMarkerIcon(name, path, width, height) {
    if (name == '') return;
    var all = map.getOverlays();
    for (var i = 0; i < all.length; i++) {
      if (isMarker(all[i]) && labelText(all[i]) == name) {
        all[i].setIcon(new NS.Icon(path, new NS.Size(width, height)));
        break;
      }
    }
  }
  function setMarkerIconById(idStr, path, width, height) {
    var found = overlaysWithId(idStr);
    if (found.length > 0 && found[0].setIcon) found[0].setIcon(new NS.Icon(path, new NS.Size(width, height)));
  }
  function setOverlayStrokeColor(idStr, color) {
    var found = overlaysWithId(idStr);
    for (var i = 0; i < found.length; i++) if (found[i].setStrokeColor) found[i].setStrokeColor(color);
  }
  function setOverlayStrokeWeight(idStr, weight) {
    var found = overlaysWithId(idStr);
    for (var i = 0; i < found.length; i++) if (found[i].setStrokeWeight) found[i].setStrokeWeight(weight);
  }
  function setOverlayStrokeOpacity(idStr, opacity) {
    var found = overlaysWithId(idStr);
    for (var i = 0; i < found.length; i++) if (found[i].setStrokeOpacity) found[i].setStrokeOpacity(opacity);
  }
  function setOverlayFillColor(idStr, color) {
    var found = overlaysWithId(idStr);
    for (var i = 0; i < found.length; i++) if (found[i].setFillColor) found[i].setFillColor(color);
  }
  function setOverlayFillOpacity(idStr, opacity) {
    var found = overlaysWithId(idStr);
    for (var i = 0; i < found.length; i++) if (found[i].setFillOpacity) found[i].setFillOpacity(opacity);
  }
  function setClickListener(idStr) {
    var found = overlaysWithId(idStr);
    for (var i = 0; i < found.length; i++) {
      (function(o) {
        var report = function(type, e) {
          var px = map.pointToPixel(e.point);
          receiveData(type, o.id + ',' + e.point.lng + ',' + e.point.lat + ',' + px.x + ',' + px.y);
        };
        o.addEventListener('click', function(e) { report('overlay_click', e); });
        o.addEventListener('rightclick', function(e) { report('overlay_rightclick', e); });
      })(found[i]);
    }
  }
  function setOverOutListener(idStr) {
    var found = overlaysWithId(idStr);
    for (var i = 0; i < found.length; i++) {
      (function(o) {
        o.addEventListener('mouseover', function() { receiveData('overlay_over', o.id); });
        o.addEventListener('mouseout', function() { receiveData('overlay_out', o.id); });
      })(found[i]);
    }
  }
  function setDMOverlayId(idStr) {
    var found = overlaysWithId('draw_polygon');
    for (var i = 0; i < found.length; i++) found[i].id = idStr;
  }
  function setDrawingManagerEnabled(open) {
    if (!drawingManager) return;
    if (open == 1) {
      drawingManager.open();
    } else {
      drawingManager.close();
      map.disableDoubleClickZoom();
    }
  })JS");
    // The functions find overlays by the id given when they were added, and several may share one.
    // drawTrial relies on this: it replaces the marker of its key but keeps the earlier lines, so
    // the track grows until deleteTrial removes everything with that id. In addSector1, angles 0
    // to 90 with 3 steps give edge points at 0, 30, 60 and 90 degrees, clockwise from north,
    // between two copies of the centre; the extra 0.001 keeps the last point despite rounding.
    // Function names and argument order must match the command texts the host sends.
    QString functions = page;
    // "NS." is the placeholder for the namespace: "new NS.Point" becomes "new BMap.Point". Each
    // occurrence is replaced, so new script text must not contain "NS." with another meaning.
    functions.replace(QStringLiteral("NS."), ns + QLatin1Char('.'));
    // The raw literal begins with a line break, so the first piece of the split is empty and is
    // dropped. Splitting also gives these lines the same CR LF ending as the rest.
    l << functions.split(QLatin1Char('\n')).mid(1);

    l << QStringLiteral("</script>") << QStringLiteral("</html>");
    return l.join(QStringLiteral("\r\n"));
}
