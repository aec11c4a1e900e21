/*
 * Turns a JPEG into a one-band 16-bit TIFF whose pixel values are scaled by a fraction read from
 * the image's Exif description. run starts convertJpgToTif with the object's paths and then emits
 * its signal. The conversion first fills the shared metadata and derives the factor, then scales
 * the pixels through GDAL, and last writes the metadata into the closed temporary file before
 * committing it. Since the metadata belongs to the object and is replaced on each conversion, two
 * conversions must not overlap on one object.
 */
#include "skylookprocessing/handlejpgdata.h"
#include "skylookprocessing/bandcalibration.h"
#include "gdalhelpers.h"
#include "skylookprocessing/processingpaths.h"
#include "workercommon.h"

#include <QDebug>
#include <QFileInfo>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <vector>

using namespace skyproc;

namespace skyproc {
// Holds the Exif and XMP data between reading the JPEG and writing the TIFF; the contents stay in
// the object until the next conversion clears them.
struct JpgMetadata {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
};
} // namespace skyproc

namespace {

// Adds the key with the SLONG value 1 when absent ("Add"); else its value.
std::string ensureExifKey(Exiv2::ExifData& exif, const std::string& key)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) {
        Exiv2::LongValue v;
        exif.add(Exiv2::ExifKey(key), nullptr);
        exif[key] = int32_t(1);
        return "Add";
    }
    return it->toString();
}

} // namespace

CHandleJpgDataOperation::CHandleJpgDataOperation(QObject* parent)
    : QObject(parent)
    , metadata(new JpgMetadata)
{
    initProcessingLibraries();
}

CHandleJpgDataOperation::~CHandleJpgDataOperation() = default;

// A failure is only logged, and the signal is emitted all the same, so receiving it does not prove
// that a TIFF was written. With an empty path nothing is emitted.
void CHandleJpgDataOperation::run()
{
    if (jpgPath.isEmpty())
        return;
    QString error;
    if (!guarded([&] { return convertJpgToTif(jpgPath, outputDir, &error); }, &error))
        qDebug().noquote() << "convertJpgToTif>>>" << error;
    emit getCommonJpgCacheAreaData();
}

QString CHandleJpgDataOperation::outputPathFor(const QString& jpg, const QString& output)
{
    const QString path = toSlashes(jpg);
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The replacement is case-sensitive and covers the whole file name: a.jpg becomes a.tif, while
    // a.JPG keeps its name.
    name.replace(QLatin1String("jpg"), QLatin1String("tif"));
    return toSlashes(output) + QLatin1Char('/') + name;
}

bool CHandleJpgDataOperation::convertJpgToTif(const QString& jpg, const QString& output, QString* error)
{
    // Cleared first, so that a failed read cannot leave the previous image's metadata behind.
    metadata->exif.clear();
    metadata->xmp.clear();
    float factor = 0.0f;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(jpg.toLocal8Bit().toStdString());
        if (!image.get())
            throw Exiv2::Error(Exiv2::kerFileOpenFailed, jpg.toStdString());
        image->readMetadata();
        metadata->exif = image->exifData();
        if (metadata->exif.empty())
            qDebug().noquote() << "Not Find ExifInfo";
        const QString description = QString::fromStdString(getExifValue(metadata->exif, "Exif.Image.ImageDescription"));
        bool okN = false, okD = false;
        // Takes the text before the first slash and after the last one: "3/4" gives 3 and 4, hence
        // a factor of 0.75. Text without a slash would yield the same number twice, which is why
        // the check below also asks for the slash.
        const float numerator = description.section(QLatin1Char('/'), 0, 0).trimmed().toFloat(&okN);
        const float denominator = description.section(QLatin1Char('/'), -1, -1).trimmed().toFloat(&okD);
        if (!okN || !okD || !description.contains(QLatin1Char('/')) || denominator == 0.0f)
            return failStep(error,
                            QStringLiteral("image description of %1 holds no usable fraction: %2").arg(jpg, description));
        factor = float(double(numerator) / double(denominator));
        // The quotient can overflow a float even when both parts parsed; a negative factor is
        // refused because the pixel values are unsigned.
        if (!std::isfinite(factor) || factor < 0.0f)
            return failStep(error,
                            QStringLiteral("image description of %1 holds no usable fraction: %2").arg(jpg, description));
        metadata->xmp = image->xmpData();
        if (metadata->xmp.empty())
            qDebug().noquote() << "Not Find XmpInfo";
        ensureExifKey(metadata->exif, "Exif.Image.NewSubfileType");
        // Set whether the key was just added or already present, so an existing value is
        // overwritten.
        metadata->exif["Exif.Image.NewSubfileType"] = int32_t(1);
        metadata->exif["Exif.Image.Orientation"] = int32_t(1);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Read Exif Error.";
        return failStep(error, QStringLiteral("Read Exif Error. (%1: %2)").arg(jpg, QString::fromUtf8(e.what())));
    }

    const QString outPath = outputPathFor(jpg, output);
    // The names can coincide when the replacement changed nothing and the output folder is the
    // JPEG's own.
    if (isSameFileAsAny(outPath, {jpg}))
        return failStep(error, QStringLiteral("output would overwrite its input: %1").arg(outPath));
    GdalDataset in = openRaster(jpg);
    if (!in || in->GetRasterCount() < 1)
        return failStep(error, QStringLiteral("cannot open %1").arg(jpg));
    const int w = in->GetRasterXSize();
    const int h = in->GetRasterYSize();
    GDALRasterBand* band = in->GetRasterBand(1);
    int hasNoData = 0;
    const double noData = band->GetNoDataValue(&hasNoData);
    std::vector<uint8_t> bytes(size_t(w) * h);
    if (band->RasterIO(GF_Read, 0, 0, w, h, bytes.data(), w, h, GDT_Byte, 0, 0) != CE_None)
        return failStep(error, QStringLiteral("cannot read %1").arg(jpg));
    std::vector<uint16_t> counts(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Byte 255 with factor 0.5 gives 32767.5, stored as 32767. A factor above 1 can pass the
        // 16-bit range, so such values are held at 65535 instead of being cast.
        const double v = double(bytes[i]) / 255.0 * double(factor) * 65535.0;
        counts[i] = v >= 65535.0 ? 65535 : uint16_t(v);
    }
    AtomicFile out(outPath);
    {
        GdalDataset ds = createTiff(out.tempPath(), w, h, 1, GDT_UInt16);
        if (!ds)
            return failStep(error, QStringLiteral("cannot create %1").arg(outPath));
        // The last two arguments are the byte steps between pixels and between rows, matching the
        // tightly packed 16-bit buffer.
        if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, w, h, counts.data(), w, h, GDT_UInt16, 2, 2 * w) != CE_None)
            return failStep(error, QStringLiteral("cannot write %1").arg(outPath));
        if (hasNoData)
            ds->GetRasterBand(1)->SetNoDataValue(noData);
        // closeDataset fills in the error itself, so there is nothing to add here.
        if (!closeDataset(ds, outPath, error))
            return false;
    }
    // Must follow the close, as GDAL has to finish the file before its metadata is rewritten, and
    // precede the commit, so that a failure here leaves the output uncommitted.
    if (!writeImageMetadata(out.tempPath(), metadata->exif, metadata->xmp, error))
        return false;
    if (!out.commit())
        return failStep(error, QStringLiteral("cannot place %1").arg(outPath));
    return true;
}
