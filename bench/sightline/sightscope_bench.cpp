// The sight-scope disc growing from 5 m to the DEM's half width (100 steps,
// as the pointer drags the radius out) from an eye 2.5 m above the DEM's
// centre, beside gdal_viewshed over the same DEM (see README.md).
//
//   sightline_sightscope_bench DEM.tif [--steps N] [--mesh] [--spokes FILE]
//
// By default the spokes walk the DEM's grid in its own frame (EPSG:32650),
// as they walk the globe's terrain tiles in the tool. --mesh does what the
// disc did before: the DEM meshed on the globe (cell centres in world
// coordinates, tiles of 128 x 128 cells with k-d trees) and met by rays.
// --spokes writes each spoke's obstruction distance (0: none), one a line.
#include "core/RadialLineOfSightNode.h"

#include <earth/SpatialReference.h>

#include <gdal.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/KdTree>
#include <osg/MatrixTransform>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The old set-up: the DEM's cell centres (geographic) meshed in world
// coordinates.
osg::ref_ptr<osg::Node> meshOnTheGlobe(const std::vector<osg::Vec3d>& points, int w, int h,
                                       const earth::SpatialReference* wgs, const osg::Vec3d& origin)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    const int tile = 128;
    for (int r0 = 0; r0 + 1 < h; r0 += tile)
        for (int c0 = 0; c0 + 1 < w; c0 += tile) {
            const int r1 = std::min(h - 1, r0 + tile), c1 = std::min(w - 1, c0 + tile);
            osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    osg::Vec3d world;
                    wgs->transformToWorld(points[size_t(r) * w + c], world);
                    v->push_back(osg::Vec3(world - origin));
                }
            const int cols = c1 - c0 + 1;
            osg::ref_ptr<osg::DrawElementsUInt> tris = new osg::DrawElementsUInt(GL_TRIANGLES);
            for (int r = 0; r < r1 - r0; ++r)
                for (int c = 0; c < cols - 1; ++c) {
                    const unsigned a = r * cols + c, b = a + 1, d = a + cols, e = d + 1;
                    for (unsigned i : {a, d, b, b, d, e})
                        tris->push_back(i);
                }
            osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
            g->setVertexArray(v.get());
            g->addPrimitiveSet(tris.get());
            geode->addDrawable(g.get());
        }
    osg::ref_ptr<osg::KdTreeBuilder> kd = new osg::KdTreeBuilder;
    geode->accept(*kd);
    osg::ref_ptr<osg::MatrixTransform> terrain = new osg::MatrixTransform(osg::Matrixd::translate(origin));
    terrain->addChild(geode.get());
    return terrain;
}

} // namespace

int main(int argc, char** argv)
{
    const char* file = nullptr;
    const char* spokes = nullptr;
    int steps = 100;
    bool mesh = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--mesh"))
            mesh = true;
        else if (!std::strcmp(argv[i], "--steps") && i + 1 < argc)
            steps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--spokes") && i + 1 < argc)
            spokes = argv[++i];
        else
            file = argv[i];
    }
    if (!file) {
        std::fprintf(stderr, "usage: sightline_sightscope_bench DEM.tif [--steps N] [--mesh] [--spokes FILE]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    GDALAllRegister();
    // The heights are read once into the grid: GDAL's block cache would
    // hold a second copy.
    GDALSetCacheMax64(16 << 20);
    GDALDatasetH ds = GDALOpen(file, GA_ReadOnly);
    if (!ds) {
        std::fprintf(stderr, "%s\n", CPLGetLastErrorMsg());
        return 1;
    }
    const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    double gt[6];
    GDALGetGeoTransform(ds, gt);
    std::vector<float> z(size_t(w) * h);
    if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, w, h, z.data(), w, h, GDT_Float32, 0, 0) != CE_None) {
        std::fprintf(stderr, "%s\n", CPLGetLastErrorMsg());
        GDALClose(ds);
        return 1;
    }
    GDALClose(ds);

    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("epsg:32650");
    osg::ref_ptr<earth::SpatialReference> wgs = earth::SpatialReference::create("wgs84");
    // The eye 2.5 m above the centre cell; the radius grows to half the width.
    const int row = h / 2, col = w / 2;
    const double radius = std::min(w, h) / 2 * gt[1];
    osg::Vec3d eyeGeo;
    utm->transform(osg::Vec3d(gt[0] + (col + 0.5) * gt[1], gt[3] + (row + 0.5) * gt[5], z[size_t(row) * w + col] + 2.5),
                   wgs.get(), eyeGeo);
    osg::Vec3d eye;
    wgs->transformToWorld(eyeGeo, eye);

    osg::ref_ptr<osg::Node> terrain;
    osg::ref_ptr<sightline::GroundField> ground;
    if (mesh) {
        std::vector<osg::Vec3d> points;
        points.reserve(size_t(w) * h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                points.emplace_back(gt[0] + (c + 0.5) * gt[1], gt[3] + (r + 0.5) * gt[5], z[size_t(r) * w + c]);
        utm->transform(points, wgs.get());
        osg::Vec3d origin;
        wgs->transformToWorld(points[size_t(row) * w + col], origin);
        terrain = meshOnTheGlobe(points, w, h, wgs.get(), origin);
    } else {
        terrain = new osg::Group;
        ground = new sightline::GridField(std::move(z), w, h, gt[0], gt[3], gt[1], utm.get(), wgs.get());
    }
    const double setUp = seconds(start);

    const auto grow = std::chrono::steady_clock::now();
    osg::ref_ptr<sightline::RadialLineOfSightNode> node = new sightline::RadialLineOfSightNode(terrain.get());
    node->setGround(ground.get());
    node->setSpokeCount(500);
    node->setCenter(eye);
    node->build();
    for (int i = 1; i <= steps; ++i)
        node->setRadius(5.0 + (radius - 5.0) * i / steps, 0.1);
    std::printf("%s: set-up %.3f s (%d x %d cells); disc 5 m -> %.0f m in %d steps %.3f s; %d of 500 spokes blocked\n",
                mesh ? "mesh and rays" : "walk", setUp, w, h, radius, steps, seconds(grow), node->blockedSpokes());
    if (spokes) {
        FILE* out = std::fopen(spokes, "w");
        if (!out)
            return 1;
        for (int k = 0; k < node->getSpokeCount(); ++k)
            std::fprintf(out, "%.6f\n", node->obstructionDistance(k));
        std::fclose(out);
    }
    return 0;
}
