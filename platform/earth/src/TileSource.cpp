// The tile source drivers: GDAL rasters, MBTiles stores and TMS folders.
#include <earth/FileUtils.h>
#include <earth/TileSource.h>
#include <earth/XmlUtils.h>

#include <osg/Image>
#include <osg/Notify>
#include <osg/Shape>

#include <gdal.h>
#include <gdal_alg.h>
#include <gdalwarper.h>
#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <ogr_srs_api.h>
#include <sqlite3.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace earth {

namespace {

const unsigned kHeightSamples = 65;

void registerGdal()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// RGBA8 image of w x h, rows south to north, from a GDAL dataset window
// (floating-point window, bilinear), with the part outside the raster left
// transparent. Returns null when the window misses the raster.
osg::Image* readRgba(GDALDatasetH ds, double px0, double py0, double pw, double ph, int w, int h,
                     GDALRIOResampleAlg resample)
{
    const int rw = GDALGetRasterXSize(ds), rh = GDALGetRasterYSize(ds);
    // clip the source window to the raster, keeping the destination mapping
    double sx0 = std::max(0.0, px0), sy0 = std::max(0.0, py0);
    double sx1 = std::min<double>(rw, px0 + pw), sy1 = std::min<double>(rh, py0 + ph);
    if (sx1 <= sx0 || sy1 <= sy0)
        return nullptr;
    int dx0 = static_cast<int>(std::floor((sx0 - px0) / pw * w + 0.5));
    int dy0 = static_cast<int>(std::floor((sy0 - py0) / ph * h + 0.5));
    int dx1 = static_cast<int>(std::floor((sx1 - px0) / pw * w + 0.5));
    int dy1 = static_cast<int>(std::floor((sy1 - py0) / ph * h + 0.5));
    dx1 = std::min(dx1, w);
    dy1 = std::min(dy1, h);
    const int dw = dx1 - dx0, dh = dy1 - dy0;
    if (dw <= 0 || dh <= 0)
        return nullptr;

    const int bands = GDALGetRasterCount(ds);
    std::vector<unsigned char> buf(static_cast<size_t>(dw) * dh * 4, 255);
    GDALRasterIOExtraArg arg;
    INIT_RASTERIO_EXTRA_ARG(arg);
    arg.eResampleAlg = resample;
    arg.bFloatingPointWindowValidity = TRUE;
    arg.dfXOff = sx0;
    arg.dfYOff = sy0;
    arg.dfXSize = sx1 - sx0;
    arg.dfYSize = sy1 - sy0;
    const int xoff = static_cast<int>(sx0), yoff = static_cast<int>(sy0);
    const int xs = std::max(1, std::min(rw - xoff, static_cast<int>(std::ceil(sx1)) - xoff));
    const int ys = std::max(1, std::min(rh - yoff, static_cast<int>(std::ceil(sy1)) - yoff));

    GDALRasterBandH first = GDALGetRasterBand(ds, 1);
    GDALColorTableH palette = bands == 1 ? GDALGetRasterColorTable(first) : nullptr;
    std::vector<unsigned char> plane(static_cast<size_t>(dw) * dh);
    auto readBand = [&](int b) {
        return GDALRasterIOEx(GDALGetRasterBand(ds, b), GF_Read, xoff, yoff, xs, ys, plane.data(), dw, dh, GDT_Byte, 0, 0,
                              &arg) == CE_None;
    };
    if (palette) {
        if (!readBand(1))
            return nullptr;
        for (size_t i = 0; i < plane.size(); ++i) {
            const GDALColorEntry* e = GDALGetColorEntry(palette, plane[i]);
            if (e) {
                buf[i * 4] = e->c1;
                buf[i * 4 + 1] = e->c2;
                buf[i * 4 + 2] = e->c3;
                buf[i * 4 + 3] = e->c4;
            }
        }
    } else {
        for (int c = 0; c < 4; ++c) {
            int b = bands >= 3 ? c + 1 : (c < 3 ? 1 : (bands == 2 ? 2 : 0));
            if (b == 0 || b > bands)
                continue;
            if (!readBand(b))
                return nullptr;
            for (size_t i = 0; i < plane.size(); ++i)
                buf[i * 4 + c] = plane[i];
        }
        // no-data pixels of the first band become transparent
        int hasNoData = 0;
        const double nodata = GDALGetRasterNoDataValue(first, &hasNoData);
        if (hasNoData && bands < 4 && nodata >= 0 && nodata <= 255) {
            if (readBand(1))
                for (size_t i = 0; i < plane.size(); ++i)
                    if (plane[i] == static_cast<unsigned char>(nodata))
                        buf[i * 4 + 3] = 0;
        }
    }

    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    std::memset(image->data(), 0, image->getTotalSizeInBytes());
    for (int y = 0; y < dh; ++y) {
        // GDAL rows run north to south, image rows south to north
        unsigned char* dst = image->data(dx0, h - 1 - (dy0 + y));
        std::memcpy(dst, &buf[static_cast<size_t>(y) * dw * 4], static_cast<size_t>(dw) * 4);
    }
    return image.release();
}

// Height samples (first band) on an n x n grid whose corners sit on the
// window's edges; NO_DATA where the raster has none.
osg::HeightField* readHeights(GDALDatasetH ds, double px0, double py0, double pw, double ph, unsigned n)
{
    const int rw = GDALGetRasterXSize(ds), rh = GDALGetRasterYSize(ds);
    // the block of pixels the samples need, read once
    const int bx0 = std::max(0, static_cast<int>(std::floor(std::min(px0, px0 + pw) - 1)));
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
            if (px >= 0 && py >= 0 && px <= rw && py <= rh) {
                // bilinear between pixel centres, clamped at the raster's rim
                const double fx = std::min(std::max(px - 0.5, 0.0), rw - 1.0);
                const double fy = std::min(std::max(py - 0.5, 0.0), rh - 1.0);
                const int x0 = std::max(bx0, std::min(bx1 - 1, static_cast<int>(fx)));
                const int y0 = std::max(by0, std::min(by1 - 1, static_cast<int>(fy)));
                const int x1 = std::min(x0 + 1, bx1 - 1), y1 = std::min(y0 + 1, by1 - 1);
                const float q[4] = {at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)};
                bool valid = true;
                for (float v : q)
                    if (hasNoData && v == nodata)
                        valid = false;
                if (valid) {
                    const double ax = std::min(1.0, std::max(0.0, fx - x0)), ay = std::min(1.0, std::max(0.0, fy - y0));
                    value = static_cast<float>((q[0] * (1 - ax) + q[1] * ax) * (1 - ay) + (q[2] * (1 - ax) + q[3] * ax) * ay);
                    any = true;
                }
            }
            hf->setHeight(c, n - 1 - r, value);
        }
    }
    return any ? hf.release() : nullptr;
}

// Opens an encoded tile (PNG, JPEG, TIFF, WebP) from memory.
struct MemDataset
{
    std::string name;
    GDALDatasetH ds = nullptr;
    MemDataset(const void* data, size_t size)
    {
        static std::atomic<unsigned> counter{0};
        name = "/vsimem/earth_tile_" + std::to_string(++counter);
        VSILFILE* f = VSIFileFromMemBuffer(name.c_str(), static_cast<GByte*>(const_cast<void*>(data)), size, FALSE);
        if (f) {
            VSIFCloseL(f);
            ds = GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_INTERNAL, nullptr, nullptr, nullptr);
        }
    }
    ~MemDataset()
    {
        if (ds)
            GDALClose(ds);
        VSIUnlink(name.c_str());
    }
};

osg::Image* decodeImage(const void* data, size_t size)
{
    MemDataset m(data, size);
    if (!m.ds)
        return nullptr;
    const int w = GDALGetRasterXSize(m.ds), h = GDALGetRasterYSize(m.ds);
    return readRgba(m.ds, 0, 0, w, h, w, h, GRIORA_NearestNeighbour);
}

// One band of numbers, or Mapbox terrain-RGB in three bytes.
osg::HeightField* decodeHeightField(const void* data, size_t size)
{
    MemDataset m(data, size);
    if (!m.ds)
        return nullptr;
    const int w = GDALGetRasterXSize(m.ds), h = GDALGetRasterYSize(m.ds);
    const int bands = GDALGetRasterCount(m.ds);
    osg::ref_ptr<osg::HeightField> hf = new osg::HeightField();
    hf->allocate(w, h);
    if (bands >= 3 && GDALGetRasterDataType(GDALGetRasterBand(m.ds, 1)) == GDT_Byte) {
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
        int bandList[3] = {1, 2, 3};
        if (GDALDatasetRasterIO(m.ds, GF_Read, 0, 0, w, h, rgb.data(), w, h, GDT_Byte, 3, bandList, 3, w * 3, 1) != CE_None)
            return nullptr;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const unsigned char* p = &rgb[(static_cast<size_t>(r) * w + c) * 3];
                hf->setHeight(c, h - 1 - r, static_cast<float>(-10000.0 + (p[0] * 65536.0 + p[1] * 256.0 + p[2]) * 0.1));
            }
        return hf.release();
    }
    GDALRasterBandH band = GDALGetRasterBand(m.ds, 1);
    std::vector<float> v(static_cast<size_t>(w) * h);
    if (GDALRasterIO(band, GF_Read, 0, 0, w, h, v.data(), w, h, GDT_Float32, 0, 0) != CE_None)
        return nullptr;
    int hasNoData = 0;
    const double nodata = GDALGetRasterNoDataValue(band, &hasNoData);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            float z = v[static_cast<size_t>(r) * w + c];
            if (hasNoData && z == static_cast<float>(nodata))
                z = -FLT_MAX;
            hf->setHeight(c, h - 1 - r, z);
        }
    return hf.release();
}

// ---------------------------------------------------------------- GDAL
class GDALTileSource : public TileSource
{
public:
    explicit GDALTileSource(const TileSourceOptions& o) : TileSource(o) {}

    Status open() override
    {
        registerGdal();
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
            _ds = GDALAutoCreateWarpedVRT(_source, srs->getWKT().c_str(), dst.c_str(), GRA_Bilinear, 0.125, nullptr);
            if (!_ds)
                return _status = Status(Status::GeneralError, "cannot reproject \"" + path + "\"");
            _warped = true;
        }
        GDALGetGeoTransform(_ds, _gt);
        const int w = GDALGetRasterXSize(_ds), h = GDALGetRasterYSize(_ds);
        _dataExtent = GeoExtent(_profile->getSRS(), _gt[0], _gt[3] + h * _gt[5], _gt[0] + w * _gt[1], _gt[3]);
        // the level whose tiles match the raster's pixels, and a little beyond
        const double perPixel = std::fabs(_gt[1]);
        const double level0 = 180.0 / _tileSize;
        _maxLevel = static_cast<unsigned>(std::max(0.0, std::ceil(std::log2(level0 / perPixel) - 1e-9)));
        _elevation = GDALGetRasterCount(_ds) == 1 &&
                     GDALGetRasterDataType(GDALGetRasterBand(_ds, 1)) != GDT_Byte;
        return _status = Status();
    }

    osg::Image* createImage(const TileKey& key) override
    {
        if (!_ds || !hasData(key))
            return nullptr;
        std::lock_guard<std::mutex> lock(_mutex);
        const GeoExtent& e = key.getExtent();
        return readRgba(_ds, (e.west() - _gt[0]) / _gt[1], (e.north() - _gt[3]) / _gt[5], e.width() / _gt[1],
                        -e.height() / _gt[5], _tileSize, _tileSize, GRIORA_Bilinear);
    }

    osg::HeightField* createHeightField(const TileKey& key) override
    {
        if (!_ds || !hasData(key))
            return nullptr;
        std::lock_guard<std::mutex> lock(_mutex);
        const GeoExtent& e = key.getExtent();
        return readHeights(_ds, (e.west() - _gt[0]) / _gt[1], (e.north() - _gt[3]) / _gt[5], e.width() / _gt[1],
                           -e.height() / _gt[5], kHeightSamples);
    }

protected:
    ~GDALTileSource() override
    {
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

// ---------------------------------------------------------------- MBTiles
class MBTilesTileSource : public TileSource
{
public:
    explicit MBTilesTileSource(const TileSourceOptions& o) : TileSource(o) {}

    Status open() override
    {
        registerGdal();
        const std::string path = toUnixPath(_options.url());
        std::ifstream probe(path.c_str());
        if (!probe)
            return _status = Status(Status::ResourceUnavailable, "MBTiles file not found: \"" + path + "\"");
        if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
            return _status = Status(Status::ResourceUnavailable, "cannot open MBTiles \"" + path + "\"");
        if (sqlite3_prepare_v2(_db, "SELECT tile_data FROM tiles WHERE zoom_level=?1 AND tile_column=?2 AND tile_row=?3",
                               -1, &_select, nullptr) != SQLITE_OK)
            return _status = Status(Status::ResourceUnavailable, "not an MBTiles store: \"" + path + "\"");

        const std::string profileName = metadata("profile");
        _profile = profileFromOptions();
        if (!_profile)
            _profile = Profile::create(profileName == "global-geodetic" ? "global-geodetic" : "spherical-mercator");

        int minZoom = -1, maxZoom = -1;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(_db, "SELECT MIN(zoom_level), MAX(zoom_level) FROM tiles", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
            minZoom = sqlite3_column_int(st, 0);
            maxZoom = sqlite3_column_int(st, 1);
        }
        sqlite3_finalize(st);
        if (minZoom < 0)
            return _status = Status(Status::ResourceUnavailable, "MBTiles store has no tiles: \"" + path + "\"");
        _minLevel = static_cast<unsigned>(minZoom);
        _maxLevel = static_cast<unsigned>(maxZoom);

        // the tiles' size, from one of them
        if (sqlite3_prepare_v2(_db, "SELECT tile_data FROM tiles LIMIT 1", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            MemDataset tile(sqlite3_column_blob(st, 0), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            if (tile.ds)
                _tileSize = static_cast<unsigned>(GDALGetRasterXSize(tile.ds));
        }
        sqlite3_finalize(st);

        // "bounds" is west,south,east,north in degrees
        _dataExtent = _profile->getExtent();
        double b[4];
        if (std::sscanf(metadata("bounds").c_str(), "%lf,%lf,%lf,%lf", &b[0], &b[1], &b[2], &b[3]) == 4) {
            GeoExtent geo(SpatialReference::get("wgs84"), b[0], std::max(b[1], -85.0511), b[2], std::min(b[3], 85.0511));
            GeoExtent e = geo.transform(_profile->getSRS());
            if (e.isValid())
                _dataExtent = e;
        }
        return _status = Status();
    }

    osg::Image* createImage(const TileKey& key) override
    {
        std::vector<unsigned char> blob;
        if (!readBlob(key, blob))
            return nullptr;
        osg::Image* image = decodeImage(blob.data(), blob.size());
        if (!image)
            reportBroken(key);
        return image;
    }

    osg::HeightField* createHeightField(const TileKey& key) override
    {
        std::vector<unsigned char> blob;
        if (!readBlob(key, blob))
            return nullptr;
        osg::HeightField* hf = decodeHeightField(blob.data(), blob.size());
        if (!hf)
            reportBroken(key);
        return hf;
    }

protected:
    ~MBTilesTileSource() override
    {
        sqlite3_finalize(_select);
        sqlite3_close(_db);
    }

private:
    std::string metadata(const char* name)
    {
        std::string value;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(_db, "SELECT value FROM metadata WHERE name=?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        return value;
    }

    bool readBlob(const TileKey& key, std::vector<unsigned char>& blob)
    {
        if (!_select || key.getLOD() < _minLevel || key.getLOD() > _maxLevel)
            return false;
        unsigned w, h;
        _profile->getNumTiles(key.getLOD(), w, h);
        std::lock_guard<std::mutex> lock(_mutex);
        sqlite3_reset(_select);
        sqlite3_bind_int(_select, 1, static_cast<int>(key.getLOD()));
        sqlite3_bind_int(_select, 2, static_cast<int>(key.getTileX()));
        sqlite3_bind_int(_select, 3, static_cast<int>(h - 1 - key.getTileY())); // rows count from the south
        if (sqlite3_step(_select) != SQLITE_ROW)
            return false;
        const void* data = sqlite3_column_blob(_select, 0);
        const int size = sqlite3_column_bytes(_select, 0);
        if (!data || size <= 0)
            return false;
        blob.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
        return true;
    }

    sqlite3* _db = nullptr;
    sqlite3_stmt* _select = nullptr;
};

// ---------------------------------------------------------------- TMS
class TMSTileSource : public TileSource
{
public:
    explicit TMSTileSource(const TileSourceOptions& o) : TileSource(o) {}

    Status open() override
    {
        registerGdal();
        std::string path = toUnixPath(_options.url());
        if (!path.empty() && path.back() == '/')
            path += "tilemapresource.xml";
        osg::ref_ptr<XmlDocument> doc = XmlDocument::load(path);
        if (!doc)
            return _status = Status(Status::ResourceUnavailable, "TMS description not readable: \"" + path + "\"");
        const Config tileMap = doc->getConfig().child("TileMap");
        if (tileMap.empty())
            return _status = Status(Status::ConfigurationError, "no TileMap in \"" + path + "\"");

        const std::string srs = tileMap.value("SRS");
        const std::string profileName = tileMap.child("TileSets").value("profile");
        _profile = profileFromOptions();
        if (!_profile) {
            if (profileName == "global-geodetic" || profileName == "geodetic" || srs == "EPSG:4326")
                _profile = Profile::create("global-geodetic");
            else if (profileName == "mercator" || profileName == "global-mercator" || srs == "EPSG:3857" ||
                     srs == "EPSG:900913" || srs == "OSGEO:41001")
                _profile = Profile::create("spherical-mercator");
        }
        if (!_profile)
            return _status = Status(Status::ConfigurationError, "unsupported TMS profile in \"" + path + "\"");

        const Config& format = tileMap.child("TileFormat");
        _extension = format.value("extension");
        if (_extension.empty())
            _extension = "png";
        _tileSize = format.value<unsigned>("width", 256);

        const Config& box = tileMap.child("BoundingBox");
        GeoExtent bounds(_profile->getSRS(), box.value<double>("minx", 0), box.value<double>("miny", 0),
                         box.value<double>("maxx", 0), box.value<double>("maxy", 0));
        _dataExtent = bounds.isValid() && bounds.width() > 0 ? bounds : _profile->getExtent();

        _base = path.substr(0, path.find_last_of('/') + 1);
        bool first = true;
        for (const Config& set : tileMap.child("TileSets").children("TileSet")) {
            const unsigned order = set.value<unsigned>("order", 0);
            _hrefs[order] = set.value("href");
            _minLevel = first ? order : std::min(_minLevel, order);
            _maxLevel = first ? order : std::max(_maxLevel, order);
            first = false;
        }
        if (first)
            return _status = Status(Status::ConfigurationError, "no TileSet in \"" + path + "\"");
        return _status = Status();
    }

    osg::Image* createImage(const TileKey& key) override
    {
        std::vector<unsigned char> data;
        if (!readFile(key, data))
            return nullptr;
        osg::Image* image = decodeImage(data.data(), data.size());
        if (!image)
            reportBroken(key);
        return image;
    }

    osg::HeightField* createHeightField(const TileKey& key) override
    {
        std::vector<unsigned char> data;
        if (!readFile(key, data))
            return nullptr;
        osg::HeightField* hf = decodeHeightField(data.data(), data.size());
        if (!hf)
            reportBroken(key);
        return hf;
    }

private:
    bool readFile(const TileKey& key, std::vector<unsigned char>& data) const
    {
        auto it = _hrefs.find(key.getLOD());
        if (it == _hrefs.end() || !hasData(key))
            return false;
        unsigned w, h;
        _profile->getNumTiles(key.getLOD(), w, h);
        std::string href = toUnixPath(it->second);
        if (href.empty())
            href = std::to_string(key.getLOD());
        const std::string folder = href[0] == '/' || href.find("://") != std::string::npos ? href : _base + href;
        const std::string file = folder + "/" + std::to_string(key.getTileX()) + "/" +
                                 std::to_string(h - 1 - key.getTileY()) + "." + _extension;
        std::ifstream in(file.c_str(), std::ios::binary);
        if (!in)
            return false;
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !data.empty();
    }

    std::string _base, _extension;
    std::map<unsigned, std::string> _hrefs;
};

} // namespace

void TileSource::reportBroken(const TileKey& key)
{
    if (!_reportedBroken.exchange(true))
        OSG_WARN << "earth: tile " << key.str() << " of \"" << _options.url()
                 << "\" cannot be decoded; such tiles are left out" << std::endl;
}

bool TileSource::hasData(const TileKey& key) const
{
    if (!_profile || !key.valid() || key.getLOD() < _minLevel || key.getLOD() > _maxLevel)
        return false;
    return _dataExtent.intersects(key.getExtent());
}

osg::HeightField* TileSource::createHeightField(const TileKey&)
{
    return nullptr;
}

const Profile* TileSource::profileFromOptions() const
{
    const Config& conf = _options.getConfig();
    const std::string named = conf.value("profile");
    if (!named.empty() && !conf.child("profile").hasChild("srs"))
        return Profile::create(named);
    const Config& p = conf.child("profile");
    if (p.hasChild("srs") && p.hasChild("xmin"))
        return Profile::create(p.value("srs"), p.value<double>("xmin", 0), p.value<double>("ymin", 0),
                               p.value<double>("xmax", 0), p.value<double>("ymax", 0));
    return nullptr;
}

TileSource* TileSource::create(const TileSourceOptions& options)
{
    const std::string driver = options.getDriver();
    if (driver == "gdal")
        return new GDALTileSource(options);
    if (driver == "mbtiles")
        return new MBTilesTileSource(options);
    if (driver == "tms")
        return new TMSTileSource(options);
    OSG_NOTICE << "earth: unknown tile source driver \"" << driver << "\"" << std::endl;
    return nullptr;
}

} // namespace earth
