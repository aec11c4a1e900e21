// The oblique-model tool on an off-screen globe viewer: footprints made by
// ogr2ogr become one shell per building (a lid 1 above its walls, red at
// half alpha) and five floors holding every room of the building (grey and
// white in turn); a room without geometry or of no building adds nothing;
// J and K hide and show shells and floors; a click on a shell selects it
// (yellow, its name sent), a click elsewhere in that state changes nothing,
// and the right button gives the red back.
#include "BuildingInfo_osgb.h"

#include "testsupport.h"

#include <engine/IEngineContext.h>
#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/GeoData.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>
#include <earth/Viewpoint.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Material>
#include <osgGA/EventQueue>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>

#include <fstream>

namespace {

// A CSV of WKT rows with text attributes, made a shapefile by ogr2ogr.
void shapefile(const QString& dir, const QString& name, const QString& header, const QStringList& rows)
{
    QFile csv(dir + "/" + name + ".csv");
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write((header + "\n" + rows.join("\n") + "\n").toUtf8());
    csv.close();
    QProcess ogr;
    ogr.start("ogr2ogr", {"-f", "ESRI Shapefile", "-a_srs", "EPSG:4326", "-nlt", "POLYGON", dir + "/" + name + ".shp",
                          dir + "/" + name + ".csv", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"});
    ASSERT_TRUE(ogr.waitForFinished(30000));
    ASSERT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
}

QString square(double lon, double lat, double side)
{
    return QString("\"POLYGON ((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))\"")
        .arg(lon, 0, 'f', 6)
        .arg(lat, 0, 'f', 6)
        .arg(lon + side, 0, 'f', 6)
        .arg(lat + side, 0, 'f', 6);
}

osg::Vec4 diffuse(osg::Node* node)
{
    auto* m = node->getStateSet()
                  ? dynamic_cast<osg::Material*>(node->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL))
                  : nullptr;
    return m ? m->getDiffuse(osg::Material::FRONT) : osg::Vec4(-1, -1, -1, -1);
}

// The heights (above the ellipsoid) of a face's vertices.
std::vector<double> heights(osg::Node* face, const osg::Vec3d& anchor)
{
    std::vector<double> out;
    auto* geometry = face->asGeode()->getDrawable(0)->asGeometry();
    auto* vertices = static_cast<osg::Vec3Array*>(geometry->getVertexArray());
    osg::ref_ptr<earth::SpatialReference> wgs84 = earth::SpatialReference::create("wgs84");
    for (const osg::Vec3f& v : *vertices) {
        earth::GeoPoint p;
        p.fromWorld(wgs84.get(), osg::Vec3d(v) + anchor);
        out.push_back(p.z());
    }
    return out;
}

// Faces lie 0.1 up the z axis of the geocentric frame: 0.05 in height at 30° N.
const double kLift = 0.1 * std::sin(osg::DegreesToRadians(30.0));

class Oblique : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = suitetest::freshDir("oblique");
        QDir(dir).mkpath("myselftest");
        std::ofstream((dir + "/myselftest/china-simple.earth").toStdString())
            << "<map name=\"china-simple\" type=\"geocentric\"/>";
        QFile(dir + "/roomfloor.jpg").open(QIODevice::WriteOnly); // one texture file is enough to go on
        shapefile(dir, "building", "WKT,buildnum,elemin,floorele",
                  {square(110.0, 30.0, 0.0003) + ",A1,100,3", square(110.001, 30.0, 0.0003) + ",B2,120,4"});
        shapefile(dir, "room", "WKT,buildid",
                  {square(110.00005, 30.00005, 0.0001) + ",A1", square(110.00016, 30.00005, 0.0001) + ",A1",
                   square(110.00105, 30.00005, 0.0001) + ",B2", square(110.002, 30.0, 0.0001) + ",Z9",
                   "\"\",A1"});
        if (!e3d::IEngineContext::Instance())
            ASSERT_TRUE(e3d::IEngineContext::InitContext());
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "oblique");
        db.setDatabaseName(":memory:");
        e3d::IEngineContext::Instance()->SetDatabase(db);
        viewer = new CXViewer(nullptr);
        viewer->setOffscreenSize(320, 240);
        viewer->m_dataFolder = dir.toStdString();
        viewer->InitOSG();
        ASSERT_NE(viewer->getMapNode(), nullptr);
    }
    void TearDown() override
    {
        if (viewer.valid())
            viewer->UnInitOSG();
        viewer = nullptr;
        e3d::IEngineContext::Instance()->SetDatabase(QSqlDatabase());
        QSqlDatabase::removeDatabase("oblique");
    }
    // One event through the tool's handle, as the hub passes it.
    void send(BuildingInfo_osgb& tool, osgGA::GUIEventAdapter::EventType type, int keyOrButton = 0, float x = 160,
              float y = 120)
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
        ea->setEventType(type);
        ea->setX(x);
        ea->setY(y);
        if (type == osgGA::GUIEventAdapter::KEYDOWN)
            ea->setKey(keyOrButton);
        else
            ea->setButton(keyOrButton);
        tool.handle(*ea, *viewer->getViewer());
    }
    osg::Group* shells() { return viewer->getbuilding_forProperty()->getChild(0)->asGroup(); }
    osg::Group* floors() { return viewer->getbuilding_forProperty()->getChild(1)->asGroup(); }

    QString dir;
    osg::ref_ptr<CXViewer> viewer;
};

} // namespace

TEST_F(Oblique, ShellsAndFloorsFromTheFootprints)
{
    BuildingInfo_osgb tool;
    tool.setFootprintFolder(dir.toStdString());
    tool.setTextureFolder(dir.toStdString());
    send(tool, osgGA::GUIEventAdapter::FRAME);
    ASSERT_EQ(shells()->getNumChildren(), 2u);
    ASSERT_EQ(floors()->getNumChildren(), 2u);
    ASSERT_EQ(tool.buildings().size(), 2u);
    EXPECT_EQ(tool.buildings()[1].name, "B2");
    EXPECT_EQ(tool.buildings()[1].baseElevation, 120.0f);
    EXPECT_EQ(tool.buildings()[1].floorHeight, 4.0f);

    const osg::Vec3d anchor = static_cast<osg::MatrixTransform*>(shells())->getMatrix().getTrans();
    EXPECT_EQ(static_cast<osg::MatrixTransform*>(floors())->getMatrix().getTrans(), anchor);
    osg::Group* a1 = shells()->getChild(0)->asGroup();
    EXPECT_EQ(a1->getName(), "A1");
    EXPECT_EQ(diffuse(a1), osg::Vec4(1, 0, 0, 0.5f));
    ASSERT_EQ(a1->getNumChildren(), 2u + 4u); // lid, base, one wall per corner
    EXPECT_EQ(a1->getChild(0)->getName(), "top");
    EXPECT_EQ(a1->getChild(1)->getName(), "bottom");
    EXPECT_EQ(a1->getChild(2)->getName(), "wall");
    for (double h : heights(a1->getChild(0), anchor))
        EXPECT_NEAR(h, 100 + 15 + 1 + kLift, 0.01); // the lid 1 above the walls
    for (double h : heights(a1->getChild(1), anchor))
        EXPECT_NEAR(h, 100 + kLift, 0.01);
    std::vector<double> wall = heights(a1->getChild(2), anchor);
    std::sort(wall.begin(), wall.end());
    EXPECT_NEAR(wall.front(), 100 + kLift, 0.01);
    EXPECT_NEAR(wall.back(), 115 + kLift, 0.01);

    // A1's two rooms on each of five floors; B2's one; Z9's and the empty one nowhere.
    const unsigned rooms[] = {2, 1};
    for (unsigned b = 0; b < 2; ++b) {
        osg::Group* building = floors()->getChild(b)->asGroup();
        ASSERT_EQ(building->getNumChildren(), 5u);
        for (unsigned f = 0; f < 5; ++f) {
            osg::Group* storey = building->getChild(f)->asGroup();
            EXPECT_EQ(storey->getName(), "ceng");
            ASSERT_EQ(storey->getNumChildren(), rooms[b]) << b << " " << f;
            osg::Group* room = storey->getChild(0)->asGroup();
            EXPECT_EQ(diffuse(room), f % 2 ? osg::Vec4(1, 1, 1, 1) : osg::Vec4(0.8f, 0.8f, 0.8f, 1));
            ASSERT_EQ(room->getNumChildren(), 5u);
            EXPECT_EQ(room->getChild(0)->getName(), "bottom");
            const double E = b ? 120 : 100, F = b ? 4 : 3;
            for (double h : heights(room->getChild(0), anchor))
                EXPECT_NEAR(h, E + f * F + kLift, 0.01);
        }
    }

    // J and K: masks 0 and back to 1.
    send(tool, osgGA::GUIEventAdapter::KEYDOWN, 'j');
    EXPECT_EQ(shells()->getNodeMask(), 0u);
    send(tool, osgGA::GUIEventAdapter::KEYDOWN, 'J');
    EXPECT_EQ(shells()->getNodeMask(), 1u);
    send(tool, osgGA::GUIEventAdapter::KEYDOWN, 'K');
    EXPECT_EQ(floors()->getNodeMask(), 0u);
    send(tool, osgGA::GUIEventAdapter::KEYDOWN, 'k');
    EXPECT_EQ(floors()->getNodeMask(), 1u);
    // built once
    send(tool, osgGA::GUIEventAdapter::FRAME);
    EXPECT_EQ(shells()->getNumChildren(), 2u);
}

TEST_F(Oblique, AClickSelectsAShellAndTheRightButtonCancels)
{
    BuildingInfo_osgb tool;
    tool.setFootprintFolder(dir.toStdString());
    tool.setTextureFolder(dir.toStdString());
    send(tool, osgGA::GUIEventAdapter::FRAME);
    ASSERT_EQ(shells()->getNumChildren(), 2u);
    QStringList selected;
    QObject::connect(&tool, &BuildingInfo_osgb::signalBuilidingProperty, [&](QString name) { selected << name; });
    // straight down on A1's middle
    viewer->getEarthManipulator()->setViewpoint(earth::Viewpoint("", 110.00015, 30.00015, 100, 0, -90, 300), 0);
    for (int i = 0; i < 5; ++i)
        viewer->getCompositeViewer()->frame();
    osg::Node* a1 = shells()->getChild(0);
    osg::Node* b2 = shells()->getChild(1);
    send(tool, osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0], "A1");
    EXPECT_EQ(tool.pickState(), BuildingSelected);
    EXPECT_EQ(diffuse(a1), osg::Vec4(1, 1, 0, 0.5f));
    EXPECT_EQ(diffuse(b2), osg::Vec4(1, 0, 0, 0.5f));
    // selected: another left release selects nothing
    send(tool, osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    EXPECT_EQ(selected.size(), 1);
    send(tool, osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON);
    EXPECT_EQ(tool.pickState(), NoSelection);
    EXPECT_EQ(diffuse(a1), osg::Vec4(1, 0, 0, 0.5f));
}
