// Tiling profiles and tile keys: a profile covers an extent of a spatial
// reference with a quadtree (w x h tiles at level 0, doubled per level);
// tile rows count from the north edge down.
#pragma once

#include <earth/Config.h>
#include <earth/Export.h>
#include <earth/GeoData.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace earth {

class TileKey;

// A profile as options: a name ("global-geodetic", "spherical-mercator")
// or a system with its extent and level-0 tiling. As a Config it is a
// "profile" node whose value is the name, or whose children are "srs",
// "xmin".."ymax", "num_tiles_wide_at_lod_0" and "num_tiles_high_at_lod_0".
class EARTH_EXPORT ProfileOptions
{
public:
    ProfileOptions() = default;
    explicit ProfileOptions(const Config& conf);
    optional<std::string>& namedProfile() { return _name; }
    const optional<std::string>& namedProfile() const { return _name; }
    optional<std::string>& srsString() { return _srs; }
    const optional<std::string>& srsString() const { return _srs; }
    optional<double>& xMin() { return _xmin; }
    const optional<double>& xMin() const { return _xmin; }
    optional<double>& yMin() { return _ymin; }
    const optional<double>& yMin() const { return _ymin; }
    optional<double>& xMax() { return _xmax; }
    const optional<double>& xMax() const { return _xmax; }
    optional<double>& yMax() { return _ymax; }
    const optional<double>& yMax() const { return _ymax; }
    optional<unsigned>& numTilesWideAtLod0() { return _wide; }
    const optional<unsigned>& numTilesWideAtLod0() const { return _wide; }
    optional<unsigned>& numTilesHighAtLod0() { return _high; }
    const optional<unsigned>& numTilesHighAtLod0() const { return _high; }
    bool defined() const { return _name.isSet() || _srs.isSet(); }
    Config getConfig() const;

private:
    optional<std::string> _name, _srs;
    optional<double> _xmin, _ymin, _xmax, _ymax;
    optional<unsigned> _wide, _high;
};

class EARTH_EXPORT Profile : public osg::Referenced
{
public:
    // "global-geodetic" (WGS84, 2 x 1 tiles) or "spherical-mercator" (1 x 1);
    // any other text is taken as a spatial reference over its whole area.
    static Profile* create(const std::string& name);
    // Zero tile counts derive a level-0 grid of near-square tiles from the
    // extent's aspect ratio.
    static Profile* create(const std::string& srsInit, double xmin, double ymin, double xmax, double ymax,
                           const std::string& vsrsInit = "", unsigned numTilesWideAtLod0 = 0,
                           unsigned numTilesHighAtLod0 = 0);
    static Profile* create(const SpatialReference* srs, double xmin, double ymin, double xmax, double ymax,
                           unsigned numTilesWideAtLod0 = 0, unsigned numTilesHighAtLod0 = 0);
    // Null when the options name no profile that can be made.
    static Profile* create(const ProfileOptions& options);

    // A system and a non-empty extent.
    bool isOK() const;
    // Options that make an equivalent profile (named when it is one of the
    // well-known ones).
    ProfileOptions toProfileOptions() const;
    // The level of this profile whose tiles are closest in size to those
    // of another profile at a level (the same level for an equivalent one).
    unsigned getEquivalentLOD(const Profile* rhsProfile, unsigned rhsLOD) const;

    const SpatialReference* getSRS() const { return _extent.getSRS(); }
    const GeoExtent& getExtent() const { return _extent; }
    // The extent in geographic degrees.
    const GeoExtent& getLatLongExtent() const { return _latlong; }

    void getNumTiles(unsigned lod, unsigned& out_tiles_wide, unsigned& out_tiles_high) const;
    void getTileDimensions(unsigned lod, double& out_width, double& out_height) const;
    GeoExtent calculateExtent(unsigned lod, unsigned tileX, unsigned tileY) const;

    // Key of the tile containing a point of this profile's system; invalid
    // outside the extent.
    TileKey createTileKey(double x, double y, unsigned lod) const;
    // Every key of a level that touches an extent (any system).
    void getIntersectingTiles(const GeoExtent& extent, unsigned lod, std::vector<TileKey>& out) const;
    void getRootKeys(std::vector<TileKey>& out) const;

    bool isEquivalentTo(const Profile* rhs) const;
    std::string toString() const;

protected:
    ~Profile() override = default;

private:
    Profile(const GeoExtent& extent, unsigned w, unsigned h);
    GeoExtent _extent, _latlong;
    unsigned _numTilesWideAtLod0 = 1, _numTilesHighAtLod0 = 1;
};

class EARTH_EXPORT TileKey
{
public:
    TileKey() = default;
    TileKey(unsigned lod, unsigned tile_x, unsigned tile_y, const Profile* profile);

    static const TileKey INVALID;

    bool valid() const { return _profile.valid(); }
    unsigned getLOD() const { return _lod; }
    unsigned getLevelOfDetail() const { return _lod; }
    unsigned getTileX() const { return _x; }
    unsigned getTileY() const { return _y; }
    void getTileXY(unsigned& x, unsigned& y) const { x = _x; y = _y; }
    const Profile* getProfile() const { return _profile.get(); }
    const GeoExtent& getExtent() const { return _extent; }

    // Quadrant 0 north-west, 1 north-east, 2 south-west, 3 south-east.
    TileKey createChildKey(unsigned quadrant) const;
    unsigned getQuadrant() const;
    TileKey createParentKey() const;
    TileKey createAncestorKey(unsigned ancestorLod) const;
    // The key dx, dy tiles away, wrapping around the level's grid.
    TileKey createNeighborKey(int dx, int dy) const;

    // "lod/x/y".
    std::string str() const;

    bool operator==(const TileKey& rhs) const;
    bool operator!=(const TileKey& rhs) const { return !(*this == rhs); }
    bool operator<(const TileKey& rhs) const;

private:
    unsigned _lod = 0, _x = 0, _y = 0;
    osg::ref_ptr<const Profile> _profile;
    GeoExtent _extent;
};

} // namespace earth
