// Readers of the platform's files; the first byte picks one, the rest is its
// input:
//   0  an object database (the SQLite file): its enterprises, and the nodes
//      the globe builds from their quadtree rows ("<id>.qtn": the models
//      filed there, made from their rows and attribute XML, and the paged
//      child tiles)
//   1  a model's attribute XML (CModel::Init)
//   2  the adjuster's camera file, then (after a zero byte) "in_cal.txt"
//   3  the adjuster's point file (the second byte: the number of cameras)
#include "exchange.h"

#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>
#include <objectdb/DBManage.h>

#include <osg/Notify>
#include <osgDB/ReadFile>

#include "fuzzsupport.h"

#include <cstring>

namespace {

// A viewer without its scene (no map, no view: models are placed on no
// globe) whose model folder holds one model file.
void viewer()
{
    static osg::ref_ptr<CXViewer> v = [] {
        osg::ref_ptr<CXViewer> made = new CXViewer(nullptr);
        made->m_modelFolder = fuzzsupport::scratchFolder() + "/";
        fuzzsupport::writeScratch("house_crude.osgt", nullptr, 0);
        return made;
    }();
}

void objectDatabase(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::writeScratch("objects.db", data, size);
    DBManage::SQLiteDBManager* db = DBManage::getDBManger();
    if (db->ReadSQLiteDBFile(path) && db->ReadEnterProperty()) {
        int n = 0;
        for (const auto& e : db->m_EnterPropertyVec) {
            if (!e || ++n > 4)
                break;
            osg::ref_ptr<osg::Node> node = osgDB::readRefNodeFile(std::to_string(e->m_RootTileID) + ".qtn");
        }
        for (int id = 0; id < 4; ++id)
            if (osg::ref_ptr<DBManage::ShowObjProperty> record = db->ShowObjQueryInfo(id)) {
                osg::ref_ptr<OBJManage::CModel> model = new OBJManage::CModel(nullptr, earth::Symbology::Style());
                model->Init(record.get());
            }
    }
    OBJManage::GetObjManager()->Release();
    db->Close();
}

void attributeXml(const uint8_t* data, size_t size)
{
    osg::ref_ptr<DBManage::ShowObjProperty> record = new DBManage::ShowObjProperty();
    record->m_ID = 1;
    record->m_Radius = 30;
    record->m_Attribute.assign(reinterpret_cast<const char*>(data), size);
    osg::ref_ptr<OBJManage::CModel> model = new OBJManage::CModel(nullptr, earth::Symbology::Style());
    if (model->Init(record.get()))
        (void)model->createPropertyStr();
}

void cameras(const uint8_t* data, size_t size)
{
    const uint8_t* cut = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t first = cut ? size_t(cut - data) : size;
    const std::string path = fuzzsupport::writeScratch("cameras.txt", data, first);
    const size_t second = cut ? first + 1 : size;
    const std::string calibration = fuzzsupport::writeScratch("in_cal.txt", data + second, size - second);
    std::vector<bundler::Camera> list;
    std::string why;
    bundler::ReadCameras(path, calibration, list, &why);
}

void points(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const std::string path = fuzzsupport::writeScratch("points.txt", data + 1, size - 1);
    bundler::Block block;
    std::string why;
    if (bundler::ReadPoints(path, data[0], block, &why)) {
        for (const bundler::PointRow& p : block.points)
            if (p.firstObservation < 0 || p.observationCount < 0
                || size_t(p.firstObservation) + size_t(p.observationCount) > block.observations.size())
                __builtin_trap();
        for (const bundler::Observation& o : block.observations)
            if (o.camera < 0 || o.camera >= data[0])
                __builtin_trap();
    }
}

} // namespace

// Leaks are checked input by input (libFuzzer's check); the check at exit
// is off: the quadtree nodes place their models on the WGS84 system, whose
// PROJ database context the process keeps, and static destruction at exit
// leaves it unreachable without ever growing.
extern "C" const char* __lsan_default_options()
{
    return "leak_check_at_exit=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzsupport::quietLogs();
    osg::setNotifyLevel(osg::FATAL);
    viewer();
    switch (data[0] % 4) {
    case 0: objectDatabase(data + 1, size - 1); break;
    case 1: attributeXml(data + 1, size - 1); break;
    case 2: cameras(data + 1, size - 1); break;
    default: points(data + 1, size - 1);
    }
    return 0;
}
