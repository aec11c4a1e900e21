// CImageRead and CImageReadPyramid: opening, band machinery, window reads,
// colour reads, listing, mirrors, turns, grey conversion and window saving.
#include "ReaderOps.h"

#include "RasterReader.h"

#include <cstdio>

using namespace fastpair;

namespace fastpair {

// Tessera's raster layer already holds both tables; the matcher only adapts
// their signatures.
unsigned int SampleBytes(GDALDataType type) { return unsigned(RasterSampleBytes(type)); }

// The driver an output extension selects (exact case); empty when none.
std::string DriverOfExtension(const std::string& path, bool* creates)
{
    const size_t dot = path.rfind('.');
    // Without a dot, creates is left untouched, so a caller that reads it must give it a starting
    // value.
    if (dot == std::string::npos)
        return std::string();
    return DriverForExtension(path.substr(dot + 1), creates);
}

} // namespace fastpair

namespace {

// The quiet handler suppresses GDAL's printed message, but the last error stays recorded and can
// still be queried afterwards. A shared open may return a dataset that is already open with its
// reference count raised, so each successful open needs its own GDALClose.
GDALDataset* openQuiet(const std::string& path, GDALAccess access, bool shared)
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH h = shared ? GDALOpenShared(path.c_str(), access) : GDALOpen(path.c_str(), access);
    CPLPopErrorHandler();
    return static_cast<GDALDataset*>(h);
}

// Common to both reader classes, which use the same member names. The pointers are set to null as
// they are released, so a second call finds nothing left to close or delete. With releaseBuffers
// false, pData and pData2 stay allocated and remain the reader's to free.
template <class R>
void closeReader(R& r, bool releaseBuffers)
{
    // Just the array is deleted; the band objects belong to the dataset and go with it.
    delete[] r.pRasterBands;
    r.pRasterBands = nullptr;
    if (r.pDataset)
        GDALClose(r.pDataset);
    r.pDataset = nullptr;
    freeBlocks(r);
    if (releaseBuffers) {
        delete[] r.pData;
        r.pData = nullptr;
        delete[] r.pData2;
        r.pData2 = nullptr;
    }
}

// The dataset is handed to the caller, who must close it; it is not stored in pDataset. The reader
// takes over the size and band count, and keeps its old values when the open fails.
template <class R>
GDALDataset* getDataset(R& r, const CString& path)
{
    registerGdal();
    GDALDataset* ds = openQuiet(nativePath(path), GA_ReadOnly, true);
    if (ds) {
        r.bandsCount = ds->GetRasterCount();
        r.imageXsize = ds->GetRasterXSize();
        r.imageYsize = ds->GetRasterYSize();
    }
    return ds;
}

// Shared body of SaveTiffGDAL: aligned (pyramid) or packed rows.
bool saveWindowGdal(const CString& path, LOCAL_SIZE w, unsigned char* data, int W, int H, int bands, bool aligned,
                    bool shared, bool pathInMessages)
{
    // With pathInMessages false the path is left out, and the driver and dataset messages carry
    // just their fixed text.
    const CString prefix = pathInMessages ? path : CString();
    // The window must lie inside the W x H image. For W = 100, an offset of 60 with a width of 50
    // ends at 110 and is refused, before a file is opened or created.
    if (W < w.xOffset + w.width || H < w.yOffset + w.height || w.xOffset < 0 || w.yOffset < 0) {
        AfxMessageBox("所写的范围超出了图像的大小", MB_OK);
        return false;
    }
    registerGdal();
    const std::string p = nativePath(path);
    // An existing file is opened for update first, so windows saved one after another collect in
    // the same image. A new GTiff of the full W x H size is created when that open fails.
    GDALDataset* ds = openQuiet(p, GA_Update, shared);
    if (!ds) {
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        if (!driver) {
            AfxMessageBox(prefix + "driver error", MB_OK);
            return false;
        }
        ds = driver->Create(p.c_str(), W, H, bands, GDT_Byte, nullptr);
        if (!ds) {
            AfxMessageBox(prefix + "dataset error", MB_OK);
            return false;
        }
    }
    // The row stride of data in bytes. It must match how the caller laid out the buffer, or rows
    // after the first would be read from the wrong place.
    const long long line = aligned ? AlignedRow(w.width * bands) : (long long)(w.width) * bands;
    // The file may have fewer bands than the buffer. The number written is limited to what the
    // file has, while the stride still counts the buffer's bands.
    const int n = std::min(bands, ds->GetRasterCount());
    // Null data writes nothing and gives false, but the file has been opened or created by then.
    const bool ok = data && writeWindow(ds, w, data, n, line);
    // The close comes first in the expression so that it also runs after a failed write.
    return CloseWritten(ds) && ok;
}

// Opens `path` as the reader's dataset (closing any previous one) and takes
// its size and band count.
template <class R>
bool openReader(R& r, const char* path, GDALAccess access)
{
    // The previous dataset is closed before the path is checked, so a failed or null open leaves
    // the reader with no dataset. The size and band count keep their earlier values in that case.
    if (r.pDataset) {
        GDALClose(r.pDataset);
        r.pDataset = nullptr;
    }
    registerGdal();
    if (!path)
        return false;
    // This handle is opened unshared and belongs to the reader, which closes it on the next open
    // or in closeReader.
    r.pDataset = openQuiet(compat::NativePath(path), access, false);
    if (!r.pDataset)
        return false;
    r.imageXsize = r.pDataset->GetRasterXSize();
    r.imageYsize = r.pDataset->GetRasterYSize();
    r.bandsCount = r.pDataset->GetRasterCount();
    return true;
}

// Taking the pointer by reference lets the caller's own variable become null, so a repeated call
// does no harm. The buffer must come from new[].
void deleteBuffer(unsigned char*& buffer)
{
    delete[] buffer;
    buffer = nullptr;
}

void listFiles(const CString& folder, CStringArray& files, const CString& pattern)
{
    // Matches are appended; entries already in files stay.
    std::vector<CString> found;
    findFiles(folder, pattern, found);
    for (const CString& f : found)
        files.Add(f);
}

template <class R>
unsigned char* wholeColourTopDown(R& r, GDALDataset* ds)
{
    // A dataset that fails the band check gives null; otherwise the window is the whole raster,
    // from (0, 0) to its full width and height.
    if (!datasetHasBands(ds, 3, "检查是否是彩图,或波段超过了3"))
        return nullptr;
    return colourBlocks(r, ds, 0, 0, ds->GetRasterXSize(), ds->GetRasterYSize(), false);
}

// Quarter turn of pData into pData2, when both buffers are there.
template <class R>
bool turnPyramid4(R& r, LOCAL_SIZE w, int bytesPerPixel, bool right)
{
    // pData is the source and stays as it is; pData2 receives the turned image and must already be
    // large enough. The result is true whether or not both buffers were there.
    if (r.pData && r.pData2)
        turn(r.pData2, r.pData, w.width, w.height, bytesPerPixel, right);
    return true;
}

template <class R>
BITMAPINFO* greyBitmapHeader(R& r, BITMAPINFO* header, unsigned char* data)
{
    // On failure data still belongs to the caller. On success it is deleted below, so the caller
    // must not use or free it again, and it must come from new[].
    if (!color2GrayBitmap(r, header, data, "图像内容为空，请检查！", "图像头文件为空，请检查！"))
        return nullptr;
    BITMAPINFO* info = r.GetBitmapInfo(header->bmiHeader.biWidth, header->bmiHeader.biHeight, 8);
    delete[] data;
    return info;
}

// Grey conversion of a 24-bit buffer of width x height, which it then frees.
template <class R>
void greyAndFree(R& r, int width, int height, unsigned char* data)
{
    if (!data) {
        AfxMessageBox("图像内容为空，请检查！", MB_OK);
        return;
    }
    // A local header carries the three values set here, width, height and bit depth; its other
    // fields stay zero.
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = 24;
    color2GrayBitmap(r, &info, data, "", "");
    // The buffer is freed whatever the conversion returned, so the caller gives it up by making
    // the call.
    delete[] data;
}

} // namespace

// ---------------------------------------------------------------- CImageRead

CImageRead::CImageRead() = default;
// The defaulted destructor does not call Close, so a caller has to close the reader before it goes
// out of scope.
CImageRead::~CImageRead() = default;

bool CImageRead::Open(const char* path, GDALAccess access)
{
    if (!openReader(*this, path, access))
        return false;
    delete[] pRasterBands;
    // At least one zeroed entry is allocated, so the array exists even for an image without bands.
    pRasterBands = new GDALRasterBand*[size_t(std::max(bandsCount, 1))]();
    // GDAL numbers bands from 1, the array from 0: band 1 is pRasterBands[0].
    for (int i = 0; i < bandsCount; ++i)
        pRasterBands[i] = pDataset->GetRasterBand(i + 1);
    // The first band decides the type and sample size for the whole image.
    dataType = bandsCount > 0 ? pRasterBands[0]->GetRasterDataType() : GDT_Unknown;
    pixelSize = int(GetPixelSize(dataType));
    return true;
}

GDALDataset* CImageRead::GetGDALDataset(CString path) { return getDataset(*this, path); }

void CImageRead::Close()
{
    closeReader(*this, true);
    imageXsize = imageYsize = bandsCount = 0;
}

void CImageRead::Close_New()
{
    // pData2 outlives this call, unlike in Close: the shared routine is told to keep both buffers,
    // and just pData is deleted afterwards.
    closeReader(*this, false);
    delete[] pData;
    pData = nullptr;
    imageXsize = imageYsize = bandsCount = 0;
}

void CImageRead::MydeletePdata2(unsigned char*& buffer) { deleteBuffer(buffer); }

void CImageRead::GetRasterBand(GDALDataset* ds) { getRasterBand(*this, ds); }
void CImageRead::SetBandBlock(int w, int h, int count) { setBandBlock(*this, w, h, count); }
bool CImageRead::GetBandBlockData(GDALDataset* ds, LOCAL_SIZE w) { return getBandBlockData(*this, ds, w); }
void CImageRead::BandBlockFree() { bandBlockFree(*this); }
bool CImageRead::GetImg(LOCAL_SIZE w) { return getImgPacked(*this, w); }
// Same packed read as GetImg; the two names do not differ in row layout.
bool CImageRead::GetImg_NoAlign(LOCAL_SIZE w) { return getImgPacked(*this, w); }

bool CImageRead::GetImg_NoAlign(LOCAL_SIZE source, LOCAL_SIZE buffer)
{
    if (!pDataset)
        return false;
    delete[] pData;
    // The allocation follows the buffer size, not the source window: 200 x 100 with 3 bands takes
    // 60000 bytes. The extra byte keeps it from being empty, and the trailing parentheses zero it.
    pData = new unsigned char[size_t(std::max(buffer.width, 0)) * size_t(std::max(bandsCount, 0)) *
                                  size_t(std::max(buffer.height, 0)) + 1]();
    readInterleaved(pDataset, source.xOffset, source.yOffset, source.width, source.height, buffer.width,
                    buffer.height, bandsCount, pData, (long long)(buffer.width) * bandsCount);
    return true;
}

bool CImageRead::GetImg1(LOCAL_SIZE w)
{
    if (!pDataset)
        return false;
    delete[] pData;
    const int packed = w.width * bandsCount;
    const int aligned = AlignedRow(packed);
    // The buffer is sized for aligned rows although the read below fills it packed, because
    // spreadRows then moves the rows apart in place. The read must therefore use the packed
    // stride.
    pData = new unsigned char[size_t(aligned) * size_t(std::max(w.height, 0)) + 1]();
    readInterleaved(pDataset, w.xOffset, w.yOffset, w.width, w.height, w.width, w.height, bandsCount, pData, packed);
    spreadRows(pData, w.height, packed, aligned);
    return true;
}

unsigned char* CImageRead::GetWholeColorImage(GDALDataset* ds) { return getWholeColorImage(*this, ds, nullptr); }
unsigned char* CImageRead::GetWholeColorImage(GDALDataset* ds, char* buffer)
{
    // The cast changes the pointer type alone; the bytes go into the caller's buffer through the
    // same routine as above.
    return getWholeColorImage(*this, ds, reinterpret_cast<unsigned char*>(buffer));
}

unsigned char* CImageRead::GetWholeColorImage_SC(GDALDataset* ds) { return wholeColourTopDown(*this, ds); }

unsigned char* CImageRead::GetPartColorImage(GDALDataset* ds, int x, int y, int w, int h)
{
    return getPartColorImage(*this, ds, x, y, w, h, true);
}

unsigned char* CImageRead::GetPartColorImage_SC(GDALDataset* ds, int x, int y, int w, int h)
{
    return getPartColorImage(*this, ds, x, y, w, h, false);
}

unsigned char* CImageRead::GetWholeGrayImage_SC(GDALDataset* ds) { return getWholeGrayImage(*this, ds); }
BITMAPINFO* CImageRead::GetBitmapInfo(int w, int h, int bits) { return getBitmapInfo(*this, w, h, bits); }

void CImageRead::GetMultiFilePahtName(CString folder, CStringArray& files, CString pattern)
{
    listFiles(folder, files, pattern);
}

std::vector<CString> CImageRead::GetAllFilePath(CString folder) { return allImageFiles(folder); }

std::vector<GDALDataset*> CImageRead::GetAllDatasets(std::vector<CString> paths)
{
    registerGdal();
    std::vector<GDALDataset*> out;
    for (const CString& p : paths) {
        // A path that fails to open is logged and left out, so the result can be shorter than
        // paths and its indexes need not match. Each returned dataset is a shared handle for the
        // caller to close.
        GDALDataset* ds = openQuiet(nativePath(p), GA_ReadOnly, true);
        if (ds)
            out.push_back(ds);
        else
            std::fprintf(stderr, "数据集打开失败-%d\n%s\n", CPLGetLastErrorNo(), CPLGetLastErrorMsg());
    }
    return out;
}

bool CImageRead::MirrorTB(LOCAL_SIZE w, unsigned char* b) { return mirrorTB(*this, w, b); }
bool CImageRead::MirrorLR(LOCAL_SIZE w, unsigned char* b) { return mirrorLR(*this, w, b); }
bool CImageRead::RotateRight(LOCAL_SIZE w, unsigned char* s) { return rotateRight(*this, w, s); }
bool CImageRead::RotateLeft(LOCAL_SIZE w, unsigned char* s) { return rotateLeft(*this, w, s); }
// The last parameter is ignored; the direction is fixed by the flag passed on, true here and false
// for _rotl8.
bool CImageRead::_rotr8(LOCAL_SIZE w, CString& m, int a, int) { return rot8(*this, w, m, a, true); }
bool CImageRead::_rotl8(LOCAL_SIZE w, CString& m, int a, int) { return rot8(*this, w, m, a, false); }

// The text and the last number are ignored, and a is passed on as the bytes per pixel. The image
// must already be in pData, with pData2 allocated.
bool CImageRead::RotateRight8_Pyramid4(LOCAL_SIZE w, CString&, int a, int) { return turnPyramid4(*this, w, a, true); }
bool CImageRead::RotateLeft8_Pyramid4(LOCAL_SIZE w, CString&, int a, int) { return turnPyramid4(*this, w, a, false); }

bool CImageRead::Color2Gray(LOCAL_SIZE w) { return color2GrayWindow(*this, w); }

bool CImageRead::Color2Gray(BITMAPINFO* header, unsigned char* data)
{
    return color2GrayBitmap(*this, header, data, "图像内容为空，请检查！！", "图像头文件为空，请检查！！");
}

BITMAPINFO* CImageRead::Color2Gray_SC(BITMAPINFO* header, unsigned char* data)
{
    return greyBitmapHeader(*this, header, data);
}

void CImageRead::Color2Gray_SC(int width, int height, unsigned char* data) { greyAndFree(*this, width, height, data); }

namespace {

// Grey conversion of a dataset window into pData (aligned rows of W).
template <class R>
bool greyIntoPData(R& r, GDALDataset* ds, LOCAL_SIZE w, bool single, bool invert)
{
    // The window is read before pData is deleted, so a failed read leaves the old image in place.
    if (!getBandBlockData(r, ds, w))
        return false;
    delete[] r.pData;
    // Grey takes one byte per pixel, so the stride comes from the width alone, without the band
    // count.
    const int a = AlignedRow(w.width);
    r.pData = new unsigned char[size_t(a) * size_t(std::max(w.height, 0)) + 1]();
    greyFromBlocks(r, w, single, invert, r.pData, a);
    bandBlockFree(r);
    return true;
}

// The matching reader takes one or three bands.
bool matchingGrey(CImageRead& r, GDALDataset* ds, LOCAL_SIZE w, bool invert)
{
    // A null dataset counts as zero bands and is refused with the same message.
    const int count = ds ? ds->GetRasterCount() : 0;
    if (count != 1 && count != 3) {
        AfxMessageBox("图像波段无法识别", MB_OK);
        return false;
    }
    return greyIntoPData(r, ds, w, count == 1, invert);
}

} // namespace

bool CImageRead::Color2Gray_new(GDALDataset* ds, LOCAL_SIZE w)
{
    // bandsCount is refreshed from the dataset before the band check, so it changes even when the
    // conversion is refused. Color2Gray_Invers leaves it alone.
    if (ds)
        bandsCount = ds->GetRasterCount();
    return matchingGrey(*this, ds, w, false);
}

bool CImageRead::Color2Gray_Invers(GDALDataset* ds, LOCAL_SIZE w) { return matchingGrey(*this, ds, w, true); }

bool CImageRead::Color2Gray_new1(GDALDataset* ds, LOCAL_SIZE w, int angle)
{
    const int count = ds ? ds->GetRasterCount() : 0;
    if (count != 1 && count != 3) {
        AfxMessageBox("影像波段数不可识别", MB_OK);
        return false;
    }
    // Angles of 90 and 270 write to pData2, others to pData. Nothing is allocated here: the chosen
    // buffer must already hold an aligned row of w.width bytes for each line of the window.
    unsigned char* target = (angle == 90 || angle == 270) ? pData2 : pData;
    if (!target || !getBandBlockData(*this, ds, w))
        return false;
    greyFromBlocks(*this, w, count == 1, false, target, AlignedRow(w.width));
    bandBlockFree(*this);
    return true;
}

void CImageRead::SaveTiffGDAL(CString path, LOCAL_SIZE w, unsigned char* data, int W, int H, int bands)
{
    // Rows are packed, the file is opened unshared, and the result is dropped, so a failure shows
    // just in the message boxes.
    saveWindowGdal(path, w, data, W, H, bands, false, false, false);
}

void CImageRead::SaveTiffGDAL_new(CString path, LOCAL_SIZE w, unsigned char* data, int W, int H, int bands)
{
    if (W < w.xOffset + w.width || H < w.yOffset + w.height) {
        AfxMessageBox("所写的范围超出了图像的大小", MB_OK);
        return;
    }
    registerGdal();
    const std::string p = nativePath(path);
    const long long line = (long long)(w.width) * bands;
    // Starts at false because DriverOfExtension leaves it alone for a path without a dot.
    bool creates = false;
    const std::string name = DriverOfExtension(p, &creates);
    GDALDriver* driver = name.empty() ? nullptr : GetGDALDriverManager()->GetDriverByName(name.c_str());
    // Copy-only formats are never opened for update (see SaveBlockGDAL).
    if (GDALDataset* ds = (driver && !creates) ? nullptr : openQuiet(p, GA_Update, false)) {
        writeWindow(ds, w, data, std::min(bands, ds->GetRasterCount()), line);
        GDALClose(ds);
        return;
    }
    if (!driver) {
        AfxMessageBox("driver error", MB_OK);
        return;
    }
    if (creates) {
        // The new file has the full W x H size, not the window's, so later windows can be written
        // into it through the update branch above.
        GDALDataset* ds = driver->Create(p.c_str(), W, H, bands, GDT_Byte, nullptr);
        if (!ds) {
            AfxMessageBox("保存图像" + path + "dataset error", MB_OK);
            return;
        }
        writeWindow(ds, w, data, bands, line);
        GDALClose(ds);
        return;
    }
    // These formats are copied whole: windows written before are kept.
    const BlockRect block{w.xOffset, w.yOffset, w.width, w.height};
    // Two outcomes have a message of their own; the others end without one.
    switch (SaveBlockByCopy(driver, p, block, data, W, H, bands)) {
    case CopySave::NoMemDriver:
        AfxMessageBox("driver error", MB_OK);
        break;
    case CopySave::NoMemDataset:
        AfxMessageBox("保存图像" + path + "dataset error", MB_OK);
        break;
    default:
        break;
    }
}

// --------------------------------------------------------- CImageReadPyramid

CImageReadPyramid::CImageReadPyramid() = default;
CImageReadPyramid::~CImageReadPyramid() = default;

// Unlike CImageRead::Open, this does not fill the band array or set a sample type.
bool CImageReadPyramid::Open(const char* path, GDALAccess access) { return openReader(*this, path, access); }

GDALDataset* CImageReadPyramid::GetGDALDataset(CString path) { return getDataset(*this, path); }

void CImageReadPyramid::Close()
{
    // pData3 exists just in this class, so it is freed here and not in the shared routine.
    closeReader(*this, true);
    delete[] pData3;
    pData3 = nullptr;
    imageXsize = imageYsize = bandsCount = 0;
}

// Both buffers and the size fields survive, so pixels already read stay usable after the file is
// closed.
void CImageReadPyramid::Close_New() { closeReader(*this, false); }

void CImageReadPyramid::MydeletePdata2(unsigned char*& buffer) { deleteBuffer(buffer); }

void CImageReadPyramid::GetRasterBand(GDALDataset* ds) { getRasterBand(*this, ds); }
void CImageReadPyramid::SetBandBlock(int w, int h, int count) { setBandBlock(*this, w, h, count); }
bool CImageReadPyramid::GetBandBlockData(GDALDataset* ds, LOCAL_SIZE w) { return getBandBlockData(*this, ds, w); }
void CImageReadPyramid::BandBlockFree() { bandBlockFree(*this); }
bool CImageReadPyramid::GetImg(LOCAL_SIZE w) { return getImgPacked(*this, w); }

bool CImageReadPyramid::GetImg1(LOCAL_SIZE w, int angle)
{
    if (!pDataset)
        return false;
    // The sign of the angle is dropped: -90 and 90 both write to pData2. So does 180, while other
    // angles use pData.
    const int a = std::abs(angle);
    const bool second = a == 90 || a == 180 || a == 270;
    unsigned char* target = second ? pData2 : pData;
    const long long capacity = second ? data2Capacity : dataCapacity;
    const long long needed = (long long)(AlignedRow(w.width * bandsCount)) * std::max(w.height, 0);
    // The buffers are allocated beforehand and not resized here. A capacity of 0 turns the size
    // check off, and the caller must then make sure that the window fits.
    if (!target || (capacity > 0 && needed > capacity))
        return false;
    readInterleaved(pDataset, w.xOffset, w.yOffset, w.width, w.height, w.width, w.height, bandsCount, target,
                    AlignedRow(w.width * bandsCount));
    return true;
}

unsigned char* CImageReadPyramid::GetWholeColorImage(GDALDataset* ds) { return getWholeColorImage(*this, ds, nullptr); }
unsigned char* CImageReadPyramid::GetWholeColorImage(GDALDataset* ds, char* buffer)
{
    return getWholeColorImage(*this, ds, reinterpret_cast<unsigned char*>(buffer));
}

unsigned char* CImageReadPyramid::GetWholeColorImage_SC(GDALDataset* ds) { return wholeColourTopDown(*this, ds); }

unsigned char* CImageReadPyramid::GetPartColorImage(GDALDataset* ds, int x, int y, int w, int h)
{
    return getPartColorImage(*this, ds, x, y, w, h, true);
}

unsigned char* CImageReadPyramid::GetPartColorImage_SC(GDALDataset* ds, int x, int y, int w, int h)
{
    return getPartColorImage(*this, ds, x, y, w, h, false);
}

unsigned char* CImageReadPyramid::GetWholeGrayImage_SC(GDALDataset* ds) { return getWholeGrayImage(*this, ds); }
BITMAPINFO* CImageReadPyramid::GetBitmapInfo(int w, int h, int bits) { return getBitmapInfo(*this, w, h, bits); }

void CImageReadPyramid::GetMultiFilePahtName(CString folder, CStringArray& files, CString pattern)
{
    listFiles(folder, files, pattern);
}

std::vector<CString> CImageReadPyramid::GetAllFilePath(CString folder) { return allImageFiles(folder); }

std::vector<GDALDataset*> CImageReadPyramid::GetAllDatasets(std::vector<CString>& paths)
{
    registerGdal();
    std::vector<GDALDataset*> out;
    for (const CString& p : paths)
        out.push_back(openQuiet(nativePath(p), GA_ReadOnly, true));
    return out;
}

bool CImageReadPyramid::MirrorTB(LOCAL_SIZE w, unsigned char* b) { return mirrorTB(*this, w, b); }
bool CImageReadPyramid::MirrorLR(LOCAL_SIZE w, unsigned char* b) { return mirrorLR(*this, w, b); }
bool CImageReadPyramid::RotateRight(LOCAL_SIZE w, unsigned char* s) { return rotateRight(*this, w, s); }
bool CImageReadPyramid::RotateLeft(LOCAL_SIZE w, unsigned char* s) { return rotateLeft(*this, w, s); }
bool CImageReadPyramid::_rotr8(LOCAL_SIZE w, CString& m, int a, int) { return rot8(*this, w, m, a, true); }
bool CImageReadPyramid::_rotl8(LOCAL_SIZE w, CString& m, int a, int) { return rot8(*this, w, m, a, false); }

bool CImageReadPyramid::RotateRight8_Pyramid4(LOCAL_SIZE w, CString&, int a, int) { return turnPyramid4(*this, w, a, true); }
bool CImageReadPyramid::RotateLeft8_Pyramid4(LOCAL_SIZE w, CString&, int a, int) { return turnPyramid4(*this, w, a, false); }

bool CImageReadPyramid::Color2Gray(LOCAL_SIZE w) { return color2GrayWindow(*this, w); }

bool CImageReadPyramid::Color2Gray(BITMAPINFO* header, unsigned char* data)
{
    return color2GrayBitmap(*this, header, data, "图像内容为空，请检查！！", "图像头文件为空，请检查！！");
}

BITMAPINFO* CImageReadPyramid::Color2Gray_SC(BITMAPINFO* header, unsigned char* data)
{
    return greyBitmapHeader(*this, header, data);
}

void CImageReadPyramid::Color2Gray_SC(int width, int height, unsigned char* data) { greyAndFree(*this, width, height, data); }

namespace {

// The preparation reader needs three bands for grey conversion.
bool pyramidGreyCheck(GDALDataset* ds, const char* oneBandText)
{
    // Null, zero and two bands share the second message; one band has its own text, given by the
    // caller. Four or more bands pass.
    const int count = ds ? ds->GetRasterCount() : 0;
    if (count == 1) {
        AfxMessageBox(oneBandText, MB_OK);
        return false;
    }
    if (count < 3) {
        AfxMessageBox("图像波段无法识别", MB_OK);
        return false;
    }
    return true;
}

} // namespace

bool CImageReadPyramid::Color2Gray_new(GDALDataset* ds, LOCAL_SIZE w)
{
    if (ds)
        bandsCount = ds->GetRasterCount();
    // The check comes first, so a refused dataset leaves pData untouched.
    return pyramidGreyCheck(ds, "原图只有一个波段，无法变灰度图") && greyIntoPData(*this, ds, w, false, false);
}

bool CImageReadPyramid::Color2Gray_Invers(GDALDataset* ds, LOCAL_SIZE w)
{
    return pyramidGreyCheck(ds, "原图只有一个波段，无法变灰度图") && greyIntoPData(*this, ds, w, false, true);
}

bool CImageReadPyramid::Color2Gray_new1(GDALDataset* ds, LOCAL_SIZE w, int angle)
{
    if (!pyramidGreyCheck(ds, "原图只有一个波段，无法变灰度图?"))
        return false;
    const int a = std::abs(angle);
    // As in GetImg1, 90, 180 and 270 of either sign go to pData2. The buffer must exist already,
    // and a missing one ends the call before the bands are read.
    unsigned char* target = (a == 90 || a == 180 || a == 270) ? pData2 : pData;
    const int line = AlignedRow(w.width * bandsCount);
    if (!target || !getBandBlockData(*this, ds, w))
        return false;
    greyFromBlocks(*this, w, false, false, target, line);
    bandBlockFree(*this);
    return true;
}

bool CImageReadPyramid::SaveTiffGDAL(CString path, LOCAL_SIZE w, unsigned char* data, int W, int H, int bands)
{
    // In contrast to CImageRead, data must have aligned rows, the file is opened shared, messages
    // name the path, and the caller gets the result.
    return saveWindowGdal(path, w, data, W, H, bands, true, true, true);
}
