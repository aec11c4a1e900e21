// Sketchpad's label markers in globehost started as the README starts it,
// from a working folder without an icon/ of its own: the label dialog lists
// its four marker pictures (学校, 医院, 机场, 标注), and a label placed with
// the default "icon/mark.png" shows the flag picture on the globe beside
// the program. The view is flown to 50 km above the globe with Sightline's
// 视点定位.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QVector>

#include <cstdlib>

using globehosttest::Globehost;
using globehosttest::xdotool;

namespace {

// Pixels near the flag's blue (the mark's picture) in a part of an image.
int flagPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    const QRect part = area.intersected(image.rect());
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - 38) + std::abs(qGreen(p) - 120) + std::abs(qBlue(p) - 214) < 40;
        }
    return n;
}

// Whether `picture` shows somewhere in `shot`: a place where its opaque
// pixels differ by at most a few levels on the average.
bool showsPicture(const QImage& shot, const QImage& picture)
{
    const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
    QVector<QPoint> opaque;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if (qAlpha(p.pixel(x, y)) == 255)
                opaque << QPoint(x, y);
    if (opaque.size() < 50)
        return false;
    const long limit = 8L * 3 * opaque.size();
    for (int y = 0; y + p.height() <= shot.height(); ++y)
        for (int x = 0; x + p.width() <= shot.width(); ++x) {
            long difference = 0;
            for (const QPoint& at : opaque) {
                const QRgb a = shot.pixel(x + at.x(), y + at.y()), b = p.pixel(at);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                if (difference > limit)
                    break;
            }
            if (difference <= limit)
                return true;
        }
    return false;
}

} // namespace

class LabelIcons : public ::testing::TestWithParam<QSize>
{};

TEST_P(LabelIcons, DialogListsThePicturesAndTheLabelShowsItsMark)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    if (screen->size().width() < GetParam().width() || screen->size().height() < GetParam().height())
        GTEST_SKIP() << "the display is smaller than " << GetParam().width() << " x " << GetParam().height();
    globehosttest::TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    host.useDatabase(db);
    ASSERT_FALSE(QDir(host.base).exists("icon"));
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.usePlugins({"Sketchpad", "Sightline", bin + "/lib/sightlinedriver/libSightlineDriver.so"}))
        << host.why().toStdString();
    host.set("hotkeys/F7", "961 drv_eye");
    host.set("hotkeys/F8", "965 drv_view");
    host.set("hotkeys/F9", "506 p_CREATELABEL");
    host.useToolbarReport();
    ASSERT_TRUE(host.start(GetParam())) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(host.locate("110", "30", "50", "F7")) << host.why().toStdString() << host.output().toStdString();
    const QRect view = host.viewRect("F8");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint centre = view.center();
    suitetest::spin(1500);

    // The dialog: its icon list shows four pictures, each with colours of its own.
    ASSERT_TRUE(host.key("F9"));
    ASSERT_TRUE(host.waitForLine("命令：506 p_CREATELABEL 创建标注")) << host.output().toStdString();
    const QString dialog = xdotool({"search", "--sync", "--onlyvisible", "--name", "^添加标注$"}).section('\n', 0, 0);
    ASSERT_FALSE(dialog.isEmpty());
    // The program's own four pictures, each shown (waited for: a loaded
    // machine paints the dialog late).
    const QStringList pictures = {"school.png", "hospital.png", "airport.png", "mark.png"};
    QStringList missing;
    QImage shown;
    suitetest::waitUntil(
        [&] {
            const QRect box = host.rectOf(dialog);
            shown = screen->grabWindow(0, box.x(), box.y(), box.width(), box.height())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
            missing.clear();
            for (const QString& picture : pictures)
                if (!showsPicture(shown, QImage(bin + "/bin/icon/" + picture)))
                    missing << picture;
            return missing.isEmpty();
        },
        20000);
    const QString name = QStringLiteral("dialog-%1.png").arg(GetParam().width());
    shown.save(QDir(host.base).filePath(name));
    QDir(suitetest::tempBase()).remove(name);
    shown.save(QDir(suitetest::tempBase()).filePath(name));
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString() << " not in the dialog (" << name.toStdString()
                                   << ")";

    // The default icon, the label placed by a click: its flag shows there.
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"type", "--delay", "50", "L1"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(suitetest::waitUntil([&] { return xdotool({"search", "--onlyvisible", "--name", "^添加标注$"}).isEmpty(); },
                                     20000));
    suitetest::spin(300);
    const QRect around(centre - QPoint(60, 60), QSize(120, 120));
    const int before = flagPixels(host.screenshot(), around);
    host.click(centre);
    ASSERT_TRUE(suitetest::waitUntil([&] { return !db.query("select iconname from labelpoints").isEmpty(); }, 20000))
        << host.output().toStdString();
    EXPECT_EQ(db.query("select iconname from labelpoints"), QStringList{"icon/mark.png"});
    const QImage placed =
        host.waitForScreen([&](const QImage& image) { return flagPixels(image, around) >= before + 20; }, 20000);
    host.screenshot(QStringLiteral("label-%1").arg(GetParam().width()));
    EXPECT_FALSE(placed.isNull()) << "no flag at the label";
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, LabelIcons, ::testing::Values(QSize(1600, 900), QSize(1920, 1080)));
