// The scene object manager, its model nodes and the quadtree reader on a
// real object database, checked with the sqlite3 command line tool (and
// iconv for the GBK attribute text). No GL: the viewer's groups only.
#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <objectdb/DBManage.h>

#include <osg/Material>
#include <osgDB/Options>
#include <osgDB/ReadFile>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <climits>
#include <fstream>
#include <random>
#include <unistd.h>

#include "testsupport.h"

using namespace OBJManage;
using DBManage::getDBManger;

namespace {

std::string shell(const QString& command)
{
    return suitetest::commandOutput(command).toStdString();
}

// The object id list of a quadtree node, as the sqlite3 tool shows it.
std::string objIds(const QString& db, int node)
{
    return shell(QString("sqlite3 -batch '%1' \"SELECT ObjIDs FROM QuadTreeProperty WHERE ID = %2\"").arg(db).arg(node));
}

void addNode(int id, int enterprise, const char* centre, double w, double h, const char* children,
             const char* objects = "", double range = 1e7)
{
    osg::ref_ptr<DBManage::QuadTreeProperty> q = new DBManage::QuadTreeProperty();
    q->m_ID = id;
    q->m_EnterID = enterprise;
    q->m_Center = centre;
    q->m_Width = w;
    q->m_Height = h;
    q->m_Range = range;
    q->m_ChildIDs = children;
    q->m_ObjIDs = objects;
    ASSERT_TRUE(getDBManger()->QuadTreeUpdateInfo(q.get())) << getDBManger()->lastError();
}

void addEnterprise(int id, int root, int type)
{
    osg::ref_ptr<DBManage::EnterProperty> e = new DBManage::EnterProperty();
    e->m_ID = id;
    e->m_RootTileID = root;
    e->m_Type = type;
    ASSERT_TRUE(getDBManger()->EnterUpdateInfo(e.get())) << getDBManger()->lastError();
}

osg::ref_ptr<DBManage::ShowObjProperty> object(int id, int enterprise, double x, double y, double radius,
                                               const std::string& file = "house_crude.osgt")
{
    osg::ref_ptr<DBManage::ShowObjProperty> o = new DBManage::ShowObjProperty();
    o->m_ID = id;
    o->m_EnterID = enterprise;
    o->m_Name = "楼" + std::to_string(id);
    o->m_X = x;
    o->m_Y = y;
    o->m_Z = 10;
    o->m_Radius = radius;
    o->m_Attribute = "<模型 文件名=\"" + file + "\"><Pt3d x=\"1\" y=\"2\" z=\"3\">平移</Pt3d></模型>";
    return o;
}

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// A viewer with its scene groups (no view, no GL) and a model folder.
struct Scene
{
    osg::ref_ptr<CXViewer> viewer;
    QString dir, db;
    Scene(const QString& name)
    {
        dir = suitetest::freshDir(name);
        db = QDir(dir).filePath("model.db");
        viewer = new CXViewer(nullptr);
        viewer->InitSceneGraph();
        viewer->m_modelFolder = (dir + "/").toStdString();
        EXPECT_TRUE(getDBManger()->CreateSQLiteDBFile(db.toStdString()));
    }
    ~Scene()
    {
        GetObjManager()->Release();
        getDBManger()->Close();
    }
};

} // namespace

TEST(CObjManager, IdLists)
{
    osg::ref_ptr<CObjManager> m = new CObjManager();
    EXPECT_FALSE(m->DelHighLightObj(5)); // empty
    m->AddHighLightObj(5);
    m->AddHighLightObj(5);
    m->AddHighLightObj(6);
    EXPECT_TRUE(m->DelHighLightObj(5));
    std::vector<long long> list;
    m->GetHightLightObj(list);
    EXPECT_EQ(list, (std::vector<long long>{5, 6}));
    EXPECT_FALSE(m->DelHighLightObj(7));
    EXPECT_TRUE(m->isModelHighlight(6));

    m->AddHideObjId(3);
    m->AddHideObjId(3);
    m->AddHideObjId(std::vector<long long>{4, 4, 9, 3});
    EXPECT_EQ(m->GetHideObjs(), (std::vector<long long>{3, 4, 9}));
    m->removeHideObjId({3, 4, 9});
    EXPECT_TRUE(m->GetHideObjs().empty());

    m->AddColorObj(1LL << 33); // not an int: never found by a 32-bit query
    m->AddColorObj(12);
    EXPECT_TRUE(m->isModelColor(12));
    EXPECT_FALSE(m->isModelColor(0));

    modeData d;
    d.id = 8;
    d.position.set(1, 2, 3);
    m->AddOrChangeEditObjId(d);
    d.position.set(4, 5, 6);
    d.scale.set(2, 2, 2);
    m->AddOrChangeEditObjId(d);
    modeData out;
    ASSERT_TRUE(m->GetEditModelData(8, out));
    EXPECT_EQ(out.position, osg::Vec3d(4, 5, 6));
    EXPECT_EQ(out.scale, osg::Vec3d(2, 2, 2));
    m->RemoveEditObjId(8);
    EXPECT_FALSE(m->ObjIsEdit(8));

    // a copy takes the lists with it
    m->AddHideObjId(77);
    osg::ref_ptr<CObjManager> copy = new CObjManager(*m);
    EXPECT_TRUE(copy->isHideObject(77));
    std::vector<long long> none{1};
    copy->GetQtnEnterVec(none);
    EXPECT_TRUE(none.empty());
}

TEST(CObjManager, FilesObjectsIntoTheQuadtree)
{
    Scene scene("filing");
    touch(scene.dir + "/house_crude.osgt");
    // enterprise 1 (buildings): root 100 over -4..4, four children of width 4
    addEnterprise(1, 100, 0);
    addNode(100, 1, "0,0,0", 8, 8, "101,102,103,4294967297");
    addNode(101, 1, "2,2,0", 4, 4, "");
    addNode(102, 1, "-2,2,0", 4, 4, "");
    addNode(103, 1, "-2,-2,0", 2, 2, "");     // covers only -3..-1
    addNode(1, 1, "2,-2,0", 4, 4, "");         // reached only by a cut-off id
    // enterprise 2 (terrain): a node naming itself; enterprise 3 (pipes): two naming each other
    addEnterprise(2, 200, 1);
    addNode(200, 2, "0,0,0", 8, 8, "200");
    addEnterprise(3, 300, 7);
    addNode(300, 3, "0,0,0", 8, 8, "301");
    addNode(301, 3, "0,0,0", 8, 8, "300");
    addEnterprise(4, 999, 0); // root node missing

    CObjManager* m = GetObjManager();
    m->Init(scene.db.toStdString());
    EXPECT_TRUE(m->isEnterTerrain(2));
    EXPECT_FALSE(m->isEnterTerrain(5));
    EXPECT_EQ(m->getEnterIDMap().count(5), 0u);
    EXPECT_EQ(m->getEnterIDMap().at(3), 7);
    EXPECT_TRUE(scene.viewer->isTerrainGroup(2));
    ASSERT_EQ(scene.viewer->getBuilding()->getNumChildren(), 1u); // enterprise 4 has no root
    EXPECT_EQ(scene.viewer->getTerrain()->getNumChildren(), 1u);
    EXPECT_EQ(scene.viewer->getPipeGroup()->getNumChildren(), 1u);
    auto* rootTile = dynamic_cast<osg::PagedLOD*>(m->getEnterprise(1)->getNode()->getChild(0));
    ASSERT_NE(rootTile, nullptr);
    EXPECT_EQ(rootTile->getFileName(0), "100.qtn");
    EXPECT_FLOAT_EQ(rootTile->getMaxRange(0), 1e7f);
    EXPECT_NEAR(rootTile->getInitialBound().radius(), 8 * 111000.0, 1e-6);
    EXPECT_NEAR(rootTile->getCenter().length(), 6378137.0, 1.0); // on the equator at 0, 0

    struct Case
    {
        int id, enterprise;
        double x, y, radius;
        int node; // where it is filed
    };
    const Case cases[] = {
        {17, 1, 1, 1, 0.5, 101},  // descends into the child that holds it
        {18, 1, 1.5, 1.5, 0.5, 101},
        {19, 1, 1, 1, 2.5, 100},  // diameter more than half the root width: root
        {20, 1, -2, 2, 2.0, 102}, // exactly half descends
        {21, 1, 9, 9, 0.1, 100},  // outside the root
        {22, 1, -3.5, -3.5, 0.1, 100}, // in the root but in no child
        {23, 1, 2, -2, 0.1, 100},      // the child that holds it has an id past 32 bits
        {24, 2, 0, 0, 0.1, 200},       // a node naming itself does not loop
        {25, 3, 0, 0, 0.1, 301},       // nor do two naming each other
    };
    for (const Case& c : cases) {
        osg::ref_ptr<DBManage::ShowObjProperty> o = object(c.id, c.enterprise, c.x, c.y, c.radius);
        EXPECT_EQ(m->AddObjToSceneTree(o.get()), nullptr);
        CModel* model = m->GetObj(c.id);
        if (c.enterprise == 2) {
            EXPECT_EQ(model, nullptr) << "terrain is outside the root group";
        } else {
            ASSERT_NE(model, nullptr) << c.id;
            EXPECT_EQ(model->getQtnID(), c.node) << c.id;
            EXPECT_EQ(model->getName(), "楼" + std::to_string(c.id));
        }
    }
    EXPECT_EQ(objIds(scene.db, 101), "17,18");
    EXPECT_EQ(objIds(scene.db, 100), "19,21,22,23");
    EXPECT_EQ(objIds(scene.db, 102), "20");
    EXPECT_EQ(objIds(scene.db, 1), "");
    EXPECT_EQ(objIds(scene.db, 200), "24");
    EXPECT_EQ(objIds(scene.db, 301), "25");
    EXPECT_EQ(m->getEnterprise(1)->getNode()->getNumChildren(), 1u + 7u);
    EXPECT_TRUE(m->isFiledDirectly(17));

    // an object of an unknown enterprise writes nothing
    osg::ref_ptr<DBManage::ShowObjProperty> stray = object(30, 9, 0, 0, 1);
    EXPECT_EQ(m->AddObjToSceneTree(stray.get()), nullptr);
    EXPECT_FALSE(m->AddObjToSceneTreeRoot(stray.get()));
    EXPECT_FALSE(m->AddObjToSceneTreeRoot(object(31, 4, 0, 0, 1).get())); // no root node
    // appended to the root with a leading comma when the list was empty
    EXPECT_TRUE(m->AddObjToSceneTreeRoot(object(17, 2, 0, 0, 1).get()));
    addNode(310, 3, "0,0,0", 8, 8, "");
    addEnterprise(5, 310, 7);
    EXPECT_TRUE(m->AddObjToSceneTreeRoot(object(17, 5, 0, 0, 1).get()));
    EXPECT_EQ(objIds(scene.db, 310), ",17");

    // deleting: duplicates and empty tokens fall away; nothing for an empty list
    addNode(400, 1, "0,0,0", 1, 1, "", "17,,17,18");
    addNode(401, 1, "0,0,0", 1, 1, "", ",");
    getDBManger()->ShowObjUpdateInfo(object(17, 1, 0, 0, 1).get());
    m->DelObjFromSceneTree(17, 400);
    EXPECT_EQ(objIds(scene.db, 400), "18");
    EXPECT_EQ(getDBManger()->ShowObjQueryInfo(17), nullptr);
    m->DelObjFromSceneTree(18, 401);
    EXPECT_EQ(objIds(scene.db, 401), ",");
    // an id past 32 bits deletes nothing (cut off it would be object 17)
    getDBManger()->ShowObjUpdateInfo(object(17, 1, 0, 0, 1).get());
    m->DelObjFromSceneTree((1LL << 32) + 17);
    m->DelObjFromSceneTree((1LL << 32) + 17, 400);
    EXPECT_NE(getDBManger()->ShowObjQueryInfo(17), nullptr);
    EXPECT_EQ(objIds(scene.db, 400), "18");
    m->DelObjFromSceneTree(17);
    EXPECT_EQ(getDBManger()->ShowObjQueryInfo(17), nullptr);

    m->Release();
    EXPECT_EQ(scene.viewer->getBuilding()->getNumChildren(), 0u);
    EXPECT_EQ(m->getBuildingGroup(), nullptr);
    EXPECT_TRUE(m->isEnterTerrain(2)); // tables stay
}

TEST(CModel, LevelsOfDetailFromTheFilesThatExist)
{
    Scene scene("lod");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(scene.dir.toLocal8Bit().constData()), 0);
    std::ofstream("distance.xml") << "<d><OtherDistance fine=\"500\" middle=\"500\" crude=\"2000\" crude2=\"4000\"/></d>";
    scene.viewer->InitSceneConfig();
    ASSERT_EQ(chdir(old), 0);

    struct Case
    {
        const char* name;
        std::vector<const char*> files; // made in the model folder
        double radius;
        int lodType;
        std::vector<std::tuple<const char*, float, float>> children; // file ending, near, far
    };
    const Case cases[] = {
        {"house.osgt", {"house.osgt"}, 10, 0, {{"house.osgt", 0, 1000}}},
        {"tower.osgt", {"tower.osgt"}, 30, 0, {{"tower.osgt", 0, 2000}}},
        {"a_crude.osgt", {"a_fine.osgt", "a_middle.osgt", "a_crude.osgt", "a_crude2.osgt"}, 30, 0,
         {{"a_crude2.osgt", 2000, 4000}, {"a_crude.osgt", 1500, 2000}, {"a_middle.osgt", 300, 1500}, {"a_fine.osgt", 0, 300}}},
        {"b_crude.osgt", {"b_fine.osgt", "b_middle.osgt", "b_crude.osgt"}, 15, 0, {{"b_fine.osgt", 0, 300}}},
        {"c_crude.osgt", {"c_middle.osgt", "c_crude.osgt"}, 10, 0, {{"c_middle.osgt", 0, 1000}}},
        {"d_crude.osgt", {"d_middle.osgt", "d_crude.osgt"}, 30, 1, {{"d_crude.osgt", 1500, 6000}, {"d_middle.osgt", 0, 1500}}},
        {"e_crude.osgt", {"e_fine.osgt", "e_middle.osgt", "e_crude.osgt"}, 100, 0, {{"e_crude.osgt", 500, 2000}, {"e_fine.osgt", 0, 500}}},
        {"f_crude.osgt", {"f_fine.osgt"}, 100, 0, {{"f_fine.osgt", 0, 500}}},
        {"g_crude.osgt", {"g_fine.osgt", "g_crude.osgt"}, 30, 0, {{"g_crude.osgt", 300, 2000}, {"g_fine.osgt", 0, 300}}},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : c.files)
            touch(scene.dir + "/" + f);
        osg::ref_ptr<DBManage::ShowObjProperty> record = object(id++, 1, 116, 39, c.radius, c.name);
        record->m_LodType = c.lodType;
        osg::ref_ptr<CModel> model = new CModel(nullptr, earth::Symbology::Style());
        ASSERT_TRUE(model->Init(record.get()));
        osg::PagedLOD* paged = model->getPagedNode();
        ASSERT_EQ(paged->getNumFileNames(), c.children.size());
        for (size_t i = 0; i < c.children.size(); ++i) {
            EXPECT_EQ(paged->getFileName(i), (scene.dir + "/" + std::get<0>(c.children[i])).toStdString()) << i;
            EXPECT_FLOAT_EQ(paged->getMinRange(i), std::get<1>(c.children[i])) << i;
            EXPECT_FLOAT_EQ(paged->getMaxRange(i), std::get<2>(c.children[i])) << i;
        }
        EXPECT_NE(dynamic_cast<CNCObj*>(paged->getCullCallback()), nullptr);
        EXPECT_FLOAT_EQ(paged->getPriorityOffset(0), c.lodType == 0 ? 0.1f : 0.2f);
        EXPECT_EQ(model->getChild(0), paged); // the style's model
    }
    // nothing to show: false, the fields stay
    osg::ref_ptr<CModel> none = new CModel(nullptr, earth::Symbology::Style());
    EXPECT_FALSE(none->Init(object(50, 1, 0, 0, 10, "missing_crude.osgt").get()));
    EXPECT_EQ(none->m_ID, 50);
    EXPECT_FALSE(none->Init(nullptr));
    osg::ref_ptr<DBManage::ShowObjProperty> bad = object(51, 1, 0, 0, 10);
    for (const char* text : {"", "not xml <", "<模型/>", "<其他 文件名=\"house.osgt\"/>"}) {
        bad->m_Attribute = text;
        EXPECT_EQ(none->Init(bad.get()), std::string(text).find("其他") != std::string::npos) << text;
    }
    // Attribute text read as every XML text of the globe: nesting far deeper
    // than any model's is refused (not a stack overflow), and a multi-byte
    // character cut at the very end is not read past (the sanitizer tree).
    std::string deep = "<模型 文件名=\"house_crude.osgt\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    bad->m_Attribute = deep;
    EXPECT_FALSE(none->Init(bad.get()));
    bad->m_Attribute = "<模型 文件名=\"house_crude.osgt\"/>\xe6";
    none->Init(bad.get());
}

TEST(CModel, AttributesPlacementMaterialsAndSaving)
{
    Scene scene("model");
    touch(scene.dir + "/house_crude.osgt");
    osg::ref_ptr<DBManage::ShowObjProperty> record = object(42, 1, 116.4, 39.9, 10);
    record->m_Visible = 0;
    record->m_Attribute = "<模型 文件名=\"house_crude.osgt\">\n"
                          "  <Pt3d X=\"7\" x=\"1\" y=\"2\" z=\"3\">平移</Pt3d>\n"
                          "  <Pt3d x=\"90\" y=\"0\">角度姿态</Pt3d>\n"
                          "  <Pt3d x=\"5\" y=\"5\" z=\"5\">其他</Pt3d>\n"
                          "  <Pt3d x=\"6\" y=\"6\" z=\"6\"/>\n"
                          "</模型>";
    osg::ref_ptr<CModel> model = new CModel(nullptr, earth::Symbology::Style());
    ASSERT_TRUE(model->Init(record.get()));
    EXPECT_EQ(model->m_translate, osg::Vec3f(7, 2, 3)); // upper case first
    EXPECT_EQ(model->m_angle, osg::Vec3f(90, 0, 0));    // z missing: stays
    EXPECT_EQ(model->GetScale(), osg::Vec3d(1, 1, 1));  // no scale element
    EXPECT_EQ(model->getNodeMask(), 0u);
    model->SetObjVisible(true);
    EXPECT_EQ(model->getNodeMask(), 0xffu);
    EXPECT_EQ(model->createPropertyStr(), "<模型 文件名=\"house_crude.osgt\">\n"
                                          "    <Pt3d x=\"7.000000\" y=\"2.000000\" z=\"3.000000\">平移</Pt3d>\n"
                                          "    <Pt3d x=\"90.000000\" y=\"0.000000\" z=\"0.000000\">角度姿态</Pt3d>\n"
                                          "    <Pt3d x=\"1.000000\" y=\"1.000000\" z=\"1.000000\">缩放</Pt3d>\n"
                                          "</模型>\n");

    // placed at its point on the globe: heading 90 turns the model's north
    // (y) to the east (x of the local frame)
    osg::Vec3d world;
    ASSERT_TRUE(earth::SpatialReference::get("wgs84")->transformToWorld(osg::Vec3d(116.4, 39.9, 10), world));
    EXPECT_NEAR((model->getMatrix().getTrans() - world).length(), 0.0, 1e-6);
    osg::Matrixd enu;
    earth::GeoPoint(earth::SpatialReference::get("wgs84"), 116.4, 39.9, 10, earth::ALTMODE_ABSOLUTE).createLocalToWorld(enu);
    const osg::Vec3d north = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), model->getMatrix());
    const osg::Vec3d east = osg::Matrixd::transform3x3(osg::Vec3d(1, 0, 0), enu);
    EXPECT_NEAR((north - east).length(), 0.0, 1e-9);

    modeData d;
    d.id = 42;
    d.position.set(116.5, 39.5, 20);
    d.scale.set(2, 3, 4);
    d.attitude.set(0, 0, 0);
    model->SetModelData(d);
    EXPECT_EQ(model->GetPos(), osg::Vec3d(116.5, 39.5, 20));
    EXPECT_EQ(model->Getangle(), osg::Vec3d(0, 0, 0));
    EXPECT_NEAR(osg::Matrixd::transform3x3(osg::Vec3d(0, 0, 1), model->getMatrix()).length(), 4.0, 1e-9);

    // materials: one at a time; highlight off falls back to the colour list
    auto material = [&]() {
        return model->getStateSet() ? dynamic_cast<osg::Material*>(model->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL))
                                    : nullptr;
    };
    model->SetModelHighLight(true);
    ASSERT_NE(material(), nullptr);
    EXPECT_EQ(material()->getDiffuse(osg::Material::FRONT), osg::Vec4(1, 1, 0, 1));
    model->SetModelHighLight(false);
    EXPECT_EQ(material(), nullptr);
    GetObjManager()->AddColorObj(42);
    model->SetModelHighLight(true);
    model->SetModelHighLight(false);
    ASSERT_NE(material(), nullptr);
    EXPECT_EQ(material()->getDiffuse(osg::Material::BACK), osg::Vec4(1, 0, 0, 1));
    model->SetModelColor(5); // nothing
    EXPECT_NE(material(), nullptr);
    model->SetModelColor(0);
    EXPECT_EQ(material(), nullptr);
    GetObjManager()->ClearColorObjList();

    // saving: the record in the file, its attribute GBK
    ASSERT_TRUE(model->SaveAdjustmentModel()) << getDBManger()->lastError();
    const std::string sql = "sqlite3 -batch '" + scene.db.toStdString() + "' \"SELECT %1 FROM ShowObjProperty WHERE ID = 42\"";
    EXPECT_EQ(shell(QString::fromStdString(sql).arg("Name || '|' || X || '|' || Z || '|' || Visible")), "楼42|116.5|20.0|1");
    EXPECT_EQ(shell(QString::fromStdString(sql).arg("Attribute") + " | iconv -f GBK -t UTF-8"),
              QString::fromStdString(model->createPropertyStr()).trimmed().toStdString());
    // an id past 32 bits is not saved under a cut-off one
    model->m_ID = (1LL << 32) + 42;
    model->m_visible = false;
    EXPECT_FALSE(model->SaveAdjustmentModel());
    EXPECT_EQ(shell(QString::fromStdString(sql).arg("Visible")), "1");
}

TEST(CObjManager, GetObjAgreesWithTheWalk)
{
    Scene scene("getobj");
    osg::Group* root = scene.viewer->getRoot();
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        // a random graph of groups and models with repeated ids, some hidden,
        // some models sharing parents
        std::vector<osg::ref_ptr<osg::Group>> groups{root};
        std::vector<osg::ref_ptr<CModel>> models;
        for (int i = 0; i < 60; ++i) {
            osg::Group* parent = groups[random() % groups.size()].get();
            const int kind = random() % 4;
            if (kind == 0) {
                osg::ref_ptr<osg::Group> g = random() % 5 == 0 ? new osg::PagedLOD() : new osg::Group();
                g->setNodeMask(random() % 6 == 0 ? 0 : ~0u);
                parent->addChild(g.get());
                groups.push_back(g);
            } else {
                osg::ref_ptr<CModel> model = new CModel(nullptr, earth::Symbology::Style());
                model->m_ID = random() % 6;
                model->setNodeMask(random() % 6 == 0 ? 0 : ~0u);
                parent->addChild(model.get());
                if (random() % 4 == 0)
                    groups[random() % groups.size()]->addChild(model.get());
                if (random() % 3 == 0)
                    groups.push_back(model.get());
                models.push_back(model);
            }
        }
        if (round % 2)
            models.back()->m_ID = 99; // renumbered after it was placed
        for (long long id : {0LL, 1LL, 2LL, 3LL, 4LL, 5LL, 99LL, 7LL}) {
            getobjNodeVistor walk(id);
            root->accept(walk);
            EXPECT_EQ(GetObjManager()->GetObj(id), walk.result()) << "round " << round << " id " << id;
        }
        root->removeChildren(0, root->getNumChildren());
    }
    EXPECT_EQ(GetObjManager()->GetObj(3), nullptr); // out of the scene: not found
}

TEST(QuadTreeReader, SavedModelsComeBackFromTheirNode)
{
    Scene scene("reader");
    touch(scene.dir + "/house_crude.osgt");
    addEnterprise(6, 600, 0);
    addNode(600, 6, "116,39,0", 2, 2, "601,602,600,99999999999", "60,61,,x,62");
    addNode(601, 6, "116.5,39.5,0", 1, 1, "600", "", 5000); // names its parent
    getDBManger()->ShowObjUpdateInfo(object(60, 6, 116.2, 39.2, 10).get());
    getDBManger()->ShowObjUpdateInfo(object(61, 6, 116.3, 39.3, 10, "gone_crude.osgt").get()); // no file
    // 62 is not in the database

    osg::ref_ptr<osg::Node> node = osgDB::readRefNodeFile("600.qtn");
    ASSERT_TRUE(node.valid());
    osg::Group* group = node->asGroup();
    ASSERT_EQ(group->getNumChildren(), 2u); // model 60 and the tile of 601
    auto* model = dynamic_cast<CModel*>(group->getChild(0));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->m_ID, 60);
    EXPECT_EQ(model->getQtnID(), 600);
    auto* tile = dynamic_cast<osg::PagedLOD*>(group->getChild(1));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->getFileName(0), "601.qtn");
    EXPECT_FLOAT_EQ(tile->getMaxRange(0), 5000);

    // the child's own children leave out the node above it
    osg::ref_ptr<osg::Node> child = osgDB::readRefNodeFile("601.qtn", dynamic_cast<const osgDB::Options*>(tile->getDatabaseOptions()));
    ASSERT_TRUE(child.valid());
    EXPECT_EQ(child->asGroup()->getNumChildren(), 0u);
    EXPECT_FALSE(osgDB::readRefNodeFile("602.qtn").valid());
    EXPECT_FALSE(osgDB::readRefNodeFile("4294967897.qtn").valid());

    // an object filed in this session shows through its enterprise, not twice
    GetObjManager()->Init(scene.db.toStdString());
    osg::ref_ptr<DBManage::ShowObjProperty> filed = object(63, 6, 116.1, 39.1, 10);
    GetObjManager()->AddObjToSceneTree(filed.get());
    EXPECT_EQ(objIds(scene.db, 600), "60,61,,x,62,63");
    node = osgDB::readRefNodeFile("600.qtn");
    ASSERT_TRUE(node.valid());
    EXPECT_EQ(node->asGroup()->getNumChildren(), 2u);
}
