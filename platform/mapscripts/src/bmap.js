/*
 * Offline map API: the part of the BMap namespace that the web map widget's
 * page uses, drawn with Leaflet over tiles stored on disk. Tiles are numbered
 * and projected exactly as the online service does it (planar polynomials per
 * latitude band; 256-pixel tiles; one pixel per planar unit at zoom 18; tile y
 * grows northwards). Nothing here reaches the network: street tiles come from
 * "../tile/<z>/<x>/<y>.jpg" and satellite tiles from "../satellite/..."
 * relative to this script.
 */
(function (window, document, L) {
  'use strict';

  var scriptSrc = (document.currentScript && document.currentScript.src) || window.location.href;
  function resolve(relative) {
    try { return new URL(relative, scriptSrc).href; } catch (e) { return relative; }
  }
  var BLANK_TILE = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

  // ---- projection ----------------------------------------------------------
  var BANDS = [75, 60, 45, 30, 15, 0];
  var COEFFS = [
    [-0.0015702102444, 111320.7020616939, 1704480524535203, -10338987376042340, 26112667856603880,
     -35149669176653700, 26595700718403920, -10725012454188240, 1800819912950474, 82.5],
    [0.0008277824516172526, 111320.7020463578, 647795574.6671607, -4082003173.641316, 10774905663.51142,
     -15171875531.51559, 12053065338.62167, -5124939663.577472, 913311935.9512032, 67.5],
    [0.00337398766765, 111320.7020202162, 4481351.045890365, -23393751.19931662, 79682215.47186455,
     -115964993.2797253, 97236711.15602145, -43661946.33752821, 8477230.501135234, 52.5],
    [0.00220636496208, 111320.7020209128, 51751.86112841131, 3796837.749470245, 992013.7397791013,
     -1221952.21711287, 1340652.697009075, -620943.6990984312, 144416.9293806241, 37.5],
    [-0.0003441963504368392, 111320.7020576856, 278.2353980772752, 2485758.690035394, 6070.750963243378,
     54821.18345352118, 9540.606633304236, -2710.55326746645, 1405.483844121726, 22.5],
    [-0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718, 0.46104986909093,
     2351.343141331292, 1.58060784298199, 8.77738589078284, 0.37238884252424, 7.45]
  ];

  function sign(v) { return v < 0 ? -1 : 1; }
  function wrapLng(lng) {
    if (!isFinite(lng)) return 0;
    if (lng > 180) lng -= Math.ceil((lng - 180) / 360) * 360;
    if (lng < -180) lng += Math.ceil((-180 - lng) / 360) * 360;
    return lng;
  }
  function clampLat(lat) { return lat < -74 ? -74 : (lat < 74 ? lat : 74); }
  function coeffsFor(lat) {
    var i;
    for (i = 0; i < BANDS.length; i++) if (lat >= BANDS[i]) return COEFFS[i];
    for (i = BANDS.length - 1; i >= 0; i--) if (lat <= -BANDS[i]) return COEFFS[i];
    return COEFFS[BANDS.length - 1];
  }
  function planarY(lat, c) {
    var t = Math.abs(lat) / c[9];
    return sign(lat) * (c[2] + t * (c[3] + t * (c[4] + t * (c[5] + t * (c[6] + t * (c[7] + t * c[8]))))));
  }
  function toPlanar(lng, lat) {
    lng = wrapLng(lng);
    lat = clampLat(lat);
    var c = coeffsFor(lat);
    return [sign(lng) * (c[0] + c[1] * Math.abs(lng)), planarY(lat, c)];
  }
  // The forward conversion rises monotonically with latitude, so bisection inverts it.
  function fromPlanar(x, y) {
    var lo = -74, hi = 74;
    if (!(y > planarY(lo, coeffsFor(lo)))) hi = lo;
    else if (!(y < planarY(hi, coeffsFor(hi)))) lo = hi;
    for (var k = 0; k < 64 && hi - lo > 1e-12; k++) {
      var mid = (lo + hi) / 2;
      if (planarY(mid, coeffsFor(mid)) < y) lo = mid; else hi = mid;
    }
    var lat = (lo + hi) / 2;
    var c = coeffsFor(lat);
    var lng = sign(x) * Math.max(0, (Math.abs(x) - c[0]) / c[1]);
    return [lng, lat];
  }

  var CRS = L.extend({}, L.CRS.Earth, {
    code: 'BMAP:MC',
    projection: {
      project: function (ll) { var p = toPlanar(ll.lng, ll.lat); return new L.Point(p[0], p[1]); },
      unproject: function (p) { var ll = fromPlanar(p.x, p.y); return new L.LatLng(ll[1], ll[0]); },
      bounds: new L.Bounds([-20037726.37, -12474104.17], [20037726.37, 12474104.17])
    },
    transformation: new L.Transformation(1, 0, -1, 0),
    scale: function (zoom) { return Math.pow(2, zoom - 18); },
    zoom: function (scale) { return Math.log(scale) / Math.LN2 + 18; },
    wrapLng: undefined,
    infinite: true
  });

  // Leaflet counts tile rows downwards; the service counts them northwards.
  var ServiceTiles = L.TileLayer.extend({
    getTileUrl: function (coords) {
      return this._root + coords.z + '/' + coords.x + '/' + (-coords.y - 1) + '.jpg';
    }
  });
  function tileLayer(mapType, minZoom, maxZoom) {
    var layer = new ServiceTiles('', {
      minZoom: minZoom, maxZoom: maxZoom, tileSize: 256, errorTileUrl: BLANK_TILE, keepBuffer: 2
    });
    layer._root = resolve(mapType._folder);
    return layer;
  }

  // ---- basic types -----------------------------------------------------------
  var BMap = window.BMap = window.BMap || {};

  function MapType(name, folder, label) { this._name = name; this._folder = folder; this._label = label; }
  MapType.prototype.getName = function () { return this._label; };

  window.BMAP_NORMAL_MAP = new MapType('normal', '../tile/', '地图');
  window.BMAP_SATELLITE_MAP = new MapType('satellite', '../satellite/', '卫星');
  window.BMAP_HYBRID_MAP = new MapType('hybrid', '../satellite/', '混合');
  window.BMAP_ANCHOR_TOP_LEFT = 0;
  window.BMAP_ANCHOR_TOP_RIGHT = 1;
  window.BMAP_ANCHOR_BOTTOM_LEFT = 2;
  window.BMAP_ANCHOR_BOTTOM_RIGHT = 3;
  window.BMAP_NAVIGATION_CONTROL_LARGE = 0;
  window.BMAP_NAVIGATION_CONTROL_SMALL = 1;
  window.BMAP_NAVIGATION_CONTROL_PAN = 2;
  window.BMAP_NAVIGATION_CONTROL_ZOOM = 3;
  window.BMAP_ANIMATION_DROP = 1;
  window.BMAP_ANIMATION_BOUNCE = 2;
  window.BMAP_STATUS_SUCCESS = 0;
  var CORNERS = ['topleft', 'topright', 'bottomleft', 'bottomright'];

  function Point(lng, lat) { this.lng = Number(lng); this.lat = Number(lat); }
  Point.prototype.equals = function (o) { return !!o && o.lng === this.lng && o.lat === this.lat; };
  Point.prototype.toString = function () { return '[object Point]'; };

  function Pixel(x, y) { this.x = Number(x); this.y = Number(y); }
  Pixel.prototype.equals = function (o) { return !!o && o.x === this.x && o.y === this.y; };

  function Size(w, h) { this.width = Number(w) || 0; this.height = Number(h) || 0; }
  Size.prototype.equals = function (o) { return !!o && o.width === this.width && o.height === this.height; };

  function Bounds(sw, ne) { this._sw = sw || null; this._ne = ne || null; }
  Bounds.prototype.getSouthWest = function () { return this._sw; };
  Bounds.prototype.getNorthEast = function () { return this._ne; };
  Bounds.prototype.isEmpty = function () { return !this._sw || !this._ne; };
  Bounds.prototype.getCenter = function () {
    return new Point((this._sw.lng + this._ne.lng) / 2, (this._sw.lat + this._ne.lat) / 2);
  };
  Bounds.prototype.containsPoint = function (p) {
    return !this.isEmpty() && p.lng >= this._sw.lng && p.lng <= this._ne.lng && p.lat >= this._sw.lat &&
      p.lat <= this._ne.lat;
  };

  function toLatLng(p) { return new L.LatLng(p.lat, p.lng); }
  function fromLatLng(ll) { return new Point(ll.lng, ll.lat); }
  function fromLBounds(b) { return new Bounds(fromLatLng(b.getSouthWest()), fromLatLng(b.getNorthEast())); }
  function escapeHtml(text) {
    return String(text).replace(/[&<>"']/g, function (c) {
      return {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'}[c];
    });
  }

  // Listener lists shared by the map, overlays and the drawing manager.
  var Events = {
    addEventListener: function (type, fn) {
      type = String(type).replace(/^on/, '');
      this._listeners = this._listeners || {};
      (this._listeners[type] = this._listeners[type] || []).push(fn);
    },
    removeEventListener: function (type, fn) {
      type = String(type).replace(/^on/, '');
      var list = this._listeners && this._listeners[type];
      if (!list) return;
      var i = list.indexOf(fn);
      if (i >= 0) list.splice(i, 1);
    },
    dispatchEvent: function (type, e) {
      e = e || {};
      e.type = type;
      e.target = this;
      var list = ((this._listeners && this._listeners[type]) || []).slice();
      for (var i = 0; i < list.length; i++) {
        try { list[i].call(this, e); } catch (err) { if (window.console) console.error(err); }
      }
    }
  };

  // ---- map -------------------------------------------------------------------
  function Map(container, opts) {
    opts = opts || {};
    var el = typeof container === 'string' ? document.getElementById(container) : container;
    this._container = el;
    this._overlays = [];
    this._controls = [];
    this._capture = null;
    this._hit = null;
    this._mapType = opts.mapType || window.BMAP_NORMAL_MAP;
    this._minZoom = opts.minZoom != null ? opts.minZoom : 3;
    this._maxZoom = opts.maxZoom != null ? opts.maxZoom : 19;
    this._pendingZoom = 12;
    var lmap = this._lmap = L.map(el, {
      crs: CRS, minZoom: this._minZoom, maxZoom: this._maxZoom, zoomControl: false,
      attributionControl: false, dragging: true, scrollWheelZoom: false, doubleClickZoom: true,
      keyboard: false, boxZoom: false, touchZoom: false, inertia: false
    });
    this._tiles = tileLayer(this._mapType, this._minZoom, this._maxZoom).addTo(lmap);
    var self = this;
    var mouse = {click: 'click', contextmenu: 'rightclick', dblclick: 'dblclick', mousemove: 'mousemove',
                 mousedown: 'mousedown', mouseup: 'mouseup'};
    Object.keys(mouse).forEach(function (ltype) {
      lmap.on(ltype, function (e) { self._mouse(mouse[ltype], e); });
    });
    var plain = {zoomstart: 'zoomstart', zoomend: 'zoomend', movestart: 'movestart', moveend: 'moveend',
                 dragstart: 'dragstart', dragend: 'dragend', resize: 'resize', load: 'load'};
    Object.keys(plain).forEach(function (ltype) {
      lmap.on(ltype, function () { self.dispatchEvent(plain[ltype], {}); });
    });
  }
  L.extend(Map.prototype, Events, {
    _mouse: function (type, e) {
      var overlay = this._hit && this._hit.ev === e.originalEvent ? this._hit.overlay : null;
      var be = {point: fromLatLng(e.latlng),
                pixel: new Pixel(Math.round(e.containerPoint.x), Math.round(e.containerPoint.y)),
                overlay: overlay};
      if (this._capture && this._capture(type, be)) return;
      this.dispatchEvent(type, be);
    },
    _loaded: function () { return !!this._lmap._loaded; },
    centerAndZoom: function (point, zoom) {
      this._lmap.setView(toLatLng(point), zoom, {animate: false});
    },
    setCenter: function (point) {
      this._lmap.setView(toLatLng(point), this._loaded() ? this._lmap.getZoom() : this._pendingZoom,
                         {animate: false});
    },
    panTo: function (point) {
      if (this._loaded()) this._lmap.panTo(toLatLng(point)); else this.setCenter(point);
    },
    setZoom: function (zoom) {
      if (this._loaded()) this._lmap.setZoom(zoom); else this._pendingZoom = zoom;
    },
    zoomIn: function () { this._lmap.zoomIn(); },
    zoomOut: function () { this._lmap.zoomOut(); },
    getZoom: function () { return this._loaded() ? this._lmap.getZoom() : this._pendingZoom; },
    getCenter: function () { return this._loaded() ? fromLatLng(this._lmap.getCenter()) : null; },
    getBounds: function () { return this._loaded() ? fromLBounds(this._lmap.getBounds()) : new Bounds(); },
    getSize: function () { var s = this._lmap.getSize(); return new Size(s.x, s.y); },
    getContainer: function () { return this._container; },
    setViewport: function (points) {
      if (points && points.length) this._lmap.fitBounds(L.latLngBounds(points.map(toLatLng)));
    },
    setMinZoom: function (z) { this._minZoom = z; this._lmap.setMinZoom(z); },
    setMaxZoom: function (z) { this._maxZoom = z; this._lmap.setMaxZoom(z); },
    getMapType: function () { return this._mapType; },
    setMapType: function (mapType) {
      if (!mapType || mapType === this._mapType) return;
      this._mapType = mapType;
      this._lmap.removeLayer(this._tiles);
      this._tiles = tileLayer(mapType, this._minZoom, this._maxZoom).addTo(this._lmap);
      this.dispatchEvent('maptypechange', {});
    },
    pointToPixel: function (point) {
      if (!this._loaded()) return new Pixel(0, 0);
      var c = this._lmap.latLngToContainerPoint(toLatLng(point));
      return new Pixel(Math.round(c.x), Math.round(c.y));
    },
    pixelToPoint: function (pixel) {
      if (!this._loaded()) return new Point(0, 0);
      return fromLatLng(this._lmap.containerPointToLatLng(new L.Point(pixel.x, pixel.y)));
    },
    getDistance: function (a, b) { return this._lmap.distance(toLatLng(a), toLatLng(b)); },
    addOverlay: function (overlay) {
      if (!overlay || this._overlays.indexOf(overlay) >= 0) return;
      this._overlays.push(overlay);
      overlay._attach(this);
    },
    removeOverlay: function (overlay) {
      var i = this._overlays.indexOf(overlay);
      if (i < 0) return;
      this._overlays.splice(i, 1);
      overlay._detach();
    },
    clearOverlays: function () {
      var all = this._overlays.slice();
      for (var i = 0; i < all.length; i++) this.removeOverlay(all[i]);
    },
    getOverlays: function () { return this._overlays.slice(); },
    addControl: function (control) {
      if (!control || this._controls.indexOf(control) >= 0) return;
      this._controls.push(control);
      control._attach(this);
    },
    removeControl: function (control) {
      var i = this._controls.indexOf(control);
      if (i < 0) return;
      this._controls.splice(i, 1);
      control._detach();
    },
    enableDragging: function () { this._lmap.dragging.enable(); },
    disableDragging: function () { this._lmap.dragging.disable(); },
    enableScrollWheelZoom: function () { this._lmap.scrollWheelZoom.enable(); },
    disableScrollWheelZoom: function () { this._lmap.scrollWheelZoom.disable(); },
    enableDoubleClickZoom: function () { this._lmap.doubleClickZoom.enable(); },
    disableDoubleClickZoom: function () { this._lmap.doubleClickZoom.disable(); },
    enableKeyboard: function () { this._lmap.keyboard.enable(); },
    disableKeyboard: function () { this._lmap.keyboard.disable(); },
    enableInertialDragging: function () { this._lmap.options.inertia = true; },
    disableInertialDragging: function () { this._lmap.options.inertia = false; },
    // Leaflet always animates zoom changes and follows the window size.
    enableContinuousZoom: function () {},
    disableContinuousZoom: function () {},
    enableAutoResize: function () {},
    disableAutoResize: function () {},
    enablePinchToZoom: function () { this._lmap.touchZoom.enable(); },
    disablePinchToZoom: function () { this._lmap.touchZoom.disable(); },
    checkResize: function () { this._lmap.invalidateSize(); },
    setDefaultCursor: function (cursor) { this._container.style.cursor = cursor; },
    getDefaultCursor: function () { return this._container.style.cursor; },
    toString: function () { return '[object Map]'; }
  });

  // ---- overlays -------------------------------------------------------------
  function Overlay() {}
  L.extend(Overlay.prototype, Events, {
    _attach: function (map) {
      this._map = map;
      if (!this._layer) {
        this._layer = this._create();
        this._wire(this._layer);
      }
      if (this._visible !== false) this._layer.addTo(map._lmap);
    },
    _detach: function () {
      if (this._layer && this._map) this._map._lmap.removeLayer(this._layer);
      this._map = null;
    },
    _wire: function (layer) {
      var self = this;
      var relay = {click: 'click', contextmenu: 'rightclick', dblclick: 'dblclick', mouseover: 'mouseover',
                   mouseout: 'mouseout', mousedown: 'mousedown', mouseup: 'mouseup'};
      Object.keys(relay).forEach(function (ltype) {
        layer.on(ltype, function (e) {
          var map = self._map;
          if (!map) return;
          if (ltype === 'click' || ltype === 'contextmenu' || ltype === 'dblclick')
            map._hit = {ev: e.originalEvent, overlay: self};
          // While the drawing tool is open, clicks belong to it.
          if (map._capture && (ltype === 'click' || ltype === 'dblclick')) return;
          var point = e.latlng ? fromLatLng(e.latlng) : null;
          self.dispatchEvent(relay[ltype], {point: point, pixel: point ? map.pointToPixel(point) : null});
        });
      });
    },
    getMap: function () { return this._map || null; },
    show: function () {
      this._visible = true;
      if (this._map && this._layer) this._layer.addTo(this._map._lmap);
    },
    hide: function () {
      this._visible = false;
      if (this._map && this._layer) this._map._lmap.removeLayer(this._layer);
    },
    isVisible: function () { return this._visible !== false; }
  });
  function inherit(Child, methods) {
    Child.prototype = Object.create(Overlay.prototype);
    Child.prototype.constructor = Child;
    L.extend(Child.prototype, methods);
  }

  // Icon: an image of the given size; anchor defaults to the icon's centre.
  function Icon(url, size, opts) {
    opts = opts || {};
    this.imageUrl = url;
    this.size = size || new Size(20, 20);
    this.anchor = opts.anchor || null;
    this.imageOffset = opts.imageOffset || new Size(0, 0);
    this.imageSize = opts.imageSize || null;
  }
  Icon.prototype.setImageUrl = function (url) { this.imageUrl = url; };
  Icon.prototype.setSize = function (size) { this.size = size; };
  Icon.prototype.setAnchor = function (anchor) { this.anchor = anchor; };
  Icon.prototype.setImageOffset = function (offset) { this.imageOffset = offset; };
  Icon.prototype.setImageSize = function (size) { this.imageSize = size; };
  Icon.prototype.toString = function () { return '[object Icon]'; };

  var PIN = {width: 23, height: 25};
  function pinHtml() {
    return '<svg xmlns="http://www.w3.org/2000/svg" width="23" height="25" viewBox="0 0 23 25">' +
      '<path d="M11.5 25 L4.6 14.4 A8.3 8.3 0 1 1 18.4 14.4 Z" fill="#e8423b" stroke="#b3282a" stroke-width="1"/>' +
      '<circle cx="11.5" cy="8.8" r="3.2" fill="#ffffff"/></svg>';
  }

  function Label(content, opts) {
    opts = opts || {};
    this.content = content == null ? '' : String(content);
    this._offset = opts.offset || new Size(0, 0);
    this._position = opts.position || null;
    this._style = {};
    this._owner = null;
  }
  function labelHtml(label) {
    var style = 'left:' + label._offset.width + 'px;top:' + label._offset.height + 'px;';
    Object.keys(label._style).forEach(function (k) {
      var css = k.replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); });
      style += escapeHtml(css) + ':' + escapeHtml(label._style[k]) + ';';
    });
    return '<div class="bmap-label" style="' + style + '">' + escapeHtml(label.content) + '</div>';
  }
  inherit(Label, {
    _changed: function () {
      if (this._owner) this._owner._render();
      else if (this._layer) this._layer.setIcon(this._divIcon());
    },
    _divIcon: function () {
      return L.divIcon({className: 'bmap-label-only', html: labelHtml(this), iconSize: [0, 0], iconAnchor: [0, 0]});
    },
    _create: function () {
      return L.marker(toLatLng(this._position || new Point(0, 0)),
                      {icon: this._divIcon(), keyboard: false, bubblingMouseEvents: false});
    },
    setContent: function (content) { this.content = String(content); this._changed(); },
    getContent: function () { return this.content; },
    setOffset: function (offset) { this._offset = offset; this._changed(); },
    getOffset: function () { return this._offset; },
    setStyle: function (style) { L.extend(this._style, style || {}); this._changed(); },
    setPosition: function (point) {
      this._position = point;
      if (this._layer) this._layer.setLatLng(toLatLng(point));
    },
    getPosition: function () { return this._position; },
    setTitle: function () {},
    setZIndex: function () {},
    toString: function () { return '[object Label]'; }
  });

  function Marker(point, opts) {
    opts = opts || {};
    this._point = point;
    this._icon = opts.icon || null;
    this._offset = opts.offset || new Size(0, 0);
    this._draggable = !!opts.enableDragging;
    this._title = opts.title || '';
    this._label = null;
    this._animation = null;
  }
  inherit(Marker, {
    _divIcon: function () {
      var icon = this._icon;
      var w = icon ? icon.size.width : PIN.width;
      var h = icon ? icon.size.height : PIN.height;
      var anchor = icon ? (icon.anchor || new Size(w / 2, h / 2)) : new Size(w / 2, h);
      var body;
      if (icon) {
        var iw = icon.imageSize ? icon.imageSize.width : w;
        var ih = icon.imageSize ? icon.imageSize.height : h;
        body = '<div style="position:absolute;left:0;top:0;width:' + w + 'px;height:' + h +
          'px;overflow:hidden"><img src="' + escapeHtml(icon.imageUrl) + '" style="position:absolute;left:' +
          icon.imageOffset.width + 'px;top:' + icon.imageOffset.height + 'px;width:' + iw + 'px;height:' + ih +
          'px" draggable="false"></div>';
      } else {
        body = pinHtml();
      }
      var cls = 'bmap-marker-body';
      if (this._animation === window.BMAP_ANIMATION_BOUNCE) cls += ' bmap-bounce';
      if (this._animation === window.BMAP_ANIMATION_DROP) {
        cls += ' bmap-drop';
        this._animation = null; // drops once, not again on every redraw
      }
      var html = '<div class="' + cls + '" style="width:' + w + 'px;height:' + h + 'px">' + body + '</div>';
      if (this._label) html += labelHtml(this._label);
      return L.divIcon({className: 'bmap-marker', html: html, iconSize: [w, h],
                        iconAnchor: [anchor.width - this._offset.width, anchor.height - this._offset.height]});
    },
    _render: function () { if (this._layer) this._layer.setIcon(this._divIcon()); },
    _create: function () {
      var self = this;
      var m = L.marker(toLatLng(this._point), {icon: this._divIcon(), draggable: this._draggable, keyboard: false,
                                               title: this._title, bubblingMouseEvents: false});
      m.on('drag', function () { self._point = fromLatLng(m.getLatLng()); });
      m.on('dragend', function () {
        self._point = fromLatLng(m.getLatLng());
        self.dispatchEvent('dragend', {point: self._point, pixel: self._map ? self._map.pointToPixel(self._point) : null});
      });
      return m;
    },
    setPosition: function (point) { this._point = point; if (this._layer) this._layer.setLatLng(toLatLng(point)); },
    getPosition: function () { return this._point; },
    setIcon: function (icon) { this._icon = icon; this._render(); },
    getIcon: function () { return this._icon; },
    setLabel: function (label) {
      if (this._label) this._label._owner = null;
      this._label = label || null;
      if (label) label._owner = this;
      this._render();
    },
    getLabel: function () { return this._label; },
    setOffset: function (offset) { this._offset = offset; this._render(); },
    getOffset: function () { return this._offset; },
    setTitle: function (title) { this._title = title; },
    getTitle: function () { return this._title; },
    setAnimation: function (animation) { this._animation = animation; this._render(); },
    enableDragging: function () {
      this._draggable = true;
      if (this._layer) { this._layer.options.draggable = true; if (this._layer.dragging) this._layer.dragging.enable(); }
    },
    disableDragging: function () {
      this._draggable = false;
      if (this._layer) { this._layer.options.draggable = false; if (this._layer.dragging) this._layer.dragging.disable(); }
    },
    setTop: function (top) { if (this._layer) this._layer.setZIndexOffset(top ? 1000 : 0); },
    setZIndex: function (z) { if (this._layer) this._layer.setZIndexOffset(z); },
    toString: function () { return '[object Marker]'; }
  });

  var DEFAULT_STYLE = {strokeColor: '#3a6bdb', strokeWeight: 3, strokeOpacity: 0.65, fillColor: '#ffffff',
                       fillOpacity: 0.65, strokeStyle: 'solid'};
  function pathStyle(o, filled) {
    var dash = o.strokeStyle === 'dashed' ? '8,6' : (o.strokeStyle === 'dotted' ? '2,4' : null);
    var s = {color: o.strokeColor, weight: Number(o.strokeWeight), opacity: Number(o.strokeOpacity), dashArray: dash,
             fill: filled && o.fillColor !== '', bubblingMouseEvents: true};
    if (filled) { s.fillColor = o.fillColor; s.fillOpacity = Number(o.fillOpacity); }
    return s;
  }
  var styleMethods = {
    _restyle: function () { if (this._layer) this._layer.setStyle(pathStyle(this._style, this._filled)); },
    setStrokeColor: function (c) { this._style.strokeColor = c; this._restyle(); },
    getStrokeColor: function () { return this._style.strokeColor; },
    setStrokeWeight: function (w) { this._style.strokeWeight = w; this._restyle(); },
    getStrokeWeight: function () { return this._style.strokeWeight; },
    setStrokeOpacity: function (o) { this._style.strokeOpacity = o; this._restyle(); },
    getStrokeOpacity: function () { return this._style.strokeOpacity; },
    setFillColor: function (c) { this._style.fillColor = c; this._restyle(); },
    getFillColor: function () { return this._style.fillColor; },
    setFillOpacity: function (o) { this._style.fillOpacity = o; this._restyle(); },
    getFillOpacity: function () { return this._style.fillOpacity; },
    setStrokeStyle: function (s) { this._style.strokeStyle = s; this._restyle(); },
    getStrokeStyle: function () { return this._style.strokeStyle; },
    enableEditing: function () {},
    disableEditing: function () {},
    getBounds: function () { return this._layer ? fromLBounds(this._layer.getBounds()) : new Bounds(); }
  };

  function Polyline(points, opts) {
    this._points = (points || []).slice();
    this._style = L.extend({}, DEFAULT_STYLE, opts || {});
    this._filled = false;
  }
  inherit(Polyline, L.extend({}, styleMethods, {
    _create: function () { return L.polyline(this._points.map(toLatLng), pathStyle(this._style, false)); },
    setPath: function (points) {
      this._points = (points || []).slice();
      if (this._layer) this._layer.setLatLngs(this._points.map(toLatLng));
    },
    getPath: function () { return this._points.slice(); },
    toString: function () { return '[object Polyline]'; }
  }));

  function Polygon(points, opts) {
    this._points = (points || []).slice();
    this._style = L.extend({}, DEFAULT_STYLE, opts || {});
    this._filled = true;
  }
  inherit(Polygon, L.extend({}, styleMethods, {
    _create: function () { return L.polygon(this._points.map(toLatLng), pathStyle(this._style, true)); },
    setPath: function (points) {
      this._points = (points || []).slice();
      if (this._layer) this._layer.setLatLngs(this._points.map(toLatLng));
    },
    getPath: function () { return this._points.slice(); },
    toString: function () { return '[object Polygon]'; }
  }));

  function Circle(center, radius, opts) {
    this._center = center;
    this._radius = Number(radius) || 0;
    this._style = L.extend({}, DEFAULT_STYLE, opts || {});
    this._filled = true;
  }
  inherit(Circle, L.extend({}, styleMethods, {
    _create: function () {
      return L.circle(toLatLng(this._center), L.extend({radius: this._radius}, pathStyle(this._style, true)));
    },
    setCenter: function (point) { this._center = point; if (this._layer) this._layer.setLatLng(toLatLng(point)); },
    getCenter: function () { return this._center; },
    setRadius: function (r) { this._radius = Number(r) || 0; if (this._layer) this._layer.setRadius(this._radius); },
    getRadius: function () { return this._radius; },
    toString: function () { return '[object Circle]'; }
  }));

  // ---- controls --------------------------------------------------------------
  function Control(opts, defaultAnchor) {
    opts = opts || {};
    this._anchor = opts.anchor != null ? opts.anchor : defaultAnchor;
    this._offset = opts.offset || null;
    this._opts = opts;
  }
  Control.prototype = {
    _attach: function (map) {
      this._map = map;
      this._control = this._build(map);
      this._control.setPosition(CORNERS[this._anchor] || 'topleft');
      this._control.addTo(map._lmap);
      var el = this._control.getContainer();
      if (el && this._offset) {
        el.style.marginLeft = el.style.marginRight = this._offset.width + 'px';
        el.style.marginTop = el.style.marginBottom = this._offset.height + 'px';
      }
    },
    _detach: function () {
      if (this._control) this._control.remove();
      this._control = null;
      this._map = null;
    },
    setAnchor: function (anchor) { this._anchor = anchor; if (this._control) this._control.setPosition(CORNERS[anchor]); },
    getAnchor: function () { return this._anchor; },
    setOffset: function (offset) { this._offset = offset; },
    getOffset: function () { return this._offset; },
    show: function () { if (this._control) this._control.getContainer().style.display = ''; },
    hide: function () { if (this._control) this._control.getContainer().style.display = 'none'; },
    isVisible: function () { return !this._control || this._control.getContainer().style.display !== 'none'; }
  };
  function control(Child, defaultAnchor, build) {
    var C = function (opts) { Control.call(this, opts, defaultAnchor); };
    C.prototype = Object.create(Control.prototype);
    C.prototype.constructor = C;
    C.prototype._build = build;
    return C;
  }

  var NavigationControl = control(null, 0, function () {
    return L.control.zoom({zoomInTitle: '放大', zoomOutTitle: '缩小'});
  });
  var ScaleControl = control(null, 2, function () { return L.control.scale({imperial: false}); });

  var MapTypeControl = control(null, 1, function (map) {
    var types = this._opts.mapTypes || [window.BMAP_NORMAL_MAP, window.BMAP_SATELLITE_MAP];
    var Box = L.Control.extend({
      onAdd: function () {
        var box = L.DomUtil.create('div', 'bmap-maptype leaflet-bar');
        L.DomEvent.disableClickPropagation(box);
        var buttons = [];
        types.forEach(function (t) {
          var a = L.DomUtil.create('a', '', box);
          a.href = '#';
          a.textContent = t.getName();
          a.onclick = function (ev) { ev.preventDefault(); map.setMapType(t); mark(); };
          buttons.push({el: a, type: t});
        });
        function mark() {
          buttons.forEach(function (b) { b.el.className = b.type === map.getMapType() ? 'bmap-current' : ''; });
        }
        map.addEventListener('maptypechange', mark);
        mark();
        return box;
      }
    });
    return new Box();
  });

  // A small map at four levels out, showing where the main view lies.
  var OverviewMapControl = control(null, 3, function (map) {
    var opts = this._opts;
    var size = opts.size || new Size(150, 150);
    var Box = L.Control.extend({
      onAdd: function () {
        var box = L.DomUtil.create('div', 'bmap-overview');
        L.DomEvent.disableClickPropagation(box);
        L.DomEvent.disableScrollPropagation(box);
        var inner = L.DomUtil.create('div', 'bmap-overview-map', box);
        inner.style.width = size.width + 'px';
        inner.style.height = size.height + 'px';
        var toggle = L.DomUtil.create('a', 'bmap-overview-toggle', box);
        toggle.href = '#';
        var open = !!opts.isOpen;
        var mini = null, frame = null, tiles = null;
        function sync() {
          if (!mini || !map._loaded()) return;
          var zoom = Math.max(0, map._lmap.getZoom() - 4);
          mini.setView(map._lmap.getCenter(), zoom, {animate: false});
          if (frame) frame.setBounds(map._lmap.getBounds());
          else frame = L.rectangle(map._lmap.getBounds(), {weight: 1, color: '#3a6bdb', interactive: false}).addTo(mini);
        }
        function retile() {
          if (!mini) return;
          if (tiles) mini.removeLayer(tiles);
          tiles = tileLayer(map.getMapType(), 0, 19).addTo(mini);
        }
        function show() {
          inner.style.display = open ? '' : 'none';
          toggle.textContent = open ? '›' : '‹';
          if (open && !mini) {
            mini = L.map(inner, {crs: CRS, zoomControl: false, attributionControl: false, dragging: false,
                                 scrollWheelZoom: false, doubleClickZoom: false, boxZoom: false, keyboard: false,
                                 touchZoom: false, minZoom: 0, maxZoom: 19});
            retile();
          }
          if (open) setTimeout(function () { if (mini) { mini.invalidateSize(); sync(); } }, 0);
        }
        toggle.onclick = function (ev) { ev.preventDefault(); open = !open; show(); };
        map._lmap.on('moveend zoomend', sync);
        map.addEventListener('maptypechange', retile);
        show();
        return box;
      }
    });
    return new Box();
  });

  // ---- namespace ---------------------------------------------------------------
  L.extend(BMap, {
    Map: Map, Point: Point, Pixel: Pixel, Size: Size, Bounds: Bounds, MapType: MapType,
    Overlay: Overlay, Icon: Icon, Label: Label, Marker: Marker, Polyline: Polyline, Polygon: Polygon,
    Circle: Circle, Control: Control, NavigationControl: NavigationControl, ScaleControl: ScaleControl,
    MapTypeControl: MapTypeControl, OverviewMapControl: OverviewMapControl,
    // For the drawing tools and for tests: the projection both ways.
    _toPlanar: toPlanar, _fromPlanar: fromPlanar, _Events: Events
  });

  // The page's getBounds(): reports the visible rectangle as "swLng,swLat,neLng,neLat".
  window.getBounds = function () {
    if (!window.map || !window.map.getBounds) return null;
    var b = window.map.getBounds();
    if (!b.isEmpty() && typeof window.receiveData === 'function') {
      var sw = b.getSouthWest(), ne = b.getNorthEast();
      try { window.receiveData('bounds', sw.lng + ',' + sw.lat + ',' + ne.lng + ',' + ne.lat); } catch (e) {}
    }
    return b;
  };
})(window, document, window.L);
