#include "workercommon.h"
#include "processingpaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTransform>

namespace skyproc {

QList<double> toDoubleList(const QVariant& v)
{
    QList<double> out;
    for (const QVariant& x : v.toList())
        out << x.toDouble();
    return out;
}

HomographyList toHomographyList(const QVariant& v)
{
    HomographyList out;
    for (const QVariant& x : v.toList())
        out << toDoubleList(x);
    return out;
}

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

QVariantMap failedRunEvent(int id, const QString& error)
{
    QVariantMap m = runEvent(id, 0, 100);
    m.insert(QStringLiteral("error"), error);
    return m;
}

QString CaptureFiles::fileName(int k) const
{
    return QFileInfo(bands.value(k)).fileName();
}

bool collectCapture(const QString& originalPath, const QStringList& pathList, CaptureFiles& files,
                    QString* error)
{
    if (pathList.size() < 4)
        return failStep(error, QStringLiteral("a capture needs four band images, %1 given").arg(pathList.size()));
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
    if (files.dot < 5)
        return failStep(error, QStringLiteral("band image name without wavelength tag: %1").arg(files.name1));
    for (int k = 1; k < 4; ++k)
        if (files.fileName(k).size() <= files.dot)
            return failStep(error, QStringLiteral("band image names differ in length: %1").arg(files.fileName(k)));
    files.prefix = files.name1.left(files.dot - 5);
    files.folder1 = first.path();
    files.folderName = files.folder1.mid(files.folder1.lastIndexOf(QLatin1Char('/')) + 1);
    return true;
}

bool collectTaskCapture(const QVariantMap& task, CaptureFiles& files, QString* error)
{
    return collectCapture(task.value(QStringLiteral("originalPath")).toString(),
                          task.value(QStringLiteral("pathList")).toStringList(), files, error);
}

bool checkCalibrationLists(const QList<double>& radiance, const QList<double>& ref,
                           const HomographyList& reg, bool needRadiance, QString* error)
{
    if (radiance.size() < 4)
        return failStep(error, QStringLiteral("grey-board radiance needs four values"));
    if (ref.size() < 4)
        return failStep(error, QStringLiteral("reference reflectance needs four values"));
    if (reg.size() < 3)
        return failStep(error, QStringLiteral("band registration needs three homographies"));
    for (int i = 0; i < 3; ++i)
        if (reg[i].size() != 9)
            return failStep(error, QStringLiteral("homography %1 does not hold nine values").arg(i + 1));
    if (needRadiance)
        for (int i = 0; i < 4; ++i)
            if (radiance[i] == 0.0 || !std::isfinite(radiance[i]))
                return failStep(error, QStringLiteral("grey-board radiance of band %1 is zero").arg(i + 1));
    return true;
}

bool saveRotatedJpeg(const QImage& image, const QString& path, QString* error)
{
    const QImage turned = image.transformed(QTransform().rotate(90.0), Qt::FastTransformation);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !turned.save(&file, "JPG", 100) || !file.commit())
        return failStep(error, QStringLiteral("cannot write %1").arg(path));
    return true;
}

void ensureOutputFolder(const QString& folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        qDebug().noquote() << QStringLiteral("创建图像路径失败");
}

} // namespace skyproc

#include "bandwarp.h"

#include <exiv2/exiv2.hpp>

namespace skyproc {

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
    QStringList sources{f.bands[0]};
    for (int k = 1; k < 4; ++k) {
        const QString reg = job.temp->file(f.stem(k), QStringLiteral("reg"), f.suffix(k));
        if (!warpBandImage(f.bands[k], reg, job.reg[k - 1], error))
            return false;
        sources << reg;
        progress(10.0 * k);
    }
    for (int k = 0; k < 4; ++k) {
        CalibrationExtras extras;
        extras.focalLengths = job.focalLengths;
        extras.keepExif = job.keepExif ? &job.keepExif[k] : nullptr;
        extras.keepXmp = job.keepXmp ? &job.keepXmp[k] : nullptr;
        QString why;
        if (!readBandCalibration(f.bands[k], job.calibrations[k], extras, &why))
            return failStep(error, QStringLiteral("calibration of band %1 cannot be read: %2").arg(k + 1).arg(why));
    }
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

QList<double> bandDivisors(const QList<double>& radiance, bool greyBoard)
{
    QList<double> divisor;
    for (int k = 0; k < 4; ++k)
        divisor << (greyBoard ? radiance[k] : 1.0);
    return divisor;
}

} // namespace skyproc

namespace skyproc {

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
