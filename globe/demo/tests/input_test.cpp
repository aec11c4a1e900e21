// The demo with its scene as its own process under Xvfb, driven by real X
// input (xdotool) in a window that is never resized after the globe
// started: hovering the polygon reports it and bare ground reports -999, a
// 50-pixel drag moves the ground under the mouse by about 50 pixels, and
// dragging a corner handle moves the corner while the camera stays put.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>
#include <vector>

namespace {

const int kWidth = 512, kHeight = 384; // the window, at the screen's corner

QImage grab()
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, 0, 0, kWidth, kHeight)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Where pixels of a kind lie: how many, their box and their centre (the
// compass at the top left corner left out).
struct Blob
{
    int count = 0;
    QRect box;
    double x = 0, y = 0;
};

template <typename Pred> Blob find(const QImage& image, Pred pred, const QRect& within = QRect())
{
    Blob b;
    const QRect area = within.isNull() ? image.rect() : within & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (x < 105 && y < 105)
                continue; // the compass
            const QRgb c = image.pixel(x, y);
            if (!pred(qRed(c), qGreen(c), qBlue(c)))
                continue;
            ++b.count;
            b.box |= QRect(x, y, 1, 1);
            b.x += x;
            b.y += y;
        }
    if (b.count) {
        b.x /= b.count;
        b.y /= b.count;
    }
    return b;
}

// the draped polygon's translucent red fill over the blue ground (not the
// draped picture's pinks)
bool red(int r, int g, int b) { return r > 110 && r < 190 && g < 60 && b > 50 && b < 130; }
// its corner handles
bool green(int r, int g, int b) { return g > 200 && r < 90 && b < 90; }
// the draped route
bool cyan(int r, int g, int b) { return r < 90 && g > 180 && b > 180; }

bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

// A left-button drag in small steps, as a hand makes it.
bool drag(double x0, double y0, double dx, double dy)
{
    QStringList args{"mousemove", QString::number(int(x0)), QString::number(int(y0)), "sleep", "0.3", "mousedown", "1"};
    for (int i = 1; i <= 10; ++i)
        args << "mousemove" << QString::number(int(x0 + dx * i / 10)) << QString::number(int(y0 + dy * i / 10))
             << "sleep" << "0.05";
    args << "sleep" << "0.3" << "mouseup" << "1";
    return xdotool(args);
}

class Demo
{
public:
    QProcess process;
    QString out, err;

    void read()
    {
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
    }
    // The lines printed since `from`.
    QStringList linesFrom(int from)
    {
        read();
        return out.mid(from).split('\n', Qt::SkipEmptyParts);
    }
    bool waitForLine(const QString& line, int ms)
    {
        return suitetest::waitUntil([&] {
            read();
            return out.split('\n').contains(line) || process.state() == QProcess::NotRunning;
        }, ms) && out.split('\n').contains(line);
    }
};

// The screen once two grabs a second apart agree on a kind of pixel.
QImage settled(bool (*pred)(int, int, int))
{
    QImage last = grab();
    suitetest::waitUntil([&] {
        suitetest::spin(1000);
        const QImage now = grab();
        const Blob a = find(last, pred), b = find(now, pred);
        last = now;
        return a.count > 0 && a.count == b.count && a.box == b.box;
    }, 60000);
    return last;
}

} // namespace

TEST(GlobeDemoInput, HoverDragAndHandleDragInTheRealWindow)
{
    const QString dir = suitetest::freshDir("demoinput");
    const QString shared = suitetest::demoData();
    ASSERT_FALSE(shared.isEmpty());
    ASSERT_TRUE(suitetest::copyFolder(shared, dir + "/data"));

    Demo demo;
    demo.process.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/globedemo",
                       {dir + "/data", "--scene", "-geometry", QString("%1x%2+0+0").arg(kWidth).arg(kHeight)});
    ASSERT_TRUE(demo.process.waitForStarted());
    // the scene's flight ends and its extra layer has come and gone
    ASSERT_TRUE(demo.waitForLine("layer removed", 240000)) << demo.out.toStdString() << demo.err.toStdString();
    ASSERT_TRUE(xdotool({"mousemove", "2", "2"})); // off everything, at the window's corner
    const QImage start = settled(red);
    start.save(dir + "/start.png"); // kept for a look after a failure
    const Blob polygon = find(start, red);
    ASSERT_GT(polygon.count, 400) << "no polygon on the screen";

    // hover: the polygon, then bare ground beside it
    int mark = demo.out.size();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(int(polygon.x)), QString::number(int(polygon.y)), "sleep", "0.2",
                         "mousemove", QString::number(int(polygon.x) + 1), QString::number(int(polygon.y))}));
    const QRegularExpression hit("^hover [0-9]+$");
    EXPECT_TRUE(suitetest::waitUntil([&] { return !demo.linesFrom(mark).filter(hit).isEmpty(); }, 30000))
        << "no hover report over the polygon: " << demo.out.mid(mark).toStdString();
    const QPoint bare(polygon.box.left() - 25, polygon.box.top() - 25); // north-west of it: plain ground
    ASSERT_GT(bare.x(), 0);
    ASSERT_GT(bare.y(), 0);
    mark = demo.out.size();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(bare.x()), QString::number(bare.y())}));
    EXPECT_TRUE(suitetest::waitUntil([&] { return demo.linesFrom(mark).contains("hover -999"); }, 30000))
        << demo.out.mid(mark).toStdString();

    // a drag on bare ground moves the ground under the mouse with it
    ASSERT_TRUE(drag(bare.x(), bare.y(), 50, 0));
    const QImage dragged = settled(red);
    dragged.save(dir + "/dragged.png");
    const Blob moved = find(dragged, red);
    ASSERT_GT(moved.count, polygon.count / 2) << "the polygon left the screen";
    EXPECT_NEAR(moved.x - polygon.x, 50.0, 20.0);
    EXPECT_NEAR(moved.y - polygon.y, 0.0, 15.0);

    // a corner handle dragged: the polygon grows, the camera stays
    std::vector<Blob> handles;
    const QRect& box = moved.box;
    for (const QPoint& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        const Blob h = find(dragged, green, QRect(corner - QPoint(20, 20), QSize(41, 41)));
        if (h.count > 10)
            handles.push_back(h);
    }
    ASSERT_FALSE(handles.empty()) << "no handle at the polygon's corners";
    const Blob handle = handles.front();
    const Blob route = find(dragged, cyan);
    ASSERT_GT(route.count, 50);
    const double away = handle.x < moved.x ? -30.0 : 30.0; // outwards
    ASSERT_TRUE(drag(handle.x, handle.y, away, 0));
    const QImage edited = settled(green);
    edited.save(dir + "/edited.png");
    const Blob grown = find(edited, red);
    EXPECT_GT(grown.count, moved.count + 50) << "the corner did not move";
    const Blob routeAfter = find(edited, cyan);
    EXPECT_NEAR(routeAfter.x, route.x, 3.0) << "the camera moved";
    EXPECT_NEAR(routeAfter.y, route.y, 3.0) << "the camera moved";
    // the handle left its place (under the mouse it shows its hover colour)
    EXPECT_EQ(find(edited, green, QRect(QPoint(int(handle.x) - 8, int(handle.y) - 8), QSize(17, 17))).count, 0)
        << "the handle stayed";

    demo.process.terminate();
    if (!demo.process.waitForFinished(30000))
        demo.process.kill();
    demo.process.waitForFinished(10000);
}
