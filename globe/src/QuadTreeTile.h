// The quadtree of an enterprise as the scene sees it: the paged tile of one
// node (file "<id>.qtn", read by the quadtree reader) and the id lists and
// centre texts of the node records.
#pragma once

#include <osg/PagedLOD>
#include <osg/Vec3d>

#include <string>
#include <vector>

namespace DBManage {
class QuadTreeProperty;
}
namespace osgDB {
class Options;
}

namespace OBJManage {

// "x,y,z": x before the first ",", y after it, z after the last ",".
osg::Vec3d parseCentre(const std::string& text);
// The pieces of an id list between "," (empty ones too).
std::vector<std::string> splitIds(const std::string& text);
// A whole decimal token that fits the object database's 32-bit ids.
bool parseId(const std::string& token, int& out);
// The paged tile of a node: file "<id>.qtn", centred on the node's centre in
// world coordinates of the viewer's map, bound radius width x 111000 m,
// shown from 0 to the node's range.
osg::PagedLOD* createQuadTreeTile(const DBManage::QuadTreeProperty& node, osgDB::Options* options);

} // namespace OBJManage
