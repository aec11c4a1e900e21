// Band registration: a textured band warped with a known homography is
// registered back onto the reference band.
#include "fixture.h"
#include "skylookprocessing/imageregistration.h"

#include <QDir>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace skyproctest;

namespace {

// Draws 260 overlapping circles and rectangles to give the matcher plenty of corners and edges.
// The fixed seed yields the same picture on each run, so a failure can be repeated. The light blur
// softens the hard edges, and the factor 256 spreads the 8-bit greys over the 16-bit range: 255
// becomes 65280.
cv::Mat texture(int w, int h)
{
    cv::RNG rng(11);
    cv::Mat img(h, w, CV_8UC1, cv::Scalar(60));
    for (int i = 0; i < 260; ++i) {
        const cv::Point c(rng.uniform(0, w), rng.uniform(0, h));
        if (i % 2)
            cv::circle(img, c, rng.uniform(3, 16), cv::Scalar(rng.uniform(90, 255)), cv::FILLED);
        else
            cv::rectangle(img, c, c + cv::Point(rng.uniform(4, 24), rng.uniform(4, 24)), cv::Scalar(rng.uniform(0, 200)),
                          cv::FILLED);
    }
    cv::GaussianBlur(img, img, cv::Size(3, 3), 0.8);
    cv::Mat out;
    img.convertTo(out, CV_16U, 256.0);
    return out;
}

// Runs one task on a worker and returns each map it signalled, in order. The slot is invoked by
// name through a queued call, so it runs in the worker's own thread once events are handled there.
// A flag of 2 means progress; the wait ends at the first event with another flag, 1 for success or
// -1 for failure.
QList<QVariantMap> runRegistration(const QVariantMap& task)
{
    QList<QVariantMap> events;
    auto* worker = new ImageRegistrationUnit;
    runWorker(
        worker, &ImageRegistrationUnit::signalImageRegistrationFinished, [&](QVariantMap m) { events << m; },
        [&] { QMetaObject::invokeMethod(worker, "slotOnStartImageRegistration", Qt::QueuedConnection, Q_ARG(QVariantMap, task)); },
        [&] { return !events.isEmpty() && events.last().value("flag").toInt() != 2; });
    return events;
}

} // namespace

TEST(Registration, RecoversKnownHomographies)
{
    const QString dir = suitetest::freshDir(QString::fromUtf8("配准"));
    const cv::Mat ref = texture(480, 360);
    ASSERT_TRUE(cv::imwrite((dir + "/IMG_0001_555nm.tif").toLocal8Bit().toStdString(), ref));
    const double a = 2.0 * CV_PI / 180.0;
    // A plain shift, a rotation by 2 degrees with a shift, and a slight distortion with
    // perspective terms, in rising order of difficulty.
    const cv::Matx33d truth[3] = {
        {1, 0, 6.5, 0, 1, -4.25, 0, 0, 1},
        {std::cos(a), -std::sin(a), 12, std::sin(a), std::cos(a), -3, 0, 0, 1},
        {1.002, 0.003, -5, -0.002, 0.998, 7, 2e-6, -1e-6, 1},
    };
    const char* names[4] = {"IMG_0001_555nm", "IMG_0001_660nm", "IMG_0001_720nm", "IMG_0001_840nm"};
    for (int i = 0; i < 3; ++i) {
        // The band pixel x shows what the reference shows at H x.
        cv::Mat band;
        // The inverse-map flag makes OpenCV use the matrix as given, from band pixel to reference
        // pixel. Without it the matrix would be inverted first and the expected result would be
        // the inverse of the truth.
        cv::warpPerspective(ref, band, cv::Mat(truth[i]), ref.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
        ASSERT_TRUE(cv::imwrite((dir + "/" + names[i + 1] + ".tif").toLocal8Bit().toStdString(), band));
    }
    const QVariantMap task{{"file_path", dir},
                           {"channel_ref", names[0]},
                           {"channels", QVariantList{2, 3, 4}},
                           {"fileList", QStringList{names[0], names[1], names[2], names[3]}},
                           {"matche_thr", 10},
                           {"matche_ransac_thr", 5}};
    const QList<QVariantMap> events = runRegistration(task);
    // One progress event for each of the three bands and the final one.
    ASSERT_EQ(events.size(), 4) << events.last().value("info").toString().toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].value("flag").toInt(), 2);
        EXPECT_NEAR(events[i].value("info").toDouble(), (i + 1) / 3.0, 1e-12);
    }
    const QVariantMap last = events.last();
    EXPECT_EQ(last.value("flag").toInt(), 1);
    EXPECT_EQ(last.value("info").toString(), QString());
    for (int i = 0; i < 3; ++i) {
        // The final map holds each homography under its band's file name, as nine numbers row by
        // row.
        const QVariantList h = last.value(names[i + 1]).toList();
        ASSERT_EQ(h.size(), 9);
        cv::Matx33d got;
        for (int k = 0; k < 9; ++k)
            got.val[k] = h[k].toDouble();
        // A homography is defined only up to scale, so mapped points are compared instead of
        // matrix elements, after division by the third coordinate. For the plain shift, (40, 40)
        // has to land within half a pixel of (46.5, 35.75) on each axis.
        for (const cv::Point2d p : {cv::Point2d(40, 40), cv::Point2d(440, 50), cv::Point2d(240, 180), cv::Point2d(60, 320)}) {
            const cv::Vec3d e = truth[i] * cv::Vec3d(p.x, p.y, 1), g = got * cv::Vec3d(p.x, p.y, 1);
            EXPECT_NEAR(g[0] / g[2], e[0] / e[2], 0.5) << "band " << i + 2;
            EXPECT_NEAR(g[1] / g[2], e[1] / e[2], 0.5) << "band " << i + 2;
        }
    }
}

TEST(Registration, FailuresAndEdgeCases)
{
    const QString dir = suitetest::freshDir("regfail");
    const cv::Mat ref = texture(320, 240);
    cv::imwrite((dir + "/a.tif").toStdString(), ref);
    // A constant image offers no features to match.
    cv::imwrite((dir + "/flat.tif").toStdString(), cv::Mat(240, 320, CV_16U, cv::Scalar(1000)));
    QVariantMap task{{"file_path", dir}, {"channel_ref", "a"}, {"fileList", QStringList{"a", "flat", "absent"}},
                     {"matche_thr", 10}, {"matche_ransac_thr", 5}};

    // With no channels there is nothing to register, and the run ends at once with success and no
    // progress event.
    task["channels"] = QVariantList{};
    QList<QVariantMap> events = runRegistration(task);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value("flag").toInt(), 1);

    // First band registers (itself), the featureless one fails; the map keeps the first.
    task["channels"] = QVariantList{1, 2};
    // Channel numbers count from 1 in the file list, so 1 is the reference itself and 2 the flat
    // image. The first gives a progress event, the second the failure that ends the run.
    events = runRegistration(task);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].value("flag").toInt(), -1);
    EXPECT_EQ(events[1].value("info").toString(), QString::fromUtf8("有效特征点提取数量不足，请更换为特征明显的目标场景。"));
    EXPECT_EQ(events[1].value("a").toList().size(), 9);

    // Channel 3 names a file that does not exist and 7 lies beyond the list of three. Either way a
    // single failure event with a message is expected.
    for (const QVariantList& channels : {QVariantList{3}, QVariantList{7}}) {
        task["channels"] = channels;
        events = runRegistration(task);
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].value("flag").toInt(), -1);
        EXPECT_FALSE(events[0].value("info").toString().isEmpty());
    }
}

TEST(Registration, RansacChoosesConsistentPairs)
{
    ImageRegistrationUnit unit;
    QVector<QPointF> p, q;
    // Thirty pairs share the shift (20, -10): i = 15 gives (150, 5) and (170, -5). The remainder
    // by 70 makes y wrap around, so the points do not all lie on one line, which could not fix a
    // homography.
    for (int i = 0; i < 30; ++i) {
        p << QPointF(10 * i, 5 * i % 70);
        q << QPointF(10 * i + 20, 5 * i % 70 - 10);
    }
    p << QPointF(0, 0);
    q << QPointF(900, 900); // an outlier far beyond 100 pixels
    // The result lists indexes into the pairs, so the outlier, added last, would appear as 30.
    const QList<int> inliers = unit.RansacKeypointChoose(p, q);
    EXPECT_EQ(inliers.size(), 30);
    EXPECT_FALSE(inliers.contains(30));
    EXPECT_TRUE(unit.RansacKeypointChoose({}, {}).isEmpty());
}
