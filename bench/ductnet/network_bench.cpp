// Ductnet's side of network_bench.py: the 64 leaf tiles of a pipe net paged
// through the loaders (lines, fittings and wells of the water kind), and the
// ground heights the points are placed with.
//
//   bench_pipe_network tiles WORK [digest]   WORK/pipes.sqlite paged; prints
//                                            "leaves nodes seconds peak_rss_kB"
//                                            and with "digest" a hash of every
//                                            leaf's nodes, matrices, ranges and
//                                            arrays (equal scenes, equal hash)
//                                            (nodes masked out left out)
//   bench_pipe_network tiles WORK drawn      the same hash over the digest's
//                                            nodes and the GID and vertex
//                                            count of every segment that a
//                                            merged geometry draws
//   bench_pipe_network tiles WORK packed     drawn's hash, a merged geometry's
//                                            float normals hashed as the
//                                            signed bytes round(127 x) they
//                                            pack to (a packed array as is)
//   bench_pipe_network records WORK          what the peer reads, through
//                                            Ductnet's loaders, no scene: every
//                                            kind's join and point rows, and each
//                                            leaf's lines and points found; prints
//                                            "records found seconds peak_rss_kB"
//   bench_pipe_network heights DEM XY        getHeight at every "x y" line of
//                                            XY over DEM (EPSG:32649); prints
//                                            "points seconds sum_of_heights"
//   bench_pipe_network openline DEM FILE [digest]
//                                            "OpenLine:FILE,1.5,0,1,0,1" run on a
//                                            viewer whose map holds DEM; prints
//                                            "segments seconds peak_rss_kB" and
//                                            with "digest" the hash of its scene
//   bench_pipe_network openline DEM FILE setup|parse|ground
//                                            the same process up to a step of
//                                            the command, no tubes: the viewer
//                                            and its map only (setup), every
//                                            line's points read through the same
//                                            feature source (parse), and their
//                                            ground heights and scene coordinates
//                                            as the command makes them (ground);
//                                            prints "points seconds peak_rss_kB"
#include "CXPipeLineCtrl.h"
#include "PipeTileLines.h"
#include "DBPipe.h"
#include "PipeTiles.h"

#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <earth/ElevationQuery.h>
#include <earth/Feature.h>
#include <earth/FeatureSource.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>

#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/SpatialReference.h>
#include <earth/TileSource.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LOD>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/PagedLOD>
#include <osgDB/ReadFile>

#include <QCoreApplication>
#include <QDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts the nodes of a tile.
class NodeCounter : public osg::NodeVisitor
{
public:
    NodeCounter() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Node& node) override
    {
        ++count;
        traverse(node);
    }
    long count = 0;
};

// A hash (FNV-1a) of what a scene shows: the kind, name and mask of every
// node in order, matrices, LOD ranges and centres, and every geometry's
// arrays and primitive sets. Sharing objects does not change it.
class SceneDigest : public osg::NodeVisitor
{
public:
    // Nodes masked out (drawing nothing) are not visited. With named, the
    // GID and vertex count of every segment a merged geometry holds too.
    // With packed, a merged geometry's float normals are hashed as the
    // normalized signed bytes round(127 x) of each component.
    explicit SceneDigest(bool named = false, bool packed = false)
        : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_named(named), m_packed(packed)
    {
    }
    void apply(osg::Node& node) override
    {
        text(node.className());
        text(node.getName());
        const osg::Node::NodeMask mask = node.getNodeMask();
        bytes(&mask, sizeof(mask));
        if (auto* mt = dynamic_cast<osg::MatrixTransform*>(&node))
            bytes(mt->getMatrix().ptr(), sizeof(double) * 16);
        if (auto* lod = dynamic_cast<osg::LOD*>(&node)) {
            bytes(lod->getCenter().ptr(), sizeof(osg::Vec3));
            for (const auto& range : lod->getRangeList())
                bytes(&range, sizeof(range));
        }
        if (auto* geode = node.asGeode())
            for (unsigned i = 0; i < geode->getNumDrawables(); ++i)
                drawable(geode->getDrawable(i));
        text("{");
        traverse(node);
        text("}");
    }
    unsigned long long hash = 1469598103934665603ull;

private:
    bool m_named, m_packed;
    void bytes(const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    }
    void text(const std::string& s) { bytes(s.c_str(), s.size() + 1); }
    void array(const osg::Array* a)
    {
        if (!a) {
            text("-");
            return;
        }
        text(a->className());
        const int binding = a->getBinding();
        bytes(&binding, sizeof(binding));
        bytes(a->getDataPointer(), a->getTotalDataSize());
    }
    void drawable(osg::Drawable* d)
    {
        text(d->className());
        osg::Geometry* g = d->asGeometry();
        if (!g)
            return;
        array(g->getVertexArray());
        const auto* floats = dynamic_cast<const osg::Vec3Array*>(g->getNormalArray());
        if (m_packed && floats && ductnet::PipeTileLines::of(g)) {
            osg::ref_ptr<osg::Vec3bArray> packed = new osg::Vec3bArray;
            for (const osg::Vec3f& n : *floats) {
                signed char c[3];
                for (int i = 0; i < 3; ++i)
                    c[i] = static_cast<signed char>(std::round(std::max(-1.0f, std::min(1.0f, n[i])) * 127.0f));
                packed->push_back(osg::Vec3b(c[0], c[1], c[2]));
            }
            packed->setBinding(floats->getBinding());
            array(packed.get());
        } else {
            array(g->getNormalArray());
        }
        array(g->getColorArray());
        array(g->getTexCoordArray(0));
        if (const ductnet::PipeTileLines* lines = m_named ? ductnet::PipeTileLines::of(g) : nullptr)
            for (size_t i = 0; i < lines->records.size(); ++i) {
                text(lines->records[i]->m_gid);
                const unsigned n = lines->first[i + 1] - lines->first[i];
                bytes(&n, sizeof(n));
            }
        for (unsigned i = 0; i < g->getNumPrimitiveSets(); ++i) {
            const osg::PrimitiveSet* p = g->getPrimitiveSet(i);
            const GLenum mode = p->getMode();
            const unsigned n = p->getNumIndices();
            bytes(&mode, sizeof(mode));
            bytes(&n, sizeof(n));
            for (unsigned j = 0; j < n; ++j) {
                const unsigned index = p->index(j);
                bytes(&index, sizeof(index));
            }
        }
    }
};

int tiles(const std::string& work, const std::string& digest)
{
    const std::string db = work + "/pipes.sqlite";
    std::ofstream(work + "/pipe.xml") << "<pipeline><conn><str>" << db << "</str></conn></pipeline>\n";
    QDir::setCurrent(QString::fromStdString(work));
    CXPipeLineCtrl::instance().linkKinds();
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setPluginStringData("srs", "EPSG:32649");
    options->setPluginStringData("extent", "500000 3300000 508000 3308000");
    const double t0 = now();
    osg::ref_ptr<osg::Node> graph = osgDB::readRefNodeFile("net.pipe_qmv", options.get());
    if (!graph.valid())
        return 1;
    std::vector<std::string> pending = {static_cast<osg::PagedLOD*>(graph->asGroup()->getChild(0))->getFileName(0)};
    std::vector<osg::ref_ptr<osg::Node>> leaves;
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        osg::ref_ptr<osg::Node> tile = osgDB::readRefNodeFile(name);
        if (!tile.valid())
            return 1;
        if (name.find(".3_") != std::string::npos) {
            leaves.push_back(tile);
            continue;
        }
        for (unsigned i = 0; i < tile->asGroup()->getNumChildren(); ++i)
            pending.push_back(static_cast<osg::PagedLOD*>(tile->asGroup()->getChild(i))->getFileName(0));
    }
    const double seconds = now() - t0;
    NodeCounter counter;
    for (const osg::ref_ptr<osg::Node>& leaf : leaves)
        leaf->accept(counter);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu %ld %.6f %ld\n", leaves.size(), counter.count, seconds, usage.ru_maxrss);
    if (!digest.empty()) {
        // the leaves in the walk's order, which is fixed
        SceneDigest d(digest != "digest", digest == "packed");
        for (const osg::ref_ptr<osg::Node>& leaf : leaves)
            leaf->accept(d);
        std::printf("digest %016llx\n", d.hash);
    }
    return 0;
}

int records(const std::string& work)
{
    const std::string db = work + "/pipes.sqlite";
    std::ofstream(work + "/pipe.xml") << "<pipeline><conn><str>" << db << "</str></conn></pipeline>\n";
    QDir::setCurrent(QString::fromStdString(work));
    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    const double t0 = now();
    osg::ref_ptr<earth::SpatialReference> srs = earth::SpatialReference::create("EPSG:32649");
    osg::ref_ptr<const earth::Profile> profile = earth::Profile::create(srs.get(), 500000, 3300000, 508000, 3308000, 0, 0);
    size_t held = 0, found = 0;
    for (const auto& [key, create] : control.m_pipeCreators) {
        osg::ref_ptr<DBPipe> pipe = create();
        held += pipe->getLines().size();
        std::vector<osg::ref_ptr<DBPoint>> features;
        const auto range = control.m_pointCreators.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            features.push_back(it->second());
        for (const osg::ref_ptr<DBPoint>& feature : features)
            held += feature->getPoints().size();
        for (unsigned x = 0; x < 8; ++x)
            for (unsigned y = 0; y < 8; ++y) {
                const earth::GeoExtent leaf = earth::TileKey(3, x, y, profile.get()).getExtent();
                found += pipe->linesMeeting(leaf).size();
                for (const osg::ref_ptr<DBPoint>& feature : features)
                    found += feature->pointersInside(leaf).size();
            }
    }
    const double seconds = now() - t0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu %zu %.6f %ld\n", held, found, seconds, usage.ru_maxrss);
    return 0;
}

int heights(const std::string& dem, const std::string& xy)
{
    std::vector<std::pair<double, double>> points;
    std::ifstream in(xy);
    for (double x, y; in >> x >> y;)
        points.emplace_back(x, y);
    osg::ref_ptr<earth::Map> map = new earth::Map();
    earth::TileSourceOptions source;
    source.setDriver("gdal");
    source.url(dem);
    map->addLayer(new earth::ElevationLayer("dem", source));
    g_playerManager.setHeightMap(map.get());
    osg::ref_ptr<earth::SpatialReference> utm = earth::SpatialReference::create("EPSG:32649");
    g_playerManager.setHeightSRS(utm.get());
    g_playerManager.getHeight(points.front().first, points.front().second); // opens the layer
    const double t0 = now();
    double sum = 0;
    for (const auto& [x, y] : points)
        sum += g_playerManager.getHeight(x, y);
    const double seconds = now() - t0;
    std::printf("%zu %.6f %.4f\n", points.size(), seconds, sum);
    g_playerManager.setHeightMap(nullptr);
    return 0;
}

// The steps of "OpenLine:" before its tubes, as openLine takes them: every
// line part's points read through an OGR feature source opened with the same
// options and, with `ground`, draped on the map's terrain at the same depth
// and turned into scene coordinates. Returns the number of points.
long readLines(const std::string& file, const earth::Map* map, bool ground)
{
    earth::Drivers::OGRFeatureOptions options;
    options.name() = "pipeline";
    options.url() = file;
    options.buildSpatialIndex() = true;
    options.openWrite() = false;
    osg::ref_ptr<earth::Features::FeatureSource> source = earth::Features::FeatureSourceFactory::create(options);
    if (!source.valid() || source->open().isError() || !source->getFeatureProfile())
        return -1;
    const earth::SpatialReference* srs = source->getFeatureProfile()->getSRS();
    earth::ElevationQuery query(map);
    long points = 0;
    osg::ref_ptr<earth::Features::FeatureCursor> cursor = source->createFeatureCursor();
    while (cursor.valid() && cursor->hasMore()) {
        osg::ref_ptr<earth::Features::Feature> feature = cursor->nextFeature();
        std::vector<const earth::Symbology::Geometry*> parts{feature.valid() ? feature->getGeometry() : nullptr};
        while (!parts.empty()) {
            const earth::Symbology::Geometry* g = parts.back();
            parts.pop_back();
            if (auto* multi = dynamic_cast<const earth::Symbology::MultiGeometry*>(g)) {
                for (auto it = multi->getComponents().rbegin(); it != multi->getComponents().rend(); ++it)
                    parts.push_back(it->get());
            } else if (g) {
                std::vector<osg::Vec3d> line(g->begin(), g->end());
                points += static_cast<long>(line.size());
                if (!ground)
                    continue;
                query.getElevations(line, srs, true, 0.0);
                for (osg::Vec3d& p : line)
                    p.z() -= 1.5;
                srs->transform(line, srs->getGeocentricSRS());
            }
        }
    }
    return points;
}

int openLine(const std::string& dem, const std::string& file, const std::string& step)
{
    const bool digest = step == "digest";
    osg::ref_ptr<earth::Map> map = new earth::Map();
    earth::TileSourceOptions source;
    source.setDriver("gdal");
    source.url(dem);
    map->addLayer(new earth::ElevationLayer("dem", source));
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->InitSceneGraph();
    viewer->m_mapNode = new earth::MapNode(map.get());
    CXPipeLineCtrl& control = CXPipeLineCtrl::instance();
    control.setUp();
    const double t0 = now();
    if (step == "setup" || step == "parse" || step == "ground") {
        const long points = step == "setup" ? 0 : readLines(file, map.get(), step == "ground");
        const double seconds = now() - t0;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld %.6f %ld\n", points, seconds, usage.ru_maxrss);
        viewer->m_mapNode = nullptr;
        return points < 0 ? 1 : 0;
    }
    control.runCommand("OpenLine:" + file + ",1.5,0,1,0,1", nullptr);
    const double seconds = now() - t0;
    auto it = control.m_lines.find(file);
    if (it == control.m_lines.end())
        return 1;
    // The segments: the transforms under the lines' groups (nothing else
    // holds one), counted without a walk over the whole scene.
    long segments = 0;
    for (unsigned i = 0; i < it->second->getNumChildren(); ++i)
        if (const osg::Group* line = it->second->getChild(i)->asGroup())
            segments += line->getNumChildren();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld %.6f %ld\n", segments, seconds, usage.ru_maxrss);
    if (digest) {
        SceneDigest d;
        it->second->accept(d);
        std::printf("digest %016llx\n", d.hash);
    }
    control.runRemove("Remove:" + file);
    viewer->m_mapNode = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // the program started and stopped with no work: what every run costs
    // before its first row (the libraries loaded and bound)
    if (argc == 2 && std::string(argv[1]) == "start")
        return 0;
    if ((argc == 3 || (argc == 4 && (std::string(argv[3]) == "digest" || std::string(argv[3]) == "drawn" ||
                                            std::string(argv[3]) == "packed"))) &&
        std::string(argv[1]) == "tiles")
        return tiles(argv[2], argc == 4 ? argv[3] : "");
    if (argc == 3 && std::string(argv[1]) == "records")
        return records(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "heights" && std::ifstream(argv[3]).good())
        return heights(argv[2], argv[3]);
    const std::string step = argc == 5 ? argv[4] : "";
    if ((argc == 4 || (argc == 5 && (step == "digest" || step == "setup" || step == "parse" || step == "ground"))) &&
        std::string(argv[1]) == "openline")
        return openLine(argv[2], argv[3], step);
    std::fprintf(stderr, "usage: %s start | tiles WORK [digest|drawn|packed] | records WORK | heights DEM.tif XY.txt | openline DEM.tif FILE [digest|setup|parse|ground]\n", argv[0]);
    return 2;
}
