// The calibration board page: four band images, a board outlined on each,
// "处理" sends the four radiances; every refusal sends nothing. The folder
// scan counts and lists the same images.
#include "boardfixture.h"
#include "imagewidget.h"
#include "mainwidget.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Drives the calibration page through its two kinds of work: radiances from four outlined band
// images, and conversion of a folder tree of JPG files. For the bands the order matters: run
// information first, then the images, then an outline on each view, then the button, whose signal
// carries the radiances. The message boxes are recorded, so a refusal is recognised by its exact
// text together with the absence of a signal. The folder tests build their own trees and read the
// page's counts or the files it writes.
const QStringList kBoard{"100,100", "400.5,100", "400,500", "100,500"};

// Makes the run information for a folder, with one reference reflectance per band. The values are
// copied one by one because "ref" is a list of variants.
QVariantMap run(const QString& dir, QList<double> ref = {0.5, 0.5, 0.5, 0.5})
{
    QVariantList r;
    for (double v : ref)
        r << v;
    return {{"dir", dir}, {"out", dir + "/out"}, {"ref", r}};
}

} // namespace

class CalibrationPage : public ::testing::Test
{
protected:
    // The band images are made once for the suite and shared by its tests. The second set has its
    // own prefix, which makes it a different capture group.
    static void SetUpTestSuite()
    {
        dir = suitetest::freshDir("page");
        ASSERT_TRUE(boardfixture::makeBands(dir));
        ASSERT_TRUE(boardfixture::makeBands(dir + "/other", {"--size", "64x64", "--prefix", "IMG_0002_"}));
    }
    void SetUp() override { reset(); }
    void TearDown() override { delete page; }
    // Gives the test a fresh page, so no images or outlines carry over. Deleting the null pointer
    // of the first call does nothing.
    void reset()
    {
        delete page;
        page = new mainWidget;
        // The fixture deletes the page itself; if closing deleted it as well, that later delete
        // would hit a dead object.
        page->setAttribute(Qt::WA_DeleteOnClose, false);
        page->setRefComputeInfo(run(dir));
    }
    // Passes the vertices straight to the slot of each view, without mouse clicks. The images must
    // have been added before, as the views are used without a null check.
    void outline(const QStringList& vertices = kBoard)
    {
        for (int k = 0; k < 4; ++k)
            page->imageView(k)->slotOnPolygonPoints(vertices);
    }
    // Clicks the button and returns the radiances, or an empty list if no signal came. The spy
    // lives for one press, so earlier signals do not count.
    QList<double> press()
    {
        QSignalSpy spy(page, &mainWidget::signalCameraRadiance);
        page->findChild<QToolButton*>("toolButton_7")->click();
        return spy.isEmpty() ? QList<double>() : spy[0][0].value<QList<double>>();
    }
    static QString dir;
    boardfixture::Boxes boxes;
    mainWidget* page = nullptr;
};
QString CalibrationPage::dir;

TEST_F(CalibrationPage, FourOutlinedBandsGiveFourRadiances)
{
    EXPECT_FALSE(page->isJpgMode());
    page->addCalibrationFiles(boardfixture::bandPaths(dir));
    for (int k = 0; k < 4; ++k)
        ASSERT_NE(page->imageView(k), nullptr);
    outline();
    EXPECT_EQ(press(), QList<double>({500, 500, 500, 500}));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join("\n").toStdString();
}

TEST_F(CalibrationPage, RefusalsSendNothing)
{
    // Each prepare step reads page when it runs, not when the table is built, so it works on the
    // page that reset() has just made.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString box;
    } cases[] = {
        {"no images", [] {}, QStringLiteral("提示|当前标定板影像个数应该与相机多光谱通道个数一致！！")},
        {"no region", [&] { page->addCalibrationFiles(boardfixture::bandPaths(dir)); },
         QStringLiteral("提示|请为每个影像都选取标定板范围！")},
        {"triangle", [&] {
             page->addCalibrationFiles(boardfixture::bandPaths(dir));
             outline();
             // Replaces the outline of the third view with five vertices; one such view among four
             // is enough to refuse the whole set.
             page->imageView(2)->slotOnPolygonPoints({"1,1", "9,1", "9,9", "5,12", "1,9"});
         }, QStringLiteral("提示|本软件现阶段仅支持绘制四边形轮廓区域选取！")},
        {"board beside the image", [&] {
             page->addCalibrationFiles(boardfixture::bandPaths(dir));
             // Four vertices on every view pass the count check, so the refusal comes from the
             // computed mean radiance.
             outline({"2000,2000", "2100,2000", "2100,2100", "2000,2100"});
         }, QStringLiteral("提示|标定板平均辐亮度计算不在有效值范围内！")},
        {"reflectance 1", [&] {
             // Overrides the 0.5 values set by reset(). Only the second reflectance is 1.0, and
             // the box must name just that band's file.
             page->setRefComputeInfo(run(dir, {0.5, 1.0, 0.5, 0.5}));
             page->addCalibrationFiles(boardfixture::bandPaths(dir));
             outline();
         }, QStringLiteral("提示|请检查一下标定板的标准反射率的值：\n\nIMG_0001_660nm.tif\n")},
    };
    for (const Case& c : cases) {
        reset();
        // Cleared after reset(), so the comparison below covers only the boxes from prepare and
        // the press, and expects exactly one.
        boxes.seen.clear();
        c.prepare();
        EXPECT_TRUE(press().isEmpty()) << c.name;
        EXPECT_EQ(boxes.seen, QStringList{c.box}) << c.name;
    }
}

TEST_F(CalibrationPage, ChoosingImagesChecksCountAndGroup)
{
    page->addCalibrationFiles(boardfixture::bandPaths(dir));
    // Five files: refused, the table stays.
    page->addCalibrationFiles(boardfixture::bandPaths(dir) << dir + "/x.tif");
    EXPECT_EQ(boxes.seen.value(0), QStringLiteral("提示|当前标定板影像个数应该与相机多光谱通道个数一致！"));
    EXPECT_EQ(page->table()->item(3, 0)->text(), boardfixture::bandPaths(dir)[3]);
    // Another capture's image among them: refused, the table is empty.
    QStringList mixed = boardfixture::bandPaths(dir);
    // A single image of the other capture is enough, and unlike a wrong count it empties the
    // table.
    mixed[2] = boardfixture::bandPaths(dir + "/other", "IMG_0002_")[2];
    page->addCalibrationFiles(mixed);
    EXPECT_EQ(boxes.seen.value(1), QStringLiteral("提示|请确认标定板影像来自同一组！"));
    EXPECT_EQ(page->table()->item(0, 0), nullptr);
    // In both names the code is the three characters before the band part, so IMG_0001_ and
    // IMG_0002_ give 001 and 002 and do not match.
    EXPECT_EQ(mainWidget::groupCodeOf("/a/QV750_123_555nm.tif"), "123");
    EXPECT_EQ(mainWidget::groupCodeOf("/a/IMG_0001_555nm.tif"), "001");
}

TEST(CalibrationFolder, MultiLevelScanCountsWhatItLists)
{
    // Two subfolders of images, one empty, and a deeper folder whose image
    // has no subfolder of its own to be converted into.
    const QString root = suitetest::freshDir("levels");
    for (const char* f : {"a/1.jpg", "a/2.jpg", "b/deeper/3.jpg", "c/4.jpg", "c/5.JPG", "c/notes.txt"}) {
        QDir().mkpath(QFileInfo(root + "/" + f).path());
        QFile file(root + "/" + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte is no valid image, so these files can only be counted by their names.
        file.write("x");
    }
    QDir().mkpath(root + "/empty");
    mainWidget page;
    page.loadInputFolder(root);
    EXPECT_TRUE(page.isMultiLevel());
    EXPECT_TRUE(page.isJpgMode());
    // Two images in a and two in c, where the upper-case "JPG" counts too; the text file and the
    // image under b/deeper do not.
    EXPECT_EQ(page.imageTotal(), 4);
    EXPECT_EQ(page.allImages().size(), page.imageTotal());
    EXPECT_FALSE(page.allImages().join(";").contains("deeper"));
    EXPECT_EQ(page.runningTotals().last(), 4);
}

TEST(CalibrationFolder, JpgRunConvertsEachImageIntoItsSubfoldersOutput)
{
    boardfixture::Boxes boxes;
    const QString root = suitetest::freshDir("jpgrun");
    QStringList jpgs;
    for (const char* f : {"d1/a.jpg", "d1/b.jpg", "d2/c.jpg"}) {
        const QString path = root + "/in/" + f;
        QDir().mkpath(QFileInfo(path).path());
        QImage image(32, 16, QImage::Format_Grayscale8);
        image.fill(100);
        ASSERT_TRUE(image.save(path, "JPG", 100));
        // A non-zero result, also when exiv2 cannot be started, stops the test here and not later
        // in the conversion.
        ASSERT_EQ(QProcess::execute("exiv2", {"-M", "set Exif.Image.ImageDescription Ascii 1/1", path}), 0);
    }
    mainWidget page;
    // The page is on the stack, so it must not be deleted when it closes.
    page.setAttribute(Qt::WA_DeleteOnClose, false);
    page.setRefComputeInfo({{"dir", root + "/in"}, {"out", root + "/out"}, {"ref", QVariantList{0.5, 0.5, 0.5, 0.5}}});
    ASSERT_TRUE(page.isJpgMode() && page.isMultiLevel());
    page.findChild<QToolButton*>("toolButton_7")->click();
    // The click returns while the conversion is still running, so the results are read only after
    // the wait.
    EXPECT_TRUE(page.isProcessing());
    ASSERT_TRUE(suitetest::waitUntil([&] { return !page.isProcessing(); }, 30000));
    EXPECT_EQ(page.progressBar()->value(), 100);
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("提示|处理完毕！")});
    // The subfolder and base name are kept and the extension changes: in/d1/a.jpg becomes
    // out/d1/a.tif.
    for (const char* f : {"d1/a.tif", "d1/b.tif", "d2/c.tif"})
        EXPECT_TRUE(QFile::exists(root + "/out/" + f)) << f;
}
