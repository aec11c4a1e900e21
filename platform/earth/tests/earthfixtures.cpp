/*
 * Gives the earth tests their data and their measuring tools: a copy of the fixture folder made on
 * first use, outside programs run as child processes, and helpers that turn drawn geometry back
 * into longitude, latitude and height. For paged terrain, pageIn reads the finer tiles in the
 * calling thread and then hands over to updateUntilIdle, so measure heights only after it returns.
 * The log capture replaces OSG's process-wide notify handler while it lives and guards its lines
 * with a mutex, because messages can come from other threads.
 */
#include "earthfixtures.h"

#include "testsupport.h"

#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/PagedLOD>
#include <osgDB/ReadFile>
#include <osgUtil/UpdateVisitor>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <QDir>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace earthtest {

const std::string& fixtureDir()
{
    // The static runs its initializer once, even with several threads calling. A failure is kept
    // too: the empty string is returned from then on, with no second try.
    static const std::string dir = [] {
        // made once for every test program; each works on its own copy
        const QString script = suitetest::sourceDir() + "/platform/earth/tests/fixtures/make_fixtures.py";
        const QString shared = suitetest::sharedData("earth-fixtures", {suitetest::python(), script}, {script});
        const QString out = QDir(suitetest::tempBase()).filePath("earth-fixtures");
        // A folder left at this path goes first, so files from an earlier copy can't mix with the
        // new ones.
        QDir(out).removeRecursively();
        if (shared.isEmpty() || !suitetest::copyFolder(shared, out))
            return std::string();
        return out.toStdString();
    }();
    return dir;
}

std::string runTool(const QString& program, const QStringList& args, const std::string& input, bool* ok)
{
    QProcess p;
    p.start(program, args);
    bool good = p.waitForStarted(10000);
    if (good) {
        p.write(input.data(), static_cast<qint64>(input.size()));
        // Closing the channel gives the child its end of file; a tool that reads standard input to
        // the end would otherwise wait until the timeout.
        p.closeWriteChannel();
        // waitForFinished also passes the input on and buffers the output, so a large result
        // doesn't block the child. A timeout of 120 seconds, a crash and a nonzero exit code all
        // count as failure.
        good = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    if (!good)
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    if (ok)
        *ok = good;
    return good ? p.readAllStandardOutput().toStdString() : std::string();
}

std::vector<std::string> ogrinfoGeometries(const std::string& file)
{
    bool ok = false;
    const std::string listing = runTool("ogrinfo", {"-al", "-q", QString::fromStdString(file)}, "", &ok);
    std::vector<std::string> out;
    size_t start = 0;
    // After a failed run the loop is skipped and the list stays empty.
    while (ok && start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        const size_t a = line.find_first_not_of(' ');
        if (a == std::string::npos)
            continue;
        // Only the start of the line after its indent is compared, so a kind named further along
        // doesn't count. MULTI covers all the multi kinds at once; a geometry collection is not
        // listed.
        for (const char* kind : {"POINT", "LINESTRING", "POLYGON", "MULTI"})
            if (line.compare(a, std::strlen(kind), kind) == 0) {
                out.push_back(line.substr(a));
                break;
            }
    }
    return out;
}

earth::TileSourceOptions source(const std::string& driver, const std::string& file)
{
    earth::TileSourceOptions o;
    o.setDriver(driver);
    o.url(fixtureDir() + "/" + file);
    return o;
}

double plane(double lon, double lat)
{
    // For example, at (102, 21) it gives 200 + 50 = 250. Linear interpolation reproduces a plane,
    // so heights between samples can be checked as well.
    return 100.0 * (lon - 100.0) + 50.0 * (lat - 20.0);
}

bool hitHeight(osg::Node* node, double lon, double lat, double& height)
{
    osg::EllipsoidModel em;
    osg::Vec3d top, bottom;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), 100000.0, top.x(), top.y(),
                                 top.z());
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), -100000.0, bottom.x(),
                                 bottom.y(), bottom.z());
    // The segment runs from 100 km above the ellipsoid to 100 km below, and the first intersection
    // is the one nearest its start, so the topmost surface wins. No read callback is set, so only
    // tiles already loaded are tested.
    osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi = new osgUtil::LineSegmentIntersector(top, bottom);
    osgUtil::IntersectionVisitor iv(lsi.get());
    node->accept(iv);
    // On a miss, height keeps the value the caller gave it.
    if (!lsi->containsIntersections())
        return false;
    const osg::Vec3d p = lsi->getFirstIntersection().getWorldIntersectPoint();
    double la, lo;
    em.convertXYZToLatLongHeight(p.x(), p.y(), p.z(), la, lo, height);
    return true;
}

std::vector<osg::Vec3d> drawnVertices(osg::Node* node)
{
    struct Collect : osg::NodeVisitor
    {
        Collect() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geode& geode) override
        {
            // The path begins at the node the visitor was given, so transforms above that node are
            // not included.
            const osg::Matrixd m = osg::computeLocalToWorld(getNodePath());
            for (unsigned d = 0; d < geode.getNumDrawables(); ++d)
                if (const osg::Geometry* g = geode.getDrawable(d)->asGeometry())
                    if (const osg::Vec3Array* v = dynamic_cast<const osg::Vec3Array*>(g->getVertexArray()))
                        for (const osg::Vec3& p : *v) {
                            // Widened to double before the transform: at the earth's radius a
                            // float moves in steps of half a metre.
                            const osg::Vec3d w = osg::Vec3d(p) * m;
                            double lat, lon, h;
                            em.convertXYZToLatLongHeight(w.x(), w.y(), w.z(), lat, lon, h);
                            out.emplace_back(osg::RadiansToDegrees(lon), osg::RadiansToDegrees(lat), h);
                        }
        }
        osg::EllipsoidModel em;
        std::vector<osg::Vec3d> out;
    } collect;
    node->accept(collect);
    return collect.out;
}

void pageIn(osg::Node* mapNode, double lon, double lat, unsigned level)
{
    struct Loader : osg::NodeVisitor
    {
        Loader() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::PagedLOD& plod) override
        {
            unsigned lod, x, y;
            // Tiles are recognised by a name of the form lod/x/y. A PagedLOD with another name is
            // left together with all below it, since traverse is not reached.
            if (std::sscanf(plod.getName().c_str(), "%u/%u/%u", &lod, &x, &y) != 3)
                return;
            // A tile spans 180 / 2^lod degrees, with x counted from the west and y from the north.
            // Tile 3/12/2 is 22.5 degrees wide and covers 90 to 112.5 east and 22.5 to 45 north.
            const double size = 180.0 / (1u << lod), west = -180.0 + x * size, north = 90.0 - y * size;
            // The edges are inclusive, so a point on a shared border loads the tiles on both
            // sides. Stopping at lod >= level is enough, because a tile at level - 1 brings in the
            // children at level.
            if (lon < west || lon > west + size || lat > north || lat < north - size || lod >= level)
                return;
            // With a single child the finer tiles are not loaded yet. On a later call the second
            // child is there, and the visitor goes straight down.
            if (plod.getNumChildren() == 1) {
                osg::ref_ptr<osg::Node> children = osgDB::readRefNodeFile(plod.getFileName(1));
                if (!children.valid())
                    return;
                plod.addChild(children.get());
            }
            // Has to follow addChild, so that the walk goes on into the tiles just read.
            traverse(plod);
        }
        double lon = 0, lat = 0;
        unsigned level = 0;
    } loader;
    loader.lon = lon, loader.lat = lat, loader.level = level;
    mapNode->accept(loader);
    updateUntilIdle(mapNode);
}

void updateUntilIdle(osg::Node* node)
{
    earth::MapNode* mapNode = dynamic_cast<earth::MapNode*>(node);
    osgUtil::UpdateVisitor update;
    // Updates first and checks afterwards, so at least one traversal runs. The limit is 4000
    // rounds, some 8 seconds of sleep, and running out of it is not reported. Only a MapNode can
    // end the loop early; any other node goes through all the rounds.
    for (int i = 0; i < 4000; ++i) {
        node->accept(update);
        if (mapNode && mapNode->getTerrainEngine()->getNumPendingTiles() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 3; ++i)
        node->accept(update);
}

struct OsgLogCapture::Handler : osg::NotifyHandler
{
    void notify(osg::NotifySeverity, const char* message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(message);
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// m_previous holds a reference, which keeps the old handler alive while it is not installed.
OsgLogCapture::OsgLogCapture() : m_handler(new Handler()), m_previous(osg::getNotifyHandler())
{
    osg::setNotifyHandler(m_handler.get());
}

OsgLogCapture::~OsgLogCapture()
{
    // Captures that overlap must end in reverse order, or an older handler is put back too early.
    osg::setNotifyHandler(m_previous.get());
}

std::vector<std::string> OsgLogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(m_handler->mutex);
    return m_handler->lines;
}

bool OsgLogCapture::contains(const std::string& text) const
{
    // lines() returns a copy, so the search runs without the lock and doesn't hold up threads that
    // are logging.
    for (const std::string& line : lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace earthtest
