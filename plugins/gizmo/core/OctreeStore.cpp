/*
 * Keeps the octree of a point cloud directory: loadState builds the nodes from the hierarchy
 * files, queries read points from the node files, and marking sets flags on points held in memory.
 * Marks are queued by addMarkPoint, applied by one background thread in processMarkQueue, and
 * reach the files in flush, which also releases nodes no longer in use. Queries read the files and
 * not the nodes' memory, so they see marks only after a flush. Nodes own their children and hold
 * plain pointers to parent and store, so the store must outlive them.
 */
#include "OctreeStore.h"

#include "OctreeUtilities.h"
#include "PolygonTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace Potree {

OctreeNode::OctreeNode(OctreeStore* s, OctreeNode* p, int i, const BoundingBox& b, int l)
    : index(i), box(b), level(l), parent(p), store(s)
{
}

// Built from the root down: child 5 of child 3 of the root is "r35".
std::string OctreeNode::name() const
{
    return parent ? parent->name() + char('0' + index) : std::string("r");
}

// Splits the digits after "r" into folders of hierarchyStepSize digits and drops the incomplete
// rest. With a step of 3, "r0123456" gives "r/012/345/", and "r01" gives "r/".
std::string OctreeNode::hierarchyPath() const
{
    const std::string d = name().substr(1);
    const std::size_t s = std::size_t(store->description().hierarchyStepSize);
    std::string path = "r/";
    for (std::size_t i = 0; s > 0 && i < d.size() / s; ++i)
        path += d.substr(i * s, s) + "/";
    return path;
}

std::string OctreeNode::path() const
{
    return hierarchyPath() + name() + store->extension();
}

std::string OctreeNode::filePath() const
{
    return store->workDir() + "/data/" + path();
}

// Halves with each level: a root spacing of 8 is 2 at level 2.
float OctreeNode::spacing() const
{
    return float(store->description().spacing) / std::pow(2.0f, float(level));
}

// Descends one digit per level for as long as the wanted name begins with this node's name.
// Returns null when the names differ or the child does not exist.
OctreeNode* OctreeNode::findNode(const std::string& wanted)
{
    const std::string own = name();
    if (wanted.size() == own.size())
        return wanted == own ? this : nullptr;
    if (wanted.size() < own.size() || wanted.compare(0, own.size(), own) != 0)
        return nullptr;
    const int i = wanted[own.size()] - '0';
    if (i < 0 || i > 7 || children.empty() || !children[std::size_t(i)])
        return nullptr;
    return children[std::size_t(i)]->findNode(wanted);
}

// i must be 0 to 7. A child already in that slot is destroyed together with its subtree.
OctreeNode* OctreeNode::createChild(int i)
{
    if (children.empty())
        children.resize(8);
    children[std::size_t(i)] = std::make_unique<OctreeNode>(store, this, i, childBox(box, i), level + 1);
    return children[std::size_t(i)].get();
}

// Replaces the points in memory with those in the file. A node with a point count of 0 may lack a
// file and still succeeds. isInMemory is set on failure too, so markPoint does not read the file
// again.
bool OctreeNode::load(std::string* error)
{
    OSGPointReader reader(filePath(), box, store->attributes());
    points.clear();
    if (!reader.ok() && pointCount > 0 && error)
        *error = reader.error();
    while (reader.advance())
        points.push_back(reader.current());
    isInMemory = true;
    return reader.ok() || pointCount == 0;
}

bool OctreeNode::intersects(const Vector3& lo, const Vector3& hi) const
{
    auto axis = [](double a, double b, double nlo, double nhi) {
        // Two intervals overlap when the start of one lies in the other. Bounds are inclusive, so
        // boxes that just touch count as intersecting.
        return (a >= nlo && a <= nhi) || (nlo >= a && nlo <= b);
    };
    return axis(lo.x, hi.x, box.min.x, box.max.x) && axis(lo.y, hi.y, box.min.y, box.max.y) &&
           axis(lo.z, hi.z, box.min.z, box.max.z);
}

bool OctreeNode::liesWithin(const Vector3& lo, const Vector3& hi) const
{
    return box.min.x >= lo.x && box.min.y >= lo.y && box.min.z >= lo.z && box.max.x <= hi.x &&
           box.max.y <= hi.y && box.max.z <= hi.z;
}

void OctreeNode::traverse(const std::function<void(OctreeNode&)>& callback)
{
    callback(*this);
    for (auto& c : children)
        if (c)
            c->traverse(callback);
}

// Walks the tree anew for each level instead of holding a whole level in a queue. Levels are
// absolute and start at 0, so call this on the root. Within a level, children come in descending
// index order because the stack returns the last one pushed.
void OctreeNode::traverseBreadthFirst(const std::function<void(OctreeNode&)>& callback)
{
    for (int wanted = 0;; ++wanted) {
        bool any = false;
        std::vector<OctreeNode*> stack{this};
        while (!stack.empty()) {
            OctreeNode* n = stack.back();
            stack.pop_back();
            if (n->level == wanted) {
                callback(*n);
                any = true;
            } else if (n->level < wanted) {
                for (auto& c : n->children)
                    if (c)
                        stack.push_back(c.get());
            }
        }
        if (!any)
            return;
    }
}

// Returns this node and those below it, breadth first with children in ascending order; levels = 2
// gives the node and its children.
std::vector<OctreeNode*> OctreeNode::hierarchy(int levels)
{
    std::vector<OctreeNode*> out;
    std::vector<OctreeNode*> queue{this};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        OctreeNode* n = queue[i];
        // The queue is ordered by level, so the first node that is too deep ends the search.
        if (n->level >= level + levels)
            break;
        out.push_back(n);
        for (auto& c : n->children)
            if (c)
                queue.push_back(c.get());
    }
    return out;
}

OctreeStore::OctreeStore(std::string workDir) : m_workDir(std::move(workDir)) {}

// The marking thread uses this object, and destroying a joinable std::thread ends the program, so
// it has to be joined first.
OctreeStore::~OctreeStore()
{
    waitForMarking();
}

std::string OctreeStore::extension() const
{
    switch (m_description.outputFormat) {
    case 0: return ".bin";
    case 1: return ".las";
    case 2: return ".laz";
    }
    return "";
}

// The old tree is dropped first and the new one is built in a local, moved into m_root after the
// last check. A failed load therefore leaves a store without a tree, though m_description may
// already have changed.
bool OctreeStore::loadState(std::string& error)
{
    m_root.reset();
    try {
        std::ifstream in(m_workDir + "/cloud.js");
        if (!in) {
            error = "点云目录中没有 cloud.js：" + m_workDir;
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        if (!m_description.parse(text.str(), error))
            return false;
        if (m_description.outputFormat != 0) {
            error = "不支持 LAS/LAZ 格式的点云节点文件";
            return false;
        }
        // Marking finds points by position and stores its result in the flags, so both attributes
        // are required.
        if (m_description.pointAttributes.indexOf(PointAttribute::POSITION_CARTESIAN) < 0 ||
            m_description.pointAttributes.indexOf(PointAttribute::USINGFLAGS) < 0) {
            error = "点云属性中缺少 POSITION_CARTESIAN 或 USINGFLAGS";
            return false;
        }
        std::vector<std::string> files;
        const fs::path top = fs::path(m_workDir) / "data" / "r";
        std::error_code ec;
        if (!fs::is_directory(top, ec)) {
            error = "点云目录中没有 data/r";
            return false;
        }
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file() && hasSuffix(it->path().filename().string(), ".hrc"))
                files.push_back(it->path().string());
        // Shorter paths first: a hierarchy file deeper in the folders refers to a node created by
        // one above it, which must exist before findNode looks for it.
        std::stable_sort(files.begin(), files.end(),
                         [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        if (files.empty()) {
            error = "点云目录中没有层级文件 (.hrc)";
            return false;
        }
        auto root = std::make_unique<OctreeNode>(this, nullptr, -1, m_description.boundingBox, 0);
        root->isInMemory = false;
        for (const std::string& file : files) {
            const std::string nodeName = fs::path(file).stem().string();
            OctreeNode* node = root->findNode(nodeName);
            if (!node) {
                error = "层级文件所指的节点不存在：" + nodeName;
                return false;
            }
            std::ifstream h(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(h)), std::istreambuf_iterator<char>());
            // Records are 5 bytes, a child mask and a 32-bit count, in breadth-first order.
            // Children are appended as their parent's record is read, so record number at belongs
            // to chunk[at]. A first mask of 5 has bits 0 and 2 set and appends children 0 and 2,
            // which records 1 and 2 then describe.
            std::vector<OctreeNode*> chunk{node};
            for (std::size_t k = 0; k + 5 <= bytes.size(); k += 5) {
                const std::size_t at = k / 5;
                if (at >= chunk.size()) {
                    error = "层级文件的记录多于其节点：" + file;
                    return false;
                }
                OctreeNode* n = chunk[at];
                const unsigned char mask = static_cast<unsigned char>(bytes[k]);
                int32_t count = 0;
                std::memcpy(&count, bytes.data() + k + 1, 4);
                if (count < 0) {
                    error = "层级文件中的点数无效：" + file;
                    return false;
                }
                n->pointCount = uint32_t(count);
                if (mask != 0) {
                    n->children.resize(8);
                    // Ascending bit order is part of the format; another order would give the
                    // following records to the wrong nodes.
                    for (int i = 0; i < 8; ++i)
                        if (mask & (1 << i)) {
                            OctreeNode* c = n->createChild(i);
                            c->isInMemory = false;
                            chunk.push_back(c);
                        }
                }
            }
        }
        // Every node the hierarchy names must have a whole node file.
        std::string missing;
        const int64_t pointBytes = m_description.pointAttributes.byteSize();
        root->traverse([&](OctreeNode& n) {
            // traverse cannot be stopped, so the remaining nodes are skipped here and the first
            // problem found is the one reported.
            if (!missing.empty())
                return;
            const int32_t size = fileSizeOf(n.filePath());
            if (size < 0) {
                // A node without points needs no file.
                if (n.pointCount > 0)
                    missing = "点云节点文件不存在：" + n.filePath();
                return;
            }
            if (size != kNodeHeaderBytes + int64_t(n.pointCount) * pointBytes) {
                missing = "点云节点文件与层级中的点数不符：" + n.filePath();
                return;
            }
            // The file's own count (its first four bytes) is what its readers
            // go by: a negative one, or one that runs past the file's end,
            // would drop the node's points from every query and analysis.
            int32_t own = -1;
            std::ifstream in(n.filePath(), std::ios::binary);
            if (size > 0 && (!in.read(reinterpret_cast<char*>(&own), 4) || own != int32_t(n.pointCount)))
                missing = "点云节点文件头中的点数无效：" + n.filePath();
        });
        if (!missing.empty()) {
            error = missing;
            return false;
        }
        m_root = std::move(root);
        return true;
    } catch (const std::exception& e) {
        // Directory iteration above can throw; its errors are reported like the other failures.
        error = std::string("无法读取点云：") + e.what();
        return false;
    }
}

// Appends to out without clearing it. The lock lets one query run at a time.
void OctreeStore::pointsInBox(const Vector3& lo, const Vector3& hi, std::vector<Point>& out)
{
    std::lock_guard<std::mutex> hold(m_queryLock);
    if (!m_root)
        return;
    std::function<void(OctreeNode&)> visit = [&](OctreeNode& n) {
        // Skipping a node skips its subtree too, which relies on child boxes lying inside their
        // parent's.
        if (!n.intersects(lo, hi))
            return;
        OSGPointReader reader(n.filePath(), n.box, attributes());
        out.reserve(out.size() + std::size_t(reader.pointCount()));
        // When the node's box lies wholly in the query, the test for each point is left out.
        const bool all = n.liesWithin(lo, hi);
        const BoundingBox query(lo, hi);
        while (reader.advance())
            if (all || query.contains(reader.current().position))
                out.push_back(reader.current());
        // Frees the node's bytes before the descent; otherwise the files of a whole branch would
        // be in memory together.
        reader.finish();
        for (auto& c : n.children)
            if (c)
                visit(*c);
    };
    visit(*m_root);
}

void OctreeStore::pointsInPolygon(const std::vector<Vector3>& ring, std::vector<Point>& out, Point& lowest,
                                  Point& highest)
{
    std::lock_guard<std::mutex> hold(m_queryLock);
    const double big = std::numeric_limits<double>::max();
    Vector3 lo{big, big, big}, hi{-big, -big, -big};
    for (const Vector3& v : ring) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    // These values make the first point found replace both. If none is found, z stays at the
    // largest or lowest double, which tells the caller so.
    lowest.position.z = big;
    highest.position.z = -big;
    if (!m_root || ring.empty())
        return;
    // The ring's box, open in z: the polygon test looks at x and y only.
    lo.z = -big;
    hi.z = big;
    std::function<void(OctreeNode&)> visit = [&](OctreeNode& n) {
        if (!n.intersects(lo, hi))
            return;
        OSGPointReader reader(n.filePath(), n.box, attributes());
        while (reader.advance()) {
            const Point& p = reader.current();
            // Only result 2 is left out; points with another result are kept.
            if (pointInPolygon(p.position, ring) == 2)
                continue;
            out.push_back(p);
            // Strict comparison: among points of equal height the first one met stays.
            if (p.position.z < lowest.position.z)
                lowest = p;
            if (p.position.z > highest.position.z)
                highest = p;
        }
        reader.finish();
        for (auto& c : n.children)
            if (c)
                visit(*c);
    };
    visit(*m_root);
}

// Follows the single path of nodes whose boxes hold pos, loading them as needed, and stops at the
// first point within 0.0001 on each axis. Returns the node changed, or null when no point matches.
OctreeNode* OctreeStore::markPoint(const Vector3& pos, uint32_t value)
{
    OctreeNode* n = m_root.get();
    if (!n || !n->box.contains(pos))
        return nullptr;
    while (n) {
        // Set along the whole path, not just on the node that matches, so the next flush keeps
        // these nodes in memory.
        n->visited = true;
        if (!n->isInMemory)
            n->load();
        for (Point& p : n->points)
            if (std::fabs(p.position.x - pos.x) < 0.0001 && std::fabs(p.position.y - pos.y) < 0.0001 &&
                std::fabs(p.position.z - pos.z) < 0.0001) {
                // Adds bits and keeps the flags already set.
                p.flags |= value;
                n->modified = true;
                return n;
            }
        const int i = childIndexOf(n->box, pos);
        if (i < 0 || n->children.empty() || !n->children[std::size_t(i)])
            return nullptr;
        n = n->children[std::size_t(i)].get();
    }
    return nullptr;
}

void OctreeStore::addMarkPoint(const Point& p)
{
    m_markQueue.push_back(p);
    // The 100001st queued point starts a batch; smaller remainders wait for flush.
    if (m_markQueue.size() > 100000)
        processMarkQueue();
}

void OctreeStore::processMarkQueue()
{
    std::vector<Point> batch;
    batch.swap(m_markQueue);
    // One marker runs at a time: two would change the same nodes, and assigning to a std::thread
    // that is still joinable ends the program. If the previous batch is unfinished, the caller
    // blocks here.
    waitForMarking();
    // The batch moves into the thread, so m_markQueue can take new points meanwhile.
    m_marker = std::thread([this, batch = std::move(batch)] {
        for (const Point& p : batch)
            if (markPoint(p.position, flagValue))
                ++markedCount;
    });
}

void OctreeStore::waitForMarking()
{
    if (m_marker.joinable())
        m_marker.join();
}

bool OctreeStore::flush(std::string* error)
{
    processMarkQueue();
    // After this join no marking thread touches the nodes, so flushNode may write and free their
    // points.
    waitForMarking();
    return m_root ? flushNode(*m_root, error) : true;
}

// Writes changed nodes and frees those not visited since the last flush. A node visited before one
// flush is kept by it, and freed by the next if nothing visits it in between.
bool OctreeStore::flushNode(OctreeNode& n, std::string* error)
{
    bool ok = true;
    if (n.visited && n.modified) {
        ok = writeToDisk(n, n.points, error);
        n.modified = !ok;
    } else if (!n.visited && n.isInMemory) {
        std::vector<Point>().swap(n.points);
        n.isInMemory = false;
    }
    n.visited = false;
    for (auto& c : n.children)
        if (c)
            ok = flushNode(*c, error) && ok;
    return ok;
}

// Writes to a temporary file beside the target and renames it over the old one, so a failed write
// leaves the old node file as it was.
bool OctreeStore::writeToDisk(OctreeNode& node, const std::vector<Point>& points, std::string* error)
{
    const std::string path = node.filePath();
    const std::string temporary = path + ".writing";
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    bool ok = !ec;
    if (ok) {
        // The count equals the number of points, so addPoint accepts every one of them.
        OSGPointWriter writer(temporary, node.box, attributes(), int(points.size()), node.spacing(), node.index,
                              node.level);
        for (const Point& p : points)
            writer.addPoint(p);
        ok = writer.finish();
    }
    if (ok)
        fs::rename(temporary, path, ec);
    if (!ok || ec) {
        // ec was tested above and may be overwritten; a failure to remove the temporary file is
        // not reported.
        fs::remove(temporary, ec);
        if (error)
            *error = "无法写入点云节点文件 " + path;
        return false;
    }
    return true;
}

} // namespace Potree
