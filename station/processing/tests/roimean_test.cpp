// Region statistics over thumbnails and over the index rasters that the
// vegetation index run leaves in the temp folder.
#include "fixture.h"
#include "skylookprocessing/processingpaths.h"
#include "skylookprocessing/roimeanvalue.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

using namespace skyproctest;

namespace {

// Sends one task to a new worker and returns the events it emitted, in order. The slot is invoked
// through a queued connection, so it runs from an event loop and not inside this call. Waiting
// ends once the latest event has a nonzero flag, which is why progress events must carry 0 and
// closing ones 1, 2 or -1.
QList<QVariantMap> runRoi(const QVariantMap& task)
{
    QList<QVariantMap> events;
    auto* worker = new ROIMeanValueThreadUnit;
    worker->setComputeParam(task);
    runWorker(
        worker, &ROIMeanValueThreadUnit::signalMeanValueList, [&](QVariantMap m) { events << m; },
        [&] { QMetaObject::invokeMethod(worker, "slotOnRunMeanValueCalculation", Qt::QueuedConnection); },
        [&] { return !events.isEmpty() && events.last().value("flag").toInt() != 0; });
    return events;
}

// The rectangle 10..29 x 5..24 (boundary included) of an image whose pixel
// (x, y) holds x + 100 y: its mean is 19.5 + 100 * 14.5.
const QStringList kSquare{"10,5", "29.9,5", "29,24.5", "10,24"};
// Columns 10..29 average (10 + 29) / 2 = 19.5 and rows 5..24 average 14.5. The corner 29.9 has to
// be cut to 29 for this mean to hold; rounded to 30 it would let in a pixel of the next column.
const double kSquareMean = 19.5 + 1450.0;

cv::Mat ramp(int type)
{
    // Both fills stay exact: the float ramp ends at 59 + 3900 = 3959, and channel 0 at 59 + 78 =
    // 137, which a uchar still holds. The other two channels are constant, so a read from the
    // wrong one gives a clearly different mean.
    cv::Mat img(40, 60, type);
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x) {
            if (type == CV_32FC1)
                img.at<float>(y, x) = float(x + 100 * y);
            else
                img.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x + 2 * y), 7, 9);
        }
    return img;
}

} // namespace

TEST(RegionMean, IndexRastersOfCaptures)
{
    skyproc::setBaseFolder(suitetest::freshDir("base"));
    QDir().mkpath(skyproc::sharedTempFolder());
    const QString root = suitetest::freshDir("captures");
    QStringList thumbnails, indexTifs;
    const char* captures[3] = {"c1", "c2", "c3"};
    for (int c = 0; c < 3; ++c) {
        const QString folder = root + "/" + captures[c];
        QDir().mkpath(folder);
        thumbnails << folder + "/thumb.tif";
        // An empty file is enough here, because the expected means come from the index rasters and
        // not from thumbnail pixels.
        QFile(thumbnails.last()).open(QIODevice::WriteOnly);
        for (const char* tag : {"555", "660", "720", "840"})
            if (!(c == 1 && QByteArray(tag) == "720")) // capture 2 lacks its red-edge band
                indexTifs << QString(folder + "/IMG_0001_%1nm.tif").arg(tag).replace('/', '\\');
        // Each raster is the ramp times the capture's number, so a mean also tells its source: c1
        // gives 1469.5 and c3 gives 4408.5.
        cv::Mat index = ramp(CV_32FC1) * float(c + 1);
        // Same name pattern as the temp folder copy of runIndex: capture folder, camera, image
        // prefix, index name. A change of the pattern on one side breaks the lookup on the other.
        cv::imwrite(QString(skyproc::sharedTempFolder() + "/%1_CAM7_IMG_0001_NDVI.tif").arg(captures[c]).toStdString(), index);
    }
    thumbnails.insert(1, root + "/thumb.jpg"); // not a tif: skipped
    const QVariantMap task{{"points", kSquare}, {"thumbnails", thumbnails}, {"indexTifList", indexTifs},
                           {"indexType", 0},    {"qtrCameraNoDB", "CAM7"}};
    const QList<QVariantMap> events = runRoi(task);
    ASSERT_FALSE(events.isEmpty());
    const QVariantMap last = events.last();
    ASSERT_EQ(last.value("flag").toInt(), 1) << last.value("error").toString().toStdString();
    const QList<float> means = last.value("meanValues").value<QList<float>>();
    // Four list entries yield two means. The .jpg and c2, which has three of its four bands, leave
    // no placeholder, so positions in meanValues do not match positions in thumbnails.
    ASSERT_EQ(means.size(), 2);
    EXPECT_NEAR(means[0], kSquareMean, 1e-3);
    EXPECT_NEAR(means[1], 3 * kSquareMean, 1e-2);
    EXPECT_EQ(last.value("thumbnails").toStringList(), thumbnails);
    ASSERT_EQ(events.size(), 3);
    // Progress follows the position in the unfiltered list: c1 is entry 1 of 4 and c3 entry 4 of
    // 4, while skipped entries send nothing. The closing event is the third.
    EXPECT_FLOAT_EQ(events[0].value("percentage").toFloat(), 25.0f);
    EXPECT_FLOAT_EQ(events[1].value("percentage").toFloat(), 100.0f);

    // A capture whose index raster is missing ends the run with "roiTif".
    QFile::remove(skyproc::sharedTempFolder() + "/c3_CAM7_IMG_0001_NDVI.tif");
    const QList<QVariantMap> missing = runRoi(task);
    ASSERT_FALSE(missing.isEmpty());
    EXPECT_EQ(missing.last().value("flag").toInt(), 2);
    EXPECT_EQ(missing.last().value("roiTif").toString(), skyproc::sharedTempFolder() + "/c3_CAM7_IMG_0001_NDVI.tif");
}

TEST(RegionMean, IndexPixelsWithoutDataAreLeftOut)
{
    skyproc::setBaseFolder(suitetest::freshDir("base"));
    const QString folder = suitetest::freshDir("c1");
    QFile(folder + "/thumb.tif").open(QIODevice::WriteOnly);
    QStringList bands;
    for (const char* tag : {"555", "660", "720", "840"})
        bands << QString(folder + "/IMG_0001_%1nm.tif").arg(tag);
    // Index values x + 100 y scaled into [0, 0.25]; the region's left five
    // columns lie outside the warped area (the marker 3.0) and one value is NaN.
    cv::Mat index = ramp(CV_32FC1) * 1e-4f;
    // Of the region's 20 columns, 10..14 take the marker, so 15 x 20 = 300 pixels stay, 299
    // without the NaN. Their mean is about 0.147; with the markers counted in it would be near
    // 0.86. Without the scaling above, the ramp itself would hold 3.0 at (3, 0).
    index(cv::Rect(0, 0, 15, 40)).setTo(3.0f);
    // OpenCV takes the row first: this is x = 20, y = 10, the pixel that the loop below leaves out
    // of the expected sum.
    index.at<float>(10, 20) = std::nanf("");
    const QString raster = skyproc::sharedTempFolder() + "/c1_CAM7_IMG_0001_NDVI.tif";
    ASSERT_TRUE(cv::imwrite(raster.toStdString(), index));
    double sum = 0.0;
    int count = 0;
    for (int y = 5; y <= 24; ++y)
        for (int x = 15; x <= 29; ++x)
            if (!(x == 20 && y == 10)) {
                sum += (x + 100 * y) * 1e-4;
                ++count;
            }
    QVariantMap task{{"points", kSquare}, {"thumbnails", QStringList{folder + "/thumb.tif"}}, {"indexTifList", bands},
                     {"indexType", 0},    {"qtrCameraNoDB", "CAM7"}};
    QList<QVariantMap> events = runRoi(task);
    ASSERT_FALSE(events.isEmpty());
    ASSERT_EQ(events.last().value("flag").toInt(), 1) << events.last().value("error").toString().toStdString();
    const QList<float> means = events.last().value("meanValues").value<QList<float>>();
    ASSERT_EQ(means.size(), 1);
    EXPECT_NEAR(means[0], sum / count, 1e-5);

    // A region without any index value has no mean.
    task["points"] = QStringList{"1,1", "12,1", "12,30", "1,30"};
    // Columns 1..12 lie wholly inside the marked columns 0..14, so no pixel counts and the run has
    // to end in an error, not in a mean.
    events = runRoi(task);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().value("flag").toInt(), -1);
    EXPECT_FALSE(events.last().value("error").toString().isEmpty());
}

TEST(RegionMean, ThumbnailsAndBadRegions)
{
    const QString dir = suitetest::freshDir("thumbs");
    QStringList thumbs;
    for (int i = 0; i < 3; ++i) {
        thumbs << dir + QString("/t%1.tif").arg(i);
        cv::imwrite(thumbs.last().toStdString(), ramp(CV_8UC3));
    }
    thumbs.insert(2, dir + "/t.png");
    QVariantMap task{{"points", kSquare}, {"thumbnails", thumbs}, {"indexType", 3}};
    QList<QVariantMap> events = runRoi(task);
    // Three progress events and the closing one. Unlike the index run above, progress here counts
    // the images done, over a length that includes the .png: 1/4, 2/4, 3/4.
    ASSERT_EQ(events.size(), 4);
    QList<float> pct;
    for (int i = 0; i < 3; ++i)
        pct << events[i].value("percentage").toFloat();
    EXPECT_EQ(pct, (QList<float>{25.0f, 50.0f, 75.0f}));
    // Means are scaled by 65535 although these images hold 8 bits: (19.5 + 29) / 65535 is about
    // 0.00074.
    const QList<float> means = events.last().value("meanValues").value<QList<float>>();
    ASSERT_EQ(means.size(), 3);
    // Channel 0 of the colour image holds x + 2 y; the mean of the region's own pixels.
    EXPECT_NEAR(means[0], (19.5 + 2 * 14.5) / 65535.0, 1e-7);

    // An empty list is no failure: the single event closes the run with no means.
    task["thumbnails"] = QStringList{};
    events = runRoi(task);
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].value("meanValues").value<QList<float>>().isEmpty());

    // Three unusable regions: two points enclose no area, "1;1" is not an x,y pair, and the last
    // triangle lies outside the 60 x 40 images.
    for (const QStringList& points : {QStringList{"1,1", "5,5"}, QStringList{"1;1", "5,5", "9,1"},
                                      QStringList{"500,500", "600,500", "600,600"}}) {
        task["thumbnails"] = thumbs;
        task["points"] = points;
        events = runRoi(task);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().value("flag").toInt(), -1) << points.join(' ').toStdString();
        EXPECT_FALSE(events.last().value("error").toString().isEmpty());
    }
    task["points"] = kSquare;
    // Opening for writing empties t0.tif, and closing puts the text on disk before the run reads
    // it. The region is valid again, so only the file can cause the -1.
    QFile broken(dir + "/t0.tif");
    broken.open(QIODevice::WriteOnly);
    broken.write("not an image");
    broken.close();
    events = runRoi(task);
    EXPECT_EQ(events.last().value("flag").toInt(), -1);
}
