// The OGR feature source on shapefiles made by ogr2ogr, checked against
// what ogrinfo reads from the same files.
#include <earth/FeatureSource.h>
#include <earth/Progress.h>

#include <gtest/gtest.h>

#include <QDir>

#include <fstream>
#include <sstream>

#include "earthfixtures.h"
#include "testsupport.h"

using namespace earth;
using namespace earth::Features;

namespace {

// Both documents are in longitude and latitude. Before each test SetUp has ogr2ogr turn them into
// shapefiles; the tests open those through the feature source factory and compare the result with
// ogrinfo or with numbers read off here. The westernmost vertex is 114.1 and the northernmost
// 31.5, which the extent checks use. The two values of kind differ, so a query on it can pick out
// one line.
const char* kGeoJson = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"管线一","depth":2.5,"kind":3},
 "geometry":{"type":"LineString","coordinates":[[114.1,30.1],[114.2,30.15],[114.3,30.3]]}},
{"type":"Feature","properties":{"name":"b","depth":1.0,"kind":4},
 "geometry":{"type":"LineString","coordinates":[[115,31],[115.5,31.5]]}}
]})";

// The polygon has an outer ring and one inner ring, so exactly one hole is expected back. Both
// rings repeat their first vertex at the end, as GeoJSON asks.
const char* kArea = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"area"},
 "geometry":{"type":"Polygon","coordinates":[[[114,30],[115,30],[115,31],[114,30]],[[114.6,30.2],[114.8,30.2],[114.8,30.4],[114.6,30.2]]]}}
]})";

// SetUp runs before each test and makes the shapefiles again, so a test may add files of its own
// to dir, as the one for bad inputs does.
class FeatureSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = suitetest::freshDir("features").toStdString();
        std::ofstream(dir + "/lines.geojson") << kGeoJson;
        std::ofstream(dir + "/area.geojson") << kArea;
        // Each row holds the output name, the target system and the input name. lines.geojson is
        // converted twice: to lines.shp in degrees and to utm.shp in metres of UTM zone 50 north.
        const char* made[][3] = {{"lines", "EPSG:4326", "lines"}, {"utm", "EPSG:32650", "lines"},
                                 {"area", "EPSG:4326", "area"}};
        for (const auto& m : made) {
            bool ok = false;
            // ogr2ogr takes the destination before the source. The encoding option is needed for
            // the Chinese name, which the driver's default Latin-1 attribute table cannot hold.
            earthtest::runTool("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8", "-t_srs", m[1],
                                           QString::fromStdString(dir + "/" + m[0] + ".shp"),
                                           QString::fromStdString(dir + "/" + m[2] + ".geojson")},
                               "", &ok);
            // A fatal failure in SetUp makes gtest skip the test body, so no test runs on files
            // that were not made.
            ASSERT_TRUE(ok);
        }
    }

    // Hands back the source even when opening it failed: the status returned by open() is dropped,
    // and callers read it from getStatus() instead. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    static osg::ref_ptr<FeatureSource> open(const std::string& url)
    {
        // The braces matter: with round brackets this line would declare a function.
        Drivers::OGRFeatureOptions o{ConfigOptions(Config())};
        o.name() = "pipeline";
        o.url() = url;
        o.buildSpatialIndex() = true;
        o.openWrite() = false;
        osg::ref_ptr<FeatureSource> source = FeatureSourceFactory::create(o);
        EXPECT_TRUE(source.valid());
        if (source.valid())
            source->open();
        return source;
    }

    std::string dir;
};

} // namespace

TEST_F(FeatureSourceTest, ReadsWhatOgrinfoReads)
{
    osg::ref_ptr<FeatureSource> source = open(dir + "/lines.shp");
    ASSERT_TRUE(source->getStatus().isOK()) << source->getStatus().message();
    const FeatureProfile* profile = source->getFeatureProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->getSRS()->isGeographic());
    // West is the smallest longitude of both lines together and north the largest latitude, so
    // 114.1 comes from the first line and 31.5 from the second.
    EXPECT_DOUBLE_EQ(profile->getExtent().west(), 114.1);
    EXPECT_DOUBLE_EQ(profile->getExtent().north(), 31.5);
    EXPECT_EQ(source->getFeatureCount(), 2);

    FeatureList features;
    // The features of both files are gathered in one list for the checks after the loop: indices 0
    // and 1 are the lines, index 2 is the area.
    for (const char* name : {"lines", "area"}) {
        const std::string file = dir + "/" + name + ".shp";
        osg::ref_ptr<FeatureSource> s = open(file);
        osg::ref_ptr<FeatureCursor> cursor = s->createFeatureCursor(Symbology::Query(), new ProgressCallback());
        ASSERT_TRUE(cursor.valid());
        FeatureList read;
        cursor->fill(read);
        const std::vector<std::string> expected = earthtest::ogrinfoGeometries(file);
        // Fatal, because the loop below uses the same index for both lists.
        ASSERT_EQ(read.size(), expected.size());
        for (size_t i = 0; i < read.size(); ++i) {
            osg::ref_ptr<Symbology::Geometry> reference = Symbology::GeometryUtils::geometryFromWKT(expected[i]);
            osg::ref_ptr<osg::Vec3dArray> ours = read[i]->getGeometry()->createVec3dArray();
            osg::ref_ptr<osg::Vec3dArray> theirs = reference->createVec3dArray();
            // Dereferenced so that vertices are compared and not the two pointers. The match is
            // exact, with no tolerance.
            EXPECT_EQ(*ours, *theirs) << expected[i];
            // Feature ids start at 0 in each file and follow the file's order.
            EXPECT_EQ(read[i]->getFID(), static_cast<FeatureID>(i));
        }
        features.insert(features.end(), read.begin(), read.end());
    }
    ASSERT_EQ(features.size(), 3u);
    EXPECT_EQ(features[0]->getString("name"), "管线一");
    EXPECT_DOUBLE_EQ(features[0]->getDouble("depth"), 2.5);
    EXPECT_EQ(features[1]->getInt("kind"), 4);
    // The type has to be certain here, since the static_cast below does not check it.
    ASSERT_EQ(features[2]->getGeometry()->getType(), Symbology::Geometry::TYPE_POLYGON);
    EXPECT_EQ(static_cast<Symbology::Polygon*>(features[2]->getGeometry())->getHoles().size(), 1u);

    // the pipe loader's use: all vertices of the geometry, in order
    osg::ref_ptr<osg::Vec3dArray> points = features[0]->getGeometry()->createVec3dArray();
    ASSERT_EQ(points->size(), 3u);
    // The input has no heights, so z comes back as 0.
    EXPECT_EQ((*points)[1], osg::Vec3d(114.2, 30.15, 0));
}

TEST_F(FeatureSourceTest, ProjectedDataComesBackToDegrees)
{
    osg::ref_ptr<FeatureSource> source = open(dir + "/utm.shp");
    ASSERT_TRUE(source->getStatus().isOK()) << source->getStatus().message();
    EXPECT_TRUE(source->getFeatureProfile()->getSRS()->isProjected());
    osg::ref_ptr<FeatureCursor> cursor = source->createFeatureCursor();
    // The order matters: hasMore() is called only when there is a cursor.
    ASSERT_TRUE(cursor.valid() && cursor->hasMore());
    osg::ref_ptr<Feature> f = cursor->nextFeature();
    ASSERT_TRUE(f->transform(SpatialReference::get("wgs84")));
    // Vertex 2 is the last one of the first line. A tolerance of 1e-8 degrees is about a
    // millimetre on the ground, which leaves room for the rounding of the trip to UTM and back.
    EXPECT_NEAR(f->getGeometry()->at(2).x(), 114.3, 1e-8);
    EXPECT_NEAR(f->getGeometry()->at(2).y(), 30.3, 1e-8);
}

TEST_F(FeatureSourceTest, QueriesInlineGeometryAndCancel)
{
    osg::ref_ptr<FeatureSource> source = open(dir + "/lines.shp");
    Symbology::Query query;
    // The first line has kind 3 and the second kind 4, so one feature named "b" remains.
    query.expression() = "kind = 4";
    FeatureList some;
    // The temporary ref_ptr keeps the cursor alive until fill() has returned and then releases it.
    osg::ref_ptr<FeatureCursor>(source->createFeatureCursor(query))->fill(some);
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0]->getString("name"), "b");
    Symbology::Query box;
    box.bounds() = Symbology::Bounds(114.9, 30.9, 116, 32); // meets the second line only
    // Emptied so that the count below is that of the box query alone.
    some.clear();
    osg::ref_ptr<FeatureCursor>(source->createFeatureCursor(box))->fill(some);
    EXPECT_EQ(some.size(), 1u);

    osg::ref_ptr<ProgressCallback> stop = new ProgressCallback();
    // Cancelled before the cursor exists. The same empty query gives features in the first test,
    // so a cursor with nothing more shows that the cancellation was seen.
    stop->cancel();
    osg::ref_ptr<FeatureCursor> cancelled = source->createFeatureCursor(Symbology::Query(), stop.get());
    EXPECT_FALSE(cancelled->hasMore());

    // one geometry given inline, no file
    Drivers::OGRFeatureOptions inlineOptions;
    inlineOptions.name() = "addModel";
    osg::ref_ptr<Symbology::Polygon> poly = new Symbology::Polygon();
    for (auto v : {osg::Vec3d(114, 30, 0), osg::Vec3d(114.1, 30, 0), osg::Vec3d(114.1, 30.1, 0)})
        poly->push_back(v);
    // With a geometry set and no url, the source is expected to hold one feature with these three
    // vertices, and its extent to come from them: east is 114.1.
    inlineOptions.geometry() = poly;
    inlineOptions.buildSpatialIndex() = true;
    osg::ref_ptr<FeatureSource> inlined = FeatureSourceFactory::create(inlineOptions);
    ASSERT_TRUE(inlined->open().isOK());
    FeatureList one;
    osg::ref_ptr<FeatureCursor>(inlined->createFeatureCursor())->fill(one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->getGeometry()->size(), 3u);
    EXPECT_DOUBLE_EQ(inlined->getFeatureProfile()->getExtent().east(), 114.1);
    // options survive a trip through their configuration
    Drivers::OGRFeatureOptions again{ConfigOptions(inlineOptions.getConfig())};
    EXPECT_EQ(again.name().get(), "addModel");
    EXPECT_TRUE(again.buildSpatialIndex().get());
    ASSERT_TRUE(again.geometry().valid());
    EXPECT_EQ(again.geometry()->size(), 3u);
}

TEST_F(FeatureSourceTest, BadInputsGiveClearErrors)
{
    std::ofstream(dir + "/junk.shp") << "not a shapefile";
    // A file that does not exist, one that exists with the wrong content, and no url. For all
    // three the factory still gives a source, and the error lies in its status.
    for (const std::string& url : {dir + "/missing.shp", dir + "/junk.shp", std::string()}) {
        SCOPED_TRACE(url);
        osg::ref_ptr<FeatureSource> source = open(url);
        ASSERT_TRUE(source.valid());
        EXPECT_TRUE(source->getStatus().isError());
        EXPECT_FALSE(source->getStatus().message().empty());
        // Any text contains the empty string, so searching for an empty url would prove nothing.
        if (!url.empty())
            EXPECT_NE(source->getStatus().message().find(url), std::string::npos) << source->getStatus().message();
        EXPECT_EQ(source->getFeatureProfile(), nullptr);
        EXPECT_EQ(source->createFeatureCursor(), nullptr);
    }
    Features::FeatureSourceOptions other;
    // A driver the factory does not serve gives no source at all, unlike an unreadable file, which
    // gives a source with an error.
    other.driver() = "wfs";
    EXPECT_EQ(FeatureSourceFactory::create(other), nullptr);
    Symbology::Query bad;
    // The file opens well here, so the null cursor comes from the malformed expression.
    bad.expression() = "kind = = 4";
    EXPECT_EQ(open(dir + "/lines.shp")->createFeatureCursor(bad), nullptr);
}
