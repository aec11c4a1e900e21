/*
 * Shared steps for turning one capture of four band images into products. A capture's files are
 * collected and checked for equal size, and its calibration lists are validated. The bands are
 * then aligned on band 1 in one of two ways: registerAndCorrect() goes through files in the run's
 * temporary folder, while registerInMemory() keeps or maps the pixels and leaves the correction to
 * the reader of RegisteredBands. The rest turns and encodes pictures, writes rasters part by part
 * and places finished files. Steps that can fail return false and put the reason in an error
 * string, usually through failStep().
 */
#include "workercommon.h"

#include "skylookcommon/checkedwrite.h"
#include "gdalhelpers.h"
#include "skylookprocessing/processingpaths.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonArray>
#include <QFileInfo>
#include <QSaveFile>
#include <QTransform>

#include <cpl_virtualmem.h>
#include <opencv2/core/utility.hpp>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <future>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skyproc {

// A value that does not convert becomes NaN instead of being dropped, so later values keep their
// index: "1, x, 3" gives 1, NaN, 3. checkCalibrationLists() turns such a NaN into an error
// message.
QList<double> toDoubleList(const QVariant& v)
{
    QList<double> out;
    for (const QVariant& x : v.toList()) {
        bool ok = false;
        const double d = x.toDouble(&ok);
        out << (ok ? d : std::nan(""));
    }
    return out;
}

// Sizes are not checked here. An entry that is not a list becomes an empty homography, which the
// nine-value test in checkCalibrationLists() refuses.
HomographyList toHomographyList(const QVariant& v)
{
    HomographyList out;
    for (const QVariant& x : v.toList())
        out << toDoubleList(x);
    return out;
}

// The result is false in every case, so a caller can set the message and leave in one return
// statement. A null error is accepted and the message dropped.
bool failStep(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

QVariantMap runEvent(int id, int flag, const QVariant& ratio)
{
    return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("flag"), flag}, {QStringLiteral("ratio"), ratio}};
}

// Fills reg with the homographies of bands 2, 3 and 4, in that order. An empty path means no
// registration and gives three identities. The file may hold a JSON array, taken as it stands, or
// an object keyed by band file name without its last suffix. Unlike failStep(), the failure paths
// here write through error directly, so it must not be null.
bool readRegList(const QString& path, const QStringList& bandNames, QVariantList& reg, QString* error)
{
    const QVariantList identity{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    if (path.isEmpty()) {
        reg = {identity, identity, identity};
        return true;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (doc.isArray()) {
        reg = doc.array().toVariantList();
    } else if (doc.isObject()) {
        const QVariantMap m = doc.object().toVariantMap();
        reg.clear();
        // Starts at 1 because band 1 is the one the others are aligned on and has no homography. A
        // name missing from the object still appends an invalid value, so the count below passes
        // and the gap only shows up later as a homography without nine values.
        for (int k = 1; k < 4 && k < bandNames.size(); ++k)
            reg << m.value(QFileInfo(bandNames[k]).completeBaseName());
    }
    if (reg.size() < 3) {
        *error = QStringLiteral("%1 holds no homographies of bands 2, 3 and 4").arg(path);
        return false;
    }
    return true;
}

QVariantMap failedRunEvent(int id, const QString& error)
{
    QVariantMap m = runEvent(id, 0, 100);
    m.insert(QStringLiteral("error"), error);
    return m;
}

// value() makes an index past the end give an empty name rather than an invalid access.
QString CaptureFiles::fileName(int k) const
{
    return QFileInfo(bands.value(k)).fileName();
}

// Resolves the four band paths and derives the name parts from band 1 alone. For "x12_450nm.tif"
// the dot is at 9, and dropping the five characters before it leaves the prefix "x12_". On failure
// files may be partly filled, so use it only after a true result.
bool collectCapture(const QString& originalPath, const QStringList& pathList, CaptureFiles& files,
                    QString* error)
{
    if (pathList.size() < 4)
        return failStep(error, QStringLiteral("a capture needs four band images, %1 given").arg(pathList.size()));
    // Bands are appended below; without this reset a reused object would keep the paths of the
    // previous capture in front.
    files = CaptureFiles();
    for (int k = 0; k < 4; ++k) {
        const QString p = bandPath(originalPath, pathList[k]);
        if (!QFileInfo(p).isFile())
            return failStep(error, QStringLiteral("band image missing: %1").arg(p));
        files.bands << p;
    }
    const QFileInfo first(files.bands[0]);
    files.name1 = first.fileName();
    files.dot = files.name1.lastIndexOf(QLatin1Char('.'));
    // A name without a dot counts as all stem, so the position is its length and not -1.
    if (files.dot < 0)
        files.dot = files.name1.size();
    // The dot position of band 1 serves for all four names, so no other name may end before it.
    for (int k = 1; k < 4; ++k)
        if (files.fileName(k).size() < files.dot)
            return failStep(error, QStringLiteral("band image names differ in length: %1").arg(files.fileName(k)));
    // A name shorter than its wavelength tag ("b1.tif") gives an empty prefix.
    files.prefix = files.name1.left(std::max(0, files.dot - 5));
    files.folder1 = first.path();
    // Last component of the folder: "/data/flight1" gives "flight1". Without a slash lastIndexOf()
    // returns -1, and mid(0) keeps the whole text.
    files.folderName = files.folder1.mid(files.folder1.lastIndexOf(QLatin1Char('/')) + 1);
    return checkBandSizes(files.bands, error);
}

// Opens each image to compare its size with that of the first, because later steps use one width
// and height for all bands. An image that cannot be opened or has no raster band fails too.
bool checkBandSizes(const QStringList& bands, QString* error)
{
    int w = 0, h = 0;
    for (int k = 0; k < bands.size(); ++k) {
        const GdalDataset ds = openRaster(bands[k]);
        if (!ds || ds->GetRasterCount() < 1)
            return failStep(error, QStringLiteral("cannot open band image %1").arg(bands[k]));
        if (k == 0) {
            w = ds->GetRasterXSize();
            h = ds->GetRasterYSize();
        } else if (ds->GetRasterXSize() != w || ds->GetRasterYSize() != h) {
            return failStep(error, QStringLiteral("band %1 is %2 x %3 pixels, band 1 %4 x %5: the bands of a capture "
                                                  "must be of one size (%6)")
                                       .arg(k + 1)
                                       .arg(ds->GetRasterXSize())
                                       .arg(ds->GetRasterYSize())
                                       .arg(w)
                                       .arg(h)
                                       .arg(bands[k]));
        }
    }
    return true;
}

bool collectTaskCapture(const QVariantMap& task, CaptureFiles& files, QString* error)
{
    return collectCapture(task.value(QStringLiteral("originalPath")).toString(),
                          task.value(QStringLiteral("pathList")).toStringList(), files, error);
}

// Guards the indexing done later: the steps after it read ref[0..3] and reg[0..2] without further
// checks. Radiance must have four entries in any case, but their values matter only with
// needRadiance, when they become divisors and so must be finite and not zero.
bool checkCalibrationLists(const QList<double>& radiance, const QList<double>& ref,
                           const HomographyList& reg, bool needRadiance, QString* error)
{
    if (radiance.size() < 4)
        return failStep(error, QStringLiteral("grey-board radiance needs four values"));
    if (ref.size() < 4)
        return failStep(error, QStringLiteral("reference reflectance needs four values"));
    if (reg.size() < 3)
        return failStep(error, QStringLiteral("band registration needs three homographies"));
    for (int i = 0; i < 3; ++i) {
        if (reg[i].size() != 9)
            return failStep(error, QStringLiteral("homography %1 does not hold nine values").arg(i + 1));
        for (double v : reg[i])
            if (!std::isfinite(v))
                return failStep(error, QStringLiteral("homography %1 holds a value that is not a number").arg(i + 1));
    }
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(ref[i]))
            return failStep(error, QStringLiteral("reference reflectance of band %1 is not a number").arg(i + 1));
    if (needRadiance)
        for (int i = 0; i < 4; ++i)
            if (radiance[i] == 0.0 || !std::isfinite(radiance[i]))
                return failStep(error, QStringLiteral("grey-board radiance of band %1 is zero").arg(i + 1));
    return true;
}

bool commitSaveFile(QSaveFile& file, QString* error)
{
    QString why;
    if (CheckedWrite::commit(file, &why))
        return true;
    return failStep(error, QStringLiteral("cannot write %1: %2").arg(file.fileName(), why));
}

// Copies in blocks of 64 KiB, so memory use does not grow with the file. QSaveFile writes to a
// temporary file beside the target; a return before the commit discards it and leaves an existing
// target as it was.
bool copyFileChecked(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failStep(error, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return failStep(error, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    char block[65536];
    for (;;) {
        const qint64 n = in.read(block, sizeof block);
        // A negative count is a read error, zero the end of the file. Treating both as the end
        // would place a truncated copy.
        if (n < 0)
            return failStep(error, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        if (out.write(block, n) != n)
            break; // commitSaveFile() reports the write error
    }
    return commitSaveFile(out, error);
}

bool encodeJpeg(const QImage& image, QByteArray& jpeg, QString* error)
{
    jpeg.clear();
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 100))
        return failStep(error, QStringLiteral("cannot encode the picture as JPEG"));
    return true;
}

// Turns count source rows starting at y0 for the target rows x0 to x1 - 1. With height 100, y0 16
// and count 16 they land in columns 68 to 83: source row 31 goes to column 68 and row 16 to column
// 83. Calls with different row blocks or different x ranges write separate pixels, which lets them
// run in parallel.
void placeRowsTurned(const uchar* rows, size_t rowBytes, int x0, int x1, int height, int y0, int count,
                     uchar* turned, size_t turnedLine)
{
    // Target row x, columns height - y0 - count .. height - 1 - y0, written in
    // a run from the last source row up.
    const int y1 = y0 + count;
    for (int x = x0; x < x1; ++x) {
        uchar* to = turned + size_t(x) * turnedLine + size_t(height - y1) * 3;
        const uchar* from = rows + size_t(count - 1) * rowBytes + size_t(x) * 3;
        for (int y = y1 - 1; y >= y0; --y, to += 3, from -= rowBytes) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
}

// Width and height swap: in a picture 4 wide and 3 high, pixel (0, 0) ends up in row 0, column 2.
// Formats other than RGB888 go through Qt's general transform, since the fast path assumes three
// bytes per pixel. The result is null when its memory cannot be had.
QImage turnedClockwise(const QImage& image)
{
    if (image.format() != QImage::Format_RGB888)
        return image.transformed(QTransform().rotate(90.0), Qt::FastTransformation);
    // Pixel (x, y) goes to row x, column h - 1 - y. Bands of 64 target rows
    // run in parallel; a band reads 64 neighbouring pixels of each source row.
    const int w = image.width(), h = image.height();
    QImage turned(h, w, QImage::Format_RGB888);
    if (turned.isNull())
        return turned;
    // Raising the band size makes fewer, larger units of parallel work; the result does not depend
    // on it.
    constexpr int kBand = 64;
    // Raw row pointers: QImage::scanLine() checks for sharing on every call.
    uchar* const target = turned.bits();
    const size_t targetLine = size_t(turned.bytesPerLine());
    const uchar* const source = image.constBits();
    const size_t sourceLine = size_t(image.bytesPerLine());
    // A block of 16 source rows fills 16 neighbouring pixels of each target
    // row of the band, so the target is written in runs, not pixel by pixel.
    constexpr int kBlock = 16;
    // The division rounds up so that a remainder gets its own band: a width of 130 gives 3 bands,
    // rows 0-63, 64-127 and 128-129. Bands share no target row, so no locking is needed.
    cv::parallel_for_(cv::Range(0, (w + kBand - 1) / kBand), [&](const cv::Range& range) {
        for (int band = range.start; band < range.end; ++band) {
            const int x0 = band * kBand, x1 = std::min(w, x0 + kBand);
            for (int y0 = 0; y0 < h; y0 += kBlock)
                placeRowsTurned(source + size_t(y0) * sourceLine, sourceLine, x0, x1, h, y0,
                                std::min(kBlock, h - y0), target, targetLine);
        }
    });
    return turned;
}

// Returns an RGB888 picture with uninitialised pixels; the caller has to fill every one. The
// QImage owns the memory and frees it through std::free when its last copy goes. A size that is
// not positive or a failed allocation gives a null image.
QImage pictureForTurnedRows(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    constexpr size_t kHugePage = size_t(2) << 20;
    // Rounds the row up to a multiple of four: 5 pixels take 15 bytes and get a line of 16.
    const size_t line = (size_t(width) * 3 + 3) & ~size_t(3); // QImage's rows are 4-byte aligned
    // aligned_alloc() wants a size that is a multiple of the alignment. 1000 x 1000 pixels need
    // 3000000 bytes and get two pages of 2 MiB, 4194304 bytes.
    const size_t bytes = (line * size_t(height) + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, bytes);
    if (!memory)
        return QImage();
    ::madvise(memory, bytes, MADV_HUGEPAGE); // a hint: without it the picture is the same
    return QImage(static_cast<uchar*>(memory), width, height, qsizetype(line), QImage::Format_RGB888, std::free,
                  memory);
}



bool encodeRotatedJpeg(const QImage& image, QByteArray& jpeg, QString* error)
{
    const QImage turned = turnedClockwise(image);
    if (turned.isNull())
        return failStep(error, QStringLiteral("cannot turn the picture (out of memory)"));
    return encodeJpeg(turned, jpeg, error);
}

// A short write counts as a failure. As nothing is committed then, a file already at path stays
// unchanged.
bool saveBytes(const QByteArray& bytes, const QString& path, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failStep(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size())
        return failStep(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return commitSaveFile(file, error);
}

// The JPEG is complete in memory before the target is opened, so a failed encoding never touches
// the file.
bool saveRotatedJpeg(const QImage& image, const QString& path, QString* error)
{
    QByteArray jpeg;
    if (!encodeRotatedJpeg(image, jpeg, error))
        return false;
    return saveBytes(jpeg, path, error);
}

// A failure is only logged. Callers get no result and have to rely on the error of their own write
// into the folder.
void ensureOutputFolder(const QString& folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        qDebug().noquote() << QStringLiteral("创建图像路径失败");
}

} // namespace skyproc

#include "skylookprocessing/bandwarp.h"

#include <exiv2/exiv2.hpp>

namespace skyproc {

// The route through files: bands 2 to 4 are warped into "reg" files, then the four calibrations
// are read, then each band is corrected into a "ref" file whose path goes into corrected. The job
// must hold three homographies, four ref values, four divisors and room for four calibrations, as
// they are indexed without checks. Progress runs from 0 through 10, 20 and 30 to 40, leaving the
// rest of the scale to the caller.
bool registerAndCorrect(const CorrectionJob& job, QStringList& corrected, QString* error)
{
    const CaptureFiles& f = *job.files;
    auto progress = [&](double p) {
        if (job.progress)
            job.progress(p);
    };
    if (!job.temp->isValid())
        return failStep(error, QStringLiteral("cannot create the run's temporary folder"));
    progress(0.0);
    // Band 1 is used straight from the capture; the others are replaced by their warped copies, so
    // sources stays in band order.
    QStringList sources{f.bands[0]};
    for (int k = 1; k < 4; ++k) {
        const QString reg = job.temp->file(f.stem(k), QStringLiteral("reg"), f.suffix(k));
        if (!warpBandImage(f.bands[k], reg, job.reg[k - 1], error))
            return false;
        sources << reg;
        progress(10.0 * k);
    }
    // Calibration is read from the original images, not from the warped copies. Doing all four
    // first means an unreadable one stops the run before any corrected image is written.
    for (int k = 0; k < 4; ++k) {
        CalibrationExtras extras;
        extras.focalLengths = job.focalLengths;
        // keepExif and keepXmp are optional arrays with one entry per band. The same entry is
        // given to the reading step here and to calibrateBandImage() below.
        extras.keepExif = job.keepExif ? &job.keepExif[k] : nullptr;
        extras.keepXmp = job.keepXmp ? &job.keepXmp[k] : nullptr;
        QString why;
        if (!readBandCalibration(f.bands[k], job.calibrations[k], extras, &why))
            return failStep(error, QStringLiteral("calibration of band %1 cannot be read: %2").arg(k + 1).arg(why));
    }
    // Paths are added as bands finish, so after a failure the list may hold fewer than four.
    corrected.clear();
    for (int k = 0; k < 4; ++k) {
        const QString out = job.temp->file(f.stem(k), QStringLiteral("ref"), f.suffix(k));
        const BandScale scale{job.ref[k], job.divisor[k]};
        if (!calibrateBandImage(job.calibrations[k], scale, job.form, sources[k], out,
                                job.keepExif ? &job.keepExif[k] : nullptr,
                                job.keepXmp ? &job.keepXmp[k] : nullptr, error))
            return false;
        corrected << out;
    }
    progress(40.0);
    return true;
}

// Reads the first raster band whole into counts, row after row without padding. Pixels of another
// type are converted to 16 bits by GDAL.
bool readBandCounts(const QString& path, std::vector<uint16_t>& counts, int& width, int& height, QString* error)
{
    // Uncompressed band images are read through a mapping of the file rather
    // than block by block through GDAL's cache (other files as before).
    CPLSetThreadLocalConfigOption("GTIFF_VIRTUAL_MEM_IO", "IF_ENOUGH_RAM");
    const GdalDataset ds = openRaster(path);
    // Clears the option on every way out, including the early returns. Left set, it would affect
    // later GDAL opens on the same thread.
    struct Reset {
        ~Reset() { CPLSetThreadLocalConfigOption("GTIFF_VIRTUAL_MEM_IO", nullptr); }
    } reset;
    if (!ds || ds->GetRasterCount() < 1)
        return failStep(error, QStringLiteral("cannot open band image %1").arg(path));
    width = ds->GetRasterXSize();
    height = ds->GetRasterYSize();
    // Widening before the multiplication keeps large images from overflowing int: 50000 x 50000 is
    // 2.5 billion pixels.
    counts.resize(size_t(width) * height);
    if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, width, height, counts.data(), width, height, GDT_UInt16, 0, 0)
        != CE_None)
        return failStep(error, QStringLiteral("cannot read band image %1").arg(path));
    return true;
}

// The order matters: GDAL requires the mapping to be freed before its dataset is closed.
MappedBand::~MappedBand()
{
    if (m_memory)
        CPLVirtualMemFree(m_memory);
    if (m_dataset)
        GDALClose(m_dataset);
}

// Tries to use the pixels directly from the file. False is no error but a sign to read the band
// normally, as registerInMemory() does; width and height may already be set by then. Only 16-bit
// unsigned bands qualify, because the mapped bytes are used without conversion.
bool MappedBand::map(const QString& path, int& width, int& height)
{
    GdalDataset ds = openRaster(path);
    if (!ds || ds->GetRasterCount() < 1 || ds->GetRasterBand(1)->GetRasterDataType() != GDT_UInt16)
        return false;
    width = ds->GetRasterXSize();
    height = ds->GetRasterYSize();
    // Only the file's own mapping, never GDAL's emulation of one.
    const char* const options[] = {"USE_DEFAULT_IMPLEMENTATION=NO", nullptr};
    int pixelSpace = 0;
    GIntBig lineSpace = 0;
    CPLVirtualMem* memory = ds->GetRasterBand(1)->GetVirtualMemAuto(GF_Read, &pixelSpace, &lineSpace,
                                                                     const_cast<char**>(options));
    if (!memory)
        return false;
    // countRows() finds a row at startRow * width, so pixels must lie without gaps. At a width of
    // 4000 that means 2 bytes per pixel and 8000 per line; any other layout is given back.
    if (pixelSpace != int(sizeof(uint16_t)) || lineSpace != GIntBig(width) * GIntBig(sizeof(uint16_t))) {
        CPLVirtualMemFree(memory);
        return false;
    }
    m_memory = memory;
    // The dataset is kept open for as long as the mapping is used; release() hands it to the
    // destructor.
    m_dataset = ds.release();
    m_counts = static_cast<const uint16_t*>(CPLVirtualMemGetAddr(memory));
    return true;
}

// Gives the rows from startRow on, either as a pointer straight into the band or, when the outer
// frame has to be blanked, as a copy in scratch. Scratch must then hold rows * width values and
// stay untouched while the result is in use. Mapped pixels were opened for reading only, which is
// why they are not blanked in place.
const uint16_t* RegisteredBands::countRows(int k, int startRow, int rows, uint16_t* scratch) const
{
    const size_t w = size_t(width);
    const uint16_t* from = (mapped[k].counts() ? mapped[k].counts() : counts[k].data()) + size_t(startRow) * w;
    if (!clearFrame[k])
        return from;
    for (int r = 0; r < rows; ++r) {
        const int y = startRow + r;
        uint16_t* row = scratch + size_t(r) * w;
        // For a height of 100, rows 0 and 99 become zero throughout, and other rows lose only
        // their first and last pixel. A band under 3 pixels either way is all frame.
        if (y == 0 || y == height - 1 || width < 3 || height < 3) {
            std::fill(row, row + w, uint16_t(0));
            continue;
        }
        std::copy(from + size_t(r) * w, from + size_t(r + 1) * w, row);
        row[0] = 0;
        row[w - 1] = 0;
    }
    return scratch;
}

// The route without intermediate files. Each band ends up mapped from its file or held in counts,
// and countRows() hides the difference. The calibration and scale are stored beside the pixels, so
// a reader can correct rows as it needs them.
bool registerInMemory(const CorrectionJob& job, RegisteredBands& bands, QString* error)
{
    const CaptureFiles& f = *job.files;
    auto progress = [&](double p) {
        if (job.progress)
            job.progress(p);
    };
    progress(0.0);
    // Checked before the threads start, as both the identity test and the warp work on the nine
    // values.
    for (int k = 1; k < 4; ++k)
        if (job.reg[k - 1].size() != 9)
            return failStep(error, QStringLiteral("band homography must hold nine values (%1 given)")
                                       .arg(job.reg[k - 1].size()));
    // The four bands are read (and warped) on threads of their own; the
    // first failure in band order is the one reported, as in one pass.
    int sizes[4][2] = {};
    // One slot per band lets the threads store results without sharing any. Failures and progress
    // are handled after the loop, on the calling thread and in band order.
    QString why[4];
    bool read[4] = {};
    cv::parallel_for_(cv::Range(0, 4), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k) {
            int& bw = sizes[k][0];
            int& bh = sizes[k][1];
            // An identity warp keeps the inner pixels where they are: the band
            // is read in place and only its outer frame cleared.
            const bool identity = k == 0 || isIdentityHomography(job.reg[k - 1]);
            if (identity && bands.mapped[k].map(f.bands[k], bw, bh)) {
                read[k] = true;
                // Band 1 is never warped and keeps its frame. Bands 2 to 4 have theirs blanked
                // even for an identity, to match what the warp does to them.
                bands.clearFrame[k] = k > 0;
                continue;
            }
            std::vector<uint16_t> raw;
            // Reached when the band needs a warp or could not be mapped. With an identity the
            // pixels go directly into their final place; otherwise raw is only the input of the
            // warp and is freed afterwards.
            read[k] = readBandCounts(f.bands[k], identity ? bands.counts[k] : raw, bw, bh, &why[k]);
            if (!read[k] || k == 0)
                continue;
            if (identity)
                clearOuterFrame(bands.counts[k].data(), bw, bh);
            else
                warpRaster(raw.data(), bw, bh, job.reg[k - 1], bands.counts[k]);
        }
    });
    // The readers ran independently, so sizes can be compared only now. RegisteredBands has one
    // width and height, and a band of another size would be indexed wrongly.
    const int w = sizes[0][0], h = sizes[0][1];
    for (int k = 0; k < 4; ++k) {
        if (!read[k])
            return failStep(error, why[k]);
        if (sizes[k][0] != w || sizes[k][1] != h)
            return failStep(error, QStringLiteral("band %1 is %2 x %3 pixels, band 1 %4 x %5")
                                       .arg(k + 1).arg(sizes[k][0]).arg(sizes[k][1]).arg(w).arg(h));
        if (k > 0)
            progress(10.0 * k);
    }
    for (int k = 0; k < 4; ++k) {
        CalibrationExtras extras;
        extras.focalLengths = job.focalLengths;
        QString why;
        if (!readBandCalibration(f.bands[k], job.calibrations[k], extras, &why))
            return failStep(error, QStringLiteral("calibration of band %1 cannot be read: %2").arg(k + 1).arg(why));
        bands.calibration[k] = job.calibrations[k];
        bands.scale[k] = BandScale{job.ref[k], job.divisor[k]};
    }
    bands.width = w;
    bands.height = h;
    bands.form = job.form;
    progress(40.0);
    return true;
}

// Commits both files at the same time, the second on its own thread. get() stands first in the
// result so that the second commit is waited for whatever the first one returned. False means at
// least one failed; the other may still be in place.
bool commitBoth(AtomicFile& first, AtomicFile& second)
{
    std::future<bool> other = std::async(std::launch::async, [&] { return second.commit(); });
    const bool placed = first.commit();
    return other.get() && placed;
}

// Makes a hard link, so no data is copied. It fails if alsoAt exists or lies on another file
// system.
bool linkFile(const QString& path, const QString& alsoAt)
{
    return ::link(QFile::encodeName(path).constData(), QFile::encodeName(alsoAt).constData()) == 0;
}

// Compares device and inode, because inode numbers are unique only within one file system. This
// sees through links and different spellings of a path. If either file cannot be examined the
// answer is false.
bool isSameFile(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The extra descriptor serves only to start writeback in flushed(). If it cannot be opened,
// writing works without that. The dataset stays the caller's and must outlive the writer; product
// is the name shown in error messages and may differ from the file being written.
RasterRowWriter::RasterRowWriter(GDALDataset* dataset, const QString& file, const QString& product)
    : m_dataset(dataset)
    , m_path(product)
    , m_fd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC))
{
}

RasterRowWriter::~RasterRowWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RasterRowWriter::write(int row, int rows, const float* values, QString* error)
{
    const int w = m_dataset->GetRasterXSize();
    // Created before the write, so that it covers both RasterIO() and the flush that follows.
    GdalFailureWatch watch;
    // Each part goes to the file at once: GDAL's block cache stays small and
    // the disk writes it while the next rows are worked out.
    if (m_dataset->GetRasterBand(1)->RasterIO(GF_Write, 0, row, w, rows, const_cast<float*>(values), w, rows,
                                              GDT_Float32, 0, 0)
        != CE_None)
        return failStep(error, QStringLiteral("cannot write %1").arg(m_path));
    return flushed(rows, qint64(w) * qint64(sizeof(float)), watch, error);
}

bool RasterRowWriter::writeRgb(int row, int rows, const uchar* rgb, size_t lineBytes, QString* error)
{
    const int w = m_dataset->GetRasterXSize();
    GdalFailureWatch watch;
    int bands[3] = {1, 2, 3};
    // The rows hold interleaved RGB: 3 bytes from pixel to pixel, lineBytes from row to row and 1
    // from band to band. Passing lineBytes allows padded rows, such as 16 bytes for 5 pixels.
    if (m_dataset->RasterIO(GF_Write, 0, row, w, rows, const_cast<uchar*>(rgb), w, rows, GDT_Byte, 3, bands, 3,
                            GSpacing(lineBytes), 1, nullptr)
        != CE_None)
        return failStep(error, QStringLiteral("cannot write %1").arg(m_path));
    return flushed(rows, qint64(w) * 3, watch, error);
}

// Pushes cached blocks out and then asks the watch, since a write can fail as late as the flush,
// after RasterIO() has reported success.
bool RasterRowWriter::flushed(int rows, qint64 rowBytes, const GdalFailureWatch& watch, QString* error)
{
    m_dataset->FlushCache(false);
    if (watch.seen())
        return failStep(error, QStringLiteral("cannot write %1: %2").arg(m_path, QString::fromStdString(watch.text())));
    // Every few MiB rather than on every part (under load each start can
    // wait for the device's queue): the writes started last time are waited
    // for, then the new ones started. Only the sync before the product is
    // placed makes it durable; this keeps that sync short.
    m_unsynced += rowBytes * rows;
    // Offset 0 with length 0 covers the whole file. Parts add up until the threshold is reached:
    // 64 rows of 1000 floats count as 256000 bytes.
    if (m_unsynced >= kWritebackBytes && m_fd >= 0) {
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE);
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_unsynced = 0;
    }
    return true;
}

// Only the fields set here are filled in; divisor, form and the optional parts are up to the
// caller. Files, temp and calibrations are kept as pointers and must outlive the job, and
// calibrations must point to four entries.
CorrectionJob correctionJob(const CaptureFiles& files, const RunTempFolder& temp, const HomographyList& reg,
                            const QList<double>& ref, BandCalibration* calibrations)
{
    CorrectionJob job;
    job.files = &files;
    job.temp = &temp;
    job.reg = reg;
    job.ref = ref;
    job.calibrations = calibrations;
    return job;
}

// Without a grey board each divisor is 1.0, which leaves values undivided. With one, radiance
// needs four entries that are not zero, as checkCalibrationLists() ensures when called with
// needRadiance.
QList<double> bandDivisors(const QList<double>& radiance, bool greyBoard)
{
    QList<double> divisor;
    for (int k = 0; k < 4; ++k)
        divisor << (greyBoard ? radiance[k] : 1.0);
    return divisor;
}

} // namespace skyproc

namespace skyproc {

// Keeps a part from changing the folder of the path it is built into, or from ending the name
// early with a null character. The test for two dots applies anywhere, so "a..b" is refused as
// well; an empty part passes.
bool checkNameParts(const QStringList& parts, QString* error)
{
    for (const QString& p : parts) {
        if (p.contains(QLatin1Char('/')) || p.contains(QLatin1Char('\\')) || p.contains(QLatin1String(".."))
            || p.contains(QChar(0)))
            return failStep(error, QStringLiteral("not a plain file name part: %1").arg(p));
    }
    return true;
}

} // namespace skyproc
