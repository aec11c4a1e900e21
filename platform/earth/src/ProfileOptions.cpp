// Profiles as options, and levels compared across profiles.
#include <earth/Profile.h>

#include <algorithm>
#include <cmath>

namespace earth {

// The keys of a profile given by its system and extent, and their fields.
template <typename Options, typename Visit> void eachField(Options& o, Visit visit)
{
    // Reading and writing both go through this list, so a key added here is handled in both
    // directions under one name.
    visit("srs", o.srsString());
    visit("xmin", o.xMin());
    visit("ymin", o.yMin());
    visit("xmax", o.xMax());
    visit("ymax", o.yMax());
    visit("num_tiles_wide_at_lod_0", o.numTilesWideAtLod0());
    visit("num_tiles_high_at_lod_0", o.numTilesHighAtLod0());
}

// A non-empty text value counts as a name only when the element has no children; otherwise the
// separate fields are read, and keys that are absent leave theirs unset.
ProfileOptions::ProfileOptions(const Config& conf)
{
    // either <profile>name</profile> or <profile srs=".." xmin=".." .../>
    if (conf.children().empty() && !conf.value().empty())
        _name = conf.value();
    else
        eachField(*this, [&](const char* key, auto& field) { conf.getIfSet(key, field); });
}

Config ProfileOptions::getConfig() const
{
    Config conf("profile");
    // A name takes the place of the fields: when it is set, no system, extent or tile count is
    // written.
    if (_name.isSet())
        conf.setValue(_name.get());
    else
        eachField(*this, [&](const char* key, const auto& field) { conf.addIfSet(key, field); });
    return conf;
}

// Falls through from the most specific form: a name wins over the fields, no system gives null,
// and an extent missing even one side is dropped whole together with the tile counts, so the
// system text alone decides.
Profile* Profile::create(const ProfileOptions& o)
{
    if (o.namedProfile().isSet())
        return create(o.namedProfile().get());
    if (!o.srsString().isSet())
        return nullptr;
    if (!o.xMin().isSet() || !o.yMin().isSet() || !o.xMax().isSet() || !o.yMax().isSet())
        return create(o.srsString().get());
    return create(o.srsString().get(), o.xMin().get(), o.yMin().get(), o.xMax().get(), o.yMax().get(), "",
                  o.numTilesWideAtLod0().get(), o.numTilesHighAtLod0().get());
}

bool Profile::isOK() const
{
    return _extent.isValid() && _extent.width() > 0 && _extent.height() > 0;
}

// A profile equivalent to a known one is reduced to that name, the first match winning; any other
// is spelled out by system, extent and tile counts, which create() can turn back into a profile.
ProfileOptions Profile::toProfileOptions() const
{
    ProfileOptions o;
    for (const char* name : {"global-geodetic", "spherical-mercator"}) {
        osg::ref_ptr<Profile> known = Profile::create(name);
        if (known.valid() && isEquivalentTo(known.get())) {
            o.namedProfile() = name;
            return o;
        }
    }
    const SpatialReference* srs = getSRS();
    // The EPSG code is preferred as the shorter text; a system without one is carried by its full
    // WKT.
    o.srsString() = srs->getEPSG() > 0 ? "EPSG:" + std::to_string(srs->getEPSG()) : srs->getWKT();
    o.xMin() = _extent.xMin();
    o.yMin() = _extent.yMin();
    o.xMax() = _extent.xMax();
    o.yMax() = _extent.yMax();
    o.numTilesWideAtLod0() = _numTilesWideAtLod0;
    o.numTilesHighAtLod0() = _numTilesHighAtLod0;
    return o;
}

// Finds the own level whose tiles are about as high as those of rhs at rhsLOD. Each level halves
// the tile height, so the level is the log2 of the ratio: own tiles of 180 degrees at level 0
// against rhs tiles of 45 give log2(4) = 2.
unsigned Profile::getEquivalentLOD(const Profile* rhs, unsigned rhsLOD) const
{
    if (!rhs || isEquivalentTo(rhs))
        return rhsLOD;
    // compare tile heights in degrees of latitude
    double rw, rh, w, h;
    rhs->getTileDimensions(rhsLOD, rw, rh);
    const double rhsDegrees = rh / rhs->getExtent().height() * rhs->getLatLongExtent().height();
    getTileDimensions(0, w, h);
    const double ownDegrees = h / _extent.height() * _latlong.height();
    // Written as a negated comparison so that NaN from an empty extent is caught along with zero
    // and negative heights.
    if (!(rhsDegrees > 0) || !(ownDegrees > 0))
        return rhsLOD;
    const double level = std::log2(ownDegrees / rhsDegrees);
    // A rhs tile larger than the own level 0 tile gives a negative level, which is held at 0
    // before the unsigned cast.
    return static_cast<unsigned>(std::max(0.0, std::round(level)));
}

} // namespace earth
