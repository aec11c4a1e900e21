/*
 * Wraps a PROJ coordinate reference system and moves points between systems. init parses the text,
 * with GDAL as a second reader, and derives the kind, units, name and ellipsoid that the other
 * methods branch on. Points go through transform, which handles geocentric systems by way of the
 * ellipsoid and leaves the rest to a PROJ operation kept per target. Each instance has its own
 * PROJ context, used under its own mutex after init, while get and createUTMFromLonLat share a
 * process-wide cache with a separate mutex. An instance mutex may be held when the cache mutex is
 * taken, never the reverse.
 */
#include <earth/SpatialReference.h>

#include <osg/CoordinateSystemNode>
#include <osg/Matrixd>
#include <osg/Notify>

#include <ogr_spatialref.h>
#include <proj.h>
#include <proj_experimental.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

namespace earth {

namespace {

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s)
{
    // The unsigned char parameter matters because tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Well-known names and PROJ strings turned into text proj_create accepts.
std::string normalise(const std::string& input)
{
    std::string t = trim(input);
    std::string l = lower(t);
    if (l == "wgs84" || l == "wgs-84" || l == "wgs 84" || l == "global-geodetic" || l == "plate-carre" ||
        l == "plate-carree" || l == "geographic")
        return "EPSG:4326";
    if (l == "spherical-mercator" || l == "web-mercator")
        return "EPSG:3857";
    if (l == "cgcs2000")
        return "EPSG:4490";
    if (l == "geocentric" || l == "ecef")
        return "EPSG:4978";
    // The number is trimmed apart from the prefix, so " epsg: 4326 " becomes "EPSG:4326" and
    // shares its cache key with the usual spelling.
    if (l.rfind("epsg:", 0) == 0)
        return "EPSG:" + trim(t.substr(5));
    // PROJ reads a bare "+proj=..." string as an operation and not as a reference system; the
    // added parameter changes that, and without it isCrsType would reject the result.
    if (!t.empty() && t[0] == '+' && l.find("+type=crs") == std::string::npos)
        return t + " +type=crs";
    return t;
}

// proj_create also accepts pipelines, datums and ellipsoids, so its success alone does not prove
// that the text was a reference system.
bool isCrsType(PJ_TYPE t)
{
    switch (t) {
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
    case PJ_TYPE_GEOCENTRIC_CRS:
    case PJ_TYPE_PROJECTED_CRS:
    case PJ_TYPE_BOUND_CRS:
    case PJ_TYPE_COMPOUND_CRS:
    case PJ_TYPE_GEODETIC_CRS:
        return true;
    default:
        return false;
    }
}

// A function-local static is built on first use, so systems can be looked up while other globals
// are still being initialised.
std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, osg::ref_ptr<SpatialReference>>& cache()
{
    static std::map<std::string, osg::ref_ptr<SpatialReference>> c;
    return c;
}

} // namespace

struct SpatialReference::Impl
{
    PJ_CONTEXT* ctx = nullptr;
    PJ* crs = nullptr;     // as parsed (may carry a bound datum shift)
    std::string def;       // text that recreates crs in another context
    std::unique_ptr<osg::EllipsoidModel> ellipsoid;
    std::map<std::string, PJ*> toOthers; // normalised transforms by target key
    std::mutex mutex;                    // PROJ contexts are single-threaded

    ~Impl()
    {
        // Every PJ here was made in ctx, so the context goes last. An entry may be null after a
        // failed lookup in transformDirect, which proj_destroy accepts.
        for (auto& kv : toOthers)
            proj_destroy(kv.second);
        proj_destroy(crs);
        proj_context_destroy(ctx);
    }
};

SpatialReference::SpatialReference() : _impl(new Impl) {}

SpatialReference::~SpatialReference() = default;

// Makes a fresh, uncached instance and returns it with no reference held, so the caller must take
// one. Null means the text could not be used.
SpatialReference* SpatialReference::create(const std::string& horiz, const std::string& vert)
{
    osg::ref_ptr<SpatialReference> srs = new SpatialReference();
    if (!srs->init(horiz, vert))
        return nullptr;
    return srs.release();
}

// Returns a shared instance owned by the cache, so callers need not take ownership. Parsing
// happens outside the lock to avoid blocking other lookups; a text that fails is not remembered
// and is parsed again next time.
SpatialReference* SpatialReference::get(const std::string& horiz, const std::string& vert)
{
    const std::string key = normalise(horiz) + "|" + vert;
    {
        std::lock_guard<std::mutex> lock(cacheMutex());
        auto it = cache().find(key);
        if (it != cache().end())
            return it->second.get();
    }
    osg::ref_ptr<SpatialReference> srs = create(horiz, vert);
    if (!srs)
        return nullptr;
    std::lock_guard<std::mutex> lock(cacheMutex());
    auto it = cache().emplace(key, srs).first; // another thread may have won; keep its instance
    return it->second.get();
}

// Fills the instance once, before anyone else can see it, which is why the context is used here
// without the mutex. On false the instance is not usable and create discards it.
bool SpatialReference::init(const std::string& horiz, const std::string& vert)
{
    _horizInit = horiz;
    _vertInit = vert;
    _key = normalise(horiz);
    if (_key.empty())
        return false;

    Impl& d = *_impl;
    d.ctx = proj_context_create();
    // The first parse may fail for text that GDAL then understands, so PROJ's own messages are
    // silenced and one notice is given when both have failed.
    proj_log_level(d.ctx, PJ_LOG_NONE);

    d.crs = proj_create(d.ctx, _key.c_str());
    if (d.crs && !isCrsType(proj_get_type(d.crs))) {
        proj_destroy(d.crs);
        d.crs = nullptr;
    }
    if (!d.crs) {
        // GDAL understands more user input (ESRI names, "+init", URLs of EPSG).
        // The text may come from a file (".prj"): a web address in it is
        // refused, never fetched.
        OGRSpatialReference ogr;
        const char* const offline[] = {"ALLOW_NETWORK_ACCESS=NO", nullptr};
        if (ogr.SetFromUserInput(horiz.c_str(), offline) == OGRERR_NONE) {
            char* wkt = nullptr;
            const char* options[] = {"FORMAT=WKT2_2019", nullptr};
            if (ogr.exportToWkt(&wkt, options) == OGRERR_NONE && wkt)
                d.crs = proj_create(d.ctx, wkt);
            CPLFree(wkt);
        }
    }
    // The text that GDAL produced is checked too, since proj_create may return null for it or an
    // object of another type.
    if (!d.crs || !isCrsType(proj_get_type(d.crs))) {
        OSG_NOTICE << "earth: not a coordinate reference system: \"" << horiz << "\"" << std::endl;
        return false;
    }

    // Kind from the horizontal part.
    PJ* horizontal = nullptr;
    PJ_TYPE type = proj_get_type(d.crs);
    if (type == PJ_TYPE_BOUND_CRS) {
        // A bound system wraps a source system with a datum shift, and a compound one pairs a
        // horizontal with a vertical part. The kind, units, name and code come from the unwrapped
        // part, while d.crs stays whole for the transforms.
        horizontal = proj_get_source_crs(d.ctx, d.crs);
    } else if (type == PJ_TYPE_COMPOUND_CRS) {
        horizontal = proj_crs_get_sub_crs(d.ctx, d.crs, 0);
    }
    PJ* h = horizontal ? horizontal : d.crs;
    switch (proj_get_type(h)) {
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
        _kind = GEOGRAPHIC;
        _units = Units::DEGREES;
        break;
    case PJ_TYPE_GEOCENTRIC_CRS:
        _kind = GEOCENTRIC;
        _units = Units::METERS;
        break;
    case PJ_TYPE_PROJECTED_CRS: {
        _kind = PROJECTED;
        _units = Units::METERS;
        PJ* cs = proj_crs_get_coordinate_system(d.ctx, h);
        double factor = 1.0;
        // The axis factor is metres per unit. The two feet differ by only about 6e-7 (0.3048
        // against 12 / 39.37 = 0.3048006), so the tolerance of 1e-9 still tells them apart. Other
        // factors keep the generic unit.
        if (cs && proj_cs_get_axis_info(d.ctx, cs, 0, nullptr, nullptr, nullptr, &factor, nullptr,
                                        nullptr, nullptr) && std::fabs(factor - 1.0) > 1e-12) {
            _units = Units("projected units", "u", Units::TYPE_LINEAR, factor);
            if (std::fabs(factor - 0.3048) < 1e-9)
                _units = Units::FEET;
            else if (std::fabs(factor - 12.0 / 39.37) < 1e-9)
                _units = Units::FEET_US_SURVEY;
        }
        proj_destroy(cs);
        break;
    }
    default:
        // A type that passed isCrsType but has no case here ends as INVALID, and init then returns
        // false.
        _kind = INVALID;
        break;
    }

    if (const char* name = proj_get_name(h))
        _name = name;
    // These come from the horizontal part: "EPSG:7415", a compound of EPSG:28992 and a height
    // system, gets the code 28992. The strings belong to h and have to be read before horizontal
    // is destroyed.
    const char* auth = proj_get_id_auth_name(h, 0);
    const char* code = proj_get_id_code(h, 0);
    if (auth && code && std::string(auth) == "EPSG")
        _epsg = std::atoi(code);

    PJ* ellps = proj_get_ellipsoid(d.ctx, h);
    // The WGS 84 axes stand in when the system yields no ellipsoid, so getEllipsoid has a model
    // after every successful init.
    double a = 6378137.0, b = 6356752.314245179;
    if (ellps)
        proj_ellipsoid_get_parameters(d.ctx, ellps, &a, &b, nullptr, nullptr);
    proj_destroy(ellps);
    d.ellipsoid.reset(new osg::EllipsoidModel(a, b));
    proj_destroy(horizontal);

    // WKT1 is tried first and cannot express every system; WKT2 covers those it cannot.
    if (const char* wkt = proj_as_wkt(d.ctx, d.crs, PJ_WKT1_GDAL, nullptr))
        _wkt = wkt;
    else if (const char* wkt2 = proj_as_wkt(d.ctx, d.crs, PJ_WKT2_2019, nullptr))
        _wkt = wkt2;
    // A PJ is tied to its context, so other instances rebuild this system from text. PROJJSON
    // carries the complete definition, including one that came through GDAL, where _key might not
    // parse in PROJ.
    if (const char* json = proj_as_projjson(d.ctx, d.crs, nullptr))
        d.def = json;
    else
        d.def = _key;
    return _kind != INVALID;
}

// Takes the instance mutex, which is not recursive, so neither this nor the tests below that call
// it may be used while the mutex is held. The result is empty for a system that has no PROJ
// string.
std::string SpatialReference::getProj4() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    const char* s = proj_as_proj_string(_impl->ctx, _impl->crs, PJ_PROJ_4, nullptr);
    return s ? std::string(s) : std::string();
}

bool SpatialReference::isMercator() const
{
    return getProj4().find("+proj=merc") != std::string::npos;
}

bool SpatialReference::isSphericalMercator() const
{
    if (_epsg == 3857 || _epsg == 900913)
        return true;
    // A sphere can be written as one radius or as two equal axes, so both forms are looked for; an
    // ellipsoidal Mercator matches neither because its b is smaller.
    const std::string p = getProj4();
    return p.find("+proj=merc") != std::string::npos &&
           (p.find("+R=6378137") != std::string::npos ||
            (p.find("+a=6378137") != std::string::npos && p.find("+b=6378137") != std::string::npos));
}

bool SpatialReference::isUTM() const
{
    return getProj4().find("+proj=utm") != std::string::npos;
}

const osg::EllipsoidModel* SpatialReference::getEllipsoid() const
{
    return _impl->ellipsoid.get();
}

// Goes from cheap to costly: same object or same texts, then the kind, and only then a PROJ
// comparison. That last step rebuilds rhs in this context from its def, so only this instance's
// mutex is needed and two threads comparing in opposite directions cannot deadlock.
bool SpatialReference::isEquivalentTo(const SpatialReference* rhs) const
{
    if (!rhs)
        return false;
    if (rhs == this || (_key == rhs->_key && _vertInit == rhs->_vertInit))
        return true;
    if (_kind != rhs->_kind)
        return false;
    std::lock_guard<std::mutex> lock(_impl->mutex);
    PJ* other = proj_create(_impl->ctx, rhs->_impl->def.c_str());
    bool same = other && proj_is_equivalent_to_with_ctx(_impl->ctx, _impl->crs, other,
                                                        PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS);
    proj_destroy(other);
    return same;
}

// Gives the longitude and latitude system on the same datum, made on first use and kept by this
// instance. Systems on WGS 84 share the cached EPSG:4326; for others a system is built from the
// datum, and null is returned if that fails.
const SpatialReference* SpatialReference::getGeographicSRS() const
{
    if (_kind == GEOGRAPHIC)
        return this;
    std::lock_guard<std::mutex> lock(_impl->mutex);
    if (!_geographic) {
        if (_epsg == 3857 || _epsg == 4978 || (_kind == PROJECTED && _name.find("WGS 84") == 0)) {
            _geographic = get("EPSG:4326");
        } else {
            // The forced variant also yields a datum where the system refers to a datum ensemble,
            // for which the plain query returns none.
            PJ* datum = proj_crs_get_datum_forced(_impl->ctx, _impl->crs);
            PJ* cs = proj_create_ellipsoidal_2D_cs(_impl->ctx, PJ_ELLPS2D_LONGITUDE_LATITUDE, "degree", 0.0);
            PJ* geo = datum && cs ? proj_create_geographic_crs_from_datum(_impl->ctx, (_name + " geographic").c_str(), datum, cs)
                                  : nullptr;
            if (geo) {
                if (const char* json = proj_as_projjson(_impl->ctx, geo, nullptr))
                    _geographic = create(json);
            }
            proj_destroy(geo);
            proj_destroy(cs);
            proj_destroy(datum);
        }
    }
    return _geographic.get();
}

// The counterpart for earth-centred coordinates: WGS 84 systems share EPSG:4978 and others get one
// built from their datum in metres. Null is possible here too.
const SpatialReference* SpatialReference::getGeocentricSRS() const
{
    if (_kind == GEOCENTRIC)
        return this;
    std::lock_guard<std::mutex> lock(_impl->mutex);
    if (!_geocentric) {
        if (_epsg == 4326 || _epsg == 3857 || _name.find("WGS 84") == 0) {
            _geocentric = get("EPSG:4978");
        } else {
            PJ* datum = proj_crs_get_datum_forced(_impl->ctx, _impl->crs);
            PJ* geo = datum ? proj_create_geocentric_crs_from_datum(_impl->ctx, (_name + " geocentric").c_str(), datum, "metre", 1.0)
                            : nullptr;
            if (geo) {
                if (const char* json = proj_as_projjson(_impl->ctx, geo, nullptr))
                    _geocentric = create(json);
            }
            proj_destroy(geo);
            proj_destroy(datum);
        }
    }
    return _geocentric.get();
}

const SpatialReference* SpatialReference::createUTMFromLonLat(double lon, double lat) const
{
    // Shifts the longitude to 0..360 counted from the date line. 12.5 becomes 192.5, and 192.5 / 6
    // = 32.08 gives zone 33; -181 becomes 359 and zone 60; 180 becomes 0 and zone 1.
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0.0)
        lon += 360.0;
    // The zones are plain strips of 6 degrees. The clamp covers a tiny negative value that rounds
    // to exactly 360 above and would give zone 61.
    int zone = std::min(60, std::max(1, static_cast<int>(std::floor(lon / 6.0)) + 1));
    const bool north = lat >= 0.0;

    const SpatialReference* geo = getGeographicSRS();
    if (!geo)
        return nullptr;
    // The WGS 84 zones have codes of their own: zone 33 is EPSG:32633 in the north and EPSG:32733
    // in the south.
    if (geo->_epsg == 4326)
        return get("EPSG:" + std::to_string((north ? 32600 : 32700) + zone));

    // Other datums: the UTM conversion on this system's own geographic base.
    const std::string key = "utm:" + std::to_string(zone) + (north ? "N|" : "S|") + geo->_key;
    {
        std::lock_guard<std::mutex> lock(cacheMutex());
        auto it = cache().find(key);
        if (it != cache().end())
            return it->second.get();
    }
    osg::ref_ptr<SpatialReference> utm;
    {
        // The mutex of the geographic system is taken because the new objects are made in its
        // context from its crs. The cache lock has been released by now, which keeps to the lock
        // order.
        std::lock_guard<std::mutex> lock(geo->_impl->mutex);
        PJ_CONTEXT* ctx = geo->_impl->ctx;
        PJ* conv = proj_create_conversion_utm(ctx, zone, north ? 1 : 0);
        PJ* cs = proj_create_cartesian_2D_cs(ctx, PJ_CART2D_EASTING_NORTHING, "metre", 1.0);
        const std::string name = geo->_name + " / UTM zone " + std::to_string(zone) + (north ? "N" : "S");
        PJ* crs = conv && cs ? proj_create_projected_crs(ctx, name.c_str(), geo->_impl->crs, conv, cs) : nullptr;
        if (crs) {
            if (const char* json = proj_as_projjson(ctx, crs, nullptr))
                utm = create(json);
        }
        proj_destroy(crs);
        proj_destroy(cs);
        proj_destroy(conv);
    }
    if (!utm)
        return nullptr;
    std::lock_guard<std::mutex> lock(cacheMutex());
    // If another thread stored this zone in the meantime, emplace keeps that one and it is
    // returned.
    return cache().emplace(key, utm).first->second.get();
}

const SpatialReference* SpatialReference::createUTMFromLonLat(const Angle& lon, const Angle& lat) const
{
    return createUTMFromLonLat(lon.as(Units::DEGREES), lat.as(Units::DEGREES));
}

// Runs the points through one PROJ operation, all or nothing: the work is done on a copy and
// swapped in only when every point has succeeded. The mutex is held throughout because the
// operation and its context serve one thread at a time.
bool SpatialReference::transformDirect(std::vector<osg::Vec3d>& points, const SpatialReference* out) const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // A reference into the map, so filling op stores the operation for the next call. If creation
    // fails the entry stays null and the next call tries again.
    PJ*& op = _impl->toOthers[out->_key + "|" + out->_impl->def];
    if (!op) {
        PJ* target = proj_create(_impl->ctx, out->_impl->def.c_str());
        PJ* raw = target ? proj_create_crs_to_crs_from_pj(_impl->ctx, _impl->crs, target, nullptr, nullptr) : nullptr;
        if (raw) {
            // Normalising fixes the order as x = longitude or easting and y = latitude or
            // northing, whatever order the authority defines; EPSG:4326 would otherwise expect
            // latitude first.
            op = proj_normalize_for_visualization(_impl->ctx, raw);
            proj_destroy(raw);
        }
        proj_destroy(target);
        if (!op)
            return false;
    }
    std::vector<osg::Vec3d> result = points;
    for (osg::Vec3d& p : result) {
        PJ_COORD c = proj_coord(p.x(), p.y(), p.z(), 0.0);
        c = proj_trans(op, PJ_FWD, c);
        if (!std::isfinite(c.xyz.x) || !std::isfinite(c.xyz.y) || c.xyz.x == HUGE_VAL)
            return false;
        // A height that comes out non-finite does not fail the point; the input height is kept.
        p.set(c.xyz.x, c.xyz.y, std::isfinite(c.xyz.z) ? c.xyz.z : p.z());
    }
    points.swap(result);
    return true;
}

// Converts in place and leaves the points as they were on failure. From EPSG:3857 to EPSG:4978,
// for instance, the points first go to EPSG:4326 through PROJ and then through the ellipsoid to x,
// y, z. The recursion ends because each nested call has a system that is not geocentric on both
// sides.
bool SpatialReference::transform(std::vector<osg::Vec3d>& points, const SpatialReference* out) const
{
    if (!out)
        return false;
    if (out == this || (out->_key == _key))
        return true;

    // Geocentric systems go through their own geographic system and the
    // ellipsoid, so heights stay ellipsoidal on every path.
    std::vector<osg::Vec3d> work = points;
    const SpatialReference* from = this;
    if (_kind == GEOCENTRIC) {
        const SpatialReference* geo = getGeographicSRS();
        if (!geo)
            return false;
        for (osg::Vec3d& p : work) {
            double lat, lon, h;
            getEllipsoid()->convertXYZToLatLongHeight(p.x(), p.y(), p.z(), lat, lon, h);
            p.set(osg::RadiansToDegrees(lon), osg::RadiansToDegrees(lat), h);
        }
        // From here on work is in degrees of the geographic system, so any further step has to
        // start from geo and not from this.
        from = geo;
    }
    if (out->_kind == GEOCENTRIC) {
        const SpatialReference* geo = out->getGeographicSRS();
        if (!geo || !from->transform(work, geo))
            return false;
        for (osg::Vec3d& p : work) {
            double x, y, z;
            out->getEllipsoid()->convertLatLongHeightToXYZ(osg::DegreesToRadians(p.y()), osg::DegreesToRadians(p.x()),
                                                           p.z(), x, y, z);
            p.set(x, y, z);
        }
        points.swap(work);
        return true;
    }
    if (from != this) {
        if (!from->transform(work, out))
            return false;
        points.swap(work);
        return true;
    }
    return transformDirect(points, out);
}

bool SpatialReference::transform(const osg::Vec3d& input, const SpatialReference* outputSRS, osg::Vec3d& output) const
{
    std::vector<osg::Vec3d> v(1, input);
    if (!transform(v, outputSRS))
        return false;
    output = v[0];
    return true;
}

// Treats the point as lying at height 0 and drops the resulting height. The outputs are written
// only on success.
bool SpatialReference::transform2D(double x, double y, const SpatialReference* outputSRS, double& outX,
                                   double& outY) const
{
    osg::Vec3d out;
    if (!transform(osg::Vec3d(x, y, 0.0), outputSRS, out))
        return false;
    outX = out.x();
    outY = out.y();
    return true;
}

// World coordinates are earth-centred metres on this system's own ellipsoid. Geographic input is
// taken as longitude, latitude in degrees and height, and only projected input needs PROJ.
bool SpatialReference::transformToWorld(const osg::Vec3d& input, osg::Vec3d& output) const
{
    if (_kind == GEOCENTRIC) {
        output = input;
        return true;
    }
    osg::Vec3d geo = input;
    if (_kind == PROJECTED && !transform(input, getGeographicSRS(), geo))
        return false;
    double x, y, z;
    getEllipsoid()->convertLatLongHeightToXYZ(osg::DegreesToRadians(geo.y()), osg::DegreesToRadians(geo.x()), geo.z(),
                                              x, y, z);
    output.set(x, y, z);
    return true;
}

// The reverse way: world to degrees by the ellipsoid, then on to the projection if there is one.
// geodeticZ may be null; otherwise it receives the height above the ellipsoid, which output.z()
// does not hold for a geocentric system.
bool SpatialReference::transformFromWorld(const osg::Vec3d& world, osg::Vec3d& output, double* geodeticZ) const
{
    if (_kind == GEOCENTRIC) {
        output = world;
        if (geodeticZ) {
            double lat, lon, h;
            getEllipsoid()->convertXYZToLatLongHeight(world.x(), world.y(), world.z(), lat, lon, h);
            *geodeticZ = h;
        }
        return true;
    }
    double lat, lon, h;
    getEllipsoid()->convertXYZToLatLongHeight(world.x(), world.y(), world.z(), lat, lon, h);
    osg::Vec3d geo(osg::RadiansToDegrees(lon), osg::RadiansToDegrees(lat), h);
    if (geodeticZ)
        *geodeticZ = h;
    if (_kind == GEOGRAPHIC) {
        output = geo;
        return true;
    }
    return getGeographicSRS()->transform(geo, this, output);
}

bool SpatialReference::transformExtentToMBR(const SpatialReference* toSRS, double& xmin, double& ymin,
                                            double& xmax, double& ymax) const
{
    if (!toSRS)
        return false;
    // Straight edges can curve in the target system, so their extremes may lie between the
    // corners. Seventeen points on each edge, 68 in all with the corners repeated, follow that
    // curve.
    const int n = 16;
    std::vector<osg::Vec3d> pts;
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        const double x = xmin + (xmax - xmin) * t, y = ymin + (ymax - ymin) * t;
        pts.emplace_back(x, ymin, 0.0);
        pts.emplace_back(x, ymax, 0.0);
        pts.emplace_back(xmin, y, 0.0);
        pts.emplace_back(xmax, y, 0.0);
    }
    // One point that cannot be converted fails the whole extent, and the four bounds keep their
    // old values.
    if (!transform(pts, toSRS))
        return false;
    double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
    for (const osg::Vec3d& p : pts) {
        x0 = std::min(x0, p.x());
        y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x());
        y1 = std::max(y1, p.y());
    }
    xmin = x0;
    ymin = y0;
    xmax = x1;
    ymax = y1;
    return true;
}

// Gives the matrix of a local frame at the point, with x to the east, y to the north and z up from
// the ellipsoid, in metres. The point is in this system's own coordinates.
bool SpatialReference::createLocalToWorld(const osg::Vec3d& point, osg::Matrixd& out) const
{
    osg::Vec3d world;
    if (!transformToWorld(point, world))
        return false;
    getEllipsoid()->computeLocalToWorldTransformFromXYZ(world.x(), world.y(), world.z(), out);
    return true;
}

bool SpatialReference::createWorldToLocal(const osg::Vec3d& point, osg::Matrixd& out) const
{
    osg::Matrixd l2w;
    if (!createLocalToWorld(point, l2w))
        return false;
    // Inverting the matrix of the same point keeps the two directions consistent, so a place
    // converted there and back returns to itself up to rounding.
    out.invert(l2w);
    return true;
}

} // namespace earth
