// The line of sight over a 30 m ridge of a DEM made by GDAL, meshed as the
// globe meshes it (cell centres, two triangles a cell, on the ellipsoid):
// the sight line splits within a cell of the ridge's west face, and the
// verdicts along the line equal gdal_viewshed's on a UTM copy.
#include "sightlinetest.h"

#include "core/SightLine.h"

#include <gdal.h>

#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <sstream>

using namespace sightline;
using sightlinetest::geoAtOffset;
using sightlinetest::world;

namespace {

// The DEM's cell centres as a mesh (local to the DEM's centre).
osg::ref_ptr<osg::Node> demMesh(const QString& file)
{
    GDALDatasetH ds = GDALOpen(file.toUtf8().constData(), GA_ReadOnly);
    if (!ds)
        return nullptr;
    const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    double gt[6];
    GDALGetGeoTransform(ds, gt);
    std::vector<float> z(size_t(w) * h);
    const CPLErr err = GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, w, h, z.data(), w, h, GDT_Float32, 0, 0);
    GDALClose(ds);
    if (err != CE_None)
        return nullptr;
    std::vector<osg::Vec3d> geo;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            geo.emplace_back(gt[0] + (c + 0.5) * gt[1], gt[3] + (r + 0.5) * gt[5], z[size_t(r) * w + c]);
    return sightlinetest::cellMesh(geo, w, h, world(osg::Vec3d(116.40, 39.90, 0)));
}

// The mesh's surface below a geographic point.
osg::Vec3d onMesh(osg::Node* mesh, double east, double north)
{
    const osg::Vec3d g = geoAtOffset(east, north);
    osg::ref_ptr<osgUtil::LineSegmentIntersector> ray = new osgUtil::LineSegmentIntersector(
        world(osg::Vec3d(g.x(), g.y(), 1000)), world(osg::Vec3d(g.x(), g.y(), -1000)));
    osgUtil::IntersectionVisitor visitor(ray.get());
    mesh->accept(visitor);
    return ray->containsIntersections() ? ray->getFirstIntersection().getWorldIntersectPoint() : osg::Vec3d();
}

} // namespace

TEST(Visibility, RidgeSplitsTheLineLikeGdalViewshed)
{
    GDALAllRegister();
    const QString dem = sightlinetest::dem("ridge");
    osg::ref_ptr<osg::Node> mesh = demMesh(dem);
    ASSERT_TRUE(mesh.valid());
    const double observer = -200;
    std::vector<double> offsets;
    for (double e = -150; e <= 700; e += 10)
        offsets.push_back(e);

    // gdal_viewshed on a UTM copy: observer 0.03 m above the ground, targets
    // on it, plain curvature; the verdict at every offset and the ridge's
    // west face (metres east of 116.40 E).
    const std::string dir = sightlinetest::tmpDir().toStdString();
    std::ostringstream list;
    for (double e : offsets)
        list << e << ",";
    bool ok = false;
    const std::string peer = sightlinetest::python(
        "import subprocess\nfrom osgeo import gdal\nfrom pyproj import Transformer\nD='" + dir +
            "'\n"
            "e0, n0 = Transformer.from_crs('EPSG:4326', 'EPSG:32650', always_xy=True).transform(116.40, 39.90)\n"
            "subprocess.check_call(['gdalwarp','-q','-overwrite','-t_srs','EPSG:32650','" +
            dem.toStdString() +
            "',D+'/ridge_utm.tif'])\n"
            "subprocess.check_call(['gdal_viewshed','-q','-ox',str(e0-200),'-oy',str(n0),'-oz','0.03','-tz','0',"
            "'-cc','1',D+'/ridge_utm.tif',D+'/viewshed.tif'])\n"
            "v=gdal.Open(D+'/viewshed.tif'); g=v.GetGeoTransform(); a=v.ReadAsArray()\n"
            "u=gdal.Open(D+'/ridge_utm.tif').ReadAsArray(); r=int((n0-g[3])/g[5])\n"
            "face=[g[0]+c*g[1]-e0 for c in range(1,u.shape[1]) if u[r,c]>115 and u[r,c-1]<115][0]\n"
            "print(face, g[1])\n"
            "print(' '.join(str(int(a[r,int((e0+e-g[0])/g[1])]>0)) for e in [" +
            list.str() + "]))\n",
        &ok);
    ASSERT_TRUE(ok) << peer;
    std::istringstream in(peer);
    double face = 0, cell = 0;
    in >> face >> cell;
    std::vector<int> theirs;
    for (int v; in >> v;)
        theirs.push_back(v);
    ASSERT_EQ(theirs.size(), offsets.size()) << peer;
    EXPECT_NEAR(face, 300, 2 * cell);

    const osg::Vec3d start = onMesh(mesh.get(), observer, 0);
    ASSERT_NE(start, osg::Vec3d());
    double lastVisible = -1e9;
    int compared = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
        const osg::Vec3d end = onMesh(mesh.get(), offsets[i], 0);
        ASSERT_NE(end, osg::Vec3d()) << offsets[i];
        // The eye is 3 cm up: the ray meets the ground at a grazing angle, so
        // a hit within 5 m of the target (a fifth of a cell) is the target.
        const bool visible = (firstObstruction(mesh.get(), start, end) - end).length() < 5.0;
        if (visible)
            lastVisible = offsets[i];
        // Near the face the mesh's ramp and the raster's cells differ.
        if (offsets[i] > face - 1.5 * cell && offsets[i] < face + 2.5 * cell)
            continue;
        EXPECT_EQ(int(visible), theirs[i]) << "at " << offsets[i] << " m";
        ++compared;
    }
    EXPECT_GT(compared, 70);
    EXPECT_NEAR(lastVisible, face, cell) << "the split";
}
