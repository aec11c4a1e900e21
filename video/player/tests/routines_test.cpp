// The players' shared routines: picture fitting, picture files, log file and
// settings reader.
#include "reelview/PlayerRoutines.h"

#include "testsupport.h"
#include "videocam.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <vector>

TEST(FitPicture, StretchAndKeepAspect)
{
    struct Case {
        int mode, ww, wh, pw, ph;
        int sw, sh;
        DxRect src, dst;
    } cases[] = {
        // Stretch: the destination is rounded down to a multiple of 4 minus a margin.
        {1, 640, 480, 1920, 1080, 636, 480, {0, 0, 636, 480}, {0, 0, 636, 480}},
        {1, 324, 240, 320, 240, 320, 240, {0, 0, 320, 240}, {0, 0, 320, 240}},
        // Keep aspect, picture wider than the window: bars above and below.
        {2, 640, 480, 1920, 1080, 636, 357, {0, 0, 636, 357}, {0, 61, 636, 418}},
        // Keep aspect, picture narrower than the window: bars left and right.
        {2, 800, 300, 640, 480, 400, 300, {0, 0, 400, 300}, {200, 0, 600, 300}},
    };
    for (const Case& c : cases) {
        FitState s;
        ASSERT_TRUE(FitPicture(c.mode, c.ww, c.wh, c.pw, c.ph, s)) << c.mode << " " << c.ww;
        EXPECT_EQ(s.scaledWidth, c.sw) << c.ww;
        EXPECT_EQ(s.scaledHeight, c.sh) << c.ww;
        EXPECT_EQ(s.source.left, c.src.left);
        EXPECT_EQ(s.source.top, c.src.top);
        EXPECT_EQ(s.source.right, c.src.right);
        EXPECT_EQ(s.source.bottom, c.src.bottom);
        EXPECT_EQ(s.destination.left, c.dst.left) << c.ww;
        EXPECT_EQ(s.destination.top, c.dst.top) << c.ww;
        EXPECT_EQ(s.destination.right, c.dst.right) << c.ww;
        EXPECT_EQ(s.destination.bottom, c.dst.bottom) << c.ww;
    }
}

// Modes other than 1 and 2, and a window or picture without area, are answered with false.
TEST(FitPicture, OtherModesAndEmptyWindowsShowNothing)
{
    FitState s;
    EXPECT_FALSE(FitPicture(3, 640, 480, 320, 240, s));
    EXPECT_FALSE(s.valid);
    EXPECT_FALSE(FitPicture(1, 0, 0, 320, 240, s));
    EXPECT_FALSE(FitPicture(2, 640, 480, 0, 240, s));
    ASSERT_TRUE(FitPicture(1, 640, 480, 320, 240, s));
    // A refused call must leave an earlier good fit alone, so the width set by the mode 1 call has
    // to survive mode 7.
    const FitState before = s;
    EXPECT_FALSE(FitPicture(7, 100, 100, 320, 240, s));
    EXPECT_EQ(s.scaledWidth, before.scaledWidth);
}

// At zoom 2 the scaled picture is wider than the part shown, so the pan can slide the source
// rectangle over it. A pan far past the end must stop with the right edge on scaledWidth and keep
// the full 636 columns, not shrink the rectangle.
TEST(FitPicture, PanIsClampedToThePicture)
{
    FitState s;
    s.zoom = 2.0f;
    s.panX = 100000;
    ASSERT_TRUE(FitPicture(1, 640, 480, 320, 240, s));
    EXPECT_EQ(s.source.right, s.scaledWidth);
    EXPECT_GE(s.source.left, 0);
    EXPECT_EQ(s.source.right - s.source.left, 636);
}

namespace {

// A small YUV 4:2:0 picture with a gradient.
struct Yuv {
    // The constructor repeats these sizes as numbers, with half of each for the chroma planes, so
    // they must change together.
    int w = 64, h = 48;
    std::vector<uint8_t> y, u, v;
    Yuv() : y(64 * 48), u(32 * 24), v(32 * 24)
    {
        // Each row is the same ramp, from 16 in column 0 to 16 + 63 * 3 = 205 in column 63, which
        // still fits a byte.
        for (int i = 0; i < w * h; ++i)
            y[i] = static_cast<uint8_t>(16 + (i % w) * 3);
        std::fill(u.begin(), u.end(), 90);
        std::fill(v.begin(), v.end(), 200);
    }
};

// Has ffprobe read the picture file back, so the check does not rest on SavePicture's own result.
// The answer is codec, width and height, as in png,64,48.
QString probe(const QString& path)
{
    QByteArray out;
    videocam::run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height",
                              "-of", "csv=p=0", path},
                  30000, &out);
    return QString::fromUtf8(out.trimmed());
}

} // namespace

TEST(SavePicture, WritesEachFormatAndFailsCleanly)
{
    const QString dir = suitetest::freshDir("pictures");
    Yuv p;
    const uint8_t* planes[4] = {p.y.data(), p.u.data(), p.v.data(), nullptr};
    const int32_t strides[4] = {p.w, p.w / 2, p.w / 2, 0};
    // Type 9 lies outside the 0 to 2 of the other rows and must still give a PNG for b.png.
    struct Case {
        const char* name;
        int type;
        const char* codec;
    } cases[] = {{"a.jpg", 0, "mjpeg"}, {"a.bmp", 1, "bmp"}, {"a.png", 2, "png"}, {"b.png", 9, "png"}};
    for (const Case& c : cases) {
        const QString path = dir + "/" + c.name;
        ASSERT_EQ(SavePicture(planes, strides, p.w, p.h, path.toUtf8().constData(),
                              AV_PIX_FMT_YUV420P, c.type),
                  0)
            << c.name;
        EXPECT_EQ(probe(path), QString("%1,64,48").arg(c.codec));
        EXPECT_FALSE(QFile::exists(path + ".part"));
    }
    // A picture path with a pattern character is taken literally.
    const QString literal = dir + "/shot%d.png";
    EXPECT_EQ(SavePicture(planes, strides, p.w, p.h, literal.toUtf8().constData(),
                          AV_PIX_FMT_YUV420P, 2),
              0);
    EXPECT_TRUE(QFile::exists(literal));

    // Failures: a missing folder, an unknown extension; an earlier file stays.
    EXPECT_EQ(SavePicture(planes, strides, p.w, p.h, (dir + "/none/a.png").toUtf8().constData(),
                          AV_PIX_FMT_YUV420P, 2),
              -2);
    EXPECT_EQ(SavePicture(planes, strides, p.w, p.h, (dir + "/a.nosuchformat").toUtf8().constData(),
                          AV_PIX_FMT_YUV420P, 2),
              -2);
    // Width 0 is refused on the path of a picture the loop above saved, so the probe after it
    // shows that a failed save leaves the existing file whole.
    EXPECT_EQ(SavePicture(planes, strides, 0, p.h, (dir + "/a.png").toUtf8().constData(),
                          AV_PIX_FMT_YUV420P, 2),
              -2);
    EXPECT_EQ(probe(dir + "/a.png"), "png,64,48");
    EXPECT_EQ(QDir(dir).entryList({"*.part"}, QDir::Files).size(), 0);
}

TEST(CLogFile, StampsEveryLineAndReplacesOldFiles)
{
    const QString path = suitetest::freshDir("log") + "/player.txt";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content\n");
    }
    CLogFile log;
    ASSERT_TRUE(log.open(path.toUtf8().constData()));
    EXPECT_EQ(log.write("hello", true), 1);
    EXPECT_EQ(log.write("hidden", false), 0);
    log.close();
    EXPECT_EQ(log.write("after close", true), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The pattern has to match the whole file: one line with date, time to the millisecond, two
    // spaces, the text and CR LF. Any rest of the old content or of the hidden line would fail it.
    EXPECT_TRUE(QRegExp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}  hello\r\n$")
                    .exactMatch(QString::fromUtf8(text)))
        << text.toStdString();
    CLogFile missing;
    EXPECT_FALSE(missing.open((suitetest::tempBase() + "/no/such/dir/x.txt").toUtf8().constData()));
}

TEST(ReadIniUInt, ReadsSectionKeyCaseInsensitively)
{
    const QString path = suitetest::freshDir("ini") + "/settings.ini";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The key stands in three sections, so a reader that ignored sections would return 1 from the
    // first. The wanted entry has spaces around its equals sign and follows an indented note.
    f.write("[other]\r\nnetcache=1\r\n[Cache]\r\n ; note\r\nNetCache = 250\r\n[bad]\r\nnetcache=x\r\n");
    f.close();
    const QByteArray p = path.toUtf8();
    EXPECT_EQ(ReadIniUInt(p.constData(), "cache", "netcache", 7), 250u);
    // A value that is not a number, a missing key and a missing file each give the caller's
    // default.
    EXPECT_EQ(ReadIniUInt(p.constData(), "bad", "netcache", 7), 7u);
    EXPECT_EQ(ReadIniUInt(p.constData(), "cache", "missing", 7), 7u);
    EXPECT_EQ(ReadIniUInt("/no/such/file.ini", "cache", "netcache", 1000), 1000u);
}
