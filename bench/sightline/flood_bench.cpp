// Flood surface pieces, timed apart: the heights of the flood grid looked up
// through the elevation query, the whole surface (heights, boundary and
// triangulation), and the triangulation alone; for flood_bench.py, which
// runs NumPy and SciPy on the same points.
//
//   sightline_flood_bench DEM WEST SOUTH WIDTH HEIGHT OUTDIR
//
// The polygon is the rectangle WEST..WEST+WIDTH, SOUTH..SOUTH+HEIGHT in
// degrees. Writes OUTDIR/heights.csv (lon, lat, z of every grid sample) and
// OUTDIR/tri.csv (x, y of every triangulated point, local metres).
#include "core/PolygonTriangulator.h"
#include "core/TerrainSurface.h"
#include "core/TerrainVolumes.h"

#include <earth/ElevationQuery.h>
#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/TileSource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sightline;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

osg::ref_ptr<earth::MapNode> demMap(const char* file)
{
    osg::ref_ptr<earth::Map> map = new earth::Map();
    earth::TileSourceOptions options;
    options.setDriver("gdal");
    options.url(file);
    map->addLayer(new earth::ElevationLayer("dem", options));
    return new earth::MapNode(map.get());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s DEM WEST SOUTH WIDTH HEIGHT OUTDIR\n", argv[0]);
        return 2;
    }
    const double west = std::atof(argv[2]), south = std::atof(argv[3]);
    const double width = std::atof(argv[4]), height = std::atof(argv[5]);
    const std::string out = argv[6];
    const std::vector<osg::Vec3d> polygon = {
        {west, south, 0}, {west + width, south, 0}, {west + width, south + height, 0}, {west, south + height, 0}};

    // The whole flood surface, as the tool builds it (cold query).
    double t0 = now();
    osg::ref_ptr<earth::MapNode> map = demMap(argv[1]);
    const double tMap = now() - t0;
    TerrainSurface s;
    std::string why;
    {
        earth::ElevationQuery query(map->getMap());
        t0 = now();
        if (!buildTerrainSurface(polygon, map->getMapSRS(), query, 100, GridKind::InteriorSquare, s, why)) {
            std::fprintf(stderr, "refused: %s\n", why.c_str());
            return 1;
        }
    }
    const double tSurface = now() - t0;

    // The grid heights alone, a fresh query (tiles read), then the same
    // query again (tiles cached).
    earth::ElevationQuery query(map->getMap());
    std::vector<float> z(s.gridPoints.size());
    double tCold = 0, tWarm = 0;
    for (int pass = 0; pass < 2; ++pass) {
        t0 = now();
        for (size_t i = 0; i < s.gridPoints.size(); ++i)
            z[i] = query.getElevation(earth::GeoPoint(map->getMapSRS(), s.gridPoints[i].x(), s.gridPoints[i].y(), 0,
                                                      earth::ALTMODE_ABSOLUTE));
        (pass == 0 ? tCold : tWarm) = now() - t0;
    }

    // The triangulation alone, on the surface's own input.
    std::vector<osg::Vec3f> points = s.triInput;
    std::vector<int> segments;
    const int nb = static_cast<int>(s.boundaryLocal.size());
    for (int j = 0; j < nb; ++j) {
        segments.push_back(j);
        segments.push_back((j + 1) % nb);
    }
    t0 = now();
    CPolygonTriangulator triangulator("pzAevnQ", points, segments);
    triangulator.run();
    std::vector<int> neighbours;
    std::vector<TriIndices> triangles;
    std::vector<osg::Vec3f> vertices;
    triangulator.getResult(neighbours, triangles, vertices);
    triangulator.release();
    const double tTri = now() - t0;

    t0 = now();
    const Areas a = computeAreas(s.triangles, s.vertices, 0.5 * (s.minElevation + s.maxElevation));
    const double tAreas = now() - t0;

    if (FILE* f = std::fopen((out + "/heights.csv").c_str(), "w")) {
        for (size_t i = 0; i < s.gridPoints.size(); ++i)
            std::fprintf(f, "%.10f,%.10f,%.4f\n", s.gridPoints[i].x(), s.gridPoints[i].y(), z[i]);
        std::fclose(f);
    }
    if (FILE* f = std::fopen((out + "/tri.csv").c_str(), "w")) {
        for (const osg::Vec3f& p : s.triInput)
            std::fprintf(f, "%.4f,%.4f\n", p.x(), p.y());
        std::fclose(f);
    }
    std::printf("map %.3f s\n", tMap);
    std::printf("surface %.4f s (%zu grid points, %zu boundary, %zu triangles)\n", tSurface, s.gridPoints.size(),
                s.boundaryLocal.size(), s.triangles.size());
    std::printf("heights_cold %.4f s\nheights_warm %.4f s\n", tCold, tWarm);
    std::printf("triangulate %.4f s (%zu points, %zu triangles)\n", tTri, s.triInput.size(), triangles.size());
    std::printf("areas %.5f s (flooded %.0f m2, dry %.0f m2)\n", tAreas, a.flooded, a.dry);
    return 0;
}
