#include "patrolcore/KML.h"

#include "KmlLineReader.h"
#include "patrolcore/KoRecords.h"

#include "compat/textcodec.h"

#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osgDB/Options>

#include <iostream>

namespace KML {

osg::ref_ptr<osg::Node> load(const std::string& uri, earth::MapNode* mapNode, const osgDB::Options* options,
                             osgEarth::Drivers::KMLOptions_NEW&)
{
    if (!mapNode) {
        std::cerr << "[osgEarth]* [KML] MapNode instance required" << std::endl;
        return nullptr;
    }
    std::vector<osg::Vec3d> points;
    std::string why;
    if (!readKmlLineCoordinates(uri, &points, &why)) {
        std::cerr << "[osgEarth]* [KML] " << why << std::endl;
        return nullptr;
    }
    if (options) {
        auto* out = static_cast<std::vector<osg::Vec3d>*>(
            const_cast<void*>(options->getPluginData("pipeLineCoors")));
        if (out)
            out->insert(out->end(), points.begin(), points.end());
    }
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->setName(uri);
    const earth::SpatialReference* srs = mapNode->getMapSRS();
    const earth::SpatialReference* geo = srs ? srs->getGeographicSRS() : nullptr;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    for (const osg::Vec3d& p : points) {
        osg::Vec3d world;
        if (geo && geo->transformToWorld(p, world))
            vertices->push_back(osg::Vec3(world));
    }
    if (!vertices->empty()) {
        osg::ref_ptr<osg::Geometry> line = new osg::Geometry;
        line->setVertexArray(vertices.get());
        line->addPrimitiveSet(new osg::DrawArrays(GL_LINE_STRIP, 0, GLsizei(vertices->size())));
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(line.get());
        root->addChild(geode.get());
    }
    return root;
}

} // namespace KML

std::vector<osg::Vec3d> Ko_BasicNode::GetKmzData()
{
    std::string path = kmzstr;
    if (path.empty()) {
        // A node without its own line takes the database's first pipeline.
        Ko_BasicNode pipeline;
        PipelineDataSet* db = PipelineDataSet::Current();
        if (db && db->GetConncetDBState(PipelineDataSet::QuietHere()) && db->QueryNode("", 1, pipeline))
            path = pipeline.kmzstr;
    }
    std::vector<osg::Vec3d> line;
    if (path.empty())
        return line;
    std::string why;
    if (!readKmlLineCoordinates(compat::NativePath(path), &line, &why))
        std::cout << why << std::endl;
    return line;
}
