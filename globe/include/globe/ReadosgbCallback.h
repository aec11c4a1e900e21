// Places oblique-photo (OSGB) tiles on the globe as they are read: when the
// load options carry this callback and the entries "pp" (the model's
// osg::MatrixTransform), "offset" (osg::Vec3d), "srs" and "mapsrs"
// (earth::SpatialReference), every geometry's vertices are shifted by the
// offset, moved into the map's geocentric system and stored relative to an
// anchor that a new matrix transform above the geode carries. Paged
// children get the same options, so the pager's reads are rewritten too.
#pragma once

#include <globe/GlobeExport.h>

#include <osg/NodeVisitor>
#include <osg/Vec3d>
#include <osgDB/Callbacks>

namespace earth {
class MapNode;
class SpatialReference;
}

class GLOBE_EXPORT ReadosgbCallback : public osgDB::ReadFileCallback
{
public:
    explicit ReadosgbCallback(earth::MapNode* mapNode);
    osgDB::ReaderWriter::ReadResult readNode(const std::string& fileName, const osgDB::Options* options) override;

private:
    earth::MapNode* m_mapNode;
};

class GLOBE_EXPORT changevertex : public osg::NodeVisitor
{
public:
    changevertex(const osg::Vec3d& offset, const earth::SpatialReference* srs, const earth::SpatialReference* mapSrs);
    void apply(osg::Geode& geode) override;
    void apply(osg::Drawable& drawable) override;
    const osg::Vec3d& anchor() const { return m_anchor; }

private:
    osg::Vec3d m_offset;
    const earth::SpatialReference* m_srs;
    const earth::SpatialReference* m_mapSrs;
    osg::Vec3d m_anchor;
};
