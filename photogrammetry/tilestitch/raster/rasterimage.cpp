/*
 * Reads windows of raster files into memory and writes 8-bit, 16-bit and float samples back, all
 * through GDAL. An image is opened first; the readers then fill the object's buffers, which
 * ToByteImage and WriteMultiBandTiff take as input, so their order matters. Samples of several
 * bands lie pixel by pixel, with the bands of one pixel side by side. GDAL's messages are silenced
 * around opening, reading and writing: a failed read leaves zeros in the buffer, whereas a failed
 * write is reported by the result.
 */
#include "tilestitch/Raster.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace tilestitch {

void RegisterGdal()
{
    // Several threads may arrive here first; call_once lets one register the drivers while the
    // others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

} // namespace tilestitch

// The callers tell 1 and 2 apart from the rest: those sizes choose between the byte and the word
// buffer. Unlisted types give 0.
int Fun_GetDataTypeSize(int type)
{
    switch (type) {
    case GDT_Byte: return 1;
    case GDT_UInt16: case GDT_Int16: case GDT_CInt16: return 2;
    case GDT_UInt32: case GDT_Int32: case GDT_Float32: case GDT_CInt32: case GDT_CFloat32: return 4;
    case GDT_Float64: case GDT_CFloat64: return 8;
    default: return 0;
    }
}

CRasterImage::~CRasterImage() { Close(); }

void CRasterImage::Close()
{
    // The band handles belong to the dataset and are invalid once it is closed, so they go with
    // it.
    bands.clear();
    data16.clear();
    data8.clear();
    window16.clear();
    if (dataset)
        GDALClose(GDALDatasetH(dataset));
    dataset = nullptr;
    width = height = bandCount = bytesPerSample = dataType = 0;
}

// Replaces the dataset held so far, even when the new path then fails to open. The sample buffers
// are not cleared here; they keep the previous image's data until the next read or Close.
bool CRasterImage::openWith(const char* path, bool shared)
{
    if (dataset)
        GDALClose(GDALDatasetH(dataset));
    dataset = nullptr;
    tilestitch::RegisterGdal();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH ds = shared ? GDALOpenShared(path, GA_ReadOnly) : GDALOpen(path, GA_ReadOnly);
    CPLPopErrorHandler();
    if (!ds) {
        width = height = bandCount = bytesPerSample = dataType = 0;
        return false;
    }
    dataset = ds;
    width = GDALGetRasterXSize(ds);
    height = GDALGetRasterYSize(ds);
    bandCount = GDALGetRasterCount(ds);
    if (GDALGetGeoTransform(ds, geoTransform) != CE_None) {
        // Without georeferencing, ground coordinates equal pixel coordinates: x is the column and
        // y the row, growing downwards.
        const double def[6] = {0, 1, 0, 0, 0, 1};
        std::memcpy(geoTransform, def, sizeof def);
    }
    bands.clear();
    // GDAL counts bands from 1, so bands[0] is band 1.
    for (int b = 1; b <= bandCount; ++b)
        bands.push_back(GDALGetRasterBand(ds, b));
    // The first band's type stands for the whole image.
    dataType = bandCount > 0 ? int(GDALGetRasterDataType(GDALRasterBandH(bands[0]))) : 0;
    bytesPerSample = Fun_GetDataTypeSize(dataType);
    return true;
}

bool CRasterImage::Open(const char* path) { return openWith(path, false); }

// Reads all bands interleaved: samples of one pixel are size bytes apart and pixels size *
// bandCount. With three 16-bit bands, the second band of column 2 starts at byte 2 * 6 + 2 = 14 of
// its line. A buffer size other than the window's makes GDAL resample. The dataset must be open,
// which the callers check; an empty request succeeds without reading.
bool CRasterImage::readInto(const RasterWindow& w, void* buffer, int type, int bufWidth, int bufHeight,
                            int64_t lineSpace)
{
    const int size = GDALGetDataTypeSizeBytes(GDALDataType(type));
    if (bufWidth <= 0 || bufHeight <= 0 || bandCount <= 0)
        return true;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const CPLErr e = GDALDatasetRasterIOEx(GDALDatasetH(dataset), GF_Read, w.x, w.y, w.width, w.height, buffer,
                                           bufWidth, bufHeight, GDALDataType(type), bandCount, nullptr,
                                           int64_t(size) * bandCount, lineSpace, size, nullptr);
    CPLPopErrorHandler();
    return e == CE_None;
}

// Sends 8-bit images to data8 and 16-bit ones to the given vector; the other of the two keeps its
// old content. Wider types are not read at all. The result tells only whether a dataset is open,
// not whether the read succeeded.
bool CRasterImage::readBytesOrWords(const RasterWindow& w, std::vector<uint16_t>& words)
{
    if (!dataset)
        return false;
    // Negative sides count as 0, since converting them to size_t would give a huge size. A 100 x
    // 50 window with 3 bands takes 15000 samples.
    const size_t n = size_t(std::max(0, w.width)) * size_t(std::max(0, w.height)) * size_t(bandCount);
    if (bytesPerSample == 1) {
        data8.assign(n, 0);
        readInto(w, data8.data(), GDT_Byte, w.width, w.height, int64_t(w.width) * bandCount);
    } else if (bytesPerSample == 2) {
        words.assign(n, 0);
        readInto(w, words.data(), GDT_UInt16, w.width, w.height, int64_t(w.width) * bandCount * 2);
    }
    return true;
}

bool CRasterImage::ReadWindow(const RasterWindow& w) { return readBytesOrWords(w, window16); }

bool CRasterImage::ReadWindowData(const RasterWindow& w) { return readBytesOrWords(w, data16); }

// Samples of other types are converted to unsigned 16 bits by GDAL (clamped),
// so the buffer always holds what its type says.
bool CRasterImage::ReadAllBands16(const RasterWindow& w)
{
    if (!dataset)
        return false;
    data16.assign(size_t(std::max(0, w.width)) * size_t(std::max(0, w.height)) * size_t(bandCount), 0);
    readInto(w, data16.data(), GDT_UInt16, w.width, w.height, int64_t(w.width) * bandCount * 2);
    return true;
}

// Puts the reduced image into the top left part of a buffer that keeps the full window's size and
// line length. At zoom 4 a window 1000 wide fills the first 250 pixels of each line used, and the
// next line still starts 1000 pixels on. A zoom that would enlarge the window reads nothing and
// leaves zeros.
bool CRasterImage::ReadAllBands16Zoom(const RasterWindow& w, double zoom)
{
    if (!dataset)
        return false;
    data16.assign(size_t(std::max(0, w.width)) * size_t(std::max(0, w.height)) * size_t(bandCount), 0);
    const int zw = int(w.width / zoom), zh = int(w.height / zoom);
    if (zw > 0 && zh > 0 && zw <= w.width && zh <= w.height)
        readInto(w, data16.data(), GDT_UInt16, zw, zh, int64_t(w.width) * bandCount * 2);
    return true;
}

// The buffer holds one sample per pixel here, with no interleaving. The band counts from 1; one
// out of range gives an all-zero buffer and still returns true.
bool CRasterImage::ReadOneBand16(const RasterWindow& w, int band)
{
    if (!dataset)
        return false;
    data16.assign(size_t(std::max(0, w.width)) * size_t(std::max(0, w.height)), 0);
    if (band < 1 || band > bandCount || w.width <= 0 || w.height <= 0)
        return true;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const CPLErr e = GDALRasterIO(GDALRasterBandH(bands[size_t(band - 1)]), GF_Read, w.x, w.y, w.width, w.height,
                                  data16.data(), w.width, w.height, GDT_UInt16, 0, 0);
    (void)e;   // a failed read leaves zeros, as every reader here
    CPLPopErrorHandler();
    return true;
}

// Scales the first width * height samples of data16, so data16 should hold a single band of the
// same window, as ReadOneBand16 leaves it. After an interleaved read those samples would mix
// bands.
void CRasterImage::ToByteImage(const RasterWindow& w)
{
    if (!dataset)
        return;
    const size_t n = size_t(std::max(0, w.width)) * size_t(std::max(0, w.height));
    data8.assign(n, 0);
    // The fraction is dropped: 65535 gives 255, 65534 gives 254 and 32768 gives 127.
    for (size_t i = 0; i < n && i < data16.size(); ++i)
        data8[i] = uint8_t(int(data16[i] / 65535.0 * 255.0));
}

namespace {

bool windowFits(const RasterWindow& w, int fullWidth, int fullHeight)
{
    // The sums are made in 64 bits because x + width can exceed the range of int. An empty window
    // passes, even at the far edge.
    return w.x >= 0 && w.y >= 0 && w.width >= 0 && w.height >= 0 && int64_t(w.x) + w.width <= fullWidth &&
           int64_t(w.y) + w.height <= fullHeight;
}

// Closes a dataset written to and tells whether GDAL reported an error on
// the way (GDAL 3.6's close has no result of its own).
bool closeChecked(GDALDatasetH ds)
{
    // GDAL holds written blocks in a cache, so a full disk may show only at the flush or the
    // close. Callers must reset the error state before they start, or an older failure would count
    // against this dataset.
    GDALFlushCache(ds);
    GDALClose(ds);
    return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

// direct marks formats that GDAL can create empty and then fill; the others can only be made as a
// copy of a finished dataset. A null name means that no driver fits.
struct DriverChoice
{
    const char* name = nullptr;
    bool direct = false;
};

DriverChoice driverForExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: /a.b/file has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    const std::string ext = path.substr(dot + 1);
    // The match is exact, so a mixed spelling such as Tif finds no driver.
    auto any = [&ext](std::initializer_list<const char*> list) {
        for (const char* e : list)
            if (ext == e)
                return true;
        return false;
    };
    if (any({"bmp", "BMP"}))
        return {"BMP", true};
    if (any({"tif", "tiff", "TIF", "TIFF"}))
        return {"GTiff", true};
    if (any({"img", "IMG"}))
        return {"HFA", true};
    if (any({"png", "PNG"}))
        return {"PNG", false};
    if (any({"gif", "GIF"}))
        return {"GIF", false};
    if (any({"jpg", "jpeg", "jpe", "JPG", "JPEG", "JPE"}))
        return {"JPEG", false};
    if (any({"jpf", "jp2", "j2c", "j2k", "jpx", "JPF", "JP2", "J2C", "J2K", "JPX"}))
        return {"JP2OpenJPEG", false};   // GDAL 3.6's JPEG 2000 driver on OpenJPEG
    return {};
}

// The buffer holds the window alone, its lines packed without gaps, not the full image.
bool writeWindow(GDALDatasetH ds, const RasterWindow& w, const void* buffer, GDALDataType type, int bands)
{
    const int size = GDALGetDataTypeSizeBytes(type);
    return GDALDatasetRasterIOEx(ds, GF_Write, w.x, w.y, w.width, w.height, const_cast<void*>(buffer), w.width,
                                 w.height, type, bands, nullptr, int64_t(size) * bands,
                                 int64_t(size) * bands * w.width, size, nullptr) == CE_None;
}

// Writes a window into the image at path, creating the image at full size if it cannot be opened
// for update. Repeated calls can thus fill one file window by window, where the format allows
// updates; an existing file must have the same band count and keeps its own size and type. Other
// formats take the creating path each time, so a later call replaces the earlier file.
bool saveImage(const CString& path, const RasterWindow& w, const void* buffer, int fullWidth, int fullHeight,
               int bands, GDALDataType type, bool strictCopy)
{
    // Refusals come before the error handler is pushed; after that, control must reach the pop at
    // the end.
    if (!buffer || bands <= 0 || !windowFits(w, fullWidth, fullHeight))
        return false;
    tilestitch::RegisterGdal();
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    bool ok = false;
    if (GDALDatasetH ds = GDALOpen(path, GA_Update)) {
        ok = GDALGetRasterCount(ds) == bands && writeWindow(ds, w, buffer, type, bands);
        // closeChecked stands first so that the dataset is closed even when the write failed.
        ok = closeChecked(ds) && ok;
    } else {
        // The failed open has left an error that closeChecked would otherwise take for a failure
        // of the new file.
        CPLErrorReset();
        const DriverChoice choice = driverForExtension(path.str());
        GDALDriverH driver = choice.name ? GDALGetDriverByName(choice.name) : nullptr;
        if (driver && choice.direct) {
            if (GDALDatasetH out = GDALCreate(driver, path, fullWidth, fullHeight, bands, type, nullptr)) {
                ok = writeWindow(out, w, buffer, type, bands);
                ok = closeChecked(out) && ok;
            }
        } else if (driver) {
            // Copy-only formats are assembled in a memory dataset of the full size first. It is
            // the source of the copy and so stays open until the copy is closed.
            GDALDriverH mem = GDALGetDriverByName("MEM");
            if (GDALDatasetH m = GDALCreate(mem, "", fullWidth, fullHeight, bands, type, nullptr)) {
                if (writeWindow(m, w, buffer, type, bands))
                    if (GDALDatasetH copy = GDALCreateCopy(driver, path, m, strictCopy, nullptr, nullptr, nullptr))
                        ok = closeChecked(copy);
                GDALClose(m);
            }
        }
    }
    CPLPopErrorHandler();
    return ok;
}

// Writes the whole image under a temporary name in the same folder and then renames it over the
// target. A failure before the rename leaves the old image untouched, and the rename stays within
// one file system.
bool replaceImage(const CString& path, const void* buffer, int width, int height, int bands, GDALDataType type)
{
    // The temporary name keeps the extension (it picks the driver) and starts
    // with "." so that a folder listing never takes it for an image.
    const std::string p = path.str();
    const size_t slash = p.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    // /data/a.tif in process 42 becomes /data/.a.tif.part42.tif.
    const std::string temp = folder + "." + name + ".part" + std::to_string(getpid()) + ext;
    // A leftover file of this name would be opened for update by saveImage instead of being
    // created with the new size and type.
    std::remove(temp.c_str());
    const RasterWindow all{0, 0, width, height};
    if (!saveImage(temp, all, buffer, width, height, bands, type, type == GDT_Byte)) {
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), p.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

bool Fun_SaveImage8(CString path, const RasterWindow& w, const uint8_t* buffer, int fullWidth, int fullHeight,
                    int bands)
{
    return saveImage(path, w, buffer, fullWidth, fullHeight, bands, GDT_Byte, true);
}

// The copy is not strict, so a format without 16-bit samples may convert them instead of refusing
// the image.
bool Fun_SaveImage16(CString path, const RasterWindow& w, const uint16_t* buffer, int fullWidth, int fullHeight,
                     int bands)
{
    return saveImage(path, w, buffer, fullWidth, fullHeight, bands, GDT_UInt16, false);
}

bool Fun_ReplaceImage8(CString path, const uint8_t* buffer, int width, int height, int bands)
{
    return replaceImage(path, buffer, width, height, bands, GDT_Byte);
}

bool Fun_ReplaceImage16(CString path, const uint16_t* buffer, int width, int height, int bands)
{
    return replaceImage(path, buffer, width, height, bands, GDT_UInt16);
}

// Writes interleaved samples into a window of a TIFF, creating the file with its metadata if it
// cannot be opened for update. For an 8-bit image the samples argument is ignored and data8 is
// written, so data8 must hold this window with nBands bands. lineLength counts samples, not bytes:
// 4 bands of 1000 pixels make 4000. Metadata is set only at creation, so later windows cannot
// change it.
bool CRasterImage::WriteMultiBandTiff(const char* path, const uint16_t* samples, int64_t lineLength, int nBands,
                                      const RasterWindow& w, int fullWidth, int fullHeight,
                                      const std::vector<CString>& bandNames,
                                      const std::vector<CString>& elementTokens, const CString* itemNames,
                                      const CString* itemValues, int itemCount)
{
    const uint8_t* bytes = data8.empty() ? nullptr : data8.data();
    const bool wide = bytesPerSample != 1;
    if ((wide && !samples) || (!wide && !bytes) || nBands <= 0)
        return false;
    if (!windowFits(w, fullWidth, fullHeight))
        return false;
    const GDALDataType type = wide ? GDT_UInt16 : GDT_Byte;
    const int size = wide ? 2 : 1;
    tilestitch::RegisterGdal();
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH ds = GDALOpen(path, GA_Update);
    if (!ds) {
        CPLErrorReset();
        // New files have 16 bits even for byte samples; GDAL then stores a byte of 200 as 200,
        // unscaled.
        ds = GDALCreate(GDALGetDriverByName("GTiff"), path, fullWidth, fullHeight, nBands, GDT_UInt16, nullptr);
        if (ds) {
            for (int i = 0; i < itemCount; ++i)
                if (!itemNames[i].IsEmpty())
                    GDALSetMetadataItem(ds, itemNames[i], itemValues[i], nullptr);
            for (size_t k = 0; k < bandNames.size(); ++k)
                GDALSetMetadataItem(ds, ("band" + std::to_string(k + 1)).c_str(), bandNames[k], nullptr);
            for (const CString& t : elementTokens) {
                const std::string s = t.str();
                // The item's name lies between the first colon and the first >, its value from
                // there to the last <. The token cam:Yaw>12.5< sets Yaw to 12.5.
                const size_t colon = s.find(':'), gt = s.find('>'), lt = s.rfind('<');
                // Tokens without these marks in this order are skipped, which also keeps the
                // lengths below from going negative.
                if (colon == std::string::npos || gt == std::string::npos || lt == std::string::npos || gt < colon ||
                    lt < gt)
                    continue;
                GDALSetMetadataItem(ds, s.substr(colon + 1, gt - colon - 1).c_str(),
                                     s.substr(gt + 1, lt - gt - 1).c_str(), nullptr);
            }
        }
    }
    bool ok = false;
    if (ds) {
        ok = GDALDatasetRasterIOEx(ds, GF_Write, w.x, w.y, w.width, w.height,
                                   wide ? const_cast<uint16_t*>(samples) : static_cast<void*>(const_cast<uint8_t*>(bytes)),
                                   w.width, w.height, type, nBands, nullptr, int64_t(nBands) * size,
                                   lineLength * size, size, nullptr) == CE_None;
        ok = closeChecked(ds) && ok;
    }
    CPLPopErrorHandler();
    return ok;
}

// The sample size chooses the type: 1 is a byte, 2 an unsigned 16-bit word and 4 a float, so
// 32-bit integers must not be passed. In a file that already exists only band 1 is written.
bool CRasterImage::WriteSingleBandTiff(const char* path, const void* samples, int bytes, const RasterWindow& w,
                                       int fullWidth, int fullHeight)
{
    if (!samples || !windowFits(w, fullWidth, fullHeight))
        return false;
    const GDALDataType type = bytes == 1 ? GDT_Byte : bytes == 2 ? GDT_UInt16 : bytes == 4 ? GDT_Float32 : GDT_Unknown;
    if (type == GDT_Unknown)
        return false;
    tilestitch::RegisterGdal();
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH ds = GDALOpen(path, GA_Update);
    if (!ds) {
        CPLErrorReset();
        ds = GDALCreate(GDALGetDriverByName("GTiff"), path, fullWidth, fullHeight, 1, type, nullptr);
    }
    bool ok = false;
    if (ds) {
        ok = GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, w.x, w.y, w.width, w.height, const_cast<void*>(samples),
                          w.width, w.height, type, bytes, bytes * w.width) == CE_None;
        ok = closeChecked(ds) && ok;
    }
    CPLPopErrorHandler();
    return ok;
}
