#include "RasterReader.h"

#include <gdal_priv.h>

#include <algorithm>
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
    pData.assign(size_t(std::max(w.width, 0)) * size_t(std::max(w.height, 0)) * size_t(bandsCount) * size_t(sample), 0);
    if (pData.empty() || bandsCount <= 0 || sample <= 0)
        return true;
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
        {{"jpf", "jp2", "j2c", "j2k", "jpx", "JPF", "JP2", "J2C", "J2K", "JPX"}, "JPEG2000", false},
    };
    for (const Row& r : rows)
        for (const char* e : r.exts)
            if (e && ext == e) {
                if (createsDirectly)
                    *createsDirectly = r.create;
                return r.driver;
            }
    return std::string();
}

static bool writeBlock(GDALDataset* ds, BlockRect b, const unsigned char* data, int bands)
{
    return ds->RasterIO(GF_Write, b.x, b.y, b.width, b.height, const_cast<unsigned char*>(data), b.width, b.height,
                        GDT_Byte, bands, nullptr, bands, GSpacing(bands) * b.width, 1, nullptr) == CE_None;
}

bool SaveBlockGDAL(std::string path, BlockRect b, const unsigned char* data, int width, int height, int bands)
{
    if (b.x + b.width > width || b.y + b.height > height || !data || bands <= 0)
        return false;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_Update));
    CPLPopErrorHandler();
    if (ds) {
        const bool ok = writeBlock(ds, b, data, bands);
        GDALClose(ds);
        return ok;
    }
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    bool create = false;
    const std::string name = DriverForExtension(ext, &create);
    if (name.empty())
        return false;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name.c_str());
    if (!driver)
        return false;
    if (create) {
        ds = driver->Create(path.c_str(), width, height, bands, GDT_Byte, nullptr);
        if (!ds)
            return false;
        const bool ok = writeBlock(ds, b, data, bands);
        GDALClose(ds);
        return ok;
    }
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    if (!mem)
        return false;
    GDALDataset* memDs = mem->Create(path.c_str(), width, height, bands, GDT_Byte, nullptr);
    if (!memDs)
        return false;
    bool ok = writeBlock(memDs, b, data, bands);
    GDALDataset* copy = driver->CreateCopy(path.c_str(), memDs, FALSE, nullptr, nullptr, nullptr);
    ok = ok && copy;
    if (copy)
        GDALClose(copy);
    GDALClose(memDs);
    return ok;
}
