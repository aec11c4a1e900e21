/*
 * Puts a tower from an object database on the globe. addObjectsScene takes the data folder from
 * the global viewer, makes the model file and the database where they are absent, then starts the
 * object manager on that database. The command-line options decide what follows: saving the model,
 * the split view, the camera. The helpers share one database manager, so the database is opened
 * before saveModel queries it.
 */
#include "objects_scene.h"

#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <earth/EarthManipulator.h>
#include <earth/Viewpoint.h>

#include <objectdb/DBManage.h>

#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osg/Notify>
#include <osgDB/FileUtils>
#include <osgDB/WriteFile>

#include <cstring>
#include <string>

namespace globedemo {

namespace {

// Where the model stands: on the test heights at 110 E, 30 N (1500 m).
const double kLon = 110.0, kLat = 30.0, kHeight = 1500.0;
// The ids link the records: the enterprise names kRootNode as its root tile, and node and model
// both carry kEnterprise in m_EnterID.
const int kEnterprise = 1, kRootNode = 1, kModel = 17;

bool hasOption(int argc, char** argv, const char* option)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

// A red tower, 200 m square and 300 m high, standing on its origin.
bool writeTower(const std::string& path)
{
    // The box takes its centre and full lengths, so 150 - 300 / 2 = 0 puts its foot on the origin.
    osg::ref_ptr<osg::ShapeDrawable> box = new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 150), 200, 200, 300));
    box->setColor(osg::Vec4(0.9f, 0.1f, 0.1f, 1.0f));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(box.get());
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    osgDB::makeDirectoryForFile(path);
    return osgDB::writeNodeFile(*geode, path);
}

// The database with one building enterprise whose root node covers the demo
// area, made on first use.
bool openDatabase(const std::string& path)
{
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    // Asked before the next call, which may create the file; asked later, a new database would
    // look old and stay without its records.
    const bool fresh = !osgDB::fileExists(path);
    if (!db->CreateSQLiteDBFile(path))
        return false;
    if (fresh) {
        osg::ref_ptr<DBManage::EnterProperty> e = new DBManage::EnterProperty();
        e->m_ID = kEnterprise;
        e->m_Name = "buildings";
        e->m_RootTileID = kRootNode;
        e->m_Type = 0;
        osg::ref_ptr<DBManage::QuadTreeProperty> root = new DBManage::QuadTreeProperty();
        root->m_ID = kRootNode;
        root->m_EnterID = kEnterprise;
        // Repeats kLon, kLat and kHeight as text, so moving the model means changing both places.
        root->m_Center = "110,30,1500";
        root->m_Width = root->m_Height = 2.0;
        root->m_Range = 1e7;
        if (!db->EnterUpdateInfo(e.get()) || !db->QuadTreeUpdateInfo(root.get()))
            return false;
    }
    return true;
}

void saveModel()
{
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    if (db->ShowObjQueryInfo(kModel).valid())
        return; // saved before: it comes back from its quadtree node
    osg::ref_ptr<DBManage::ShowObjProperty> record = new DBManage::ShowObjProperty();
    record->m_ID = kModel;
    record->m_EnterID = kEnterprise;
    record->m_Name = "塔楼";
    record->m_Radius = 150;
    record->m_X = kLon;
    record->m_Y = kLat;
    record->m_Z = kHeight;
    // CModel::Init refuses a text without "文件名"; the file named is the one addObjectsScene writes.
    record->m_Attribute = "<模型 文件名=\"tower_crude.osgt\"/>";
    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    manager->AddObjToSceneTree(record.get());
    // The model saves itself, so it has to be in the scene first.
    OBJManage::CModel* model = manager->GetObj(kModel);
    if (!model || !model->SaveAdjustmentModel())
        OSG_WARN << "globedemo: the model was not saved: " << db->lastError() << std::endl;
}

} // namespace

void addObjectsScene(int argc, char** argv)
{
    CXViewer* viewer = g_pCXviewer;
    if (!viewer || !viewer->getViewer())
        return;
    const std::string folder = viewer->m_dataFolder;
    viewer->m_modelFolder = folder + "/models/";
    if (!osgDB::fileExists(viewer->m_modelFolder + "tower_crude.osgt") && !writeTower(viewer->m_modelFolder + "tower_crude.osgt"))
        OSG_WARN << "globedemo: cannot write the tower model" << std::endl;
    // A failed tower file only gives a warning, but without the database nothing below runs, not
    // even the split view.
    if (!openDatabase(folder + "/model.db")) {
        OSG_WARN << "globedemo: " << DBManage::getDBManger()->lastError() << std::endl;
        return;
    }
    OBJManage::GetObjManager()->Init(folder + "/model.db");
    if (hasOption(argc, argv, "--save-model"))
        saveModel();
    // the vice view takes the shared manipulator home, so it comes first
    if (hasOption(argc, argv, "--split"))
        viewer->createViceView();
    // The camera aims at 1500 + 150 = 1650 m, half-way up the tower, with a flight time of 0.
    if (hasOption(argc, argv, "--look-at-model"))
        if (earth::Util::EarthManipulator* m = viewer->getEarthManipulator())
            m->setViewpoint(earth::Viewpoint("", kLon, kLat, kHeight + 150, 30.0, -30.0, 1500.0), 0.0);
}

} // namespace globedemo
