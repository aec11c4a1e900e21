/*
 * Computes the mean pixel value inside a polygon for a list of images and reports it through one
 * signal. The slot calls run, which parses the polygon once and then walks the thumbnails: a
 * reflectance task averages the thumbnail itself, an index task averages the index raster that
 * already lies in the temp folder for the thumbnail's capture. regionMean does the averaging on
 * both paths. Reports carry a flag: 0 is progress, 1 the finished lists, 2 a missing index raster
 * and -1 a failure. The input is taskMap, so it has to be set before the slot runs.
 */
#include "skylookprocessing/roimeanvalue.h"
#include "skylookprocessing/processingpaths.h"
#include "skylookprocessing/vegetationrules.h"
#include "workercommon.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace skyproc;

namespace {

// One bad entry fails the whole list, and polygon may then still hold the vertices read before it.
// error may be null here.
bool parsePolygon(const QStringList& points, std::vector<cv::Point>& polygon, QString* error)
{
    polygon.clear();
    for (const QString& text : points) {
        const QStringList parts = text.split(QLatin1Char(','));
        bool okX = false, okY = false;
        // value() gives an empty string for an absent part, so the text "12" fails the conversion
        // of y instead of reading past the end of the list.
        const double x = parts.value(0).trimmed().toDouble(&okX);
        const double y = parts.value(1).trimmed().toDouble(&okY);
        if (parts.size() < 2 || !okX || !okY) {
            if (error)
                *error = QStringLiteral("region vertex is not \"x,y\": %1").arg(text);
            return false;
        }
        // The casts cut fractions off toward zero: "10.9,4.2" becomes the pixel (10, 4).
        polygon.emplace_back(int(x), int(y));
    }
    if (polygon.size() < 3) {
        if (error)
            *error = QStringLiteral("a region needs at least three vertices");
        return false;
    }
    return true;
}

// Mean of channel 0 over the pixels inside the polygon (boundary included).
// Over an index raster the pixels without data (the marker 3.0, NaN) are left
// out: they are no index values.
bool regionMean(const cv::Mat& image, const std::vector<cv::Point>& polygon, double scale, bool indexRaster,
                float& value, QString* error)
{
    cv::Mat mask = cv::Mat::zeros(image.rows, image.cols, CV_8UC1);
    std::vector<std::vector<cv::Point>> polys{polygon};
    // fillPoly clips to the mask, so a region that lies partly outside the image is averaged over
    // the part inside it.
    cv::fillPoly(mask, polys, cv::Scalar(255), cv::LINE_8);
    // cv::mean over an empty mask returns 0, which would look like a real mean, so an empty region
    // has to fail here.
    if (cv::countNonZero(mask) == 0) {
        if (error)
            *error = QStringLiteral("the region holds no pixel of the image");
        return false;
    }
    cv::Mat channel;
    cv::extractChannel(image, channel, 0);
    if (indexRaster) {
        cv::Mat v;
        channel.convertTo(v, CV_64F);
        // Each comparison gives 255 where it holds and 0 elsewhere. Both are needed: NaN differs
        // from the marker too and would pass the second test alone.
        mask &= (v == v) & (v != double(kBlankIndexValue)); // NaN is not equal to itself
        if (cv::countNonZero(mask) == 0) {
            if (error)
                *error = QStringLiteral("the region holds no pixel with an index value");
            return false;
        }
    }
    value = float(cv::mean(channel, mask)[0] * scale);
    return true;
}

} // namespace

ROIMeanValueThreadUnit::ROIMeanValueThreadUnit(QObject* parent)
    : QObject(parent)
{
    initProcessingLibraries();
}

void ROIMeanValueThreadUnit::slotOnRunMeanValueCalculation()
{
    QString error;
    // The text that run leaves in error goes out with flag -1, so a failed task is answered as
    // well.
    if (!guarded([&] { return run(&error); }, &error)) {
        qDebug().noquote() << "slotOnRunMeanValueCalculation failed>>>" << error;
        emit signalMeanValueList(QVariantMap{{QStringLiteral("flag"), -1}, {QStringLiteral("error"), error}});
    }
}

// True also covers the flag 2 answer, which ends the task without a flag 1 report. error must not
// be null, since the failure branches write to it unchecked.
bool ROIMeanValueThreadUnit::run(QString* error)
{
    const QVariantMap task = taskMap;
    qDebug() << "slotOnRunMeanValueCalculation>>>111:" << task;
    const QStringList points = task.value(QStringLiteral("points")).toStringList();
    const QVariant thumbnailsValue = task.value(QStringLiteral("thumbnails"));
    const QStringList thumbnails = thumbnailsValue.toStringList();
    QStringList indexTifList;
    for (const QString& p : task.value(QStringLiteral("indexTifList")).toStringList())
        indexTifList << toSlashes(p);
    const StatisticsIndex indexType = statisticsIndexFrom(task.value(QStringLiteral("indexType")).toInt());
    const QString cameraNo = task.value(QStringLiteral("qtrCameraNoDB")).toString();
    // Divisor of the percentages. With no thumbnails the loop body never runs, so nothing is
    // divided by zero.
    const float n = float(thumbnails.size());

    std::vector<cv::Point> polygon;
    // Without thumbnails the points are not even parsed, and the task ends with flag 1 and empty
    // lists.
    if (!thumbnails.isEmpty() && !parsePolygon(points, polygon, error))
        return false;

    QList<float> values;
    // Skipped thumbnails leave no value, so values can be shorter than thumbnails; this list keeps
    // the pairing.
    QStringList valueFiles; // the entry each value belongs to
    int count = 0;
    auto progress = [&]() {
        emit signalMeanValueList(QVariantMap{{QStringLiteral("flag"), 0},
                                             {QStringLiteral("percentage"), float(count) * 100.0f / n}});
    };
    for (const QString& thumbnailText : thumbnails) {
        const QString thumbnail = toSlashes(thumbnailText);
        if (indexType == StatisticsIndex::Reflectance) {
            qDebug().noquote() << "slotOnRunMeanValueCalculation 1>>>" << thumbnail;
            if (!thumbnail.endsWith(QLatin1String("tif")))
                continue;
            const cv::Mat image = cv::imread(thumbnail.toLocal8Bit().toStdString(), cv::IMREAD_COLOR);
            if (image.empty()) {
                *error = QStringLiteral("cannot read %1").arg(thumbnail);
                return false;
            }
            float value = 0.0f;
            if (!regionMean(image, polygon, 1.0 / 65535.0, false, value, error))
                return false;
            values << value;
            valueFiles << thumbnailText;
            ++count;
            progress();
            qDebug().noquote() << "slotOnRunMeanValueCalculation 1>>>" << QString::number(value, 'f', 8);
            continue;
        }

        // Counted before the checks below, so a thumbnail that is skipped still moves the later
        // percentages on.
        ++count;
        const QFileInfo info(thumbnail);
        if (!info.isFile() || !thumbnail.endsWith(QLatin1String("tif")))
            continue;
        const QString folder = info.absolutePath();
        QString bands[4];
        static const char* const kTags[4] = {"_555nm.tif", "_660nm.tif", "_720nm.tif", "_840nm.tif"};
        for (const QString& entry : indexTifList) {
            // The bands of a thumbnail are found by its folder and their wavelength tag; if two
            // entries match the same tag, the later one wins.
            if (!entry.contains(folder))
                continue;
            for (int k = 0; k < 4; ++k)
                if (entry.contains(QLatin1String(kTags[k]))) {
                    bands[k] = entry;
                    break;
                }
        }
        if (bands[0].isEmpty() || bands[1].isEmpty() || bands[2].isEmpty() || bands[3].isEmpty())
            continue;
        const QString indexName = skyproc::indexName(indexType);
        const QFileInfo green(bands[0]);
        const QString name = green.fileName();
        // Cuts the five characters of the wavelength but keeps the underscore:
        // "IMG_0001_555nm.tif" has its last dot at 14, and 14 - 5 = 9 leaves "IMG_0001_".
        const QString prefix = name.left(name.lastIndexOf(QLatin1Char('.')) - 5);
        const QString greenFolder = green.path();
        const QString capture = greenFolder.mid(greenFolder.lastIndexOf(QLatin1Char('/')) + 1);
        // With capture folder "plot", camera "CA01" and NDVI this gives
        // <base>/temp/plot_CA01_IMG_0001_NDVI.tif. The index run must have used the same camera
        // number, or the name does not match.
        const QString indexPath =
            QStringLiteral("%1/temp/%2_%3_%4%5.tif").arg(baseFolder(), capture, cameraNo, prefix, indexName);
        if (!QFileInfo::exists(indexPath)) {
            // The receiver learns which raster is needed and the task stops here; means gathered
            // so far are not sent. The percentage uses count - 1 because the current thumbnail is
            // not done.
            emit signalMeanValueList(QVariantMap{{QStringLiteral("flag"), 2},
                                                 {QStringLiteral("percentage"), float(count - 1) * 100.0f / n},
                                                 {QStringLiteral("roiTif"), indexPath}});
            return true;
        }
        qDebug().noquote() << "slotOnRunMeanValueCalculation 2>>>" << thumbnail << indexPath;
        const cv::Mat image = cv::imread(indexPath.toLocal8Bit().toStdString(), cv::IMREAD_UNCHANGED);
        if (image.empty()) {
            *error = QStringLiteral("cannot read %1").arg(indexPath);
            return false;
        }
        float value = 0.0f;
        if (!regionMean(image, polygon, 1.0, true, value, error))
            return false;
        values << value;
        valueFiles << thumbnailText;
        progress();
        qDebug().noquote() << "slotOnRunMeanValueCalculation 3>>>" << QString::number(value, 'f', 8);
    }
    emit signalMeanValueList(QVariantMap{{QStringLiteral("flag"), 1},
                                         {QStringLiteral("thumbnails"), thumbnailsValue},
                                         {QStringLiteral("meanValues"), QVariant::fromValue(values)},
                                         {QStringLiteral("meanFiles"), valueFiles}});
    return true;
}
