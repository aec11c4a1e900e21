/*
 * Computes two products from the four band images of one capture: the raster of a formula given in
 * the task, with its coloured pictures, and a vegetation mask with its areas. Each slot starts a
 * run method that returns false with an error text, and turns the outcome into a signal. A run
 * checks its task, registers the bands, works through the rows and puts its files in place last.
 * The formula run needs two passes, as its colour classes depend on the range of the whole image;
 * the mask run needs one. Both runs fill the same member lists, so runs on one object must not
 * overlap.
 */
#include "skylookprocessing/indexcalculation.h"
#include "skylookprocessing/bandwarp.h"
#include "gdalhelpers.h"
#include "skylookprocessing/indexformula.h"
#include "skylookprocessing/processingpaths.h"
#include "skylookprocessing/thematiccolor.h"
#include "skylookprocessing/vegetationrules.h"
#include "workercommon.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <opencv2/core/utility.hpp>
#include <simd/simd.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <vector>

using namespace skyproc;

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

// One row of the custom index from the formula's values: the raster's
// values (float, NaN as 0), the picture's (the blank marker where a band is
// blank), and the row's range folded into lo and hi. Two plain loops that
// vectorise; the range runs in 16 lanes, a lane taking a value only when it
// is strictly beyond, as one pass does, so the result is the same (no NaN is
// left to compare, and 0.0 and -0.0 never displace each other).
SIMD_BODY void finishIndexRowBody(const double* row, const float* const px[4], int w, float* __restrict out,
                                  float* __restrict shown, float& lo, float& hi)
{
    const float *b0 = px[0], *b1 = px[1], *b2 = px[2], *b3 = px[3];
    for (int x = 0; x < w; ++x) {
        const double d = row[x];
        // NaN is the only value unequal to itself, so this comparison finds it without a function
        // call in the loop.
        const float value = d != d ? 0.0f : float(d);
        out[x] = value;
        // The raster keeps the formula's value at a blank pixel, and that value counts in the
        // range. The marker 3.0 goes to the picture alone, where paintThematicRow() paints it as
        // background.
        shown[x] = isBlankPixel(b0[x], b1[x], b2[x], b3[x]) ? kBlankIndexValue : value;
    }
    constexpr int kLanes = 16;
    float los[kLanes], his[kLanes];
    // Every lane starts from the range found so far, so the rows done before this one are not lost
    // when the lanes are folded together.
    for (int l = 0; l < kLanes; ++l) {
        los[l] = lo;
        his[l] = hi;
    }
    // x is shared by the two loops: for w = 1000 the first takes 62 blocks, pixels 0 to 991, and
    // the second puts the last 8 pixels into lane 0.
    int x = 0;
    for (; x + kLanes <= w; x += kLanes)
        for (int l = 0; l < kLanes; ++l) {
            const float v = out[x + l];
            los[l] = v < los[l] ? v : los[l];
            his[l] = his[l] < v ? v : his[l];
        }
    for (; x < w; ++x) {
        los[0] = out[x] < los[0] ? out[x] : los[0];
        his[0] = his[0] < out[x] ? out[x] : his[0];
    }
    for (int l = 0; l < kLanes; ++l) {
        lo = los[l] < lo ? los[l] : lo;
        hi = hi < his[l] ? his[l] : hi;
    }
}

SIMD_WIDE_BUILDS(void, finishIndexRow, finishIndexRowBody,
                 (const double* row, const float* const px[4], int w, float* __restrict out, float* __restrict shown,
                  float& lo, float& hi),
                 (row, px, w, out, shown, lo, hi))

} // namespace

CIndexCalculationThreadUnit::CIndexCalculationThreadUnit(QObject* parent)
    : QObject(parent)
{
    initProcessingLibraries();
}

CIndexCalculationThreadUnit::~CIndexCalculationThreadUnit()
{
    qDebug().noquote() << QStringLiteral("指数计算线程析构......") << indexName;
}

// Keeps the task without looking at it. The checks are made when the run starts, so a bad task is
// reported by signal and not by this call.
void CIndexCalculationThreadUnit::setComputeParam(const QVariantMap& task)
{
    taskMap = task;
}

// Flag 1 carries progress in ratio with an empty list, flag 0 the end with the result paths, and
// flag -1 a failure with the error text as the list's single entry.
void CIndexCalculationThreadUnit::emitTheme(int flag, double ratio, const QStringList& str)
{
    emit signalAddIndexTheme(indexName, str, true, flag, ratio);
}

void CIndexCalculationThreadUnit::slotOnRunIndexCalculation()
{
    QStringList results;
    QString error;
    // results reaches the receiver only after a successful run; a failed one sends the error in
    // its place.
    if (guarded([&] { return runIndexCalculation(results, &error); }, &error)) {
        emitTheme(0, 100.0, results);
    } else {
        qDebug().noquote() << "customIndexCalculation failed>>>" << error;
        emitTheme(-1, 0.0, {error});
    }
}

// Checks the task, registers the bands in memory, evaluates the formula over all rows while
// collecting the range, then paints the picture from the values kept in memory. results is filled
// in the last step, after the files are in place.
bool CIndexCalculationThreadUnit::runIndexCalculation(QStringList& results, QString* error)
{
    const QVariantMap task = taskMap;
    const QString name = task.value(QStringLiteral("name")).toString();
    const QString output = toSlashes(task.value(QStringLiteral("output")).toString());
    radianceList = toDoubleList(task.value(QStringLiteral("radianceList")));

    const QStringList list = task.value(QStringLiteral("list")).toStringList();
    if (list.size() != 2)
        return failStep(error, QStringLiteral("the index needs a name and a formula"));
    indexName = list[0];
    QString formula = list[1];
    // The multiplication sign becomes an asterisk before the formula is checked and parsed, so
    // both see the same text: 2×3 turns into 2*3.
    formula.replace(QChar(0x00D7), QLatin1Char('*'));

    refList = toDoubleList(task.value(QStringLiteral("refList")));
    regList = toHomographyList(task.value(QStringLiteral("regList")));
    const QString originalPath = task.value(QStringLiteral("originalPath")).toString();
    const QStringList pathList = task.value(QStringLiteral("pathList")).toStringList();

    CaptureFiles files;
    if (!collectCapture(originalPath, pathList, files, error))
        return false;
    if (!checkCalibrationLists(radianceList, refList, regList, true, error))
        return false;
    // name becomes part of the record sheet's file name below, so it is checked before the path is
    // built.
    if (!checkNameParts({name}, error))
        return false;
    QString why;
    if (!checkFormula(formula, &why))
        return failStep(error, QStringLiteral("formula refused (%1): %2").arg(why, formula));
    // A slash would move the products to another folder: the index name a/b would give
    // IMG_0001_a/b.tif.
    if (indexName.isEmpty() || indexName.contains(QLatin1Char('/')) || indexName.contains(QLatin1Char('\\')))
        return failStep(error, QStringLiteral("index name must be a plain file name part: %1").arg(indexName));

    // Output names: IMG_0001_555nm.tif gives IMG_0001_ + index name.
    const int cut = files.name1.lastIndexOf(QLatin1String("nm.tif"));
    // In IMG_0001_555nm.tif the suffix starts at position 12, and dropping three more characters
    // for the wavelength leaves the nine of IMG_0001_. Without that suffix cut is -1 and the
    // capture's prefix is used.
    const QString n = cut >= 3 ? files.name1.left(cut - 3) : files.prefix;
    const QString b = files.folder1;
    const QString indexTif = QStringLiteral("%1/%2%3.tif").arg(b, n, indexName);
    // Three characters are cut, not four, so the dot stays and only the letters of the extension
    // change.
    const QString colourJpg = indexTif.left(indexTif.size() - 3) + QStringLiteral("jpg");
    const QString renderTif = QStringLiteral("%1/%2%3%4.tif").arg(b, n, indexName, QString::fromUtf8("渲染图"));
    const QString tfwSource = indexTif.left(indexTif.size() - 3) + QStringLiteral("tfw");
    const QString tfwCopy = QStringLiteral("%1/%2%3.tfw").arg(output, n, indexName);
    const QString recordSheet = QStringLiteral("%1/%2_%3_%4_%5.jpg")
                                    .arg(output, name, files.folderName, indexName, QString::fromUtf8("记录单"));
    // The products lie in the folder of the first band, so a name can meet an input: with
    // IMG_0001_555nm.tif, an index called 555nm would give that very file name.
    for (const QString& out : {indexTif, colourJpg, renderTif})
        if (isSameFileAsAny(out, files.bands))
            return failStep(error, QStringLiteral("product would overwrite a band image: %1").arg(out));

    // Registration in memory: bands 2..4 warped onto band 1, the four
    // calibrations read; progress 10 before the warps, then 20, 30, 40.
    CorrectionJob job;
    job.files = &files;
    job.reg = regList;
    job.ref = refList;
    job.divisor = radianceList;
    job.calibrations = calibrations;
    // A p of 30 goes out as 40. A p of 40 is dropped, because 50 would run ahead of the chunk
    // loop, which counts on from 40.
    job.progress = [&](double p) {
        if (p < 40.0)
            emitTheme(1, p + 10.0);
    };
    RegisteredBands bands;
    if (!registerInMemory(job, bands, error))
        return false;
    const int w = bands.width, h = bands.height;
    for (int k = 0; k < 4; ++k)
        exposureFactors[k] = exposureFactor(calibrations[k]);

    // Band 1's georeferencing and no-data value go with the index raster.
    GdalDataset first = openRaster(files.bands[0]);
    if (!first || first->GetRasterCount() < 1)
        return failStep(error, QStringLiteral("cannot open band image %1").arg(files.bands[0]));

    // The world file is optional: when it is missing or cannot be copied, this is logged and the
    // run goes on. A copy already in the output folder is left as it is.
    if (!QFileInfo::exists(tfwSource))
        qDebug().noquote() << "customIndexCalculation tfw error>>>" << QStringLiteral("%1 not exists!").arg(tfwSource);
    else if (!output.isEmpty() && !QFileInfo::exists(tfwCopy) && !copyFileChecked(tfwSource, tfwCopy, &why))
        qDebug().noquote() << "customIndexCalculation tfw copy>>>" << QStringLiteral("%1 to %2").arg(tfwSource, tfwCopy)
                           << why;

    GDALRasterBand* band1 = first->GetRasterBand(1);
    // GDAL returns a number even for a band without a no-data value; only this flag tells whether
    // it may be passed on.
    int hasNoData = 0;
    const double noData = band1->GetNoDataValue(&hasNoData);
    double geo[6];
    const bool hasGeo = first->GetGeoTransform(geo) == CE_None;
    // GDAL owns the returned text, so it is copied into a byte array that stays valid after the
    // dataset is closed.
    const QByteArray projection = first->GetProjectionRef();
    // The strips below handle counts as uint16_t, so a band of another type ends the run here.
    if (band1->GetRasterDataType() != GDT_UInt16)
        return failStep(error, QStringLiteral("band 1 does not hold 16-bit counts"));
    // band1 belongs to this dataset and must not be used from here on.
    first.reset();

    // A height of 3000 gives 100 chunks of 30 rows, 250 gives 125 chunks of 2, and a height below
    // 100 gives one row per chunk. The division for chunks rounds up so that a shorter last chunk
    // is counted.
    const int chunkRows = std::max(1, h / 100);
    const int chunks = (h + chunkRows - 1) / chunkRows;
    qDebug().noquote() << "customIndexCalculation start>>" << h << normalizeFormula(formula) << chunks
                       << QDateTime::currentDateTime().toString(kTimeFormat);

    // The formula is parsed and compiled once for the whole image; the strips then share the
    // compiled program, and each brings its own scratch space. The constants of an earlier run are
    // cleared first.
    QByteArray postfix;
    formulaConstants.clear();
    changeFun(normalizeFormula(formula).toUtf8(), postfix, formulaConstants);
    CompiledFormula program;
    program.compile(postfix, formulaConstants);

    // The rasters are built under temporary paths and get their final names in commitBoth() at the
    // end, so a run that fails before then leaves earlier rasters in place.
    AtomicFile indexFile(indexTif);
    AtomicFile renderFile(renderTif);
    GdalDataset indexDs = createTiff(indexFile.tempPath(), w, h, 1, GDT_Float32);
    if (!indexDs)
        return failStep(error, QStringLiteral("cannot create %1").arg(indexTif));
    // Band 1's georeferencing goes in before the rows, which are written out
    // as they are done.
    if (hasNoData)
        indexDs->GetRasterBand(1)->SetNoDataValue(noData);
    if (hasGeo)
        indexDs->SetGeoTransform(geo);
    if (!projection.isEmpty())
        indexDs->SetProjection(projection.constData());
    RasterRowWriter indexRows(indexDs.get(), indexFile.tempPath(), indexTif);

    // Chunks of about one percent of the rows: the chunk's strips of rows
    // run in parallel (reflectance, formula, rendered value), then the chunk
    // goes to the index raster on a thread of its own while the next one is
    // worked out, and progress follows.
    float minV = 0.0f, maxV = 0.0f;
    // Every value is written before it is read: no clearing of 64 MiB at 16
    // megapixels.
    std::unique_ptr<float[]> render(new float[size_t(w) * h]);
    // Two buffers take turns: while the writing thread reads one chunk's values, the strips fill
    // the other with the next chunk.
    std::vector<float> chunkValues[2] = {std::vector<float>(size_t(w) * chunkRows),
                                         std::vector<float>(size_t(w) * chunkRows)};
    // Set on the writing thread and read here only after get() on its future, so it needs no lock.
    QString writeError;
    // A future from std::async blocks in its destructor, and locals are destroyed in reverse
    // order. An early return therefore waits for the write before the buffers, the writer and the
    // error text go away.
    std::future<bool> writing; // after what it writes: waited for on every way out
    constexpr int kStripRows = 4;
    const qint64 total = qint64(w) * h;
    PercentGate gate;
    gate.changed(40.0); // already reported after the registration
    // The scales are taken here: the member lists are shared with the job, and
    // indexing them on the strips' threads would detach them there.
    const BandScale scales[4] = {{refList[0], radianceList[0]}, {refList[1], radianceList[1]},
                                 {refList[2], radianceList[2]}, {refList[3], radianceList[3]}};
    // Each strip of a chunk has its buffers for the whole run (made anew for
    // every chunk they cost a page fault every 4 KiB).
    struct StripBuffers {
        std::vector<float> refl[4];
        // Holds stackSize() levels of kRowRun doubles for evaluateRow(). Strips run at the same
        // time, so they cannot share one.
        std::vector<double> scratch;
        std::vector<double> row;
        std::vector<uint16_t> counts;
        std::vector<uint8_t> blank;
    };
    // Rounded up: a chunk of 30 rows needs 8 strips, the last with 2 rows. Buffers go by strip
    // number, not by thread, and chunks follow one another, so no two running strips use the same
    // set.
    std::vector<StripBuffers> stripBuffers(size_t((chunkRows + kStripRows - 1) / kStripRows));
    for (StripBuffers& b : stripBuffers) {
        for (auto& band : b.refl)
            band.resize(size_t(w) * kStripRows);
        b.scratch.resize(size_t(program.stackSize()) * CompiledFormula::kRowRun);
        b.row.resize(size_t(w));
        b.counts.resize(size_t(w) * kStripRows);
        b.blank.resize(size_t(w) * kStripRows);
    }
    // Of a band the formula does not read only the blank test counts, which
    // its counts mostly decide: it enters as reflectance 0 where blank, else
    // as 1 (the formula never sees it).
    std::unique_ptr<BlankTest> blankTests[4];
    for (int k = 0; k < 4; ++k)
        if (!program.readsBand(k))
            blankTests[k].reset(new BlankTest(calibrations[k], scales[k], w, h, true));
    for (int c0 = 0; c0 < h; c0 += chunkRows) {
        const int c1 = std::min(h, c0 + chunkRows);
        const int strips = (c1 - c0 + kStripRows - 1) / kStripRows;
        std::vector<float>& values = chunkValues[(c0 / chunkRows) % 2];
        // Each strip keeps its own range, so the threads share no variable. The start at 0 means
        // that 0 is in the range of every image: values from 0.2 to 0.8 give 0 to 0.8.
        std::vector<float> stripMin(size_t(strips), 0.0f), stripMax(size_t(strips), 0.0f);
        cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
            for (int strip = range.start; strip < range.end; ++strip) {
                std::vector<float>(&refl)[4] = stripBuffers[size_t(strip)].refl;
                std::vector<double>& scratch = stripBuffers[size_t(strip)].scratch;
                std::vector<double>& row = stripBuffers[size_t(strip)].row;
                uint16_t* const counts = stripBuffers[size_t(strip)].counts.data();
                const int y0 = c0 + strip * kStripRows;
                const int rows = std::min(kStripRows, c1 - y0);
                for (int k = 0; k < 4; ++k) {
                    // The counts are read through the returned pointer, not straight from the
                    // buffer. One buffer serves all four bands, so a band's counts must be used up
                    // before the next band is fetched.
                    const uint16_t* bandCounts = bands.countRows(k, y0, rows, counts);
                    // An empty entry means that the formula reads this band, so its real
                    // reflectances are needed.
                    if (!blankTests[k]) {
                        calibrateBandRows(calibrations[k], scales[k], refl[k].data(), bandCounts, y0 + rows, y0, w);
                        continue;
                    }
                    uint8_t* const blank = stripBuffers[size_t(strip)].blank.data();
                    blankTests[k]->rows(bandCounts, blank, w, y0, rows);
                    for (size_t i = 0; i < size_t(w) * rows; ++i)
                        refl[k][i] = blank[i] ? 0.0f : 1.0f;
                }
                float lo = 0.0f, hi = 0.0f;
                for (int y = y0; y < y0 + rows; ++y) {
                    const size_t at = size_t(y - y0) * w;
                    const float* px[4] = {refl[0].data() + at, refl[1].data() + at, refl[2].data() + at,
                                          refl[3].data() + at};
                    program.evaluateRow(px, w, row.data(), scratch.data());
                    // Three origins are in play: reflectances count from the strip, values from
                    // the chunk and render from the image. In the chunk starting at row 60, row 69
                    // is row 1 of its strip (68 to 71), row 9 of values and row 69 of render.
                    finishIndexRow(row.data(), px, w, values.data() + size_t(y - c0) * w, render.get() + size_t(y) * w,
                                   lo, hi);
                }
                stripMin[size_t(strip)] = lo;
                stripMax[size_t(strip)] = hi;
            }
        });
        for (int i = 0; i < strips; ++i) {
            minV = std::min(minV, stripMin[size_t(i)]);
            maxV = std::max(maxV, stripMax[size_t(i)]);
        }
        // The previous write must end before the next one starts. This keeps the writer to one
        // thread at a time and frees the buffer that the next chunk will fill.
        if (writing.valid() && !writing.get())
            return failStep(error, writeError);
        const float* done = values.data();
        // c0, c1 and done are captured by value because the loop moves on while the thread still
        // runs.
        writing = std::async(std::launch::async,
                             [&, c0, c1, done] { return indexRows.write(c0, c1 - c0, done, &writeError); });
        // The chunks cover 40 to 100 percent: row 1500 of 3000 gives 70. The last chunk sends
        // nothing, since the slot reports 100 once the files are in place.
        const double ratio = 40.0 + 60.0 * double(qint64(c1) * w) / double(total);
        if (c1 < h && gate.changed(ratio))
            emitTheme(1, std::floor(ratio));
    }

    // The loop waits only for the chunk before the current one, so the last write is still open
    // here.
    if (writing.valid() && !writing.get())
        return failStep(error, writeError);

    classBreaks.clear();
    const double delta = (double(maxV) - double(minV)) / 12.0;
    classBreaks << minV;
    // A range of 0 to 1.2 gives steps of 0.1, and 0.25 falls into class 2. The last break is maxV
    // itself and not a sum, so rounding cannot put the largest value outside class 11. An image of
    // zeros gives thirteen equal breaks, and class 11 takes the zeros.
    for (int i = 1; i < 12; ++i)
        classBreaks << classBreaks.last() + delta;
    classBreaks << maxV;
    // A task without this entry gives 0, the first scheme.
    const int colorIndex = task.value(QStringLiteral("colorIndex")).toInt();
    qDebug().noquote() << "customIndexCalculation running>>>" << total << total * 3;

    // The index raster is complete: closed now, and synced on a thread of
    // its own while the picture is painted.
    if (!closeDataset(indexDs, indexTif, error))
        return false;
    std::future<bool> indexSynced = std::async(std::launch::async, [&] { return indexFile.sync(); });

    // The picture chunk by chunk, the chunk's strips in parallel, its rows
    // then turned into the JPEG's picture; on a thread of their own while
    // the next chunk is painted, they go to the rendered raster.
    GdalDataset renderDs = createTiff(renderFile.tempPath(), w, h, 3, GDT_Byte);
    if (!renderDs)
        return failStep(error, QStringLiteral("cannot create %1").arg(renderTif));
    RasterRowWriter renderRows(renderDs.get(), renderFile.tempPath(), renderTif);
    QImage turned = pictureForTurnedRows(h, w);
    if (turned.isNull())
        return failStep(error, QStringLiteral("cannot make the picture (out of memory)"));
    // bits() may detach the image, so it is called once before the threads start. The line length
    // is asked for separately because QImage may pad its lines beyond three bytes per pixel.
    uchar* const turnedBits = turned.bits();
    const size_t turnedLine = size_t(turned.bytesPerLine());
    const size_t line = size_t(w) * 3;
    // Take turns like the value buffers above: one is painted while the other is written to the
    // rendered raster.
    std::vector<uchar> painted[2] = {std::vector<uchar>(line * chunkRows), std::vector<uchar>(line * chunkRows)};
    const ThematicRamp ramp(classBreaks);
    std::future<bool> rendering; // after what it writes: waited for on every way out
    for (int c0 = 0; c0 < h; c0 += chunkRows) {
        const int c1 = std::min(h, c0 + chunkRows);
        uchar* const rows = painted[(c0 / chunkRows) % 2].data();
        cv::parallel_for_(cv::Range(0, (c1 - c0 + kStripRows - 1) / kStripRows), [&](const cv::Range& range) {
            for (int strip = range.start; strip < range.end; ++strip) {
                const int y0 = c0 + strip * kStripRows, y1 = std::min(c1, y0 + kStripRows);
                // Painting reads render and not the index raster, as only render holds the blank
                // markers.
                for (int y = y0; y < y1; ++y)
                    paintThematicRow(ramp, unsigned(colorIndex), render.get() + size_t(y) * w, w,
                                     rows + size_t(y - c0) * line);
            }
        });
        // Turned in runs of the whole chunk (runs of a strip's rows cost the
        // memory its lines many times over), bands of columns in parallel.
        constexpr int kColumns = 256;
        // Each task has its own columns, so none writes where another does. A width of 1000 gives
        // four bands, the last from 768 to 1000.
        cv::parallel_for_(cv::Range(0, (w + kColumns - 1) / kColumns), [&](const cv::Range& range) {
            for (int band = range.start; band < range.end; ++band)
                placeRowsTurned(rows, line, band * kColumns, std::min(w, (band + 1) * kColumns), h, c0, c1 - c0,
                                turnedBits, turnedLine);
        });
        if (rendering.valid() && !rendering.get())
            return failStep(error, writeError);
        rendering = std::async(std::launch::async,
                               [&, c0, c1, rows] { return renderRows.writeRgb(c0, c1 - c0, rows, line, &writeError); });
    }
    if (rendering.valid() && !rendering.get())
        return failStep(error, writeError);
    // The picture is encoded while the rendered raster is closed and both
    // rasters synced; it is written only once they are.
    QByteArray jpeg;
    QString jpegError;
    // From here on the picture is only read, which lets another thread encode it while this one
    // closes the raster.
    std::future<bool> encoded = std::async(std::launch::async, [&] { return encodeJpeg(turned, jpeg, &jpegError); });
    // Closing writes out what GDAL still holds in memory, so it has to come before the sync.
    if (!closeDataset(renderDs, renderTif, error))
        return false;
    const bool indexOnDisk = indexSynced.get();
    if (!indexOnDisk || !renderFile.sync())
        return failStep(error, QStringLiteral("cannot place the index products beside %1").arg(files.bands[0]));

    if (!encoded.get())
        return failStep(error, jpegError);
    // The picture is saved before the rasters get their final names, so a failure here leaves
    // earlier rasters untouched.
    if (!saveBytes(jpeg, colourJpg, error))
        return false;
    if (!commitBoth(indexFile, renderFile))
        return failStep(error, QStringLiteral("cannot place the index products beside %1").arg(files.bands[0]));
    qDebug().noquote() << "customIndexCalculation end>>>" << h << recordSheet
                       << QDateTime::currentDateTime().toString(kTimeFormat);
    // The order is picture, then record sheet. The sheet's path is only put together in this
    // method; no file is written under it.
    results = QStringList{colourJpg, recordSheet};
    return true;
}

// Progress, the result and a failure all leave by the same signal, so a receiver tells them apart
// by the event's content. On failure the event is built afresh from the task's id.
void CIndexCalculationThreadUnit::slotOnNDVIAndGNDVIAndNDWI(QVariantMap dataMap)
{
    QVariantMap result;
    QString error;
    if (!guarded([&] { return runVegetationMask(dataMap, result, &error); }, &error)) {
        qDebug().noquote() << "slotOnNDVIAndGNDVIAndNDWI failed>>>" << error;
        result = failedRunEvent(dataMap.value(QStringLiteral("id")).toInt(), error);
    }
    emit sgnalRandianceEvent(result);
}

// Unlike the formula run, this one lets registerAndCorrect() write reflectance rasters and reads
// them back row by row. result is set in the last step only.
bool CIndexCalculationThreadUnit::runVegetationMask(const QVariantMap& task, QVariantMap& result, QString* error)
{
    const int id = task.value(QStringLiteral("id")).toInt();
    radianceList = toDoubleList(task.value(QStringLiteral("radianceList")));
    refList = toDoubleList(task.value(QStringLiteral("refList")));
    regList = toHomographyList(task.value(QStringLiteral("regList")));
    const QString cameraSN = task.value(QStringLiteral("cameraSN")).toString();
    const int colorIndex = task.value(QStringLiteral("colorIndex")).toInt();
    const QString output = toSlashes(task.value(QStringLiteral("output")).toString());
    // A missing threshold reads as 0; with both at 0, a pixel is vegetation when its NDVI is above
    // 0 and its red is below its green.
    const float ndvi = task.value(QStringLiteral("ndvi")).toFloat();
    const float gred = task.value(QStringLiteral("gred")).toFloat();

    CaptureFiles files;
    if (!collectTaskCapture(task, files, error))
        return false;
    if (!checkCalibrationLists(radianceList, refList, regList, true, error))
        return false;
    if (!checkNameParts({cameraSN}, error))
        return false;
    const QString maskTif = QStringLiteral("%1/%2_%3vc.tif").arg(files.folder1, cameraSN, files.prefix);
    const QString maskJpg = maskTif.left(maskTif.size() - 3) + QStringLiteral("jpg");
    qDebug().noquote() << "slotOnNDVIAndGNDVIAndNDWI>>>" << maskTif << files.dot << output << files.name1
                       << files.folder1 << QStringLiteral("(%1)").arg(files.bands.join(QStringLiteral(", ")))
                       << maskJpg;

    auto progress = [&](double ratio) { emit sgnalRandianceEvent(runEvent(id, 1, ratio)); };
    // Declared before the band datasets, so those are closed before this folder object is
    // destroyed.
    RunTempFolder temp;
    CorrectionJob job = correctionJob(files, temp, regList, refList, calibrations);
    job.divisor = radianceList;
    job.form = CalibratedForm::Float32;
    // Reports of 40 and more are dropped here; 40 is sent once below, after the correction has
    // succeeded.
    job.progress = [&](double p) {
        if (p < 40.0)
            progress(p);
    };
    QStringList corrected;
    if (!registerAndCorrect(job, corrected, error))
        return false;
    progress(40.0);
    ensureOutputFolder(output);

    GdalDataset in[4];
    if (!openBandRasters(corrected, in, error))
        return false;
    const int w = in[0]->GetRasterXSize();
    const int h = in[0]->GetRasterYSize();
    AtomicFile maskFile(maskTif);
    GdalDataset mask = createTiff(maskFile.tempPath(), w, h, 1, GDT_Float32);
    if (!mask)
        return failStep(error, QStringLiteral("cannot create %1").arg(maskTif));
    // The two tables belong together by position: colorIndex 3 paints vegetation (208, 23, 46) and
    // the rest (86, 86, 86). An index outside 0 to 4 falls back to (0, 80, 10) and (0, 0, 140).
    static const QRgb kVeg[5] = {qRgb(245, 245, 245), qRgb(13, 37, 217), qRgb(64, 146, 182), qRgb(208, 23, 46),
                                 qRgb(0, 88, 35)};
    static const QRgb kOther[5] = {qRgb(10, 10, 10), qRgb(253, 36, 29), qRgb(221, 50, 39), qRgb(86, 86, 86),
                                   qRgb(241, 250, 238)};
    const bool known = colorIndex >= 0 && colorIndex <= 4;
    const QRgb vegColor = known ? kVeg[colorIndex] : qRgb(0, 80, 10);
    const QRgb otherColor = known ? kOther[colorIndex] : qRgb(0, 0, 140);
    QImage image(w, h, QImage::Format_RGB32);
    qint64 valid = 0, vegetation = 0;
    std::vector<float> rows[4];
    std::vector<float> out(w);
    PercentGate gate;
    for (int y = 0; y < h; ++y) {
        for (int k = 0; k < 4; ++k) {
            // Allocates on the first row only; later rows already have the right size.
            rows[k].resize(w);
            if (in[k]->GetRasterBand(1)->RasterIO(GF_Read, 0, y, w, 1, rows[k].data(), w, 1, GDT_Float32, 0, 0) != CE_None)
                return failStep(error, QStringLiteral("cannot read %1").arg(corrected[k]));
        }
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float g = rows[0][x], r = rows[1][x], e = rows[2][x], n = rows[3][x];
            // In the raster a blank pixel gets the same 0 as ground without vegetation; only the
            // picture tells them apart. It is left out of valid and so out of the total area.
            if (isBlankPixel(g, r, e, n)) {
                line[x] = kNoDataColor;
                out[x] = 0.0f;
                continue;
            }
            ++valid;
            // With green 0.08, red 0.05 and near infrared 0.45, NDVI is 0.8 and red minus green is
            // -0.03, so thresholds of 0.4 and 0.02 give vegetation. A NaN fails the comparison and
            // counts as valid but not as vegetation.
            const bool veg = isMaskVegetation(g, r, n, ndvi, gred);
            if (veg)
                ++vegetation;
            out[x] = veg ? 1.0f : 0.0f;
            line[x] = veg ? vegColor : otherColor;
        }
        if (mask->GetRasterBand(1)->RasterIO(GF_Write, 0, y, w, 1, out.data(), w, 1, GDT_Float32, 0, 0) != CE_None)
            return failStep(error, QStringLiteral("cannot write %1").arg(maskTif));
        // Rows cover 40 to just under 100: row 500 of 1000 gives 70. The 100 itself comes with the
        // result event.
        const double ratio = double(y) / h * 60.0 + 40.0;
        if (gate.changed(ratio))
            progress(ratio);
    }
    // The dataset must be closed before commit() gives the file its final name, or rows still held
    // by GDAL would be missing.
    if (!closeDataset(mask, maskTif, error))
        return false;
    if (!saveRotatedJpeg(image.convertToFormat(QImage::Format_RGB888), maskJpg, error))
        return false;
    if (!maskFile.commit())
        return failStep(error, QStringLiteral("cannot place %1").arg(maskTif));

    const float a = 0.00051923102f;
    // An area is a pixel count times a squared: 1,000,000 pixels give about 0.27.
    const float totalArea = float(valid) * a * a;
    const float vegArea = float(vegetation) * a * a;
    qDebug().noquote() << "slotOnNDVIAndGNDVIAndNDWI end:" << id << a << a << totalArea << vegArea
                       << (valid ? double(vegetation) / valid : 0.0);
    // ratio is the progress in percent, not the vegetation's share; a receiver gets the share by
    // dividing vegArea by totalArea, which is 0 when every pixel is blank. The last three entries
    // are handed through from the task.
    result = QVariantMap{{QStringLiteral("id"), id},
                         {QStringLiteral("flag"), 0},
                         {QStringLiteral("totalArea"), totalArea},
                         {QStringLiteral("vegArea"), vegArea},
                         {QStringLiteral("ratio"), 100},
                         {QStringLiteral("vcjpg"), maskJpg},
                         {QStringLiteral("name"), task.value(QStringLiteral("name")).toString()},
                         {QStringLiteral("lgtlat"), task.value(QStringLiteral("lgtlat")).toString()},
                         {QStringLiteral("photoDate"), task.value(QStringLiteral("photoDate")).toString()}};
    return true;
}
