// Readers of octree point clouds and of the files the clearance analysis
// reads back; the first byte picks one, the rest is its input:
//   0  a cloud folder (records, fuzzsupport::writeFolder) as the clearance
//      core's store reads it: description, hierarchy, every node's points,
//      a box query
//   1  a cloud folder as the host reads it for display, into its point-cloud
//      tables (addLiDARFile of the folder)
//   2  a "cloud.js" text alone
//   3  a node file (the second byte picks the attribute list)
//   4  an analysis's result index (XML)
//   5  an over-limit point file, scanned inside a square outline
#include "ClearanceAnalysisRun.h"
#include "OSGPointFile.h"
#include "OctreeStore.h"
#include "OverLimitScan.h"
#include "hostoctreecloud.h"
#include "hostpointclouds.h"

#include <earth/SpatialReference.h>

#include <osg/Group>
#include <osg/Notify>

#include <QObject>

#include "fuzzsupport.h"

#include <sanitizer/lsan_interface.h>

namespace {

using namespace Potree;

void store(const std::string& folder)
{
    OctreeStore cloud(folder);
    std::string error;
    if (!cloud.loadState(error) || !cloud.root())
        return;
    int loaded = 0;
    cloud.root()->traverse([&](OctreeNode& node) {
        if (++loaded <= 64)
            node.load(&error);
    });
    std::vector<Point> points;
    const BoundingBox& box = cloud.description().boundingBox;
    cloud.pointsInBox(box.min, box.max, points);
}

void host(const std::string& folder)
{
    // Qt 5.15's JSON parser leaks on an object with a repeated key (inside
    // QJsonDocument::fromJson, which reads the host's cloud.js); not ours to
    // mend, so the host's reading is kept out of the leak check. The
    // clearance core's store (RapidJSON) stays in it.
    __lsan::ScopedDisabler qtJsonLeaks;
    static osg::ref_ptr<earth::SpatialReference> map = earth::SpatialReference::create("wgs84");
    HostOctreeCloud cloud;
    QString error;
    readOctreeCloud(QString::fromStdString(folder), map.get(), cloud, error);
    QObject window;
    HostPointClouds clouds(&window);
    osg::ref_ptr<osg::Group> lidar = new osg::Group;
    clouds.setLidarGroup(lidar.get());
    clouds.addLiDARFile(QString::fromStdString(folder + "/cloud.js"));
}

void nodeFile(const uint8_t* data, size_t size)
{
    static const std::vector<std::vector<std::string>> lists = {
        {"POSITION_CARTESIAN", "COLOR_PACKED", "INTENSITY", "CLASSIFICATION", "USINGFLAGS"},
        {"POSITION_CARTESIAN", "USINGFLAGS", "NORMAL", "POSITION_GEOCENTRIC", "CLASSIFICATION"},
        {"POSITION_CARTESIAN", "NORMAL_SPHEREMAPPED", "NORMAL_OCT16"},
        {"POSITION_CARTESIAN"}};
    if (size < 1)
        return;
    PointAttributeList attributes;
    for (const std::string& name : lists[data[0] % lists.size()])
        attributes.add(PointAttribute::parse(name));
    const std::string path = fuzzsupport::writeScratch("r.bin", data + 1, size - 1);
    OSGPointReader reader(path, BoundingBox(Vector3{0, 0, 0}, Vector3{50, 50, 50}), attributes);
    while (reader.advance()) {
    }
    reader.finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzsupport::quietLogs(), osg::setNotifyLevel(osg::FATAL), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const uint8_t* in = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 6) {
    case 0:
        store(fuzzsupport::writeFolder("cloud", in, n));
        break;
    case 1:
        host(fuzzsupport::writeFolder("cloud", in, n));
        break;
    case 2: {
        CloudDescription description;
        std::string error;
        description.parse(std::string(reinterpret_cast<const char*>(in), n), error);
        break;
    }
    case 3:
        nodeFile(in, n);
        break;
    case 4: {
        gizmo::ResultIndex index;
        gizmo::readResultIndex(QString::fromStdString(fuzzsupport::writeScratch("result.xml", in, n)), index);
        break;
    }
    default:
        gizmo::scanOverLimitFile(fuzzsupport::writeScratch("overlimit.txt", in, n),
                                 {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}});
    }
    return 0;
}
