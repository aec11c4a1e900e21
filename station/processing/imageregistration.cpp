/*
 * Computes, for each requested band of a capture, a 3x3 homography onto a reference band. A task
 * map enters through the slot, which runs the band loop under an exception guard; for every band
 * the loop matches SIFT features, drops pairs that disagree with the best rigid fit, and lets
 * OpenCV fit the homography to the rest. One result map is shared by the whole run and emitted
 * again after each band, so later signals also carry the matrices of earlier bands. The first
 * failing band ends the run.
 */
#include "skylookprocessing/imageregistration.h"

#include "workercommon.h"

#include <QDebug>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>

namespace {

const QString kNotEnoughMatches = QString::fromUtf8("有效特征点提取数量不足，请更换为特征明显的目标场景。");
const QString kNotEnoughInliers = QString::fromUtf8("有效同名点匹配数量不足，请检查图像或更换为特征明显的目标场景。");
const QString kEmptyMatrix = QString::fromUtf8("生成的配准矩阵为空。");

// A missing file, an undecodable one and an OpenCV exception all come back as an empty Mat, so
// callers need only test empty(). IMREAD_COLOR also yields 8-bit samples, the depth SIFT works on.
cv::Mat readColour(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return cv::Mat();
    try {
        return cv::imread(path.toLocal8Bit().toStdString(), cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
}

} // namespace

ImageRegistrationUnit::ImageRegistrationUnit(QObject* parent)
    : QObject(parent)
{
}

QList<int> ImageRegistrationUnit::RansacKeypointChoose(const QVector<QPointF>& p, const QVector<QPointF>& q) const
{
    QList<int> best;
    // Pairs are matched by index, so surplus entries of the longer list are ignored.
    const int n = std::min(p.size(), q.size());
    if (n == 0)
        return best;
    int bestCount = 0;
    for (int trial = 0; trial < ransacIterations; ++trial) {
        const int a = int(QRandomGenerator::global()->bounded(quint32(n)));
        const int b = int(QRandomGenerator::global()->bounded(quint32(n)));
        const double pmx = (p[a].x() + p[b].x()) / 2, pmy = (p[a].y() + p[b].y()) / 2;
        const double qmx = (q[a].x() + q[b].x()) / 2, qmy = (q[a].y() + q[b].y()) / 2;
        // Columns are the two points relative to their midpoint, which removes the translation.
        // For p (0,0),(2,0) and q (5,5),(5,7) the midpoints are (1,0) and (5,6), pc has columns
        // (-1,0),(1,0) and qc has (0,-1),(0,1).
        cv::Mat pc = (cv::Mat_<double>(2, 2) << p[a].x() - pmx, p[b].x() - pmx, p[a].y() - pmy, p[b].y() - pmy);
        cv::Mat qc = (cv::Mat_<double>(2, 2) << q[a].x() - qmx, q[b].x() - qmx, q[a].y() - qmy, q[b].y() - qmy);
        const cv::Mat h = pc * qc.t();
        cv::SVD svd(h, 0);
        // V times U transposed is the orthogonal matrix that best turns pc onto qc. In the example
        // above h is [0 2; 0 0], so r sends the x axis to the y axis and the translation below
        // becomes (5,6) - (0,1) = (5,5).
        const cv::Mat r = svd.vt.t() * svd.u.t();
        const double r00 = r.at<double>(0, 0), r01 = r.at<double>(0, 1), r10 = r.at<double>(1, 0),
                     r11 = r.at<double>(1, 1);
        const double tx = qmx - (r00 * pmx + r01 * pmy);
        const double ty = qmy - (r10 * pmx + r11 * pmy);
        QList<int> inliers;
        for (int k = 0; k < n; ++k) {
            const double ex = r00 * p[k].x() + r01 * p[k].y() + tx;
            const double ey = r10 * p[k].x() + r11 * p[k].y() + ty;
            // The fit has no scale: if the drawn points lie 10 apart in p and 14 in q, each misses
            // its partner by 2 pixels.
            if (std::hypot(ex - q[k].x(), ey - q[k].y()) < double(ransacDistance))
                inliers << k;
        }
        // Strictly greater, so on a tie the earlier trial stays. The draws are random, so repeated
        // runs may keep different pairs.
        if (inliers.size() > bestCount) {
            bestCount = inliers.size();
            best = inliers;
        }
    }
    return best;
}

void ImageRegistrationUnit::slotOnStartImageRegistration(QVariantMap task)
{
    QString error;
    // The lambda returns true even after registerBands() has reported a failure itself; only a
    // failure caught by the guard is emitted here, so no run reports twice.
    if (!skyproc::guarded([&] {
            registerBands(task);
            return true;
        }, &error))
        emit signalImageRegistrationFinished(QVariantMap{{QStringLiteral("flag"), -1}, {QStringLiteral("info"), error}});
}

void ImageRegistrationUnit::registerBands(const QVariantMap& task)
{
    const QString filePath = task.value(QStringLiteral("file_path")).toString();
    const QStringList fileList = task.value(QStringLiteral("fileList")).toStringList();
    const QString channelRef = task.value(QStringLiteral("channel_ref")).toString();
    // The settings page sends a QList<int>; a list of variants is read too.
    QList<int> channels;
    const QVariant channelsValue = task.value(QStringLiteral("channels"));
    if (channelsValue.userType() == qMetaTypeId<QList<int>>())
        channels = channelsValue.value<QList<int>>();
    else
        for (const QVariant& v : channelsValue.toList())
            channels << v.toInt();
    const int matchThreshold = task.value(QStringLiteral("matche_thr")).toInt();
    const int ransacThreshold = task.value(QStringLiteral("matche_ransac_thr")).toInt();

    QVariantMap result;
    // Matrices of bands finished before the failure stay in the emitted map.
    auto failWith = [&](const QString& message) {
        result[QStringLiteral("flag")] = -1;
        result[QStringLiteral("info")] = message;
        emit signalImageRegistrationFinished(result);
    };
    const QString refPath = QStringLiteral("%1/%2.tif").arg(filePath, channelRef);
    qDebug().noquote() << "slotOnStartImageRegistration" << filePath
                       << task.value(QStringLiteral("file_path_save")).toString()
                       << QStringLiteral("(%1)").arg(fileList.join(QStringLiteral(", "))) << channelRef;
    const cv::Mat ref = readColour(refPath);
    // With no channels requested the reference is not needed: the loop is skipped and the run ends
    // with flag 1.
    if (!channels.isEmpty() && ref.empty())
        return failWith(QStringLiteral("cannot read the reference band image %1").arg(refPath));

    const int n = channels.size();
    for (int i = 0; i < n; ++i) {
        const int channel = channels[i];
        // Channels count from 1, so channel 1 is fileList[0]. A list entry that is not a number
        // was read as 0 and is refused here.
        if (channel < 1 || channel > fileList.size())
            return failWith(QStringLiteral("band %1 is not in the band list").arg(channel));
        const QString name = fileList[channel - 1];
        const QString path = QStringLiteral("%1/%2.tif").arg(filePath, name);
        const cv::Mat band = readColour(path);
        if (band.empty())
            return failWith(QStringLiteral("cannot read the band image %1").arg(path));

        std::vector<cv::KeyPoint> bandKeys, refKeys;
        cv::Mat bandDesc, refDesc;
        std::vector<cv::DMatch> matches;
        try {
            cv::Ptr<cv::SIFT> detector = cv::SIFT::create(0, 3, 0.04, 10.0, 1.6);
            cv::Ptr<cv::SIFT> extractor = cv::SIFT::create(0, 3, 0.04, 10.0, 1.6);
            detector->detect(band, bandKeys);
            detector->detect(ref, refKeys);
            extractor->compute(band, bandKeys, bandDesc);
            extractor->compute(ref, refKeys, refDesc);
            // The band is the query side and the reference the train side, which fixes the index
            // use below. Each band descriptor gets its nearest reference descriptor, so several
            // matches may share one reference point.
            if (!bandDesc.empty() && !refDesc.empty())
                cv::DescriptorMatcher::create("BruteForce")->match(bandDesc, refDesc, matches);
        } catch (const cv::Exception& e) {
            qDebug().noquote() << "slotOnStartImageRegistration>>>" << e.what();
            // Turns an OpenCV error into the "not enough matches" failure below.
            matches.clear();
        }
        // The empty test still holds when matche_thr is absent and reads as 0.
        if (int(matches.size()) < matchThreshold || matches.empty())
            return failWith(kNotEnoughMatches);

        QVector<QPointF> bandPoints, refPoints;
        for (const cv::DMatch& m : matches) {
            bandPoints << QPointF(bandKeys[m.queryIdx].pt.x, bandKeys[m.queryIdx].pt.y);
            refPoints << QPointF(refKeys[m.trainIdx].pt.x, refKeys[m.trainIdx].pt.y);
        }
        const QList<int> inliers = RansacKeypointChoose(bandPoints, refPoints);
        qDebug().noquote() << "slotOnStartImageRegistration>>>" << inliers.size() << matches.size();
        if (inliers.size() < ransacThreshold || inliers.isEmpty())
            return failWith(kNotEnoughInliers);

        std::vector<cv::Point2f> src, dst;
        for (int k : inliers) {
            src.emplace_back(float(bandPoints[k].x()), float(bandPoints[k].y()));
            dst.emplace_back(float(refPoints[k].x()), float(refPoints[k].y()));
        }
        cv::Mat h;
        try {
            // A homography needs at least four pairs; with fewer, h stays empty and the run fails
            // below. The 3 pixel tolerance refines the much coarser ransacDistance selection, and
            // passing band points first makes the matrix map band to reference.
            if (src.size() >= 4)
                h = cv::findHomography(src, dst, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
        } catch (const cv::Exception& e) {
            qDebug().noquote() << "slotOnStartImageRegistration>>>" << e.what();
        }
        if (h.empty()) {
            qDebug().noquote() << "slotOnStartImageRegistration H empty>>>" << src.size() << dst.size();
            return failWith(kEmptyMatrix);
        }
        // Nine values in row-major order, the layout warpRaster() takes.
        QVariantList values;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                values << h.at<double>(r, c);
        result[name] = values;
        result[QStringLiteral("flag")] = 2;
        // With four channels this gives 0.25, 0.5, 0.75 and 1; the last band's flag 2 is still
        // followed by the closing flag 1.
        result[QStringLiteral("info")] = double(i + 1) / n;
        emit signalImageRegistrationFinished(result);
    }
    result[QStringLiteral("flag")] = 1;
    result[QStringLiteral("info")] = QString();
    emit signalImageRegistrationFinished(result);
}
