/*
 * Reads windows of a raster as 8-bit pixels with their bands interleaved, converts deeper images
 * to 8 bits and writes pixel windows to image files. Open sets the dataset and sizes that the
 * window readers depend on, and these put their result in m_data, replacing the previous window.
 * ImageDataTo8Bit can leave a whole converted image in m_8bit, from which GetImgData_16 cuts its
 * windows. CreatImgfrompData cuts from m_data instead and hands the piece to another object. Rows
 * in these buffers are RowBytes apart, which the copying code relies on.
 */
#include "patrolcore/CImageRead.h"

#include "RasterReader.h"  // Tessera's raster layer: sample sizes, drivers, whole-file copies

#include <cpl_conv.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// GDAL's own text, kept in what the caller shows.
std::string gdalText(const char* what)
{
    const char* msg = CPLGetLastErrorMsg();
    return (msg && *msg) ? std::string(what) + ": " + msg : std::string(what);
}

const char* kOutside = "所读取的范围超出了图像的大小";

} // namespace

CImageRead::CImageRead()
{
    GDALAllRegister();
}

CImageRead::~CImageRead()
{
    Close();
    Clear();
}

void CImageRead::OpenMDB()
{
    GetGDALDriverManager()->GetDriverByName("PGeo");
}

// Drops the dataset and the current window but keeps m_8bit, which Clear frees. With m_dataset
// null the window readers return false until the next Open.
void CImageRead::Close()
{
    if (m_dataset)
        GDALClose(m_dataset);
    m_dataset = nullptr;
    delete[] m_data;
    m_data = nullptr;
    m_width = m_height = m_bands = m_bytesPerSample = 0;
    m_dataType = GDT_Unknown;
}

void CImageRead::Clear()
{
    delete[] m_data;
    m_data = nullptr;
    delete[] m_8bit;
    m_8bit = nullptr;
}

int CImageRead::GetPixelSize(GDALDataType type)
{
    return RasterSampleBytes(type);
}

bool CImageRead::Open(std::string path, std::string& error)
{
    if (m_dataset) {
        GDALClose(m_dataset);
        m_dataset = nullptr;
    }
    CPLErrorReset();
    m_dataset = static_cast<GDALDataset*>(GDALOpenShared(path.c_str(), GA_ReadOnly));
    if (!m_dataset) {
        error = "图像打开失败";
        return false;
    }
    m_width = m_dataset->GetRasterXSize();
    m_height = m_dataset->GetRasterYSize();
    m_bands = m_dataset->GetRasterCount();
    // The first band's sample type stands for the whole image; a raster without bands gets
    // GDT_Unknown.
    m_dataType = m_bands > 0 ? m_dataset->GetRasterBand(1)->GetRasterDataType() : GDT_Unknown;
    m_bytesPerSample = GetPixelSize(m_dataType);
    if (m_bytesPerSample > 2 || m_bytesPerSample == 0) {
        error = "处理不了16位以上的图像";
        return false;
    }
    return true;
}

// Callers have already checked the dataset and the window, so only the output size and the band
// count are tested here. On failure m_data is null, so an older window is never mistaken for the
// new one.
bool CImageRead::readWindow(LOCAL_SIZE w, int outW, int outH, std::string& error)
{
    delete[] m_data;
    m_data = nullptr;
    if (outW <= 0 || outH <= 0 || m_bands <= 0) {
        error = kOutside;
        return false;
    }
    const int row = RowBytes(outW, m_bands);
    // The closing () zeroes the buffer, so bytes that RasterIO does not write, such as any after
    // the last pixel of a row, are 0. With nothrow a lack of memory arrives as null, not as an
    // exception.
    m_data = new (std::nothrow) unsigned char[size_t(row) * size_t(outH)]();
    if (!m_data) {
        error = "out of memory";
        return false;
    }
    // Clears older GDAL messages so that gdalText reports this read.
    CPLErrorReset();
    // A pixel step of m_bands and a band step of 1 interleave the samples: with three bands, band
    // b of pixel x in row y lies at y * row + x * 3 + b. GDAL resamples when the output size
    // differs from the window. It clamps 16-bit samples to a byte and does not scale them, so 1000
    // reads as 255.
    const CPLErr err = m_dataset->RasterIO(GF_Read, w.x, w.y, w.width, w.height, m_data, outW, outH, GDT_Byte,
                                           m_bands, nullptr, m_bands, row, 1, nullptr);
    if (err != CE_None) {
        error = gdalText("read failed");
        delete[] m_data;
        m_data = nullptr;
        return false;
    }
    return true;
}

// Reads the window at its own size. Without a dataset it returns false and leaves error as it was;
// a window that reaches outside the raster also frees the previous one.
bool CImageRead::GetImgData_8(LOCAL_SIZE w, std::string& error)
{
    if (!m_dataset)
        return false;
    if (w.x < 0 || w.y < 0 || w.width <= 0 || w.height <= 0 || w.x + w.width > m_width ||
        w.y + w.height > m_height) {
        delete[] m_data;
        m_data = nullptr;
        error = kOutside;
        return false;
    }
    return readWindow(w, w.width, w.height, error);
}

// Reads a window that lies wholly inside the raster into an output of another size, for example
// 1000 x 800 pixels into 250 x 200. The two sides scale independently, so the caller has to keep
// the proportions.
bool CImageRead::GetImgData_Scale(LOCAL_SIZE w, int outWidth, int outHeight, std::string& error)
{
    if (!m_dataset)
        return false;
    if (!(w.x < m_width && w.y < m_height && w.width > 0 && w.height > 0 && w.x >= 0 && w.y >= 0 &&
          w.x + w.width <= m_width && w.y + w.height <= m_height)) {
        delete[] m_data;
        m_data = nullptr;
        error = kOutside;
        return false;
    }
    return readWindow(w, outWidth, outHeight, error);
}

// Source and target have their own row lengths, so rows are copied one at a time. With three bands
// and a window at x = 10, y = 5, the first copied byte is at 5 * srcRow + 30. The caller
// guarantees that the window lies inside the source.
static void copyWindow(const unsigned char* src, int srcWidth, int bands, LOCAL_SIZE w, unsigned char* dst)
{
    const int srcRow = CImageRead::RowBytes(srcWidth, bands);
    const int dstRow = CImageRead::RowBytes(w.width, bands);
    for (int i = 0; i < w.height; ++i)
        std::memcpy(dst + size_t(i) * dstRow, src + size_t(w.y + i) * srcRow + size_t(w.x) * bands,
                    size_t(w.width) * bands);
}

bool CImageRead::CreatImgfrompData(LOCAL_SIZE w, CImageRead* target, std::string& error)
{
    // The window buffer must hold the whole raster (a full GetImgData_8).
    if (!m_data || !target || !m_dataset)
        return false;
    if (w.x < 0 || w.y < 0 || w.width <= 0 || w.height <= 0 || w.x + w.width > m_dataset->GetRasterXSize() ||
        w.y + w.height > m_dataset->GetRasterYSize()) {
        error = kOutside;
        return false;
    }
    // When memory runs out the target keeps its former image, and error is not set.
    unsigned char* buf = new (std::nothrow) unsigned char[size_t(RowBytes(w.width, m_bands)) * size_t(w.height)]();
    if (!buf)
        return false;
    copyWindow(m_data, m_dataset->GetRasterXSize(), m_bands, w, buf);
    // The cut is finished before the target's old buffer goes. The target owns the new buffer, but
    // its dataset and sample type stay as they were.
    delete[] target->m_data;
    target->m_data = buf;
    target->m_width = w.width;
    target->m_height = w.height;
    target->m_bands = m_bands;
    return true;
}

// Cuts from m_8bit using the open dataset's width and band count, so ImageDataTo8Bit must have run
// on the same raster that Open holds. A refused window leaves m_data untouched.
bool CImageRead::GetImgData_16(LOCAL_SIZE w)
{
    if (!m_8bit || !m_dataset)
        return false;
    const int fullW = m_dataset->GetRasterXSize(), fullH = m_dataset->GetRasterYSize();
    if (w.x < 0 || w.y < 0 || w.width <= 0 || w.height <= 0 || w.x + w.width > fullW || w.y + w.height > fullH)
        return false;
    delete[] m_data;
    m_data = new (std::nothrow) unsigned char[size_t(RowBytes(w.width, m_bands)) * size_t(w.height)]();
    if (!m_data)
        return false;
    copyWindow(m_8bit, fullW, m_bands, w, m_data);
    return true;
}

// Returns 0 on success, -1 for an empty input path, -2 when the input does not open, -3 without a
// TIFF driver, -5 when the input is already 8-bit or the output cannot be created, -6 when the
// output cannot be closed and reopened, and -7 when memory, a read or a write fails.
int CImageRead::ImageDataTo8Bit(std::string input, std::string output, std::string& error)
{
    if (input.empty()) {
        error = "输入图像路径不能为空！请检查！";
        return -1;
    }
    GDALAllRegister();
    GDALDataset* in = static_cast<GDALDataset*>(GDALOpenShared(input.c_str(), GA_ReadOnly));
    if (!in) {
        error = "输入图像打开失败！";
        return -2;
    }
    GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTIFF");
    if (!tiff) {
        GDALClose(in);
        error = "请检查该文件类型GDAL是否支持创建！";
        return -3;
    }
    const int w = in->GetRasterXSize(), h = in->GetRasterYSize(), bands = in->GetRasterCount();
    const GDALDataType type = bands > 0 ? in->GetRasterBand(1)->GetRasterDataType() : GDT_Unknown;
    const int sample = GetPixelSize(type);
    if (type == GDT_Byte) {
        GDALClose(in);
        error = "图像已经是8位,请确保输入图像的一致性，返回";
        return -5;
    }
    GDALDataset* out = tiff->Create(output.c_str(), w, h, bands, GDT_Byte, nullptr);
    if (!out) {
        GDALClose(in);
        return -5;
    }
    // The new file is closed and reopened for update before any pixel is converted, so an output
    // that cannot be completed is found before the long work starts.
    const bool closed = CloseWritten(out);
    out = closed ? static_cast<GDALDataset*>(GDALOpen(output.c_str(), GA_Update)) : nullptr;
    if (!out) {
        GDALClose(in);
        return -6;
    }
    int result = 0;
    // max keeps a negative width from turning into a huge size_t.
    std::vector<uint16_t> line(size_t(std::max(w, 0)));
    std::vector<unsigned char> bytes(size_t(std::max(w, 0)));
    // Two-byte samples are gathered into one interleaved image in memory that ends up in m_8bit;
    // other sample sizes are written to the output file row by row.
    if (sample == 2) {
        const int row = RowBytes(w, bands);
        unsigned char* image = new (std::nothrow) unsigned char[size_t(row) * size_t(h)]();
        // Samples are taken as unsigned 16-bit values, whatever their sign.
        const GDALDataType raw = type == GDT_Int16 ? GDT_Int16 : GDT_UInt16;
        for (int b = 0; image && b < bands && result == 0; ++b)
            for (int y = 0; y < h; ++y) {
                if (in->GetRasterBand(b + 1)->RasterIO(GF_Read, 0, y, w, 1, line.data(), w, 1, raw, 0, 0,
                                                       nullptr) != CE_None) {
                    error = gdalText("read failed");
                    result = -7;
                    break;
                }
                for (int x = 0; x < w; ++x) {
                    // The full 16-bit range is mapped to a byte, rounding down: 65535 gives 255,
                    // 32768 gives 127 and 256 gives 0. A signed -1 has the bits of 65535 and so
                    // gives 255.
                    const unsigned v = line[size_t(x)];
                    image[size_t(y) * row + size_t(x) * bands + b] =
                        v == 0 ? 0 : static_cast<unsigned char>(std::min(255u, v * 255u / 65535u));
                }
            }
        if (!image)
            result = -7;
        // m_8bit changes hands only after each row of each band has been read; a failed conversion
        // keeps the earlier image.
        if (result == 0) {
            delete[] m_8bit;
            m_8bit = image;
        } else {
            delete[] image;
        }
    } else {
        for (int b = 0; b < bands && result == 0; ++b)
            for (int y = 0; y < h; ++y) {
                GDALRasterBand* src = in->GetRasterBand(b + 1);
                // GDAL clamps the samples to 0..65535 on the way into the line buffer. The scaling
                // below takes 4095 as full scale: 2048 gives 127, and anything above 4095 is held
                // at 255.
                if (src->RasterIO(GF_Read, 0, y, w, 1, line.data(), w, 1, GDT_UInt16, 0, 0, nullptr) != CE_None) {
                    error = gdalText("read failed");
                    result = -7;
                    // This leaves only the row loop; the test of result in the band loop stops the
                    // rest.
                    break;
                }
                for (int x = 0; x < w; ++x)
                    bytes[size_t(x)] = static_cast<unsigned char>(std::min(255u, line[size_t(x)] * 255u / 4095u));
                if (out->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, y, w, 1, bytes.data(), w, 1, GDT_Byte, 0, 0,
                                                        nullptr) != CE_None) {
                    error = gdalText("write failed");
                    result = -7;
                    break;
                }
            }
    }
    // Closing can still fail while the last data is written out. An earlier failure keeps its own
    // message.
    if (!CloseWritten(out) && result == 0) {
        error = gdalText("write failed");
        result = -7;
    }
    GDALClose(in);
    return result;
}

// data holds only the window, in rows of RowBytes(w.width, bands), while the file gets the full
// imageWidth x imageHeight. Pixels outside the window stay 0, the initial content of a MEM
// dataset.
bool CImageRead::save(const std::string& path, const std::string& driverName, LOCAL_SIZE w, unsigned char* data,
                      int imageWidth, int imageHeight, int bands, std::string& error)
{
    if (w.x < 0 || w.y < 0 || w.x + w.width > imageWidth || w.y + w.height > imageHeight) {
        error = "所写的范围超出了图像的大小";
        return false;
    }
    GDALAllRegister();
    // An empty driver name, as an extension without a driver may give, ends in the driver error
    // below.
    GDALDriver* driver = driverName.empty() ? nullptr : GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    if (!driver || !mem || !data || bands <= 0) {
        error = "driver error";
        return false;
    }
    // The image is made in memory and copied into place whole: a failed
    // write leaves the earlier file, never a half-written one.
    GDALDataset* image = mem->Create("", imageWidth, imageHeight, bands, GDT_Byte, nullptr);
    if (!image) {
        error = "driver error";
        return false;
    }
    bool ok = image->RasterIO(GF_Write, w.x, w.y, w.width, w.height, data, w.width, w.height, GDT_Byte, bands,
                              nullptr, bands, RowBytes(w.width, bands), 1, nullptr) == CE_None;
    ok = ok && CopyInPlace(driver, image, path);
    if (!ok)
        error = gdalText("write failed");
    GDALClose(image);
    return ok;
}

bool CImageRead::SaveGDAL(std::string path, LOCAL_SIZE window, unsigned char* data, int imageWidth, int imageHeight,
                          int bands, std::string& error)
{
    return save(path, "BMP", window, data, imageWidth, imageHeight, bands, error);
}

bool CImageRead::SaveGDAL_new(std::string path, LOCAL_SIZE window, unsigned char* data, int imageWidth,
                              int imageHeight, int bands, std::string& error)
{
    // The driver follows the text after the last dot, so "a.tif" looks up "tif"; a path without a
    // dot looks up an empty extension.
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    if (window.x < 0 || window.y < 0 || window.x + window.width > imageWidth || window.y + window.height > imageHeight) {
        error = "所写的范围超出了图像的大小";
        return false;
    }
    // DriverForExtension needs somewhere to put this flag, but its value is not used, since save
    // builds the image in memory and copies it whichever driver is chosen.
    bool create = false;
    return save(path, DriverForExtension(ext, &create), window, data, imageWidth, imageHeight, bands, error);
}
