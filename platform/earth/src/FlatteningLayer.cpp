/*
 * Stands in for a layer that would flatten terrain: opening it logs a notice and returns a
 * configuration error, so the map's heights stay as they are.
 */
#include <earth/FlatteningLayer.h>

#include <osg/Notify>

namespace earth {
namespace Util {

FlatteningLayer::FlatteningLayer(const FlatteningLayerOptions& options) : _options(options)
{
    setName(options.name());
}

FlatteningLayer::~FlatteningLayer() = default;

Status FlatteningLayer::open()
{
    _status = Status(Status::ConfigurationError,
                     "flattened_elevation layer \"" + getName() + "\": terrain flattening is not available, "
                     "the layer changes no heights");
    OSG_NOTICE << "earth: " << _status.message() << std::endl;
    return _status;
}

} // namespace Util
} // namespace earth
