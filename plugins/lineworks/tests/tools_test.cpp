// The high-consequence area tools on a real project (the run's MariaDB, the
// inspection context's long-pipeline window) under a display: drawing with
// three clicks and a right release, storing, renaming and deleting (rows
// checked with the mariadb client), and the refusals: sky clicks, a store
// the window refuses. The globe is a bare map node; picks come from a list
// of points instead of the terrain. No box is answered here: the questions
// and refusals said in boxes, answered by clicks, are tested in globehost
// (lineworks_areas_e2e_test); a question asked here goes to the core's
// headless default, which agrees.
#include "Cedit_Polygon.h"
#include "Clonglinedrawpolygon.h"
#include "LineworksScene.h"
#include "PipelineCommands.h"

#include "localmariadb.h"
#include "screenboxes.h"
#include "testsupport.h"

#include <engine/SceneHubLink.h>
#include <globe/CXViewer.h>

#include <patrolcore/OsgDataSet.h>
#include <patrolcore/ParaSet.h>
#include <patrolcore/StationWindow.h>

#include <earth/FeatureNode.h>
#include <earth/MapNode.h>
#include <earth/ObjectIndex.h>
#include <earth/PlaceNode.h>

#include <gtest/gtest.h>

#include <osgViewer/View>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

#include <deque>

namespace {

LocalMariaDb* const g_db = LocalMariaDb::environment();

// The hub in the test's thread: pushed texts reach the tools at once.
class DirectHub : public e3d::ISceneHubLink
{
public:
    void Cmd(const std::string&) override {}
    void Push(const std::string& text) override
    {
        for (CXCommandHandler* h : handlers)
            h->OnMessage(text);
    }
    std::vector<CXCommandHandler*> handlers;
};

const osg::Vec3d kSky(Scenehub::kNoPick, Scenehub::kNoPick, Scenehub::kNoPick);

class Areas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_db->running()) << g_db->why().toStdString();
        db = LocalMariaDb::databaseFor();
        sql(QString("drop database if exists `%1`; create database `%1` character set utf8mb4;").arg(db), QString());
        IPTRLContext::InitPTRLContext();
        IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
        for (int t : {0, 1, 2})
            dm->CreateDataset(t);
        ds = lineworks::pipelineData();
        ASSERT_TRUE(ds->conncetMySql("127.0.0.1", g_db->adminUser().toStdString(), g_db->adminPassword().toStdString(),
                                     g_db->port()));
        ASSERT_TRUE(ds->connectdb(db.toStdString()));
        dir = suitetest::freshDir("areas");
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(dir);
        ASSERT_TRUE(ParaSet::Current()->SetDirpath((dir + "/project").toStdString()));
        Ko_BasicNode pipeline("西线");
        ASSERT_TRUE(ds->AddNode(pipeline, 1));
        Ko_BasicNode office("第一管理处");
        office.fid = int(ds->mysql->lastInsertID());
        ASSERT_TRUE(ds->AddNode(office, 2));
        station = lineworks::stationWindow();
        ASSERT_TRUE(station && station->OpenProj());
        hcaSet = itemOfType(KindHcaSet);
        ASSERT_NE(hcaSet, nullptr);
        station->selectStation(hcaSet, 0);

        viewer = new CXViewer(nullptr);
        viewer->m_mapNode = new earth::MapNode();
        m_oldLink = e3d::SceneHubLink::Install(&hub);
        hub.handlers = {&draw, &edit};
        lineworks::setPickFunction([this](osgViewer::View*, const osgGA::GUIEventAdapter&) {
            if (picks.empty())
                return kSky;
            const osg::Vec3d lla = picks.front();
            picks.pop_front();
            osg::Vec3d world;
            if (lla == kSky || !mapNode()->getMapSRS()->transformToWorld(lla, world))
                return kSky;
            return world;
        });
        view = new osgViewer::View;
    }

    void TearDown() override
    {
        lineworks::setPickFunction(nullptr);
        e3d::SceneHubLink::Install(m_oldLink);
        station->clear();
        QDir::setCurrent(m_oldDir);
        sql(QString("drop database if exists `%1`;").arg(db), QString());
    }

    QStringList sql(const QString& statement, const QString& in)
    {
        bool ok = false;
        QString error;
        const QStringList rows = g_db->query(statement, &ok, &error, in);
        EXPECT_TRUE(ok) << error.toStdString();
        return rows;
    }
    QStringList rows(const QString& statement) { return sql(statement, db); }

    QTreeWidgetItem* itemOfType(int type, const QString& text = QString())
    {
        for (QTreeWidgetItemIterator it(station->tree()); *it; ++it)
            if ((*it)->type() == type && (text.isEmpty() || (*it)->text(0) == text))
                return *it;
        return nullptr;
    }

    earth::MapNode* mapNode() { return viewer->m_mapNode.get(); }

    void event(osgGA::GUIEventAdapter::EventType type, int button = 0, int key = 0, float x = 100, float y = 100)
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
        ea->setEventType(type);
        ea->setButton(button);
        ea->setKey(key);
        ea->setX(x);
        ea->setY(y);
        draw.handle(*ea, *view);
        edit.handle(*ea, *view);
    }
    void leftClick(const osg::Vec3d& lla)
    {
        picks.push_back(lla);
        event(osgGA::GUIEventAdapter::PUSH, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
    }
    void rightRelease(const osg::Vec3d& lla)
    {
        picks.push_back(lla);
        event(osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON);
    }
    // Starts the drawing tool as a click on its button does (Deactive,
    // then Active) and draws the points, the pointer moving between them,
    // the last by the right release.
    void drawArea(const std::vector<osg::Vec3d>& points)
    {
        draw.Deactive();
        draw.Active();
        ASSERT_TRUE(draw.m_styleDlg && draw.m_drawOpen);
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            leftClick(points[i]);
            picks.push_back(points[i + 1]);
            event(osgGA::GUIEventAdapter::MOVE);
        }
        rightRelease(points.back());
        ASSERT_EQ(draw.m_drawState, 2);
    }
    void ok(const QString& name)
    {
        draw.m_styleDlg->lineEdittitle->setText(name);
        draw.m_styleDlg->pushButton_OK->click();
    }

    QString db, dir;
    PipelineDataSet* ds = nullptr;
    StationWindow* station = nullptr;
    QTreeWidgetItem* hcaSet = nullptr;
    osg::ref_ptr<CXViewer> viewer;
    osg::ref_ptr<osgViewer::View> view;
    DirectHub hub;
    std::deque<osg::Vec3d> picks;
    // Tools as Create makes them: they live as long as the handlers.
    osg::ref_ptr<Clonglinedrawpolygon> drawRef = new Clonglinedrawpolygon;
    osg::ref_ptr<Cedit_Polygon> editRef = new Cedit_Polygon;
    Clonglinedrawpolygon& draw = *drawRef;
    Cedit_Polygon& edit = *editRef;
    // The tools' boxes show on the screen; each is answered "确定" there.
    screenboxes::Clicker boxes;

private:
    QString m_oldDir;
    e3d::ISceneHubLink* m_oldLink = nullptr;
};

const std::vector<osg::Vec3d> kSquare = {{116.40, 39.90, 0}, {116.41, 39.90, 0}, {116.41, 39.91, 0}, {116.40, 39.91, 0}};

} // namespace

TEST_F(Areas, ThreeClicksAndARightReleaseStoreAnAreaThatIsRenamedAndDeleted)
{
    draw.Active();
    ASSERT_TRUE(draw.m_styleDlg);
    EXPECT_TRUE(mapNode()->containsNode(draw.m_areaGroup.get()));
    leftClick(kSquare[0]);
    leftClick(kSky);  // the sky gives no vertex
    picks.push_back(kSquare[2]);
    event(osgGA::GUIEventAdapter::MOVE);
    ASSERT_NE(draw.m_guideNode, nullptr);
    leftClick(kSquare[1]);
    leftClick(kSquare[2]);
    rightRelease(kSquare[3]);
    EXPECT_EQ(draw.m_drawState, 2);
    ok("测试区");

    // the row: four vertices in click order, not closed
    const QStringList row = rows("select polygon, m_level, fid from specialpolygon where name='测试区'");
    ASSERT_EQ(row.size(), 1);
    const QStringList numbers = row[0].split('\t')[0].split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(numbers.size(), 13) << row[0].toStdString();
    EXPECT_EQ(numbers[0], "4");
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(numbers[1 + 3 * i].toDouble(), kSquare[i].x(), 1e-9);
        EXPECT_NEAR(numbers[2 + 3 * i].toDouble(), kSquare[i].y(), 1e-9);
    }
    // the tree item, the scene group with polygon and label, the register
    QTreeWidgetItem* item = itemOfType(4, "测试区");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->parent(), hcaSet);
    osg::ref_ptr<osg::Group> group = draw.m_areaGroup;
    ASSERT_TRUE(mapNode()->containsNode(group.get()));
    ASSERT_EQ(group->getNumChildren(), 2u);
    EXPECT_EQ(group->getChild(0)->getName(), "ROIPolygon");
    EXPECT_EQ(group->getChild(1)->getName(), "ROIPolygon");
    OsgDataSet* scene = lineworks::sceneData();
    ASSERT_EQ(scene->getPipePolygons().count(group), 1u);
    EXPECT_EQ(scene->getPipePolygons()[group].name, "测试区");
    draw.Deactive();
    EXPECT_TRUE(mapNode()->containsNode(group.get()));

    // renaming reaches the row, the tree item, the register and the label
    edit.Active();
    edit.m_pickedGroup = group;
    edit.SLOTEditPolygon();
    ASSERT_TRUE(edit.m_dialog);
    EXPECT_EQ(edit.m_dialog->lineEdittitle->text(), "测试区");
    edit.m_dialog->lineEdittitle->setText("改名区");
    edit.m_dialog->pushButton_OK->click();
    EXPECT_EQ(rows("select name, polygon from specialpolygon").join('|'), "改名区\t" + row[0].split('\t')[0]);
    EXPECT_EQ(item->text(0), "改名区");
    EXPECT_EQ(scene->getPipePolygons()[group].name, "改名区");
    EXPECT_EQ(dynamic_cast<earth::Annotation::PlaceNode*>(group->getChild(1))->getText(), "改名区");

    // Delete over the area (agreed): row, item and group go
    const int id = int(earth::Registry::objectIndex()->getObjectID(group.get()));
    ASSERT_GT(id, 0);
    edit.m_pickCallback = new PickCallback_longline;
    edit.m_pickCallback->m_pickedId = id;
    event(osgGA::GUIEventAdapter::KEYDOWN, 0, osgGA::GUIEventAdapter::KEY_Delete);
    ASSERT_TRUE(suitetest::waitUntil([&] { return rows("select id from specialpolygon").isEmpty(); }));
    EXPECT_TRUE(rows("select id from specialpolygon").isEmpty());
    EXPECT_EQ(itemOfType(4), nullptr);
    EXPECT_FALSE(mapNode()->containsNode(group.get()));
    EXPECT_TRUE(scene->getPipePolygons().empty());
}

TEST_F(Areas, AStoreTheWindowRefusesLeavesNothingBehind)
{
    drawArea({kSquare[0], kSquare[1], kSquare[2]});
    ok("甲区");
    ASSERT_EQ(rows("select name from specialpolygon"), QStringList({"甲区"}));
    // the window refuses the store (no area set selected any more): the polygon goes
    drawArea(kSquare);
    station->selectStation(itemOfType(1), 0);
    osg::ref_ptr<osg::Group> refused = draw.m_areaGroup;
    ASSERT_TRUE(mapNode()->containsNode(refused.get()));
    ok("丙区");
    EXPECT_FALSE(mapNode()->containsNode(refused.get()));
    EXPECT_FALSE(draw.m_styleDlg->isVisible());
    EXPECT_EQ(rows("select name from specialpolygon"), QStringList({"甲区"}));
    // starting without an area set selected opens no drawing
    draw.Deactive();
    draw.Active();
    EXPECT_FALSE(draw.m_drawOpen);
    leftClick(kSquare[0]);
    EXPECT_TRUE(draw.m_points.empty());
}

TEST_F(Areas, ARightClickWithinThreePixelsOfTheHoverOpensTheMenu)
{
    QObject::disconnect(&edit, &Cedit_Polygon::signal_eidtPolygon, nullptr, nullptr);
    int menus = 0;
    QObject::connect(&edit, &Cedit_Polygon::signal_eidtPolygon, [&] { ++menus; });
    osg::ref_ptr<osg::Group> area = new osg::Group;
    area->setName("ROIPolygon");
    const int id = int(earth::Registry::objectIndex()->tagNode(area.get(), area.get()));
    edit.Active();
    edit.m_pickCallback = new PickCallback_longline;
    struct Case
    {
        int picked, dx, dy;
        bool menu;
    };
    const Case cases[] = {{id, 3, 0, true}, {id, 0, -3, true}, {id, 4, 0, false}, {id, 0, 4, false},
                          {-999, 0, 0, false}};
    for (const Case& c : cases) {
        menus = 0;
        edit.m_pickedGroup = nullptr;
        edit.m_pickCallback->m_pickedId = c.picked;
        event(osgGA::GUIEventAdapter::MOVE, 0, 0, 200, 150);
        event(osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON, 0, 200 + c.dx, 150 + c.dy);
        EXPECT_EQ(menus, c.menu ? 1 : 0) << c.dx << "," << c.dy << " picked " << c.picked;
        EXPECT_EQ(edit.m_pickedGroup.get(), c.picked == id ? area.get() : nullptr);
    }
    // turned off by its own button, the tool takes no clicks
    edit.Deactive();
    menus = 0;
    edit.m_pickCallback->m_pickedId = id;
    event(osgGA::GUIEventAdapter::RELEASE, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON, 0, 200, 150);
    EXPECT_EQ(menus, 0);
    earth::Registry::objectIndex()->removeTag(area.get());
}
