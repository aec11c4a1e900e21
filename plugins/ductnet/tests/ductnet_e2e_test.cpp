// Ductnet in globehost: the host loads the module (no Create), the control
// is set up with the view and reads the data folder's pipe tile file without
// a complaint, and the globe is drawn with the net in it. (Flying the eye
// down to the net, where the leaves page in, is not driven from here yet.)
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using globehosttest::Globehost;

// The lit hydrogen colour (255, 0, 197): red and blue in that ratio, no green.
int magenta(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            n += r > 50 && g < 25 && std::abs(r * 197 - b * 255) < r * 255 / 5;
        }
    return n;
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

TEST(DuctnetE2e, LoadsAndOpensTheNet)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Ductnet"})) << host.why().toStdString();
    host.set("pipe/srs", "EPSG:32649");
    const QString script = suitetest::sourceDir() + "/plugins/ductnet/tests/make_pipe_fixture.py";
    suitetest::commandOutput(
        QString("cd '%1' && '%2' '%3' e2e | sqlite3 pipes.sqlite").arg(host.base, suitetest::python(), script));
    ASSERT_TRUE(QFile::exists(host.base + "/pipes.sqlite"));
    // The host's current folder is its base folder, where "pipe.xml" is read.
    ASSERT_TRUE(writeFile(host.base + "/pipe.xml",
                          QString("<pipeline><conn><str>%1/pipes.sqlite</str></conn></pipeline>").arg(host.base).toUtf8()));
    ASSERT_TRUE(writeFile(host.base + "/data/net.pipe_qmv",
                          "srs=EPSG:32649\nextent=307000 3538000 315000 3546000\nbaseZ=1500\n"));

    ASSERT_TRUE(host.start(QSize(1000, 800))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLineContaining("libDuctnet.so")) << host.output().toStdString();
    // The 3D view, once the globe is drawn in it: the sky round the globe,
    // the colour of the window's top right corner.
    QRect sky;
    const QImage globe = host.waitForScreen([&sky](const QImage& image) {
        const QRgb corner = image.pixel(image.width() - 10, 40);
        return corner != qRgb(0, 0, 0) && globehosttest::countColour(image, corner, &sky) > 50000 &&
               globehosttest::colourCount(image, sky) > 3; // the globe drawn in it

    });
    ASSERT_FALSE(globe.isNull()) << host.output().toStdString();
    host.screenshot("globe");
    EXPECT_LT(magenta(globe), 5); // from 20,000 km no pipe is drawn

    // The control read the data folder's pipe file at its first event.
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.hasLine("提示：管网已打开：net.pipe_qmv"); }, 30000))
        << host.output().toStdString();
    EXPECT_FALSE(host.hasLineContaining("错误：")) << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
