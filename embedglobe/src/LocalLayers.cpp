// Local imagery: a georeferenced raster (degrees, or UTM metres with a
// projection file of its zone) or the tile set cut beside it.
#include "Handlers.h"

#include <compat/files.h>
#include <compat/textcodec.h>

#include <earth/ChromaKeyColorFilter.h>
#include <earth/TileSource.h>

#include <gdal_priv.h>

#include <fstream>

namespace {

// Turns a raster path into an image layer for the globe, or null when the file can't be opened,
// has no georeference or lacks a projection it needs. A tile set cut beside the raster is taken
// first; otherwise GDAL reads the extent, and a raster not in degrees gets the projection of its
// UTM zone. A layer already in the layers table is handed back, but a new one is just returned:
// loadLocalMap in Terrastage.cpp enters it.
void addColourKeys(earth::ImageLayer* layer, float distance)
{
    for (const osg::Vec3f& colour : {osg::Vec3f(0, 0, 0), osg::Vec3f(1, 1, 1)}) {
        osg::ref_ptr<earth::Util::ChromaKeyColorFilter> key = new earth::Util::ChromaKeyColorFilter();
        key->setColor(colour);
        key->setDistance(distance);
        layer->addColorFilter(key.get());
    }
}

} // namespace

osg::ref_ptr<earth::ImageLayer> CShowlocallay::createLayer(const QString& path, int zone, const std::string& dataFolder)
{
    const int slash = path.lastIndexOf('/');
    const QString folder = slash < 0 ? path : path.left(slash);
    const QString file = slash < 0 ? path : path.mid(slash + 1);
    const int dot = file.lastIndexOf('.');
    const QString base = dot < 0 ? file : file.left(dot);
    // A raster at /data/a.tif has its tile set at /data/aDOM/dom.xml.
    const QString tileSet = folder + "/" + base + "DOM" + "/dom" + ".xml";

    if (compat::FileExists(tileSet.toUtf8().constData())) {
        auto known = layers.find(path);
        if (known != layers.end())
            return *known;
        earth::Drivers::TMSOptions tms;
        tms.url(tileSet.toStdString());
        osg::ref_ptr<earth::ImageLayer> layer =
            new earth::ImageLayer(earth::ImageLayerOptions(tileSet.toStdString(), tms));
        addColourKeys(layer.get(), 0.1f);
        return layer;
    }
    isGeographic = false;
    auto known = layers.find(path);
    if (known != layers.end())
        return *known;

    GDALAllRegister();
    CPLSetConfigOption("GDAL_FILENAME_IS_UTF8", "YES");
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    if (!ds)
        return nullptr;
    double g[6];
    const bool referenced = ds->GetGeoTransform(g) == CE_None;
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    GDALClose(ds);
    if (!referenced)
        return nullptr;
    // g[5] is negative in a north-up raster, so the south edge comes from an addition: north 40
    // with 1000 rows of -0.001 gives 39.
    const double west = g[0], north = g[3], east = g[0] + w * g[1], south = g[3] + h * g[5];
    // One edge below 180 is enough to mean degrees: an extent ending exactly at longitude 180
    // still passes on its north edge, which is at most 90.
    if (east < 180 || north < 180)
        isGeographic = true;

    earth::Drivers::GDALOptions gdal;
    if (!isGeographic) {
        if (zone == 0)
            return nullptr;
        // This has to run before bindProjection, which stores whatever currentProjection holds by
        // then.
        loadUtmProjection(zone, dataFolder);
        if (!bindProjection(path))
            return nullptr;
        earth::Config profile("profile");
        profile.set("srs", projections.value(path)->getHorizInitString());
        // Seventeen significant digits carry a double through text without loss.
        profile.set("xmin", compat::FormatC("%.17g", west));
        profile.set("ymin", compat::FormatC("%.17g", south));
        profile.set("xmax", compat::FormatC("%.17g", east));
        profile.set("ymax", compat::FormatC("%.17g", north));
        gdal.getConfig().set(profile);
    }
    gdal.url(path.toStdString());
    osg::ref_ptr<earth::ImageLayer> layer = new earth::ImageLayer(earth::ImageLayerOptions(path.toStdString(), gdal));
    addColourKeys(layer.get(), 0.0f);
    return layer;
}

// Zone 50 reads WGS_1984_UTM_Zone_50N.prj.
void CShowlocallay::loadUtmProjection(int zone, const std::string& dataFolder)
{
    const std::string name = "WGS_1984_UTM_Zone_" + std::to_string(zone) + (zone > 0 ? "N" : "S") + ".prj";
    projectionPath = QString::fromStdString(compat::NativePath(dataFolder + "/prjPath/WGS84/UTM/" + name));
    readProjectionFile(projectionPath.toStdString());
    if (loadedProjection.valid())
        currentProjection = loadedProjection;
}

void CShowlocallay::readProjectionFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return;
    std::string text, line;
    while (std::getline(in, line)) {
        // Newlines go between lines only, so a definition spread over several lines keeps its
        // breaks without one at the end.
        if (!text.empty())
            text += '\n';
        text += line;
    }
    if (!text.empty())
        loadedProjection = earth::SpatialReference::create(text, "");
}

// A path keeps the first projection bound to it; false means that none has been loaded yet.
bool CShowlocallay::bindProjection(const QString& path)
{
    if (projections.contains(path))
        return true;
    if (!currentProjection.valid())
        return false;
    projections.insert(path, currentProjection);
    return true;
}
