// Point clouds as octrees of paged tiles, drawn with one shader that sizes
// each point by how deep its position reaches into the tiles visible in
// this frame (points of coarse tiles grow where no finer tile is drawn).
//
// Tile layout: a tile is an osg::PagedLOD whose child 0 is a transform named
// "ZOKTmark<k>" (the tile's points; k the octant 0-7 within its parent, the
// number 4x + 2y + z) and whose child 1, once its finer level is loaded, is
// a group holding the tiles of the next level in increasing octant order.
// The root tile of a cloud is the paged node named "PoRoot". It carries the
// uniforms that come with the cloud: "spacing" (point spacing of the root
// level), "currentNodeSize" (edge of the root cube), "offset" (its minimum
// corner in the points' coordinates) and, for height colours, "minz" and
// "maxz". Points give the attribute "position" (10) besides their vertices,
// and may give "classfication" (15), "intensity" (14) and "usingFlag" (13).
//
// Each frame the cull callback numbers the visible tiles of every cloud
// breadth first and writes them into the visible-node texture (2048 texels,
// RGBA bytes; red: mask of the tile's visible child octants; green: offset
// to the texel of its first visible child). Tiles past the 2048th are left
// out (their parents count them invisible), as are children whose octant is
// not one digit 0-7 or repeats an octant already met, and an offset that
// does not fit the byte leaves its tile without visible children.
#pragma once

#include <globe/GlobeExport.h>

#include <osg/NodeCallback>
#include <osg/NodeVisitor>
#include <osg/PagedLOD>
#include <osg/Program>
#include <osg/Texture2D>
#include <osg/Transform>

#include <vector>

class GLOBE_EXPORT pagelodVisitor : public osg::NodeVisitor
{
public:
    enum { MaxTiles = 2048 };
    explicit pagelodVisitor(osg::Texture2D* texture);

    // Numbers a tile (the running count) and queues its visible children.
    void apply(osg::PagedLOD& tile) override;
    // Writes the offset to the first visible child into the tile's texel.
    void apply(osg::Transform& transform) override;

    int m_count;
    std::vector<osg::PagedLOD*> m_tiles;        // the next level, in numbering order
    std::vector<osg::Transform*> m_transforms; // every numbered tile's points

private:
    unsigned char* texel(int i) { return m_data + 4 * i; }
    osg::ref_ptr<osg::Texture2D> m_texture;
    unsigned char* m_data;
    int m_next;                   // number of the next tile queued
    std::vector<int> m_firstChild; // per tile number: its first visible child's number
};

class GLOBE_EXPORT pagelodCullCallBack : public osg::NodeCallback
{
public:
    pagelodCullCallBack() = default;
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

private:
    osg::ref_ptr<osg::Program> m_program;
};

// A 2048 x 1 texture of zero bytes (RGBA), linear filters, repeat wrap.
GLOBE_EXPORT osg::Texture2D* createVisibleNodesTexture(int width);
// The "Potree" program with its attribute bindings and both shaders.
GLOBE_EXPORT osg::Program* createPotreeProgram();
