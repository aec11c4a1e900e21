// The terrain-flattening elevation layer's type, known by name where a
// plug-in registers it (as "flattened_elevation", LayerPlugin.h). It keeps
// its configuration and flattens nothing: opening it says so in its status,
// and the terrain keeps the heights of the map's elevation layers.
#pragma once

#include <earth/Config.h>
#include <earth/Layer.h>

namespace earth {
namespace Util {

class EARTH_EXPORT FlatteningLayerOptions : public ConfigOptions
{
public:
    FlatteningLayerOptions(const ConfigOptions& options = ConfigOptions()) : ConfigOptions(options) {}
    std::string name() const { return _conf.value("name"); }
};

class EARTH_EXPORT FlatteningLayer : public Layer
{
public:
    explicit FlatteningLayer(const FlatteningLayerOptions& options = FlatteningLayerOptions());
    // An error status: the layer gives no heights.
    Status open() override;
    const FlatteningLayerOptions& getOptions() const { return _options; }

protected:
    ~FlatteningLayer() override;

private:
    FlatteningLayerOptions _options;
};

} // namespace Util
} // namespace earth
