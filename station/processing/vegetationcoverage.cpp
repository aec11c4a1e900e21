/*
 * Runs four kinds of task on a capture of four band images: a coverage preview, a vegetation index
 * raster, one reflectance image per band, and a merged four-band raster. Each slot goes through
 * runTask, which takes over the task's calibration lists, calls the matching run step and emits
 * one closing event; the steps emit progress in between. A step checks its input, has the bands
 * registered and corrected, computes its product and places it under its final name near the end.
 * The lists, focal lengths and band metadata are members that later runs overwrite, so an object
 * can work on only one task at a time.
 */
#include "skylookprocessing/vegetationcoverage.h"
#include "gdalhelpers.h"
#include "skylookprocessing/processingpaths.h"
#include "skylookprocessing/thematiccolor.h"
#include "skylookprocessing/vegetationrules.h"
#include "workercommon.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <exiv2/exiv2.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>

#include <cmath>
#include <future>
#include <memory>
#include <vector>

using namespace skyproc;

namespace skyproc {
// Metadata of the four bands in band order. The correction step fills it through the keepExif and
// keepXmp pointers of a job, and the merged product later starts from the entry of band 0.
struct BandMetadata {
    Exiv2::ExifData exif[4];
    Exiv2::XmpData xmp[4];
};
} // namespace skyproc

namespace {

const QString kId = QStringLiteral("id");
const QString kFlag = QStringLiteral("flag");
const QString kRatio = QStringLiteral("ratio");

// Preview colours (vegetation, other) of schemes 0..4; others use scheme 5's ends.
void previewColors(int colorIndex, QRgb& veg, QRgb& other)
{
    const unsigned scheme = colorIndex >= 0 && colorIndex <= 4 ? unsigned(colorIndex) : 5u;
    // thematicClassColor leaves the top byte 0; it is set here because QRgb keeps alpha there, and
    // the picture needs opaque pixels.
    veg = 0xFF000000u | thematicClassColor(11, scheme);
    other = 0xFF000000u | thematicClassColor(0, scheme);
}

// GDAL converts the stored type to float while reading, so row must have room for w floats. A
// failed read is returned and not logged here.
bool rowRead(GDALDataset* ds, int y, int w, float* row)
{
    return ds->GetRasterBand(1)->RasterIO(GF_Read, 0, y, w, 1, row, w, 1, GDT_Float32, 0, 0) == CE_None;
}

} // namespace

CVegetationCoverageThread::CVegetationCoverageThread(QObject* parent)
    : QObject(parent)
    , bandMetadata(new BandMetadata)
{
    initProcessingLibraries();
}

// Defaulted in this file because BandMetadata is complete only here, and deleting it needs the
// full type.
CVegetationCoverageThread::~CVegetationCoverageThread() = default;

bool CVegetationCoverageThread::checkBandFilesExist(const QString& folder, const QStringList& names) const
{
    if (names.size() < 4)
        return false;
    // Only the first four names are looked at. An empty folder means the names are already usable
    // paths, and a directory of that name does not count as a file.
    for (int k = 0; k < 4; ++k)
        if (!QFileInfo(folder.isEmpty() ? names[k] : folder + QLatin1Char('/') + names[k]).isFile())
            return false;
    return true;
}

void CVegetationCoverageThread::getBackgroundColor(int flag, int scheme, uint8_t& red, uint8_t& green,
                                                   uint8_t& blue) const
{
    // With a nonzero flag the colours keep what the caller put in. Scheme 3 gets 255, 250, 250,
    // the same blank colour that paintThematicRow uses.
    if (flag != 0)
        return;
    if (scheme == 3) {
        red = 255;
        green = 250;
        blue = 250;
    } else {
        red = green = blue = 245;
    }
}

bool CVegetationCoverageThread::acceptTask(const QVariantMap& task)
{
    // A task with another id is dropped without an event, so its sender must not wait for one. The
    // lists are only converted here; each run step checks them with checkCalibrationLists before
    // use.
    if (task.value(kId).toInt() != runFlag)
        return false;
    radianceList = toDoubleList(task.value(QStringLiteral("radianceList")));
    refList = toDoubleList(task.value(QStringLiteral("refList")));
    regList = toHomographyList(task.value(QStringLiteral("regList")));
    return true;
}

QVariantMap CVegetationCoverageThread::failure(int id, const QString& error) const
{
    qDebug().noquote() << "vegetation run failed>>>" << error;
    return failedRunEvent(id, error);
}

void CVegetationCoverageThread::runTask(const QVariantMap& task, RunStep run, ReportSignal report)
{
    if (!acceptTask(task))
        return;
    QVariantMap result;
    QString error;
    // The step and the guard report through the same error string. On failure the result is
    // replaced as a whole, so values a step had already filled in do not reach the receiver. An
    // accepted task thus ends in one closing event, whether it worked or not.
    if (!guarded([&] { return (this->*run)(task, result, &error); }, &error))
        result = failure(runFlag, error);
    emit (this->*report)(result);
}

// ---------------------------------------------------------------------------
// Coverage preview

void CVegetationCoverageThread::slotOnStartVCPreviewDetermine(QVariantMap dataMap)
{
    runTask(dataMap, &CVegetationCoverageThread::runPreview, &CVegetationCoverageThread::signalVCEvent);
}

bool CVegetationCoverageThread::runPreview(const QVariantMap& task, QVariantMap& result, QString* error)
{
    // Copied once, so that all events of this run carry the same id.
    const int id = runFlag;
    greyBoardComputeOrNot = task.value(QStringLiteral("greyBoardComputeOrNot")).toInt();
    const QString name = task.value(QStringLiteral("name")).toString();
    const QString cameraSN = task.value(QStringLiteral("cameraSN")).toString();
    const int colorIndex = task.value(QStringLiteral("colorIndex")).toInt();
    const QString output = toSlashes(task.value(QStringLiteral("output")).toString());
    const QStringList pathList = task.value(QStringLiteral("pathList")).toStringList();

    CaptureFiles files;
    if (!collectCapture(task.value(QStringLiteral("originalPath")).toString(), pathList, files, error))
        return false;
    if (!checkCalibrationLists(radianceList, refList, regList, greyBoardComputeOrNot != 0, error))
        return false;
    if (!checkNameParts({cameraSN, name}, error))
        return false;
    const QString coverageTif = QStringLiteral("%1/%2_%3vc.tif").arg(files.folder1, cameraSN, files.prefix);
    const QString previewJpg = coverageTif.left(coverageTif.size() - 3) + QStringLiteral("jpg");
    // This step does not write the two rasters in the output folder: it deletes any left from
    // earlier runs and puts their paths into the report.
    const QString valueTif = QStringLiteral("%1/%2_%3vcout.tif").arg(output, cameraSN, files.prefix);
    const QString extentTif = QStringLiteral("%1/%2_%3%4.tif").arg(output, cameraSN, files.prefix, QString::fromUtf8("植被范围"));
    const QString thematic = QStringLiteral("%1/%2_%3_vc_thematic.jpg").arg(output, name, files.folderName);
    for (const QString& out : {coverageTif, previewJpg, valueTif, extentTif})
        if (isSameFileAsAny(out, files.bands))
            return failStep(error, QStringLiteral("product would overwrite a band image: %1").arg(out));
    qDebug().noquote() << "slotOnStartVCPreviewDetermine>>>" << coverageTif << colorIndex << output << files.name1
                       << files.folder1 << files.bands;
    // Products of earlier runs that this run replaces by its report.
    QFile::remove(valueTif);
    QFile::remove(extentTif);

    // Declared ahead of the band datasets below, so whichever return is taken, those are closed
    // before the temp folder object is destroyed.
    RunTempFolder temp;
    CorrectionJob job = correctionJob(files, temp, regList, refList, bandCalibration);
    job.form = CalibratedForm::Float32Clamped;
    job.divisor = bandDivisors(radianceList, greyBoardComputeOrNot != 0);
    // Filled during the correction and read further down for the ground area of a pixel, so
    // registerAndCorrect has to come first.
    job.focalLengths = &focalLengths;
    job.progress = [&](double p) { emit signalVCEvent(runEvent(id, 1, p)); };
    QStringList corrected;
    if (!registerAndCorrect(job, corrected, error))
        return false;

    ensureOutputFolder(output);
    CoverageThresholds thresholds;
    thresholds.ndviSoil = task.value(QStringLiteral("ndvi_soil")).toFloat();
    thresholds.ndviVeg = task.value(QStringLiteral("ndvi_veg")).toFloat();
    thresholds.gred = task.value(QStringLiteral("gred")).toFloat();
    thresholds.rrvi = task.value(QStringLiteral("rrvi")).toFloat();

    GdalDataset in[4];
    if (!openBandRasters(corrected, in, error))
        return false;
    const int w = in[0]->GetRasterXSize();
    const int h = in[0]->GetRasterYSize();

    const double pitch = cameraSN.startsWith(QLatin1String("CA")) ? 3.75
        : cameraSN.startsWith(QLatin1String("CG"))                 ? 3.45
                                                                   : 2.7;
    const double height = task.value(QStringLiteral("relativeHeight")).toDouble();
    float area = 0.0f;
    // Without a usable focal length the run goes on: coverage and ratio do not depend on it, only
    // the two areas become 0.
    if (focalLengths.isEmpty() || focalLengths[0] <= 0.0 || !std::isfinite(focalLengths[0])) {
        qDebug().noquote() << "slotOnStartVCPreviewDetermine>>> no focal length in the band metadata, areas are 0";
    } else {
        // Side of the ground square that one pixel covers. With pitch 3.75, focal length 8 and
        // height 100 it is 3.75 / 8 / 1000 * 100 = 0.046875, so the pixel's area is about 0.0022.
        // A task without relativeHeight gives 0.
        const float g = float(pitch / focalLengths[0] / 1000.0 * height);
        area = g * g;
    }

    // The raster grows under a temporary path, and the final name is touched only by commit at the
    // end, so a failure before that leaves an earlier raster in place.
    AtomicFile coverageFile(coverageTif);
    GdalDataset coverage = createTiff(coverageFile.tempPath(), w, h, 1, GDT_Float32);
    if (!coverage)
        return failStep(error, QStringLiteral("cannot create %1").arg(coverageTif));

    // The whole result is kept because the picture and the raster are made in a second pass. The
    // cast comes before the product, so large images do not overflow int.
    std::vector<float> grid(size_t(w) * h);
    std::vector<float> r[4];
    for (auto& row : r)
        row.resize(w);
    qint64 valid = 0, nonFinite = 0;
    double sum = 0.0;
    PercentGate gate;
    const float nan = std::nanf("");
    for (int y = 0; y < h; ++y) {
        for (int k = 0; k < 4; ++k)
            if (!rowRead(in[k].get(), y, w, r[k].data()))
                return failStep(error, QStringLiteral("cannot read %1").arg(corrected[k]));
        for (int x = 0; x < w; ++x) {
            PixelKind kind;
            // Blank and non-finite pixels come back as NaN. Only valid ones enter the sum, since a
            // single NaN would turn the mean into NaN.
            const float c = coverageOfPixel(r[0][x], r[1][x], r[2][x], r[3][x], thresholds, kind);
            if (kind == PixelKind::NonFinite) {
                ++nonFinite;
            } else if (kind == PixelKind::Valid) {
                ++valid;
                sum += c;
            }
            grid[size_t(y) * w + x] = c;
        }
        // The gate lets an event through only when the whole percent changes, so tall images do
        // not send one per row. The last of 200 rows gives 99.5, cut to 99; the end is told by the
        // closing event.
        const int percent = int(double(y) / h * 100.0);
        if (gate.changed(percent))
            emit signalVCEvent(runEvent(id, 1, percent));
    }

    QRgb vegColor, otherColor;
    previewColors(colorIndex, vegColor, otherColor);
    QImage image(w, h, QImage::Format_RGB32);
    std::vector<float> row(w);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float v = grid[size_t(y) * w + x];
            // Soil has coverage 0 and is stored as NaN, so the raster holds numbers only where
            // there is cover. The small limit also catches values that are merely close to 0.
            if (std::fabs(v) <= 1e-5f) {
                row[x] = nan;
                line[x] = otherColor;
            } else {
                row[x] = v;
                line[x] = vegColor;
            }
        }
        if (coverage->GetRasterBand(1)->RasterIO(GF_Write, 0, y, w, 1, row.data(), w, 1, GDT_Float32, 0, 0) != CE_None)
            return failStep(error, QStringLiteral("cannot write %1").arg(coverageTif));
    }
    // Closed before the commit, because GDAL may hold rows back until then and a late write error
    // would otherwise go unseen. The picture is saved in between, so if that fails the earlier
    // raster stays.
    if (!closeDataset(coverage, coverageTif, error))
        return false;
    if (!saveRotatedJpeg(image.convertToFormat(QImage::Format_RGB888), previewJpg, error))
        return false;
    if (!coverageFile.commit())
        return failStep(error, QStringLiteral("cannot place %1").arg(coverageTif));

    // Areas are pixel counts times the area of one pixel. With 1000 valid and 50 non-finite pixels
    // of 0.0022, the total is 2.31 and the vegetation area 2.2; blank pixels enter neither. The
    // ratio is the mean coverage, a fraction of 1 and not a percentage.
    result = QVariantMap{{kId, id},
                         {kFlag, 0},
                         {QStringLiteral("totalArea"), float(valid) * area + float(nonFinite) * area},
                         {QStringLiteral("vegArea"), float(valid) * area},
                         {kRatio, float(sum / double(valid))},
                         {QStringLiteral("vcjpg"), previewJpg},
                         {QStringLiteral("vegRaster"), extentTif},
                         {QStringLiteral("vcValue"), valueTif},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("lgtlat"), task.value(QStringLiteral("lgtlat")).toString()},
                         {QStringLiteral("photoDate"), task.value(QStringLiteral("photoDate")).toString()},
                         {QStringLiteral("thematic"), thematic}};
    return true;
}

// ---------------------------------------------------------------------------
// Vegetation index run

void CVegetationCoverageThread::slotOnNDVIAndGNDVIAndNDWI(QVariantMap dataMap)
{
    runTask(dataMap, &CVegetationCoverageThread::runIndex, &CVegetationCoverageThread::sgnalRandianceEvent);
}

bool CVegetationCoverageThread::runIndex(const QVariantMap& task, QVariantMap& result, QString* error)
{
    const int id = runFlag;
    greyBoardComputeOrNot = task.value(QStringLiteral("greyBoardComputeOrNot")).toInt();
    const QString name = task.value(QStringLiteral("name")).toString();
    const QString cameraSN = task.value(QStringLiteral("cameraSN")).toString();
    const QString output = toSlashes(task.value(QStringLiteral("output")).toString());
    RunIndex indexType = RunIndex::Ndvi;
    // Refused before any file is looked at, because the index name becomes part of each product's
    // name.
    if (!runIndexFrom(task.value(QStringLiteral("indexType")).toInt(), indexType))
        return failStep(error,
                        QStringLiteral("unknown index type %1").arg(task.value(QStringLiteral("indexType")).toInt()));
    const QString tag = indexName(indexType);

    CaptureFiles files;
    if (!collectTaskCapture(task, files, error))
        return false;
    if (!checkCalibrationLists(radianceList, refList, regList, greyBoardComputeOrNot != 0, error))
        return false;
    if (!checkNameParts({cameraSN, name}, error))
        return false;
    const QString indexTif = QStringLiteral("%1/%2_%3%4.tif").arg(files.folder1, cameraSN, files.prefix, tag);
    const QString indexJpg = indexTif.left(indexTif.size() - 3) + QStringLiteral("jpg");
    // The copy in the shared temp folder starts with the capture folder's name, so equal image
    // names from different captures do not collide there. The region statistics look their rasters
    // up by this pattern.
    const QString tempIndexTif =
        QStringLiteral("%1/%2_%3_%4%5.tif").arg(sharedTempFolder(), files.folderName, cameraSN, files.prefix, tag);
    const QString thematic = QStringLiteral("%1/%2_%3_%4_thematic.jpg").arg(output, name, files.folderName, tag);
    for (const QString& out : {indexTif, indexJpg})
        if (isSameFileAsAny(out, files.bands))
            return failStep(error, QStringLiteral("product would overwrite a band image: %1").arg(out));

    RunTempFolder temp;
    CorrectionJob job = correctionJob(files, temp, regList, refList, bandCalibration);
    job.form = CalibratedForm::Float32Clamped;
    job.divisor = bandDivisors(radianceList, greyBoardComputeOrNot != 0);
    job.progress = [&](double p) { emit sgnalRandianceEvent(runEvent(id, 1, p)); };
    // The registered bands stay in memory, and the loop below asks for corrected rows strip by
    // strip, so no corrected raster is written in between.
    RegisteredBands bands;
    if (!registerInMemory(job, bands, error))
        return false;

    ensureOutputFolder(output);
    classBreaks = vegetationClassBreaks();
    const int w = bands.width;
    const int h = bands.height;
    AtomicFile tempIndexFile(tempIndexTif);
    AtomicFile indexFile(indexTif);
    GdalDataset index = createTiff(indexFile.tempPath(), w, h, 1, GDT_Float32);
    if (!index)
        return failStep(error, QStringLiteral("cannot create %1").arg(indexTif));
    // Where the temp folder and the capture share a file system, the temp
    // folder's copy is the product's own file under a second name: written,
    // synced and freed once. Neither name is written to once placed (a later
    // run replaces both by rename). Elsewhere the copy is written beside.
    const bool linked = linkFile(indexFile.tempPath(), tempIndexFile.tempPath());
    // Both stay empty when the link was made. The writing task takes a null tempIndexRows as
    // nothing more to write, since the product's rows then already appear under the second name.
    GdalDataset tempIndex;
    std::unique_ptr<RasterRowWriter> tempIndexRows;
    if (!linked) {
        tempIndex = createTiff(tempIndexFile.tempPath(), w, h, 1, GDT_Float32);
        if (!tempIndex)
            return failStep(error, QStringLiteral("cannot create %1").arg(tempIndexTif));
        tempIndexRows.reset(new RasterRowWriter(tempIndex.get(), tempIndexFile.tempPath(), tempIndexTif));
    }
    RasterRowWriter indexRows(index.get(), indexFile.tempPath(), indexTif);

    // Reflectance, index and picture strip by strip, the strips in parallel;
    // each chunk of rows (progress in whole percent of the rows done, as the
    // run reports it) is written to the index rasters, and its picture rows
    // to the turned picture, on a thread of their own while the next chunk is
    // worked out.
    const int chunkRows = std::max(1, h / 100);
    // Two buffers take turns: while chunk n is computed in one, chunk n - 1 is written from the
    // other. That write is waited for before chunk n is handed over, so chunk n + 1 finds its
    // buffer free. The picture rows below alternate in the same way.
    std::vector<float> grids[2] = {std::vector<float>(size_t(w) * chunkRows), std::vector<float>(size_t(w) * chunkRows)};
    // Set on the writing thread and read here only after get(), which makes the access safe from a
    // race.
    QString writeError;
    // The picture is painted turned, as its JPEG holds it.
    QImage turned = pictureForTurnedRows(h, w);
    if (turned.isNull())
        return failStep(error, QStringLiteral("cannot make the picture (out of memory)"));
    // Taken once, before any writing task starts. The tasks write through this pointer, so turned
    // must not be copied, replaced or resized until the last one is done.
    uchar* const turnedBits = turned.bits();
    const size_t turnedLine = size_t(turned.bytesPerLine());
    PercentGate gate;
    // Sets the gate to 40, where the progress of this loop begins, so that a ratio still at 40
    // sends no event.
    gate.changed(40.0);
    const ThematicRamp ramp(classBreaks);
    constexpr int kStripRows = 4;
    // The index reads two bands (the other one and near infrared); of the two
    // left only the blank test counts, which their counts mostly decide. A
    // band that is blank enters as reflectance 0, one that is not as 1: the
    // index and the blank marker come out as from the full reflectances.
    const int other = indexType == RunIndex::Ndvi ? 1 : indexType == RunIndex::Gndvi ? 0 : 2;
    // An entry left null means full reflectance. For NDVI these are red (1) and near infrared (3),
    // while green (0) and red edge (2) get the cheaper blank test.
    std::vector<std::unique_ptr<BlankTest>> blankTests(4);
    for (int k = 0; k < 3; ++k)
        if (k != other)
            blankTests[size_t(k)].reset(new BlankTest(bands.calibration[k], bands.scale[k], w, h));
    // Each strip of a chunk has its buffers for the whole run (made anew for
    // every chunk they cost a page fault every 4 KiB).
    const size_t paintedLine = size_t(w) * 3;
    struct StripBuffers {
        std::vector<float> r[4];
        std::vector<uint8_t> blank;
        std::vector<uint16_t> counts;
    };
    std::vector<uchar> pictureRows[2] = {std::vector<uchar>(paintedLine * chunkRows),
                                         std::vector<uchar>(paintedLine * chunkRows)};
    // Rounded up so that a short last strip has buffers too: 9 rows in strips of 4 need 3. Buffers
    // belong to a strip and not to a thread, so strips running in parallel share none.
    std::vector<StripBuffers> stripBuffers(size_t((chunkRows + kStripRows - 1) / kStripRows));
    for (StripBuffers& b : stripBuffers) {
        for (auto& band : b.r)
            band.resize(size_t(w) * kStripRows);
        b.blank.resize(size_t(w) * kStripRows);
        b.counts.resize(size_t(w) * kStripRows);
    }
    // The destructor of a std::async future blocks until its task has ended. As the last declared,
    // this one is destroyed first, so an early return cannot free the grids, the picture or the
    // raster writers under a running task.
    std::future<bool> writing; // after what it writes: waited for on every way out
    for (int c0 = 0; c0 < h; c0 += chunkRows) {
        const int c1 = std::min(h, c0 + chunkRows);
        const int strips = (c1 - c0 + kStripRows - 1) / kStripRows;
        std::vector<float>& grid = grids[(c0 / chunkRows) % 2];
        uchar* const picture = pictureRows[(c0 / chunkRows) % 2].data();
        // Strips write only their own rows of grid and picture and their own buffers. The band
        // data and blank tests are shared, so their row functions are called from several threads
        // at once and must stay fit for that.
        cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
            for (int strip = range.start; strip < range.end; ++strip) {
                std::vector<float>(&r)[4] = stripBuffers[size_t(strip)].r;
                std::vector<uint8_t>& blank = stripBuffers[size_t(strip)].blank;
                uint16_t* const counts = stripBuffers[size_t(strip)].counts.data();
                const int y0 = c0 + strip * kStripRows;
                // The last strip of a chunk may be shorter. With 9 rows the third strip has one,
                // and asking for 4 would reach into the next chunk.
                const int rows = std::min(kStripRows, c1 - y0);
                for (int k = 0; k < 4; ++k) {
                    if (!blankTests[size_t(k)]) {
                        bands.correctRows(k, y0, rows, r[k].data(), counts);
                        continue;
                    }
                    blankTests[size_t(k)]->rows(bands.countRows(k, y0, rows, counts), blank.data(), w, y0, rows);
                    // 0 fails the per-pixel blank test and 1 passes it. Since the index formula
                    // does not use this band, its true value is not needed.
                    for (size_t i = 0; i < size_t(w) * rows; ++i)
                        r[k][i] = blank[i] ? 0.0f : 1.0f;
                }
                for (int y = y0; y < y0 + rows; ++y) {
                    const size_t at = size_t(y - y0) * w;
                    float* out = grid.data() + size_t(y - c0) * w;
                    for (int x = 0; x < w; ++x)
                        out[x] = vegetationIndexOfPixel(indexType, r[0][at + x], r[1][at + x], r[2][at + x],
                                                        r[3][at + x]);
                    // Painted right after the row is computed, while its values are still in
                    // cache. Blank pixels get the background colour from paintThematicRow itself.
                    paintThematicRow(ramp, 5, out, w, picture + size_t(y - c0) * paintedLine);
                }
            }
        });
        // Waits for the previous chunk before the next write starts, so rows reach the rasters in
        // order and no writer is used by two threads. get() also empties the future, so valid() is
        // false until the assignment below.
        if (writing.valid() && !writing.get())
            return failStep(error, writeError);
        const float* done = grid.data();
        // c0, c1, done and picture are captured by value because they end with this loop pass
        // while the task may still run. The rest is captured by reference and lives longer than
        // the future.
        writing = std::async(std::launch::async, [&, c0, c1, done, picture] {
            // The chunk's picture rows go to the turned picture in runs of the
            // whole chunk (runs of a strip's rows cost the memory its lines
            // many times over).
            placeRowsTurned(picture, paintedLine, 0, w, h, c0, c1 - c0, turnedBits, turnedLine);
            return (!tempIndexRows || tempIndexRows->write(c0, c1 - c0, done, &writeError))
                && indexRows.write(c0, c1 - c0, done, &writeError);
        });
        // Maps the rows done onto 40..100. With 1000 rows in chunks of 10, the first chunk gives 9
        // / 1000 * 60 + 40 = 40.54 and the last 99.94.
        const double ratio = double(c1 - 1) / h * 60.0 + 40.0;
        if (gate.changed(ratio))
            emit sgnalRandianceEvent(runEvent(id, 1, ratio));
    }
    // The loop waits only for the chunk before the current one, so the last write is still open
    // here. It must end before the rasters are closed and the picture is encoded.
    if (writing.valid() && !writing.get())
        return failStep(error, writeError);
    // The picture is encoded while the rasters are closed and synced; it is
    // written only once they are.
    QByteArray jpeg;
    QString jpegError;
    // Declared after the bytes and the error text it fills, so a return below waits for the
    // encoder before those are destroyed.
    std::future<bool> encoded =
        std::async(std::launch::async, [&] { return encodeJpeg(turned, jpeg, &jpegError); });
    // Closing makes GDAL write out what it still holds; syncing earlier could miss those parts.
    if (!closeDataset(tempIndex, tempIndexTif, error) || !closeDataset(index, indexTif, error))
        return false;
    // The second name must still be the written file (a writer that put a
    // new file in place of the old one would leave it behind).
    if (linked && !isSameFile(indexFile.tempPath(), tempIndexFile.tempPath()))
        return failStep(error, QStringLiteral("cannot write %1: the copy lost its file").arg(tempIndexTif));
    // Both files are synced before either gets its final name, so a name does not point at data
    // that has not been pushed to disk.
    if (!tempIndexFile.sync() || !indexFile.sync())
        return failStep(error, QStringLiteral("cannot place %1").arg(indexTif));
    if (!encoded.get())
        return failStep(error, jpegError);
    // Comes before the rasters are placed: if the picture cannot be saved, the rasters of an
    // earlier run keep their names.
    if (!saveBytes(jpeg, indexJpg, error))
        return false;
    if (!commitBoth(tempIndexFile, indexFile))
        return failStep(error, QStringLiteral("cannot place %1").arg(indexTif));

    // Here the ratio is a fixed 100, whereas the preview reports the mean coverage under the same
    // key. The thematic path is only named for the receiver; this step does not write it.
    result = QVariantMap{{kId, id},
                         {kFlag, 0},
                         {kRatio, 100},
                         {QStringLiteral("vcjpg"), indexJpg},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("lgtlat"), task.value(QStringLiteral("lgtlat")).toString()},
                         {QStringLiteral("photoDate"), task.value(QStringLiteral("photoDate")).toString()},
                         {QStringLiteral("thematic"), thematic}};
    return true;
}

// ---------------------------------------------------------------------------
// Reflectance from reference objects

void CVegetationCoverageThread::slotOnRefObjectKeep(QVariantMap dataMap)
{
    runTask(dataMap, &CVegetationCoverageThread::runRefObject, &CVegetationCoverageThread::sgnalRandianceEvent);
}

bool CVegetationCoverageThread::runRefObject(const QVariantMap& task, QVariantMap& result, QString* error)
{
    const int id = runFlag;
    CaptureFiles files;
    if (!collectTaskCapture(task, files, error))
        return false;
    // Passes true whatever the task says, since this run divides by the radiance list itself and
    // cannot do without it.
    if (!checkCalibrationLists(radianceList, refList, regList, true, error))
        return false;
    qDebug().noquote() << "slotOnRefObjectKeep" << files.dot << files.name1 << files.folder1 << files.bands;

    RunTempFolder temp;
    CorrectionJob job = correctionJob(files, temp, regList, refList, bandCalibration);
    job.divisor = radianceList;
    job.form = CalibratedForm::UInt16Scaled;
    job.focalLengths = &focalLengths;
    // Points at the arrays of the member, so the metadata outlives this run's job.
    job.keepExif = bandMetadata->exif;
    job.keepXmp = bandMetadata->xmp;
    job.progress = [&](double p) { emit sgnalRandianceEvent(runEvent(id, 1, p)); };
    QStringList corrected;
    if (!registerAndCorrect(job, corrected, error))
        return false;
    emit sgnalRandianceEvent(runEvent(id, 1, 100));

    // The four products of this run replace those of an earlier run: all are
    // written first, then placed, so a failure leaves the earlier ones whole.
    QStringList products;
    std::vector<std::unique_ptr<AtomicFile>> outs;
    for (int k = 0; k < 4; ++k) {
        const QFileInfo band(files.bands[k]);
        // Each product lies beside its band with a prefix: IMG_0001_555nm.tif becomes
        // REF_IMG_0001_555nm.tif. The check below covers a band list that already contains such a
        // name.
        products << QStringLiteral("%1/REF_%2").arg(band.path(), band.fileName());
        if (isSameFileAsAny(products[k], files.bands))
            return failStep(error, QStringLiteral("product would overwrite a band image: %1").arg(products[k]));
        outs.emplace_back(new AtomicFile(products[k]));
        if (!copyFileChecked(corrected[k], outs.back()->tempPath(), error))
            return false;
    }
    for (int k = 0; k < 4; ++k)
        if (!outs[k]->commit())
            return failStep(error, QStringLiteral("cannot place %1").arg(products[k]));
    qDebug().noquote() << "slotOnRefObjectKeep end:";
    // The two areas are fixed numbers and not measurements. vcjpg carries the path of the first
    // product, which is the corrected band and not a preview picture.
    result = QVariantMap{{kId, id},
                         {kFlag, 0},
                         {kRatio, 100},
                         {QStringLiteral("totalArea"), 100},
                         {QStringLiteral("vegArea"), 10},
                         {QStringLiteral("vcjpg"), products[0]},
                         {QStringLiteral("name"), task.value(QStringLiteral("name")).toString()}};
    return true;
}

void CVegetationCoverageThread::slotOnMultipleRefObjectKeep(QVariantMap dataMap)
{
    runTask(dataMap, &CVegetationCoverageThread::runMultipleRefObject, &CVegetationCoverageThread::sgnalRandianceEvent);
}

bool CVegetationCoverageThread::runMultipleRefObject(const QVariantMap& task, QVariantMap& result, QString* error)
{
    const int id = runFlag;
    const QString cameraSN = task.value(QStringLiteral("cameraSN")).toString();
    greyBoardComputeOrNot = task.value(QStringLiteral("greyBoardComputeOrNot")).toInt();
    CaptureFiles files;
    if (!collectTaskCapture(task, files, error))
        return false;
    if (!checkCalibrationLists(radianceList, refList, regList, greyBoardComputeOrNot != 0, error))
        return false;
    if (!checkNameParts({cameraSN}, error))
        return false;
    // The suffix tells the two sorts of product apart, so a run with the grey board and one
    // without it do not replace each other's file.
    const QString product = QStringLiteral("%1/%2_%3%4.tif")
                                .arg(files.folder1, cameraSN, files.prefix,
                                     greyBoardComputeOrNot == 1 ? QStringLiteral("REF") : QStringLiteral("RAN"));
    if (isSameFileAsAny(product, files.bands))
        return failStep(error, QStringLiteral("product would overwrite a band image: %1").arg(product));

    RunTempFolder temp;
    CorrectionJob job = correctionJob(files, temp, regList, refList, bandCalibration);
    job.form = CalibratedForm::Float32Clamped;
    job.divisor = bandDivisors(radianceList, greyBoardComputeOrNot != 0);
    job.focalLengths = &focalLengths;
    job.keepExif = bandMetadata->exif;
    job.keepXmp = bandMetadata->xmp;
    job.progress = [&](double p) { emit sgnalRandianceEvent(runEvent(id, 1, p)); };
    QStringList corrected;
    if (!registerAndCorrect(job, corrected, error))
        return false;

    AtomicFile out(product);
    {
        // Opened only for the size, then closed again. The enclosing block makes sure that the
        // merged dataset is gone before the metadata is written into the same file.
        GdalDataset first = openRaster(corrected[0]);
        if (!first)
            return failStep(error, QStringLiteral("cannot open %1").arg(corrected[0]));
        const int w = first->GetRasterXSize();
        const int h = first->GetRasterYSize();
        first.reset();
        GdalDataset ds = createTiff(out.tempPath(), w, h, 4, GDT_Float32);
        if (!ds)
            return failStep(error, QStringLiteral("cannot create %1").arg(product));
        // One band is held at a time, reused for all four: for 1280 x 960 pixels that is about 4.9
        // MB instead of four times as much.
        std::vector<float> band(size_t(w) * h);
        for (int k = 0; k < 4; ++k) {
            GdalDataset in = openRaster(corrected[k]);
            // GDAL counts bands from 1, so corrected[k] becomes band k + 1. This order has to
            // match the wavelength and band name lists written below.
            if (!in || in->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, band.data(), w, h, GDT_Float32, 0, 0) != CE_None
                || ds->GetRasterBand(k + 1)->RasterIO(GF_Write, 0, 0, w, h, band.data(), w, h, GDT_Float32, 0, 0) != CE_None)
                return failStep(error, QStringLiteral("cannot merge band %1 into %2").arg(k + 1).arg(product));
        }
        if (!closeDataset(ds, product, error))
            return false;
    }
    emit sgnalRandianceEvent(runEvent(id, 1, 100));

    // Copies, so that removing and replacing tags leaves the metadata kept in the member
    // unchanged.
    Exiv2::ExifData exif = bandMetadata->exif[0];
    Exiv2::XmpData xmp = bandMetadata->xmp[0];
    // The merged product carries no georeferencing, also not through band 1's tags.
    // (GeoTIFF tags: model pixel scale, tie points, transformation, geo keys.)
    for (auto it = exif.begin(); it != exif.end();) {
        const uint16_t tag = it->tag();
        const bool geo = tag == 33550 || tag == 33922 || tag == 34264 || tag == 34735 || tag == 34736 || tag == 34737;
        // erase returns the entry after the removed one, so the loop steps on only when nothing
        // was erased; stepping in both cases would skip a tag.
        it = geo ? exif.erase(it) : std::next(it);
    }
    exif["Exif.Image.Artist"] = "QV750";
    exif["Exif.Image.ImageDescription"] = "central_wavelength:555nm,660nm,720nm,840nm";
    xmp["Xmp.Camera.CentralWavelength"] = "555nm,660nm,720nm,840nm";
    xmp["Xmp.Camera.BandName"] = "GREEN,RED,REDEDGE,NIR";
    // Done on the temporary file after GDAL has closed it and before the commit, so the product
    // appears under its name with pixels and metadata together.
    if (!writeImageMetadata(out.tempPath(), exif, xmp, error))
        return false;
    if (!out.commit())
        return failStep(error, QStringLiteral("cannot place %1").arg(product));
    qDebug().noquote() << "run slotOnMultipleRefObjectKeep end:";
    result = QVariantMap{{kId, id},
                         {kFlag, 0},
                         {kRatio, 100},
                         {QStringLiteral("totalArea"), 100},
                         {QStringLiteral("vegArea"), 10},
                         {QStringLiteral("name"), task.value(QStringLiteral("name")).toString()}};
    return true;
}
