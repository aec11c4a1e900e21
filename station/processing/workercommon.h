// Helpers shared by the processing workers (not part of the library's API).
#pragma once

#include "skylookprocessing/bandcalibration.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cmath>

class GDALDataset;
class QSaveFile;
struct CPLVirtualMem;

namespace skyproc {
class AtomicFile;
}

namespace skyproc {

using HomographyList = QList<QList<double>>;

// Entries that are not numbers become NaN, which checkCalibrationLists() refuses.
QList<double> toDoubleList(const QVariant& v);
HomographyList toHomographyList(const QVariant& v);

// The homographies of bands 2..4 from a registration list file: a JSON array
// [[9 values] x 3], or the registration run's own output {"<band>": [9], ...}
// keyed by the base names of bandNames[1..3]. Identities when the path is
// empty; false (with *error) when the file cannot be read or holds fewer
// than three entries. The entries are checked by checkCalibrationLists.
bool readRegList(const QString& path, const QStringList& bandNames, QVariantList& reg, QString* error);

// Lets a step end with a single "return failStep(error, why)": sets *error
// when the caller wants it and gives false.
bool failStep(QString* error, const QString& why);

// A worker's report map: "flag" 1 with "ratio" in percent while it runs, 0 when it ends.
QVariantMap runEvent(int id, int flag, const QVariant& ratio);
// The report ending a run that could not be carried out.
QVariantMap failedRunEvent(int id, const QString& error);

// The band files of one capture and the names derived from band 1's file name.
struct CaptureFiles {
    QStringList bands;  // band 1..4 paths, "/" separators
    QString name1;      // file name of band 1
    int dot = -1;       // position of the last "." in name1
    QString prefix;     // name1 without its "555nm" tag and extension
    QString folder1;    // folder of band 1
    QString folderName; // last component of folder1
    QString fileName(int k) const;
    QString stem(int k) const { return fileName(k).left(dot); }
    QString suffix(int k) const { return fileName(k).mid(dot); }
};

// Fails (with *error) when fewer than four paths are given, a band file is
// missing or cannot be opened, or the bands differ in size.
bool collectCapture(const QString& originalPath, const QStringList& pathList, CaptureFiles& files,
                    QString* error);
// The same for the "originalPath" and "pathList" of a worker's task.
bool collectTaskCapture(const QVariantMap& task, CaptureFiles& files, QString* error);

// Every run works on bands of one size: false with *error naming the first
// band whose size differs from band 1's (or that cannot be opened).
bool checkBandSizes(const QStringList& bands, QString* error);

// Radiance and reference lists need four values, the homography list three
// entries of nine, all of them numbers; a radiance of 0 would divide by zero.
bool checkCalibrationLists(const QList<double>& radiance, const QList<double>& ref,
                           const HomographyList& reg, bool needRadiance, QString* error);

// Checked write of the processing products (CheckedWrite::commit with the
// file named in the reason). False with *error; the old file then stays.
bool commitSaveFile(QSaveFile& file, QString* error);

// Copies source to target through a checked QSaveFile.
bool copyFileChecked(const QString& source, const QString& target, QString* error);

// Saves the image turned 90 degrees clockwise as a JPEG of quality 100,
// through a checked QSaveFile.
bool saveRotatedJpeg(const QImage& image, const QString& path, QString* error);
// The same picture as saveRotatedJpeg() writes, as JPEG bytes in memory (so it
// can be made while other products are written), and the checked write of them.
bool encodeRotatedJpeg(const QImage& image, QByteArray& jpeg, QString* error);
// The picture turned 90 degrees clockwise, as QImage::transformed() turns it
// (pixel (x, y) to row x, column height - 1 - y), 24-bit pictures in parallel.
QImage turnedClockwise(const QImage& image);
// An empty 24-bit picture of width x height pixels for placeRowsTurned():
// on 2 MiB pages where the system gives them (written a column at a time, on
// 4 KiB pages every row of it would cost a page lookup). Null when out of memory.
QImage pictureForTurnedRows(int width, int height);
// Rows y0 .. y0 + count - 1, columns x0 .. x1 - 1, of a 24-bit picture
// `height` rows high (rows in memory, rowBytes apart) copied to where
// turnedClockwise() puts them in `turned` (its bits, turnedLine bytes a row):
// a run can paint its picture turned as it works out the rows.
void placeRowsTurned(const uchar* rows, size_t rowBytes, int x0, int x1, int height, int y0, int count,
                     uchar* turned, size_t turnedLine);
// The JPEG of quality 100 of the picture as it stands (already turned).
bool encodeJpeg(const QImage& image, QByteArray& jpeg, QString* error);
bool saveBytes(const QByteArray& bytes, const QString& path, QString* error);

// Creates folder with its parents; logs "创建图像路径失败" when that fails.
void ensureOutputFolder(const QString& folder);

// Tells when the whole percent of a progress value changes.
class PercentGate {
public:
    bool changed(double percent)
    {
        const int whole = int(std::floor(percent));
        if (whole == m_last)
            return false;
        m_last = whole;
        return true;
    }

private:
    int m_last = -1;
};

constexpr QRgb kNoDataColor = 0xFFFFFAFA; // (255, 250, 250)

} // namespace skyproc

#include <cstdint>
#include <functional>
#include <vector>

namespace skyproc {

class GdalFailureWatch;
class RunTempFolder;

// Everything a worker needs to turn a capture into four corrected bands.
struct CorrectionJob {
    const CaptureFiles* files = nullptr;
    const RunTempFolder* temp = nullptr;
    HomographyList reg;          // bands 2..4
    QList<double> ref;           // reference reflectance per band
    QList<double> divisor;       // grey-board radiance per band (or 1.0)
    CalibratedForm form = CalibratedForm::Float32Clamped;
    BandCalibration* calibrations = nullptr; // four records, filled
    QList<double>* focalLengths = nullptr;   // appended per band read
    Exiv2::ExifData* keepExif = nullptr;     // four, for metadata-carrying products
    Exiv2::XmpData* keepXmp = nullptr;
    std::function<void(double)> progress;    // called with 0, 10, 20, 30, 40
};

// Warps bands 2..4 onto band 1, reads the four calibrations from the band
// images and writes the four corrected bands into the run's temp folder.
// Any failure ends with false and *error; corrected receives the four paths.
bool registerAndCorrect(const CorrectionJob& job, QStringList& corrected, QString* error);

// A band image's pixels where they lie in the file (a read-only mapping),
// for uncompressed 16-bit bands stored row after row in the processor's byte
// order; held open while the run reads them.
class MappedBand {
public:
    MappedBand() = default;
    ~MappedBand();
    MappedBand(const MappedBand&) = delete;
    MappedBand& operator=(const MappedBand&) = delete;
    // False (and nothing held) where the file does not store the band so.
    bool map(const QString& path, int& width, int& height);
    const uint16_t* counts() const { return m_counts; }

private:
    GDALDataset* m_dataset = nullptr;
    CPLVirtualMem* m_memory = nullptr;
    const uint16_t* m_counts = nullptr;
};

// The four bands of a capture registered onto band 1, as raw counts in
// memory, with the calibration that turns them into reflectance. Band 1 and
// bands with an identity homography are read in place where their files
// allow it (MappedBand), else copied; the others are warped.
struct RegisteredBands {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> counts[4]; // bands not read in place
    MappedBand mapped[4];
    bool clearFrame[4] = {};         // a band read in place whose outer frame reads as 0 (as the warp gives it)
    BandCalibration calibration[4];
    BandScale scale[4];
    CalibratedForm form = CalibratedForm::Float32Clamped;
    // Band k's counts over `rows` rows from startRow: in place, or copied
    // into scratch (rows x width values) with the outer frame cleared.
    const uint16_t* countRows(int k, int startRow, int rows, uint16_t* scratch) const;
    // Reflectance of band k (0..3) over `rows` rows from startRow, on the
    // calling thread: the values registerAndCorrect() writes for that band.
    void correctRows(int k, int startRow, int rows, float* out, uint16_t* scratch) const
    {
        calibrateBandCountsHere(calibration[k], scale[k], form, countRows(k, startRow, rows, scratch), out, width,
                                startRow, rows);
    }
};

// registerAndCorrect() without its temporary files: the same warps of bands
// 2..4, each band read once and kept in memory, and the calibrations read
// (into job.calibrations too) for correctRows() to apply (job.form Float32 or
// Float32Clamped). Fails as registerAndCorrect() does, with the same reasons.
bool registerInMemory(const CorrectionJob& job, RegisteredBands& bands, QString* error);

// The raw counts of band 1 of the image at path, as 16-bit values.
bool readBandCounts(const QString& path, std::vector<uint16_t>& counts, int& width, int& height, QString* error);

// Gives the written file at path a second name (a hard link): a product and
// its copy then share their bytes. False where the file system cannot
// (another file system, no links); the caller then writes the copy itself.
bool linkFile(const QString& path, const QString& alsoAt);
// True when both paths name one file.
bool isSameFile(const QString& a, const QString& b);

// Writes the rows of a one-band Float32 raster part by part as a run works
// them out, each part flushed to the file with its failures checked
// (closeDataset() still reports those of the last flush). The disk is kept
// busy with what was written: every few MiB the writer waits for the part it
// started before and starts the next, so the sync before the product is
// placed finds only the last part left (the writer runs beside the work).
class RasterRowWriter {
public:
    // file: where the dataset writes; product: the name failures give.
    RasterRowWriter(GDALDataset* dataset, const QString& file, const QString& product);
    ~RasterRowWriter();
    RasterRowWriter(const RasterRowWriter&) = delete;
    RasterRowWriter& operator=(const RasterRowWriter&) = delete;
    bool write(int row, int rows, const float* values, QString* error);
    // The same for a three-band Byte raster, from rows of RGB triplets lineBytes apart.
    bool writeRgb(int row, int rows, const uchar* rgb, size_t lineBytes, QString* error);

private:
    bool flushed(int rows, qint64 rowBytes, const GdalFailureWatch& watch, QString* error);
    static constexpr qint64 kWritebackBytes = 8 << 20;
    GDALDataset* m_dataset;
    QString m_path;
    int m_fd = -1;
    qint64 m_unsynced = 0;
};

// Commits two products at once (replacing a large earlier product frees
// its blocks, some tens of milliseconds each): true when both are placed.
bool commitBoth(AtomicFile& first, AtomicFile& second);

// A job with the fields all workers fill alike; the caller adds the divisor,
// the form and whatever else its products need.
CorrectionJob correctionJob(const CaptureFiles& files, const RunTempFolder& temp, const HomographyList& reg,
                            const QList<double>& ref, BandCalibration* calibrations);

// Divisors of the four bands: the grey-board radiance when the run uses it, else 1.0.
QList<double> bandDivisors(const QList<double>& radiance, bool greyBoard);

} // namespace skyproc

namespace skyproc {

// Camera serial numbers and plot names become parts of product file names:
// they must not hold folder separators or "..", so a product never leaves
// its folder. False with *error naming the first offending text.
bool checkNameParts(const QStringList& parts, QString* error);

} // namespace skyproc

#include <exception>

namespace skyproc {

// Runs one step of a worker; an exception from a library becomes a failure
// with a message instead of ending the program.
template <class Step>
bool guarded(Step&& step, QString* error)
{
    try {
        return step();
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("unexpected failure: %1").arg(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

} // namespace skyproc
