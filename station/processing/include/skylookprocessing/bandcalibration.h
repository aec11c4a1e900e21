// Radiometric calibration of one band image from its Exif and XMP metadata,
// and the pixel model that turns raw counts into reflectance.
#pragma once

#include "skylookprocessing/processingexport.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>

namespace Exiv2 {
class ExifData;
class XmpData;
} // namespace Exiv2

namespace skyproc {

// Calibration of one band, as the camera writes it into each band image.
struct BandCalibration {
    double calibration1 = 0.0;
    double vignettingCenterX = 0.0;
    double vignettingCenterY = 0.0;
    double calibration2 = 0.0;
    double calibration3 = 0.0;
    double vignettingPolynomial[7] = {0, 0, 0, 0, 0, 0, 0};
    uint16_t blackLevel = 0;
    double irradianceExposureTime = 0.0;
    double irradianceGain = 0.0;
};

// The vignetting polynomial V0 + V1 r + ... + V6 r^6 at radius r from the
// vignetting centre (pixel positions counted from 1).
SKYPROC_EXPORT double vignetting(const BandCalibration& cal, double r);

// k = exposure time x calibration2 x 1000 x gain + calibration3.
SKYPROC_EXPORT double exposureFactor(const BandCalibration& cal);

// Registers the camera's XMP namespaces (cameraxmp.h) with Exiv2 once.
SKYPROC_EXPORT void registerCameraXmpNamespaces();

// The datum's text, or "Unknow" when the key is absent. Throws what Exiv2
// throws for a key it cannot parse; readBandCalibration() catches it.
SKYPROC_EXPORT std::string getExifValue(const Exiv2::ExifData& exif, const std::string& key);
SKYPROC_EXPORT std::string getXmpValue(const Exiv2::XmpData& xmp, const std::string& key);

// Where a calibration read also leaves the image's focal length and metadata.
struct CalibrationExtras {
    QList<double>* focalLengths = nullptr; // appended n/d of Exif.Photo.FocalLength
    Exiv2::ExifData* keepExif = nullptr;   // receives the whole Exif on success
    Exiv2::XmpData* keepXmp = nullptr;     // receives the whole XMP on success
};

// Fills record from the metadata of the image at path. On failure the record is
// left unchanged, false is returned and *error (when given) says why.
SKYPROC_EXPORT bool readBandCalibration(const QString& path, BandCalibration& record,
                                        const CalibrationExtras& extras = {},
                                        QString* error = nullptr);

// Grey-board scaling of one band: value = L x reference / radiance.
struct BandScale {
    double reference = 1.0;
    double radiance = 1.0;
};

// Double-precision pixel model over rows [startRow, endRow) of a strip in
// memory; values clamped to [0, 1] (NaN stays NaN). Rows are absolute image
// rows (they enter the vignetting radius); buffers start at startRow.
SKYPROC_EXPORT void calibrateBandRows(const BandCalibration& cal, const BandScale& scale,
                                      float* output, const uint16_t* input,
                                      int endRow, int startRow, int width);

// Output forms of calibrateBandImage().
enum class CalibratedForm {
    Float32,        // single-precision model, unclamped (index worker)
    Float32Clamped, // single-precision model, clamped to [0, 1] (coverage worker)
    UInt16Scaled,   // clamped, x 65535, truncated (reflectance products)
};

// The single-precision model of calibrateBandImage() over `rows` rows of raw
// counts in memory, starting at image row startRow (rows enter the vignetting
// radius): Float32 unclamped, the other forms clamped to [0, 1] (the caller
// scales UInt16Scaled). input and output hold rows x width values.
SKYPROC_EXPORT void calibrateBandCounts(const BandCalibration& cal, const BandScale& scale, CalibratedForm form,
                                        const uint16_t* input, float* output, int width, int startRow, int rows);
// The same on the calling thread alone, for callers that run strips in parallel.
SKYPROC_EXPORT void calibrateBandCountsHere(const BandCalibration& cal, const BandScale& scale, CalibratedForm form,
                                            const uint16_t* input, float* output, int width, int startRow, int rows);

// Which pixels of a band calibrateBandCountsHere() (a clamped form) would make
// blank, a reflectance within 1e-5 of 0, telling most of them by the count
// alone: 0 or at most the black level is blank, a count at or above a bound
// found once for the band (from a safe lower bound of the vignetting over
// the image) is not; the model runs only for the counts between. With
// doubleModel, the same for calibrateBandRows() (the bound holds for both).
class SKYPROC_EXPORT BlankTest {
public:
    BlankTest(const BandCalibration& cal, const BandScale& scale, int width, int height, bool doubleModel = false);
    // blank[i] = 1 or 0 for rows of input starting at image row startRow.
    void rows(const uint16_t* input, uint8_t* blank, int width, int startRow, int rows) const;
    int decidingCount() const { return m_decides; } // 0: the model runs for every pixel

private:
    BandCalibration m_cal;
    BandScale m_scale;
    bool m_double = false;
    int m_decides = 0;
};

// Writes the calibrated image of the raw band at inputPath to outputPath
// (one band, no georeferencing). With UInt16Scaled and metadata given, the
// Exif and XMP are written into the output as well. False with *error on
// failure; no partial output is left behind.
SKYPROC_EXPORT bool calibrateBandImage(const BandCalibration& cal, const BandScale& scale,
                                       CalibratedForm form, const QString& inputPath,
                                       const QString& outputPath,
                                       const Exiv2::ExifData* exif = nullptr,
                                       const Exiv2::XmpData* xmp = nullptr,
                                       QString* error = nullptr);

// Replaces the Exif and XMP of the image file at path. False on failure.
SKYPROC_EXPORT bool writeImageMetadata(const QString& path, const Exiv2::ExifData& exif,
                                       const Exiv2::XmpData& xmp, QString* error = nullptr);

} // namespace skyproc
