// An octree point cloud in a folder: "cloud.js", hierarchy files (".hrc")
// and one node point file per node under "data/". Node points are read per
// node when an operation needs them.
#pragma once

#include "CloudDescription.h"
#include "OSGPointFile.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Potree {

class OctreeStore;

class OctreeNode
{
public:
    OctreeNode(OctreeStore* store, OctreeNode* parent, int index, const BoundingBox& box, int level);

    int index = -1;
    BoundingBox box;
    int level = 0;
    uint32_t pointCount = 0;
    OctreeNode* parent = nullptr;
    std::vector<std::unique_ptr<OctreeNode>> children;   // empty or 8 slots
    bool visited = false, modified = false, isInMemory = true;
    OctreeStore* store = nullptr;
    std::vector<Point> points;                           // when in memory

    bool isLeaf() const { return children.empty(); }
    std::string name() const;
    std::string hierarchyPath() const;
    std::string path() const;          // hierarchyPath + name + extension
    std::string filePath() const;      // workDir/data/path
    float spacing() const;

    OctreeNode* findNode(const std::string& name);
    OctreeNode* createChild(int i);
    bool load(std::string* error = nullptr);

    bool intersects(const Vector3& lo, const Vector3& hi) const;
    bool liesWithin(const Vector3& lo, const Vector3& hi) const;

    void traverse(const std::function<void(OctreeNode&)>& callback);
    // Level by level from this node's level 0 (so below the root nothing is
    // called back), each level walked depth first, highest slot first.
    void traverseBreadthFirst(const std::function<void(OctreeNode&)>& callback);
    // Breadth first from this node, children in slot order, the nodes less
    // than `levels` below this one.
    std::vector<OctreeNode*> hierarchy(int levels);
    bool containsPoint(const Vector3& p, const Vector3& lo, const Vector3& hi) const
    {
        return BoundingBox(lo, hi).contains(p);
    }
};

class OctreeStore
{
public:
    explicit OctreeStore(std::string workDir);
    ~OctreeStore();

    // Reads the folder: description, hierarchy, and checks that every node
    // the hierarchy names has a whole node file. False with a message
    // (the store then has no root) when the folder is not such a cloud.
    bool loadState(std::string& error);

    const std::string& workDir() const { return m_workDir; }
    const CloudDescription& description() const { return m_description; }
    const PointAttributeList& attributes() const { return m_description.pointAttributes; }
    std::string extension() const;
    OctreeNode* root() const { return m_root.get(); }
    int64_t pointCount() const { return m_description.points; }

    // Points inside the box (bounds included), and inside or on a closed
    // ring (x and y only; lowest and highest get the extreme points).
    void pointsInBox(const Vector3& lo, const Vector3& hi, std::vector<Point>& out);
    void pointsInPolygon(const std::vector<Vector3>& ring, std::vector<Point>& out, Point& lowest, Point& highest);

    // Marking: a queued position ORs the flag value into the stored point
    // at that position (within 0.0001 on every axis); a flush rewrites the
    // nodes that changed, each through a temporary file.
    uint32_t flagValue = 0;
    std::atomic<uint64_t> markedCount{0};
    void addMarkPoint(const Point& p);
    void processMarkQueue();
    void waitForMarking();
    // False with a message when a node file could not be replaced.
    bool flush(std::string* error = nullptr);

    // Writes a node file whole: to a temporary beside it, then renamed.
    bool writeToDisk(OctreeNode& node, const std::vector<Point>& points, std::string* error = nullptr);

private:
    OctreeNode* markPoint(const Vector3& position, uint32_t value);
    bool flushNode(OctreeNode& node, std::string* error);

    std::string m_workDir;
    CloudDescription m_description;
    std::unique_ptr<OctreeNode> m_root;
    std::vector<Point> m_markQueue;
    std::thread m_marker;
    std::mutex m_queryLock;
};

} // namespace Potree
