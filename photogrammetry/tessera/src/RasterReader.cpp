/*
 * Reads windows of an image through GDAL into a byte buffer and writes 8-bit blocks back, creating
 * the image when it is missing. A CRasterReader has to be opened before it can read, and its band
 * list, sizes and buffer stay members for the caller to use. SaveBlockGDAL picks the way of
 * writing: update in place, a new file from the driver, or, for formats that can only be copied,
 * SaveBlockByCopy and then CopyInPlace. GDAL caches writes, so success is judged after the close,
 * by FailureWatch listening to the error handler.
 */
#include "RasterReader.h"

#include "compat/files.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <algorithm>
#include <atomic>
#include <cstring>

int RasterSampleBytes(GDALDataType type)
{
    switch (type) {
    case GDT_Byte:
        return 1;
    case GDT_UInt16:
    case GDT_Int16:
    case GDT_CInt16:
        return 2;
    case GDT_UInt32:
    case GDT_Int32:
    case GDT_Float32:
    case GDT_CInt32:
    case GDT_CFloat32:
        return 4;
    case GDT_Float64:
    case GDT_CFloat64:
        return 8;
    default:
        return 0;
    }
}

CRasterReader::~CRasterReader() { Close(); }

bool CRasterReader::Open(const char* path)
{
    if (pDataset) {
        // The band pointers belong to the dataset, so they go before it is closed. Doing this here
        // lets one reader open several images in turn.
        pRasterBands.clear();
        GDALClose(pDataset);
        pDataset = nullptr;
    }
    if (!path)
        return false;
    pDataset = static_cast<GDALDataset*>(GDALOpen(path, GA_ReadOnly));
    if (!pDataset)
        return false;
    imageXsize = pDataset->GetRasterXSize();
    imageYsize = pDataset->GetRasterYSize();
    bandsCount = pDataset->GetRasterCount();
    pRasterBands.clear();
    // GDAL numbers bands from 1, so pRasterBands[0] is band 1. Its type stands for the whole image
    // in dataType and pixelSize.
    for (int i = 0; i < bandsCount; ++i)
        pRasterBands.push_back(pDataset->GetRasterBand(i + 1));
    dataType = bandsCount > 0 ? pRasterBands[0]->GetRasterDataType() : GDT_Unknown;
    pixelSize = RasterSampleBytes(dataType);
    return true;
}

void CRasterReader::Close()
{
    pRasterBands.clear();
    if (pDataset)
        GDALClose(pDataset);
    pDataset = nullptr;
    // clear() alone would keep the memory; shrink_to_fit() asks for it back. With the null test
    // above, a second Close, such as the one from the destructor, does no harm.
    pData.clear();
    pData.shrink_to_fit();
    imageXsize = imageYsize = bandsCount = pixelSize = 0;
    dataType = GDT_Unknown;
}

bool CRasterReader::ReadWindow(BlockRect w, bool asByte)
{
    if (!pDataset)
        return false;
    const GDALDataType type = asByte ? GDT_Byte : dataType;
    const int sample = asByte ? 1 : pixelSize;
    // Sized without clearing: the read below fills every byte or the
    // failure branch clears them.
    pData.clear();
    // Each factor is widened before the multiplication: 30000 x 30000 pixels in 3 bands are 2.7
    // billion bytes, more than an int holds. Negative sizes count as 0, and an empty window is a
    // success with an empty buffer.
    pData.resize(size_t(std::max(w.width, 0)) * size_t(std::max(w.height, 0)) * size_t(bandsCount) * size_t(sample));
    if (pData.empty() || bandsCount <= 0 || sample <= 0)
        return true;
    // Strides for interleaved samples: two 16-bit bands and a window 2 pixels wide give 4 bytes
    // from pixel to pixel, 8 from row to row and 2 from band to band. The null band map stands for
    // bands 1 to bandsCount.
    const GSpacing pixel = GSpacing(sample) * bandsCount;
    const CPLErr err = pDataset->RasterIO(GF_Read, w.x, w.y, w.width, w.height, pData.data(), w.width, w.height,
                                          type, bandsCount, nullptr, pixel, pixel * w.width, sample, nullptr);
    if (err != CE_None) {
        // Do not hand on whatever a failed read left in the buffer.
        std::fill(pData.begin(), pData.end(), 0);
        return false;
    }
    return true;
}

std::string DriverForExtension(const std::string& ext, bool* createsDirectly)
{
    struct Row
    {
        // Unused places are null and skipped by the search. The JPEG 2000 row fills all ten, so an
        // eleventh spelling needs a larger array.
        const char* exts[10];
        const char* driver;
        bool create;
    };
    static const Row rows[] = {
        {{"bmp", "BMP"}, "BMP", true},
        {{"tif", "tiff", "TIF", "TIFF"}, "GTiff", true},
        {{"img", "IMG"}, "HFA", true},
        {{"png", "PNG"}, "PNG", false},
        {{"gif", "GIF"}, "GIF", false},
        {{"jpg", "jpeg", "jpe", "JPG", "JPEG", "JPE"}, "JPEG", false},
        {{"jpf", "jp2", "j2c", "j2k", "jpx", "JPF", "JP2", "J2C", "J2K", "JPX"}, "JP2OpenJPEG", false},
    };
    for (const Row& r : rows)
        for (const char* e : r.exts)
            if (e && ext == e) {
                // Written on a match only, so the caller sets its own default first, as
                // SaveBlockGDAL does with false.
                if (createsDirectly)
                    *createsDirectly = r.create;
                return r.driver;
            }
    return std::string();
}

static bool writeBlock(GDALDataset* ds, BlockRect b, const unsigned char* data, int bands)
{
    // RasterIO takes one non-const pointer for both directions; with GF_Write it just reads from
    // it. A true result can still mean that the pixels wait in GDAL's cache, so callers also check
    // CloseWritten.
    return ds->RasterIO(GF_Write, b.x, b.y, b.width, b.height, const_cast<unsigned char*>(data), b.width, b.height,
                        GDT_Byte, bands, nullptr, bands, GSpacing(bands) * b.width, 1, nullptr) == CE_None;
}

namespace {

// Notes, quietly, whether GDAL reports a failure on this thread while it
// lives. The last-error state alone would miss a failure followed by a
// warning.
class FailureWatch
{
public:
    // GDAL keeps error handlers as a stack per thread and calls the top one. Watches must
    // therefore end in reverse order of their making, and a copy would pop a handler it never
    // pushed.
    FailureWatch() { CPLPushErrorHandlerEx(&FailureWatch::note, this); }
    ~FailureWatch() { CPLPopErrorHandler(); }
    FailureWatch(const FailureWatch&) = delete;
    FailureWatch& operator=(const FailureWatch&) = delete;
    bool failed() const { return m_failed; }

private:
    static void CPL_STDCALL note(CPLErr level, CPLErrorNum, const char*)
    {
        if (level >= CE_Failure)
            static_cast<FailureWatch*>(CPLGetErrorHandlerUserData())->m_failed = true;
    }
    bool m_failed = false;
};

// Keeps the dot, unlike the extension cut out in SaveBlockGDAL: "/a/out.png" gives ".png". A dot
// in a directory name does not count, so "/v1.2/out" gives an empty string.
std::string extensionOf(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    return (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? std::string()
                                                                                       : path.substr(dot);
}

} // namespace

bool CloseWritten(GDALDataset* ds)
{
    if (!ds)
        return false;
    // The watch has to stand before the close, since that is when the cached blocks are written
    // and a failure is reported.
    FailureWatch watch;
    GDALClose(ds);
    return !watch.failed();
}

bool CopyInPlace(GDALDriver* driver, GDALDataset* source, const std::string& target)
{
    if (!driver || !source)
        return false;
    // Not every copying driver tells of a failed last write (a small PNG
    // on a full disk comes out empty without a word): the copy is made in
    // memory and written out with each write, the flush and the close
    // checked. The extension stays last: some drivers look at it.
    static std::atomic<unsigned> serial{0};
    // In-memory files are shared by the whole process, so the atomic counter gives simultaneous
    // copies different names, such as /vsimem/copyinplace0.png.
    const std::string temp = "/vsimem/copyinplace" + std::to_string(serial++) + extensionOf(target);
    bool ok;
    {
        FailureWatch watch;
        GDALDataset* copy = driver->CreateCopy(temp.c_str(), source, FALSE, nullptr, nullptr, nullptr);
        // CloseWritten puts its own watch on top, so failures during the close reach that one and
        // failures in CreateCopy reach this one. Both have to be asked.
        ok = copy && CloseWritten(copy) && !watch.failed();
    }
    vsi_l_offset size = 0;
    // FALSE leaves the buffer owned by the in-memory file. It is valid until the unlink below,
    // which must stay after ReplaceFile.
    const GByte* bytes = ok ? VSIGetMemFileBuffer(temp.c_str(), &size, FALSE) : nullptr;
    ok = bytes && compat::ReplaceFile(target.c_str(), bytes, size_t(size));
    VSIUnlink(temp.c_str());
    VSIUnlink((temp + ".aux.xml").c_str());
    return ok;
}

CopySave SaveBlockByCopy(GDALDriver* driver, const std::string& path, BlockRect b, const unsigned char* data,
                         int width, int height, int bands)
{
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    if (!mem)
        return CopySave::NoMemDriver;
    // A MEM image starts as zeros, so parts that no block has reached yet come out as 0.
    GDALDataset* memDs = mem->Create("", width, height, bands, GDT_Byte, nullptr);
    if (!memDs)
        return CopySave::NoMemDataset;
    // These formats cannot be updated: the blocks written before are taken
    // over from the file itself.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDataset* old = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly));
    CPLPopErrorHandler();
    bool ok = true;
    if (old) {
        if (old->GetRasterXSize() == width && old->GetRasterYSize() == height && old->GetRasterCount() == bands)
            ok = GDALDatasetCopyWholeRaster(old, memDs, nullptr, nullptr, nullptr) == CE_None;
        // Closed before CopyInPlace replaces the same path. If taking over the old pixels failed,
        // the chain below stops and the file is not replaced. Every call encodes the whole image
        // again, which for JPEG means another lossy pass over the earlier blocks.
        GDALClose(old);
    }
    ok = ok && writeBlock(memDs, b, data, bands) && CopyInPlace(driver, memDs, path);
    GDALClose(memDs);
    return ok ? CopySave::Written : CopySave::Failed;
}

bool SaveBlockGDAL(std::string path, BlockRect b, const unsigned char* data, int width, int height, int bands)
{
    // A block may touch the edge: x 6 plus width 4 fits a width of 10, while x 7 is refused before
    // any file is touched.
    if (b.x + b.width > width || b.y + b.height > height || !data || bands <= 0)
        return false;
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    bool create = false;
    const std::string name = DriverForExtension(ext, &create);
    GDALDriver* driver = name.empty() ? nullptr : GetGDALDriverManager()->GetDriverByName(name.c_str());
    // Copy-only formats are never opened for update: some drivers (JPEG 2000)
    // accept the update mode for their metadata and drop the pixels.
    if (driver && !create)
        return SaveBlockByCopy(driver, path, b, data, width, height, bands) == CopySave::Written;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // An unknown extension still gets this far: a file that GDAL opens for update takes the block
    // whatever its name. The existing image keeps its own size, as width and height serve just the
    // check above and a new file.
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_Update));
    CPLPopErrorHandler();
    if (ds) {
        const bool ok = writeBlock(ds, b, data, bands);
        // The close comes first in the condition so that the dataset is closed even when the write
        // failed.
        return CloseWritten(ds) && ok;
    }
    if (!driver)
        return false;
    ds = driver->Create(path.c_str(), width, height, bands, GDT_Byte, nullptr);
    if (!ds)
        return false;
    const bool ok = writeBlock(ds, b, data, bands);
    return CloseWritten(ds) && ok;
}
