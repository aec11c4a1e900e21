// The KML/KMZ reader through osgDB, as the pipeline loaders call it: files
// written by ogr2ogr, read back and compared with what ogrinfo reads;
// archives; broken files.
#include <earth/Geometry.h>
#include <earth/KML.h>
#include <earth/Map.h>
#include <earth/MapNode.h>

#include <osg/MatrixTransform>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "earthfixtures.h"
#include "testsupport.h"

using namespace earth;

namespace {

// The lines have three and two vertices, so five line coordinates are expected in all. The point
// between them must become a node of its own without adding to those coordinates. The first line
// carries heights and the second has none, so both forms pass through the reader.
const char* kGeoJson = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Name":"管线一"},"geometry":{"type":"LineString","coordinates":[[114.1,30.1,5],[114.2,30.15,6],[114.3,30.3,7]]}},
{"type":"Feature","properties":{"Name":"站点"},"geometry":{"type":"Point","coordinates":[114.5,30.5]}},
{"type":"Feature","properties":{"Name":"管线二"},"geometry":{"type":"LineString","coordinates":[[115,31],[115.5,31.5]]}}
]})";

// SetUp converts the GeoJSON to lines.kml before each test. The tests then read files through
// osgDB with options() and get two results back: the node tree, and the line coordinates written
// into a vector of their own.
class KmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = suitetest::freshDir("kml").toStdString();
        mapNode = new MapNode();
        std::ofstream(dir + "/lines.geojson") << kGeoJson;
        bool ok = false;
        earthtest::runTool("ogr2ogr", {"-f", "KML", QString::fromStdString(dir + "/lines.kml"),
                                       QString::fromStdString(dir + "/lines.geojson")},
                           "", &ok);
        ASSERT_TRUE(ok);
    }

    // Options as the loaders build them.
    osg::ref_ptr<osgDB::Options> options(std::vector<osg::Vec3d>* coords, bool withMap = true)
    {
        osg::ref_ptr<osgDB::Options> o = new osgDB::Options();
        // Plugin data are bare pointers under string keys. The vector, the map node and kmlOptions
        // must therefore outlive the read, and the reader fills the caller's vector directly.
        o->setPluginData("pipeLineCoors", coords);
        if (withMap)
            o->setPluginData("osgEarth::MapNode", mapNode.get());
        o->setPluginData("osgEarth::KMLOptions_NEW", &kmlOptions);
        return o;
    }

    // The reader's own answer, with its message.
    osgDB::ReaderWriter::ReadResult readWithReason(const std::string& file, std::vector<osg::Vec3d>* coords)
    {
        // Asking the reader itself keeps the whole ReadResult. osgDB::readNodeFile returns just
        // the node, so the message would be lost.
        osgDB::ReaderWriter* rw = osgDB::Registry::instance()->getReaderWriterForExtension("kml");
        EXPECT_NE(rw, nullptr);
        return rw->readNode(file, options(coords).get());
    }

    // The LineString coordinates ogrinfo reads from a file, in order.
    static std::vector<osg::Vec3d> ogrinfoLines(const std::string& file)
    {
        std::vector<osg::Vec3d> out;
        for (const std::string& wkt : earthtest::ogrinfoGeometries(file)) {
            // Searching backwards from position 0 can match at the start alone, which makes this a
            // prefix test. It drops the point, as the reader is expected to do for its
            // coordinates.
            if (wkt.rfind("LINESTRING", 0) != 0)
                continue;
            osg::ref_ptr<Symbology::Geometry> g = Symbology::GeometryUtils::geometryFromWKT(wkt);
            out.insert(out.end(), g->begin(), g->end());
        }
        return out;
    }

    std::string dir;
    // options() reads this member when it is called, so a test can put in another map node before
    // it reads a file.
    osg::ref_ptr<MapNode> mapNode;
    Drivers::KMLOptions_NEW kmlOptions;
};

} // namespace

TEST_F(KmlTest, LineCoordinatesInFileOrderAsOgrinfoReadsThem)
{
    std::vector<osg::Vec3d> coords;
    osg::ref_ptr<osg::Node> node = osgDB::readNodeFile(dir + "/lines.kml", options(&coords).get());
    ASSERT_TRUE(node.valid());
    const std::vector<osg::Vec3d> expected = ogrinfoLines(dir + "/lines.kml");
    // Three vertices of the first line and two of the second. Checked first, so that two empty
    // lists cannot pass as equal.
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(coords, expected);

    // one child per placemark, named by it, placed on the globe
    osg::Group* group = node->asGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getNumChildren(), 3u);
    EXPECT_EQ(group->getChild(0)->getName(), "管线一");
    EXPECT_EQ(group->getChild(1)->getName(), "站点");
    const osg::BoundingSphere bs = group->getChild(2)->getBound();
    osg::Vec3d world;
    // The midpoint of the second line, which runs from 115,31 to 115.5,31.5.
    ASSERT_TRUE(mapNode->getMapSRS()->transformToWorld(osg::Vec3d(115.25, 31.25, 0), world));
    EXPECT_LT((osg::Vec3d(bs.center()) - world).length(), 1000.0);
    // The line spans half a degree each way, about 48 km by 55 km at this latitude. It is some 73
    // km long, so half of it, about 36 km, is well above the limit.
    EXPECT_GT(bs.radius(), 30000.0);

    // a second read appends, as the loaders' vector is theirs
    ASSERT_TRUE(osgDB::readNodeFile(dir + "/lines.kml", options(&coords).get()));
    // Five from the first read and five from the second.
    EXPECT_EQ(coords.size(), 10u);
}

TEST_F(KmlTest, KmzArchivesAreReadThroughTheirDocument)
{
    bool ok = false;
    earthtest::runTool(suitetest::python(), {"-m", "zipfile", "-c", QString::fromStdString(dir + "/lines.kmz"),
                                             QString::fromStdString(dir + "/lines.kml")},
                       "", &ok);
    ASSERT_TRUE(ok);
    // After renaming, the archive's name no longer matches the document inside it, so a reader
    // that worked out the inner name from the outer one would fail.
    std::rename((dir + "/lines.kmz").c_str(), (dir + "/pipe.kmz").c_str());
    const std::vector<osg::Vec3d> expected = ogrinfoLines(dir + "/lines.kml");
    // the zip holds "lines.kml": the first KML document is taken
    for (const std::string& path : {dir + "/pipe.kmz", dir + "/pipe.kmz/lines.kml"}) {
        SCOPED_TRACE(path);
        // Reads append, so each path needs an empty vector to be compared with the same expected
        // list.
        std::vector<osg::Vec3d> coords;
        osg::ref_ptr<osg::Node> node = osgDB::readNodeFile(path, options(&coords).get());
        ASSERT_TRUE(node.valid());
        EXPECT_EQ(coords, expected);
    }
}

TEST_F(KmlTest, StylesNamespacesAndAltitudeModes)
{
    // One document with several hard points: every element has a namespace prefix, the first tuple
    // has blanks after its commas, the style is reached through a style map, and a line and a
    // polygon share one placemark.
    const std::string kml = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml:kml xmlns:kml="http://www.opengis.net/kml/2.2">
 <kml:Document><kml:name>管网</kml:name>
  <kml:Style id="red"><kml:LineStyle><kml:color>ff0000ff</kml:color><kml:width>4</kml:width></kml:LineStyle></kml:Style>
  <kml:StyleMap id="pair"><kml:Pair><kml:key>normal</kml:key><kml:styleUrl>#red</kml:styleUrl></kml:Pair></kml:StyleMap>
  <kml:Placemark><kml:name>a</kml:name><kml:styleUrl>#pair</kml:styleUrl>
   <kml:MultiGeometry>
    <kml:LineString><kml:altitudeMode>absolute</kml:altitudeMode>
     <kml:coordinates>
        116.0, 40.0, 100   116.1,40.1,100
     </kml:coordinates></kml:LineString>
    <kml:Polygon><kml:outerBoundaryIs><kml:LinearRing><kml:coordinates>116,40 116.2,40 116.2,40.2 116,40</kml:coordinates></kml:LinearRing></kml:outerBoundaryIs></kml:Polygon>
   </kml:MultiGeometry>
  </kml:Placemark>
 </kml:Document>
</kml:kml>)";
    std::ofstream(dir + "/styled.kml") << kml;
    std::vector<osg::Vec3d> coords;
    osg::ref_ptr<osg::Node> node = osgDB::readNodeFile(dir + "/styled.kml", options(&coords).get());
    ASSERT_TRUE(node.valid());
    // The root node takes the document's name, not the placemark's.
    EXPECT_EQ(node->getName(), "管网");
    const std::vector<osg::Vec3d> expected = {{116.0, 40.0, 100}, {116.1, 40.1, 100}};
    EXPECT_EQ(coords, expected) << "polygon rings are not line coordinates";
    // absolute heights stay: the line's first vertex is 100 m above the ellipsoid
    auto* xform = dynamic_cast<osg::MatrixTransform*>(node->asGroup()->getChild(0));
    ASSERT_NE(xform, nullptr);
    osg::Vec3d first;
    ASSERT_TRUE(mapNode->getMapSRS()->transformToWorld(osg::Vec3d(116.0, 40.0, 100), first));
    // The placemark's transform sits at the line's first vertex, so its translation is compared
    // with that point in world coordinates.
    EXPECT_LT((xform->getMatrix().getTrans() - first).length(), 1e-6);
    const osg::Geode* geode = xform->getChild(0)->asGeode();
    ASSERT_NE(geode, nullptr);
    const auto* colors = dynamic_cast<const osg::Vec4Array*>(geode->getDrawable(0)->asGeometry()->getColorArray());
    ASSERT_NE(colors, nullptr);
    // KML writes colours as alpha, blue, green, red. ff0000ff is thus alpha ff, blue 00, green 00
    // and red ff, which gives 1, 0, 0, 1.
    EXPECT_EQ(colors->front(), osg::Vec4(1, 0, 0, 1)) << "the shared style's red, through the style map";
}

TEST_F(KmlTest, LinesOnTheGroundTakeTheTerrainHeight)
{
    // h = 100 (lon - 100) + 50 (lat - 20) on the fixtures' elevation layer
    const std::string fixtures = earthtest::fixtureDir();
    ASSERT_FALSE(fixtures.empty());
    osg::ref_ptr<Map> map = new Map();
    TileSourceOptions dem;
    dem.setDriver("gdal");
    dem.url(fixtures + "/dem.tif");
    map->addLayer(new ElevationLayer("dem", dem));
    // Replaces the map node made in SetUp. This has to come before options() is called below, or
    // the reader would get the map without elevation.
    mapNode = new MapNode(map.get());
    std::ofstream(dir + "/ground.kml")
        << "<kml><Placemark><LineString><coordinates>110,30 110.5,30.5</coordinates></LineString></Placemark>"
           "<Placemark><LineString><altitudeMode>relativeToGround</altitudeMode>"
           "<coordinates>111,31,10 111.5,31.5,10</coordinates></LineString></Placemark></kml>";
    std::vector<osg::Vec3d> coords;
    osg::ref_ptr<osg::Node> node = osgDB::readNodeFile(dir + "/ground.kml", options(&coords).get());
    ASSERT_TRUE(node.valid());
    // What is added to the terrain height for each placemark: nothing for the first, which names
    // no altitude mode, and the 10 m of its coordinates for the second.
    const double offsets[] = {0.0, 10.0};
    for (unsigned i = 0; i < 2; ++i) {
        auto* xform = dynamic_cast<osg::MatrixTransform*>(node->asGroup()->getChild(i));
        ASSERT_NE(xform, nullptr);
        const auto* verts = dynamic_cast<const osg::Vec3Array*>(
            xform->getChild(0)->asGeode()->getDrawable(0)->asGeometry()->getVertexArray());
        ASSERT_NE(verts, nullptr);
        // Every vertex of the drawable is checked, so points the reader may add between the two
        // ends must lie on the ground as well.
        for (const osg::Vec3& v : *verts) {
            osg::Vec3d geo;
            // Vertices are stored in single precision relative to the transform, so its
            // translation is added in doubles before going back to longitude, latitude and height.
            ASSERT_TRUE(mapNode->getMapSRS()->transformFromWorld(xform->getMatrix().getTrans() + osg::Vec3d(v), geo));
            // At 110,30 the first line should be at 1000 + 500 + 0 = 1500 m; at 111,31 the second
            // should be at 1100 + 550 + 10 = 1660 m.
            EXPECT_NEAR(geo.z(), 100.0 * (geo.x() - 100.0) + 50.0 * (geo.y() - 20.0) + offsets[i], 0.5)
                << geo.x() << "," << geo.y();
        }
    }
}

TEST_F(KmlTest, BrokenFilesFailWithTheReasonAndAppendNothing)
{
    // The tags are never closed, so this fails as XML, while the next file is well formed and
    // fails for its root element.
    std::ofstream(dir + "/notxml.kml") << "<kml><Document><Placemark>";
    std::ofstream(dir + "/notkml.kml") << "<gpx><trk/></gpx>";
    // The first tuple is good and the second is not. A reader that appended while parsing would
    // leave 114.1,30.1 behind in the caller's vector.
    std::ofstream(dir + "/badnumber.kml")
        << "<kml><Placemark><LineString><coordinates>114.1,30.1 114.2,abc</coordinates></LineString></Placemark></kml>";
    // 95 is a number but no latitude, since that ends at 90.
    std::ofstream(dir + "/badlat.kml")
        << "<kml><Placemark><LineString><coordinates>114.1,30.1 114.2,95</coordinates></LineString></Placemark></kml>";
    // Begins with the two letters a zip file begins with, so looking at those alone would not be
    // enough to refuse it.
    std::ofstream(dir + "/notzip.kmz") << "PK but not really a zip archive";
    {
        // Nesting that would overflow the XML parser's stack.
        std::ofstream deep(dir + "/deep.kml");
        // The block around this stream closes it, so the file is complete on disk before it is
        // read.
        deep << "<kml>";
        for (int i = 0; i < 200000; ++i)
            deep << "<Folder>";
    }
    // Packed below into a valid archive that has no KML in it.
    std::ofstream(dir + "/readme.txt") << "no kml here";
    bool ok = false;
    earthtest::runTool(suitetest::python(), {"-m", "zipfile", "-c", QString::fromStdString(dir + "/empty.kmz"),
                                             QString::fromStdString(dir + "/readme.txt")},
                       "", &ok);
    ASSERT_TRUE(ok);
    // A line followed by 17 MB of blanks: 17 kB zipped.
    earthtest::runTool(suitetest::python(),
                       {"-c",
                        "import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                        "z.writestr('doc.kml', '<kml><Placemark><LineString><coordinates>114.1,30.1 114.2,30.2'"
                        " '</coordinates></LineString></Placemark>' + ' ' * (17 << 20) + '</kml>')\n",
                        QString::fromStdString(dir + "/big.kmz")},
                       "", &ok);
    ASSERT_TRUE(ok);
    struct Case
    {
        const char* file;
        const char* reason;
    };
    // The reason is part of the expected message. big.kmz unpacks to 17 x 1048576 blanks and more,
    // just over the 16 MB limit, although the archive itself is small. deep.kml also lacks its
    // closing tags, yet must be refused for its depth and not as malformed XML.
    const Case cases[] = {{"notxml.kml", "not well-formed XML"},
                          {"notkml.kml", "no kml root element"},
                          {"badnumber.kml", "coordinates that are not"},
                          {"badlat.kml", "coordinates that are not"},
                          {"notzip.kmz", "not a KMZ (zip) archive"},
                          {"empty.kmz", "no KML document inside"},
                          {"big.kmz", "larger than 16 MB"},
                          {"deep.kml", "nested deeper than"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Starts with one point, so the size check below notices both added points and a cleared
        // vector.
        std::vector<osg::Vec3d> coords = {{1, 2, 3}};
        osgDB::ReaderWriter::ReadResult r = readWithReason(dir + "/" + c.file, &coords);
        EXPECT_FALSE(r.validNode());
        EXPECT_NE(r.message().find(c.reason), std::string::npos) << r.message();
        EXPECT_EQ(coords.size(), 1u) << "the caller's points stay as they were";
        // The same file through the usual entry point, which gives a null node instead of a
        // message.
        EXPECT_FALSE(osgDB::readNodeFile(dir + "/" + c.file, options(&coords).get()));
    }
    {
        // the oversized document is not read through the archive either
        std::vector<osg::Vec3d> coords;
        // This path names the entry inside the archive, so the size limit has to hold on that way
        // in too.
        EXPECT_FALSE(osgDB::readNodeFile(dir + "/big.kmz/doc.kml", options(&coords).get()));
        EXPECT_TRUE(coords.empty());
    }
    // the reader needs the map node
    std::vector<osg::Vec3d> coords;
    osgDB::ReaderWriter* rw = osgDB::Registry::instance()->getReaderWriterForExtension("kml");
    // lines.kml is readable in the other tests, so the map node left out here is the one thing
    // that can make this fail.
    osgDB::ReaderWriter::ReadResult r = rw->readNode(dir + "/lines.kml", options(&coords, false).get());
    EXPECT_FALSE(r.validNode());
    EXPECT_NE(r.message().find("MapNode instance required"), std::string::npos) << r.message();
    EXPECT_TRUE(coords.empty());
    // A file that does not exist has a status of its own, apart from the errors with a reason
    // above.
    EXPECT_EQ(rw->readNode(dir + "/missing.kml", options(&coords).get()).status(),
              osgDB::ReaderWriter::ReadResult::FILE_NOT_FOUND);
}
