// Splatting: ground textures chosen by land cover.
//
// A splat catalog names a texture for each land-cover class:
//   <catalog name="..."><class name="forest"><range><primary>forest.png
//   </primary></range></class>...</catalog>   (paths beside the catalog)
// A SplatLayer is an image layer that paints each tile with the textures
// of the classes under it, blended by how much of each class covers a
// point (between coverage samples), transparent where no class has one.
//
// A GroundCoverLayer stands billboards (two crossed upright pictures each)
// on the terrain over the land-cover classes of its biomes, in the tiles
// of its level within the ground cover's maximum distance of the eye:
// `density` candidates per hectare on a jittered grid, each kept with the
// chance `fill`, its picture one of the biome's symbols, `width` x `height`
// metres, its colours through `contrast` and `brightness`.
#pragma once

#include <earth/Layer.h>
#include <earth/LandCover.h>
#include <earth/Style.h>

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

namespace Symbology {

// A picture standing upright on the ground, width x height metres.
class EARTH_EXPORT BillboardSymbol : public Symbol
{
public:
    BillboardSymbol(const Config& conf = Config());
    void setImage(osg::Image* image) { _image = image; }
    osg::Image* getImage() const { return _image.get(); }
    optional<float>& width() { return _width; }
    const optional<float>& width() const { return _width; }
    optional<float>& height() { return _height; }
    const optional<float>& height() const { return _height; }
    Symbol* clone() const override { return new BillboardSymbol(*this); }

private:
    osg::ref_ptr<osg::Image> _image;
    optional<float> _width{10.0f}, _height{10.0f};
};

} // namespace Symbology

namespace Splat {

class EARTH_EXPORT GroundCoverBiomeOptions : public ConfigOptions
{
public:
    GroundCoverBiomeOptions(const ConfigOptions& options = ConfigOptions());
    // Land-cover class names, separated by spaces.
    optional<std::string>& biomeClasses() { return _classes; }
    const optional<std::string>& biomeClasses() const { return _classes; }
    std::vector<osg::ref_ptr<Symbology::BillboardSymbol>>& symbols() { return _symbols; }
    const std::vector<osg::ref_ptr<Symbology::BillboardSymbol>>& symbols() const { return _symbols; }

private:
    optional<std::string> _classes;
    std::vector<osg::ref_ptr<Symbology::BillboardSymbol>> _symbols;
};

class EARTH_EXPORT GroundCoverOptions : public ConfigOptions
{
public:
    GroundCoverOptions(const ConfigOptions& options = ConfigOptions());
    optional<std::string>& name() { return _name; }
    std::vector<GroundCoverBiomeOptions>& biomes() { return _biomes; }
    const std::vector<GroundCoverBiomeOptions>& biomes() const { return _biomes; }
    optional<float>& maxDistance() { return _maxDistance; } // metres
    const optional<float>& maxDistance() const { return _maxDistance; }
    optional<float>& density() { return _density; } // candidates per hectare
    const optional<float>& density() const { return _density; }
    optional<float>& fill() { return _fill; } // 0..1
    const optional<float>& fill() const { return _fill; }
    optional<float>& brightness() { return _brightness; }
    const optional<float>& brightness() const { return _brightness; }
    optional<float>& contrast() { return _contrast; }
    const optional<float>& contrast() const { return _contrast; }
    // Accepted; the cover does not sway.
    optional<float>& wind() { return _wind; }
    const optional<float>& wind() const { return _wind; }

private:
    optional<std::string> _name;
    std::vector<GroundCoverBiomeOptions> _biomes;
    optional<float> _maxDistance{1000.0f}, _density{1.0f}, _fill{1.0f}, _brightness{1.0f}, _contrast{1.0f},
        _wind{0.0f};
};

class EARTH_EXPORT GroundCover : public osg::Referenced
{
public:
    explicit GroundCover(const GroundCoverOptions& options = GroundCoverOptions()) : _options(options) {}
    const GroundCoverOptions& getOptions() const { return _options; }

protected:
    ~GroundCover() override = default;

private:
    GroundCoverOptions _options;
};

// Where a ground cover grows (everywhere: zones have no boundaries here).
class EARTH_EXPORT Zone : public osg::Referenced
{
public:
    Zone() = default;
    explicit Zone(GroundCover* groundCover) : _groundCover(groundCover) {}
    void setGroundCover(GroundCover* groundCover) { _groundCover = groundCover; }
    GroundCover* getGroundCover() const { return _groundCover.get(); }

protected:
    ~Zone() override = default;

private:
    osg::ref_ptr<GroundCover> _groundCover;
};

class EARTH_EXPORT GroundCoverLayer : public Layer
{
public:
    GroundCoverLayer();
    // The tiles the cover is made for (defaults to 13).
    void setLOD(unsigned lod) { _lod = lod; }
    unsigned getLOD() const { return _lod; }
    void setLandCoverDictionary(LandCoverDictionary* dictionary) { _dictionary = dictionary; }
    LandCoverDictionary* getLandCoverDictionary() const { return _dictionary.get(); }
    void setLandCoverLayer(LandCoverLayer* layer) { _landCover = layer; }
    LandCoverLayer* getLandCoverLayer() const { return _landCover.get(); }
    std::vector<osg::ref_ptr<Zone>>& getZones() { return _zones; }
    const std::vector<osg::ref_ptr<Zone>>& getZones() const { return _zones; }

    osg::Node* getNode(MapNode* mapNode) override;

protected:
    ~GroundCoverLayer() override;

private:
    unsigned _lod = 13;
    osg::ref_ptr<LandCoverDictionary> _dictionary;
    osg::ref_ptr<LandCoverLayer> _landCover;
    std::vector<osg::ref_ptr<Zone>> _zones;
    osg::ref_ptr<osg::Node> _node;
};

} // namespace Splat
} // namespace earth
