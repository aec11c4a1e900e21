// Tilestitch's exchange-file readers (orientation rows, ground points, error
// rows and points) and its image metadata readers (EXIF numbers, pose, band
// names), on a file holding the input; the first byte picks the reader.
#include "tilestitch/ExchangeFiles.h"
#include "tilestitch/Raster.h"

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzsupport::quietLogs();
    const int reader = data[0] % 7;
    const std::string path = fuzzsupport::writeScratch(reader >= 4 ? "input.tif" : "input.txt", data + 1, size - 1);
    switch (reader) {
    case 0: {
        std::vector<Motion> rows;
        Fun_ReadMotionRows(CString(path), rows);
        break;
    }
    case 1: {
        std::vector<GroundPos> rows;
        Fun_ReadStructionRows(CString(path), rows);
        break;
    }
    case 2: {
        std::vector<ErrorPointRow> rows;
        Fun_ReadErrorRows(CString(path), rows);
        break;
    }
    case 3: {
        std::vector<ErrotPts> rows;
        Fun_ReadErrotPts(CString(path), rows);
        break;
    }
    case 4: {
        CRasterImage image;
        double value = 0;
        image.ReadExifNumber(path.c_str(), value, CString("EXIF_FocalLength"));
        break;
    }
    case 5: {
        CRasterImage image;
        double alt = 0, lon = 0, lat = 0, yaw = 0, pitch = 0, roll = 0;
        image.OpenWithPose(path.c_str(), alt, lon, lat, yaw, pitch, roll);
        break;
    }
    default: {
        CRasterImage image;
        int first = 1, second = 2;
        image.FindIndexBands(path.c_str(), 1, first, second);
    }
    }
    return 0;
}
