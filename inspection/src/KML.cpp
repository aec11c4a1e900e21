#include "patrolcore/KML.h"

#include "KmlLineReader.h"
#include "patrolcore/KoRecords.h"

#include "compat/textcodec.h"

#include <earth/MapNode.h>

#include <osgDB/FileNameUtils>
#include <osgDB/Options>
#include <osgDB/Registry>

#include <iostream>

namespace KML {

osg::ref_ptr<osg::Node> load(const std::string& uri, earth::MapNode* mapNode, const osgDB::Options* options,
                             osgEarth::Drivers::KMLOptions_NEW& kmlOptions, std::string* why)
{
    osgDB::Registry* registry = osgDB::Registry::instance();
    registry->addArchiveExtension("kmz");
    if (osgDB::getLowerCaseFileExtension(uri) == "kmz") {
        // The reader for "kml" reads the document inside a KMZ itself; it is
        // loaded only when no reader for it is known yet. The archive is
        // handed over whole: osgDB finds "name.kmz/doc.kml" only when the
        // extension is written in lower case, and names such as "Line.KMZ"
        // are common.
        if (!registry->getReaderWriterForExtension("kml")
            && registry->loadLibrary(registry->createLibraryNameForExtension("kml")) == osgDB::Registry::NOT_LOADED)
            std::cerr << "[osgEarth]* [KML] FAILED!" << std::endl;
    }
    if (!mapNode) {
        std::cerr << "[osgEarth]* [KML] MapNode instance required" << std::endl;
        if (why)
            *why = "MapNode instance required";
        return nullptr;
    }
    osg::ref_ptr<osgDB::Options> readOptions =
        options ? static_cast<osgDB::Options*>(options->clone(osg::CopyOp::SHALLOW_COPY)) : new osgDB::Options;
    readOptions->setPluginData("osgEarth::MapNode", mapNode);
    readOptions->setPluginData("osgEarth::KMLOptions_NEW", &kmlOptions);
    osgDB::ReaderWriter::ReadResult result = registry->readNode(uri, readOptions.get());
    if (!result.validNode() && why)
        *why = result.message().empty() ? std::string("not readable") : result.message();
    return result.validNode() ? result.getNode() : nullptr;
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
