// The tile source base, the factory and the GDAL raster driver.
#include <earth/FileUtils.h>
#include <earth/TileSource.h>

#include <osg/Image>
#include <osg/Notify>
#include <osg/Shape>

#include <gdal.h>
#include <gdalwarper.h>
#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "GdalSupport.h"
#include "TileCodec.h"
#include "TileDrivers.h"

namespace earth {

using namespace tiles;

namespace {

// 65 samples make 64 equal steps along a side. The first and last lie on the tile's edges, so
// neighbouring tiles sample the same border.
const unsigned kHeightSamples = 65;

// Height samples (first band) on an n x n grid whose corners sit on the
// window's edges; NO_DATA where the raster has none.
osg::HeightField* readHeights(GDALDatasetH ds, double px0, double py0, double pw, double ph, unsigned n)
{
    const int rw = GDALGetRasterXSize(ds), rh = GDALGetRasterYSize(ds);
    // the block of pixels the samples need, read once
    const int bx0 = std::max(0, static_cast<int>(std::floor(std::min(px0, px0 + pw) - 1)));
    // One pixel of margin on each side, since a sample near the edge blends pixels whose centres
    // lie beyond it. A window from 100 to 110 reads pixels 99 to 110, as the upper bound is
    // exclusive.
    const int by0 = std::max(0, static_cast<int>(std::floor(std::min(py0, py0 + ph) - 1)));
    const int bx1 = std::min(rw, static_cast<int>(std::ceil(std::max(px0, px0 + pw) + 1)));
    const int by1 = std::min(rh, static_cast<int>(std::ceil(std::max(py0, py0 + ph) + 1)));
    if (bx1 <= bx0 || by1 <= by0)
        return nullptr;
    const int bw = bx1 - bx0, bh = by1 - by0;
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    std::vector<float> block(static_cast<size_t>(bw) * bh);
    if (GDALRasterIO(band, GF_Read, bx0, by0, bw, bh, block.data(), bw, bh, GDT_Float32, 0, 0) != CE_None)
        return nullptr;
    int hasNoData = 0;
    const float nodata = static_cast<float>(GDALGetRasterNoDataValue(band, &hasNoData));
    auto at = [&](int x, int y) { return block[static_cast<size_t>(y - by0) * bw + (x - bx0)]; };

    osg::ref_ptr<osg::HeightField> hf = new osg::HeightField();
    hf->allocate(n, n);
    bool any = false;
    for (unsigned r = 0; r < n; ++r) {
        const double py = py0 + ph * r / (n - 1); // north to south
        for (unsigned c = 0; c < n; ++c) {
            const double px = px0 + pw * c / (n - 1);
            float value = -FLT_MAX;
            // The rim is inclusive, so a sample exactly on the raster's edge still gets a height.
            if (px >= 0 && py >= 0 && px <= rw && py <= rh) {
                // bilinear between pixel centres, clamped at the raster's rim
                const double fx = std::min(std::max(px - 0.5, 0.0), rw - 1.0);
                // Pixel i has its centre at i + 0.5, hence the shift: px = 10.25 gives fx = 9.75,
                // so x0 = 9 and ax = 0.75, a quarter of pixel 9 and three quarters of pixel 10.
                const double fy = std::min(std::max(py - 0.5, 0.0), rh - 1.0);
                const int x0 = std::max(bx0, std::min(bx1 - 1, static_cast<int>(fx)));
                const int y0 = std::max(by0, std::min(by1 - 1, static_cast<int>(fy)));
                const int x1 = std::min(x0 + 1, bx1 - 1), y1 = std::min(y0 + 1, by1 - 1);
                const float q[4] = {at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)};
                bool valid = true;
                // One missing neighbour voids the sample, because blending the no-data number into
                // real heights would raise false peaks or pits.
                for (float v : q)
                    if (hasNoData && v == nodata)
                        valid = false;
                if (valid) {
                    const double ax = std::min(1.0, std::max(0.0, fx - x0)), ay = std::min(1.0, std::max(0.0, fy - y0));
                    value = static_cast<float>((q[0] * (1 - ax) + q[1] * ax) * (1 - ay) + (q[2] * (1 - ax) + q[3] * ax) * ay);
                    any = true;
                }
            }
            // r counts from the north, height field rows from the south.
            hf->setHeight(c, n - 1 - r, value);
        }
    }
    // A tile without a single valid sample is returned as null, the same as one that misses the
    // raster.
    return any ? hf.release() : nullptr;
}

// ---------------------------------------------------------------- GDAL
class GDALTileSource : public TileSource
{
public:
    // Serves one raster as global-geodetic tiles, reprojecting it on the fly when it is in another
    // system. initialize sets up the dataset and geotransform that both create methods read
    // through.
    explicit GDALTileSource(const TileSourceOptions& o) : TileSource(o) {}

    Status initialize(const osgDB::Options*) override
    {
        if (_mode & MODE_WRITE)
            return _status = Status(Status::ConfigurationError, "the gdal driver only reads");
        gdal::registerAll();
        const std::string path = toUnixPath(_options.url());
        _source = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr,
                             nullptr);
        if (!_source)
            return _status = Status(Status::ResourceUnavailable, "GDAL cannot open \"" + path + "\"");
        double gt[6];
        if (GDALGetGeoTransform(_source, gt) != CE_None)
            return _status = Status(Status::ResourceUnavailable, "no geotransform in \"" + path + "\"");

        // The raster's own system, or one the options give (a projected
        // raster without .prj gets its system that way).
        std::string srsText = _options.getConfig().child("profile").value("srs");
        // A system given in the options wins: the raster's own is exported only when there is
        // none. With neither, the coordinates are taken as wgs84.
        OGRSpatialReferenceH own = GDALGetSpatialRef(_source);
        char* ownWkt = nullptr;
        if (srsText.empty() && own)
            OSRExportToWkt(own, &ownWkt);
        const std::string wkt = ownWkt ? std::string(ownWkt) : srsText;
        CPLFree(ownWkt);
        const SpatialReference* srs = SpatialReference::get(wkt.empty() ? "wgs84" : wkt);
        if (!srs)
            return _status = Status(Status::ConfigurationError, "unknown spatial reference for \"" + path + "\"");

        _profile = Profile::create("global-geodetic");
        if (srs->isGeographic() && srs->getGeographicSRS()->isEquivalentTo(SpatialReference::get("wgs84"))) {
            _ds = _source;
        } else {
            const std::string dst = SpatialReference::get("wgs84")->getWKT();
            // The warped dataset is virtual: it reprojects pixels as they are read from _source,
            // which must stay open as long as it is used. The transform may be off by 0.125 pixel
            // in exchange for speed.
            _ds = GDALAutoCreateWarpedVRT(_source, srs->getWKT().c_str(), dst.c_str(), GRA_Bilinear, 0.125, nullptr);
            if (!_ds)
                return _status = Status(Status::GeneralError, "cannot reproject \"" + path + "\"");
            _warped = true;
        }
        GDALGetGeoTransform(_ds, _gt);
        const int w = GDALGetRasterXSize(_ds), h = GDALGetRasterYSize(_ds);
        // The order is west, south, east, north. _gt[5] is negative in a north-up raster, so
        // adding h rows to the top edge gives the southern one.
        _dataExtent = GeoExtent(_profile->getSRS(), _gt[0], _gt[3] + h * _gt[5], _gt[0] + w * _gt[1], _gt[3]);
        // the level whose tiles match the raster's pixels, and a little beyond
        const double perPixel = std::fabs(_gt[1]);
        const double level0 = 180.0 / _tileSize;
        // A level 0 tile spans 180 degrees, so 256 pixels give 0.703 degrees each. A raster of
        // 0.01 degrees gives log2(70.3) = 6.14 and so level 7. The 1e-9 keeps a rounding error
        // from adding a level when the sizes match exactly.
        _maxLevel = static_cast<unsigned>(std::max(0.0, std::ceil(std::log2(level0 / perPixel) - 1e-9)));
        _elevation = GDALGetRasterCount(_ds) == 1 &&
                     GDALGetRasterDataType(GDALGetRasterBand(_ds, 1)) != GDT_Byte;
        _dataExtents.assign(1, DataExtent(_dataExtent, 0, _maxLevel));
        return _status = Status();
    }

    osg::Image* createImage(const TileKey& key) override
    {
        if (!_ds || !hasData(key))
            return nullptr;
        // A GDAL dataset handle must not be used by two threads at once.
        std::lock_guard<std::mutex> lock(_mutex);
        const GeoExtent& e = key.getExtent();
        // Turns degrees into pixels: with _gt[0] = -180 and _gt[1] = 0.5, a tile whose west edge
        // is -90 starts at pixel 180. Dividing by the negative _gt[5] makes rows count southwards,
        // and the minus sign keeps the window's height positive.
        return readRgba(_ds, (e.west() - _gt[0]) / _gt[1], (e.north() - _gt[3]) / _gt[5], e.width() / _gt[1],
                        -e.height() / _gt[5], _tileSize, _tileSize, GRIORA_Bilinear);
    }

    osg::HeightField* createHeightField(const TileKey& key) override
    {
        if (!_ds || !hasData(key))
            return nullptr;
        // The same lock as in createImage, because both read from _ds.
        std::lock_guard<std::mutex> lock(_mutex);
        const GeoExtent& e = key.getExtent();
        return readHeights(_ds, (e.west() - _gt[0]) / _gt[1], (e.north() - _gt[3]) / _gt[5], e.width() / _gt[1],
                           -e.height() / _gt[5], kHeightSamples);
    }

protected:
    ~GDALTileSource() override
    {
        // Without a warp _ds is _source itself and must be closed only once. A warped dataset
        // reads from the source, so it is closed first.
        if (_warped && _ds)
            GDALClose(_ds);
        if (_source)
            GDALClose(_source);
    }

private:
    GDALDatasetH _source = nullptr, _ds = nullptr;
    bool _warped = false, _elevation = false;
    double _gt[6] = {0, 1, 0, 0, 0, -1};
};

} // namespace

DataExtent::DataExtent(const GeoExtent& extent, unsigned minLevel, unsigned maxLevel) : GeoExtent(extent)
{
    _minLevel = minLevel;
    _maxLevel = maxLevel;
}

Status TileSource::open(const Mode& openMode, const osgDB::Options* readOptions)
{
    // Set before initialize runs, because a driver may refuse a mode there, as the gdal driver
    // does with writing.
    _mode = openMode;
    _status = initialize(readOptions);
    if (_status.isError())
        OSG_NOTICE << "earth: tile source \"" << _options.url() << "\" (" << _options.getDriver()
                   << ") not opened: " << _status.message() << std::endl;
    return _status;
}

void TileSource::reportBroken(const TileKey& key)
{
    // The atomic exchange lets just the first broken tile through, so a damaged set gives one
    // warning per source instead of one per tile.
    if (!_reportedBroken.exchange(true))
        OSG_WARN << "earth: tile " << key.str() << " of \"" << _options.url()
                 << "\" cannot be decoded; such tiles are left out" << std::endl;
}

bool TileSource::hasData(const TileKey& key) const
{
    // Both level limits are inclusive. A source without a profile has no data for any key.
    if (!_profile || !key.valid() || key.getLOD() < _minLevel || key.getLOD() > _maxLevel)
        return false;
    // Compares bounding extents only, so a true here can still end in a tile that turns out empty.
    return _dataExtent.intersects(key.getExtent());
}

osg::HeightField* TileSource::createHeightField(const TileKey&)
{
    return nullptr;
}

// The key's profile must match the source's, since the same level, column and row cover other
// ground in another profile.
bool TileSource::canStore(const TileKey& key) const
{
    return _status.isOK() && isWritable() && _profile.valid() && key.valid() &&
           key.getProfile()->isEquivalentTo(_profile.get());
}

// The default for drivers that cannot write; those that can override it.
bool TileSource::storeImage(const TileKey&, osg::Image*, ProgressCallback*)
{
    return false;
}

bool TileSource::storeHeightField(const TileKey&, const osg::HeightField*, ProgressCallback*)
{
    return false;
}

const Profile* TileSource::profileFromOptions() const
{
    const Config& conf = _options.getConfig();
    // Null tells the caller that the options name no profile.
    if (!conf.hasChild("profile"))
        return nullptr;
    return Profile::create(ProfileOptions(conf.child("profile")));
}

osg::Image* EncodedTileSource::createImage(const TileKey& key)
{
    std::vector<unsigned char> bytes;
    // An absent tile is normal and passes silently; only bytes that are present but cannot be
    // decoded are reported.
    if (!readTile(key, bytes))
        return nullptr;
    osg::Image* image = decodeImage(bytes.data(), bytes.size());
    if (!image)
        reportBroken(key);
    return image;
}

osg::HeightField* EncodedTileSource::createHeightField(const TileKey& key)
{
    std::vector<unsigned char> bytes;
    if (!readTile(key, bytes))
        return nullptr;
    osg::HeightField* hf = decodeHeightField(bytes.data(), bytes.size());
    if (!hf)
        reportBroken(key);
    return hf;
}

bool EncodedTileSource::storeImage(const TileKey& key, osg::Image* image, ProgressCallback*)
{
    std::vector<unsigned char> bytes;
    // The steps run left to right and stop at the first failure, so writeTile only gets bytes that
    // were encoded in full.
    return canStore(key) && encodeImage(image, _format, _tileSize, bytes) && writeTile(key, bytes);
}

bool EncodedTileSource::storeHeightField(const TileKey& key, const osg::HeightField* hf, ProgressCallback*)
{
    std::vector<unsigned char> bytes;
    // No tile size is passed: heights keep the grid they come with, where images are resampled to
    // _tileSize.
    return canStore(key) && encodeHeightField(hf, _format, bytes) && writeTile(key, bytes);
}

// Returns a source that is not opened yet; open has to succeed before tiles are read. Null, with a
// log line, for a driver that is not known here.
TileSource* TileSource::create(const TileSourceOptions& options)
{
    const std::string driver = options.getDriver();
    if (driver == "gdal")
        return new GDALTileSource(options);
    if (driver == "mbtiles")
        return createMBTilesSource(options);
    if (driver == "tms")
        return createTMSSource(options);
    if (driver == "tfs") {
        OSG_NOTICE << "earth: \"tfs\" is no tile source: TFS sets hold features (TFSPackager writes them, the \"tfs\" "
                      "feature source reads them)"
                   << std::endl;
        return nullptr;
    }
    OSG_NOTICE << "earth: unknown tile source driver \"" << driver << "\"" << std::endl;
    return nullptr;
}

} // namespace earth
