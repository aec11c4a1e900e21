// The calibration metadata reader: readBandCalibration() on a band image
// whose bytes are the input (Exif and XMP read through Exiv2).
#include "skylookprocessing/bandcalibration.h"

#include "fuzzsupport.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    const std::string path = fuzzsupport::writeScratch("IMG_0001_1.tif", data, size);
    skyproc::BandCalibration record;
    QList<double> focal;
    skyproc::CalibrationExtras extras;
    extras.focalLengths = &focal;
    QString why;
    skyproc::readBandCalibration(QString::fromStdString(path), record, extras, &why);
    return 0;
}
