// Readers of the pipe network's files; the first byte picks one, the rest is
// its input:
//   0  the pipe database's rows (fuzzsupport::writeDatabase into the water
//      tables; the second byte picks the tables' columns: as made by the
//      survey, with an extra column, without the point heights, or every
//      column untyped): the join, the records, a tile of pipes and of points
//   1  a pipe database file as it is
//   2  "pipe.xml"
//   3  a pipe tile description ("*.pipe_qmv", key=value lines) and its tiles
//   4  a line file of "OpenLine:" (the second byte picks its kind: GeoJSON,
//      KML, GML, CSV, GPX), tubes built along its lines and removed again
#include "CXPipeLineCtrl.h"
#include "DBPipe.h"
#include "DBPoint.h"
#include "PipeDatabase.h"
#include "PipeTiles.h"

#include <globe/CXViewer.h>

#include <earth/GeoData.h>
#include <earth/SpatialReference.h>

#include <osg/Notify>
#include <osgDB/ReadFile>

#include <QDir>

#include <sanitizer/lsan_interface.h>

#include "fuzzsupport.h"

#include <stdexcept>

namespace {

CXViewer* viewer()
{
    static osg::ref_ptr<CXViewer> v = [] {
        osg::ref_ptr<CXViewer> made = new CXViewer(nullptr);
        made->InitSceneGraph();
        return made;
    }();
    return v.get();
}

const std::string& folder()
{
    return fuzzsupport::scratchFolder();
}

// "pipe.xml" is read from the current folder: the scratch folder while an
// input runs (libFuzzer reads its corpus by relative paths between inputs).
struct InScratch
{
    const QString before = QDir::currentPath();
    InScratch() { QDir::setCurrent(QString::fromStdString(folder())); }
    ~InScratch() { QDir::setCurrent(before); }
};

void pointAt(const std::string& database)
{
    const std::string xml = "<pipeline><conn><str>" + database + "</str></conn></pipeline>";
    fuzzsupport::writeScratch("pipe.xml", reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
}

// A fresh water kind with its point kinds, read from the configured file.
void readWater()
{
    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    osg::ref_ptr<DBPipe> water = control.m_pipeCreators.at("water")();
    const auto points = control.m_pointCreators.equal_range("water");
    for (auto it = points.first; it != points.second; ++it)
        water->addPointKind(it->second());
    water->getLines();
    static osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    const earth::GeoExtent tile(utm.get(), 500000, 3300000, 501000, 3301000);
    osg::ref_ptr<osg::Node> pipes = water->createNode(tile); // points, then lines
}

void rows(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    static const char* const variants[][2] = {
        {"CREATE TABLE ZNWK_JSPoint (物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 地面高程 REAL, 备注 TEXT)",
         "CREATE TABLE ZNWK_JSLine (GID TEXT, 材质 TEXT, 起点物探号 TEXT, 终点物探号 TEXT, 起点埋深 REAL, "
         "终点埋深 REAL, 断面尺寸 TEXT, 管径 TEXT)"},
        {"CREATE TABLE ZNWK_JSPoint (物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 地面高程 REAL, 备注 TEXT, 点号 INTEGER)",
         "CREATE TABLE ZNWK_JSLine (GID TEXT, 材质 TEXT, 起点物探号 TEXT, 终点物探号 TEXT, 起点埋深 REAL, "
         "终点埋深 REAL, 断面尺寸 TEXT, 管径 TEXT, 起点横坐标 REAL, \"\" BLOB)"},
        {"CREATE TABLE ZNWK_JSPoint (物探点号 TEXT, X坐标 REAL, Y坐标 REAL)",
         "CREATE TABLE ZNWK_JSLine (GID, 起点物探号, 终点物探号)"},
        {"CREATE TABLE ZNWK_JSPoint (物探点号, X坐标, Y坐标, 地面高程, 备注)",
         "CREATE TABLE ZNWK_JSLine (GID, 材质, 起点物探号, 终点物探号, 起点埋深, 终点埋深, 断面尺寸, 管径)"}};
    const auto& v = variants[data[0] % 4];
    pointAt(fuzzsupport::writeDatabase("pipes.sqlite", {v[0], v[1]}, data + 1, size - 1));
    readWater();
}

void tiles(const uint8_t* data, size_t size)
{
    pointAt(folder() + "/none.sqlite");
    // As the control reads the data folder's tile descriptions: the options
    // from the file's lines, the file given to the pipe tile reader.
    const std::string path = fuzzsupport::writeScratch("net.pipe_qmv", data, size);
    osg::ref_ptr<osgDB::Options> options =
        ductnet::pipeFileOptions(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    osg::ref_ptr<osg::Node> node = osgDB::readRefNodeFile(path, options.get());
    auto* graph = dynamic_cast<CQMVPipeGraph*>(node.get());
    if (!graph || !graph->valid())
        return;
    // The root, one tile of each upper level and one leaf.
    const std::string uid = std::to_string(graph->uid());
    for (const char* tile : {".0_0_0", ".1_1_0", ".2_3_1", ".3_6_2", ".4_0_0"})
        osg::ref_ptr<osg::Node> content = osgDB::readRefNodeFile(uid + tile + ".pipe_pseudo_qmv");
}

void lineFile(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    static const char* const names[] = {"lines.geojson", "lines.kml", "lines.gml", "lines.csv", "lines.gpx"};
    const std::string path = fuzzsupport::writeScratch(names[data[0] % 5], data + 1, size - 1);
    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    {
        // GDAL's XML drivers (GML, KML, GPX through expat) leak their parser
        // on some damaged files inside the library, whatever the caller
        // does (the feature source closes its dataset); not ours to mend, so
        // the line file's reading is kept out of the leak check.
        __lsan::ScopedDisabler gdalXmlLeaks;
        control.runCommand("OpenLine:" + path + ",1.5,0,1,0,1", nullptr);
    }
    control.runRemove("Remove:" + path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (fuzzsupport::quietLogs(), osg::setNotifyLevel(osg::FATAL), viewer(), true);
    (void)ready;
    if (size < 1)
        return 0;
    const uint8_t* in = data + 1;
    const size_t n = size - 1;
    InScratch scratch;
    switch (data[0] % 5) {
    case 0:
        rows(in, n);
        break;
    case 1:
        pointAt(fuzzsupport::writeScratch("raw.sqlite", in, n));
        readWater();
        break;
    case 2:
        fuzzsupport::writeScratch("pipe.xml", in, n);
        try {
            ductnet::readPipeConnectionString();
        } catch (const std::runtime_error&) {
            // the configuration error, as the loaders report it
        }
        readWater();
        break;
    case 3:
        tiles(in, n);
        break;
    default:
        lineFile(in, n);
    }
    return 0;
}
