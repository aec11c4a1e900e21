// Splatting: ground textures chosen by land cover.
//
// A splat catalog names a texture for each land-cover class:
//   <catalog name="..."><class name="forest"><range><primary>forest.png
//   </primary></range></class>...</catalog>   (paths beside the catalog)
// A SplatLayer is an image layer that paints each tile with the textures
// of the classes under it, blended by how much of each class covers a
// point (between coverage samples), transparent where no class has one.
#pragma once

#include <earth/Layer.h>
#include <earth/LandCover.h>

#include <osg/Image>

#include <map>
#include <string>

namespace osgDB {
class Options;
}

namespace earth {
namespace Splat {

class EARTH_EXPORT SplatCatalog : public osg::Referenced
{
public:
    // Null (and a log line) when the file is missing, not a catalog, or
    // names no readable texture.
    static SplatCatalog* read(const std::string& location, const osgDB::Options* options = nullptr);

    const std::string& getName() const { return _name; }
    // The class's texture; null for a class the catalog does not hold.
    osg::Image* getTexture(const std::string& lcClass) const;
    const std::map<std::string, osg::ref_ptr<osg::Image>>& getTextures() const { return _textures; }

protected:
    ~SplatCatalog() override = default;

private:
    std::string _name;
    std::map<std::string, osg::ref_ptr<osg::Image>> _textures;
};

class EARTH_EXPORT SplatLayer : public ImageLayer
{
public:
    // Each texture repeats once across a tile.
    SplatLayer(const std::string& name, LandCoverLayer* landCover, SplatCatalog* catalog);

protected:
    ~SplatLayer() override = default;
};

} // namespace Splat
} // namespace earth
