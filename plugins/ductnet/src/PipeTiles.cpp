#include "PipeTiles.h"
#include "PipeTileLines.h"

#include "CXPipeLineCtrl.h"
#include "MapFrame.h"

#include <scenehub/CommandHandler.h>

#include <earth/SpatialReference.h>

#include <osg/MatrixTransform>
#include <osg/observer_ptr>
#include <osgDB/FileNameUtils>
#include <osgDB/Registry>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <shared_mutex>
#include <vector>

namespace {

// The parts of a leaf placed by transforms: the first transform on each
// path below it (a fitting's, a well's, a segment's that draws nothing),
// each met once.
class LeafParts : public osg::NodeVisitor
{
public:
    LeafParts() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
    void apply(osg::MatrixTransform& mt) override
    {
        if (seen.insert(&mt).second)
            parts.push_back(&mt);
    }
    std::vector<osg::MatrixTransform*> parts;
    std::set<osg::MatrixTransform*> seen;
};

// The leaf's one affine map is exact only at its centre: the earth curves
// away from the plane, d^2 / 2R at d from it (a metre 3.5 km off, as on a
// 40 km extent's leaves). So each part (a fitting, a well, a merged
// segment) gets its own map, exact at the part's centre, and the leaf's map
// is taken back out: a vertex rho from its part's centre then lies within
// rho^2 / 2R of its place (1.2 mm at the ends of a 250 m segment), whatever
// the extent. The maps are made in one batch.
void placePartsExactly(osg::Node* tile, const earth::SpatialReference* srs, const osg::Matrixd& leaf)
{
    LeafParts found;
    tile->accept(found);
    const std::vector<ductnet::MergedCell> cells = ductnet::mergedCells(tile);
    if (!srs) {
        // nothing to move by: the merged segments are only packed
        ductnet::moveSegments(cells, {});
        return;
    }
    std::vector<osg::Vec3d> centres;
    centres.reserve(found.parts.size());
    for (osg::MatrixTransform* mt : found.parts) {
        // A segment's transform has no children: its initial bound says
        // where the segment lies, in the planar frame.
        if (mt->getNumChildren() == 0 && mt->getInitialBound().valid()) {
            centres.push_back(osg::Vec3d(mt->getInitialBound().center()));
            continue;
        }
        osg::BoundingSphere bound;
        for (unsigned i = 0; i < mt->getNumChildren(); ++i)
            bound.expandBy(mt->getChild(i)->getBound());
        centres.push_back((bound.valid() ? osg::Vec3d(bound.center()) : osg::Vec3d()) * mt->getMatrix());
    }
    for (const ductnet::MergedCell& cell : cells)
        for (const osg::Geometry* g : cell.geometries)
            for (const osg::Vec3f& middle : ductnet::PipeTileLines::of(g)->middles)
                centres.push_back(osg::Vec3d(middle));
    if (centres.empty())
        return;
    const std::vector<osg::Matrixd> maps = ductnet::mapToWorld(srs, centres);
    const osg::Matrixd back = osg::Matrixd::inverse(leaf);
    for (size_t i = 0; i < found.parts.size(); ++i) {
        osg::MatrixTransform* mt = found.parts[i];
        mt->setMatrix(mt->getMatrix() * (maps[i] * back));
        if (mt->getNumChildren() == 0 && mt->getInitialBound().valid()) {
            const osg::BoundingSphere b = mt->getInitialBound();
            mt->setInitialBound(osg::BoundingSphere(osg::Vec3(osg::Vec3d(b.center()) * maps[i] * back), b.radius()));
        }
    }
    std::vector<osg::Matrixd> moves;
    moves.reserve(maps.size() - found.parts.size());
    for (size_t i = found.parts.size(); i < maps.size(); ++i)
        moves.push_back(maps[i] * back);
    ductnet::moveSegments(cells, moves);
}

std::shared_mutex g_registryMutex;
unsigned g_uidCounter = 0;
std::map<unsigned, osg::observer_ptr<CQMVPipeGraph>>& registry()
{
    static std::map<unsigned, osg::observer_ptr<CQMVPipeGraph>> r;
    return r;
}

bool readNumber(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(out);
}

} // namespace

unsigned registerPipeGraph(CQMVPipeGraph* graph)
{
    std::unique_lock<std::shared_mutex> lock(g_registryMutex);
    registry()[++g_uidCounter] = graph;
    return g_uidCounter;
}

osg::ref_ptr<CQMVPipeGraph> findPipeGraph(unsigned uid)
{
    std::shared_lock<std::shared_mutex> lock(g_registryMutex);
    auto it = registry().find(uid);
    osg::ref_ptr<CQMVPipeGraph> graph;
    if (it != registry().end())
        it->second.lock(graph);
    return graph;
}

CQMVPipeGraph::CQMVPipeGraph(const osgDB::Options* options)
{
    auto data = [options](const char* key) { return options ? options->getPluginStringData(key) : std::string(); };
    const std::vector<std::string> items = Scenehub::splitStr(data("extent"), " ");
    double box[4];
    bool ok = items.size() >= 4;
    for (int i = 0; ok && i < 4; ++i)
        ok = readNumber(items[size_t(i)], box[i]);
    ok = ok && box[2] > box[0] && box[3] > box[1];
    osg::ref_ptr<earth::SpatialReference> srs = ok ? earth::SpatialReference::create(data("srs")) : nullptr;
    if (!srs.valid())
        return;
    osg::ref_ptr<const earth::Profile> profile = earth::Profile::create(srs.get(), box[0], box[1], box[2], box[3], 0, 0);
    if (!profile.valid() || !profile->isOK())
        return;
    m_rootKey = earth::TileKey(0, 0, 0, profile.get());
    m_baseZ = std::atof(data("baseZ").c_str());
    m_uid = registerPipeGraph(this);
    m_rootExtent = m_rootKey.getExtent();
    m_valid = true;
    addChild(createPagedTile(m_rootKey, m_uid));
}

CQMVPipeGraph::~CQMVPipeGraph() = default;

std::string CQMVPipeGraph::tileName(unsigned uid, unsigned level, unsigned x, unsigned y)
{
    return std::to_string(uid) + "." + std::to_string(level) + "_" + std::to_string(x) + "_" + std::to_string(y) +
           ".pipe_pseudo_qmv";
}

bool CQMVPipeGraph::parseTileName(const std::string& name, unsigned& uid, unsigned& level, unsigned& x, unsigned& y)
{
    // Digits only (no sign, no directory), then the extension and nothing else.
    int used = -1;
    char ext[16] = {0};
    for (char c : name.substr(0, name.find('.') == std::string::npos ? 0 : name.find('.')))
        if (c < '0' || c > '9')
            return false;
    if (std::sscanf(name.c_str(), "%u.%u_%u_%u.%15[a-z_]%n", &uid, &level, &x, &y, ext, &used) != 5 ||
        used != int(name.size()) || std::string(ext) != "pipe_pseudo_qmv")
        return false;
    return tileName(uid, level, x, y) == name;
}

bool CQMVPipeGraph::inGrid(unsigned level, unsigned x, unsigned y) const
{
    unsigned wide = 0, high = 0;
    m_rootKey.getProfile()->getNumTiles(level, wide, high);
    return x < wide && y < high;
}

void CQMVPipeGraph::tileBound(const earth::GeoExtent& extent, osg::Vec3d& centre, double& radius) const
{
    double cx = 0, cy = 0;
    extent.getCentroid(cx, cy);
    const osg::Vec3d c(cx, cy, m_baseZ), k(extent.xMin(), extent.yMin(), m_baseZ);
    const earth::SpatialReference* srs = extent.getSRS();
    centre = c;
    if (srs)
        srs->transform(c, srs->getGeocentricSRS(), centre);
    radius = 2.0 * (c - k).length();
}

osg::PagedLOD* CQMVPipeGraph::createPagedTile(const earth::TileKey& key, unsigned uid)
{
    osg::Vec3d centre;
    double radius = 0;
    tileBound(key.getExtent(), centre, radius);
    osg::PagedLOD* plod = new osg::PagedLOD;
    plod->setCenter(osg::Vec3(centre));
    plod->setRadius(std::max(float(radius), float(radius)));
    plod->setFileName(0, tileName(uid, key.getLOD(), key.getTileX(), key.getTileY()));
    plod->setRange(0, 0.0f, float(radius));
    plod->setPriorityOffset(0, 0.0f);
    plod->setPriorityScale(0, 1.0f);
    return plod;
}

osg::Node* CQMVPipeGraph::createTile(unsigned level, unsigned x, unsigned y, unsigned uid)
{
    if (level > 3)
        return nullptr;
    const earth::Profile* profile = m_rootKey.getProfile();
    if (level <= 2) {
        osg::Group* group = new osg::Group;
        for (unsigned i = 2 * x; i <= 2 * x + 1; ++i)
            for (unsigned j = 2 * y; j <= 2 * y + 1; ++j)
                group->addChild(createPagedTile(earth::TileKey(level + 1, i, j, profile), uid));
        return group;
    }
    const earth::GeoExtent extent = earth::TileKey(3, x, y, profile).getExtent();
    osg::MatrixTransform* group = new osg::MatrixTransform(leafToWorld(extent));
    // The merged segments are built in place: each with the map exact at
    // its middle, the leaf's own taken back out, as placePartsExactly
    // places the other parts.
    ductnet::SegmentPlacing placing;
    if (const earth::SpatialReference* srs = extent.getSRS()) {
        const osg::Matrixd back = osg::Matrixd::inverse(group->getMatrix());
        placing = [srs, back](const std::vector<osg::Vec3d>& middles) {
            std::vector<osg::Matrixd> moves = ductnet::mapToWorld(srs, middles);
            for (osg::Matrixd& move : moves)
                move = move * back;
            return moves;
        };
    }
    osg::Node* pipes = CXPipeLineCtrl::instance().createTileNode(extent, placing);
    if (pipes)
        placePartsExactly(pipes, extent.getSRS(), group->getMatrix());
    group->addChild(pipes);
    return group;
}

osg::Matrixd CQMVPipeGraph::leafToWorld(const earth::GeoExtent& extent) const
{
    double cx = 0, cy = 0;
    extent.getCentroid(cx, cy);
    return ductnet::mapToWorld(extent.getSRS(), osg::Vec3d(cx, cy, m_baseZ));
}

ReaderWriterPipe::ReaderWriterPipe()
{
    supportsExtension("pipe_qmv", "osg qmv plugin");
}

osgDB::ReaderWriter::ReadResult ReaderWriterPipe::readNode(const std::string& fileName,
                                                           const osgDB::Options* options) const
{
    if (!acceptsExtension(osgDB::getLowerCaseFileExtension(fileName)))
        return ReadResult::FILE_NOT_HANDLED;
    osg::ref_ptr<CQMVPipeGraph> graph = new CQMVPipeGraph(options);
    if (!graph->valid())
        return ReadResult::ERROR_IN_READING_FILE;
    return ReadResult(graph.get(), ReadResult::FILE_LOADED);
}

QMVPipePseudoLoader::QMVPipePseudoLoader()
{
    supportsExtension("pipe_pseudo_qmv", "QMV pipe pseudo-loader");
}

osgDB::ReaderWriter::ReadResult QMVPipePseudoLoader::readNode(const std::string& fileName,
                                                              const osgDB::Options*) const
{
    if (!acceptsExtension(osgDB::getLowerCaseFileExtension(fileName)))
        return ReadResult::FILE_NOT_HANDLED;
    unsigned uid = 0, level = 0, x = 0, y = 0;
    if (!CQMVPipeGraph::parseTileName(fileName, uid, level, x, y))
        return ReadResult::ERROR_IN_READING_FILE;
    osg::ref_ptr<CQMVPipeGraph> graph = findPipeGraph(uid);
    if (!graph.valid())
        return ReadResult::ERROR_IN_READING_FILE;
    if (level <= 3 && !graph->inGrid(level, x, y))
        return ReadResult::ERROR_IN_READING_FILE;
    osg::ref_ptr<osg::Node> node = graph->createTile(level, x, y, uid);
    return ReadResult(node.get(), ReadResult::FILE_LOADED);
}

// Registered when the module loads.
REGISTER_OSGPLUGIN(pipe_qmv, ReaderWriterPipe)
REGISTER_OSGPLUGIN(pipe_pseudo_qmv, QMVPipePseudoLoader)
