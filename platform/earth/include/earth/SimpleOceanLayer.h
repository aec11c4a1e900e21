// A simple ocean: a water surface at sea level around the eye, drawn in a
// colour (and texture) with an opacity while the eye is below a maximum
// altitude, where a mask layer marks water. With
// bathymetry the terrain above sea level hides it (depth test); without,
// it covers the ground.
#pragma once

#include <earth/Layer.h>
#include <earth/Style.h>

namespace earth {
namespace Util {

class EARTH_EXPORT SimpleOceanLayerOptions : public ConfigOptions
{
public:
    SimpleOceanLayerOptions(const ConfigOptions& options = ConfigOptions());
    optional<std::string>& name() { return _name; }
    optional<Symbology::Color>& color() { return _color; }
    const optional<Symbology::Color>& color() const { return _color; }
    optional<float>& maxAltitude() { return _maxAltitude; }
    const optional<float>& maxAltitude() const { return _maxAltitude; }
    optional<bool>& useBathymetry() { return _useBathymetry; }
    const optional<bool>& useBathymetry() const { return _useBathymetry; }
    optional<bool>& enabled() { return _enabled; }
    optional<bool>& visible() { return _visible; }
    optional<float>& opacity() { return _opacity; }
    const optional<float>& opacity() const { return _opacity; }
    optional<unsigned>& textureLOD() { return _textureLOD; }
    // The water's picture (a file), tinted by the colour and repeated once
    // across a global-geodetic tile of textureLOD.
    optional<std::string>& texture() { return _texture; }

private:
    optional<std::string> _name;
    optional<Symbology::Color> _color{Symbology::Color(0.2f, 0.4f, 0.8f, 1.0f)};
    optional<float> _maxAltitude{250000.0f};
    optional<bool> _useBathymetry{true};
    optional<bool> _enabled{true}, _visible{true};
    optional<float> _opacity{1.0f};
    optional<unsigned> _textureLOD{13u};
    optional<std::string> _texture;
};

class EARTH_EXPORT SimpleOceanLayer : public Layer
{
public:
    explicit SimpleOceanLayer(const SimpleOceanLayerOptions& options = SimpleOceanLayerOptions());
    void setSeaLevel(float metres) { _seaLevel = metres; }
    float getSeaLevel() const { return _seaLevel; }
    // An image layer whose non-black pixels mark the water: the surface is
    // drawn only there (the layer need not be in the map; it is read each
    // time the patch around the eye is made).
    void setMaskLayer(ImageLayer* layer) { _mask = layer; }
    ImageLayer* getMaskLayer() const { return _mask.get(); }
    const SimpleOceanLayerOptions& getOptions() const { return _options; }

    osg::Node* getNode(MapNode* mapNode) override;

protected:
    ~SimpleOceanLayer() override = default;

private:
    SimpleOceanLayerOptions _options;
    float _seaLevel = 0.0f;
    osg::ref_ptr<ImageLayer> _mask;
    osg::ref_ptr<osg::Node> _node;
};

} // namespace Util
} // namespace earth
