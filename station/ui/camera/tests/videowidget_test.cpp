// The live video view with real streams: the simulated camera's video link
// on a socket (as the hub hands it over) and ffmpeg's RTP on a UDP address.
// Frames appear and match ffmpeg's own decode; a dead link asks for a new
// socket, a dead address is reopened; a stopped view stays stopped; a busy
// GUI thread holds one pending frame, not a queue.
#include "streamtest.h"
#include "testsupport.h"
#include "videocam.h"
#include "videowidget.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using suitetest::waitUntil;

namespace {

class LiveView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        clip = new QString(suitetest::freshDir("clip") + "/clip.mkv");
        ASSERT_TRUE(videocam::makeClip(*clip, 320, 240, 100));
        reference = new QList<QByteArray>(videocam::referenceFrames(*clip));
        ASSERT_FALSE(reference->isEmpty());
    }

    void SetUp() override
    {
        view.setFixedSize(320, 240); // about the clip's own size
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.label()->width() == 320; }, 3000));
    }

    void TearDown() override { view.stopVideo(); }

    // The smallest mean difference per colour byte between what the label
    // shows and a reference frame brought to the same size (the player fits
    // its pictures to the label's window).
    double shownDifference()
    {
        const QImage shown = view.label()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.isNull() || qAbs(shown.width() - 320) > 8 || qAbs(shown.height() - 240) > 8) {
            ADD_FAILURE() << "shown " << shown.width() << "x" << shown.height();
            return 255;
        }
        double best = 255;
        for (const QByteArray& ref : *reference) {
            const QImage frame = QImage(reinterpret_cast<const uchar*>(ref.constData()), 320, 240, QImage::Format_RGB32)
                                     .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            qint64 sum = 0;
            for (int y = 0; y < shown.height(); ++y) {
                const uchar* a = shown.constScanLine(y);
                const uchar* b = frame.constScanLine(y);
                for (int x = 0; x < shown.width() * 4; x += 4)
                    for (int c = 0; c < 3; ++c)
                        sum += qAbs(int(a[x + c]) - int(b[x + c]));
            }
            best = qMin(best, double(sum) / (shown.width() * shown.height() * 3));
        }
        return best;
    }

    static QString* clip;
    static QList<QByteArray>* reference;
    VideoWidget view;
};

QString* LiveView::clip = nullptr;
QList<QByteArray>* LiveView::reference = nullptr;

TEST_F(LiveView, SocketStreamShowsTheFramesAndAsksForANewSocketWhenItDies)
{
    streamtest::Listener listener;
    auto camera = videocam::startCamera(*clip, listener.port, {"--close-after", "60"});
    int socketVar = listener.accept(10000);
    ASSERT_GE(socketVar, 0);
    QSignalSpy renew(&view, &VideoWidget::signal_updateSocket);
    ASSERT_EQ(view.playVideo(&socketVar), 0);
    ASSERT_TRUE(waitUntil([&] { return view.framesShown() >= 5; }, 10000));
    EXPECT_LT(shownDifference(), 3.0) << "the label shows a frame of the stream";

    // The camera leaves: the next check asks the owner for a new socket.
    ASSERT_TRUE(waitUntil([&] { return renew.size() >= 1; }, 15000));
    EXPECT_TRUE(view.isPlaying());
    // Stopped while it waits for one (no player open): it never asks again.
    view.stopVideo();
    EXPECT_FALSE(view.isPlaying());
    renew.clear();
    suitetest::spin(9000);
    EXPECT_EQ(renew.size(), 0);

    // A new socket plays again; a stop ends the pictures at once.
    auto second = videocam::startCamera(*clip, listener.port);
    int socketVar2 = listener.accept(10000);
    ASSERT_GE(socketVar2, 0);
    const int before = view.framesShown();
    ASSERT_EQ(view.playVideo(&socketVar2), 0);
    EXPECT_TRUE(waitUntil([&] { return view.framesShown() >= before + 5; }, 10000));
    view.stopVideo();
    const int stopped = view.framesShown();
    suitetest::spin(500);
    EXPECT_EQ(view.framesShown(), stopped);
    EXPECT_TRUE(view.label()->pixmap(Qt::ReturnByValue).isNull());
    ::close(socketVar2);
}

TEST_F(LiveView, AddressStreamIsReopenedAfterAStall)
{
    EXPECT_EQ(view.playVideo(QString()), 1);
    EXPECT_FALSE(view.isPlaying());
    const int port = videocam::freeUdpPort();
    auto sender = videocam::startRtpSender(*clip, port);
    suitetest::LogCapture log;
    ASSERT_EQ(view.playVideo(QStringLiteral("rtp://127.0.0.1:%1").arg(port)), 0);
    ASSERT_TRUE(waitUntil([&] { return view.framesShown() >= 5; }, 10000));
    EXPECT_LT(shownDifference(), 3.0);
    // The sender goes away mid-clip (killed, as a camera that loses power).
    sender.reset();
    // No frame for 7 s: closed and opened again on the same address, which
    // then shows the next sender's frames.
    ASSERT_TRUE(waitUntil([&] { return log.lines().join("\n").contains("recover play successed"); }, 15000));
    const int before = view.framesShown();
    auto again = videocam::startRtpSender(*clip, port);
    EXPECT_TRUE(waitUntil([&] { return view.framesShown() >= before + 5; }, 10000));
}

TEST_F(LiveView, BusyGuiKeepsOnlyTheLatestFrame)
{
    streamtest::Listener listener;
    auto camera = videocam::startCamera(*clip, listener.port);
    int socketVar = listener.accept(10000);
    ASSERT_GE(socketVar, 0);
    ASSERT_EQ(view.playVideo(&socketVar), 0);
    ASSERT_TRUE(waitUntil([&] { return view.framesShown() >= 2; }, 10000));
    QCoreApplication::processEvents();
    const int before = view.framesShown();
    QThread::msleep(1200); // about 30 frames arrive meanwhile
    QCoreApplication::sendPostedEvents(&view);
    EXPECT_EQ(view.framesShown(), before + 1) << "one pending frame, however many arrived";
    view.stopVideo();
    ::close(socketVar);
}

TEST_F(LiveView, FramesHandedOutStayAsTheyWere)
{
    // Whoever keeps a frame of signal_play_image keeps that picture: the view
    // fills only buffers that nobody else holds any more.
    QList<QImage> kept;
    QList<QByteArray> keptBytes;
    QObject::connect(&view, &VideoWidget::signal_play_image, [&](QImage image, int, int, int) {
        if (kept.size() < 4) {
            kept << image;
            keptBytes << QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
        }
    });
    streamtest::Listener listener;
    auto camera = videocam::startCamera(*clip, listener.port);
    int socketVar = listener.accept(10000);
    ASSERT_GE(socketVar, 0);
    ASSERT_EQ(view.playVideo(&socketVar), 0);
    ASSERT_TRUE(waitUntil([&] { return view.framesShown() >= 40; }, 15000));
    ASSERT_EQ(kept.size(), 4);
    for (int i = 0; i < kept.size(); ++i)
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(kept[i].constBits()), int(kept[i].sizeInBytes())),
                  keptBytes[i])
            << "frame " << i;
    view.stopVideo();
    ::close(socketVar);
}

TEST_F(LiveView, ScreenShowsWhatTheLabelPaints)
{
    // On X11 the player's frames go to the label's window from shared memory:
    // the screen holds what the label paints, pixel for pixel, wherever it
    // paints (its picture within its contents, black around the picture).
    streamtest::Listener listener;
    auto camera = videocam::startCamera(*clip, listener.port);
    int socketVar = listener.accept(10000);
    ASSERT_GE(socketVar, 0);
    ASSERT_EQ(view.playVideo(&socketVar), 0);
    ASSERT_TRUE(waitUntil([&] { return view.framesShown() >= 10; }, 10000));
    EXPECT_TRUE(view.paintsNatively());
    QLabel* label = view.label();
    for (int i = 0; i < 3; ++i) {
        suitetest::spin(200);
        label->repaint(); // the label's latest picture on the screen now
        const QPixmap picture = label->pixmap(Qt::ReturnByValue);
        ASSERT_FALSE(picture.isNull());
        const QRect place = QStyle::alignedRect(label->layoutDirection(), label->alignment(), picture.size(),
                                                label->contentsRect());
        const QRegion painted = (QRegion(place) & label->contentsRect()) + (QRegion(label->rect()) - place);
        QImage own(label->size(), QImage::Format_RGB32);
        label->render(&own);
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(label->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), own.size());
        int differ = 0, compared = 0;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                if (painted.contains(QPoint(x, y))) {
                    ++compared;
                    differ += (screen.pixel(x, y) & 0xffffff) != (own.pixel(x, y) & 0xffffff);
                }
        EXPECT_GT(compared, own.width() * own.height() * 9 / 10);
        EXPECT_EQ(differ, 0) << "of " << compared << " pixels, round " << i;
    }
    view.stopVideo();
    ::close(socketVar);
}

TEST_F(LiveView, LabelIsBlackAroundThePicture)
{
    // The label paints all of itself: black where the picture does not reach,
    // whatever was painted there before.
    QLabel* label = view.label();
    QImage shown(label->size(), QImage::Format_RGB32);
    QImage white(label->size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    label->setPixmap(QPixmap::fromImage(white));
    label->render(&shown);
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    label->setPixmap(QPixmap::fromImage(red));
    label->render(&shown);
    const QRect picture = QStyle::alignedRect(label->layoutDirection(), label->alignment(), red.size(),
                                              label->contentsRect());
    EXPECT_EQ(shown.pixel(picture.center()), qRgb(255, 0, 0));
    for (const QPoint& p : {QPoint(picture.right() + 20, picture.center().y()), QPoint(300, 220),
                            QPoint(picture.center().x(), picture.bottom() + 20)})
        EXPECT_EQ(shown.pixel(p), qRgb(0, 0, 0)) << p.x() << "," << p.y();
}

} // namespace
