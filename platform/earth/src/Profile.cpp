/*
 * Divides a map extent into a pyramid of tiles and names each tile by level, column and row. A
 * Profile holds the extent and the tile counts at level 0; each level doubles both counts, and the
 * other sizes and indices derive from that. Columns count from the west and rows from the north. A
 * TileKey keeps its profile and stores its extent when made, and finds parents, children and
 * neighbours by arithmetic on its indices. Requests that can't be met give TileKey::INVALID or a
 * null profile.
 */
#include <earth/Profile.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace earth {

const TileKey TileKey::INVALID;

// Both counts are kept at 1 or more, since tile sizes are divided by them.
Profile::Profile(const GeoExtent& extent, unsigned w, unsigned h)
    : _extent(extent), _numTilesWideAtLod0(std::max(1u, w)), _numTilesHighAtLod0(std::max(1u, h))
{
    const SpatialReference* geo = extent.getSRS() ? extent.getSRS()->getGeographicSRS() : nullptr;
    _latlong = geo ? extent.transform(geo) : GeoExtent::INVALID;
}

Profile* Profile::create(const std::string& name)
{
    // Two tiles across and one down make the root tiles square, 180 degrees a side. The Mercator
    // extent below is square itself and needs one.
    if (name == "global-geodetic" || name == "plate-carre" || name == "wgs84")
        return create("EPSG:4326", -180.0, -90.0, 180.0, 90.0, "", 2, 1);
    if (name == "spherical-mercator" || name == "global-mercator")
        return create("EPSG:3857", -20037508.342789244, -20037508.342789244, 20037508.342789244,
                      20037508.342789244, "", 1, 1);
    const SpatialReference* srs = SpatialReference::get(name);
    if (!srs)
        return nullptr;
    if (srs->isGeographic())
        return create(srs, -180.0, -90.0, 180.0, 90.0, 2, 1);
    return nullptr; // a projected system needs its extent
}

Profile* Profile::create(const std::string& srsInit, double xmin, double ymin, double xmax, double ymax,
                         const std::string& vsrsInit, unsigned w, unsigned h)
{
    return create(SpatialReference::get(srsInit, vsrsInit), xmin, ymin, xmax, ymax, w, h);
}

Profile* Profile::create(const SpatialReference* srs, double xmin, double ymin, double xmax, double ymax,
                         unsigned w, unsigned h)
{
    // Written as negated comparisons so that NaN bounds are refused along with empty or reversed
    // ones.
    if (!srs || !(xmax > xmin) || !(ymax > ymin))
        return nullptr;
    // If either count is zero, both are derived from the aspect ratio: 360 by 180 gives 2 by 1,
    // and 100 by 400 gives 1 by 4.
    if (w == 0 || h == 0) {
        const double ar = (xmax - xmin) / (ymax - ymin);
        if (ar >= 1.0) {
            h = 1;
            w = std::max(1u, static_cast<unsigned>(std::lround(ar)));
        } else {
            w = 1;
            h = std::max(1u, static_cast<unsigned>(std::lround(1.0 / ar)));
        }
    }
    return new Profile(GeoExtent(srs, xmin, ymin, xmax, ymax), w, h);
}

// With 2 by 1 tiles at level 0, level 3 has 16 by 8. The level must be low enough for the shifted
// counts to fit an unsigned.
void Profile::getNumTiles(unsigned lod, unsigned& wide, unsigned& high) const
{
    wide = _numTilesWideAtLod0 << lod;
    high = _numTilesHighAtLod0 << lod;
}

void Profile::getTileDimensions(unsigned lod, double& width, double& height) const
{
    unsigned w, h;
    getNumTiles(lod, w, h);
    width = _extent.width() / w;
    height = _extent.height() / h;
}

// In the global geodetic profile, level 1 has tiles of 90 degrees, so x = 1, y = 0 covers
// longitude -90 to 0 and latitude 0 to 90.
GeoExtent Profile::calculateExtent(unsigned lod, unsigned x, unsigned y) const
{
    double w, h;
    getTileDimensions(lod, w, h);
    const double xmin = _extent.xMin() + w * x;
    const double ymax = _extent.yMax() - h * y;
    return GeoExtent(getSRS(), xmin, ymax - h, xmin + w, ymax);
}

TileKey Profile::createTileKey(double x, double y, unsigned lod) const
{
    if (!_extent.contains(x, y))
        return TileKey::INVALID;
    unsigned tw, th;
    getNumTiles(lod, tw, th);
    double w, h;
    getTileDimensions(lod, w, h);
    // A point on the east or south edge would fall one past the last tile: at level 0 of the
    // geodetic profile, x = 180 gives 360 / 180 = 2, which is held to 1.
    const unsigned tx = std::min(tw - 1, static_cast<unsigned>((x - _extent.xMin()) / w));
    const unsigned ty = std::min(th - 1, static_cast<unsigned>((_extent.yMax() - y) / h));
    return TileKey(lod, tx, ty, this);
}

// Appends to out without clearing it, and adds nothing when the extent is invalid or misses the
// profile.
void Profile::getIntersectingTiles(const GeoExtent& extent, unsigned lod, std::vector<TileKey>& out) const
{
    GeoExtent e = extent.getSRS() && extent.getSRS()->isEquivalentTo(getSRS()) ? extent : extent.transform(getSRS());
    if (!e.isValid() || !e.intersects(_extent))
        return;
    e = e.intersectionSameSRS(_extent);
    unsigned tw, th;
    getNumTiles(lod, tw, th);
    double w, h;
    getTileDimensions(lod, w, h);
    // Clamps while still a double, because converting a negative value to unsigned is undefined.
    auto clampIndex = [](double v, unsigned n) {
        return static_cast<unsigned>(std::min<double>(n - 1, std::max(0.0, std::floor(v))));
    };
    const unsigned x0 = clampIndex((e.xMin() - _extent.xMin()) / w, tw);
    const unsigned x1 = clampIndex((e.xMax() - _extent.xMin()) / w, tw);
    // Rows count from the north, so the top edge gives the first row and the bottom edge the last.
    const unsigned y0 = clampIndex((_extent.yMax() - e.yMax()) / h, th);
    const unsigned y1 = clampIndex((_extent.yMax() - e.yMin()) / h, th);
    for (unsigned y = y0; y <= y1; ++y)
        for (unsigned x = x0; x <= x1; ++x)
            out.emplace_back(lod, x, y, this);
}

void Profile::getRootKeys(std::vector<TileKey>& out) const
{
    for (unsigned y = 0; y < _numTilesHighAtLod0; ++y)
        for (unsigned x = 0; x < _numTilesWideAtLod0; ++x)
            out.emplace_back(0, x, y, this);
}

bool Profile::isEquivalentTo(const Profile* rhs) const
{
    return rhs && (rhs == this || (_extent == rhs->_extent && _numTilesWideAtLod0 == rhs->_numTilesWideAtLod0 &&
                                   _numTilesHighAtLod0 == rhs->_numTilesHighAtLod0));
}

std::string Profile::toString() const
{
    std::ostringstream s;
    s << "[srs=" << (getSRS() ? getSRS()->getName() : "") << ", " << _extent.toString() << ", tiles="
      << _numTilesWideAtLod0 << "x" << _numTilesHighAtLod0 << "]";
    return s.str();
}

// Without a profile no extent is calculated.
TileKey::TileKey(unsigned lod, unsigned x, unsigned y, const Profile* profile)
    : _lod(lod), _x(x), _y(y), _profile(profile)
{
    if (_profile.valid())
        _extent = _profile->calculateExtent(lod, x, y);
}

// Quadrants 0 to 3 are north-west, north-east, south-west and south-east. Quadrant 3 of 1/1/0 is
// 2/3/1.
TileKey TileKey::createChildKey(unsigned quadrant) const
{
    if (!valid())
        return INVALID;
    unsigned x = _x * 2, y = _y * 2;
    if (quadrant == 1 || quadrant == 3)
        x += 1;
    if (quadrant == 2 || quadrant == 3)
        y += 1;
    return TileKey(_lod + 1, x, y, _profile.get());
}

unsigned TileKey::getQuadrant() const
{
    if (_lod == 0)
        return 0;
    // The inverse of createChildKey: the low bits of x and y tell which child this is, so 2/3/1
    // gives 1 + 2 = 3.
    return (_x & 1u) + ((_y & 1u) ? 2u : 0u);
}

TileKey TileKey::createParentKey() const
{
    if (!valid() || _lod == 0)
        return INVALID;
    return TileKey(_lod - 1, _x / 2, _y / 2, _profile.get());
}

TileKey TileKey::createAncestorKey(unsigned ancestorLod) const
{
    if (!valid() || ancestorLod > _lod)
        return INVALID;
    // Each level up halves the indices, so they shift by the difference: 5/20/9 at level 3 is
    // 3/5/2. Asking for the key's own level gives an equal key.
    const unsigned shift = _lod - ancestorLod;
    return TileKey(ancestorLod, _x >> shift, _y >> shift, _profile.get());
}

TileKey TileKey::createNeighborKey(int dx, int dy) const
{
    if (!valid())
        return INVALID;
    unsigned tw, th;
    _profile->getNumTiles(_lod, tw, th);
    // Wraps round the edges. Signed arithmetic and the added tw handle negative steps: from column
    // 0 of 4, a step of -1 gives -1, then 3. Rows wrap the same way.
    const long long nx = ((static_cast<long long>(_x) + dx) % tw + tw) % tw;
    const long long ny = ((static_cast<long long>(_y) + dy) % th + th) % th;
    return TileKey(_lod, static_cast<unsigned>(nx), static_cast<unsigned>(ny), _profile.get());
}

std::string TileKey::str() const
{
    if (!valid())
        return "invalid";
    return std::to_string(_lod) + "/" + std::to_string(_x) + "/" + std::to_string(_y);
}

// Two invalid keys are equal. Profiles are compared by content, so keys from separately created
// but equivalent profiles match.
bool TileKey::operator==(const TileKey& rhs) const
{
    if (valid() != rhs.valid())
        return false;
    if (!valid())
        return true;
    return _lod == rhs._lod && _x == rhs._x && _y == rhs._y && _profile->isEquivalentTo(rhs._profile.get());
}

// Orders by level, column, then row. The profile takes no part, so an ordered container should
// hold keys of one profile.
bool TileKey::operator<(const TileKey& rhs) const
{
    if (_lod != rhs._lod)
        return _lod < rhs._lod;
    if (_x != rhs._x)
        return _x < rhs._x;
    return _y < rhs._y;
}

} // namespace earth
