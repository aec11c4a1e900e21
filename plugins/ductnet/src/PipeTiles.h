// The pipe network paged into the globe as a fixed quadtree over one
// extent: reading any "<name>.pipe_qmv" with the loader options "srs",
// "extent" ("xmin ymin xmax ymax") and "baseZ" gives a CQMVPipeGraph whose
// child is the paged root tile; the pager then asks for each tile by the
// name "<uid>.<level>_<x>_<y>.pipe_pseudo_qmv". Levels 0 to 2 hold four
// paged children each, level 3 (64 leaves) the pipes of its extent
// (CXPipeLineCtrl::createTileNode) under a transform into the geocentric
// scene (leafToWorld), each part placed exactly at its own centre.
//
// Refused with ERROR_IN_READING_FILE: options without a usable srs or four
// numbers of a non-empty extent; tile names that do not parse whole, whose
// uid has no live graph, or whose x, y lie outside the level's 2^level grid.
#pragma once

#include <earth/GeoData.h>
#include <earth/Profile.h>

#include <osg/Group>
#include <osg/PagedLOD>
#include <osgDB/ReaderWriter>

#include <string>

class CQMVPipeGraph : public osg::Group
{
public:
    // Check valid() before use: a graph from bad options has no child.
    explicit CQMVPipeGraph(const osgDB::Options* options);
    bool valid() const { return m_valid; }
    unsigned uid() const { return m_uid; }
    const earth::GeoExtent& rootExtent() const { return m_rootExtent; }

    // The content of a tile: four paged tiles (levels 0 to 2), the pipes of
    // the tile (level 3), or null (deeper).
    osg::Node* createTile(unsigned level, unsigned x, unsigned y, unsigned uid);
    // True when (x, y) is a tile of the level (x, y < 2^level for a square
    // extent).
    bool inGrid(unsigned level, unsigned x, unsigned y) const;
    // A paged tile not yet loaded.
    osg::PagedLOD* createPagedTile(const earth::TileKey& key, unsigned uid);
    // The tile's bound: the centre geocentric, the radius twice the
    // centre-to-corner distance in map units.
    void tileBound(const earth::GeoExtent& extent, osg::Vec3d& centre, double& radius) const;

    // A leaf's pipes are built in the extent's planar system (x east, y
    // north, z height); the scene is geocentric. The affine map that is
    // exact at c, the leaf's centre at the base height: planar (x, y, z)
    // goes to G(c) + (x - cx) east + (y - cy) north + (z - baseZ) up, where
    // G converts from the planar system and east, north are its derivatives
    // at c (d^2 / 2R off at d from c). Each part of the leaf (a segment, a
    // fitting, a well) has its own map, exact at its centre, folded into its
    // transform: a vertex rho from its part's centre lies within rho^2 / 2R
    // of its place whatever the leaf's size.
    osg::Matrixd leafToWorld(const earth::GeoExtent& extent) const;

    static std::string tileName(unsigned uid, unsigned level, unsigned x, unsigned y);
    // Parses a whole tile name; false for anything else.
    static bool parseTileName(const std::string& name, unsigned& uid, unsigned& level, unsigned& x, unsigned& y);

protected:
    ~CQMVPipeGraph() override;

private:
    earth::TileKey m_rootKey;
    earth::GeoExtent m_rootExtent;
    double m_baseZ = 0;
    unsigned m_uid = 0;
    bool m_valid = false;
};

unsigned registerPipeGraph(CQMVPipeGraph* graph);
osg::ref_ptr<CQMVPipeGraph> findPipeGraph(unsigned uid);

class ReaderWriterPipe : public osgDB::ReaderWriter
{
public:
    ReaderWriterPipe();
    const char* className() const override { return "osg qmv plugin"; }
    ReadResult readNode(const std::string& fileName, const osgDB::Options* options) const override;
};

class QMVPipePseudoLoader : public osgDB::ReaderWriter
{
public:
    QMVPipePseudoLoader();
    const char* className() const override { return "QMV pipe pseudo-loader"; }
    ReadResult readNode(const std::string& fileName, const osgDB::Options* options) const override;
};
