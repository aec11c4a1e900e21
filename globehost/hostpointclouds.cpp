/*
 * Loads point clouds into the LiDAR group and files each one's layer, offset and reference system
 * under its path. Loading a file and re-reading one for the tools share the same reading step,
 * which picks the scene-file reader or the octree reader. A load checks the file, the group and
 * the points before it touches the scene or the tables, so a failed one leaves both as they were.
 */
#include "hostpointclouds.h"
#include "hostoctreecloud.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>

#include <earth/SpatialReference.h>

#include <osgDB/ReadFile>

#include <QFileInfo>

namespace {

// The point node of a cloud file or octree cloud, as a layer shows it; null
// with the reason when it cannot be read.
osg::ref_ptr<osg::Node> readPoints(const QString& native, bool octree, HostOctreeCloud& cloud, QString& why)
{
    // The scene-file reader fills in no reason, so `why` stays empty when a plain file fails.
    if (!octree)
        return osgDB::readNodeFile(QFileInfo(native).absoluteFilePath().toStdString());
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    if (readOctreeCloud(native, context ? context->GetMapSRS().get() : nullptr, cloud, why))
        return cloud.node;
    return nullptr;
}

} // namespace

HostPointClouds::HostPointClouds(QObject* mainWindow) : m_mainWindow(mainWindow)
{
    // Tools that reset a cloud (the clearance results) read it again the way
    // it was loaded: an octree folder is no scene file.
    m_tables.read = [](const std::string& path) {
        const QString native = QString::fromStdString(path).replace('\\', '/');
        HostOctreeCloud cloud;
        QString why;
        osg::ref_ptr<osg::Node> points = readPoints(native, isOctreeCloudPath(native), cloud, why);
        if (!points && !why.isEmpty())
            e3d::Console::Instance()->Warning("无法读取点云：" + path + "（" + why.toStdString() + "）");
        return points;
    };
    e3d::PointCloudTables::Attach(m_mainWindow, &m_tables);
}

HostPointClouds::~HostPointClouds()
{
    // Detaches only its own tables; a set that someone else attached in the meantime stays in
    // place.
    if (e3d::PointCloudTables::Of(m_mainWindow) == &m_tables)
        e3d::PointCloudTables::Attach(m_mainWindow, nullptr);
}

bool HostPointClouds::addLiDARFile(const QString& path)
{
    e3d::Console* console = e3d::Console::Instance();
    // The key keeps the caller's spelling, backslashes included; only disk access uses the
    // converted path. Later lookups must use the same spelling.
    const std::string key = path.toStdString();
    // Paths from the tools may use "\"; the file system wants "/".
    const QString native = QString(path).replace('\\', '/');
    const QFileInfo file(native);
    const bool octree = !path.isEmpty() && isOctreeCloudPath(native);
    // A folder passes only as an octree cloud; anything else has to be a file.
    if (path.isEmpty() || !(file.isFile() || (octree && file.exists()))) {
        console->Error("点云文件不存在：" + key);
        return false;
    }
    osg::ref_ptr<osg::Group> lidar;
    // The lock holds the group for the length of the call. It fails when no group was set or the
    // group has since been deleted.
    if (!m_lidar.lock(lidar)) {
        console->Warning("没有地球，点云未加载：" + key);
        return false;
    }
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    HostOctreeCloud cloud;
    QString why;
    osg::ref_ptr<osg::Node> points = readPoints(native, octree, cloud, why);
    if (!points) {
        console->Error("无法读取点云：" + key + (why.isEmpty() ? "" : "（" + why.toStdString() + "）"));
        return false;
    }
    const std::string name = octree ? cloud.name.toStdString() : file.fileName().toStdString();
    points->setName(name);

    // A reference into the table: a new path gets an empty entry here, and assigning `layer` below
    // fills it.
    osg::ref_ptr<osg::Node>& layer = m_tables.layers[key];
    osg::Group* holder = layer && layer->asGroup() && layer->asGroup()->getNumChildren()
                             ? layer->asGroup()->getChild(0)->asGroup()
                             : nullptr;
    // The points are swapped in place only while the layer still hangs in the LiDAR group, which
    // keeps the layer node the same for whoever holds it. A layer taken out of the scene is built
    // anew.
    if (holder && lidar->containsNode(layer.get())) {
        holder->removeChildren(0, holder->getNumChildren());
        holder->addChild(points);
    } else {
        osg::ref_ptr<osg::Group> group = new osg::Group;
        group->setName(name);
        osg::ref_ptr<osg::Group> inner = new osg::Group;
        inner->addChild(points);
        group->addChild(inner);
        lidar->addChild(group);
        layer = group;
    }
    // An octree cloud overwrites what the tables held. A plain file keeps an offset or reference
    // system already filed and only fills gaps.
    if (octree) { // the cloud says where it lies
        m_tables.offsets[key] = cloud.offset;
        m_tables.references[key] = cloud.srs;
    }
    if (!m_tables.offsets.count(key))
        m_tables.offsets[key] = osg::Vec3d();
    // Without a context the entry stays null, and a later load can still fill it.
    if (!m_tables.references[key].valid() && context)
        m_tables.references[key] = context->GetMapSRS();
    console->Prompt("已加载点云：" + key);
    return true;
}
