/*
 * Builds a Map from an XML file: readMap() loads the document and finds its map element, and
 * createMap() turns the attributes into map options and the child elements into layers. The file's
 * own path goes along as the referrer, against which layer urls are resolved. Both return a map
 * that no reference holds yet, so the caller should put it in a ref_ptr.
 */
#include <earth/EarthFile.h>
#include <earth/FileUtils.h>
#include <earth/LayerPlugin.h>
#include <earth/Map.h>
#include <earth/XmlUtils.h>

#include <osg/Notify>

namespace earth {

namespace {

TileSourceOptions driverOptions(const Config& layer, const std::string& referrer)
{
    // Works on a copy, so the caller's element keeps the url as written. A layer without a url
    // gets none added.
    Config conf = layer;
    const std::string url = layer.value("url");
    if (!url.empty())
        conf.set("url", getFullPath(referrer, url));
    return TileSourceOptions(conf);
}

void readTerrainOptions(const Config& c, TerrainLayerOptions& o)
{
    o.name() = c.value("name");
    o.enabled() = c.boolValue("enabled", true);
    o.visible() = c.boolValue("visible", true);
    // Accepts the policy as plain text or as the usage of a nested element; otherwise the option
    // keeps its default.
    if (c.value("cache_policy") == "no_cache" || c.child("cache_policy").value("usage") == "no_cache")
        o.cachePolicy() = CachePolicy::NO_CACHE;
}

} // namespace

Map* EarthFile::readMap(const std::string& path)
{
    const std::string file = toUnixPath(path);
    osg::ref_ptr<XmlDocument> doc = XmlDocument::load(file);
    // A null result means that the document didn't load or, as below, has no map element.
    if (!doc)
        return nullptr;
    const Config conf = doc->getConfig();
    if (!conf.hasChild("map")) {
        OSG_WARN << "earth: no map element in \"" << file << "\"" << std::endl;
        return nullptr;
    }
    return createMap(conf.child("map"), file);
}

Map* EarthFile::createMap(const Config& mapConf, const std::string& referrer)
{
    MapOptions options;
    options.name() = mapConf.value("name");
    const std::string type = mapConf.value("type");
    if (type == "projected" || type == "flat")
        options.coordSysType() = "projected";
    const Config& opt = mapConf.child("options");
    options.profile() = opt.value("profile");
    // The profile's own text wins; only if it is empty does a nested srs count.
    if (options.profile().empty() && opt.child("profile").hasChild("srs"))
        options.profile() = opt.child("profile").value("srs");

    osg::ref_ptr<Map> map = new Map(options);
    // Layers are added in document order, whatever their type.
    for (const Config& c : mapConf.children()) {
        if (c.key() == "image") {
            ImageLayerOptions o(c.value("name"), driverOptions(c, referrer));
            readTerrainOptions(c, o);
            o.opacity() = c.value<float>("opacity", 1.0f);
            map->addLayer(new ImageLayer(o));
        } else if (c.key() == "elevation" || c.key() == "heightfield") {
            ElevationLayerOptions o(c.value("name"), driverOptions(c, referrer));
            readTerrainOptions(c, o);
            map->addLayer(new ElevationLayer(o));
        } else if (c.key() != "options" && !c.children().empty()) {
            // Other layer types are made by the loader registered under the
            // element's name, if a plug-in registered one. A child without
            // children is one of the map's own attributes ("name", "type",
            // "version"): every layer element carries at least a name.
            if (osg::ref_ptr<Layer> layer = createLayer(c.key(), c))
                map->addLayer(layer.get());
            else
                OSG_NOTICE << "earth: no layer type \"" << c.key() << "\" is registered; the element is left out"
                           << std::endl;
        }
    }
    // Gives up the local reference without deleting the map.
    return map.release();
}

} // namespace earth
