// The scene object tools on a viewer without a window: labels stored in
// and opened from the run's MariaDB (read back with the mariadb client),
// the texts of labels and model records, the water's texture coordinates
// against python3 and cs2cs, batch models placed from a model file over a
// DEM, the single model and its adjustment, and the flattening layer type
// registered by the loaded plug-in.
#include "CAddModel.h"
#include "CAddSimpleModel.h"
#include "COpenLabel.h"
#include "CreateLabel.h"
#include "CWaterPolygon.h"
#include "CreateLabelDialog.h"
#include "GetVerVistor.h"
#include "LabelNode.h"
#include "SceneObjectText.h"

#include "earthfixtures.h"
#include "localmariadb.h"
#include "screenboxes.h"
#include "screenfiles.h"
#include "testsupport.h"

#include <earth/Layer.h>
#include <earth/LayerPlugin.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/ModelLayer.h>
#include <earth/ModelNode.h>
#include <earth/PlaceNode.h>
#include <earth/SpatialReference.h>
#include <earth/TerrainEngineNode.h>
#include <engine/DataTreePanel.h>
#include <engine/IEngineContext.h>
#include <engine/MessageCenter.h>
#include <globe/CXViewer.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QProcess>
#include <QSqlError>
#include <QTreeWidget>

#include <osg/Geometry>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osgDB/WriteFile>
#include <osgViewer/View>
#include <osg/GraphicsContext>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <earth/VirtualProgram.h>

#include <sstream>

using namespace sketchpad;

namespace {

// The pointer is taken during static initialisation, before main runs. Whether the server is up is
// asked later, in useDatabase, which reports why() when it is not.
LocalMariaDb* const g_db = LocalMariaDb::environment();

// Each test gets its own fixture object: SetUp makes a fresh folder, engine context and viewer,
// and the tests that need the label table call useDatabase themselves. The tests create their
// tools with plain new and leave them to the clean-up in TearDown.
class Objects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = suitetest::freshDir("objects");
        // The current directory belongs to the whole process. Relative names such as
        // icon/mark.png, which the label rows store, are looked up from here.
        ASSERT_TRUE(QDir::setCurrent(home));
        QDir().mkpath("icon");
        QImage icon(8, 8, QImage::Format_RGB32);
        icon.fill(Qt::red);
        // The icon has to be a real file, because PlaceLabel refuses a label whose icon is
        // missing. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_TRUE(icon.save("icon/mark.png"));
        ASSERT_TRUE(e3d::IEngineContext::InitContext());
        viewer = new CXViewer(nullptr);
        viewer->InitSceneGraph();
        // An empty map is enough for most of the tools. The tests that need terrain replace this
        // map node with one that holds a DEM layer.
        viewer->m_mapNode = new earth::MapNode(new earth::Map());
    }
    void TearDown() override
    {
        // The commands go while the viewer still exists, so whatever they do on destruction still
        // finds the scene they worked on.
        e3d::MessageCenter::DestroyAllCommands();
        viewer = nullptr;
        // A default QSqlDatabase is not valid, so a test that did not call useDatabase sends no
        // SQL here.
        if (db.isValid()) {
            db.close();
            // QSqlDatabase objects are handles on a shared connection. The member lets go of its
            // handle first, because Qt expects none to be in use when removeDatabase is called.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            sql("DROP DATABASE IF EXISTS " + name, QString());
        }
    }
    // The test's own database with the label table, shared through the context.
    void useDatabase()
    {
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        name = LocalMariaDb::databaseFor();
        // Dropping first clears what an earlier run may have left under the same name. The empty
        // QString means no default database, since the one named here does not exist yet. The
        // utf8mb4 set is needed for Chinese text such as the group name A'组.
        sql("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name + " CHARACTER SET utf8mb4", QString());
        QFile f(suitetest::sourceDir() + "/scripts/schema/labels.sql");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The table comes from the project's own schema script, so a changed column there shows up
        // in these tests. With no second argument the script runs inside the database just
        // created.
        sql(QString::fromUtf8(f.readAll()));
        // The database name doubles as the Qt connection name, which is what TearDown passes to
        // removeDatabase.
        db = QSqlDatabase::addDatabase("QMYSQL", name);
        db.setHostName(g_db->host());
        db.setPort(g_db->port());
        db.setDatabaseName(name);
        db.setUserName(g_db->adminUser());
        db.setPassword(g_db->adminPassword());
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        e3d::IEngineContext::Instance()->SetDatabase(db);
    }
    // Runs statements through the server's client and returns one string per row, with the columns
    // separated by tabs. The default "-" stands for the test's own database, which leaves the
    // empty string free to mean no database at all. An error is recorded as a failure, but the
    // test goes on.
    QStringList sql(const QString& statements, const QString& database = QStringLiteral("-"))
    {
        bool ok = false;
        QString error;
        const QStringList rows = g_db->query(statements, &ok, &error, database == "-" ? name : database);
        EXPECT_TRUE(ok) << error.toStdString();
        return rows;
    }
    // The labels named `label` anywhere under the annotation group.
    int shown(const QString& label)
    {
        int n = 0;
        osg::Group* labels = viewer->getBiaoZhu();
        // A std::function is used because the lambda calls itself. The PlaceNode check comes
        // before the group check, so a label is counted once and its own children are not
        // searched; other groups, such as a named label group, are walked to any depth.
        std::function<void(osg::Group*)> walk = [&](osg::Group* g) {
            for (unsigned i = 0; i < g->getNumChildren(); ++i) {
                osg::Node* c = g->getChild(i);
                if (dynamic_cast<earth::Annotation::PlaceNode*>(c))
                    n += c->getName() == label.toStdString();
                else if (c->asGroup())
                    walk(c->asGroup());
            }
        };
        walk(labels);
        return n;
    }

    // The name stays empty until useDatabase fills it. From then on it serves as database name and
    // connection name.
    QString home, name;
    QSqlDatabase db;
    osg::ref_ptr<CXViewer> viewer;
    // The boxes shown, read and answered "确定" on the screen.
    screenboxes::Clicker clicker;
    // The texts gathered since the last clicker.clear(). A test that expects exactly one new box
    // clears the list first.
    QStringList boxes() const { return clicker.texts(); }
};

// A small box written as a model file.
QString writeModel(const QString& path)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    // The box is 10 high and centred at z = 5, so it reaches from 5 - 10/2 = 0 up to 10 and stands
    // on its origin. A model placed at ground height therefore rests on the ground.
    geode->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 5), 2.0f, 2.0f, 10.0f)));
    EXPECT_TRUE(osgDB::writeNodeFile(*geode, path.toStdString()));
    return path;
}

// Runs a program to its end with the given input and returns its standard output. A timeout of 30
// seconds or an exit code other than 0 fails the test, with the program's error text in the
// message for the latter.
QString run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    // Closing the channel gives the child its end of input. The programs used here read standard
    // input until then and would otherwise wait until the timeout.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(LabelText, ColoursAndPositionsReadBackAndMalformedRowsAreRefused)
{
    EXPECT_EQ(labelColourText(osg::Vec4f(255, 0, 0, 255)), "255,0,0,255");
    EXPECT_EQ(labelColourText(osg::Vec4f(128, 64, 0, 255)), "128,64,0,255");
    // positions keep every digit of the click
    for (const osg::Vec3d& p : {osg::Vec3d(116.39724123456789, 39.907512345678, 52.38121), osg::Vec3d(-0.1, 1e-7, -3.5),
                                osg::Vec3d(1234567.891, 0, 1e6)}) {
        osg::Vec3d back;
        ASSERT_TRUE(parseLabelPosition(labelPositionText(p), back)) << labelPositionText(p).toStdString();
        // The comparison is exact, not within a tolerance: the text must carry enough digits to
        // give back the same double. The value 1e-7 would be lost with six decimals.
        EXPECT_EQ(back, p) << labelPositionText(p).toStdString();
    }
    // Three fields are too few, while a fifth is tolerated. One fraction or one letter is enough
    // to refuse the whole text.
    struct Case
    {
        const char* text;
        bool ok;
    } colours[] = {{"255,0,0,255", true}, {"255,0,0", false}, {"127.5,0,0,255", false}, {"a,b,c,d", false},
                   {"", false}, {"1,2,3,4,5", true}};
    for (const Case& c : colours) {
        osg::Vec4f out(9, 9, 9, 9);
        EXPECT_EQ(parseLabelColour(c.text, out), c.ok) << c.text;
    }
    osg::Vec4f red;
    ASSERT_TRUE(parseLabelColour("255,0,0,255", red));
    // The two directions use different scales. Writing takes components from 0 to 255 as they are,
    // while reading gives them from 0 to 1, so 255,0,0,255 comes back as (1, 0, 0, 1).
    EXPECT_EQ(red, osg::Vec4f(1, 0, 0, 1));
    osg::Vec3d p;
    // A position needs its height as well: two fields are refused, and so is a field that is not a
    // number.
    EXPECT_FALSE(parseLabelPosition("116.391,39.9075", p));
    EXPECT_FALSE(parseLabelPosition("116.391,x,1", p));
}

TEST(ModelText, CountersRecordsAndFolders)
{
    // the largest number counts, not the last item
    EXPECT_EQ(largestCounter({"多模型_7", "多模型_3"}, "多模型_", 0), 7);
    EXPECT_EQ(largestCounter({"多模型_3", "多模型_7"}, "多模型_", 0), 7);
    // "多模型_1" contains "模型_1", so searching for the shorter prefix alone would also hit batch
    // models. The fourth argument excludes them, which leaves 1 and 3, and 3 is the result.
    EXPECT_EQ(largestCounter({"模型_1", "多模型_1", "模型_3"}, "模型_", 0, "多模型"), 3);
    // With its one item excluded, the list offers no number and the starting value 5 is returned.
    EXPECT_EQ(largestCounter({"多模型_9"}, "模型_", 5, "多模型"), 5);
    // A text without a readable number after the prefix counts for nothing, so the starting value
    // 2 stands.
    EXPECT_EQ(largestCounter({"模型_x", "模型"}, "模型_", 2, "多模型"), 2);
    // The fields are separated by #, the points by @ and the coordinates of a point by *. Numbers
    // carry 17 significant digits, which is why 39.9087 appears as 39.908700000000003; that many
    // digits restore the same double.
    EXPECT_EQ(batchModelRecord(1, "./model/tree.ive", {{116.39724, 39.9087, 45.2}, {117, 39.9091, 44.8}}, 1, 1, 3000, 4),
              "addmodels_1#./model/tree.ive#116.39724*39.908700000000003*45.200000000000003@117*39.909100000000002*"
              "44.799999999999997@#1#1#3000#4");
    // Unlike the batch record, this one writes longitude and latitude with eight fixed decimals
    // and leaves the height short.
    EXPECT_EQ(simpleModelDescriptor(1, "./model/tree.ive", {116.39128, 39.90712, 52.3}, {0, 0, 0}, {1, 1, 1}),
              "simplemodel_1#./model/tree.ive#116.39128000*39.90712000*52.3#0*0*0#1*1*1");
    EXPECT_EQ(folderOfFile("/data/models/house.osgb"), "/data/models");
    // Folder and file share a name here, so cutting the file name out of the path by searching for
    // its text would damage the folder too.
    EXPECT_EQ(folderOfFile("/tree/tree"), "/tree");
    EXPECT_EQ(folderOfFile(""), "");
}

TEST_F(Objects, LabelIsStoredWithBoundValuesAndOpenedOnce)
{
    useDatabase();
    CreateLabel* tool = new CreateLabel;
    // The literal holds one backslash. An apostrophe ends an SQL string and a backslash starts an
    // escape in MySQL's default mode, so the name survives only if the tool keeps values apart
    // from the statement text.
    const QString tricky = "O'Brien \\ 508";
    // a position with more digits than six
    const osg::Vec3d at(116.39724123456789, 39.90751234567, 52.38121);
    tool->arm(LabelChoice{tricky, "A'组", "icon/mark.png", 24.0f, osg::Vec4f(255, 0, 0, 255)}, db);
    ASSERT_TRUE(tool->placing());
    ASSERT_TRUE(tool->PlaceLabel(at)) << boxes().join('\n').toStdString();
    // A stored label ends the waiting. The missing icon further down is the opposite case, where
    // the tool stays armed.
    EXPECT_FALSE(tool->placing());
    // The row is read back by the separate client, so the check does not depend on the connection
    // the tool wrote through.
    const QStringList rows = sql("select name,size,color,pos,iconname,groupname from labelpoints");
    ASSERT_EQ(rows.size(), 1);
    const QStringList cols = rows[0].split('\t');
    ASSERT_EQ(cols.size(), 6) << rows[0].toStdString();
    // the client escapes a backslash in its tab-separated output
    EXPECT_EQ(cols[0], "O'Brien \\\\ 508");
    EXPECT_EQ(cols[1], "24");
    EXPECT_EQ(cols[2], "255,0,0,255");
    osg::Vec3d back;
    ASSERT_TRUE(parseLabelPosition(cols[3], back)) << cols[3].toStdString();
    EXPECT_EQ(back, at);
    EXPECT_EQ(cols[4], "icon/mark.png");
    EXPECT_EQ(cols[5], "A'组");
    EXPECT_EQ(shown(tricky), 1);

    // a missing icon stores nothing and keeps waiting for a click
    tool->arm(LabelChoice{"no icon", "", "icon/none.png", 20.0f, osg::Vec4f(0, 0, 0, 255)}, db);
    EXPECT_FALSE(tool->PlaceLabel(at));
    EXPECT_TRUE(tool->placing());

    // opening twice shows each label once; rows that do not read are left out
    sql("insert into labelpoints values ('bad colour', 20, '255,0', '116,39,0', 'icon/mark.png', ''),"
        " ('bad pos', 20, '0,0,0,255', '116,x,0', 'icon/mark.png', ''),"
        " ('508', 20, '0,0,255,255', '116.4,39.9,10', 'icon/mark.png', '')");
    auto* opener = new COpenLabel;
    // Four rows are in the table now, and two of them do not read: '255,0' has too few fields and
    // '116,x,0' has a letter. The result counts the readable rows, not the new nodes, so the
    // second call gives 2 again.
    EXPECT_EQ(opener->LoadLabels(), 2);
    EXPECT_EQ(opener->LoadLabels(), 2);
    // The label was already in the scene from PlaceLabel, and two loads followed, yet one node is
    // left.
    EXPECT_EQ(shown(tricky), 1);
    EXPECT_EQ(shown("508"), 1);
    EXPECT_EQ(shown("bad colour"), 0);
    EXPECT_EQ(shown("bad pos"), 0);
    // the grouped label stays in its one group
    int groups = 0;
    // This looks at the direct children alone, where the group named after the label's groupname
    // sits. Loading must reuse that group, not add a second with the same name.
    for (unsigned i = 0; i < viewer->getBiaoZhu()->getNumChildren(); ++i)
        groups += viewer->getBiaoZhu()->getChild(i)->getName() == "A'组";
    EXPECT_EQ(groups, 1);
}

TEST_F(Objects, WaterTextureCoordinatesEqualCs2csAndPython)
{
    // Corners in zone 50's grid (SW, SE, NE, NW) and a free quadrilateral,
    // taken to longitude and latitude by cs2cs.
    const QString corners = "400000 4400000\n401500 4400000\n401500 4401200\n400000 4401200\n";
    // Twelve decimals of a degree are far finer than a millimetre on the ground, so the round trip
    // through text adds nothing that the 1e-6 tolerance would notice.
    const QString lonlat = run("cs2cs", {"-f", "%.12f", "+proj=utm", "+zone=50", "+datum=WGS84", "+to", "+proj=longlat",
                                         "+datum=WGS84"},
                               corners.toUtf8());
    std::vector<osg::Vec3d> rect;
    std::istringstream in(lonlat.toStdString());
    for (double lon, lat, h; in >> lon >> lat >> h;)
        rect.emplace_back(lon, lat, 30.0);
    ASSERT_EQ(rect.size(), 4u);
    // The corners have different heights, while the script below is given longitude and latitude
    // alone. Agreement therefore also shows that height does not shift the texture.
    const std::vector<osg::Vec3d> quad{{116.30, 39.90, 10}, {116.33, 39.905, 50}, {116.325, 39.93, 0}, {116.29, 39.92, 5}};
    // The script projects each point to its UTM zone and scales it into the bounding box of all
    // points. For longitude 116.3 the zone is (116.3 + 180) // 6 + 1 = 49 + 1 = 50. An easting 300
    // m from the west edge of a 1500 m wide box gives u = 0.2.
    const char* code = "import sys,subprocess\n"
                       "pts=[tuple(map(float,l.split())) for l in sys.stdin.read().strip().splitlines()]\n"
                       "utm=[]\n"
                       "for lon,lat in pts:\n"
                       "  z=int((lon+180)//6)+1\n"
                       "  o=subprocess.run(['cs2cs','-f','%.6f','+proj=longlat','+datum=WGS84','+to','+proj=utm',"
                       "'+zone=%d'%z,'+datum=WGS84'],input='%.12f %.12f\\n'%(lon,lat),capture_output=True,text=True)"
                       ".stdout.split()\n"
                       "  utm.append((float(o[0]),float(o[1])))\n"
                       "e=[u[0] for u in utm]; n=[u[1] for u in utm]\n"
                       "for x,y in utm: print('%.9f %.9f'%((x-min(e))/(max(e)-min(e)),(y-min(n))/(max(n)-min(n))))\n";
    const earth::SpatialReference* wgs = earth::SpatialReference::get("wgs84");
    for (const std::vector<osg::Vec3d>* points : std::vector<const std::vector<osg::Vec3d>*>{&rect, &quad}) {
        QString input;
        for (const osg::Vec3d& p : *points)
            input += QString::asprintf("%.12f %.12f\n", p.x(), p.y());
        std::istringstream want(run("/usr/bin/python3", {"-c", code}, input.toUtf8()).toStdString());
        // the surface as the water tool builds it, visited as it visits it
        osg::ref_ptr<osg::MatrixTransform> surface = CWaterPolygon::buildSurface(*points);
        ASSERT_TRUE(surface.valid());
        osg::Geometry* g = surface->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
        osg::Vec3d origin;
        wgs->transformToWorld(points->front(), origin);
        // The vertices are kept as offsets from the first point because they are 32-bit floats.
        // Earth-centred coordinates run to millions of metres, where neighbouring floats lie up to
        // 0.5 m apart; on a 1500 m edge that would be an error of about 3e-4, far above the
        // tolerance.
        osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
        for (const osg::Vec3d& p : *points) {
            osg::Vec3d w;
            wgs->transformToWorld(p, w);
            vertices->push_back(osg::Vec3(w - origin));
        }
        osg::ref_ptr<osg::Geometry> plain = new osg::Geometry;
        plain->setVertexArray(vertices.get());
        GetVerVistor visitor(wgs);
        // The origin has to be set before accept, since the geometry holds offsets and the visitor
        // needs the full position to project it.
        visitor.origin = origin;
        plain->accept(visitor);
        // The size is settled first, because the loop below indexes the array without a check.
        ASSERT_EQ(visitor.coordinates->size(), points->size());
        for (size_t i = 0; i < points->size(); ++i) {
            double u, v;
            ASSERT_TRUE(want >> u >> v);
            EXPECT_NEAR((*visitor.coordinates)[i].x(), u, 1e-6) << i;
            EXPECT_NEAR((*visitor.coordinates)[i].y(), v, 1e-6) << i;
        }
        EXPECT_TRUE(g->getTexCoordArray(0) != nullptr);
        if (points == &rect) {
            // This rectangle runs along the grid axes, so its corners are the corners of its
            // bounding box and the coordinates are exactly 0 or 1. The free quadrilateral has no
            // such simple answer and rests on the script.
            const osg::Vec2 unit[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR((*visitor.coordinates)[i].x(), unit[i].x(), 1e-6);
                EXPECT_NEAR((*visitor.coordinates)[i].y(), unit[i].y(), 1e-6);
            }
        }
    }
    // a double-precision geometry gives nothing; two points build no surface
    osg::ref_ptr<osg::Geometry> doubles = new osg::Geometry;
    doubles->setVertexArray(new osg::Vec3dArray(3));
    GetVerVistor none(wgs);
    doubles->accept(none);
    EXPECT_EQ(none.coordinates->size(), 0u);
    // Two points enclose no area, and the result is a null pointer, not an empty node.
    EXPECT_FALSE(CWaterPolygon::buildSurface({quad[0], quad[1]}).valid());
}

TEST_F(Objects, WaterNeedsThreeVertices)
{
    auto* tool = new CWaterPolygon;
    tool->Active();
    tool->OnMessage("waterpoly");
    osg::Group* group = tool->drawGroup();
    // The group is asked for after Active and the "waterpoly" message, and everything below counts
    // inside it.
    ASSERT_TRUE(group);
    EXPECT_EQ(group->getName(), "MEASURE");
    tool->AddPoint({116.30, 39.90, 0});
    tool->AddPoint({116.31, 39.90, 0});
    tool->FinishDraw();
    // Counts the MatrixTransform children, the type buildSurface returns, so other drawing aids in
    // the group are left out of the number.
    auto surfaces = [&] {
        int n = 0;
        for (unsigned i = 0; i < group->getNumChildren(); ++i)
            n += dynamic_cast<osg::MatrixTransform*>(group->getChild(i)) != nullptr;
        return n;
    };
    EXPECT_EQ(surfaces(), 0);
    for (const osg::Vec3d& p : {osg::Vec3d(116.30, 39.90, 0), osg::Vec3d(116.31, 39.90, 0), osg::Vec3d(116.31, 39.91, 0)})
        tool->AddPoint(p);
    // The same tool draws again without being activated anew, so the refused two-point drawing
    // must not block the next one.
    tool->FinishDraw();
    EXPECT_EQ(surfaces(), 1);
}

TEST_F(Objects, BatchModelsFromAFileStandOnTheDemInsideTheArea)
{
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<earth::Map> map = new earth::Map();
    map->addLayer(new earth::ElevationLayer("dem", earthtest::source("gdal", "dem.tif")));
    viewer->m_mapNode = new earth::MapNode(map.get());
    earth::MapNode* mapNode = viewer->m_mapNode.get();
    // The terrain is paged in before any model is placed, because the heights are compared with
    // what the terrain engine returns for the same spot.
    earthtest::pageIn(mapNode, 110.0, 30.0, 7);
    const QString model = writeModel(home + "/box.osgt");

    auto* tool = new CAddModel;
    tool->Active();
    tool->OnMessage("addmodel");
    // Sets the dialog's fields directly, clicks the four corners of a square 0.01 degrees wide and
    // finishes the drawing. It is used for the good model file and for the missing one.
    auto place = [&](const QString& path) {
        tool->dialog()->pathModel = path;
        tool->dialog()->geomeWay = 4;
        tool->dialog()->placeWay = 2;
        tool->dialog()->density = 100;
        for (const osg::Vec3d& p : {osg::Vec3d(110.0, 30.0, 0), osg::Vec3d(110.01, 30.0, 0), osg::Vec3d(110.01, 30.01, 0),
                                    osg::Vec3d(110.0, 30.01, 0)})
            tool->AddPoint(p);
        tool->FinishDraw();
    };
    std::vector<size_t> counts;
    for (int run = 0; run < 2; ++run) {
        place(model);
        earth::ModelLayer* layer = tool->lastLayer();
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->getName(), "addmodels_" + std::to_string(run + 1));
        // The layer's node is asked for once the updates have settled. If there is still none, the
        // layer's status message says why.
        earthtest::updateUntilIdle(mapNode);
        osg::Group* node = layer->getNode(mapNode) ? layer->getNode(mapNode)->asGroup() : nullptr;
        ASSERT_TRUE(node) << layer->getStatus().message();
        counts.push_back(node->getNumChildren());
        for (unsigned i = 0; i < node->getNumChildren(); ++i) {
            auto* instance = dynamic_cast<earth::Annotation::ModelNode*>(node->getChild(i));
            ASSERT_TRUE(instance);
            osg::Vec3d world, geo;
            ASSERT_TRUE(instance->getWorldPosition(world));
            mapNode->getMapSRS()->transformFromWorld(world, geo);
            // The slack of 1e-9 degrees is about 0.1 mm on the ground. It absorbs the rounding of
            // the trip to world coordinates and back without letting a model stand outside the
            // area.
            EXPECT_GE(geo.x(), 110.0 - 1e-9);
            EXPECT_LE(geo.x(), 110.01 + 1e-9);
            EXPECT_GE(geo.y(), 30.0 - 1e-9);
            EXPECT_LE(geo.y(), 30.01 + 1e-9);
            double ground = 0;
            ASSERT_TRUE(mapNode->getTerrainEngine()->getHeight(geo.x(), geo.y(), ground));
            EXPECT_NEAR(geo.z(), ground, 0.1);
        }
        // the record went to the engine context under "Models"
        const auto& models = e3d::IEngineContext::Instance()->GetLoadedData()->at(7);
        ASSERT_FALSE(models.empty());
        EXPECT_TRUE(models.back().startsWith("addmodels_" + QString::number(run + 1) + "#" + model + "#110*30*0@"))
            << models.back().toStdString();
        // The tail holds placeWay 2, then a 1 that place() does not set, then density 100 and
        // geomeWay 4.
        EXPECT_TRUE(models.back().endsWith("#2#1#100#4")) << models.back().toStdString();
    }
    // seed 1: the same count each time (about 1.07 km2 at 100 per km2)
    EXPECT_EQ(counts[0], counts[1]);
    // At 30° N the square is about 0.96 km by 1.11 km, or 1.07 km2, which at 100 per km2 gives
    // about 107 models. The bounds leave a little room around that.
    EXPECT_GE(counts[0], 100u);
    EXPECT_LE(counts[0], 110u);

    // a missing model places nothing and says so
    const unsigned layers = unsigned(mapNode->getMap()->getNumLayers());
    clicker.clear();
    // Kept for comparison: after the failed placement the last layer, the counter and the number
    // of layers must be what they were, so no number is used up.
    earth::ModelLayer* last = tool->lastLayer();
    place(home + "/none.osgt");
    EXPECT_EQ(tool->lastLayer(), last);
    EXPECT_EQ(tool->counter(), 2);
    EXPECT_EQ(unsigned(mapNode->getMap()->getNumLayers()), layers);
    ASSERT_TRUE(clicker.waitFor(1)); // the box does not wait for its answer
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].contains("none.osgt")) << boxes()[0].toStdString();
}

TEST_F(Objects, SingleModelIsPlacedAndAdjustedInPlace)
{
    const QString model = writeModel(home + "/box.osgt");
    auto* tool = new CAddSimpleModel;
    tool->Active();
    // no model chosen: nothing
    EXPECT_FALSE(tool->AddPoint({116.39, 39.9, 50}));
    tool->dialog()->pathModel = model;
    ASSERT_TRUE(tool->AddPoint({116.39, 39.9, 50}));
    osg::Group* models = viewer->getSimpleModel();
    ASSERT_EQ(models->getNumChildren(), 1u);
    // Holding a reference keeps the first node alive after it is replaced. Without it the new node
    // could be allocated at the same address, and the comparison of pointers below would mean
    // nothing.
    osg::ref_ptr<osg::Node> first = models->getChild(0);
    EXPECT_EQ(first->getName(), "simplemodel_1");
    // heading 90: the node is replaced, same name, same count
    tool->dialog()->doubleSpinBoxXOrient->setValue(90);
    EXPECT_EQ(tool->dialog()->xOrient, 90.0f);
    // The message is what swaps the node. The new one takes the old one's place and name, so an
    // adjustment does not use up a number.
    tool->OnMessage("adjustModel");
    ASSERT_EQ(models->getNumChildren(), 1u);
    EXPECT_NE(models->getChild(0), first.get());
    EXPECT_EQ(models->getChild(0)->getName(), "simplemodel_1");
    auto* node = dynamic_cast<earth::Annotation::ModelNode*>(models->getChild(0));
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->getModel());
    // a model that does not read places nothing and says so
    tool->dialog()->pathModel = home + "/none.osgt";
    clicker.clear();
    EXPECT_FALSE(tool->AddPoint({116.4, 39.9, 50}));
    EXPECT_EQ(models->getNumChildren(), 1u);
    ASSERT_TRUE(clicker.waitFor(1)); // the box does not wait for its answer
    ASSERT_EQ(boxes().size(), 1);
    // The failed placement leaves the count at 1, so the next good model would follow on without a
    // gap.
    EXPECT_EQ(tool->count(), 1);
}

TEST(Flattening, TheLoadedPluginRegistersTheLayerType)
{
    earth::Config conf;
    // Before the library is loaded the type is unknown. This first check is what ties the later
    // success to the plug-in.
    EXPECT_EQ(earth::createLayer("flattened_elevation", conf), nullptr);
    QLibrary plugin(qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/plugins/libSketchpad.so");
    ASSERT_TRUE(plugin.load()) << plugin.errorString().toStdString();
    osg::ref_ptr<earth::Layer> layer = earth::createLayer("flattened_elevation", conf);
    EXPECT_TRUE(layer.valid());
    // The layer must go before the library does: its destructor and virtual functions live in the
    // plug-in's code, and releasing it after the unload would call into memory that is no longer
    // mapped.
    layer = nullptr;
    ASSERT_TRUE(plugin.unload());
    // Unloading takes the registration away again, so no factory is left pointing into the removed
    // library.
    EXPECT_EQ(earth::createLayer("flattened_elevation", conf), nullptr);
}

TEST_F(Objects, OnlyAPressAndItsReleaseMakeAClick)
{
    useDatabase();
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<earth::Map> map = new earth::Map();
    map->addLayer(new earth::ElevationLayer("dem", earthtest::source("gdal", "dem.tif")));
    viewer->m_mapNode = new earth::MapNode(map.get());
    earth::MapNode* mapNode = viewer->m_mapNode.get();
    earthtest::pageIn(mapNode, 110.0, 30.0, 7);
    // a view 20 km above 110° E, 30° N, looking down
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    view->setSceneData(mapNode);
    view->getCamera()->setViewport(0, 0, 400, 300);
    view->getEventQueue()->getCurrentEventState()->setInputRange(0, 0, 400, 300);
    // The ground is 20 km away, well between the near plane at 10 m and the far plane at 10,000
    // km.
    view->getCamera()->setProjectionMatrixAsPerspective(30.0, 400.0 / 300.0, 10.0, 1e7);
    const earth::SpatialReference* wgs = mapNode->getMapSRS();
    osg::Vec3d eye, centre;
    wgs->transformToWorld(osg::Vec3d(110.0, 30.0, 20000.0), eye);
    wgs->transformToWorld(osg::Vec3d(110.0, 30.0, 0.0), centre);
    // The up vector is the earth's axis, which puts north at the top. It works here because the
    // line of sight at 30° N is not parallel to it, as it would be over a pole.
    view->getCamera()->setViewMatrixAsLookAt(eye, centre, osg::Vec3d(0, 0, 1));
    // Builds a left-button event by hand. Its input range equals the viewport, so event
    // coordinates are pixels and (200, 150) is the centre of the view, over 110° E, 30° N.
    auto event = [](osgGA::GUIEventAdapter::EventType type, float x, float y) {
        osg::ref_ptr<osgGA::GUIEventAdapter> e = new osgGA::GUIEventAdapter;
        e->setEventType(type);
        e->setButton(osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
        e->setInputRange(0, 0, 400, 300);
        e->setX(x);
        e->setY(y);
        return e;
    };
    auto* tool = new CreateLabel;
    tool->arm(LabelChoice{"click", "", "icon/mark.png", 20.0f, osg::Vec4f(255, 0, 0, 255)}, db);
    // a release with no press before it is no click (even at the window origin)
    tool->handle(*event(osgGA::GUIEventAdapter::RELEASE, 1, 2), *view);
    EXPECT_TRUE(tool->placing());
    EXPECT_EQ(shown("click"), 0);
    // a press and its release 3 pixels away are one
    tool->handle(*event(osgGA::GUIEventAdapter::PUSH, 200, 150), *view);
    tool->handle(*event(osgGA::GUIEventAdapter::RELEASE, 203, 147), *view);
    EXPECT_FALSE(tool->placing()) << boxes().join('\n').toStdString();
    EXPECT_EQ(shown("click"), 1);
    const QStringList rows = sql("select color, pos from labelpoints where name = 'click'");
    ASSERT_EQ(rows.size(), 1);
    // One pixel covers about 36 m of ground (2 x 20 km x tan 15° / 300). Three pixels to the right
    // are some 107 m, or 0.001 degrees of longitude, so the text begins with 110.0 even if the
    // release point is the one used.
    EXPECT_TRUE(rows[0].startsWith("255,0,0,255\t110.0")) << rows[0].toStdString();
}

TEST_F(Objects, ModelDialogsKeepTheirChoicesAndRememberFoldersWhole)
{
    // Model files where a user keeps them, one in a folder with a blank and
    // a dot in its name; the choosers answered on the screen.
    const QString trees = home + "/tree models/v1.2";
    const QString houses = home + "/data/models";
    for (const QString& file : {trees + "/tree.osgb", houses + "/house.osgb"}) {
        QDir().mkpath(QFileInfo(file).path());
        osg::ref_ptr<osg::Geode> model = new osg::Geode;
        model->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 5)));
        ASSERT_TRUE(osgDB::writeNodeFile(*model, file.toStdString())) << file.toStdString();
    }
    // The chooser helper exists before the dialogs are used, and each answer is given before the
    // click that opens the file window.
    screenfiles::Chooser files;
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    addModelDlg batch;
    EXPECT_EQ(batch.pathModel, "");
    EXPECT_EQ(batch.geomeWay, 2);
    EXPECT_EQ(batch.placeWay, 1);
    EXPECT_EQ(batch.density, 3000.0f);
    EXPECT_EQ(batch.scale, 1.0f);
    // The buttons are clicked, not set, so the dialog's own slots have to carry the choice into
    // geomeWay and placeWay.
    batch.radioRingButton->click();
    batch.radioRandomButton->click();
    EXPECT_EQ(batch.geomeWay, 3);
    EXPECT_EQ(batch.placeWay, 2);
    files.answer(trees + "/tree.osgb");
    batch.viewFileBtn->click();
    ASSERT_EQ(files.asked().size(), 1);
    EXPECT_EQ(files.asked()[0].title, "打开模型文件");
    EXPECT_EQ(files.asked()[0].filters, QStringList{"File(*.ive *.osg *.osgb *.obj *.fbx)"});
    EXPECT_FALSE(files.asked()[0].save);
    EXPECT_EQ(batch.pathModel, trees + "/tree.osgb");
    EXPECT_EQ(batch.lineEdit->text(), trees + "/tree.osgb");
    // The folder must come back whole. Cutting at the first dot or at the blank would lose part of
    // "tree models/v1.2".
    EXPECT_EQ(context->GetLastFolder(), trees);
    // cancelling keeps the model and the folder; the chooser opened there
    files.answer("");
    batch.viewFileBtn->click();
    ASSERT_EQ(files.asked().size(), 2);
    EXPECT_EQ(files.asked()[1].folder, trees);
    EXPECT_EQ(batch.pathModel, trees + "/tree.osgb");
    EXPECT_EQ(context->GetLastFolder(), trees);
    // Row 2 is the third entry, since rows count from 0. Choosing from the list returns its path
    // but leaves the line edit showing the file picked before.
    batch.listWidget->setCurrentRow(2);
    EXPECT_EQ(batch.setPathModel(batch.listWidget->currentItem()), "./model/tree2.osgb");
    EXPECT_EQ(batch.lineEdit->text(), trees + "/tree.osgb");

    addSimpleModelDlg single;
    int adjusts = 0;
    // The check runs inside the slot because setValue emits at once. By the time setValue returns
    // it would be too late to tell whether the value was stored before or after the signal.
    QObject::connect(&single, &addSimpleModelDlg::sendAdjust, [&] {
        ++adjusts;
        EXPECT_EQ(single.yOrient, 1.0f);  // stored before the signal
    });
    single.doubleSpinBoxYOrient->setValue(1);
    EXPECT_EQ(adjusts, 1);
    single.doubleSpinBoxXScale->setValue(0);
    // A scale of 0 would flatten the model to nothing, so the stored scale stays at 1.
    EXPECT_EQ(single.xScale, 1.0f);
    files.answer(houses + "/house.osgb");
    single.viewFileBtn->click();
    ASSERT_EQ(files.asked().size(), 3);
    // A different dialog opens in the folder the batch dialog left behind, because the last folder
    // is kept in the engine context and not in the dialog.
    EXPECT_EQ(files.asked()[2].folder, trees);
    EXPECT_EQ(single.pathModel, houses + "/house.osgb");
    EXPECT_EQ(single.lineEdit->text(), houses + "/house.osgb");
    EXPECT_EQ(context->GetLastFolder(), houses);
}

TEST_F(Objects, LabelDialogRefusesEmptyAndStoredNames)
{
    useDatabase();
    sql("insert into labelpoints values ('508', 20, '0,0,0,255', '116,39,0', 'icon/mark.png', '')");
    createLabelDialog dialog;
    // The slot is called directly on a dialog that is not shown. The name field is still empty at
    // this point.
    dialog.slotOk();
    EXPECT_FALSE(dialog.accepted);
    // value() gives an empty string when there is no such entry, so a box that did not appear
    // fails the comparison instead of reading past the list.
    EXPECT_EQ(boxes().value(0), "请输入标签名称！");
    dialog.labelName->setText("508");
    dialog.slotOk();
    EXPECT_FALSE(dialog.accepted);
    EXPECT_EQ(boxes().value(1), "该名称已存在，请重新命名");
    dialog.labelName->setText("509'\\");
    dialog.slotOk();
    EXPECT_TRUE(dialog.accepted);
    EXPECT_EQ(dialog.size, 20.0f);
    EXPECT_EQ(dialog.iconPath, "icon/mark.png");
    EXPECT_EQ(dialog.colour, osg::Vec4f(0, 0, 0, 255));
    // The accepted name added no third box.
    EXPECT_EQ(boxes().size(), 2);
}

TEST_F(Objects, WaterShaderCompilesAndLinks)
{
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->width = traits->height = 16;
    // A pbuffer is drawn off screen, so no window opens. Sixteen pixels a side are enough because
    // nothing is rendered.
    traits->pbuffer = true;
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    ASSERT_TRUE(gc.valid()) << "no pbuffer on this display";
    ASSERT_TRUE(gc->realize());
    // Compiling needs a current context on this thread, and the extension functions are looked up
    // from it in the lines below.
    ASSERT_TRUE(gc->makeCurrent());
    osg::State* state = gc->getState();
    state->initializeExtensionProcs();
    // the program of a built surface, composed as the scene composes it
    osg::ref_ptr<osg::MatrixTransform> surface =
        CWaterPolygon::buildSurface({{116.30, 39.90, 0}, {116.31, 39.90, 0}, {116.31, 39.91, 0}});
    ASSERT_TRUE(surface.valid());
    auto* vp = earth::VirtualProgram::get(surface->getChild(0)->getStateSet());
    ASSERT_TRUE(vp);
    std::vector<std::string> vertex, fragment;
    // The surface carries shader functions, not a whole program. compose() turns them into
    // complete vertex and fragment sources, which can then be handed to the driver.
    earth::VirtualProgram::compose({vp}, vertex, fragment);
    ASSERT_FALSE(vertex.empty());
    ASSERT_FALSE(fragment.empty());
    osg::ref_ptr<osg::Program> program = new osg::Program;
    for (const std::string& s : vertex)
        program->addShader(new osg::Shader(osg::Shader::VERTEX, s));
    for (const std::string& s : fragment)
        program->addShader(new osg::Shader(osg::Shader::FRAGMENT, s));
    program->compileGLObjects(*state);
    osg::Program::PerContextProgram* pcp = program->getPCP(*state);
    ASSERT_TRUE(pcp);
    std::string log;
    pcp->getInfoLog(log);
    EXPECT_TRUE(pcp->isLinked()) << log;
    // OpenGL gives -1 for a uniform that the linked program does not use. A location of 0 or more
    // shows that normalTex is really read in the shader, not merely declared.
    EXPECT_GE(pcp->getUniformLocation(osg::Uniform::getNameID("normalTex")), 0);
    gc->releaseContext();
    gc->close();
}

namespace {
// The host's data tree as the model tools see it: five top-level items,
// the fifth holding the models.
class FakeDataTree : public e3d::DataTreePanel
{
public:
    FakeDataTree()
    {
        for (int i = 0; i < 5; ++i)
            tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(i)}));
    }
    QTreeWidget* treeWidget() override { return &tree; }
    void hidePanel() override {}
    void showPanel() override {}
    // Index 4 is the fifth item, counted from 0. addChild takes ownership, so the items go with
    // the tree.
    void addItem(QTreeWidgetItem* item) override { tree.topLevelItem(4)->addChild(item); }
    QStringList models() const
    {
        QStringList out;
        for (int i = 0; i < tree.topLevelItem(4)->childCount(); ++i)
            out << tree.topLevelItem(4)->child(i)->text(0);
        return out;
    }
    // Held by value, so the tree lives as long as the panel, and the pointer from treeWidget()
    // must not outlast it.
    QTreeWidget tree;
};
} // namespace

TEST_F(Objects, ModelNumbersFollowTheLargestInTheDataTreeAndOutlinesLeaveWithTheTool)
{
    FakeDataTree tree;
    // The tree is set before the tools are activated, because they take their starting numbers
    // from it then.
    e3d::IEngineContext::Instance()->SetDataTree(static_cast<e3d::DataTreePanel*>(&tree));
    // The largest numbers come before smaller ones, and the two kinds are mixed. Taking the last
    // item would give 3 and 2, and confusing the kinds would give 9 for the single model; the
    // right answers are 7 and 9.
    for (const char* text : {"模型_7", "多模型_9", "模型_3", "多模型_2"})
        tree.addItem(new QTreeWidgetItem(QStringList{QString::fromUtf8(text)}));
    const QString model = writeModel(home + "/box.osgt");
    auto* single = new CAddSimpleModel;
    single->Active();
    EXPECT_EQ(single->count(), 7);
    single->dialog()->pathModel = model;
    ASSERT_TRUE(single->AddPoint({116.39, 39.9, 50}));
    EXPECT_EQ(viewer->getSimpleModel()->getChild(0)->getName(), "simplemodel_8");
    // The tool adds its item under the fifth entry as well, so the next start would find 8 as the
    // largest.
    EXPECT_EQ(tree.models().last(), "模型_8");
    single->Deactive();

    auto* batch = new CAddModel;
    batch->Active();
    EXPECT_EQ(batch->counter(), 9);
    batch->OnMessage("addmodel");
    // The reference keeps the first outlines alive after they leave the scene, so the later search
    // is made with a pointer that is still valid.
    osg::ref_ptr<osg::Group> outlines = batch->drawGroup();
    ASSERT_TRUE(outlines.valid());
    EXPECT_TRUE(viewer->getMapNode()->containsNode(outlines.get()));
    // leaving the tool and starting it again before the hub's texts arrive:
    // the first outlines go, the new ones stay
    batch->Deactive();
    batch->Active();
    // This text belongs to the first Deactive but arrives after the second Active. The removal
    // must therefore hit the outlines of the first run and spare the group made for the new one.
    batch->OnMessage("removeModelsGroup");
    batch->OnMessage("addmodel");
    EXPECT_FALSE(viewer->getMapNode()->containsNode(outlines.get()));
    EXPECT_TRUE(viewer->getMapNode()->containsNode(batch->drawGroup()));
    batch->Deactive();
    batch->OnMessage("removeModelsGroup");
    // The tree is a local of this test, while the tools live until TearDown. The context has to
    // forget the pointer before the tree goes out of scope.
    e3d::IEngineContext::Instance()->SetDataTree(nullptr);
}
