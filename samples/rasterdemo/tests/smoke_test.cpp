// Rasterdemo with the real libraries beside it: "OverLappImageMosic" runs
// Tilestitch's overlay on a folder of generated drone tiles and leaves a
// GeoTIFF that gdalinfo reads; "GISInital" starts the globe in its widget.
#include <gtest/gtest.h>

#include "mainwindow.h"
#include "notice.h"
#include "photoscene.h"
#include "samples.h"
#include "screenboxes.h"
#include "testsupport.h"
#include "workers.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>

using namespace rasterdemo;

namespace {

// Three overlapping tagged tiles cut from one orthophoto (as Tilestitch's own
// host test makes them).
const char* const kTiles = R"(
sys.path.insert(0, ')" AERIALSCENE_DIR R"(')
import aerialscene as a
zone, west, north, gsd = 50, 500000.0, 4000000.0, 0.05
img = a.ortho(1200, 900, 3)
os.makedirs(D + '/in', exist_ok=True)
centres = [(west + ex, north - 22.0) for ex in (18.0, 30.0, 42.0)]
tags = []
for k, ((ec, nc), (lon, lat)) in enumerate(zip(centres, a.utm_to_lonlat(centres, zone, False))):
    p = D + '/in/DJI_%04d.JPG' % (k + 1)
    a.write_jpeg(p, a.overlay_tile(img, gsd, west, north, ec, nc, 10.0 + 20.0 * k, 500, 400, 0.05))
    tags.append((p, lon, lat, 80.0, 10.0 + 20.0 * k, -89.5, 0.2, 4.5))
a.tag_images(tags)
)";

} // namespace

TEST(Smoke, OverlayTestWritesAGeoTiff)
{
    const std::string dir = photoscene::freshDir("smoke");
    photoscene::python(dir, kTiles);
    const std::string out = dir + "/out.tif";
    photoscene::writeFile(dir + "/fnTilestitch.cfg",
                          "str_ImageInputFolder " + dir + "/in\nstr_ImageSavePath " + out +
                              "\nImgSrc_GSD 0.05\nImgDest_GSD 0.1\nstr_Yaw drone-dji:FlightYawDegree\n"
                              "str_Pitch drone-dji:GimbalPitchDegree\nstr_Roll drone-dji:GimbalRollDegree\n"
                              "max_pitch 5\nmax_roll 5\nd_TimeSecond 0.02\n");
    screenboxes::Clicker boxes; // a box the run shows is read and answered on the screen
    installLibraryMessageBoxes();
    MainWindow w;
    w.m_strAppDir = QString::fromStdString(dir);
    w.ui->action("actionOverLapp")->trigger();
    ASSERT_TRUE(suitetest::waitUntil([&] { return w.m_pImageThread->isFinished(); }, 120000));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("\n").toStdString();
    const QString info = suitetest::commandOutput(QString("gdalinfo '%1' && echo OK").arg(QString::fromStdString(out)));
    EXPECT_TRUE(info.contains("Driver: GTiff/GeoTIFF")) << info.toStdString();
    EXPECT_TRUE(info.endsWith("OK")) << info.toStdString();
}

// "MosicImageBaseH" waits for its worker while Tilestitch matches a strip of
// tilted frames (the folder road, Fun_ImageMatch); the mosaic is a GeoTIFF.
TEST(Smoke, MosaicBaseHTestWritesAGeoTiff)
{
    const std::string dir = photoscene::freshDir("smoke_h");
    photoscene::python(dir, "sys.path.insert(0, '" AERIALSCENE_DIR "')\nimport aerialscene as a\n"
                            "os.makedirs(D + '/in', exist_ok=True)\na.strip_scene(D + '/in', frames=3)\n");
    const std::string out = dir + "/strip.tif";
    photoscene::writeFile(dir + "/Fun_ImageMatch.cfg",
                          "str_ImageInputFolder " + dir + "/in\r\nstr_ImageSavePath " + out +
                              "\r\nPixelSzie 0.0048\r\nImgSrc_GSD 0.1\r\nImgDest_GSD 0.1\r\n"
                              "str_Yaw drone-dji:FlightYawDegree\r\nstr_Pitch drone-dji:GimbalPitchDegree\r\n"
                              "str_Roll drone-dji:GimbalRollDegree\r\nfocus 0\r\nmax_pitch 5\r\nmax_roll 5\r\n"
                              "Feather 4\r\n");
    screenboxes::Clicker boxes; // a box the run shows is read and answered on the screen
    installLibraryMessageBoxes();
    MainWindow w;
    w.m_strAppDir = QString::fromStdString(dir);
    w.ui->action("actionMosicImageBaseH")->trigger(); // returns when the worker has ended
    EXPECT_TRUE(w.m_pImageHThread->isFinished());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("\n").toStdString();
    const QString info = suitetest::commandOutput(QString("gdalinfo '%1' && echo OK").arg(QString::fromStdString(out)));
    EXPECT_TRUE(info.contains("Driver: GTiff/GeoTIFF")) << info.toStdString();
    EXPECT_TRUE(info.contains("Band 3")) << info.toStdString();
    EXPECT_TRUE(info.endsWith("OK")) << info.toStdString();
}

// "DinaInputImageOverLapp" grows the sample mosaic from the three sample
// frames that make_samples.sh makes, frame by frame in memory.
TEST(Smoke, FrameTestGrowsTheSampleMosaic)
{
    const QString dir = suitetest::freshDir("smoke_dyna");
    ASSERT_EQ(QProcess::execute("/bin/bash", {suitetest::sourceDir() + "/samples/rasterdemo/make_samples.sh", dir}), 0);
    screenboxes::Clicker boxes; // a box the run shows is read and answered on the screen
    installLibraryMessageBoxes();
    MainWindow w;
    w.m_strAppDir = dir;
    w.ui->action("actionDinaInputImageOverLapp")->trigger(); // returns when the worker has ended
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("\n").toStdString();
    const QString info = suitetest::commandOutput(
        QString("gdalinfo '%1' && echo OK").arg(QString::fromStdString(dynaMosaicPath(dir.toStdString()))));
    EXPECT_TRUE(info.contains("Driver: GTiff/GeoTIFF")) << info.toStdString();
    EXPECT_TRUE(info.endsWith("OK")) << info.toStdString();
}

// "GISInital" with the globe's data as the program's folder: the globe is
// drawn into the widget's native window (many colours, not one clear colour).
TEST(Smoke, GlobeStartsInItsWidget)
{
    const QString data = suitetest::freshDir("globe");
    ASSERT_TRUE(suitetest::copyFolder(suitetest::terrastageData(), data));
    screenboxes::Clicker boxes; // a box the run shows is read and answered on the screen
    MainWindow w;
    w.m_strAppDir = data;
    w.ui->action("actionGISInital")->trigger();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("\n").toStdString();
    ASSERT_TRUE(w.m_pEarthWidget->isVisible());
    auto colours = [&] {
        const QImage img = QGuiApplication::primaryScreen()->grabWindow(WId(w.m_earthWnd)).toImage();
        QSet<QRgb> seen;
        for (int y = 0; y < img.height(); y += 7)
            for (int x = 0; x < img.width(); x += 7)
                seen.insert(img.pixel(x, y));
        return seen.size();
    };
    EXPECT_TRUE(suitetest::waitUntil([&] { return colours() > 50; }, 60000)) << colours();
    QGuiApplication::primaryScreen()->grabWindow(WId(w.m_earthWnd)).save(suitetest::tempBase() + "/globe.png");
}
