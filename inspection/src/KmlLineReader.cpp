/*
 * Reads line points by loading the file as a scene node through KML::load. The KML reader puts the
 * points into a vector whose address travels in the options' plugin data; the node itself only
 * shows that the file could be read.
 */
#include "KmlLineReader.h"

#include "patrolcore/KML.h"

#include <earth/Map.h>
#include <earth/MapNode.h>

#include <osgDB/Options>

namespace {

bool fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool readKmlLineCoordinates(const std::string& path, std::vector<osg::Vec3d>* points, std::string* why)
{
    if (!points)
        return fail(why, "no point list");
    // The workers read lines without a globe; an empty map gives the reader
    // the map node it needs.
    osg::ref_ptr<earth::MapNode> mapNode = new earth::MapNode(new earth::Map());
    // The reader gets the address of this list, so it must stay alive through the load. Collecting
    // here first keeps a failed read away from the caller's list.
    std::vector<osg::Vec3d> found;
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setPluginData("pipeLineCoors", &found);
    osgEarth::Drivers::KMLOptions_NEW kmlOptions;
    std::string reason;
    const osg::ref_ptr<osg::Node> node = KML::load(path, mapNode.get(), options.get(), kmlOptions, &reason);
    if (!node)
        return fail(why, "cannot read " + path + (reason.empty() ? std::string() : ": " + reason));
    if (found.empty())
        return fail(why, "no line in " + path);
    points->insert(points->end(), found.begin(), found.end());
    return true;
}
