/*
 * Converts single points between longitude and latitude in degrees and UTM metres through PROJ. A
 * call picks the datum's definition strings, builds a PROJ pair from them and transforms the point
 * with the pair's UTM half. The pairs are shared by every converter and kept between calls: reuse
 * = 0 rebuilds the pair, while another value takes a complete pair as it stands. Pass 0 whenever
 * the datum, zone or central meridian changes, and do not run calls of one direction at the same
 * time.
 */
#include "tilestitch/CoordConvert.h"

#include <proj.h>

#include <cmath>
#include <cstdio>

namespace {

struct ProjPair
{
    PJ* geo = nullptr;
    PJ* utm = nullptr;
    ~ProjPair() { clear(); }
    void clear()
    {
        if (geo)
            proj_destroy(geo);
        if (utm)
            proj_destroy(utm);
        geo = utm = nullptr;
    }
    bool complete() const { return geo && utm; }
};

// One pair per direction, process-wide: forward (geographic to UTM) and back.
ProjPair& cache(bool forward)
{
    static ProjPair pairs[2];
    return pairs[forward ? 0 : 1];
}

struct Datum
{
    int code;
    const char* geo;
    const char* utm;
};

// Each UTM string ends in lon_0= so that setEllps_UTM can append the central meridian; a further
// parameter must go before it.
constexpr Datum kDatums[] = {
    {1954, "+proj=latlong +ellps=krass", "+proj=utm +ellps=krass +x_0=500000 +y_0=0 +lon_0="},
    {1975, "+proj=latlong +ellps=IAU76", "+proj=utm +ellps=IAU76 +x_0=500000 +y_0=0 +lon_0="},
    {1984, "+proj=latlong +ellps=WGS84", "+proj=utm +ellps=WGS84 +x_0=500000 +y_0=0 +lon_0="},
    {2000, "+proj=latlong +ellps=GRS80", "+proj=utm +ellps=GRS80 +x_0=500000 +y_0=0 +lon_0="},
};

constexpr double kFalseNorthing = 10000000.0;

// Sets up the direction's pair from the converter's definitions; the failed
// projection stays absent, so the pair is incomplete until the next set-up.
bool setUp(bool forward, const char* geo, const std::string& utm)
{
    ProjPair& p = cache(forward);
    p.clear();
    if (!geo || utm.empty())
        return false;
    p.geo = proj_create(PJ_DEFAULT_CTX, geo);
    if (!p.geo)
        return false;
    p.utm = proj_create(PJ_DEFAULT_CTX, utm.c_str());
    return p.utm != nullptr;
}

} // namespace

CCoordConvert::CCoordConvert() = default;
CCoordConvert::~CCoordConvert() = default;

// An unknown code leaves both definitions as they were.
void CCoordConvert::setEllps_UTM(int datumCode, double centralMeridian)
{
    for (const Datum& d : kDatums)
        if (d.code == datumCode) {
            char meridian[32];
            std::snprintf(meridian, sizeof meridian, "%g", centralMeridian);
            m_geo = d.geo;
            m_utm = std::string(d.utm) + meridian;
        }
}

int CCoordConvert::UTM_LB_to_XY(int datumCode, double longitude, double latitude, int zone, double& x, double& y,
                                int reuse)
{
    // Written as a negated range test so that NaN, which fails these comparisons, is refused too.
    if (!(latitude <= 90 && latitude >= -90 && longitude <= 180 && longitude >= -180))
        return -1;
    if (reuse == 0 || !cache(true).complete()) {
        // Zone 50 gives a central meridian of 6 * 50 - 183 = 117 degrees.
        setEllps_UTM(datumCode, 6.0 * zone - 183.0);
        if (!setUp(true, m_geo, m_utm))
            return -1;
    }
    PJ_COORD c = proj_coord(longitude * 0.017453292519943295, latitude * 0.017453292519943295, 0, 0);
    c = proj_trans(cache(true).utm, PJ_FWD, c);
    if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y) || c.xy.x == HUGE_VAL)
        return -1;
    x = c.xy.x;
    // The definitions have y_0 = 0, so southern points come out negative: -2000000 becomes
    // 8000000.
    y = c.xy.y < 0 ? c.xy.y + kFalseNorthing : c.xy.y;
    return 1;
}

int CCoordConvert::UTM_XY_to_LB(int datumCode, double x, double y, double centralMeridian, int north,
                                double& longitude, double& latitude, int reuse)
{
    // Undoes the shift of the forward direction: 8000000 in the south goes to PROJ as -2000000.
    if (north == 0)
        y -= kFalseNorthing;
    if (reuse == 0 || !cache(false).complete()) {
        setEllps_UTM(datumCode, centralMeridian);
        if (!setUp(false, m_geo, m_utm))
            return -1;
    }
    PJ_COORD c = proj_coord(x, y, 0, 0);
    c = proj_trans(cache(false).utm, PJ_INV, c);
    if (!std::isfinite(c.lp.lam) || !std::isfinite(c.lp.phi) || c.lp.lam == HUGE_VAL)
        return -1;
    longitude = c.lp.lam * 57.29577951308232;
    latitude = c.lp.phi * 57.29577951308232;
    return 1;
}
