/*
 * Finds the scene layer and the cloud file that belong to an analysis by comparing name stems,
 * then either swaps the layer's points for freshly read ones or recolours them. Both operations
 * act through the same two uniforms on the layer's state set, so the later call decides what is
 * shown. The layer is expected to hold a group as its first child, and the points sit in that
 * group.
 */
#include "ResultClearing.h"

#include <earth/SpatialReference.h>
#include <engine/PointCloudTables.h>

#include <scenehub/SRSTransUpdateCallback.h>

#include <osg/Uniform>

namespace gizmo {

namespace {

std::string stem(const std::string& name)
{
    // With no dot the search gives npos and the whole name is kept; "t1.a.las" gives "t1".
    return name.substr(0, name.find('.'));
}

// The first LiDAR layer named (up to its first ".") after the analysis.
osg::Group* analysisLayer(osg::Group* lidar, const std::string& analysis)
{
    // The empty analysis is excluded because it would otherwise match an unnamed child. The first
    // match ends the search even if it is not a group, in which case the result is null.
    for (unsigned i = 0; lidar && i < lidar->getNumChildren(); ++i)
        if (!analysis.empty() && stem(lidar->getChild(i)->getName()) == analysis)
            return lidar->getChild(i)->asGroup();
    return nullptr;
}

} // namespace

std::string analysisCloudPath(const e3d::PointCloudTables& tables, const std::string& analysis)
{
    if (analysis.empty())
        return {};
    for (const auto& entry : tables.layers) {
        const std::string& path = entry.first;
        const std::size_t slash = path.rfind('/');
        // Only the part after the last "/" is compared, so dots in folder names do not matter:
        // "/d.x/t1.las" gives "t1".
        if (stem(slash == std::string::npos ? path : path.substr(slash + 1)) == analysis)
            return path;
    }
    return {};
}

bool resetAnalysisLayer(osg::Group* lidar, e3d::PointCloudTables& tables, const std::string& analysis,
                        const CloudReader& read, std::string* why)
{
    auto fail = [&](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    osg::Group* layer = analysisLayer(lidar, analysis);
    if (!layer)
        return fail("没有名为 " + analysis + " 的点云图层");
    osg::Group* holder = layer->getNumChildren() ? layer->getChild(0)->asGroup() : nullptr;
    if (!holder)
        return fail("点云图层 " + analysis + " 没有点组");
    const std::string path = analysisCloudPath(tables, analysis);
    if (path.empty())
        return fail("没有点云文件属于分析 " + analysis);
    osg::ref_ptr<osg::Node> points = read(path);
    if (!points)
        return fail("无法重新读取点云 " + path + "，原有点保留");
    // The name is copied before the removal, which may drop the last reference to the old node.
    // Only the first child is replaced.
    if (holder->getNumChildren()) {
        points->setName(holder->getChild(0)->getName());
        holder->removeChild(0u);
    }
    osg::StateSet* state = layer->getOrCreateStateSet();
    // Adding a uniform under a name the state set already holds replaces the old one, so repeated
    // calls do not pile up.
    state->addUniform(new osg::Uniform("flag", -1), osg::StateAttribute::ON);
    state->addUniform(new osg::Uniform("flagColor", osg::Vec3f(1, 0, 0)), osg::StateAttribute::ON);
    points->setUpdateCallback(new SRSTransUpdateCallback(tables.references[path].get(), tables.offsets[path]));
    holder->addChild(points);
    // The path was found in this same table, so this redirects an existing entry and adds no key.
    tables.layers[path] = layer;
    return true;
}

bool colourAnalysisLayer(osg::Group* lidar, const std::string& analysis, int flag)
{
    osg::Group* layer = analysisLayer(lidar, analysis);
    if (!layer)
        return false;
    osg::StateSet* state = layer->getOrCreateStateSet();
    state->addUniform(new osg::Uniform("flag", flag), osg::StateAttribute::ON);
    state->addUniform(new osg::Uniform("flagColor", osg::Vec3f(1, 0, 0)), osg::StateAttribute::ON);
    return true;
}

} // namespace gizmo
