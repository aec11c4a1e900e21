// The inspection library's raster reader and writer over GDAL. Windows are
// read as 8-bit, pixel-interleaved rows (band values of a pixel adjacent),
// top to bottom, each row padded to a multiple of 4 bytes:
// row size = ((pixels x bands x 8 + 31) / 32) x 4. Error texts go into the
// `error` arguments; nothing is thrown or shown. A reader is not copyable
// (it owns its dataset and buffers).
#pragma once

#include "patrolcore/PatrolExport.h"

#include <gdal.h>

#include <string>

class GDALDataset;

struct LOCAL_SIZE
{
    int x = 0;       // first column
    int y = 0;       // first row
    int width = 0;
    int height = 0;
};

class PATROL_EXPORT CImageRead
{
public:
    CImageRead();
    ~CImageRead();
    CImageRead(const CImageRead&) = delete;
    CImageRead& operator=(const CImageRead&) = delete;

    void OpenMDB();
    void Close();   // also frees the window buffer; the 8-bit image stays until Clear
    void Clear();
    // Read-only. False with "图像打开失败", or with "处理不了16位以上的图像" when a
    // sample takes more than 2 bytes (the dataset then stays open).
    bool Open(std::string path, std::string& error);
    // False with "所读取的范围超出了图像的大小" outside the raster, or with
    // GDAL's own text when the read fails.
    bool GetImgData_8(LOCAL_SIZE window, std::string& error);
    bool GetImgData_Scale(LOCAL_SIZE window, int outWidth, int outHeight, std::string& error);
    bool CreatImgfrompData(LOCAL_SIZE window, CImageRead* target, std::string& error);
    bool GetImgData_16(LOCAL_SIZE window);
    // 0, or -1 .. -6 (see the definition).
    int ImageDataTo8Bit(std::string input, std::string output, std::string& error);
    // Writes a whole new file (nothing replaces the old one unless all of it
    // was written): BMP / by the extension.
    bool SaveGDAL(std::string path, LOCAL_SIZE window, unsigned char* data, int imageWidth, int imageHeight,
                  int bands, std::string& error);
    bool SaveGDAL_new(std::string path, LOCAL_SIZE window, unsigned char* data, int imageWidth, int imageHeight,
                      int bands, std::string& error);
    static int GetPixelSize(GDALDataType type);
    static int RowBytes(int pixels, int bands) { return ((pixels * bands * 8 + 31) / 32) * 4; }

    int GetXsize() const { return m_width; }
    int GetYsize() const { return m_height; }
    int GetBandsCount() const { return m_bands; }
    int GetBytesPerPixel() const { return m_bytesPerSample; }
    GDALDataType GetDataType() const { return m_dataType; }

    // The last window read (owned); its size is m_width x m_height after a
    // zoom read sets them (rows padded as above).
    unsigned char* m_data = nullptr;
    unsigned char* m_8bit = nullptr;   // the whole image in 8 bits, or null
    int m_width = 0;
    int m_height = 0;
    int m_bands = 0;
    int m_bytesPerSample = 1;
    GDALDataType m_dataType = GDT_Byte;

private:
    bool readWindow(LOCAL_SIZE w, int outW, int outH, std::string& error);
    bool save(const std::string& path, const std::string& driverName, LOCAL_SIZE w, unsigned char* data,
              int imageWidth, int imageHeight, int bands, std::string& error);
    GDALDataset* m_dataset = nullptr;
};
