// Operations shared by the two image readers, written once over the reader
// type: both classes have the same fields under the same names.
#pragma once

#include "fastpair/ImageRead.h"

#include "compat/files.h"
#include "compat/messagebox.h"
#include "compat/textcodec.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cstring>

namespace fastpair {

using fastpair::AlignedRow;

// GDAL can open a dataset once its format drivers are registered, so this has to run before the
// first open.
inline void registerGdal() { GDALAllRegister(); }

inline std::string nativePath(const CString& p) { return compat::NativePath(p.str()); }

// Works from bandBlockCount, so that count has to match the table. The blocks come from CPLMalloc
// and go back through VSIFree, while the table of pointers comes from new[]. Both fields are
// reset, so a second call does nothing.
template <class R>
void freeBlocks(R& r)
{
    if (r.pBandBlocks) {
        for (int i = 0; i < r.bandBlockCount; ++i)
            VSIFree(r.pBandBlocks[i]);
        delete[] r.pBandBlocks;
    }
    r.pBandBlocks = nullptr;
    r.bandBlockCount = 0;
}

// Deletes the table of band pointers but not the bands, which belong to their dataset.
template <class R>
void bandBlockFree(R& r)
{
    delete[] r.pRasterBands;
    r.pRasterBands = nullptr;
    freeBlocks(r);
}

// Fills the table back to front: with three bands, entries 0, 1, 2 hold bands 3, 2, 1. The other
// readers rely on this order when they treat block 0 as the first byte of a pixel. A null dataset
// leaves the old table and bandsCount as they were.
template <class R>
void getRasterBand(R& r, GDALDataset* ds)
{
    if (!ds) {
        AfxMessageBox("数据集为空！！", MB_OK);
        return;
    }
    delete[] r.pRasterBands;
    r.bandsCount = ds->GetRasterCount();
    // At least one entry is allocated and all start as null, so getBandBlockData can look at entry
    // 0 even for a dataset without bands.
    r.pRasterBands = new GDALRasterBand*[size_t(std::max(r.bandsCount, 1))]();
    for (int i = 0; i < r.bandsCount; ++i) {
        // GDAL numbers bands from 1, so i = 0 asks for band bandsCount and the last i asks for
        // band 1.
        r.pRasterBands[i] = ds->GetRasterBand(r.bandsCount - i);
        if (!r.pRasterBands[i]) {
            CString msg;
            msg.Format("创建第%d波段数据集失败", i + 1);
            AfxMessageBox(msg, MB_OK | MB_ICONWARNING);
            return;
        }
    }
}

// Replaces the earlier blocks with `count` new ones of width * height bytes. The factors are
// widened before multiplying so a large window does not overflow int, and the extra byte keeps an
// empty window from asking CPLMalloc for zero bytes, which would give null.
template <class R>
void setBandBlock(R& r, int width, int height, int count)
{
    freeBlocks(r);
    r.pBandBlocks = new unsigned char*[size_t(std::max(count, 1))]();
    r.bandBlockCount = std::max(count, 0);
    for (int i = 0; i < count; ++i)
        r.pBandBlocks[i] = static_cast<unsigned char*>(CPLMalloc(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) + 1));
}

// Reads one band window into its block; samples are converted to 8 bits.
inline void readBandBlock(GDALRasterBand* band, int x, int y, int w, int h, unsigned char* block)
{
    // A failed read blanks the block to 0, so the callers go on with black samples instead of
    // uninitialised memory.
    if (band && w > 0 && h > 0 && band->RasterIO(GF_Read, x, y, w, h, block, w, h, GDT_Byte, 0, 0, nullptr) != CE_None)
        std::memset(block, 0, size_t(w) * size_t(h));
}

// Loads each band of the window into its own packed block, w.width bytes a row. The blocks stay in
// the reader for the caller to use and then free with bandBlockFree or freeBlocks.
template <class R>
bool getBandBlockData(R& r, GDALDataset* ds, LOCAL_SIZE w)
{
    // The far edge may touch the raster's edge: in a raster 100 wide, offset 60 with width 40
    // passes and width 41 is refused. A refusal comes before any field is changed.
    if (!ds || w.width < 0 || w.height < 0 || w.xOffset + w.width > ds->GetRasterXSize() ||
        w.yOffset + w.height > ds->GetRasterYSize())
        return false;
    // A table built for another dataset would name bands that this one
    // lacks: it is built anew.
    if (r.pRasterBands && (!r.pRasterBands[0] || r.pRasterBands[0]->GetDataset() != ds)) {
        delete[] r.pRasterBands;
        r.pRasterBands = nullptr;
    }
    if (!r.pRasterBands)
        getRasterBand(r, ds);
    if (!r.pRasterBands)
        return false;
    // One block per band of the dataset, whatever bandsCount said before.
    r.bandsCount = ds->GetRasterCount();
    setBandBlock(r, w.width, w.height, r.bandsCount);
    // Block i follows table entry i, so for three bands block 0 holds band 3 and block 2 holds
    // band 1.
    for (int i = 0; i < r.bandsCount; ++i)
        readBandBlock(r.pRasterBands[i], w.xOffset, w.yOffset, w.width, w.height, r.pBandBlocks[i]);
    return true;
}

// Reads all bands of a window as Byte, pixel-interleaved, `line` bytes a row.
inline bool readInterleaved(GDALDataset* ds, int x, int y, int w, int h, int bufW, int bufH, int bands,
                            unsigned char* out, long long line)
{
    // A request with nothing to fill counts as success and leaves `out` untouched.
    if (!ds || bands <= 0 || bufW <= 0 || bufH <= 0)
        return true;
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    // When the buffer size differs from the window, source pixels are averaged instead of picked
    // by GDAL's default, nearest neighbour. A 200 x 100 window read into 100 x 50 averages 2 x 2
    // pixels.
    if (bufW != w || bufH != h)
        extra.eResampleAlg = GRIORA_Average;
    return ds->RasterIO(GF_Read, x, y, w, h, out, bufW, bufH, GDT_Byte, bands, nullptr, bands, GSpacing(line), 1,
                        &extra) == CE_None;
}

// Leaves the window in pData with no padding between rows, in the dataset's band order. The
// earlier pData is deleted, so it has to be the reader's own new[] memory.
template <class R>
bool getImgPacked(R& r, LOCAL_SIZE w)
{
    if (!r.pDataset)
        return false;
    delete[] r.pData;
    r.pData = new unsigned char[size_t(std::max(w.width, 0)) * size_t(std::max(r.bandsCount, 0)) *
                                    size_t(std::max(w.height, 0)) + 1]();
    readInterleaved(r.pDataset, w.xOffset, w.yOffset, w.width, w.height, w.width, w.height, r.bandsCount, r.pData,
                    (long long)(w.width) * r.bandsCount);
    return true;
}

// Spreads packed rows of `packed` bytes to `aligned` bytes in place, from the
// end so nothing is overwritten before it moves.
inline void spreadRows(unsigned char* data, int rows, int packed, int aligned)
{
    // With 3 rows, packed 5 and aligned 8, row 2 moves from byte 10 to 16, then row 1 from 5 to 8.
    // One row's old and new places can overlap (5 to 9 and 8 to 12), hence memmove. The padding
    // bytes are not cleared.
    for (int i = rows - 1; i >= 0; --i)
        std::memmove(data + size_t(i) * aligned, data + size_t(i) * packed, size_t(packed));
}

// The reads below refuse a missing dataset, and one without exactly `bands`
// bands with `wrongBands` as the complaint.
inline bool datasetHasBands(GDALDataset* ds, int bands, const char* wrongBands)
{
    if (!ds) {
        AfxMessageBox("数据集为空！！", MB_OK);
        return false;
    }
    if (ds->GetRasterCount() != bands) {
        AfxMessageBox(wrongBands, MB_OK);
        return false;
    }
    return true;
}

// Produces the whole image bottom row first with the bands reversed within each pixel, the layout
// of a Windows 24-bit bitmap. It reads packed rows, spreads them to aligned length, then flips and
// reverses in place, so no second buffer is needed.
template <class R>
unsigned char* getWholeColorImage(R& r, GDALDataset* ds, unsigned char* buffer)
{
    if (!datasetHasBands(ds, 3, "检查是否是彩图,或波段超过了3"))
        return nullptr;
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    const int a = AlignedRow(3 * w);
    // A caller's buffer must hold a * h bytes, not just 3 * w * h, because the rows are spread
    // inside it. It then also becomes pData, which therefore may be memory the reader does not
    // own.
    r.pData = buffer ? buffer : new unsigned char[size_t(a) * size_t(h) + 1]();
    readInterleaved(ds, 0, 0, w, h, w, h, 3, r.pData, 3LL * w);
    spreadRows(r.pData, h, 3 * w, a);
    unsigned char* d = r.pData;
    // One swap does both jobs: row i trades places with row h - 1 - i while byte k goes to byte 2
    // - k. With h = 4, rows 0 and 3 change places, then rows 1 and 2.
    for (int i = 0; i < h / 2; ++i)
        for (int j = 0; j < w; ++j)
            for (int k = 0; k < 3; ++k)
                std::swap(d[size_t(i) * a + 3 * j + k], d[size_t(h - 1 - i) * a + 3 * j + 2 - k]);
    // With h = 5 the loop above handles rows 0 and 1 and their partners; row 2 has no partner and
    // needs just its outer bytes exchanged.
    if (h % 2 == 1) {
        const size_t mid = size_t(h / 2) * a;
        for (int j = 0; j < w; ++j)
            std::swap(d[mid + 3 * j], d[mid + 3 * j + 2]);
    }
    return r.pData;
}

// Drops the working storage after a read has copied its samples to pData; bandsCount and pData
// stay set.
template <class R>
void freeBlocksAndTables(R& r, int)
{
    freeBlocks(r);
    delete[] r.pRasterBands;
    r.pRasterBands = nullptr;
}

// Colour read through the band blocks: bands 3, 2, 1 into each pixel.
template <class R>
unsigned char* colourBlocks(R& r, GDALDataset* ds, int x, int y, int w, int h, bool bottomUp)
{
    getRasterBand(r, ds);
    if (!r.pRasterBands || r.bandsCount != 3)
        return nullptr;
    // This is the order getRasterBand gives for three bands. The copy below depends on it: entry k
    // becomes byte k of each pixel.
    r.pRasterBands[0] = ds->GetRasterBand(3);
    r.pRasterBands[1] = ds->GetRasterBand(2);
    r.pRasterBands[2] = ds->GetRasterBand(1);
    setBandBlock(r, w, h, 3);
    const int a = AlignedRow(3 * w);
    r.pData = new unsigned char[size_t(a) * size_t(h) + 1]();
    for (int k = 0; k < 3; ++k)
        readBandBlock(r.pRasterBands[k], x, y, w, h, r.pBandBlocks[k]);
    for (int i = 0; i < h; ++i) {
        // Bottom-up output sends window row 0 to the last row; with h = 4, rows 0, 1, 2, 3 go to
        // 3, 2, 1, 0.
        const int out = bottomUp ? h - 1 - i : i;
        for (int j = 0; j < w; ++j)
            for (int k = 0; k < 3; ++k)
                r.pData[size_t(out) * a + 3 * j + k] = r.pBandBlocks[k][size_t(i) * w + j];
    }
    freeBlocksAndTables(r, 3);
    return r.pData;
}

template <class R>
unsigned char* getPartColorImage(R& r, GDALDataset* ds, int x, int y, int w, int h, bool bottomUp)
{
    if (!datasetHasBands(ds, 3, "检查是否是彩色图像或波段超过了3！！"))
        return nullptr;
    // The window is checked before colourBlocks changes the reader. It may end exactly at the
    // image's edge.
    if (x < 0 || y < 0 || w < 0 || h < 0 || ds->GetRasterXSize() < x + w || ds->GetRasterYSize() < y + h) {
        AfxMessageBox("所读取的范围超出了图像，不能读", MB_OK);
        return nullptr;
    }
    colourBlocks(r, ds, x, y, w, h, bottomUp);
    return nullptr;
}

// Keeps the rows top to bottom, unlike getWholeColorImage. The band is read packed and each row
// copied to its aligned place; the padding stays 0 from the allocation.
template <class R>
unsigned char* getWholeGrayImage(R& r, GDALDataset* ds)
{
    if (!datasetHasBands(ds, 1, "该图不是灰度图，不能读取！！"))
        return nullptr;
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    getRasterBand(r, ds);
    setBandBlock(r, w, h, 1);
    readBandBlock(r.pRasterBands[0], 0, 0, w, h, r.pBandBlocks[0]);
    const int a = AlignedRow(w);
    r.pData = new unsigned char[size_t(a) * size_t(h) + 1]();
    for (int i = 0; i < h; ++i)
        std::memcpy(r.pData + size_t(i) * a, r.pBandBlocks[0] + size_t(i) * w, size_t(w));
    freeBlocksAndTables(r, 1);
    return r.pData;
}

// The caller owns the result and has to release it with delete[], since it is allocated as an
// array of BITMAPINFO to make room for the palette.
template <class R>
BITMAPINFO* getBitmapInfo(R& r, int width, int height, int bitCount)
{
    // A grey ramp for the palette depths (up to 8 bits); none above.
    int entries = 0;
    // paletteBits 0 stands for the full 256 entries; a value of 4 gives 16.
    if (bitCount <= 8)
        entries = r.paletteBits == 0 ? 256 : (1 << r.paletteBits);
    const size_t bytes = sizeof(BITMAPINFOHEADER) + size_t(std::max(entries, 1)) * sizeof(RGBQUAD);
    // Rounds up to whole structures. For 256 entries, 40 + 256 * 4 = 1064 bytes need (1064 + 43) /
    // 44 = 25 structures of 44 bytes, 1100 in all.
    const size_t count = (bytes + sizeof(BITMAPINFO) - 1) / sizeof(BITMAPINFO);
    BITMAPINFO* info = new BITMAPINFO[count]();
    BITMAPINFOHEADER& h = info->bmiHeader;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bitCount);
    h.biCompression = BI_RGB;
    // Bitmap rows fill whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes a row.
    h.biSizeImage = uint32_t(((width * bitCount + 31) / 32) * 4 * height);
    RGBQUAD* colours = info->bmiColors;
    for (int i = 0; i < entries; ++i)
        colours[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return info;
}

// Appends to `out` without clearing it, which lets allImageFiles gather several patterns in one
// list.
inline void findFiles(const CString& folder, const CString& pattern, std::vector<CString>& out)
{
    CString f = folder;
    if (f.IsEmpty() || (f.Right(1) != "\\" && f.Right(1) != "/"))
        f += "/";
    CFileFind ff;
    bool more = ff.FindFile(f + pattern);
    while (more) {
        // CFileFind makes a file current through FindNextFile, so it comes before the file is
        // examined. Its result tells whether another follows; the last file is still handled after
        // it returns false.
        more = ff.FindNextFile();
        if (!ff.IsDirectory() && !ff.IsDots())
            out.push_back(ff.GetFilePath());
    }
}

inline std::vector<CString> allImageFiles(const CString& folder)
{
    if (folder.IsEmpty())
        AfxMessageBox("传进来的路径为空", MB_OK);
    std::vector<CString> out;
    // The result is grouped by pattern, tif before jpg before bmp, not sorted as a whole.
    for (const char* p : {"*.tif", "*.jpg", "*.bmp"})
        findFiles(folder, p, out);
    return out;
}

// Swaps rows in place, pixel bytes without padding. With height 5, rows 0 and 4 and rows 1 and 3
// trade places and row 2 stays. The buffer must have aligned rows and the reader's bandsCount
// bytes a pixel.
template <class R>
bool mirrorTB(R& r, LOCAL_SIZE w, unsigned char* buf)
{
    if (!buf)
        return false;
    const int n = w.width * r.bandsCount;
    const int a = AlignedRow(n);
    for (int i = 0; i < w.height / 2; ++i)
        std::swap_ranges(buf + size_t(i) * a, buf + size_t(i) * a + n, buf + size_t(w.height - 1 - i) * a);
    return true;
}

// Reverses whole pixels and keeps the byte order inside each. At width 5 with 3 bands, bytes 0 to
// 2 of a row trade with bytes 12 to 14.
template <class R>
bool mirrorLR(R& r, LOCAL_SIZE w, unsigned char* buf)
{
    if (!buf)
        return false;
    const int nb = r.bandsCount;
    const int a = AlignedRow(w.width * nb);
    for (int i = 0; i < w.height; ++i)
        for (int j = 0; j < w.width / 2; ++j)
            for (int k = 0; k < nb; ++k)
                std::swap(buf[size_t(i) * a + j * nb + k], buf[size_t(i) * a + (w.width - 1 - j) * nb + k]);
    return true;
}

// Takes over `src`, which must come from new[], and leaves the turned image in pData. Width and
// height change places in the result, but `w` is a copy, so the caller has to swap its own sizes.
template <class R>
bool rotateRight(R& r, LOCAL_SIZE w, unsigned char* src)
{
    if (!src)
        return false;
    const int n = r.bandsCount, W = w.width, H = w.height;
    const int L = AlignedRow(W * n), L2 = AlignedRow(H * n);
    unsigned char* out = new unsigned char[size_t(L2) * size_t(W) + 1]();
    // Source row i becomes column H - 1 - i. For W = 3, H = 2 the top-left pixel goes to row 0,
    // column 1, the top-right corner of the turned image.
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j)
            for (int k = 0; k < n; ++k)
                out[size_t(j) * L2 + (H - 1 - i) * n + k] = src[size_t(i) * L + j * n + k];
    // Only the source is released: an earlier pData may belong to a caller.
    delete[] src;
    r.pData = out;
    return true;
}

// Handles one byte a pixel and sets bandsCount to match, even when `src` is null. As in
// rotateRight, `src` is deleted and pData takes the result.
template <class R>
bool rotateLeft(R& r, LOCAL_SIZE w, unsigned char* src)
{
    r.bandsCount = 1;
    if (!src)
        return false;
    const int W = w.width, H = w.height;
    const int L = AlignedRow(W), L2 = AlignedRow(H);
    unsigned char* out = new unsigned char[size_t(L2) * size_t(W) + 1]();
    // Source column j becomes row W - 1 - j. For W = 3 the top-left pixel goes to row 2, column 0,
    // the bottom-left corner.
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j)
            out[size_t(W - 1 - j) * L2 + i] = src[size_t(i) * L + j];
    // Only the source is released: an earlier pData may belong to a caller.
    delete[] src;
    r.pData = out;
    return true;
}

// Quarter turns of `from` into `to`: clockwise (right) or counter-clockwise.
inline void turn(const unsigned char* from, unsigned char* to, int W, int H, int a, bool right)
{
    const int L = AlignedRow(W * a), L2 = AlignedRow(H * a);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j)
            for (int k = 0; k < a; ++k) {
                // For W = 3, H = 2, the first output pixel comes from the bottom-left one (row 1,
                // column 0) when turning right, and from the top-right one (row 0, column 2) when
                // turning left.
                if (right)
                    to[size_t(j) * L2 + i * a + k] = from[size_t(H - 1 - i) * L + j * a + k];
                else
                    to[size_t(j) * L2 + i * a + k] = from[size_t(i) * L + (W - 1 - j) * a + k];
            }
}

// Turns pData itself, with `a` bytes a pixel and aligned rows, so pData must be the reader's own
// new[] memory. `message` is written on failure and left alone on success.
template <class R>
bool rot8(R& r, LOCAL_SIZE w, CString& message, int a, bool right)
{
    if (!r.pData || a <= 0) {
        message = "内存不足！";
        AfxMessageBox(right ? "旋转图像过程内存不足，退出！" : "旋转图像内存不足，退出！", MB_OK);
        return false;
    }
    const int L2 = AlignedRow(w.height * a);
    unsigned char* out = new unsigned char[size_t(L2) * size_t(w.width) + 1]();
    turn(r.pData, out, w.width, w.height, a, right);
    delete[] r.pData;
    r.pData = out;
    return true;
}

// Fixed-point weights: 38 + 75 + 15 = 128, so shifting by 7 divides by their sum and 255, 255, 255
// stays 255. The samples 200, 100, 50 give 15850 >> 7 = 123.
inline unsigned char greyInt(int s0, int s1, int s2) { return (unsigned char)((38 * s0 + 75 * s1 + 15 * s2) >> 7); }
// The heavy outer weight is on the last sample here but on the first in greyInt, so the two are
// not interchangeable: 200, 100, 50 give 96 here.
inline unsigned char greyFloat(int s0, int s1, int s2) { return (unsigned char)(int)(0.114 * s0 + 0.587 * s1 + 0.299 * s2); }

// Replaces pData with a packed grey window. For three bands the blocks hold bands 3, 2, 1, so the
// weight 0.299 falls on band 1.
template <class R>
bool color2GrayWindow(R& r, LOCAL_SIZE w)
{
    if (r.bandsCount == 1) {
        AfxMessageBox("原图只有一个波段，无法变灰度图", MB_OK);
        return false;
    }
    if (r.pDataset && r.pDataset->GetRasterCount() < 3) {
        AfxMessageBox("图像波段无法识别", MB_OK);
        return false;
    }
    // Also refuses a missing dataset, which the check above lets through. The old pData is deleted
    // after this succeeds, so a failed read keeps it.
    if (!getBandBlockData(r, r.pDataset, w))
        return false;
    delete[] r.pData;
    r.pData = new unsigned char[size_t(w.width) * size_t(w.height) + 1]();
    for (int i = 0; i < w.height; ++i)
        for (int j = 0; j < w.width; ++j) {
            const size_t p = size_t(i) * w.width + j;
            r.pData[p] = greyFloat(r.pBandBlocks[0][p], r.pBandBlocks[1][p], r.pBandBlocks[2][p]);
        }
    bandBlockFree(r);
    return true;
}

// Writes to pGrayData and leaves pData alone. If both pointers are null, the complaint is about
// the data.
template <class R>
bool color2GrayBitmap(R& r, BITMAPINFO* header, unsigned char* data, const char* emptyData, const char* emptyHeader)
{
    if (header && header->bmiHeader.biBitCount != 24) {
        AfxMessageBox("该图不是24位彩图，不能转换！", MB_OK);
        return false;
    }
    if (!data) {
        AfxMessageBox(emptyData, MB_OK);
        return false;
    }
    if (!header) {
        AfxMessageBox(emptyHeader, MB_OK);
        return false;
    }
    // A bitmap height is negative when its rows run top-down; the absolute value is the number of
    // rows, and their order is kept.
    const int W = header->bmiHeader.biWidth, H = std::abs(header->bmiHeader.biHeight);
    const int a3 = AlignedRow(3 * W), a1 = AlignedRow(W);
    r.pGrayData = new unsigned char[size_t(a1) * size_t(H) + 1]();
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const size_t p = size_t(i) * a3 + 3 * j;
            r.pGrayData[size_t(i) * a1 + j] = greyFloat(data[p], data[p + 1], data[p + 2]);
        }
    return true;
}

// Grey conversion of a dataset window through the band blocks into `target`
// (rows `line` bytes apart); `invert` turns the window by 180 degrees.
template <class R>
void greyFromBlocks(R& r, LOCAL_SIZE w, bool single, bool invert, unsigned char* target, int line)
{
    for (int i = 0; i < w.height; ++i)
        for (int j = 0; j < w.width; ++j) {
            const size_t p = size_t(i) * w.width + j;
            const unsigned char v = single ? r.pBandBlocks[0][p]
                                           : greyInt(r.pBandBlocks[0][p], r.pBandBlocks[1][p], r.pBandBlocks[2][p]);
            const int oi = invert ? w.height - 1 - i : i;
            const int oj = invert ? w.width - 1 - j : j;
            target[size_t(oi) * line + oj] = v;
        }
}

// Writes a window of 8-bit interleaved rows into `ds` (all bands in order).
inline bool writeWindow(GDALDataset* ds, LOCAL_SIZE w, unsigned char* data, int bands, long long line)
{
    // The layout is that of readInterleaved. Window and buffer have the same size, so nothing is
    // resampled. `ds` must be a valid dataset open for writing.
    return ds->RasterIO(GF_Write, w.xOffset, w.yOffset, w.width, w.height, data, w.width, w.height, GDT_Byte,
                        bands, nullptr, bands, GSpacing(line), 1, nullptr) == CE_None;
}

} // namespace fastpair
