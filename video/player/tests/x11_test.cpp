// Live video presented on a real X window under Xvfb and read back from the
// server: the window shows ffmpeg's decode of the last frame handed over.
#include "playertest.h"

#include <cmath>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace playertest;

namespace {

// Peak signal-to-noise ratio in decibels over the three colour bytes of each pixel. An error of 1
// in every byte gives 48.1, above the test's limit of 45, and an error of 2 gives 42.1, below it.
// Equal pictures return 99, because their mean error of 0 can't be a divisor.
double psnr(const QByteArray& a, const QByteArray& b)
{
    if (a.isEmpty() || a.size() != b.size())
        return 0.0;
    double sum = 0;
    int n = 0;
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 == 3)
            continue; // alpha
        // The casts matter where char is signed: a byte of 200 would count as -56.
        const double d = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]);
        sum += d * d;
        ++n;
    }
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / n));
}

} // namespace

TEST(ReelviewX11, PresentsInTheWindowLikeFfmpegDecodes)
{
    useBaseFolder(100);
    const QString clip = suitetest::tempBase() + "/clip.mkv";
    ASSERT_TRUE(videocam::makeClip(clip, 320, 240, 30));
    const QList<QByteArray> reference = videocam::referenceFrames(clip);
    ASSERT_EQ(reference.size(), 30);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 324, 240, 0, 0, 0);
    // Selected before mapping, because the server reports MapNotify only to clients that have
    // already asked for it, and the loop below would wait forever.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != MapNotify);

    Events e;
    const int port = videocam::freeUdpPort();
    // Opened before the sender starts, since UDP packets sent to a port that nobody has bound are
    // lost.
    Reelview_t* h = Reelview_OpenUrl(record(QString("rtp://127.0.0.1:%1").arg(port), &e,
                                            reinterpret_cast<void*>(static_cast<uintptr_t>(window)), 1));
    ASSERT_NE(h, nullptr);
    auto sender = videocam::startRtpSender(clip, port);
    ASSERT_TRUE(sender->finish(60000));
    auto shown = [&] {
        XImage* image = XGetImage(display, window, 0, 0, 320, 240, AllPlanes, ZPixmap);
        QByteArray pixels;
        if (!image)
            return pixels;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                // Blue comes from the low byte, then green and red, with alpha set to 255, to
                // match the byte order of the reference frames.
                const unsigned long p = XGetPixel(image, x, y);
                pixels.append(char(p & 0xFF)).append(char((p >> 8) & 0xFF))
                    .append(char((p >> 16) & 0xFF)).append(char(0xFF));
            }
        XDestroyImage(image);
        return pixels;
    };
    // The last frame handed over is the one before the clip's last.
    waitFor([&] { return psnr(shown(), reference[28]) >= 45.0; }, 10000);
    Reelview_CloseUrl(h);
    EXPECT_EQ(h, nullptr);
    // Read after the close but before the window is destroyed, so the picture has to outlast the
    // player.
    const QByteArray last = shown();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    EXPECT_GE(psnr(last, reference[28]), 45.0);
    EXPECT_LT(psnr(last, reference[0]), 45.0) << "the window moved on from the first frame";
}
