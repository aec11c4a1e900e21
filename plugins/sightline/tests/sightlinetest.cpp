/*
 * Builds the fixtures for the terrain tests: height files made by a Python script, maps over them,
 * and meshes and points placed on the globe. Offsets in metres are applied in the UTM frame,
 * turned into longitude, latitude and height, and only then into world coordinates. The two
 * spatial references are created on first use and shared by the conversions here.
 */
#include "sightlinetest.h"

#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/TileSource.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace sightlinetest {

QString tmpDir()
{
    const QString dir = qEnvironmentVariable("SUITE_TEST_TMP", "/tmp/sightline-test");
    QDir().mkpath(dir);
    return dir;
}

std::string run(const QString& program, const QStringList& args, bool* ok)
{
    // A program that never starts, runs past 120 seconds, crashes or returns a nonzero code counts
    // as failed, and the caller then gets its standard error instead of its output.
    QProcess p;
    p.start(program, args);
    const bool done = p.waitForFinished(120000);
    const bool good = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    if (!good)
        return std::string(p.readAllStandardError().constData());
    return std::string(p.readAllStandardOutput().constData());
}

std::string python(const std::string& code, bool* ok)
{
    return run("/usr/bin/python3", {"-c", QString::fromStdString(code)}, ok);
}

QString dem(const QString& kind)
{
    const QString file = tmpDir() + "/dem_" + kind + ".tif";
    // An existing file is reused without running the script, so tests sharing a folder and kind
    // share one file.
    if (!QFile::exists(file))
        run("/usr/bin/python3",
            {qEnvironmentVariable("SUITE_SOURCE_DIR") + "/plugins/sightline/tests/make_dem.py", file, kind});
    return file;
}

osg::ref_ptr<earth::MapNode> demMap(const QString& kind)
{
    osg::ref_ptr<earth::Map> map = new earth::Map();
    earth::TileSourceOptions options;
    options.setDriver("gdal");
    options.url(dem(kind).toStdString());
    map->addLayer(new earth::ElevationLayer("dem", options));
    return new earth::MapNode(map.get());
}

const earth::SpatialReference* wgs84()
{
    // The static reference keeps the object alive, so callers may hold the raw pointer without
    // owning it.
    static osg::ref_ptr<earth::SpatialReference> srs = earth::SpatialReference::create("wgs84");
    return srs.get();
}

const earth::SpatialReference* utm50()
{
    static osg::ref_ptr<earth::SpatialReference> srs = earth::SpatialReference::create("epsg:32650");
    return srs.get();
}

osg::Vec3d geoAtOffset(double east, double north, double h)
{
    osg::Vec3d centre;
    wgs84()->transform(osg::Vec3d(116.40, 39.90, 0), utm50(), centre);
    osg::Vec3d geo;
    utm50()->transform(osg::Vec3d(centre.x() + east, centre.y() + north, h), wgs84(), geo);
    return geo;
}

osg::Vec3d world(const osg::Vec3d& geo)
{
    osg::Vec3d w;
    wgs84()->transformToWorld(geo, w);
    return w;
}

osg::ref_ptr<osg::Node> cellMesh(const std::vector<osg::Vec3d>& geo, int cols, int rows, const osg::Vec3d& origin)
{
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    // Subtract in doubles before narrowing to float: at earth-radius size a float resolves only
    // about half a metre. The transform below adds the origin back.
    for (const osg::Vec3d& p : geo)
        v->push_back(osg::Vec3(world(p) - origin));
    osg::ref_ptr<osg::DrawElementsUInt> tris = new osg::DrawElementsUInt(GL_TRIANGLES);
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < cols; ++c) {
            // With 161 columns, the first cell has corners 0, 1, 161 and 162, giving triangles 0,
            // 161, 1 and 1, 161, 162.
            const unsigned a = r * cols + c, b = a + 1, d = a + cols, e = d + 1;
            for (unsigned i : {a, d, b, b, d, e})
                tris->push_back(i);
        }
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(v.get());
    g->addPrimitiveSet(tris.get());
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(g.get());
    osg::ref_ptr<osg::MatrixTransform> t = new osg::MatrixTransform(osg::Matrixd::translate(origin));
    t->addChild(geode.get());
    return t;
}

double plane(double lon, double lat)
{
    osg::Vec3d centre, p;
    wgs84()->transform(osg::Vec3d(116.40, 39.90, 0), utm50(), centre);
    wgs84()->transform(osg::Vec3d(lon, lat, 0), utm50(), p);
    // Only the easting counts: 200 m east of the centre gives 110.
    return 100.0 + 0.05 * (p.x() - centre.x());
}

} // namespace sightlinetest
