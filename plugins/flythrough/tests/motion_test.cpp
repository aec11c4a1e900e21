// Flight and car over a ramp DEM made with GDAL: the flight's eyes stay at
// the highest sampled point + 5 m and its last key frame comes after the
// samples' length / 20 s; a car driven 60 events with W rides 0.5 m above
// the ground that gdallocationinfo reads and moves 57–60 m by geod.
#include "Bezier3Curve.h"
#include "FollowCar.h"
#include "PathAnimation.h"

#include "testsupport.h"

#include <earth/SpatialReference.h>

#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgGA/EventQueue>
#include <osgGA/GUIActionAdapter>

#include <QFile>

using namespace flythrough;

namespace {

// 200 x 60 pixels of 0.0001° from 116° E, 40° N (top), rising 0.05 m per
// column eastward from 100 m.
QString rampDem()
{
    const QString dir = suitetest::freshDir("ramp");
    const QString path = dir + "/ramp.tif";
    const QString code = "from osgeo import gdal\n"
                         "import numpy as np\n"
                         "d=gdal.GetDriverByName('GTiff').Create('" + path + "',200,60,1,gdal.GDT_Float32)\n"
                         "d.SetGeoTransform((116.0,0.0001,0,40.0,0,-0.0001))\n"
                         "d.SetProjection('EPSG:4326')\n"
                         "a=np.tile(100.0+0.05*np.arange(200),(60,1)).astype('float32')\n"
                         "d.GetRasterBand(1).WriteArray(a)\n"
                         "d=None\n";
    QFile script(dir + "/make.py");
    script.open(QIODevice::WriteOnly);
    script.write(code.toUtf8());
    script.close();
    suitetest::commandOutput(suitetest::python() + " " + dir + "/make.py");
    return QFile::exists(path) ? path : QString();
}

double demHeight(const QString& dem, double lon, double lat)
{
    return suitetest::commandOutput(QString("gdallocationinfo -valonly -geoloc %1 %2 %3")
                                        .arg(dem)
                                        .arg(lon, 0, 'f', 9)
                                        .arg(lat, 0, 'f', 9))
        .toDouble();
}

// The DEM as triangles through its pixel centres in geocentric metres,
// relative to a local origin (precise in float).
osg::ref_ptr<osg::Node> groundMesh(const QString& dem, const osg::EllipsoidModel& e)
{
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(dem.toLocal8Bit().constData(), GDAL_OF_RASTER));
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    double gt[6];
    ds->GetGeoTransform(gt);
    std::vector<float> z(size_t(w) * h);
    ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, z.data(), w, h, GDT_Float32, 0, 0);
    osg::Vec3d origin;
    e.convertLatLongHeightToXYZ(osg::DegreesToRadians(gt[3]), osg::DegreesToRadians(gt[0]), 0, origin.x(),
                                origin.y(), origin.z());
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array();
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            osg::Vec3d p;
            e.convertLatLongHeightToXYZ(osg::DegreesToRadians(gt[3] + (r + 0.5) * gt[5]),
                                        osg::DegreesToRadians(gt[0] + (c + 0.5) * gt[1]), z[size_t(r) * w + c],
                                        p.x(), p.y(), p.z());
            v->push_back(osg::Vec3(p - origin));
        }
    osg::ref_ptr<osg::DrawElementsUInt> tris = new osg::DrawElementsUInt(GL_TRIANGLES);
    for (int r = 0; r + 1 < h; ++r)
        for (int c = 0; c + 1 < w; ++c) {
            const unsigned a = r * w + c, b = a + 1, d = a + w, f = d + 1;
            for (unsigned i : {a, d, b, b, d, f})
                tris->push_back(i);
        }
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
    g->setVertexArray(v.get());
    g->addPrimitiveSet(tris.get());
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(g.get());
    osg::ref_ptr<osg::MatrixTransform> t = new osg::MatrixTransform(osg::Matrixd::translate(origin));
    t->addChild(geode.get());
    return t;
}

struct NoActions : osgGA::GUIActionAdapter
{
    void requestRedraw() override {}
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
};

} // namespace

TEST(PathFlight, EyesAtHighestPointPlusFiveAndSpeedTwenty)
{
    const QString dem = rampDem();
    ASSERT_FALSE(dem.isEmpty());
    osg::ref_ptr<earth::SpatialReference> wgs84 = earth::SpatialReference::create("wgs84");
    ASSERT_TRUE(wgs84.valid());
    // Four points across the ramp, on the DEM (gdallocationinfo), in world metres.
    const double lons[] = {116.0012, 116.0051, 116.0103, 116.0177}, lats[] = {39.9985, 39.9972, 39.9990, 39.9961};
    osg::ref_ptr<osg::Vec3dArray> points = new osg::Vec3dArray();
    for (int i = 0; i < 4; ++i) {
        osg::Vec3d world;
        ASSERT_TRUE(wgs84->transformToWorld(osg::Vec3d(lons[i], lats[i], demHeight(dem, lons[i], lats[i])), world));
        points->push_back(world);
    }
    points->push_back(points->back()); // a repeated point: no step of zero length
    osg::ref_ptr<CityLayout::Bezier3Curve> curve = new CityLayout::Bezier3Curve(points.get(), 20);
    const osg::ref_ptr<osg::Vec3dArray> samples = curve->computeCurvePoints();
    double highest = -1e9, length = 0.0;
    for (size_t i = 0; i < samples->size(); ++i) {
        osg::Vec3d map;
        wgs84->transformFromWorld((*samples)[i], map);
        highest = std::max(highest, map.z());
        if (i + 1 < samples->size())
            length += ((*samples)[i + 1] - (*samples)[i]).length();
    }
    for (bool reverse : {false, true}) {
        const osg::ref_ptr<osg::AnimationPath> path = createPathAnimation(*samples, wgs84.get(), 5.0, 0.0, 20.0, reverse);
        const auto& keys = path->getTimeControlPointMap();
        ASSERT_GT(keys.size(), 50u);
        EXPECT_EQ(path->getLoopMode(), osg::AnimationPath::LOOP);
        for (const auto& key : keys) {
            osg::Vec3d map;
            wgs84->transformFromWorld(key.second.getPosition(), map);
            EXPECT_NEAR(map.z(), highest + 5.0, 0.01);
            EXPECT_FALSE(key.second.getRotation().asVec4().isNaN());
        }
        EXPECT_NEAR(keys.rbegin()->first, length / 20.0, 1e-6);
    }
    // The first key looks level toward the next sample.
    const osg::ref_ptr<osg::AnimationPath> path = createPathAnimation(*samples, wgs84.get(), 5.0, 0.0, 20.0, false);
    const osg::AnimationPath::ControlPoint& first = path->getTimeControlPointMap().begin()->second;
    const osg::Vec3d look = first.getRotation() * osg::Vec3d(0, 0, -1);
    osg::Vec3d toNext = (*samples)[1] - (*samples)[0];
    toNext.normalize();
    osg::Vec3d map0;
    wgs84->transformFromWorld((*samples)[0], map0);
    const double lon = osg::DegreesToRadians(map0.x()), lat = osg::DegreesToRadians(map0.y());
    const osg::Vec3d up(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)); // the ellipsoid's normal
    EXPECT_NEAR(look * up, 0.0, 1e-6);
    EXPECT_GT(look * toNext, 0.9);

    // The pitch offset raises where each key looks by that many metres over
    // the step to the next point.
    const double step = ((*samples)[1] - (*samples)[0]).length();
    for (double pitch : {15.0, -10.0}) {
        const osg::ref_ptr<osg::AnimationPath> raised =
            createPathAnimation(*samples, wgs84.get(), 5.0, pitch, 20.0, false);
        const osg::Vec3d lookRaised = raised->getTimeControlPointMap().begin()->second.getRotation() * osg::Vec3d(0, 0, -1);
        EXPECT_NEAR(lookRaised * up, pitch / std::hypot(step, pitch), 0.01) << pitch;
    }
    // The last key looks back at the point before it.
    const osg::Vec3d lookLast = path->getTimeControlPointMap().rbegin()->second.getRotation() * osg::Vec3d(0, 0, -1);
    osg::Vec3d toPrevious = (*samples)[samples->size() - 2] - samples->back();
    toPrevious.normalize();
    EXPECT_GT(lookLast * toPrevious, 0.9);
}

TEST(Vehicle, SixtyEventsOfWOnTheRamp)
{
    const QString dem = rampDem();
    ASSERT_FALSE(dem.isEmpty());
    osg::ref_ptr<osg::EllipsoidModel> e = new osg::EllipsoidModel();
    osg::ref_ptr<osg::Node> ground = groundMesh(dem, *e);
    const double lon0 = 116.004, lat0 = 39.997;
    osg::Vec3d start;
    e->convertLatLongHeightToXYZ(osg::DegreesToRadians(lat0), osg::DegreesToRadians(lon0),
                                 demHeight(dem, lon0, lat0) + 0.5, start.x(), start.y(), start.z());
    osg::ref_ptr<FollowCar> car = new FollowCar(nullptr, start, ground.get(), e.get(), "no-such-car.ive");
    EXPECT_FALSE(car->loaded());
    // Turned by 90° first (36 events of D).
    osg::ref_ptr<osgGA::EventQueue> events = new osgGA::EventQueue();
    NoActions aa;
    osg::ref_ptr<osgGA::GUIEventAdapter> turn = events->keyPress('d');
    for (int i = 0; i < 36; ++i)
        car->handle(*turn, aa); // 36 × 2.5°
    car->handle(*events->keyRelease('d'), aa);
    ASSERT_FLOAT_EQ(car->heading(), -90.0f);
    const osg::Vec3d before = car->carPosition();

    car->handle(*events->keyPress('w'), aa);
    osg::ref_ptr<osgGA::GUIEventAdapter> frame = events->frame(0.0);
    for (int i = 0; i < 59; ++i)
        car->handle(*frame, aa);
    car->handle(*events->keyRelease('w'), aa);

    const osg::Vec3d after = car->carPosition();
    double lat, lon, h, lat1, lon1, h1;
    e->convertXYZToLatLongHeight(after.x(), after.y(), after.z(), lat, lon, h);
    e->convertXYZToLatLongHeight(before.x(), before.y(), before.z(), lat1, lon1, h1);
    lat = osg::RadiansToDegrees(lat), lon = osg::RadiansToDegrees(lon);
    lat1 = osg::RadiansToDegrees(lat1), lon1 = osg::RadiansToDegrees(lon1);
    EXPECT_NEAR(h, demHeight(dem, lon, lat) + 0.5, 0.05);
    EXPECT_GT(std::fabs(h - h1), 0.05); // across the ramp, not along a contour
    const double moved = suitetest::commandOutput(QString("echo %1 %2 %3 %4 | geod +ellps=WGS84 -I -f %.4f | awk '{print $3}'")
                                                      .arg(lat1, 0, 'f', 10)
                                                      .arg(lon1, 0, 'f', 10)
                                                      .arg(lat, 0, 'f', 10)
                                                      .arg(lon, 0, 'f', 10))
                             .toDouble();
    EXPECT_GE(moved, 57.0);
    EXPECT_LE(moved, 60.0);

    // A step where there is no ground is dropped.
    osg::Vec3d far;
    e->convertLatLongHeightToXYZ(osg::DegreesToRadians(10.0), osg::DegreesToRadians(10.0), 0, far.x(), far.y(),
                                 far.z());
    EXPECT_FALSE(car->moveTo(far));
    EXPECT_EQ(car->carPosition(), after);
}
