// The sight-scope disc growing from 5 m to 5 km over a 2049 x 2049 DEM
// (5 m cells) meshed on the globe, beside gdal_viewshed over the same DEM
// out to 5 km (see README.md). Prints the set-up time (mesh and k-d trees)
// and the time of the growing disc, and the blocked spokes at the end.
#include "core/RadialLineOfSightNode.h"

#include <earth/SpatialReference.h>

#include <gdal.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/KdTree>
#include <osg/MatrixTransform>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: sightline_sightscope_bench DEM.tif [steps]\n");
        return 2;
    }
    const int steps = argc > 2 ? std::atoi(argv[2]) : 100;
    const auto start = std::chrono::steady_clock::now();
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(argv[1], GA_ReadOnly);
    if (!ds)
        return 1;
    const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    double gt[6];
    GDALGetGeoTransform(ds, gt);
    std::vector<float> z(size_t(w) * h);
    if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, w, h, z.data(), w, h, GDT_Float32, 0, 0) != CE_None)
        return 1;
    GDALClose(ds);

    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("epsg:32650");
    osg::ref_ptr<earth::SpatialReference> wgs = earth::SpatialReference::create("wgs84");
    std::vector<osg::Vec3d> points;
    points.reserve(size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            points.emplace_back(gt[0] + (c + 0.5) * gt[1], gt[3] + (r + 0.5) * gt[5], z[size_t(r) * w + c]);
    utm->transform(points, wgs.get());
    const int mid = (h / 2) * w + w / 2;
    osg::Vec3d origin;
    wgs->transformToWorld(points[mid], origin);
    // Tiles of 128 x 128 cells, each a geometry with its own k-d tree, as
    // terrain tiles are.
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
    const double setUp = seconds(start);

    // The eye 2.5 m above the centre; the radius grows to 5 km.
    osg::Vec3d eyeGeo = points[mid];
    eyeGeo.z() += 2.5;
    osg::Vec3d eye;
    wgs->transformToWorld(eyeGeo, eye);
    const auto grow = std::chrono::steady_clock::now();
    osg::ref_ptr<sightline::RadialLineOfSightNode> node = new sightline::RadialLineOfSightNode(terrain.get());
    node->setSpokeCount(500);
    node->setCenter(eye);
    node->build();
    for (int i = 1; i <= steps; ++i)
        node->setRadius(5.0 + (5000.0 - 5.0) * i / steps, 0.1);
    std::printf("set-up %.3f s (mesh of %d x %d cells, k-d trees); disc 5 m -> 5 km in %d steps %.3f s; "
                "%d of 500 spokes blocked\n",
                setUp, w, h, steps, seconds(grow), node->blockedSpokes());
    return 0;
}
