// Scene routines of the building property tools: the storey clip program
// (two clip distances from "my_ClipPlane_up" and "my_ClipPlane_down" in model
// coordinates), textured faces, the household boxes of a room shapefile, and
// the household highlight. Everything here runs on the frame thread.
#pragma once

#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace osg {
class Geode;
class Geometry;
class Node;
class Texture2D;
}

namespace estate {

// The offsets that keep the room file's projected coordinates small enough
// for single precision.
constexpr double kRoomOffsetX = 648000;
constexpr double kRoomOffsetY = 4373000;

// Puts the clip program on the node's state set (the slab 1212 to 1215).
void installClipProgram(osg::Node* node);
// Shows only bottom <= z <= top of the node; false when the node has no
// clip program.
bool setClipRange(osg::Node* node, float bottom, float top);

// A polygon of the points raised by 0.1, retessellated; texture coordinates
// (0,0) (1,0) (1,1) (0,1) on the first four vertices (and (0,0) on the rest)
// when textured.
osg::Geometry* makePolygonGeometry(const std::vector<osg::Vec3f>& points, bool textured = true);
// Clamp-to-edge texture of the picture (none when it does not read).
osg::Texture2D* makeFaceTexture(const std::string& path);
// A named geode with that polygon, textured on unit 0 (no texture when the
// path is empty), culling off.
osg::Geode* makeTexturedFace(const std::vector<osg::Vec3f>& points, const std::string& texture,
                             const std::string& name);

// One household box of a storey: its name (the room's position in the file),
// the model (centred on its origin) and the centre in the file's coordinates.
struct HouseholdBox
{
    std::string name;
    osg::ref_ptr<osg::MatrixTransform> model;
    osg::Vec3d centre;
};

struct RoomFile
{
    std::vector<HouseholdBox> boxes;
    std::string srsWkt;      // the file's spatial reference (empty: none)
    int skipped = 0;         // rooms without a polygon
    std::string error;       // why nothing was read
};

// One box per polygon of the room file, floor at `bottom`, walls `height`
// high, textures from `textureFolder` ("roomfloor.jpg", "roomwall.jpg").
// Rooms without geometry (or with fewer than three points) are skipped;
// the other boxes keep their file positions as names.
RoomFile buildHouseholds(const std::string& roomFile, double bottom, double height,
                         const std::string& textureFolder);

// The shared highlight of household boxes: diffuse (0.04, 0.7, 0.988, 1)
// front and back, override.
void setHouseholdHighlight(osg::Node* node, bool on, osg::ref_ptr<osg::Material>& material);

} // namespace estate
