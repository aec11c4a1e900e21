/*
 * Switches a land-cover layer with billboard trees and grass on and off on the globe. Active()
 * only pushes a text and flips m_addNext; the map work happens in OnMessage(), which passes the
 * viewer's map to addSplat() or removeSplat(). addSplat() loads every file and builds all layers
 * before it touches the map, so a failed load leaves the map as it was. removeSplat() finds the
 * layers again by name, so the names set while building and those compared there must stay the
 * same.
 */
#include "EarthSplatTool.h"

#include <engine/SceneHubLink.h>

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/LandCover.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/Splat.h>
#include <earth/URI.h>
#include <earth/Viewpoint.h>

#include <QFile>

#include <utility>

namespace {

using earth::Symbology::BillboardSymbol;

// The empty Config leaves the symbol at its defaults; only image, width and height are set here.
osg::ref_ptr<BillboardSymbol> billboard(osg::Image* image, float width, float height)
{
    osg::ref_ptr<BillboardSymbol> symbol = new BillboardSymbol(earth::Config());
    symbol->setImage(image);
    symbol->width() = width;
    symbol->height() = height;
    return symbol;
}

// Filled by position in the calls below: {"GroundCoverTree", 13, 6400, 3.5f, 0.45f} means LOD 13,
// maximum distance 6400, density 3.5 and fill 0.45.
struct CoverLook
{
    const char* name;
    unsigned lod;
    float maxDistance, density, fill;
};

// `options` comes by value: the caller presets what differs, such as brightness or wind, and the
// biome and look are added to the copy. Both covers get the same dictionary and land-cover layer,
// so the class name "forest" means the same to each.
osg::ref_ptr<earth::Splat::GroundCoverLayer> groundCover(const CoverLook& look,
                                                         const std::vector<osg::ref_ptr<BillboardSymbol>>& symbols,
                                                         earth::Splat::GroundCoverOptions options,
                                                         earth::LandCoverDictionary* dictionary,
                                                         earth::LandCoverLayer* landCover)
{
    earth::Splat::GroundCoverBiomeOptions biome;
    biome.biomeClasses() = "forest";
    biome.symbols() = symbols;
    options.biomes().push_back(biome);
    options.maxDistance() = look.maxDistance;
    options.density() = look.density;
    options.fill() = look.fill;
    osg::ref_ptr<earth::Splat::GroundCoverLayer> layer = new earth::Splat::GroundCoverLayer;
    layer->setName(look.name);
    layer->setLOD(look.lod);
    layer->setLandCoverDictionary(dictionary);
    layer->setLandCoverLayer(landCover);
    layer->getZones().push_back(new earth::Splat::Zone(new earth::Splat::GroundCover(options)));
    return layer;
}

} // namespace

CEarthSplat::CEarthSplat() : Gizmo("617 p_CMD_EARTHSPLAT") {}

// The button stays pressed after an adding run and is released by the removing one, so its state
// mirrors m_addNext.
void CEarthSplat::Active()
{
    e3d::SceneHubLink::Cmd("CEarthSplat");
    if (m_addNext) {
        e3d::SceneHubLink::Push("addEarthSplat");
        setStatbarTip(QStringLiteral("油彩地球：地球仿真三维效果（森林和草地）"));
        emit isrun(true);
        m_addNext = false;
    } else {
        e3d::SceneHubLink::Push("removeaddEarthSplat");
        m_addNext = true;
        emit isrun(false);
    }
}

// Texts are matched exactly against the two that Active() pushes; without a viewer or map node the
// message is dropped.
void CEarthSplat::OnMessage(std::string text)
{
    if (!g_pCXviewer || !g_pCXviewer->getMapNode())
        return;
    if (text == "addEarthSplat")
        addSplat(g_pCXviewer->getMapNode(), g_pCXviewer->getEarthManipulator(), "./data/splat/");
    else if (text == "removeaddEarthSplat")
        removeSplat(g_pCXviewer->getMapNode()->getMap());
}

bool CEarthSplat::addSplat(earth::MapNode* mapNode, earth::Util::EarthManipulator* manipulator, const QString& folder)
{
    if (!mapNode || !mapNode->getMap())
        return false;
    // The name is appended directly, which is why `folder` has to end in "/"; encodeName() gives
    // the bytes the platform uses for file names.
    const auto path = [&](const char* name) { return QFile::encodeName(folder + name).toStdString(); };

    // Both ground covers need the dictionary: without it nothing is added.
    earth::LandCoverDictionaryOptions dictionaryOptions;
    if (!dictionaryOptions.loadFromXML(path("land_cover_dictionary.xml")))
        return false;
    osg::ref_ptr<earth::LandCoverDictionary> dictionary = new earth::LandCoverDictionary(dictionaryOptions);

    earth::Drivers::GDALOptions gdal;
    gdal.url(path("globcover.tif"));
    // States the raster's profile explicitly as whole-globe longitude/latitude.
    gdal.getConfig().set("profile", "global-geodetic");
    earth::LandCoverCoverageLayerOptions coverage;
    coverage.driver() = gdal;
    coverage.warp() = 0.025f;
    if (!coverage.loadMappingsFromXML(path("land_cover_ESA_GLOBCOVER.xml")))
        return false;
    // Raster code to class name, applied after the mappings from the XML file. Codes 80, 90 and
    // 100 become "forest", the name groundCover() asks for, while 40 to 70 become the separate
    // names "forest1" to "forest4". Renaming "forest" here alone would part these codes from the
    // trees and grass.
    const std::pair<int, const char*> mappings[] = {
        {11, "cropland1"}, {14, "cropland2"}, {20, "cropland3"}, {30, "cropland4"}, {40, "forest1"},
        {50, "forest2"},   {60, "forest3"},   {70, "forest4"},   {80, "forest"},    {90, "forest"},
        {100, "forest"},   {110, "grassland"}, {120, "grassland"}, {130, "savanna"}, {140, "savanna"},
        {150, "savanna"},  {160, "swamp"},    {170, "swamp"},    {180, "swamp"},    {190, "urban"},
        {200, "desert"},   {210, "water"},    {220, "tundra"},   {230, "water"}};
    for (const auto& m : mappings)
        coverage.map(m.first, m.second);
    earth::LandCoverLayerOptions landOptions;
    // Keeps this layer's tiles out of the cache, both for reading and for writing.
    landOptions.cachePolicy() = earth::CachePolicy::NO_CACHE;
    landOptions.coverages().push_back(coverage);
    landOptions.maxDataLevel() = 15;
    osg::ref_ptr<earth::LandCoverLayer> landCover = new earth::LandCoverLayer(landOptions);
    landCover->setName("LandCover");

    osg::ref_ptr<earth::Splat::SplatCatalog> catalog = earth::Splat::SplatCatalog::read(path("splat_catalog.xml"));
    if (!catalog)
        return false;

    std::vector<osg::ref_ptr<BillboardSymbol>> trees;
    const struct { const char* file; float width, height; } treeLooks[] = {
        {"pine2.png", 12, 16}, {"pine.png", 10, 19}, {"cypress.png", 19, 16}};
    for (const auto& look : treeLooks) {
        // One missing picture gives up the whole run; nothing has been added to the map so far, so
        // there is nothing to undo.
        osg::ref_ptr<osg::Image> image = earth::URI(path(look.file)).getImage();
        if (!image)
            return false;
        trees.push_back(billboard(image.get(), look.width, look.height));
    }
    earth::Splat::GroundCoverOptions treeOptions;
    treeOptions.brightness() = 3.0f;
    treeOptions.contrast() = 0.5f;
    osg::ref_ptr<earth::Splat::GroundCoverLayer> treeLayer =
        groundCover({"GroundCoverTree", 13, 6400, 3.5f, 0.45f}, trees, treeOptions, dictionary.get(), landCover.get());

    osg::ref_ptr<osg::Image> grassImage = earth::URI(path("grass1.png")).getImage();
    if (!grassImage)
        return false;
    earth::Splat::GroundCoverOptions grassOptions;
    grassOptions.wind() = 0.35f;
    // Grass uses a much finer level than the trees (19 against 13) and a far shorter distance (150
    // against 6400), so the small, dense billboards are confined to the ground near the camera.
    osg::ref_ptr<earth::Splat::GroundCoverLayer> grassLayer =
        groundCover({"GroundCoverGrass", 19, 150, 3.8f, 0.5f}, {billboard(grassImage.get(), 0.85f, 0.4f)},
                    grassOptions, dictionary.get(), landCover.get());

    // From here on nothing can fail. The layers go in by dependency: dictionary, then land cover,
    // then the two covers that refer to both.
    earth::Map* map = mapNode->getMap();
    map->addLayer(dictionary.get());
    map->addLayer(landCover.get());
    map->addLayer(treeLayer.get());
    map->addLayer(grassLayer.get());
    // Longitude 121.2309, latitude 23.7123, height 1990, heading 0, pitch -5 (slightly downwards),
    // range 1500. The duration of 0 makes the camera jump there without a flight.
    if (manipulator)
        manipulator->setViewpoint(earth::Viewpoint("", 121.2309, 23.7123, 1990, 0, -5, 1500), 0);
    return true;
}

int CEarthSplat::removeSplat(earth::Map* map)
{
    if (!map)
        return 0;
    int removed = 0;
    for (unsigned i = 0; i < map->getNumLayers();) {
        // The reference keeps the layer alive while the map lets go of it.
        osg::ref_ptr<earth::Layer> layer = map->getLayerAt(i);
        const std::string& name = layer->getName();
        if (name == "GroundCoverGrass" || name == "GroundCoverTree" || name == "LandCover") {
            map->removeLayer(layer.get());
            ++removed;
            // Removal shifts the later layers down. Each restart follows a removal, so the loop
            // ends: with base, LandCover, GroundCoverTree and GroundCoverGrass it removes index 1
            // three times, then runs through and returns 3.
            i = 0; // the scan starts again over the new layer count
        } else {
            ++i;
        }
    }
    return removed;
}
