// All 64 leaf tiles of a pipe net paged through Ductnet's loaders (the join
// read once, every segment built as a tube or box), beside the sqlite3 shell
// running the same join.
//
//   pipe_paging_bench [segments=100000] [work folder=/tmp/pipe_paging_bench] [ours [draw] | records | read]
//
// With "ours" the shell is not run: the process is ours alone, for timing
// whole runs (ductnet_runs.py). With "draw" after it, every leaf is then drawn
// once, whole, into a pbuffer on $DISPLAY, and the resident memory before and
// after that first frame is printed (what the GL driver keeps of the
// vertices: a display list's or a buffer object's copy).
//
// With "records" only the kinds' records are read and a hash of every
// record in order is printed (its fields and every column's name, type and
// value): how a change to the reading is shown to give the same records.
// With "read" the records are read and counted, no more: the peer's work
// done by our loader.
#include "CXPipeLineCtrl.h"
#include "PipeTiles.h"

#include <osg/PagedLOD>
#include <osgViewer/Viewer>
#include <osgDB/ReadFile>

#include <QCoreApplication>
#include <QDir>
#include <QVariant>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int run(const std::string& command)
{
    return std::system(command.c_str());
}

long residentMiB()
{
    long size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * 4096 / (1024 * 1024);
}

// Draws the leaves once, every level of detail shown, into a pbuffer.
int drawOnce(const std::vector<osg::ref_ptr<osg::Node>>& leaves)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    for (const osg::ref_ptr<osg::Node>& leaf : leaves)
        root->addChild(leaf.get());
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits();
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->width = 256;
    traits->height = 256;
    traits->pbuffer = true;
    traits->doubleBuffer = false;
    traits->depth = 24;
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!gc.valid())
        return 1;
    osgViewer::Viewer viewer;
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    osg::Camera* camera = viewer.getCamera();
    camera->setGraphicsContext(gc.get());
    camera->setViewport(0, 0, 256, 256);
    camera->setDrawBuffer(GL_FRONT);
    camera->setReadBuffer(GL_FRONT);
    camera->setLODScale(1e-6f); // every cell counts as near
    viewer.setSceneData(root.get());
    viewer.realize();
    const osg::BoundingSphere b = root->getBound();
    camera->setViewMatrixAsLookAt(b.center() + osg::Vec3d(0, 0, 3 * b.radius()), b.center(), osg::Vec3d(0, 1, 0));
    camera->setProjectionMatrixAsPerspective(30, 1, 1, 1e8);
    const long before = residentMiB();
    const double t0 = now();
    viewer.frame();
    std::printf("first frame: %.3f s, resident %ld MiB before, %ld MiB after\n", now() - t0, before, residentMiB());
    return 0;
}

// FNV-1a over the records of every kind, in order.
struct RecordHash
{
    unsigned long long hash = 1469598103934665603ull;
    void bytes(const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 1099511628211ull;
        }
    }
    void text(const std::string& s)
    {
        const size_t n = s.size();
        bytes(&n, sizeof n);
        bytes(s.data(), n);
    }
    void number(double d) { bytes(&d, sizeof d); }
    void value(const QVariant& v)
    {
        const int type = int(v.type());
        const bool null = v.isNull();
        bytes(&type, sizeof type);
        bytes(&null, sizeof null);
        text(v.toString().toStdString());
    }
};

int hashRecords(const std::vector<std::string>& names)
{
    RecordHash h;
    size_t count = 0;
    for (const osg::ref_ptr<DBPipe>& kind : CXPipeLineCtrl::instance().pipes()) {
        h.text(kind->getTitle());
        for (const CPPipeLine& r : kind->getLines()) {
            ++count;
            for (const std::string* t : {&r.m_gid, &r.m_title, &r.m_material, &r.m_startPointNo, &r.m_endPointNo,
                                         &r.m_sectionSize})
                h.text(*t);
            for (double d : {r.m_startX, r.m_startY, r.m_startElevation, r.m_startDepth, r.m_endX, r.m_endY,
                             r.m_endElevation, r.m_endDepth})
                h.number(d);
            h.bytes(&r.m_color, sizeof r.m_color);
            const size_t n = r.m_attributes.size();
            h.bytes(&n, sizeof n);
            for (const std::string& name : names)
                if (r.m_attributes.count(name)) {
                    h.text(name);
                    h.value(r.m_attributes.at(name));
                }
        }
    }
    std::printf("records %zu, hash %016llx\n", count, h.hash);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::string(argv[1]) == "start")
        return 0; // started and stopped with no work: what every run costs first
    const long segments = argc > 1 ? std::atol(argv[1]) : 100000;
    const std::string work = argc > 2 ? argv[2] : "/tmp/pipe_paging_bench";
    std::filesystem::create_directories(work);
    const std::string db = work + "/pipes" + std::to_string(segments) + ".sqlite";
    if (!std::filesystem::exists(db)) {
        std::printf("making %s\n", db.c_str());
        if (run("/usr/bin/python3 '" SOURCE_DIR "/plugins/ductnet/tests/make_pipe_fixture.py' bench " +
                std::to_string(segments) + " | sqlite3 '" + db + "'") != 0)
            return 1;
    }
    FILE* xml = std::fopen((work + "/pipe.xml").c_str(), "w");
    std::fprintf(xml, "<pipeline><conn><str>%s</str></conn></pipeline>\n", db.c_str());
    std::fclose(xml);
    QDir::setCurrent(QString::fromStdString(work));

    // The peer: the same join in the sqlite3 shell, every row printed.
    const std::string join = "SELECT ZNWK_JSLine.*, a.X坐标, a.Y坐标, a.地面高程, b.X坐标, b.Y坐标, b.地面高程 FROM "
                             "ZNWK_JSLine, ZNWK_JSPoint AS a, ZNWK_JSPoint AS b WHERE ZNWK_JSLine.起点物探号 = "
                             "a.物探点号 AND ZNWK_JSLine.终点物探号 = b.物探点号";
    if (argc > 3 && std::string(argv[3]) == "records") {
        CXPipeLineCtrl::instance().linkKinds();
        const double r0 = now();
        // the columns of the line table and the join's six
        const int status = hashRecords({"GID", "材质", "起点物探号", "终点物探号", "起点埋深", "终点埋深", "断面尺寸",
                                        "管径", "起点横坐标", "起点纵坐标", "起点高程", "终点横坐标", "终点纵坐标",
                                        "终点高程"});
        std::printf("read and hashed in %.3f s\n", now() - r0);
        return status;
    }
    // What the peer does, through Ductnet's loader: every kind's join read
    // into its records, no tile built.
    if (argc > 3 && std::string(argv[3]) == "read") {
        CXPipeLineCtrl::instance().linkKinds();
        const double r0 = now();
        size_t count = 0;
        for (const osg::ref_ptr<DBPipe>& kind : CXPipeLineCtrl::instance().pipes())
            count += kind->getLines().size();
        std::printf("records %zu read in %.3f s\n", count, now() - r0);
        return 0;
    }
    const bool oursOnly = argc > 3 && std::string(argv[3]) == "ours";
    const double p0 = now();
    if (!oursOnly)
        run("/usr/bin/time -f 'sqlite3: peak RSS %M kB' sqlite3 '" + db + "' \"" + join + "\" > /dev/null");
    const double peer = now() - p0;

    // Ours: the graph, its 1 + 4 + 16 tiles and the 64 leaves through the loaders.
    CXPipeLineCtrl::instance().linkKinds();
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setPluginStringData("srs", "EPSG:32649");
    options->setPluginStringData("extent", "500000 3300000 508000 3308000");
    const double t0 = now();
    osg::ref_ptr<osg::Node> graph = osgDB::readRefNodeFile("net.pipe_qmv", options.get());
    std::vector<std::string> pending = {static_cast<osg::PagedLOD*>(graph->asGroup()->getChild(0))->getFileName(0)};
    std::vector<osg::ref_ptr<osg::Node>> leaves;
    double firstLeaf = 0;
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        osg::ref_ptr<osg::Node> tile = osgDB::readRefNodeFile(name);
        if (!tile.valid())
            return 1;
        if (name.find(".3_") != std::string::npos) {
            if (leaves.empty())
                firstLeaf = now() - t0;
            leaves.push_back(tile);
            continue;
        }
        for (unsigned i = 0; i < tile->asGroup()->getNumChildren(); ++i)
            pending.push_back(static_cast<osg::PagedLOD*>(tile->asGroup()->getChild(i))->getFileName(0));
    }
    const double ours = now() - t0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("segments %ld, leaves %zu\n", segments, leaves.size());
    std::printf("ductnet: %.3f s, peak RSS %ld kB (first leaf after %.3f s)\n", ours, usage.ru_maxrss, firstLeaf);
    std::printf("sqlite3: %.3f s\n", peer);
    std::printf("ratio ours / sqlite3: %.1f\n", ours / peer);
    if (argc > 4 && std::string(argv[4]) == "draw")
        return drawOnce(leaves);
    return 0;
}
