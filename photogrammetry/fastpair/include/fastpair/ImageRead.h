// Image readers of the strip matcher: CImageRead (matching) and
// CImageReadPyramid (photo preparation). Both wrap a GDAL dataset and read
// windows into 8-bit, pixel-interleaved buffers that callers use directly.
// Buffers are new[] arrays; rows are "aligned" when padded to 4 bytes.
#pragma once

#include "fastpair/Records.h"

#include "compat/bitmap.h"
#include "compat/cstring.h"

#include <gdal.h>

#include <mutex>
#include <vector>

// Gives the strip matcher two GDAL-backed readers that read, mirror, turn, grey and save image
// windows, one for matching and one for photo preparation. The classes share a base but do not
// derive from each other, so same-named methods are separate functions and a change to one does
// not reach the other. The open dataset, image size, band pointers and pixel buffers are public
// fields, so calls are linked through state as well as arguments. The pyramid reader adds buffer
// capacities, 8-bit conversion, and reduced or turned copies of whole images that take their
// buffers from a run record.
class GDALDataset;
// Only pointers to these two GDAL classes appear here, so forward declarations are enough and
// gdal.h supplies just the access and data type enums. Code that calls methods on them must
// include gdal_priv.h itself.
class GDALRasterBand;

namespace fastpair {
// ((bytes * 8 + 31) / 32) * 4: the padded length of a row of `bytes`.
inline int AlignedRow(int bytes) { return ((bytes * 8 + 31) / 32) * 4; }
// Bytes of one sample component of a GDAL data type (0 for unknown ones).
FASTPAIR_EXPORT unsigned int SampleBytes(GDALDataType type);
} // namespace fastpair

class FASTPAIR_EXPORT CImageRead : public CFreeListBase
{
public:
    CImageRead();
    // Copying is memberwise, so a copy holds the same dataset, band and buffer pointers as its
    // source. Release them through one of the two objects only, because the other's pointers are
    // not reset.
    CImageRead(const CImageRead&) = default;
    CImageRead& operator=(const CImageRead&) = default;
    // The override compiles only because the base destructor is virtual, so deleting a reader
    // through a CFreeListBase pointer runs this destructor too.
    ~CImageRead() override;

    // Life cycle and state.
    bool Open(const char* path, GDALAccess access = GA_ReadOnly);
    GDALDataset* GetGDALDataset(CString path);
    void Close();
    void Close_New();
    int GetImageXsize() const { return imageXsize; }
    int GetImageYsize() const { return imageYsize; }
    int GetBandsCount() const { return bandsCount; }
    // Counts one component of one band, not a whole pixel: a 16-bit image of three bands gives 2,
    // while its interleaved pixel takes 2 * 3 = 6 bytes. Check for 0 before using the result as a
    // divisor or in a buffer size.
    unsigned int GetPixelSize(GDALDataType type) const { return fastpair::SampleBytes(type); }
    // Takes the pointer itself by reference, so the caller's variable can be changed, not just the
    // memory behind it.
    void MydeletePdata2(unsigned char*& buffer);

    // Band machinery.
    void GetRasterBand(GDALDataset* dataset);
    void SetBandBlock(int width, int height, int count);
    bool GetBandBlockData(GDALDataset* dataset, LOCAL_SIZE window);
    void BandBlockFree();

    // Window reads into pData.
    bool GetImg(LOCAL_SIZE window);
    bool GetImg_NoAlign(LOCAL_SIZE window);
    // The source window and the buffer are described separately, so their sizes can differ, which
    // the one-window overload cannot express.
    bool GetImg_NoAlign(LOCAL_SIZE source, LOCAL_SIZE buffer);
    bool GetImg1(LOCAL_SIZE window);

    // Whole- and part-image reads of a caller's dataset, into pData.
    unsigned char* GetWholeColorImage(GDALDataset* dataset);
    unsigned char* GetWholeColorImage(GDALDataset* dataset, char* buffer);
    unsigned char* GetWholeColorImage_SC(GDALDataset* dataset);
    unsigned char* GetPartColorImage(GDALDataset* dataset, int x, int y, int width, int height);
    unsigned char* GetPartColorImage_SC(GDALDataset* dataset, int x, int y, int width, int height);
    unsigned char* GetWholeGrayImage_SC(GDALDataset* dataset);

    // Bitmap header (delete[] by the caller), file listing, datasets.
    BITMAPINFO* GetBitmapInfo(int width, int height, int bitCount);
    void GetMultiFilePahtName(CString folder, CStringArray& files, CString pattern);
    std::vector<CString> GetAllFilePath(CString folder);
    std::vector<GDALDataset*> GetAllDatasets(std::vector<CString> paths);

    // Mirrors, turns, grey conversion and saving.
    bool MirrorTB(LOCAL_SIZE window, unsigned char* buffer);
    bool MirrorLR(LOCAL_SIZE window, unsigned char* buffer);
    bool RotateRight(LOCAL_SIZE window, unsigned char* source);
    bool RotateLeft(LOCAL_SIZE window, unsigned char* source);
    bool _rotr8(LOCAL_SIZE window, CString& message, int bytesPerPixel, int unused);
    bool _rotl8(LOCAL_SIZE window, CString& message, int bytesPerPixel, int unused);
    bool RotateRight8_Pyramid4(LOCAL_SIZE window, CString& unusedText, int bytesPerPixel, int unused);
    bool RotateLeft8_Pyramid4(LOCAL_SIZE window, CString& unusedText, int bytesPerPixel, int unused);
    bool Color2Gray(LOCAL_SIZE window);
    bool Color2Gray(BITMAPINFO* header, unsigned char* data);
    BITMAPINFO* Color2Gray_SC(BITMAPINFO* header, unsigned char* data);
    void Color2Gray_SC(int width, int height, unsigned char* data);
    bool Color2Gray_new(GDALDataset* dataset, LOCAL_SIZE window);
    bool Color2Gray_Invers(GDALDataset* dataset, LOCAL_SIZE window);
    bool Color2Gray_new1(GDALDataset* dataset, LOCAL_SIZE window, int angle);
    void SaveTiffGDAL(CString path, LOCAL_SIZE window, unsigned char* data, int imageWidth, int imageHeight,
                      int bands);
    void SaveTiffGDAL_new(CString path, LOCAL_SIZE window, unsigned char* data, int imageWidth, int imageHeight,
                          int bands);
    // A 64-bit lineBytes keeps row offsets in 64 bits: row 20000 of 120000-byte lines starts at
    // 2400000000, past the int limit of 2147483647.
    void SaveTiffGDAL_DH(CString path, LOCAL_SIZE window, unsigned char* source, int imageWidth, int imageHeight,
                         int bands, long long lineBytes, int layout, int sampleBytes, GDALDataType type);

    // The size and band getters return stored values and do not ask the dataset, so they are only
    // as current as the last assignment to these fields.
    int imageXsize = 0;
    int imageYsize = 0;
    short paletteBits = 0;
    GDALDataset* pDataset = nullptr;
    unsigned char* pData = nullptr;
    unsigned char* pData2 = nullptr;
    // A raw array of block pointers carries no length, so it must change together with
    // bandBlockCount.
    unsigned char** pBandBlocks = nullptr;
    int pixelSize = 0;
    // GDT_Unknown agrees with the initial pixelSize of 0, which is also what GetPixelSize gives
    // for that type.
    GDALDataType dataType = GDT_Unknown;
    int bandsCount = 0;
    // GDAL owns the band objects: they must not be deleted one by one, and they become invalid
    // once their dataset is closed.
    GDALRasterBand** pRasterBands = nullptr;
    unsigned char* pGrayData = nullptr;
    int bandBlockCount = 0;   // blocks in pBandBlocks
};

// Unlike CImageRead, this class keeps no sample type or sample size in its fields; the 8-bit
// conversion and the large-image writer receive what they need as arguments.
class FASTPAIR_EXPORT CImageReadPyramid : public CFreeListBase
{
public:
    CImageReadPyramid();
    CImageReadPyramid(const CImageReadPyramid&) = default;
    CImageReadPyramid& operator=(const CImageReadPyramid&) = default;
    ~CImageReadPyramid() override;

    bool Open(const char* path, GDALAccess access = GA_ReadOnly);
    GDALDataset* GetGDALDataset(CString path);
    void Close();
    void Close_New();
    int GetImageXsize() const { return imageXsize; }
    int GetImageYsize() const { return imageYsize; }
    int GetBandsCount() const { return bandsCount; }
    unsigned int GetPixelSizePy(GDALDataType type) const { return fastpair::SampleBytes(type); }
    void MydeletePdata2(unsigned char*& buffer);

    void GetRasterBand(GDALDataset* dataset);
    void SetBandBlock(int width, int height, int count);
    bool GetBandBlockData(GDALDataset* dataset, LOCAL_SIZE window);
    void BandBlockFree();

    bool GetImg(LOCAL_SIZE window);
    // Reads aligned rows into the caller's pData, or pData2 for quarter turns.
    bool GetImg1(LOCAL_SIZE window, int angle);

    unsigned char* GetWholeColorImage(GDALDataset* dataset);
    unsigned char* GetWholeColorImage(GDALDataset* dataset, char* buffer);
    unsigned char* GetWholeColorImage_SC(GDALDataset* dataset);
    unsigned char* GetPartColorImage(GDALDataset* dataset, int x, int y, int width, int height);
    unsigned char* GetPartColorImage_SC(GDALDataset* dataset, int x, int y, int width, int height);
    unsigned char* GetWholeGrayImage_SC(GDALDataset* dataset);

    BITMAPINFO* GetBitmapInfo(int width, int height, int bitCount);
    void GetMultiFilePahtName(CString folder, CStringArray& files, CString pattern);
    std::vector<CString> GetAllFilePath(CString folder);
    // The list is a non-const reference here but a copy in CImageRead, so the result of
    // GetAllFilePath must first be stored in a variable before it can be passed.
    std::vector<GDALDataset*> GetAllDatasets(std::vector<CString>& paths);

    bool MirrorTB(LOCAL_SIZE window, unsigned char* buffer);
    bool MirrorLR(LOCAL_SIZE window, unsigned char* buffer);
    bool RotateRight(LOCAL_SIZE window, unsigned char* source);
    bool RotateLeft(LOCAL_SIZE window, unsigned char* source);
    bool _rotr8(LOCAL_SIZE window, CString& message, int bytesPerPixel, int unused);
    bool _rotl8(LOCAL_SIZE window, CString& message, int bytesPerPixel, int unused);
    bool RotateRight8_Pyramid4(LOCAL_SIZE window, CString& unusedText, int bytesPerPixel, int unused);
    bool RotateLeft8_Pyramid4(LOCAL_SIZE window, CString& unusedText, int bytesPerPixel, int unused);
    bool Color2Gray(LOCAL_SIZE window);
    bool Color2Gray(BITMAPINFO* header, unsigned char* data);
    BITMAPINFO* Color2Gray_SC(BITMAPINFO* header, unsigned char* data);
    void Color2Gray_SC(int width, int height, unsigned char* data);
    bool Color2Gray_new(GDALDataset* dataset, LOCAL_SIZE window);
    bool Color2Gray_Invers(GDALDataset* dataset, LOCAL_SIZE window);
    bool Color2Gray_new1(GDALDataset* dataset, LOCAL_SIZE window, int angle);
    // Returns a bool where the CImageRead method of the same name returns nothing, so callers can
    // test the outcome here.
    bool SaveTiffGDAL(CString path, LOCAL_SIZE window, unsigned char* data, int imageWidth, int imageHeight,
                      int bands);

    // Large-image writing and format change.
    bool SaveTiffGDAL_DH(CString path, LOCAL_SIZE window, unsigned char* source, int imageWidth, int imageHeight,
                         int bands, long lineBytes, int layout, double* unused, int sampleBytes, GDALDataType type);
    // The target is a non-const reference, so it needs a named CString, whose text may differ
    // after the call.
    void TransTiftojpg(CString source, CString& target);

    // Conversion to 8 bits: 1 for an 8-bit image, 0 for another, -1 on failure.
    int DeterMinImgBits(const char* path, const char* driverName);
    int imageDataTo8Bit(const char* source, const char* target, const char* driverName);
    int imageDataTo8Bit(ProcessInput_RotPy* run, const char* source, const char* target, const char* driverName);

    // Reduced copies and turns of whole images (buffers owned by the run).
    bool Fun_CorePyramid(LOCAL_SIZE window, unsigned char* source, unsigned char* target, int bytesPerPixel,
                         int factor);
    // Produces two reductions under two paths, while the _Zoom variant takes one target and a
    // factor. The mutex is the caller's, and threads exclude one another only when they are handed
    // the same one.
    bool GetSinglePyramidImg(ProcessInput_RotPy* run, CString source, CString quarterPath, CString eighthPath,
                             std::mutex& lock);
    bool GetSinglePyramidImg_Zoom(ProcessInput_RotPy* run, CString source, CString target, int factor,
                                  std::mutex& lock);
    bool RotateImages_4BitsTogeter(ProcessInput_RotPy* run, CString source, CString target, int angle,
                                   std::mutex& lock, int writeUnrotated);

    int imageXsize = 0;
    int imageYsize = 0;
    short paletteBits = 0;
    GDALDataset* pDataset = nullptr;
    // Each of the three pixel buffers has its own capacity field below; when a buffer is replaced,
    // update its capacity too, or the size checks work with the old figure.
    unsigned char* pData = nullptr;
    unsigned char* pData2 = nullptr;
    unsigned char** pBandBlocks = nullptr;
    int bandsCount = 0;
    long long fileSize = 0;
    GDALRasterBand** pRasterBands = nullptr;
    unsigned char* pGrayData = nullptr;
    unsigned char* pData3 = nullptr;
    // Bytes the caller allocated for pData, pData2 and pData3; reads and
    // reductions that would not fit are refused. 0: not told (unchecked).
    long long dataCapacity = 0;
    // Capacities are bytes including row padding. A window 1001 pixels wide and 800 high with 3
    // bands has rows of 3003 bytes padded to 3004, so 2403200 bytes in all, 800 more than packed
    // rows need. Turned by a quarter it has 1001 rows of 2400 bytes, or 2402400, so the sizes
    // before and after a turn must be worked out separately.
    long long data2Capacity = 0;
    long long data3Capacity = 0;
    int bandBlockCount = 0;   // blocks in pBandBlocks
};
