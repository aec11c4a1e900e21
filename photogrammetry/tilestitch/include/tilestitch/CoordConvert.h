// UTM and geographic conversion of single points on PROJ 9 (proj_create and
// proj_trans), datum chosen by a year code: 1954 Krassowsky, 1975 IAU76,
// 1984 WGS84, 2000 GRS80.
//
// Projections are cached process-wide, one pair per direction: a conversion
// with reuse 0 sets up its direction's pair (and replaces the cached one); a
// conversion with reuse != 0 uses the cached pair and ignores its datum and
// zone (it sets one up itself when none is cached yet). The cache is not
// locked: one thread at a time.
//
// Southern northings carry the false northing 10000000: UTM_LB_to_XY adds it
// to a negative northing, UTM_XY_to_LB removes it when `north` is 0.
#pragma once

#include "tilestitch/TilestitchExport.h"

#include <string>

class TILESTITCH_EXPORT CCoordConvert
{
public:
    CCoordConvert();
    ~CCoordConvert();

    // Sets both definitions from the datum table; another code changes nothing.
    void setEllps_UTM(int datumCode, double centralMeridian);
    // 1 when x, y were written; -1 for a position out of range or a
    // projection that cannot be set up (or a point PROJ cannot convert).
    int UTM_LB_to_XY(int datumCode, double longitude, double latitude, int zone, double& x, double& y, int reuse);
    int UTM_XY_to_LB(int datumCode, double x, double y, double centralMeridian, int north, double& longitude,
                     double& latitude, int reuse);

    const char* geographicDefinition() const { return m_geo; }
    const std::string& utmDefinition() const { return m_utm; }

private:
    const char* m_geo = nullptr;
    std::string m_utm;
};
