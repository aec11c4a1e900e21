// Raster access of Tilestitch over GDAL: one open dataset with its size and
// sample type and the buffers its window readers fill, the image writers,
// the image catalogue and the metadata readers (EXIF position and focal
// length, XMP attitude and band names, the band items of stacked images).
//
// Buffers are pixel-interleaved, rows top-down, packed. Paths use '/'.
#pragma once

#include "tilestitch/TilestitchExport.h"

#include "compat/cstring.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// x offset, y offset, width, height in pixels.
struct RasterWindow
{
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// One image of a folder (the key of the catalogues is its path).
struct TILESTITCH_EXPORT ImageInfor
{
    CString path;
    CString auxText;
    double reserved[3] = {0, 0, 0};
    bool processed = false;
    int32_t width = 0, height = 0;
};

using ImageCatalogue = std::map<CString, ImageInfor>;

// Bytes of one sample of a GDAL data type code (one component of a complex
// type); 0 for unknown codes.
TILESTITCH_EXPORT int Fun_GetDataTypeSize(int gdalType);

class TILESTITCH_EXPORT CRasterImage
{
public:
    CRasterImage() = default;
    ~CRasterImage();
    CRasterImage(const CRasterImage&) = delete;
    CRasterImage& operator=(const CRasterImage&) = delete;

    // Read-only open; false (and no dataset, the previous one closed) when
    // GDAL cannot open the file.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return dataset != nullptr; }

    // Window readers; false without a dataset. ReadWindow fills data8 (1-byte
    // images) or window16 (2-byte images), ReadWindowData data8 or data16,
    // the others data16 (samples converted to unsigned 16 bits). The zoomed
    // read puts trunc(width / zoom) x trunc(height / zoom) pixels at the top
    // left of a full-width buffer (rows width x bands samples apart).
    bool ReadWindow(const RasterWindow& w);
    bool ReadWindowData(const RasterWindow& w);
    bool ReadAllBands16(const RasterWindow& w);
    bool ReadAllBands16Zoom(const RasterWindow& w, double zoom);
    bool ReadOneBand16(const RasterWindow& w, int band);
    // data8 = data16 / 65535 x 255 (truncated) over the first width x height samples.
    void ToByteImage(const RasterWindow& w);

    // A stacked 16-bit GeoTIFF with the metadata items (a new file) or the
    // window only (an existing file). False for a window that does not fit,
    // no samples, or a write GDAL reports as failed.
    bool WriteMultiBandTiff(const char* path, const uint16_t* samples, int64_t lineLength, int bands,
                            const RasterWindow& w, int fullWidth, int fullHeight,
                            const std::vector<CString>& bandNames, const std::vector<CString>& elementTokens,
                            const CString* itemNames, const CString* itemValues, int itemCount);
    // One band of 1 (Byte), 2 (UInt16) or 4 (Float32) byte samples into an
    // existing file (first band) or a new GeoTIFF.
    bool WriteSingleBandTiff(const char* path, const void* samples, int bytes, const RasterWindow& w, int fullWidth,
                             int fullHeight);

    // Metadata readers that open the file themselves (shared, read-only).
    // The last item whose name starts with key (any case) and holds a value.
    void ReadExifNumber(const char* path, double& value, CString key);
    // Fills the size fields; altitude, longitude, latitude from the EXIF GPS
    // items (southern and western positions negative), yaw, pitch, roll from
    // the items named "Yaw", "Pitch", "Roll". Values not found keep the presets.
    void OpenWithPose(const char* path, double& altitude, double& longitude, double& latitude, double& yaw,
                      double& pitch, double& roll);
    // The 1-based numbers of the bands an index needs (1 RED/NIR, 2 RED
    // EDGE/NIR, 3 NIR/GREEN), found by the items "band<k>" by name. False
    // when the file cannot be opened; bands not found keep the presets.
    bool FindIndexBands(const char* path, int kind, int& first, int& second);

    int width = 0, height = 0, bandCount = 0, bytesPerSample = 0, dataType = 0;
    std::vector<uint16_t> window16;
    std::vector<uint8_t> data8;
    std::vector<uint16_t> data16;
    void* dataset = nullptr;   // GDALDatasetH
    double geoTransform[6] = {0, 1, 0, 0, 0, 1};
    std::vector<void*> bands;  // GDALRasterBandH, 1 .. bandCount

private:
    bool openWith(const char* path, bool shared);
    bool readBytesOrWords(const RasterWindow& w, std::vector<uint16_t>& words);
    bool readInto(const RasterWindow& w, void* buffer, int bufferType, int bufWidth, int bufHeight,
                  int64_t lineSpace);
};

// Window writers choosing the format by extension (tif, tiff, TIF, TIFF,
// bmp, BMP, img, IMG directly; png, gif, jpg, jpeg, jpe, jp2, j2k, j2c, jpf,
// jpx in either case through an in-memory copy). Into an existing file only
// the window is written. False when nothing (or not all) was written.
TILESTITCH_EXPORT bool Fun_SaveImage8(CString path, const RasterWindow& w, const uint8_t* buffer, int fullWidth,
                                      int fullHeight, int bands);
TILESTITCH_EXPORT bool Fun_SaveImage16(CString path, const RasterWindow& w, const uint16_t* buffer, int fullWidth,
                                       int fullHeight, int bands);
// A whole image put in place of `path` through a temporary file beside it
// and a rename once GDAL reported the write and close as done; the old file
// stays when anything fails.
TILESTITCH_EXPORT bool Fun_ReplaceImage8(CString path, const uint8_t* buffer, int width, int height, int bands);
TILESTITCH_EXPORT bool Fun_ReplaceImage16(CString path, const uint16_t* buffer, int width, int height, int bands);

// Catalogue and metadata.
// The folder's *.tif and *.jpg files (any case), TIFF first, each group in
// name order; names starting with "." and folders are left out.
TILESTITCH_EXPORT void Fun_GetImageFileList(CString folder, std::vector<CString>& files);
// Adds the listed paths the catalogue lacks; the number added. New files are
// found by name, so a file replaced by another keeps the count but is seen.
TILESTITCH_EXPORT int Fun_AddNewImages(ImageCatalogue& catalogue, const std::vector<CString>& files);
// Position of the first record whose band suffix (between the last "_" and
// the last ".") equals band; index unchanged when none does.
TILESTITCH_EXPORT void Fun_FindBandImage(std::vector<ImageInfor> records, int& index, CString band);
// EXIF GPS position of a dataset; southern latitudes and western longitudes
// negative (the N/S/E/W reference items applied). Values not found are left.
TILESTITCH_EXPORT void Fun_ReadExifPosition(void* dataset, double& longitude, double& latitude, double& altitude);
TILESTITCH_EXPORT bool Fun_ReadExifFocalLength(void* dataset, double& focal, CString unused = "");
// The XMP packet of the dataset's "xml:XMP" domain ("" when none).
TILESTITCH_EXPORT std::string Fun_XmpPacket(void* dataset);
// Element <tag>value</tag> and attribute name="value" (or '...') readers:
// false without an XMP packet; 0 when the packet lacks the name.
TILESTITCH_EXPORT bool Fun_ReadXmpElementValue(void* dataset, double& value, CString tag);
TILESTITCH_EXPORT bool Fun_ReadXmpAttributeValue(void* dataset, double& value, CString name);
TILESTITCH_EXPORT bool Fun_ReadXmpBandName(void* dataset, CString& band);
// Element tokens of the packet whose tag is one of the names, from the end.
TILESTITCH_EXPORT void Fun_CollectXmpElements(const std::string& packet, std::vector<CString>& tokens,
                                              CString name1, CString name2, CString name3);
// The EXIF items a stack carries: longitude, latitude, altitude, focal
// length, and the latitude and longitude references (so that a stack keeps
// its hemisphere). Slots of items not found stay as they were.
constexpr int kStackExifItems = 6;
TILESTITCH_EXPORT void Fun_CopyExifItems(char** items, CString names[kStackExifItems],
                                         CString values[kStackExifItems]);

// Text helpers of the folder-watching code.
namespace tilestitch {

// Item value forms of GDAL's EXIF text: "(5.74)" and "(30) (31) (12.5)".
TILESTITCH_EXPORT double ParenthesisedValue(const std::string& item);
TILESTITCH_EXPORT double DegreesMinutesSeconds(const std::string& item);

// path with the extension of its file name replaced by `tail` (".tfw",
// "gis.tif"); a file name without "." gets `tail` appended. Only the file
// name is looked at: a "." in a folder name never counts.
TILESTITCH_EXPORT CString ReplaceExtension(const CString& path, const char* tail);
// The folder of a path ("." for a bare name).
TILESTITCH_EXPORT CString FolderOf(const CString& path);
// File name without folder and without extension.
TILESTITCH_EXPORT CString StemOf(const CString& path);
// Registers GDAL's drivers once.
TILESTITCH_EXPORT void RegisterGdal();

} // namespace tilestitch

// The exported maps and data of the library (kept for callers; the library
// itself never fills them).
TILESTITCH_EXPORT extern ImageCatalogue vec_Images;
TILESTITCH_EXPORT extern ImageCatalogue vec_ImagesSixBand;
TILESTITCH_EXPORT extern int nTilestitch;
class TILESTITCH_EXPORT CTilestitch
{
public:
    CTilestitch() = default;
};
