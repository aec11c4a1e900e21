// The map page as the layout dialog builds it: the cut-out of the captured
// frame, the elements, and the page written as PNG, JPEG and BMP (read back
// by gdalinfo and python3-gdal); bad output paths write nothing.
#include "CreateMapDialog.h"
#include "MapPage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItemGroup>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Runs a program to its end, waiting at most 30 s. Error output follows the normal output in the
// result, so a failing tool's message appears in the caller's assertion.
QString run(const QString& program, const QStringList& args, int* status = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (status)
        *status = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A noisy frame, so that any shifted crop differs.
QImage noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same picture on each run, so a failure can be repeated.
    QRandomGenerator random(42);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
    return image;
}

// Gives each test an empty temporary folder as its current directory, because the capture and its
// cut-out are read and written there by relative names.
class PageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_old = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override
    {
        // Leaves the folder before m_dir, destroyed after TearDown, removes it.
        QDir::setCurrent(m_old);
    }
    // A dialog with a base map cut from a 640 x 480 frame.
    void placed(CreateMapDialog& dialog)
    {
        // The frame has to be on disk before placeCapture loads it, and its size matches the 640 x
        // 480 the dialogs are built with.
        ASSERT_TRUE(noise(640, 480).save("captureMap.png"));
        QString why;
        ASSERT_TRUE(dialog.placeCapture(100, 400, 420, 160, 116.05, 40.05, 116.35, 39.75, 420000.0, 446000.0, &why))
            << why.toStdString();
    }

    QTemporaryDir m_dir;
    QString m_old;
};

} // namespace

TEST_F(PageTest, TheCutOutIsTheCropOfTheCapturedFrameRowsFromTheTop)
{
    CreateMapDialog dialog(640, 480);
    placed(dialog);
    // placeCapture has written the cut-out. Both pictures are converted to RGB32 for the
    // comparison, so that a difference in the loaded pixel format does not count.
    const QImage frame("captureMap.png"), cut("captureMapCut.png");
    ASSERT_EQ(cut.size(), QSize(320, 240));
    // window y 400 (upward) is row 480 - 400 = 80 from the top
    EXPECT_EQ(cut.convertToFormat(QImage::Format_RGB32), frame.copy(100, 80, 320, 240).convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(dialog.hasBaseMap());
    // The map is centred: (640 - 320) / 2 = 160 and (480 - 240) / 2 = 120. The inner frame lies
    // 100 pixels outside it on each side, so it starts at (60, 20) and measures 520 x 440.
    EXPECT_EQ(dialog.page().info().rectN, QRect(60, 20, 520, 440));
    EXPECT_EQ(dialog.page().info().mapPos, QPointF(160, 120));
}

TEST_F(PageTest, MissingFrameAndTinyPicksLeaveThePageAlone)
{
    CreateMapDialog dialog(640, 480);
    QString why;
    // No frame has been saved in the fresh folder yet, so this fails on loading, before the pick
    // matters.
    EXPECT_FALSE(dialog.placeCapture(100, 400, 420, 160, 116, 40, 117, 39, 0, 1, &why));
    EXPECT_EQ(why, "Cannot load captureMap.png.");
    ASSERT_TRUE(noise(640, 480).save("captureMap.png"));
    // Now the frame exists, but the pick from 100 to 101 is one pixel wide and is refused. It must
    // leave neither a base map nor a cut-out file behind.
    EXPECT_FALSE(dialog.placeCapture(100, 400, 101, 160, 116, 40, 117, 39, 0, 1, &why));
    EXPECT_FALSE(dialog.hasBaseMap());
    EXPECT_FALSE(QFile::exists("captureMapCut.png"));
}

TEST_F(PageTest, ExportsPngJpegAndBmpOnWhite)
{
    CreateMapDialog dialog(640, 480);
    placed(dialog);
    chartroom::MapPage& page = dialog.page();
    page.drawTitle("专题地图", QFont("simSun", 16), page.titlePosition());
    page.drawNorth(":/Chartroom/images/North1.png", page.northPosition());
    page.drawLegend(page.legendPosition(), QSize(20, 10), QFont(), QFont(), {"甲", "乙"},
                    {chartroom::categoryColour(0), chartroom::categoryColour(30)});
    page.drawScale(page.scalePosition(200, 25), 25, 0, 25, 8125.0, "米");
    QString why;
    ASSERT_TRUE(page.drawGraticule(2, 0.1, 0.1, &why)) << why.toStdString();
    // Rendered before the exports as the measure for them: each written file must have this width
    // and height.
    const QImage shown = page.render();
    ASSERT_FALSE(shown.isNull());

    for (const char* name : {"page.png", "page.jpg", "page.bmp"}) {
        ASSERT_TRUE(page.exportImage(name, &why)) << why.toStdString();
        int status = -1;
        // gdalinfo serves as an independent reader, so a file that only Qt could open would fail
        // here.
        const QString info = run("gdalinfo", {name}, &status);
        ASSERT_EQ(status, 0) << info.toStdString();
        EXPECT_TRUE(info.contains(QString("Size is %1, %2").arg(shown.width()).arg(shown.height()))) << info.toStdString();
        // Between the outer and the inner frame no item draws: white, not
        // black or clear.
        const QString corner = run(SUITE_PYTHON_FOR_TEST, {"-c",
            "from osgeo import gdal; import sys; d=gdal.Open(sys.argv[1]); "
            "print(','.join(str(d.GetRasterBand(b + 1).ReadRaster(10, 10, 1, 1)[0]) for b in range(3)))", name});
        // Reads the first three bands, which are present in all three formats. Flat white also
        // survives the lossy JPEG compression unchanged.
        EXPECT_EQ(corner.trimmed(), "255,255,255") << name;
    }
    // The map itself made it onto the page: the page holds the cut-out's pixels.
    const QImage png("page.png");
    const QImage cut("captureMapCut.png");
    // The written picture starts at the top left of the items' bounding rectangle, so that corner
    // is subtracted to turn a scene position into a pixel. The compared point, 10 pixels into the
    // map, is clear of the graticule, whose first lines run about 53 pixels from the left and 40
    // from the top.
    const QPointF offset = page.info().mapPos - page.scene()->itemsBoundingRect().topLeft();
    EXPECT_EQ(png.pixel(offset.toPoint() + QPoint(10, 10)), cut.pixel(10, 10));
}

TEST_F(PageTest, BadOutputPathsWriteNothing)
{
    CreateMapDialog dialog(640, 480);
    placed(dialog);
    // Hidden files are listed too, so a left-over temporary file would be noticed. The lists are
    // sorted by name, and folder.png comes after the two captureMap pictures, which is why it can
    // be appended to this list at the end.
    const QStringList before = QDir(".").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // In turn an unsupported suffix, no suffix, a folder that does not exist, and the current
    // folder itself.
    for (const char* bad : {"page.gif", "page", "no-such-folder/page.png", "."}) {
        QString why;
        EXPECT_FALSE(dialog.page().exportImage(bad, &why)) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
    }
    // This name has a valid suffix, so the refusal has to come from the path being a folder, which
    // must survive.
    ASSERT_TRUE(QDir(".").mkdir("folder.png"));
    QString why;
    EXPECT_FALSE(dialog.page().exportImage("folder.png", &why));
    EXPECT_TRUE(QFileInfo("folder.png").isDir());
    // Nothing new beside the folder: no picture, no left-over temporary file.
    EXPECT_EQ(QDir(".").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList(before) << "folder.png");
}

TEST_F(PageTest, ScaleBarHasEightSegmentsAndItsLabels)
{
    CreateMapDialog dialog(640, 480);
    placed(dialog);
    chartroom::MapPage& page = dialog.page();
    // The base map and frames are already on the page, so the bar's items are counted as a
    // difference.
    const int before = page.scene()->items().size();
    page.drawScale(QPointF(100, 100), 25, 0, 25, 1234.9, "米");
    QStringList texts;
    int lines = 0;
    for (QGraphicsItem* item : page.scene()->items()) {
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item))
            texts << t->toPlainText();
        if (dynamic_cast<QGraphicsLineItem*>(item))
            ++lines;
    }
    EXPECT_EQ(page.scene()->items().size() - before, 1 + 1 + 9 + 4);
    // Eight segments need nine ticks, and the base line makes ten. With the four labels and one
    // more item that is neither line nor text, the bar adds 15.
    EXPECT_EQ(lines, 10);
    // The scene does not list items in label order, so the texts are sorted as strings, which puts
    // "1234米" before "308". The numbers are cut to whole ones: 1234 / 4 gives 308 and 1234 / 2
    // gives 617.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"0", "1234米", "308", "617"}));
}

TEST_F(PageTest, ARestoredLayoutDrawsTheSamePage)
{
    CreateMapDialog dialog(640, 480);
    placed(dialog);
    chartroom::MapPage& page = dialog.page();
    chartroom::MoudelInfo& info = page.info();
    info.titleText = "专题地图";
    info.titleFont = QFont("simSun", 16);
    info.titlePos = page.titlePosition();
    info.northPath = ":/Chartroom/images/North2.png";
    info.northPos = page.northPosition();
    info.legendColor = {0, 3};
    info.legendName = {"甲", "乙"};
    info.legendSize = QSize(20, 10);
    info.legendPos = page.legendPosition();
    info.scaleStyle = 3;
    info.scaleLine = 25;
    info.scaleLength = 8125;
    info.scaleBiaozhu = "米";
    info.scalePos = page.scalePosition(200, 25);
    // info is a reference into the page, so a copy is taken before anything is drawn; both pages
    // then start from the same values.
    const chartroom::MoudelInfo saved = info;
    // The page as the element buttons draw it.
    page.drawTitle(saved.titleText, saved.titleFont, saved.titlePos);
    page.drawNorth(saved.northPath, saved.northPos);
    page.drawLegend(saved.legendPos, saved.legendSize, saved.legendFont, saved.legendClassFont, saved.legendName,
                    {chartroom::categoryColour(0), chartroom::categoryColour(3)});
    page.drawScale(saved.scalePos, saved.scaleOffY, saved.scaleStyle, saved.scaleLine, saved.scaleLength,
                   saved.scaleBiaozhu);
    const QImage first = page.render();

    // A fresh page of the same size that never saw the capture. The map's width and height are
    // passed to restore separately from the saved layout.
    chartroom::MapPage other(640, 480);
    other.restore(saved, page.mapWidth(), page.mapHeight());
    EXPECT_TRUE(other.hasBaseMap());
    EXPECT_EQ(other.scene()->items().size(), page.scene()->items().size());
    // Compares the two pictures pixel by pixel; the item count above also catches an extra item
    // that leaves no visible trace.
    EXPECT_EQ(other.render(), first);
    EXPECT_EQ(other.info().legendName, saved.legendName);
}
