/*
 * Layer types are looked up as osgDB extensions: a plugin registers its type name, and createLayer
 * finds the reader for that name and lets it build the layer.
 */
#include <earth/LayerPlugin.h>
#include <earth/Layer.h>

#include <osgDB/Registry>

namespace earth {

LayerPlugin::LayerPlugin(const std::string& typeName) : _typeName(typeName)
{
    supportsExtension(typeName, "earth layer type");
}

Layer* createLayer(const std::string& typeName, const Config& conf)
{
    osgDB::Registry* registry = osgDB::Registry::instance();
    if (!registry || typeName.empty())
        return nullptr;
    // The cast gives null for no reader and for one that is not a layer plugin.
    const auto* loader = dynamic_cast<const LayerPlugin*>(registry->getReaderWriterForExtension(typeName));
    return loader ? loader->create(ConfigOptions(conf)) : nullptr;
}

} // namespace earth
