/*
 * Runs one crop growth task from a map of settings to a Float32 raster, a coloured JPEG and two
 * area totals. The slot copies the map into members, and startRecognization() checks the inputs,
 * has the bands registered and corrected, and hands them to runGrowthPass(). That pass computes
 * the growth value of each pixel block by block and leaves the areas in totalArea and vegArea for
 * the closing event. Progress, failure and the result all travel through signalCREvent. The
 * members hold the state of one run, so runs on the same object must not overlap.
 */
#include "skylookprocessing/recognization.h"
#include "gdalhelpers.h"
#include "skylookprocessing/processingpaths.h"
#include "skylookprocessing/thematiccolor.h"
#include "skylookprocessing/vegetationrules.h"
#include "workercommon.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace skyproc;

namespace {
// Upper limit for width times band count times rows in one block of the growth pass.
constexpr qint64 kBlockBudget = 335544320;
}

// The GDAL drivers have to be registered before a dataset is opened. The registration itself
// happens once per process, however many of these objects are created.
CRecognizationThread::CRecognizationThread(QObject* parent)
    : CVegetationCoverageThread(parent)
{
    initProcessingLibraries();
}

CRecognizationThread::~CRecognizationThread() = default;

void CRecognizationThread::slotOnStartCRPreviewDetermine(QVariantMap dataMap)
{
    qDebug() << "slotOnStartCRPreviewDetermine>>>" << dataMap;
    parseTaskMap(dataMap);
    qDebug() << "--cropGrowtThr --" << pathList.size() << ndviThreshold << gredThreshold;
    int outcome = -1;
    QString error;
    // The lambda returns true even when the outcome is -1, because startRecognization() has then
    // already sent its failure event. Only a false from guarded() leads to the event below, so a
    // failure is not reported twice.
    const bool finished = guarded([&] {
        outcome = startRecognization();
        return true;
    }, &error);
    if (!finished) // the run was cut short before its report
        emit signalCREvent(failedRunEvent(taskMap.value(QStringLiteral("id")).toInt(), error));
    if (outcome != 0)
        qDebug().noquote() << QString::fromUtf8("农作物长势指数计算异常,退出长势反演！");
    qDebug().noquote() << "StartRecognization end:"
                       << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
}

// A missing key gives an empty list or 0, without an error; a task without "ndvi" therefore runs
// with a threshold of 0. The whole map is kept too, since startRecognization() reads the id, names
// and paths from it.
void CRecognizationThread::parseTaskMap(const QVariantMap& task)
{
    taskMap = task;
    pathList = task.value(QStringLiteral("pathList")).toStringList();
    ndviThreshold = task.value(QStringLiteral("ndvi")).toFloat();
    gredThreshold = task.value(QStringLiteral("gred")).toFloat();
    radianceList = toDoubleList(task.value(QStringLiteral("radianceList")));
    refList = toDoubleList(task.value(QStringLiteral("refList")));
    regList = toHomographyList(task.value(QStringLiteral("regList")));
    greyBoardComputeOrNot = task.value(QStringLiteral("greyBoardComputeOrNot")).toInt();
}

// Returns 0 on success and -1 on failure, after sending the reason. The checks come before the
// temporary folder and the correction, so a bad task ends before the costly work.
int CRecognizationThread::startRecognization()
{
    const int id = taskMap.value(QStringLiteral("id")).toInt();
    const QString name = taskMap.value(QStringLiteral("name")).toString();
    const QString cameraSN = taskMap.value(QStringLiteral("cameraSN")).toString();
    const QString output = toSlashes(taskMap.value(QStringLiteral("output")).toString());
    auto failed = [&](const QString& why) {
        qDebug().noquote() << "startRecognization>>>" << why;
        emit signalCREvent(failedRunEvent(id, why));
        return -1;
    };
    QString error;
    CaptureFiles files;
    if (!collectCapture(taskMap.value(QStringLiteral("originalPath")).toString(), pathList, files, &error))
        return failed(error);
    if (!checkCalibrationLists(radianceList, refList, regList, greyBoardComputeOrNot != 0, &error))
        return failed(error);
    // Both strings become parts of file names below, so they are checked before a path is built.
    if (!checkNameParts({cameraSN, name}, &error))
        return failed(error);
    const QString growthTif = QStringLiteral("%1/%2_%3%4.tif")
                                  .arg(files.folder1, cameraSN, files.prefix, QString::fromUtf8("农作物相对长势"));
    QString growthJpg = growthTif;
    growthJpg.replace(QLatin1String(".tif"), QLatin1String(".jpg"));
    // Only reported in the closing event; nothing in this run writes the record sheet.
    const QString recordSheet = QStringLiteral("%1/%2_%3_%4.jpg")
                                    .arg(output, name, files.folderName, QString::fromUtf8("农作物相对长势记录单"));
    // Has to come before the growth pass, which replaces its targets. Existing files are compared
    // by canonical path, so a band reached through a symbolic link is recognised as well.
    for (const QString& out : {growthTif, growthJpg})
        if (isSameFileAsAny(out, files.bands))
            return failed(QStringLiteral("product would overwrite a band image: %1").arg(out));

    // The destructor deletes the run folder on every way out of this method. Keep it in this scope
    // until the growth pass has read the corrected bands.
    RunTempFolder temp;
    CorrectionJob job = correctionJob(files, temp, regList, refList, bandCalibration);
    // runGrowthPass() refuses a green band that is not Float32, so the two must change together.
    job.form = CalibratedForm::Float32Clamped;
    job.divisor = bandDivisors(radianceList, greyBoardComputeOrNot != 0);
    job.focalLengths = &focalLengths;
    job.progress = [&](double p) { emit signalCREvent(runEvent(id, 1, p)); };
    QStringList corrected;
    if (!registerAndCorrect(job, corrected, &error))
        return failed(error);
    ensureOutputFolder(output);

    if (!runGrowthPass(files.bands[0], corrected, growthTif, growthJpg, id, &error))
        return failed(error);
    // Sent after the growth pass because totalArea and vegArea get their values there.
    emit signalCREvent(QVariantMap{{QStringLiteral("flag"), 2},
                                   {QStringLiteral("cameraSN"), cameraSN},
                                   {QStringLiteral("name"), name},
                                   {QStringLiteral("totalArea"), totalArea},
                                   {QStringLiteral("vegArea"), vegArea},
                                   {QStringLiteral("lgtlat"), taskMap.value(QStringLiteral("lgtlat")).toString()},
                                   {QStringLiteral("photoDate"), taskMap.value(QStringLiteral("photoDate")).toString()},
                                   {QStringLiteral("crJpg"), growthJpg},
                                   {QStringLiteral("thematic"), recordSheet}});
    return 0;
}

// Reads entries 0, 1 and 3 of reflectance as green, red and near infrared, so the list needs at
// least four. Size and pixel spacing come from band1, and the reflectance rasters must cover that
// same size.
bool CRecognizationThread::runGrowthPass(const QString& band1, const QStringList& reflectance,
                                         const QString& rasterPath, const QString& imagePath, int id, QString* error)
{
    GdalDataset source = openRaster(band1);
    GdalDataset green = openRaster(reflectance[0]);
    GdalDataset red = openRaster(reflectance[1]);
    GdalDataset nir = openRaster(reflectance[3]);
    if (!source || !green || !red || !nir)
        return failStep(error, QStringLiteral("cannot open the band images of the growth pass"));
    const int w = source->GetRasterXSize();
    const int h = source->GetRasterYSize();
    const int b = source->GetRasterCount();
    // Besides empty rasters this rejects a row that exceeds the budget by itself. It thereby
    // guarantees at least one row per block, which the divisions below depend on.
    if (w <= 0 || h <= 0 || b <= 0 || qint64(w) * b > kBlockBudget)
        return failStep(error, QStringLiteral("band 1 has no usable pixels: %1").arg(band1));
    if (green->GetRasterBand(1)->GetRasterDataType() != GDT_Float32)
        return failStep(error, QStringLiteral("green reflectance is not Float32"));

    // With a width of 20000, one band and 20000 rows, a block holds 16777 rows. Rounding up gives
    // 2 blocks, the second with the remaining 3223 rows.
    const int rowsPerBlock = int(kBlockBudget / (qint64(w) * b));
    const int blocks = (h + rowsPerBlock - 1) / rowsPerBlock;
    // Declared before the dataset so that on an early return the dataset is destroyed first and
    // the temporary file is removed after it.
    AtomicFile rasterFile(rasterPath);
    GdalDataset growth = createTiff(rasterFile.tempPath(), w, h, 1, GDT_Float32);
    if (!growth)
        return failStep(error, QStringLiteral("cannot create %1").arg(rasterPath));
    // Keeps every value for the colour image made after the loop, so memory grows with the full
    // image whatever the block size: 5000 x 4000 pixels take 80 MB.
    std::vector<float> whole(size_t(w) * h, 0.0f);
    auto progress = [&](double percent) {
        // This pass covers the upper part of the progress scale: 0 is sent as 40, 50 as 70 and 100
        // as 100.
        emit signalCREvent(runEvent(id, 1, 40.0 + 0.6 * percent));
    };
    progress(0.0);
    double gt[6];
    if (source->GetGeoTransform(gt) == CE_None) {
        // The row spacing is normally negative in a north-up raster, hence the absolute values. If
        // there is no geotransform, both members keep the values they had.
        pixelWidth = float(std::fabs(gt[1]));
        pixelHeight = float(std::fabs(gt[5]));
    }
    totalArea = 0;
    vegArea = 0;
    int lastPercent = 0; // 0 was sent before the loop
    float maxBelowOne = -INFINITY, minAboveZero = INFINITY;
    for (int k = 0; k < blocks; ++k) {
        const int start = std::max(0, std::min(h - 1, k * rowsPerBlock));
        // The end is exclusive and is cut to the image height, which makes the last block shorter.
        const int end = std::max(0, std::min(h, (k + 1) * rowsPerBlock));
        const int rows = end - start;
        const size_t n = size_t(rows) * w;
        std::vector<float> g(n, 0.0f), r(n, 0.0f), ni(n, 0.0f), out(n, 0.0f);
        const bool read = red->GetRasterBand(1)->RasterIO(GF_Read, 0, start, w, rows, r.data(), w, rows, GDT_Float32, 0, 0) == CE_None
            && green->GetRasterBand(1)->RasterIO(GF_Read, 0, start, w, rows, g.data(), w, rows, GDT_Float32, 0, 0) == CE_None
            && nir->GetRasterBand(1)->RasterIO(GF_Read, 0, start, w, rows, ni.data(), w, rows, GDT_Float32, 0, 0) == CE_None;
        if (!read)
            return failStep(error, QStringLiteral("cannot read the reflectance rows %1..%2").arg(start).arg(end));
        qDebug() << "============GF_Read" << k << blocks << end << start;
        qint64 valid = 0, crop = 0;
        for (size_t i = 0; i < n; ++i) {
            bool isValid = false, isCrop = false;
            const float value = cropGrowthOfSample(ni[i], r[i], g[i], ndviThreshold, gredThreshold, isValid, isCrop);
            valid += isValid;
            crop += isCrop;
            out[i] = value;
            whole[size_t(start) * w + i] = value;
            // These two extremes go to the debug log only; they affect neither the products nor
            // the areas.
            if (value < 1.0f)
                maxBelowOne = std::max(maxBelowOne, value);
            if (value > 0.0f)
                minAboveZero = std::min(minAboveZero, value);
            // Adds the share inside this block to that of the finished blocks: halfway through the
            // second of 2 blocks gives 25 + 50 = 75. Comparing whole percents keeps this from
            // sending an event for every pixel.
            const int p = int(100.0 * double(i) / (double(n) * blocks) + 100.0 * k / blocks);
            if (p != lastPercent) {
                lastPercent = p;
                progress(p);
            }
        }
        // Pixel count times pixel size, added to the earlier blocks. The cast drops the fraction
        // in each block: 1001 pixels of 0.5 by 0.5 add 250, not 250.25.
        vegArea = qint64(float(crop) * pixelWidth * pixelHeight + float(vegArea));
        totalArea = qint64(float(valid) * pixelWidth * pixelHeight + float(totalArea));
        qDebug() << "----" << totalArea << vegArea << valid << pixelWidth << pixelHeight;
        qDebug() << "max:min:" << maxBelowOne << minAboveZero;
        if (growth->GetRasterBand(1)->RasterIO(GF_Write, 0, start, w, rows, out.data(), w, rows, GDT_Float32, 0, 0) != CE_None)
            return failStep(error, QStringLiteral("cannot write %1").arg(rasterPath));
    }
    classBreaks = vegetationClassBreaks();
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        // Each row is fetched through scanLine() because QImage pads rows to a multiple of 4
        // bytes: 5 pixels use 15 of 16 bytes.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const float v = whole[size_t(y) * w + x];
            uint8_t cr = 0, cg = 0, cb = 0;
            // Values this close to 0 are painted as background and do not enter the five growth
            // classes.
            if (std::fabs(v) <= 1e-5f)
                getBackgroundColor(0, 3, cr, cg, cb);
            else
                getThematicColor(classBreaks, 5, v, cr, cg, cb);
            line[x * 3] = cr;
            line[x * 3 + 1] = cg;
            line[x * 3 + 2] = cb;
        }
    }
    // Saved before the raster is placed, so a failure here leaves an earlier raster as it was and
    // the temporary one is removed.
    if (!saveRotatedJpeg(image, imagePath, error))
        return false;
    qDebug() << "cropGrowthThr>>>" << qint64(w) * h << imagePath << rasterPath;
    growth->SetMetadataItem("A_G_RR", "FernluxAGRR", "EXIF");
    // Closing writes out what GDAL still buffers, including the metadata set above. It has to
    // succeed before commit() renames the file, or an incomplete raster could take the final name.
    if (!closeDataset(growth, rasterPath, error))
        return false;
    if (!rasterFile.commit())
        return failStep(error, QStringLiteral("cannot place %1").arg(rasterPath));
    return true;
}
