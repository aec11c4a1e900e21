// Large-image writing: windows go straight into an uncompressed GeoTIFF at
// their byte offsets, row by row; and format change by GDAL's copy.
#include "ReaderOps.h"

#include "RasterReader.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fastpair;

namespace fastpair {
// TransTiftojpg takes an empty name from this function to mean that no driver fits.
std::string DriverOfExtension(const std::string& path, bool* creates);
}

namespace {

// One window write: w places the window inside an image of W by H pixels with N bands. The pixels
// are borrowed, so source must stay valid until the write returns.
struct DHCall
{
    std::string path;
    LOCAL_SIZE w;
    const unsigned char* source;
    int W, H, N;
    // Bytes from one source row to the next. The write steps use it for layout 1 only; the planes
    // of layout 0 are taken as packed, with no padding between rows.
    long long L;
    // 0 for band after band, 1 for pixel-interleaved; saveDH refuses other values.
    int layout;
    int S;
    GDALDataType type;
};

// The byte offset of the pixel data when the file holds it the way the
// writer expects (one contiguous, pixel-interleaved, uncompressed block of
// rows at the end of the file); -1 for any other layout.
long long contiguousDataOffset(const DHCall& c)
{
    // A file that cannot be opened is an ordinary answer here, so GDAL's error output is muted for
    // this one call. The push must be matched by the pop.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(c.path.c_str(), GA_ReadOnly));
    CPLPopErrorHandler();
    if (!ds)
        return -1;
    long long result = -1;
    // The cast comes before the products, so large images are not cut to 32 bits.
    const long long rowBytes = (long long)(c.W) * c.N * c.S;
    struct stat st;
    GDALRasterBand* band = ds->GetRasterCount() > 0 ? ds->GetRasterBand(1) : nullptr;
    const char* driver = ds->GetDriver() ? ds->GetDriver()->GetDescription() : "";
    const char* compression = ds->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE");
    const char* interleave = ds->GetMetadataItem("INTERLEAVE", "IMAGE_STRUCTURE");
    // GDAL reports no COMPRESSION item for plain data, so null is the wanted case. One band has
    // nothing to interleave, which is why INTERLEAVE counts only from two bands on.
    if (band && std::string(driver) == "GTiff" && ds->GetRasterXSize() == c.W && ds->GetRasterYSize() == c.H &&
        ds->GetRasterCount() == c.N && band->GetRasterDataType() == c.type && !compression &&
        (c.N == 1 || (interleave && std::string(interleave) == "PIXEL")) && stat(c.path.c_str(), &st) == 0) {
        int bx = 0, by = 0;
        band->GetBlockSize(&bx, &by);
        // Where the pixels start if they fill the file's tail. With 1000 x 800 pixels, 3 bands and
        // 1 byte, rows take 3000 bytes; a file of 2400400 bytes gives D = 400.
        const long long D = (long long)(st.st_size) - rowBytes * c.H;
        // Rounded up, as the last strip may be shorter: 800 rows in strips of 128 make 7 strips.
        const int strips = by > 0 ? (c.H + by - 1) / by : 0;
        const char* first = band->GetMetadataItem("BLOCK_OFFSET_0_0", "TIFF");
        const std::string lastKey = "BLOCK_OFFSET_0_" + std::to_string(strips - 1);
        const char* last = band->GetMetadataItem(lastKey.c_str(), "TIFF");
        // A block as wide as the image means strips, not tiles. The first strip must start at D
        // and the last where unbroken rows would put it: in the example, D + 6 * 128 * 3000. A
        // missing offset also rules out the direct write.
        if (bx == c.W && strips > 0 && first && last && std::atoll(first) == D &&
            std::atoll(last) == D + (long long)(strips - 1) * by * rowBytes)
            result = D;
    }
    GDALClose(ds);
    return result;
}

// Places the window's rows at their offsets; false when a write fails.
bool writeRowsAt(const DHCall& c, long long D)
{
    // No O_CREAT: the file must exist already, which saveDH sees to before it gets here.
    const int fd = ::open(c.path.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    const long long n = (long long)(c.w.width) * c.N * c.S;
    std::vector<unsigned char> planar;
    if (c.layout == 0) {
        // Band-sequential planes gathered into interleaved rows.
        planar.resize(size_t(n) * size_t(c.w.height));
        // With a window 4 wide and 2 high, 3 bands and 1 byte, band 1, row 1, column 2 is read at
        // (1 * 2 + 1) * 4 + 2 = 14 and stored at 1 * 12 + 2 * 3 + 1 = 19.
        for (int b = 0; b < c.N; ++b)
            for (int r = 0; r < c.w.height; ++r)
                for (int col = 0; col < c.w.width; ++col)
                    std::memcpy(&planar[size_t(r) * n + (size_t(col) * c.N + b) * c.S],
                                c.source + ((size_t(b) * c.w.height + r) * c.w.width + col) * c.S, size_t(c.S));
    }
    bool ok = true;
    for (int m = 0; m < c.w.height && ok; ++m) {
        const unsigned char* row = c.layout == 0 ? &planar[size_t(m) * n] : c.source + size_t(m) * size_t(c.L);
        // With D = 400, W = 1000, 3 bands of 1 byte, image row 10 and xOffset 5, the row goes to
        // 400 + (10 * 1000 + 5) * 3 = 30415.
        const long long A = D + ((long long)(c.w.yOffset + m) * c.W + c.w.xOffset) * c.N * c.S;
        // A short write counts as a failure and ends the loop; saveDH then has GDAL write the
        // whole window again.
        ok = ::pwrite(fd, row, size_t(n), off_t(A)) == ssize_t(n);
    }
    // close stands first in the condition so that it runs after a failed write too, and its own
    // error spoils the result.
    ok = (::close(fd) == 0) && ok;
    return ok;
}

// The GDAL window writer for any layout and sample type.
bool writeWithGdal(const DHCall& c)
{
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(c.path.c_str(), GA_Update));
    if (!ds)
        return false;
    // The file may hold fewer bands than the caller passes; the surplus source bands are then left
    // out.
    const int n = std::min(c.N, ds->GetRasterCount());
    CPLErr err;
    // Planes step by one sample per pixel, one packed row per line and one whole plane per band.
    // GSpacing widens the products to 64 bits.
    if (c.layout == 0)
        err = ds->RasterIO(GF_Write, c.w.xOffset, c.w.yOffset, c.w.width, c.w.height,
                           const_cast<unsigned char*>(c.source), c.w.width, c.w.height, c.type, n, nullptr, c.S,
                           GSpacing(c.S) * c.w.width, GSpacing(c.S) * c.w.width * c.w.height, nullptr);
    else
        err = ds->RasterIO(GF_Write, c.w.xOffset, c.w.yOffset, c.w.width, c.w.height,
                           const_cast<unsigned char*>(c.source), c.w.width, c.w.height, c.type, n, nullptr,
                           GSpacing(c.S) * c.N, GSpacing(c.L), c.S, nullptr);
    // CloseWritten comes first so that the dataset is closed even after a RasterIO error.
    return CloseWritten(ds) && err == CE_None;
}

// Shared body; `prefix` goes before each message. fileSize gets the size.
bool saveDH(const DHCall& c, bool checkSampleSize, const CString& prefix, long long* fileSize,
            const char* failureText = nullptr)
{
    // Both write paths rely on this test: writeRowsAt computes offsets without any bounds check of
    // its own.
    if (!c.source || c.w.xOffset < 0 || c.w.yOffset < 0 || c.w.xOffset + c.w.width > c.W ||
        c.w.yOffset + c.w.height > c.H || c.w.width <= 0 || c.w.height <= 0) {
        AfxMessageBox(prefix + "所写的范围超出了图像的大小", MB_OK);
        return false;
    }
    if (checkSampleSize && (c.S <= 0 || unsigned(c.S) != SampleBytes(c.type))) {
        AfxMessageBox(prefix + "传入图像参数不匹配，检查波段的字节数和像素类型", MB_OK);
        return false;
    }
    if (c.L == 0 && c.layout == 1) {
        AfxMessageBox(prefix + "波段交叉(RGBRGB...)格式的数据每行字节数不能为0", MB_OK);
        return false;
    }
    // A row may be padded up to the aligned length but not beyond it.
    if (c.L > AlignedRow(c.w.width * c.N * c.S)) {
        AfxMessageBox(prefix + "传入的数据lineByteOflpbuf错误！", MB_OK);
        return false;
    }
    // Layout 1 with a zero L has already returned, so this concerns the other layouts.
    if (c.L == 0 && c.N == 1) {
        AfxMessageBox(prefix + "灰度图不允许使用波段不交叉方式存储！", MB_OK);
        return false;
    }
    if (c.layout != 0 && c.layout != 1)
        return false;
    // Interleaved rows shorter than a pixel row cannot be written whole.
    if (c.layout == 1 && c.L < (long long)(c.w.width) * c.N * c.S) {
        AfxMessageBox(prefix + "传入的数据lineByteOflpbuf错误！", MB_OK);
        return false;
    }
    registerGdal();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDataset* existing = static_cast<GDALDataset*>(GDALOpen(c.path.c_str(), GA_ReadOnly));
    CPLPopErrorHandler();
    // An existing image is kept, so successive windows can fill the same file. Callers that want a
    // fresh one remove it first, as writeWhole does.
    if (existing) {
        GDALClose(existing);
    } else {
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        if (!driver) {
            AfxMessageBox(prefix + "driver error", MB_OK);
            return false;
        }
        GDALDataset* ds = driver->Create(c.path.c_str(), c.W, c.H, c.N, c.type, nullptr);
        // The new file is closed at once, because contiguousDataOffset opens it by path and
        // measures its size on disk.
        if (!CloseWritten(ds)) {
            AfxMessageBox(prefix + "dataset error", MB_OK);
            return false;
        }
    }
    struct stat st;
    if (fileSize && stat(c.path.c_str(), &st) == 0)
        *fileSize = (long long)(st.st_size);
    const long long D = contiguousDataOffset(c);
    if (D >= 0 && writeRowsAt(c, D))
        return true;
    // Any other layout, or a failed direct write: GDAL writes the window.
    if (writeWithGdal(c))
        return true;
    // Without a failureText the caller learns of a failed write from the result alone.
    if (failureText)
        AfxMessageBox(prefix + failureText, MB_OK);
    return false;
}

} // namespace

void CImageRead::SaveTiffGDAL_DH(CString path, LOCAL_SIZE w, unsigned char* source, int W, int H, int bands,
                                 long long lineBytes, int layout, int sampleBytes, GDALDataType type)
{
    const DHCall c{nativePath(path), w, source, W, H, bands, lineBytes, layout, sampleBytes, type};
    if (c.S <= 0 || unsigned(c.S) != SampleBytes(c.type)) {
        // Sample size and type must agree for the offsets to be right.
        AfxMessageBox("传入图像参数不匹配，检查波段的字节数和像素类型", MB_OK);
        return;
    }
    // The sample size was tested above with an unprefixed message, so the shared test is switched
    // off.
    saveDH(c, false, CString(), nullptr, "file handle error");
}

bool CImageReadPyramid::SaveTiffGDAL_DH(CString path, LOCAL_SIZE w, unsigned char* source, int W, int H, int bands,
                                        long lineBytes, int layout, double*, int sampleBytes, GDALDataType type)
{
    const DHCall c{nativePath(path), w, source, W, H, bands, lineBytes, layout, sampleBytes, type};
    // The path leads each message, and the file size lands in the reader's fileSize member.
    return saveDH(c, true, path, &fileSize);
}

void CImageReadPyramid::TransTiftojpg(CString source, CString& target)
{
    registerGdal();
    const std::string src = nativePath(source);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Update access is tried first, then read-only, so a write-protected source can still be
    // converted.
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpenShared(src.c_str(), GA_Update));
    if (!ds)
        ds = static_cast<GDALDataset*>(GDALOpenShared(src.c_str(), GA_ReadOnly));
    CPLPopErrorHandler();
    if (!ds)
        return;
    bool creates = false;
    // The driver follows the source's extension, not the target's. This works with writeWhole,
    // whose temporary holds GeoTIFF data under a .jpg name.
    const std::string name = DriverOfExtension(src, &creates);
    GDALDriver* driver = name.empty() ? nullptr : GetGDALDriverManager()->GetDriverByName(name.c_str());
    if (!driver) {
        AfxMessageBox("driver error", MB_OK);
        GDALClose(ds);
        return;
    }
    // With creates set, no copy is made and the target is left untouched.
    if (!creates)
        CopyInPlace(driver, ds, nativePath(target));
    GDALClose(ds);
}
