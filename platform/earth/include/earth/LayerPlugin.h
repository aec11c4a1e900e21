// Layer types made by name. A loader for a type is a reader-writer in osgDB's
// registry that takes the type's name as its extension; a plug-in adds it
// when it loads and removes it when it unloads:
//
//   static struct Register {
//       osg::ref_ptr<earth::LayerPlugin> rw = new earth::PluginLoader<earth::Util::FlatteningLayer,
//                                                 earth::Util::FlatteningLayerOptions>("flattened_elevation");
//       Register() { if (auto* r = osgDB::Registry::instance()) r->addReaderWriter(rw.get()); }
//       ~Register() { if (auto* r = osgDB::Registry::instance(false)) r->removeReaderWriter(rw.get()); }
//   } s_register;
//
// While it is registered, an earth file's map element may hold the type as an
// element of its own (<flattened_elevation name="roads">…</flattened_elevation>):
// EarthFile makes it through createLayer; without a loader the element is
// logged and left out.
#pragma once

#include <earth/Config.h>
#include <earth/Export.h>

#include <osgDB/ReaderWriter>

#include <string>

namespace earth {

class Layer;

class EARTH_EXPORT LayerPlugin : public osgDB::ReaderWriter
{
public:
    explicit LayerPlugin(const std::string& typeName);
    const char* className() const override { return "earth layer loader"; }
    const std::string& getTypeName() const { return _typeName; }

    // A new layer of this type from its configuration (never null). Layers
    // are no osg::Object, so osgDB's readObject does not make them; the
    // registry only keeps the loader under its type name.
    virtual Layer* create(const ConfigOptions& options) const = 0;

private:
    std::string _typeName;
};

template <class LayerType, class OptionsType = ConfigOptions>
class PluginLoader : public LayerPlugin
{
public:
    explicit PluginLoader(const std::string& typeName) : LayerPlugin(typeName) {}
    Layer* create(const ConfigOptions& options) const override { return new LayerType(OptionsType(options)); }
};

// A layer of the type registered under `typeName`, from `conf`; null when no
// loader of that name is registered.
EARTH_EXPORT Layer* createLayer(const std::string& typeName, const Config& conf);

} // namespace earth
