// The building property tool on an off-screen globe viewer, driven with the
// events the hub passes it: a click on building 20 selects it (status text,
// building table), hovering its third storey clips the copy to 1215.84-1218.70,
// C pulls out four household boxes "0"-"3" from an ogr2ogr room file (a room
// without geometry among them), they slide 60 steps south, a click on box 1
// shows "已选中302户" and the household table with head entry 2, and the
// right button steps back twice. C on another building only says so.
#include "BuildingInfo.h"

#include "testsupport.h"

#include <engine/IEngineContext.h>
#include <globe/CModel.h>
#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/GeoData.h>
#include <earth/MapNode.h>
#include <earth/Picker.h>
#include <earth/ModelNode.h>
#include <earth/SpatialReference.h>
#include <earth/Viewpoint.h>

#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardItemModel>

#include <fstream>

namespace {

class BuildingTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = suitetest::freshDir("building");
        QDir(dir).mkpath("myselftest");
        std::ofstream((dir + "/myselftest/china-simple.earth").toStdString())
            << "<map name=\"china-simple\" type=\"geocentric\"/>";
        // Rooms in a transverse Mercator whose false origin puts 110° E, 30° N
        // at (648000, 4373000): boxes beside the building.
        QFile csv(dir + "/rooms.csv");
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("id,WKT\n");
        for (int i = 0; i < 5; ++i) {
            const QString ring = QString("POLYGON ((%1 4373040,%2 4373040,%2 4373050,%1 4373050,%1 4373040))")
                                     .arg(648000 + i * 12)
                                     .arg(648010 + i * 12);
            csv.write(QString("%1,\"%2\"\n").arg(i).arg(i == 2 ? QString() : ring).toUtf8());
        }
        csv.close();
        QProcess ogr;
        ogr.start("ogr2ogr", {"-f", "ESRI Shapefile", "-a_srs",
                              "+proj=tmerc +lon_0=110 +lat_0=30 +x_0=648000 +y_0=4373000 +ellps=WGS84",
                              "-nlt", "POLYGON", dir + "/Export_Output_2.shp", dir + "/rooms.csv", "-oo",
                              "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"});
        ASSERT_TRUE(ogr.waitForFinished(30000));
        ASSERT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();

        if (!e3d::IEngineContext::Instance())
            ASSERT_TRUE(e3d::IEngineContext::InitContext());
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
    }
    // A 30 m box of model z 1208.92 to 1224.42 standing on the ellipsoid.
    OBJManage::CModel* addBuilding(long long id, double lon)
    {
        auto* geode = new osg::Geode;
        geode->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, (1208.92f + 1224.42f) / 2), 30, 30, 15.5f)));
        earth::Symbology::Style style;
        style.getOrCreate<earth::Symbology::ModelSymbol>()->setModel(geode);
        earth::MapNode* mapNode = viewer->getMapNode();
        osg::ref_ptr<OBJManage::CModel> model = new OBJManage::CModel(mapNode, style);
        model->m_ID = id;
        model->m_name = "楼" + std::to_string(id);
        model->m_pos = osg::Vec3d(lon, 30.0, -1208.92);
        model->setPosition(earth::GeoPoint(mapNode->getMapSRS()->getGeographicSRS(), model->m_pos, earth::ALTMODE_ABSOLUTE));
        viewer->getBuilding()->addChild(model.get());
        return model.get();
    }
    void look(double lon, double lat, double height, double pitch, double range)
    {
        viewer->getEarthManipulator()->setViewpoint(earth::Viewpoint("", lon, lat, height, 0, pitch, range), 0);
        for (int i = 0; i < 3; ++i)
            viewer->getCompositeViewer()->frame();
    }
    void send(BuildingInfo& tool, osgGA::GUIEventAdapter::EventType type, int keyOrButton = 0)
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
        ea->setEventType(type);
        ea->setX(160);
        ea->setY(120);
        if (type == osgGA::GUIEventAdapter::KEYDOWN)
            ea->setKey(keyOrButton);
        else
            ea->setButton(keyOrButton);
        tool.handle(*ea, *viewer->getViewer());
    }
    std::vector<earth::Annotation::ModelNode*> boxes(BuildingInfo& tool)
    {
        std::vector<earth::Annotation::ModelNode*> out;
        for (unsigned i = 0; i < tool.toolGroup()->getNumChildren(); ++i)
            if (auto* n = dynamic_cast<earth::Annotation::ModelNode*>(tool.toolGroup()->getChild(i)))
                out.push_back(n);
        return out;
    }

    QString dir;
    osg::ref_ptr<CXViewer> viewer;
};

osg::Vec4f uniform(osg::Node* node, const char* name)
{
    osg::Vec4f v;
    node->getStateSet()->getUniform(name)->get(v);
    return v;
}

} // namespace

TEST_F(BuildingTool, PickHoverPullOutAndPickAHousehold)
{
    addBuilding(20, 110.0);
    BuildingInfo tool;
    tool.setRoomFolder(dir.toStdString());
    QStringList tips, buildings, floors, rooms;
    QObject::connect(&tool, &e3d::ICommand::statbarTip, [&](QString t) { tips << t; });
    QObject::connect(&tool, &BuildingInfo::signalBuilidingProperty, [&](QString t) { buildings << t; });
    QObject::connect(&tool, &BuildingInfo::signalFloorInformation, [&](QString t) { floors << t; });
    QObject::connect(&tool, &BuildingInfo::signalRoomInformation, [&](QString t) { rooms << t; });
    tool.Active();
    EXPECT_EQ(tips.value(0), "不动产工具：请单击建筑物以选中该建筑物");
    ASSERT_EQ(tool.toolGroup()->getNumParents(), 1u);

    // Level with the third storey: the ray meets the front at about 9.3 m.
    look(110.0, 30.0, 5.5, -5.0, 150.0);
    send(tool, osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    ASSERT_EQ(tool.pickState(), BuildingSelected) << tips.join("\n").toStdString();
    EXPECT_EQ(buildings, QStringList{"楼20"});
    EXPECT_EQ(tips.value(1), "已选中建筑物ID:20名称：楼20;按C键拉出悬停楼层,右键取消选中");
    ASSERT_EQ(tool.toolGroup()->getNumChildren(), 1u);
    osg::Node* copy = tool.toolGroup()->getChild(0);
    // the release already hovered: the third storey
    EXPECT_EQ(tool.floorNumber(), 3);
    const osg::Vec4f up = uniform(copy, "my_ClipPlane_up"), down = uniform(copy, "my_ClipPlane_down");
    EXPECT_NEAR(up.w(), 1218.70, 0.005);
    EXPECT_NEAR(-down.w(), 1215.84, 0.005);
    tool.showBuilidingProperty(buildings.value(0)); // the queued slot, here direct
    ASSERT_NE(tool.tables().model(), nullptr);
    EXPECT_EQ(tool.tables().model()->rowCount(), 9);

    // C: four boxes (the room without geometry is left out), sliding south.
    send(tool, osgGA::GUIEventAdapter::KEYDOWN, 'c');
    EXPECT_EQ(tool.pickState(), FloorPulledOut);
    EXPECT_EQ(floors, QStringList{"3"});
    EXPECT_EQ(tips.last(), "已拉出第3层，请单击具体户查看信息");
    std::vector<earth::Annotation::ModelNode*> b = boxes(tool);
    ASSERT_EQ(b.size(), 4u);
    const char* names[] = {"0", "1", "3", "4"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b[i]->getName(), names[i]);
    const double startLat = b[1]->getPosition().y();
    for (int i = 0; i < 70; ++i)
        send(tool, osgGA::GUIEventAdapter::FRAME);
    EXPECT_NEAR(startLat - b[1]->getPosition().y(), 1.77e-4, 1e-9);

    // Straight down on box 1 (floating at the storey's height over this
    // map's bare ellipsoid: the near plane follows the height above it),
    // then a click.
    const earth::GeoPoint at = b[1]->getPosition();
    look(at.x(), at.y(), at.z(), -89.0, 400.0);
    send(tool, osgGA::GUIEventAdapter::MOVE);
    send(tool, osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    EXPECT_EQ(tool.pickState(), HouseholdSelected);
    EXPECT_EQ(rooms, QStringList{"已选中302户"});
    EXPECT_EQ(tips.last(), "已选中302户");
    tool.showFloorInformation("3");
    tool.showRoomInformation(rooms.value(0));
    EXPECT_EQ(tool.tables().model()->rowCount(), 10);
    EXPECT_EQ(tool.tables().model()->item(0, 0)->text(), householdHeads().at(2));

    // Right: back to the boxes; right again: nothing left.
    send(tool, osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON);
    EXPECT_EQ(tool.pickState(), FloorPulledOut);
    EXPECT_EQ(boxes(tool).size(), 4u);
    send(tool, osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON);
    EXPECT_EQ(tool.pickState(), NoSelection);
    EXPECT_EQ(tool.toolGroup()->getNumChildren(), 0u);
    EXPECT_EQ(tips.last(), "取消选中建筑物，请单击建筑物以重新选择");
}

TEST_F(BuildingTool, BuildingsWithoutHouseholdsAndMissesChangeNothing)
{
    addBuilding(7, 110.0);
    BuildingInfo tool;
    tool.setRoomFolder(dir.toStdString());
    QStringList tips;
    QObject::connect(&tool, &e3d::ICommand::statbarTip, [&](QString t) { tips << t; });
    tool.Active();
    look(110.01, 30.0, 8.0, -5.0, 150.0); // nothing there
    send(tool, osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    EXPECT_EQ(tool.pickState(), NoSelection);
    look(110.0, 30.0, 8.0, -5.0, 150.0);
    send(tool, osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    ASSERT_EQ(tool.pickState(), BuildingSelected);
    send(tool, osgGA::GUIEventAdapter::KEYDOWN, 'C');
    EXPECT_EQ(tool.pickState(), BuildingSelected);
    EXPECT_EQ(tips.last(), "该建筑物无户型信息拉取失败，请右键取消重新选择建筑物");
    EXPECT_EQ(tool.toolGroup()->getNumChildren(), 1u);
}
