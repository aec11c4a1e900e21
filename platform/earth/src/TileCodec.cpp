// Tile codecs on GDAL: decoding what the stores hold, encoding what the
// writers store.
#include "TileCodec.h"
#include "GdalSupport.h"

#include <osg/Notify>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_alg.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace earth {
namespace tiles {

} // namespace tiles

// Registers the GDAL drivers once per process, even when several threads call at the same moment;
// later calls return straight away. GDAL can open or encode nothing until its drivers are
// registered, so this has to run before the functions below.
void gdal::registerAll()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

namespace tiles {

namespace {
// In-memory files share one namespace in the process, so the atomic counter keeps tiles coded at
// the same time from using the same name.
std::string uniqueMemName(const char* what)
{
    static std::atomic<unsigned> counter{0};
    return std::string("/vsimem/earth_") + what + "_" + std::to_string(++counter);
}
} // namespace

// The window is in raster pixels and may hang over the edges. It is clipped, and the clipped part
// goes to its own place in the w x h result, so a tile half off the raster still lines up with its
// neighbours. The image is returned without a reference, for the caller to hold.
osg::Image* readRgba(GDALDatasetH ds, double px0, double py0, double pw, double ph, int w, int h,
                     GDALRIOResampleAlg resample)
{
    const int rw = GDALGetRasterXSize(ds), rh = GDALGetRasterYSize(ds);
    // clip the source window to the raster, keeping the destination mapping
    double sx0 = std::max(0.0, px0), sy0 = std::max(0.0, py0);
    double sx1 = std::min<double>(rw, px0 + pw), sy1 = std::min<double>(rh, py0 + ph);
    if (sx1 <= sx0 || sy1 <= sy0)
        return nullptr;
    // Rounds the clipped edges to whole output pixels: with px0 = -50, pw = 100 and w = 256, sx0
    // is 0 and the data starts at column 128, leaving columns 0 to 127 transparent.
    int dx0 = static_cast<int>(std::floor((sx0 - px0) / pw * w + 0.5));
    int dy0 = static_cast<int>(std::floor((sy0 - py0) / ph * h + 0.5));
    int dx1 = static_cast<int>(std::floor((sx1 - px0) / pw * w + 0.5));
    int dy1 = static_cast<int>(std::floor((sy1 - py0) / ph * h + 0.5));
    dx1 = std::min(dx1, w);
    dy1 = std::min(dy1, h);
    const int dw = dx1 - dx0, dh = dy1 - dy0;
    // A sliver that rounds to no output pixel counts as a miss.
    if (dw <= 0 || dh <= 0)
        return nullptr;

    const int bands = GDALGetRasterCount(ds);
    // Starts at 255 so that an alpha the raster lacks comes out opaque.
    std::vector<unsigned char> buf(static_cast<size_t>(dw) * dh * 4, 255);
    GDALRasterIOExtraArg arg;
    INIT_RASTERIO_EXTRA_ARG(arg);
    arg.eResampleAlg = resample;
    // Makes GDAL resample from the exact fractional window set here; the integer window below only
    // has to enclose it. Without this the tile would be shifted by part of a pixel.
    arg.bFloatingPointWindowValidity = TRUE;
    arg.dfXOff = sx0;
    arg.dfYOff = sy0;
    arg.dfXSize = sx1 - sx0;
    arg.dfYSize = sy1 - sy0;
    const int xoff = static_cast<int>(sx0), yoff = static_cast<int>(sy0);
    // Rounded outwards: sx0 = 10.4 and sx1 = 20.2 give xoff = 10 and xs = 11, which is columns 10
    // to 20. At least one pixel is read, and none past the raster's edge.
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
        // A lone band with a colour table holds indexes, so each is replaced by its entry's four
        // components. An index without an entry stays opaque white.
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
            // Three or more bands map straight to R, G, B and A. With one or two, the first is
            // grey and repeated in R, G and B, and the second is alpha. A 0 means there is no
            // source band, which leaves the 255.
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
            // Band 1 is read again because plane may by now hold a later band.
            if (readBand(1))
                for (size_t i = 0; i < plane.size(); ++i)
                    if (plane[i] == static_cast<unsigned char>(nodata))
                        buf[i * 4 + 3] = 0;
        }
    }

    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    // Zero is transparent black, which remains wherever the window lies outside the raster.
    std::memset(image->data(), 0, image->getTotalSizeInBytes());
    for (int y = 0; y < dh; ++y) {
        // GDAL rows run north to south, image rows south to north
        unsigned char* dst = image->data(dx0, h - 1 - (dy0 + y));
        std::memcpy(dst, &buf[static_cast<size_t>(y) * dw * 4], static_cast<size_t>(dw) * 4);
    }
    return image.release();
}

// Wraps the caller's bytes without copying or owning them (the FALSE), so they must outlive this
// object. ds stays null when GDAL cannot open them as a raster.
MemDataset::MemDataset(const void* data, size_t size) : name(uniqueMemName("tile"))
{
    VSILFILE* f = VSIFileFromMemBuffer(name.c_str(), static_cast<GByte*>(const_cast<void*>(data)), size, FALSE);
    if (f) {
        VSIFCloseL(f);
        ds = GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_INTERNAL, nullptr, nullptr, nullptr);
    }
}

MemDataset::~MemDataset()
{
    // The dataset reads from the in-memory file, so it is closed before the name is removed.
    if (ds)
        GDALClose(ds);
    VSIUnlink(name.c_str());
}

// Reads the whole raster at its own size, so nothing is resampled and the image has the tile's own
// pixel dimensions. Null when the bytes cannot be opened or read.
osg::Image* decodeImage(const void* data, size_t size)
{
    MemDataset m(data, size);
    if (!m.ds)
        return nullptr;
    const int w = GDALGetRasterXSize(m.ds), h = GDALGetRasterYSize(m.ds);
    return readRgba(m.ds, 0, 0, w, h, w, h, GRIORA_NearestNeighbour);
}

osg::HeightField* decodeHeightField(const void* data, size_t size)
{
    MemDataset m(data, size);
    if (!m.ds)
        return nullptr;
    const int w = GDALGetRasterXSize(m.ds), h = GDALGetRasterYSize(m.ds);
    const int bands = GDALGetRasterCount(m.ds);
    osg::ref_ptr<osg::HeightField> hf = new osg::HeightField();
    hf->allocate(w, h);
    // Three or more byte bands are taken as terrain-RGB, and a fourth is ignored; anything else is
    // read as plain numbers from band 1.
    if (bands >= 3 && GDALGetRasterDataType(GDALGetRasterBand(m.ds, 1)) == GDT_Byte) {
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
        int bandList[3] = {1, 2, 3};
        if (GDALDatasetRasterIO(m.ds, GF_Read, 0, 0, w, h, rgb.data(), w, h, GDT_Byte, 3, bandList, 3, w * 3, 1) != CE_None)
            return nullptr;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const unsigned char* p = &rgb[(static_cast<size_t>(r) * w + c) * 3];
                // Bytes 1, 134, 160 make 100000, which is -10000 + 10000 = 0 m; one step is 0.1 m.
                // The row is flipped because height field row 0 is the southern one.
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
            // The no-data value is narrowed to float as the samples were; compared as a double, a
            // value such as -9999.9 would never match. -FLT_MAX is the mark that encodeHeightField
            // looks for.
            if (hasNoData && z == static_cast<float>(nodata))
                z = -FLT_MAX;
            hf->setHeight(c, h - 1 - r, z);
        }
    return hf.release();
}

// Case and a leading "image/" are ignored, so "IMAGE/JPEG" and "jpg" give the same format. Unknown
// text leaves the extension empty, which valid() reports as false.
TileFormat TileFormat::fromOption(const std::string& text)
{
    std::string t = text;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t.compare(0, 6, "image/") == 0)
        t = t.substr(6);
    TileFormat f;
    if (t == "png")
        f = {"png", "image/png", "PNG"};
    else if (t == "jpg" || t == "jpeg")
        f = {"jpg", "image/jpeg", "JPEG"};
    else if (t == "tif" || t == "tiff")
        f = {"tif", "image/tiff", "GTiff"};
    return f;
}

namespace {

// Lets a unique_ptr own a GDAL handle, so the early returns of the encoders close it too.
struct DatasetCloser
{
    void operator()(void* ds) const
    {
        if (ds)
            GDALClose(ds);
    }
};
typedef std::unique_ptr<void, DatasetCloser> DatasetPtr;

DatasetPtr memDataset(int w, int h, int bands, GDALDataType type)
{
    GDALDriverH mem = GDALGetDriverByName("MEM");
    return DatasetPtr(mem ? GDALCreate(mem, "", w, h, bands, type, nullptr) : nullptr);
}

// Copies a dataset into the format's encoding in memory.
bool encodeDataset(GDALDatasetH ds, const std::string& driverName, std::vector<unsigned char>& out)
{
    GDALDriverH driver = GDALGetDriverByName(driverName.c_str());
    if (!driver)
        return false;
    const std::string name = uniqueMemName("encode");
    char** options = nullptr;
    if (driverName == "JPEG")
        options = CSLSetNameValue(options, "QUALITY", "75");
    // FALSE lets the driver approximate what the format cannot hold exactly instead of failing.
    GDALDatasetH copy = GDALCreateCopy(driver, name.c_str(), ds, FALSE, options, nullptr, nullptr);
    CSLDestroy(options);
    if (!copy) {
        VSIUnlink(name.c_str());
        return false;
    }
    // Closing flushes the encoder, so the file is complete only after this.
    GDALClose(copy);
    vsi_l_offset length = 0;
    // TRUE takes the buffer away from the in-memory file and hands it to this function, which must
    // release it with CPLFree once it is copied.
    GByte* bytes = VSIGetMemFileBuffer(name.c_str(), &length, TRUE);
    if (!bytes)
        return false;
    out.assign(bytes, bytes + length);
    CPLFree(bytes);
    VSIUnlink(name.c_str());
    return !out.empty();
}

} // namespace

// Pixels are first copied plane by plane into a GDAL raster, since GDALCreateCopy encodes from a
// dataset, and resampled after that if the size differs. Only RGB and RGBA images of bytes are
// accepted.
bool encodeImage(const osg::Image* image, const TileFormat& format, unsigned size, std::vector<unsigned char>& out)
{
    if (!image || !format.valid() || image->getDataType() != GL_UNSIGNED_BYTE || image->s() <= 0 || image->t() <= 0)
        return false;
    const GLenum pf = image->getPixelFormat();
    const int channels = pf == GL_RGBA ? 4 : (pf == GL_RGB ? 3 : 0);
    if (channels == 0)
        return false;
    const int w = image->s(), h = image->t();
    // JPEG gets three bands and the other formats four, so an RGB image gains an alpha of 255
    // there.
    const int bands = format.extension == "jpg" ? 3 : 4;
    DatasetPtr src = memDataset(w, h, bands, GDT_Byte);
    if (!src)
        return false;
    std::vector<unsigned char> plane(static_cast<size_t>(w) * h);
    for (int b = 0; b < bands; ++b) {
        for (int r = 0; r < h; ++r) {
            // image rows run south to north, raster rows north to south
            const unsigned char* row = image->data(0, h - 1 - r);
            for (int c = 0; c < w; ++c)
                plane[static_cast<size_t>(r) * w + c] = b < channels ? row[c * channels + b] : 255;
        }
        if (GDALRasterIO(GDALGetRasterBand(src.get(), b + 1), GF_Write, 0, 0, w, h, plane.data(), w, h, GDT_Byte, 0,
                         0) != CE_None)
            return false;
    }
    if (static_cast<unsigned>(w) == size && static_cast<unsigned>(h) == size)
        return encodeDataset(src.get(), format.gdalDriver, out);

    // another tile size: resample into one of the size wanted
    DatasetPtr dst = memDataset(size, size, bands, GDT_Byte);
    if (!dst)
        return false;
    GDALRasterIOExtraArg arg;
    INIT_RASTERIO_EXTRA_ARG(arg);
    arg.eResampleAlg = GRIORA_Bilinear;
    std::vector<unsigned char> resized(static_cast<size_t>(size) * size);
    for (int b = 1; b <= bands; ++b) {
        if (GDALRasterIOEx(GDALGetRasterBand(src.get(), b), GF_Read, 0, 0, w, h, resized.data(), size, size, GDT_Byte,
                           0, 0, &arg) != CE_None ||
            GDALRasterIO(GDALGetRasterBand(dst.get(), b), GF_Write, 0, 0, size, size, resized.data(), size, size,
                         GDT_Byte, 0, 0) != CE_None)
            return false;
    }
    return encodeDataset(dst.get(), format.gdalDriver, out);
}

bool encodeHeightField(const osg::HeightField* hf, const TileFormat& format, std::vector<unsigned char>& out)
{
    if (!hf || hf->getNumColumns() == 0 || hf->getNumRows() == 0)
        return false;
    const int w = static_cast<int>(hf->getNumColumns()), h = static_cast<int>(hf->getNumRows());
    if (format.extension == "tif") {
        DatasetPtr ds = memDataset(w, h, 1, GDT_Float32);
        if (!ds)
            return false;
        std::vector<float> v(static_cast<size_t>(w) * h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                v[static_cast<size_t>(r) * w + c] = hf->getHeight(c, h - 1 - r);
        GDALRasterBandH band = GDALGetRasterBand(ds.get(), 1);
        // Records the gap mark in the file, so that decodeHeightField finds the gaps again.
        GDALSetRasterNoDataValue(band, -FLT_MAX);
        if (GDALRasterIO(band, GF_Write, 0, 0, w, h, v.data(), w, h, GDT_Float32, 0, 0) != CE_None)
            return false;
        return encodeDataset(ds.get(), "GTiff", out);
    }
    if (format.extension == "png") {
        // terrain-RGB: h = -10000 + (R * 65536 + G * 256 + B) * 0.1
        DatasetPtr ds = memDataset(w, h, 3, GDT_Byte);
        if (!ds)
            return false;
        std::vector<unsigned char> planes[3];
        for (auto& p : planes)
            p.resize(static_cast<size_t>(w) * h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const float z = hf->getHeight(c, h - 1 - r);
                // A height of 100 m gives code 101000, bytes 1, 138, 136. Codes are clamped to 24
                // bits, so heights below -10000 m or above 1667721.5 m stick at the ends. No-data
                // takes code 0, the same as -10000 m.
                const double code = z == -FLT_MAX ? 0.0 : std::round((z + 10000.0) * 10.0);
                const unsigned v = static_cast<unsigned>(std::min(16777215.0, std::max(0.0, code)));
                const size_t i = static_cast<size_t>(r) * w + c;
                planes[0][i] = static_cast<unsigned char>(v >> 16);
                planes[1][i] = static_cast<unsigned char>(v >> 8);
                planes[2][i] = static_cast<unsigned char>(v);
            }
        for (int b = 0; b < 3; ++b)
            if (GDALRasterIO(GDALGetRasterBand(ds.get(), b + 1), GF_Write, 0, 0, w, h, planes[b].data(), w, h,
                             GDT_Byte, 0, 0) != CE_None)
                return false;
        return encodeDataset(ds.get(), "PNG", out);
    }
    return false;
}

std::string formatNumber(double v)
{
    char buf[64];
    // The shortest form of a double is far below 64 characters, so running out of room is not a
    // case to handle.
    const auto r = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string(buf, r.ptr);
}

// Spaces around numbers are skipped and one trailing separator is accepted: "1, 2," gives 1 and 2,
// while "1,,2" and blank text fail. After a failure out may hold the numbers read so far.
bool parseNumbers(const std::string& text, char separator, std::vector<double>& out)
{
    out.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && *p == ' ')
            ++p;
        double v = 0.0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc())
            return false;
        out.push_back(v);
        p = r.ptr;
        while (p < end && *p == ' ')
            ++p;
        if (p < end && *p++ != separator)
            return false;
    }
    return !out.empty();
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* why)
{
    std::ostringstream tmpName;
    // The thread id keeps two threads that write the same path off each other's temporary. It lies
    // in the same directory because a rename cannot carry a file across file systems.
    tmpName << path << ".part" << std::this_thread::get_id();
    const std::string tmp = tmpName.str();
    {
        std::ofstream f(tmp.c_str(), std::ios::binary | std::ios::trunc);
        if (f)
            f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (f)
            f.close(); // flushes; a failure sets failbit
        // One test covers a failed open, write or close, since each leaves the stream in a failed
        // state.
        if (!f) {
            if (why)
                *why = "cannot write \"" + tmp + "\": " + std::strerror(errno);
            std::remove(tmp.c_str());
            return false;
        }
    }
    // The stream is closed by now, so the final name only ever appears on a file that was written
    // out in full.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (why)
            *why = "cannot rename \"" + tmp + "\" to \"" + path + "\": " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace tiles
} // namespace earth
