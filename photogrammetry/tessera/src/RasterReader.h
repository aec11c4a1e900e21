// Tessera's thin GDAL layer: a window reader and a block writer.
#pragma once

#include <gdal.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class GDALDataset;
class GDALDriver;
class GDALRasterBand;

struct BlockRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// An allocator whose new elements stay uninitialised: a buffer that is read
// into whole right after it is sized need not be cleared first.
template <class T>
struct UninitAllocator : std::allocator<T>
{
    template <class U>
    struct rebind
    {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};

// Bytes of one sample component of a GDAL data type (0 for unknown types).
int RasterSampleBytes(GDALDataType type);

class CRasterReader
{
public:
    CRasterReader() = default;
    ~CRasterReader();
    CRasterReader(const CRasterReader&) = delete;
    CRasterReader& operator=(const CRasterReader&) = delete;

    bool Open(const char* path);
    void Close();
    // Reads a window of all bands, pixel-interleaved, into pData. With
    // `asByte` the samples are converted to 8 bits, else kept in dataType.
    // False when no image is open or GDAL fails the read (pData then zero).
    bool ReadWindow(BlockRect window, bool asByte = false);

    int imageXsize = 0;
    int imageYsize = 0;
    int bandsCount = 0;
    int pixelSize = 0;
    GDALDataType dataType = GDT_Unknown;
    std::vector<GDALRasterBand*> pRasterBands;
    GDALDataset* pDataset = nullptr;
    std::vector<unsigned char, UninitAllocator<unsigned char>> pData;
};

// Writes an 8-bit pixel-interleaved block at its place in the image at
// `path` (total size width x height, `bands` bands): into the file when it
// opens for update, else into a new file made by the extension's driver.
// False when nothing or not all of it was written.
bool SaveBlockGDAL(std::string path, BlockRect block, const unsigned char* data, int width, int height,
                   int bands);

// Closes a dataset that was written to; false when GDAL reported a failure
// while it wrote the cached blocks and closed the file (a full disk shows
// only there).
bool CloseWritten(GDALDataset* ds);

// Copies `source` with `driver` to `target`, whole or not at all: the file
// is put in place (a temporary file renamed) only once the copy is complete
// and every write of it succeeded; otherwise `target` stays as it was.
bool CopyInPlace(GDALDriver* driver, GDALDataset* source, const std::string& target);

enum class CopySave { Written, Failed, NoMemDriver, NoMemDataset };

// Writes a block into an image of a format whose driver only copies (PNG,
// GIF, JPEG, JPEG 2000): the block goes into an in-memory image that starts
// from the pixels of the existing file at `path`, when that has the same
// size and band count (so blocks written before stay), and the whole is
// copied in place of the file (CopyInPlace).
CopySave SaveBlockByCopy(GDALDriver* driver, const std::string& path, BlockRect block, const unsigned char* data,
                         int width, int height, int bands);

// The GDAL driver that an output extension selects (exact case), with
// whether the driver creates directly (true) or needs a copy (false).
// Empty when the extension is not one of the known ones.
std::string DriverForExtension(const std::string& ext, bool* createsDirectly);
