/*
 * Turns the raw 16-bit counts of a camera band into reflectance with the calibration values stored
 * in the image's metadata. readBandCalibration() parses EXIF and XMP into a record, and the
 * caller's scale adds the ratio of reference to radiance. The same model runs in double precision
 * in calibrateBandRows() and mostly in single in calibrateBandCounts(), which calibrateBandImage()
 * applies block by block from file to file. BlankTest tells which pixels the model puts at
 * practically zero, by their counts where it can and by running the model where it cannot. The XMP
 * namespaces must be registered before metadata is read or written.
 */
#include "skylookprocessing/bandcalibration.h"
#include "skylookprocessing/cameraxmp.h"
#include "gdalhelpers.h"
#include "skylookprocessing/processingpaths.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QStringList>

#include <exiv2/exiv2.hpp>
#include <opencv2/core/utility.hpp>
#include <simd/simd.h>

#include <cmath>
#include <mutex>
#include <vector>

// The pixel models run on wider vectors where the processor has AVX-512 or AVX2
// (SIMD_WIDE_BUILDS below); nothing is contracted into fused multiply-adds, so
// every build computes the same values.
#pragma STDC FP_CONTRACT OFF

namespace skyproc {

namespace {

// Stands for a missing key and is not empty: in readBandCalibration() a list then fails by its
// number of parts, while a single number that does not parse reads as 0.
const char kUnknown[] = "Unknow";

QMutex g_xmpMutex;

void xmpLock(void* data, bool lock)
{
    auto* m = static_cast<QMutex*>(data);
    if (lock)
        m->lock();
    else
        m->unlock();
}

// Locale-independent conversion; a text that does not parse gives 0.
double toDouble(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

// Single-precision model of the whole-image writers.
// `distance` is the pixel's distance from the vignetting centre (positions
// counted from 1); a count of 0 is the caller's to map to 0.
inline float pixelSingle(const BandCalibration& cal, float k, double ratio, int dn, double distance)
{
    const float r = float(distance);
    const float r2 = r * r;
    const float r3 = r2 * r, r4 = r2 * r2;
    const float r5 = r4 * r, r6 = r3 * r3;
    const double* c = cal.vignettingPolynomial;
    const double v = c[0] + c[1] * double(r) + c[2] * double(r2) + c[3] * double(r3)
        + c[4] * double(r4) + c[5] * double(r5) + c[6] * double(r6);
    const float invV = float(1.0 / v);
    const float den = float(double(invV) * cal.calibration1);
    const float l = float(dn - int(cal.blackLevel)) / (den * k);
    return float(double(l) * ratio);
}

} // namespace

// Sums the seven terms from the constant up to the sixth power. calibrateRowsDoubleBody() spells
// out the same products in the same order; a change here must be made there too, or the two stop
// agreeing to the last bit.
double vignetting(const BandCalibration& cal, double r)
{
    const double* c = cal.vignettingPolynomial;
    return c[0] + c[1] * r + c[2] * r * r + c[3] * r * r * r + c[4] * r * r * r * r
        + c[5] * r * r * r * r * r + c[6] * r * r * r * r * r * r;
}

// With a time of 0.01, calibration2 of 2, a gain of 1.5 and calibration3 of 0.5 this gives 0.01 x
// 2 x 1000 x 1.5 + 0.5 = 30.5.
double exposureFactor(const BandCalibration& cal)
{
    return cal.irradianceExposureTime * cal.calibration2 * 1000.0 * cal.irradianceGain
        + cal.calibration3;
}

void registerCameraXmpNamespaces()
{
    static std::once_flag once;
    // Runs once however many threads call it; later callers wait until the first has finished.
    // Exiv2 needs its lock function before the parser is used from several threads, and an XmpKey
    // with an unregistered prefix throws, so readBandCalibration() and writeImageMetadata() call
    // this first.
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize(xmpLock, &g_xmpMutex);
        Exiv2::XmpProperties::registerNs(cameraxmp::kFernluxNs, cameraxmp::kFernluxPrefix);
        Exiv2::XmpProperties::registerNs(cameraxmp::kKalmorNs, cameraxmp::kKalmorPrefix);
        Exiv2::XmpProperties::registerNs(cameraxmp::kCameraNs, cameraxmp::kCameraPrefix);
    });
}

std::string getExifValue(const Exiv2::ExifData& exif, const std::string& key)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end())
        return kUnknown;
    return it->toString();
}

std::string getXmpValue(const Exiv2::XmpData& xmp, const std::string& key)
{
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end())
        return kUnknown;
    return it->toString();
}

// Works on a local record, so metadata that is rejected leaves the caller's record and the extras
// as they were. Each pointer in extras is optional and filled just before success.
bool readBandCalibration(const QString& path, BandCalibration& record,
                         const CalibrationExtras& extras, QString* error)
{
    registerCameraXmpNamespaces();
    auto fail = [&](const QString& why, bool log) {
        if (log)
            qDebug().noquote() << why;
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(why, path);
        return false;
    };
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toLocal8Bit().toStdString());
        if (!image.get())
            return fail(QStringLiteral("Read Exif Error."), true);
        image->readMetadata();
        const Exiv2::ExifData exif = image->exifData();
        const Exiv2::XmpData xmp = image->xmpData();
        if (xmp.empty())
            return fail(QStringLiteral("Not Find XmpInfo"), true);
        if (exif.empty())
            return fail(QStringLiteral("Not Find ExifInfo"), true);

        const QString make = QString::fromStdString(getExifValue(exif, "Exif.Image.Make"));
        const std::string calKey = make.toLower() == QLatin1String("fernlux")
            ? "Xmp.Fernlux.RadiometricCalibration_NM"
            : "Xmp.KALMOR.RadiometricCalibration_NM";
        const QString calText = QString::fromStdString(getXmpValue(xmp, calKey));
        const QString polyText = QString::fromStdString(getXmpValue(xmp, "Xmp.Camera.VignettingPolynomial_NM"));
        const QString centreText = QString::fromStdString(getXmpValue(xmp, "Xmp.Camera.VignettingCenter_NM"));
        const QString expText = QString::fromStdString(getXmpValue(xmp, "Xmp.Camera.IrradianceExposureTime"));
        const QString gainText = QString::fromStdString(getXmpValue(xmp, "Xmp.Camera.IrradianceGain"));
        const QString blackText = QString::fromStdString(getExifValue(exif, "Exif.Image.BlackLevel"));
        if (calText.isEmpty() || polyText.isEmpty() || centreText.isEmpty() || expText.isEmpty()
            || gainText.isEmpty() || blackText.isEmpty())
            return fail(QStringLiteral("incomplete calibration metadata"), false);

        const QStringList cal = calText.split(QLatin1Char(','));
        const QStringList poly = polyText.split(QLatin1Char(','));
        const QStringList centre = centreText.split(QLatin1Char(','));
        // Only the first 3, 7 and 2 parts are read, so further parts are ignored. The marker for a
        // missing key has no comma and splits into one part, which fails here.
        if (cal.size() < 3)
            return fail(QStringLiteral("radiometric calibration missing or short"), false);
        if (poly.size() < 7)
            return fail(QStringLiteral("vignetting polynomial missing or short"), false);
        if (centre.size() < 2)
            return fail(QStringLiteral("vignetting centre missing or short"), false);

        BandCalibration r;
        r.calibration1 = toDouble(cal[0]);
        r.calibration2 = toDouble(cal[1]);
        r.calibration3 = toDouble(cal[2]);
        for (int i = 0; i < 7; ++i)
            r.vignettingPolynomial[i] = toDouble(poly[i]);
        r.vignettingCenterX = toDouble(centre[0]);
        r.vignettingCenterY = toDouble(centre[1]);
        r.irradianceExposureTime = toDouble(expText);
        r.irradianceGain = toDouble(gainText);
        bool ok = false;
        const uint v = blackText.trimmed().toUInt(&ok);
        // Takes just a plain whole number that fits 16 bits: 4096 stays 4096, while 70000 or a
        // text with a fraction gives 0.
        r.blackLevel = ok && v <= 0xFFFF ? uint16_t(v) : 0;
        record = r;

        if (extras.keepExif)
            *extras.keepExif = exif;
        if (extras.keepXmp)
            *extras.keepXmp = xmp;
        // EXIF gives a fraction as text, so 41/10 is appended as 4.1. A text in another form
        // appends nothing and the function still returns true, so the list can be shorter than the
        // number of images read into it.
        if (extras.focalLengths) {
            const QString focal = QString::fromStdString(getExifValue(exif, "Exif.Photo.FocalLength"));
            const QStringList nd = focal.split(QLatin1Char('/'));
            bool okN = false, okD = false;
            if (nd.size() == 2) {
                const double n = nd[0].trimmed().toDouble(&okN);
                const double d = nd[1].trimmed().toDouble(&okD);
                if (okN && okD)
                    extras.focalLengths->append(n / d);
            }
        }
        return true;
    } catch (const Exiv2::AnyError& e) {
        return fail(QStringLiteral("Read Exif Error."), true);
    } catch (const std::exception&) {
        return fail(QStringLiteral("Read Exif Error."), true);
    }
}

namespace {

// calibrateBandRows() over rows of one thread; the record's values in
// locals so that the loop has no branch and vectorises (AVX-512 or AVX2 where the
// processor has it), each value computed as vignetting() and the model do.
SIMD_BODY void calibrateRowsDoubleBody(const BandCalibration& cal, double c1k, double ratio, float* output,
                                        const uint16_t* input, int y0, int y1, int startRow, int width)
{
    const double* p = cal.vignettingPolynomial;
    const double c0 = p[0], c1 = p[1], c2 = p[2], c3 = p[3], c4 = p[4], c5 = p[5], c6 = p[6];
    const double cx = cal.vignettingCenterX;
    const int black = int(cal.blackLevel);
    for (int y = y0; y < y1; ++y) {
        // y is the row in the whole image and the centre counts from 1, hence the + 1 here and for
        // x.
        const double dy = y + 1 - cal.vignettingCenterY;
        const uint16_t* in = input + size_t(y - startRow) * width;
        float* out = output + size_t(y - startRow) * width;
        for (int x = 0; x < width; ++x) {
            const int dn = in[x];
            const double dx = x + 1 - cx;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double v = c0 + c1 * r + c2 * r * r + c3 * r * r * r + c4 * r * r * r * r
                + c5 * r * r * r * r * r + c6 * r * r * r * r * r * r;
            // With 1000 counts above black, v = 1, c1k = 2000 and a ratio of 0.8 this is 1000 /
            // 2000 x 0.8 = 0.4. Counts below black normally give a negative value, which the next
            // line raises to 0.
            double value = double(dn - black) / ((1.0 / v) * c1k) * ratio;
            value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
            out[x] = dn == 0 ? 0.0f : float(value);
        }
    }
}

SIMD_WIDE_BUILDS(void, calibrateRowsDouble, calibrateRowsDoubleBody,
                 (const BandCalibration& cal, double c1k, double ratio, float* output, const uint16_t* input,
                  int y0, int y1, int startRow, int width),
                 (cal, c1k, ratio, output, input, y0, y1, startRow, width))

} // namespace

// endRow comes before startRow in the parameters and is exclusive. input and output hold just the
// rows from startRow on. The factors are worked out once, and each thread writes rows of its own,
// so no lock is needed.
void calibrateBandRows(const BandCalibration& cal, const BandScale& scale, float* output,
                       const uint16_t* input, int endRow, int startRow, int width)
{
    const double k = exposureFactor(cal);
    const double ratio = scale.reference / scale.radiance;
    const double c1k = cal.calibration1 * k;
    cv::parallel_for_(cv::Range(startRow, endRow), [&](const cv::Range& range) {
        calibrateRowsDouble(cal, c1k, ratio, output, input, range.start, range.end, startRow, width);
    });
}

namespace {

SIMD_BODY void calibrateBandCountsBody(const BandCalibration& cal, const BandScale& scale, CalibratedForm form,
                                       const uint16_t* input, float* output, int width, int startRow, int rows)
{
    // Rounded to float here, where calibrateBandRows() keeps double. The two models can therefore
    // differ in the last digits and are not interchangeable.
    const float k = float(exposureFactor(cal));
    const double ratio = scale.reference / scale.radiance;
    const bool clamp = form != CalibratedForm::Float32;
    // With the record's values held in locals (the output could alias the
    // record otherwise) the pixel loop has no branch and vectorises; each
    // pixel is computed exactly as pixelSingle() does.
    const double c0 = cal.vignettingPolynomial[0], c1 = cal.vignettingPolynomial[1], c2 = cal.vignettingPolynomial[2],
                 c3 = cal.vignettingPolynomial[3], c4 = cal.vignettingPolynomial[4], c5 = cal.vignettingPolynomial[5],
                 c6 = cal.vignettingPolynomial[6];
    const double cal1 = cal.calibration1;
    const double cx = cal.vignettingCenterX;
    const int black = int(cal.blackLevel);
    for (int r = 0; r < rows; ++r) {
        const uint16_t* in = input + size_t(r) * width;
        float* out = output + size_t(r) * width;
        const double dy = startRow + r + 1 - cal.vignettingCenterY;
        const double dy2 = dy * dy;
        for (int x = 0; x < width; ++x) {
            const double dx = x + 1 - cx;
            // The distance is worked out in double and then rounded, its powers are formed in
            // float and the sum runs in double. Moving one of these roundings can change results.
            const float rr = float(std::sqrt(dx * dx + dy2));
            const float rr2 = rr * rr;
            const float rr3 = rr2 * rr, rr4 = rr2 * rr2;
            const float rr5 = rr4 * rr, rr6 = rr3 * rr3;
            const double v = c0 + c1 * double(rr) + c2 * double(rr2) + c3 * double(rr3) + c4 * double(rr4)
                + c5 * double(rr5) + c6 * double(rr6);
            const float invV = float(1.0 / v);
            const float den = float(double(invV) * cal1);
            const float l = float(int(in[x]) - black) / (den * k);
            float value = float(double(l) * ratio);
            if (clamp)
                value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
            out[x] = in[x] == 0 ? 0.0f : value;
        }
    }
}

} // namespace

SIMD_WIDE_BUILDS(void, calibrateBandCountsHere, calibrateBandCountsBody,
                 (const BandCalibration& cal, const BandScale& scale, CalibratedForm form, const uint16_t* input,
                  float* output, int width, int startRow, int rows),
                 (cal, scale, form, input, output, width, startRow, rows))

BlankTest::BlankTest(const BandCalibration& cal, const BandScale& scale, int width, int height, bool doubleModel)
    : m_cal(cal)
    , m_scale(scale)
    , m_double(doubleModel)
{
    const double k = double(float(exposureFactor(cal)));
    const double ratio = scale.reference / scale.radiance;
    const double cal1 = cal.calibration1;
    // Written as a negation so that NaN also ends here. Returning early sets no threshold; rows()
    // takes a threshold of 0 as the sign to run the model on each row.
    if (!(k > 0.0 && ratio > 0.0 && cal1 > 0.0 && std::isfinite(k * ratio * cal1)) || width < 1 || height < 1)
        return;
    // Bounds of the polynomial over the radii of the image (a little beyond
    // the farthest corner), term by term on short pieces of the range, with
    // room for the rounding of the single-precision powers.
    const double dx = std::max(std::fabs(1 - cal.vignettingCenterX), std::fabs(width - cal.vignettingCenterX));
    // Each axis is farthest from the centre at its first or last pixel: width 1280 and a centre at
    // 600 give max(599, 680) = 680.
    const double dy = std::max(std::fabs(1 - cal.vignettingCenterY), std::fabs(height - cal.vignettingCenterY));
    const double rmax = std::sqrt(dx * dx + dy * dy) * (1.0 + 1e-6) + 1e-3;
    if (!std::isfinite(rmax))
        return;
    const double* c = cal.vignettingPolynomial;
    constexpr int kPieces = 512;
    double low = HUGE_VAL, high = 0.0;
    for (int piece = 0; piece < kPieces; ++piece) {
        const double a = rmax * piece / kPieces, b = rmax * (piece + 1) / kPieces;
        double lo = 0, hi = 0, slack = 0, pa = 1, pb = 1;
        for (int i = 0; i < 7; ++i) {
            // A power of r does not fall as r grows, so a positive coefficient is smallest at a
            // and largest at b, a negative one the other way round. On the piece from 1 to 2 the
            // term -2r lies between -4 and -2.
            lo += c[i] >= 0 ? c[i] * pa : c[i] * pb;
            hi += c[i] >= 0 ? c[i] * pb : c[i] * pa;
            // Adds up the sizes of the terms, not their signed sum, because terms that cancel out
            // still carry their rounding errors.
            slack += std::fabs(c[i]) * pb;
            pa *= a;
            pb *= b;
        }
        low = std::min(low, lo - 1e-6 * slack);
        high = std::max(high, hi + 1e-6 * slack);
    }
    // Den x k must stay a finite positive float everywhere for the rules by
    // the count to hold.
    if (!(low > 1e-30 && high < 1e30 && cal1 * k / low < 1e30 && cal1 * k / high > 1e-30))
        return;
    // A reflectance is about count x ratio x v / (cal1 x k); twice the
    // limit leaves room for every rounding of the model.
    const double decides = std::floor(2.0 * 1e-5 * cal1 * k / (ratio * low)) + 2.0;
    // With cal1 x k = 50000, ratio = 0.5 and low = 0.8 this is floor(2.5) + 2 = 4: counts 1 to 3
    // above black need the model, 4 and more are not blank. From 65536 on no 16-bit count could be
    // settled that way, so the threshold stays unset.
    if (decides < 65536.0)
        m_decides = int(decides);
}

namespace {

// A row's blank test by its counts alone (0, or at most the black level, is
// blank); true when a count between the black level and `decides` needs the
// model. Without branches, so that the loop vectorises.
SIMD_BODY bool blanksByCountBody(const uint16_t* in, uint8_t* out, int width, int black, int decides)
{
    // Collects over the whole row. With black 100 and a threshold of 4, count 100 is blank, 102 is
    // unsure and 104 is not blank.
    int unsure = 0;
    for (int x = 0; x < width; ++x) {
        const int c = in[x];
        const int d = c - black;
        out[x] = uint8_t(int(c == 0) | int(d <= 0));
        unsure |= int(c != 0) & int(d > 0) & int(d < decides);
    }
    return unsure != 0;
}

SIMD_WIDE_BUILDS(bool, blanksByCount, blanksByCountBody,
                 (const uint16_t* in, uint8_t* out, int width, int black, int decides),
                 (in, out, width, black, decides))

} // namespace

// Writes 1 for a blank pixel and 0 otherwise. Each row is first judged by its counts; a single
// unsure count sends the whole row through the model, which then overwrites all its marks.
void BlankTest::rows(const uint16_t* input, uint8_t* blank, int width, int startRow, int rows) const
{
    const int black = int(m_cal.blackLevel);
    std::vector<float> model;
    for (int r = 0; r < rows; ++r) {
        const uint16_t* in = input + size_t(r) * width;
        uint8_t* out = blank + size_t(r) * width;
        if (!blanksByCount(in, out, width, black, m_decides) && m_decides != 0)
            continue;
        // Some count of the row needs the model: the row's values as the
        // run computes them, and their test.
        model.resize(size_t(width));
        // One row per call, so the range is startRow + r to startRow + r + 1, and in already
        // points at that row. Both ways clamp negative values to 0, which is why counts at or
        // below black are blank above.
        if (m_double)
            calibrateBandRows(m_cal, m_scale, model.data(), in, startRow + r + 1, startRow + r, width);
        else
            calibrateBandCountsHere(m_cal, m_scale, CalibratedForm::Float32Clamped, in, model.data(), width,
                                    startRow + r, 1);
        // A NaN result fails the comparison and counts as not blank.
        for (int x = 0; x < width; ++x)
            out[x] = std::fabs(model[size_t(x)]) <= 1e-5f ? 1 : 0;
    }
}

void calibrateBandCounts(const BandCalibration& cal, const BandScale& scale, CalibratedForm form,
                         const uint16_t* input, float* output, int width, int startRow, int rows)
{
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
        // range.start counts within the block, so startRow is added to get the row in the image
        // that the vignetting needs. The parts do not overlap, and the threads share just values
        // they read.
        calibrateBandCountsHere(cal, scale, form, input + size_t(range.start) * width,
                                output + size_t(range.start) * width, width, startRow + range.start,
                                range.end - range.start);
    });
}

// Order matters: the dataset must be closed before Exiv2 opens the same temporary file, and
// commit() comes last, so each earlier failure returns before anything is placed at outputPath.
bool calibrateBandImage(const BandCalibration& cal, const BandScale& scale, CalibratedForm form,
                        const QString& inputPath, const QString& outputPath,
                        const Exiv2::ExifData* exif, const Exiv2::XmpData* xmp, QString* error)
{
    auto fail = [&](const QString& why) {
        qDebug().noquote() << "calibrateBandImage>>>" << why;
        if (error)
            *error = why;
        return false;
    };
    if (isSameFileAsAny(outputPath, {inputPath}))
        return fail(QStringLiteral("output would overwrite its input: %1").arg(outputPath));
    GdalDataset in = openRaster(inputPath);
    if (!in || in->GetRasterCount() < 1)
        return fail(QStringLiteral("cannot open band image %1").arg(inputPath));
    GDALRasterBand* band = in->GetRasterBand(1);
    const int w = band->GetXSize();
    const int h = band->GetYSize();

    AtomicFile out(outputPath);
    {
        const GDALDataType type = form == CalibratedForm::UInt16Scaled ? GDT_UInt16 : GDT_Float32;
        GdalDataset ds = createTiff(out.tempPath(), w, h, 1, type);
        if (!ds)
            return fail(QStringLiteral("cannot create %1").arg(outputPath));
        // Blocks of rows keep memory bounded while the rows of a block run in parallel.
        const int blockRows = std::max(1, std::min(h, int(4194304 / std::max(1, w))));
        // A block holds at most 4194304 pixels, or one row if a row is longer: 4000 wide gives
        // 1048 rows, so 3000 rows go in blocks of 1048, 1048 and 904.
        std::vector<uint16_t> raw(size_t(w) * blockRows);
        std::vector<float> values(size_t(w) * blockRows);
        std::vector<uint16_t> counts(size_t(w) * blockRows);
        GDALRasterBand* ob = ds->GetRasterBand(1);
        for (int y0 = 0; y0 < h; y0 += blockRows) {
            const int rows = std::min(blockRows, h - y0);
            if (band->RasterIO(GF_Read, 0, y0, w, rows, raw.data(), w, rows, GDT_UInt16, 0, 0) != CE_None)
                return fail(QStringLiteral("cannot read %1").arg(inputPath));
            calibrateBandCounts(cal, scale, form, raw.data(), values.data(), w, y0, rows);
            // This form has been clamped to 0 to 1, so the product fits 16 bits. The cast cuts off
            // the fraction, 0.5 gives 32767, and NaN is set to 0 first because converting it to an
            // integer is undefined.
            if (form == CalibratedForm::UInt16Scaled)
                for (size_t i = 0; i < size_t(w) * rows; ++i)
                    counts[i] = std::isnan(values[i]) ? 0 : uint16_t(double(values[i]) * 65535.0);
            const CPLErr err = form == CalibratedForm::UInt16Scaled
                ? ob->RasterIO(GF_Write, 0, y0, w, rows, counts.data(), w, rows, GDT_UInt16, 0, 0)
                : ob->RasterIO(GF_Write, 0, y0, w, rows, values.data(), w, rows, GDT_Float32, 0, 0);
            if (err != CE_None)
                return fail(QStringLiteral("cannot write %1").arg(outputPath));
        }
        QString why;
        // Data still held back by GDAL is written when the dataset closes, so a full disk may show
        // up first here.
        if (!closeDataset(ds, outputPath, &why))
            return fail(why);
    }
    if (form == CalibratedForm::UInt16Scaled && exif && xmp) {
        QString why;
        if (!writeImageMetadata(out.tempPath(), *exif, *xmp, &why))
            return fail(why);
    }
    if (!out.commit())
        return fail(QStringLiteral("cannot place %1").arg(outputPath));
    return true;
}

// Replaces the metadata of an existing image as a whole: clearMetadata() drops what was read from
// the file, so it is not mixed with the values passed in.
bool writeImageMetadata(const QString& path, const Exiv2::ExifData& exif,
                        const Exiv2::XmpData& xmp, QString* error)
{
    registerCameraXmpNamespaces();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toLocal8Bit().toStdString());
        if (!image.get())
            throw Exiv2::Error(Exiv2::kerFileOpenFailed, path.toStdString());
        image->readMetadata();
        image->clearMetadata();
        image->setExifData(exif);
        image->setXmpData(xmp);
        image->writeMetadata();
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "writeImageMetadata>>>" << path << e.what();
        if (error)
            *error = QStringLiteral("cannot write metadata into %1: %2").arg(path, QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace skyproc
