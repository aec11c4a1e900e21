/*
 * Offline drawing tools (BMapLib.DrawingManager) on the offline BMap API:
 * the user draws markers, polylines and polygons with the mouse. A click adds a
 * vertex, a double click closes the shape; each finished shape is added to the
 * map and reported through 'overlaycomplete' (and '<mode>complete').
 */
(function (window, document) {
  'use strict';
  var BMap = window.BMap;
  if (!BMap || !BMap.Map) return;

  window.BMAP_DRAWING_MARKER = 'marker';
  window.BMAP_DRAWING_POLYLINE = 'polyline';
  window.BMAP_DRAWING_POLYGON = 'polygon';
  window.BMAP_DRAWING_CIRCLE = 'circle';
  window.BMAP_DRAWING_RECTANGLE = 'rectangle';

  var BMapLib = window.BMapLib = window.BMapLib || {};

  function DrawingManager(map, opts) {
    opts = opts || {};
    this._map = map;
    this._opts = opts;
    this._mode = opts.drawingMode || window.BMAP_DRAWING_MARKER;
    this._isOpen = false;
    this._points = [];
    this._preview = null;
    this._lastPixel = null;
    this._toolbar = null;
    if (opts.enableDrawingTool) this._addToolbar();
    if (opts.isOpen) this.open();
  }
  var proto = DrawingManager.prototype;
  for (var k in BMap._Events) proto[k] = BMap._Events[k];

  proto.open = function () {
    if (this._isOpen) return;
    var map = this._map;
    this._isOpen = true;
    this._points = [];
    this._zoomWasOn = map._lmap.doubleClickZoom.enabled();
    map._lmap.doubleClickZoom.disable();
    map.getContainer().classList.add('BMapLib_drawing');
    var self = this;
    map._capture = function (type, e) { return self._handle(type, e); };
  };

  proto.close = function () {
    if (!this._isOpen) return;
    var map = this._map;
    this._isOpen = false;
    this._clearPreview();
    this._points = [];
    map._capture = null;
    map.getContainer().classList.remove('BMapLib_drawing');
    if (this._zoomWasOn) map._lmap.doubleClickZoom.enable();
  };

  proto.setDrawingMode = function (mode) {
    this._mode = mode;
    this._points = [];
    this._clearPreview();
  };
  proto.getDrawingMode = function () { return this._mode; };
  proto.enableCalculate = function () {};
  proto.disableCalculate = function () {};

  // The rubber band is drawn straight with Leaflet so that it never shows up
  // among the map's overlays.
  proto._clearPreview = function () {
    if (this._preview) this._map._lmap.removeLayer(this._preview);
    this._preview = null;
  };

  proto._showPreview = function (extra) {
    var path = this._points.slice();
    if (extra) path.push(extra);
    var latlngs = path.map(function (p) { return [p.lat, p.lng]; });
    if (!this._preview) {
      this._preview = window.L.polyline(latlngs, {color: '#3a6bdb', weight: 2, opacity: 0.8, dashArray: '8,6',
                                                  interactive: false}).addTo(this._map._lmap);
    } else {
      this._preview.setLatLngs(latlngs);
    }
  };

  // Returns true when the event belongs to the drawing.
  proto._handle = function (type, e) {
    var mode = this._mode;
    if (type === 'click') {
      if (mode === window.BMAP_DRAWING_MARKER) {
        this._finish(new BMap.Marker(e.point, this._opts.markerOptions || {}));
        return true;
      }
      // The clicks of a double click land on the same pixel: keep one vertex.
      var last = this._lastPixel;
      if (last && Math.abs(last.x - e.pixel.x) <= 2 && Math.abs(last.y - e.pixel.y) <= 2 && this._points.length)
        return true;
      this._points.push(e.point);
      this._lastPixel = e.pixel;
      this._showPreview(null);
      return true;
    }
    if (type === 'mousemove') {
      if (this._points.length && mode !== window.BMAP_DRAWING_MARKER) this._showPreview(e.point);
      return false;
    }
    if (type === 'dblclick') {
      var need = mode === window.BMAP_DRAWING_POLYLINE ? 2 : 3;
      var points = this._points;
      this._points = [];
      this._lastPixel = null;
      this._clearPreview();
      if (points.length < need) return true;
      if (mode === window.BMAP_DRAWING_POLYLINE)
        this._finish(new BMap.Polyline(points, this._opts.polylineOptions || {}));
      else
        this._finish(new BMap.Polygon(points, this._opts.polygonOptions || {}));
      return true;
    }
    return false;
  };

  proto._finish = function (overlay) {
    this._map.addOverlay(overlay);
    var mode = this._mode;
    this.dispatchEvent(mode + 'complete', {overlay: overlay});
    this.dispatchEvent('overlaycomplete', {drawingMode: mode, overlay: overlay, calculate: null, label: null});
  };

  proto._addToolbar = function () {
    var self = this;
    var tool = this._opts.drawingToolOptions || {};
    var modes = tool.drawingModes || [window.BMAP_DRAWING_MARKER, window.BMAP_DRAWING_POLYLINE,
                                      window.BMAP_DRAWING_POLYGON];
    var names = {marker: '点', polyline: '线', polygon: '面'};
    var Bar = window.L.Control.extend({
      onAdd: function () {
        var box = window.L.DomUtil.create('div', 'BMapLib_Drawing_panel leaflet-bar');
        window.L.DomEvent.disableClickPropagation(box);
        modes.forEach(function (m) {
          if (!names[m]) return;
          var a = window.L.DomUtil.create('a', 'BMapLib_box BMapLib_' + m, box);
          a.href = '#';
          a.textContent = names[m];
          a.onclick = function (ev) {
            ev.preventDefault();
            if (self._isOpen && self._mode === m) { self.close(); return; }
            self.setDrawingMode(m);
            self.open();
          };
        });
        return box;
      }
    });
    var corners = ['topleft', 'topright', 'bottomleft', 'bottomright'];
    this._toolbar = new Bar({position: corners[tool.anchor != null ? tool.anchor : 0]});
    this._toolbar.addTo(this._map._lmap);
  };

  BMapLib.DrawingManager = DrawingManager;
})(window, document);
