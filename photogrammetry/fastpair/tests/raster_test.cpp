/*
 * Checks raster reading, grey conversion, turning and saving on small images whose bytes can be
 * worked out by hand. Tests that need files take their own folder from freshDir, have Python and
 * GDAL create the input there, call the reader or writer, then compare single buffer bytes or let
 * Python read the saved file back. The readers hand much of their result over through public
 * members such as pData and keep a band table between calls, so the order of calls inside a test
 * decides which channel comes first. Refusals are checked by their return value and by the message
 * text captured from the console.
 */
#include "fastpair/ImageRead.h"
#include "fastpair/SurfaceHandOver.h"

#include "capturedoutput.h"

#include "hostconditions.h"
#include "pyrun.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace phototest;

namespace {

// Windows are in pixels: column and row of the top left corner, then width and height.
LOCAL_SIZE win(int x, int y, int w, int h)
{
    LOCAL_SIZE l;
    l.xOffset = x;
    l.yOffset = y;
    l.width = w;
    l.height = h;
    return l;
}

// An RGB image whose pixel (r, c) is (10r + c, 100 + 10r + c, 200 + c).
std::string makeRgb(const std::string& d, int w, int h, const std::string& name = "rgb.tif")
{
    // Red tells pixels apart only while the image is at most 10 columns wide, since 10r + c
    // repeats after that. Blue depends on the column alone, so a blue byte never proves which row
    // was read.
    python(d, "w, h = " + std::to_string(w) + ", " + std::to_string(h) + "\n"
              "ds = gdal.GetDriverByName('GTiff').Create(D + '/" + name + "', w, h, 3, gdal.GDT_Byte)\n"
              "r, c = np.mgrid[0:h, 0:w]\n"
              "ds.GetRasterBand(1).WriteArray((10 * r + c).astype(np.uint8))\n"
              "ds.GetRasterBand(2).WriteArray((100 + 10 * r + c).astype(np.uint8))\n"
              "ds.GetRasterBand(3).WriteArray((200 + c).astype(np.uint8))\n");
    return d + "/" + name;
}

} // namespace

// Reads the same pixels through the packed, the aligned and the reducing call, then through the
// pyramid reader, which writes into buffers the test allocates.
TEST(ImageReader, WindowReadsPackedAndAligned)
{
    const std::string d = freshDir("windows");
    const std::string f = makeRgb(d, 5, 4);
    CImageRead r;
    // Nothing is open yet, so even a one-pixel window has to be refused.
    EXPECT_FALSE(r.GetImg(win(0, 0, 1, 1)));
    ASSERT_TRUE(r.Open(f.c_str()));
    EXPECT_EQ(r.bandsCount, 3);
    EXPECT_EQ(r.pixelSize, 1);
    // The window starts at image row 1, so its second row is image row 2 and red there is 10 * 2 +
    // 0 = 20.
    ASSERT_TRUE(r.GetImg(win(0, 1, 5, 2)));
    EXPECT_EQ(r.pData[15], 20);        // second packed row starts at byte 15: pixel (2, 0) red
    ASSERT_TRUE(r.GetImg1(win(0, 1, 5, 2)));
    EXPECT_EQ(r.pData[16], 20);        // aligned rows are 16 bytes
    EXPECT_EQ(r.pData[16 + 14], 204);  // blue of pixel (2, 4)
    // Two windows: the first is the 4 x 4 source area, the second gives the 2 x 2 size it is
    // reduced to.
    ASSERT_TRUE(r.GetImg_NoAlign(win(0, 0, 4, 4), win(0, 0, 2, 2)));
    r.Close();
    EXPECT_EQ(r.pData, nullptr);
    EXPECT_EQ(r.imageXsize, 0);

    CImageReadPyramid p;
    ASSERT_TRUE(p.Open(f.c_str()));
    const int aligned = fastpair::AlignedRow(15);
    // The trailing () zeroes both buffers. A buffer that the call does not choose therefore still
    // reads 0, which the checks below depend on.
    p.pData = new unsigned char[aligned * 4]();
    p.pData2 = new unsigned char[aligned * 4]();
    // The angle selects the target: -270 fills pData2 and leaves pData at zero, while 45 fills
    // pData. The value 10 is red of pixel (1, 0), so the rows are not turned in either case.
    ASSERT_TRUE(p.GetImg1(win(0, 0, 5, 4), -270));
    EXPECT_EQ(p.pData2[aligned], 10);
    EXPECT_EQ(p.pData[aligned], 0);
    ASSERT_TRUE(p.GetImg1(win(0, 0, 5, 4), 45));
    EXPECT_EQ(p.pData[aligned], 10);
    // The window needs four rows of 16 bytes, 64 in all, and the capacity is now stated as 48.
    p.dataCapacity = aligned * 3;   // too small for the whole image: refused
    EXPECT_FALSE(p.GetImg1(win(0, 0, 5, 4), 0));
    p.Close();
    EXPECT_EQ(p.pData2, nullptr);
}

// Follows the channel order through a series of calls on one open dataset: red comes first right
// after Open, and blue comes first once the band table has been rebuilt.
TEST(ImageReader, ColourReadsAndBandBlocks)
{
    const std::string d = freshDir("colour");
    const std::string f = makeRgb(d, 5, 3);
    CImageRead r;
    ASSERT_TRUE(r.Open(f.c_str()));
    // Six columns are asked of an image five wide, so the window is refused rather than cut down.
    EXPECT_FALSE(r.GetBandBlockData(r.pDataset, win(0, 0, 6, 3)));
    EXPECT_TRUE(r.GetBandBlockData(r.pDataset, win(0, 0, 5, 3)));
    EXPECT_EQ(r.pBandBlocks[0][0], 0);     // file order after Open: red first
    r.BandBlockFree();
    unsigned char* img = r.GetWholeColorImage(r.pDataset);
    ASSERT_NE(img, nullptr);
    // Bottom-up, blue-green-red: output row 0 is image row 2.
    EXPECT_EQ(img[0], 200);
    EXPECT_EQ(img[1], 120);
    EXPECT_EQ(img[2], 20);
    // Rows of 5 * 3 = 15 bytes are padded to 16. Output row 1 is image row 1 either way up, with
    // blue 200 and red 10 * 1 + 0 = 10.
    EXPECT_EQ(img[16 + 0], 200);       // middle row, blue and red exchanged
    EXPECT_EQ(img[16 + 2], 10);
    delete[] img;
    // The buffer from the whole-image read has just been deleted, so the member is cleared to keep
    // later calls from reaching that memory through it.
    r.pData = nullptr;

    // The return value is null even though the read succeeds; the pixels arrive in pData, and the
    // test deletes them from there.
    EXPECT_EQ(r.GetPartColorImage(r.pDataset, 1, 0, 2, 3), nullptr);
    ASSERT_NE(r.pData, nullptr);
    EXPECT_EQ(r.pData[0], 201);        // row 0 holds window row 2, pixel (2, 1)
    EXPECT_EQ(r.pData[2], 21);
    delete[] r.pData;
    r.pData = nullptr;
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    // Columns 4 and 5 are asked for, but the last column is 4. Here the null result means failure,
    // so only the message tells it from the successful call above.
    unsigned char* outside = r.GetPartColorImage(r.pDataset, 4, 0, 2, 3);
    EXPECT_EQ(console.text().toStdString(), "所读取的范围超出了图像，不能读\n");
    EXPECT_EQ(outside, nullptr);

    // The first call on this dataset gave 0, red of pixel (0, 0). The same window now gives 200,
    // its blue value.
    EXPECT_TRUE(r.GetBandBlockData(r.pDataset, win(0, 0, 5, 3)));
    EXPECT_EQ(r.pBandBlocks[0][0], 200);   // rebuilt table: last band first
    r.BandBlockFree();
    r.Close();
}

// Pins down the integer weights 38, 75 and 15 with a shift by 7, and shows that they follow the
// table's band order, so the same pixel turns into two different greys.
TEST(ImageReader, GreyConversionWeightsAndOrder)
{
    const std::string d = freshDir("grey");
    python(d, "ds = gdal.GetDriverByName('GTiff').Create(D + '/p.tif', 2, 2, 3, gdal.GDT_Byte)\n"
              "ds.GetRasterBand(1).WriteArray(np.array([[200, 10], [20, 30]], np.uint8))\n"
              "ds.GetRasterBand(2).WriteArray(np.array([[100, 40], [50, 60]], np.uint8))\n"
              "ds.GetRasterBand(3).WriteArray(np.array([[50, 70], [80, 90]], np.uint8))\n"
              "ds = gdal.GetDriverByName('GTiff').Create(D + '/four.tif', 2, 2, 4, gdal.GDT_Byte)\n");
    CImageRead r;
    ASSERT_TRUE(r.Open((d + "/p.tif").c_str()));
    ASSERT_TRUE(r.Color2Gray_new(r.pDataset, win(0, 0, 2, 2)));
    // Pixel (0, 0) is (200, 100, 50): 38 * 200 + 75 * 100 + 15 * 50 = 15850, and shifting right by
    // 7 gives 123.
    EXPECT_EQ(r.pData[0], 123);            // blocks in file order
    ASSERT_TRUE(r.Color2Gray_new(r.pDataset, win(0, 0, 2, 2)));
    // With blue first the weights meet the channels the other way round: 38 * 50 + 75 * 100 + 15 *
    // 200 = 12400, which shifts down to 96.
    EXPECT_EQ(r.pData[0], 96);             // table rebuilt, blue first
    ASSERT_TRUE(r.Color2Gray_Invers(r.pDataset, win(0, 0, 2, 2)));
    // The last source pixel (1, 1) is (30, 60, 90), taken blue first: 8370 >> 7 = 65. The half
    // turn moves it to the first output position.
    const int s = (38 * 90 + 75 * 60 + 15 * 30) >> 7;
    EXPECT_EQ(r.pData[0], s);              // turned by 180 degrees
    // Two grey pixels are padded to a row of 4 bytes, so this is output pixel (1, 1), which holds
    // source pixel (0, 0).
    EXPECT_EQ(r.pData[4 + 1], 96);
    ASSERT_TRUE(r.Color2Gray(win(0, 0, 2, 2)));
    // This overload uses the float weights: 0.299 * 200 + 0.587 * 100 + 0.114 * 50 = 124.2, cut to
    // 124.
    EXPECT_EQ(r.pData[0], 124);
    GDALDataset* four = r.GetGDALDataset((d + "/four.tif").c_str());
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    // CImageRead refuses four bands with a message, while the pyramid reader below accepts the
    // very same dataset.
    const bool fourBands = r.Color2Gray_new(four, win(0, 0, 2, 2));
    EXPECT_EQ(console.text().toStdString(), "图像波段无法识别\n");
    EXPECT_FALSE(fourBands);
    CImageReadPyramid p;
    EXPECT_TRUE(p.Color2Gray_new(four, win(0, 0, 2, 2)));
    p.Close();
    // A dataset from GetGDALDataset belongs to the caller, so the readers' Close calls do not
    // stand in for this one.
    GDALClose(four);
    r.Close();
}

// Works on hand-made buffers without any open image, so members such as bandsCount have to be set
// by the test itself.
TEST(ImageReader, TurnsMirrorsAndBitmapHeaders)
{
    CImageRead r;
    CString msg;
    // Two columns by three rows, one byte per pixel, each row padded from 2 to 4 bytes.
    unsigned char src3[12] = {'a', 'b', 0, 0, 'c', 'd', 0, 0, 'e', 'f', 0, 0};
    r.pData = new unsigned char[12];
    std::memcpy(r.pData, src3, 12);
    // A quarter turn clockwise: the left column a, c, e read from the bottom becomes the first
    // row. The result is 3 wide and 2 high, so its second row starts at byte 4.
    ASSERT_TRUE(r._rotr8(win(0, 0, 2, 3), msg, 1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.pData), 3), "eca");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.pData) + 4, 3), "fdb");
    delete[] r.pData;
    // The turn has overwritten pData, so the opposite turn starts again from a fresh copy of the
    // source.
    r.pData = new unsigned char[12];
    std::memcpy(r.pData, src3, 12);
    // Counterclockwise, the right column b, d, f becomes the first row.
    ASSERT_TRUE(r._rotl8(win(0, 0, 2, 3), msg, 1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.pData), 3), "bdf");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.pData) + 4, 3), "ace");
    delete[] r.pData;
    r.pData = nullptr;

    r.bandsCount = 1;
    unsigned char rows[12];
    std::memcpy(rows, src3, 12);
    // Whole rows change places: the first takes the last one's content, and the middle row of
    // three stays where it is.
    EXPECT_TRUE(r.MirrorTB(win(0, 0, 2, 3), rows));
    EXPECT_EQ(rows[0], 'e');
    EXPECT_EQ(rows[4], 'c');
    unsigned char line[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    // Only the five pixel bytes are reversed. The three padding bytes stay at the end of the row,
    // so line[5] is still 0 and the middle pixel keeps its 3.
    EXPECT_TRUE(r.MirrorLR(win(0, 0, 5, 1), line));
    EXPECT_EQ(line[0], 5);
    EXPECT_EQ(line[2], 3);
    EXPECT_EQ(line[5], 0);

    r.bandsCount = 3;
    // The call fails on null data but has already set bandsCount to 1, a side effect that later
    // calls on the same reader have to cope with.
    EXPECT_FALSE(r.RotateLeft(win(0, 0, 2, 2), nullptr));
    EXPECT_EQ(r.bandsCount, 1);

    // 100 pixels of 8 bits take 100 bytes, already a multiple of 4, so ten rows give 1000.
    BITMAPINFO* info = r.GetBitmapInfo(100, 10, 8);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 1000u);
    EXPECT_EQ(info->bmiColors[255].rgbRed, 255);
    delete[] info;
    // At 1 bit per pixel, 100 bits need 13 bytes, padded to 16, so ten rows give 160.
    info = r.GetBitmapInfo(100, 10, 1);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 160u);
    delete[] info;
}

// Listing and opening in bulk: which names are found, in which order, and what each reader does
// with a path that does not open.
TEST(ImageReader, ListingAndDatasets)
{
    const std::string d = freshDir("listing");
    // The content is not an image; listing goes by file name alone.
    for (const char* n : {"a.tif", "b.bmp", "c.jpg"})
        std::ofstream(d + "/" + n) << "x";
    CImageRead r;
    std::vector<CString> files = r.GetAllFilePath(d.c_str());
    ASSERT_EQ(files.size(), 3u);
    // The order goes by extension, tif then jpg then bmp, and not by name, which would put b.bmp
    // second.
    EXPECT_EQ(files[0], d + "/a.tif");
    EXPECT_EQ(files[1], d + "/c.jpg");
    EXPECT_EQ(files[2], d + "/b.bmp");
    const std::string img = makeRgb(d, 2, 2, "img.tif");
    std::vector<CString> paths = {img.c_str(), (d + "/none.tif").c_str(), img.c_str()};
    // CImageRead drops the missing file, so positions in the result no longer match those in the
    // paths. The pyramid reader keeps a null in that place, and its callers must test each entry
    // before use.
    std::vector<GDALDataset*> a = r.GetAllDatasets(paths);
    EXPECT_EQ(a.size(), 2u);
    CImageReadPyramid p;
    std::vector<GDALDataset*> b = p.GetAllDatasets(paths);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1], nullptr);
    for (GDALDataset* ds : a)
        GDALClose(ds);
    for (GDALDataset* ds : b)
        if (ds)
            GDALClose(ds);
    CStringArray arr;
    // Both a.tif and the later img.tif match the pattern; that a.tif holds no image does not
    // matter here.
    r.GetMultiFilePahtName(d.c_str(), arr, "*.tif");
    EXPECT_EQ(arr.GetSize(), 2);
}

// The file extension chooses the GDAL driver, and successive calls on one path add windows to one
// file.
TEST(ImageSaving, DriversByExtension)
{
    const std::string d = freshDir("saving");
    CImageRead r;
    // No image is opened in this test, so the drivers must be registered before the first save.
    GDALAllRegister();
    std::vector<unsigned char> data(4 * 3 * 2, 77);
    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    // The mixed-case extension and the missing one both end in the driver message.
    r.SaveTiffGDAL_new((d + "/x.Tif").c_str(), win(0, 0, 4, 2), data.data(), 4, 2, 3);
    r.SaveTiffGDAL_new((d + "/noext").c_str(), win(0, 0, 4, 2), data.data(), 4, 2, 3);
    EXPECT_EQ(console.text().toStdString(), "driver error\ndriver error\n");
    r.SaveTiffGDAL_new((d + "/x.png").c_str(), win(0, 0, 4, 2), data.data(), 4, 2, 3);
    r.SaveTiffGDAL_new((d + "/x.tif").c_str(), win(0, 0, 4, 2), data.data(), 8, 4, 3);
    std::vector<unsigned char> other(4 * 3 * 2, 5);
    // The second window goes to the opposite corner of the existing 8 x 4 file. Its first window
    // must stay at 77, and the area that neither call wrote must read 0.
    r.SaveTiffGDAL_new((d + "/x.tif").c_str(), win(4, 2, 4, 2), other.data(), 8, 4, 3);
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/x.png').ReadAsArray(); b = gdal.Open(D + '/x.tif').ReadAsArray()\n"
                        "print(a.shape, int(a.min()), b.shape, int(b[:, :2, :4].min()), int(b[:, 2:, 4:].max()), "
                        "int(b[:, 2:, :4].max()))"),
              "(3, 2, 4) 77 (3, 4, 8) 77 5 0");
    suitetest::CapturedOutput inside;
    // Offset 4 plus width 4 just reaches the image width of 8; moving one column further, to 9, is
    // refused below.
    r.SaveTiffGDAL((d + "/y.tif").c_str(), win(4, 0, 4, 2), data.data(), 8, 2, 3);
    EXPECT_EQ(inside.text().toStdString(), "");
    suitetest::CapturedOutput outside;
    r.SaveTiffGDAL((d + "/y.tif").c_str(), win(5, 0, 4, 2), data.data(), 8, 2, 3);
    EXPECT_EQ(outside.text().toStdString(), "所写的范围超出了图像的大小\n");
}

// Formats that GDAL can only copy whole keep the windows written before.
TEST(ImageSaving, CopiedFormatsKeepEveryWindow)
{
    const std::string d = freshDir("copied");
    CImageRead r;
    GDALAllRegister();
    std::string said; // a box would be printed on the console, no window showing it
    for (const auto& [name, bands, tolerance] : {std::tuple<const char*, int, int>{"/q.png", 3, 0},
                                                 {"/q.gif", 1, 0}, {"/q.jpg", 3, 6},
                                                 {"/q.jp2", 3, 8}}) {
        // The windows fill the 16 x 16 image quarter by quarter with 40, 90, 140 and 190. The
        // greys lie so far apart that a lost or misplaced quarter cannot pass within the
        // tolerance.
        for (int k = 0; k < 4; ++k) {
            const std::vector<unsigned char> window(size_t(8) * 8 * bands, (unsigned char)(40 + 50 * k));
            suitetest::CapturedOutput console;
            r.SaveTiffGDAL_new((d + name).c_str(), win(8 * (k % 2), 8 * (k / 2), 8, 8),
                               const_cast<unsigned char*>(window.data()), 16, 16, bands);
            said += console.text().toStdString();
        }
        // A single-band file reads back as a 2-D array, so an axis is added to let the same slices
        // serve the one-band GIF. PNG and GIF must match exactly, while JPEG and JPEG 2000 may
        // differ by a few grey levels.
        EXPECT_EQ(python(d, std::string("a = gdal.Open(D + '") + name + "').ReadAsArray().astype(int)\n"
                            "if a.ndim == 2: a = a[None]\n"
                            "q = [a[:, 8 * (k // 2):8 * (k // 2) + 8, 8 * (k % 2):8 * (k % 2) + 8] for k in range(4)]\n"
                            "print(a.shape[1:], all(int(abs(q[k] - (40 + 50 * k)).max()) <= " +
                            std::to_string(tolerance) + " for k in range(4)))"),
                  "(16, 16) True")
            << name;
    }
    EXPECT_EQ(said, "");
    // The folder holds the four outputs and Python's own script, so no temporary or side file may
    // remain.
    EXPECT_EQ(python(d, "print(sorted(os.listdir(D)))"), "['q.gif', 'q.jp2', 'q.jpg', 'q.png', 'script.py']");
}

// Outputs that go to a small disk which fills up while they are written:
// the files from before stay as they were and nothing half-written is left.
TEST(ImageSaving, AFullDiskLeavesTheFilesFromBefore)
{
    const std::string d = freshDir("fulldisk");
    // The disk is large enough for the finished outputs; fill() then takes the space away and
    // empty() gives it back.
    suitetest::SmallDisk disk(d + "/mnt", 512 * 1024);
    if (!disk.ready())
        GTEST_SKIP() << disk.why();
    const std::string m = disk.path();
    GDALAllRegister();
    // The source goes to the ordinary folder so that only outputs compete for the small disk. Its
    // 8-bit copy needs 300 * 300 * 3 = 270000 bytes, far above the 16 kB left free, and its
    // georeference is what calls for a world file.
    python(d, "M = '" + m + "'\n"
              "rng = np.random.default_rng(11)\n"
              "ds = gdal.GetDriverByName('GTiff').Create(D + '/s16.tif', 300, 300, 3, gdal.GDT_UInt16)\n"
              "ds.SetGeoTransform((500000, 0.5, 0, 4000000, 0, -0.5))\n"
              "for b in range(3): ds.GetRasterBand(b + 1).WriteArray(rng.integers(0, 4000, (300, 300)).astype(np.uint16))\n"
              "ds = None\n"
              "mem = gdal.GetDriverByName('MEM').Create('', 8, 8, 3)\n"
              "mem.GetRasterBand(1).Fill(7)\n"
              "gdal.GetDriverByName('PNG').CreateCopy(M + '/old.png', mem)\n");
    write(m + "/Eo.xml", "<old/>\n");
    std::string eo = "units\ntitles\n";
    // Three hundred photos make the exported XML larger than 16 kB, as the size check at the end
    // confirms.
    std::vector<PhotoFormat> photos(300);
    for (size_t i = 0; i < photos.size(); ++i) {
        photos[i].imageId = "I" + std::to_string(i);
        photos[i].imagePath = "/photos/I" + std::to_string(i) + ".tif";
        photos[i].cameraName = "cam";
        eo += "S1 I" + std::to_string(i) + " 100 200 50 0.1 0.2 0.3\n";
    }
    write(d + "/eo.txt", eo);
    const std::string oldPng = readFile(m + "/old.png");
    const std::vector<unsigned char> window(size_t(8) * 8 * 3, 200);

    // 16 kB free: room for a world file, not for the 8-bit copy.
    ASSERT_TRUE(disk.fill(16 * 1024));
    CImageReadPyramid p;
    suitetest::CapturedOutput eightBit; // the boxes, as printed where no window shows them
    const int refused = p.imageDataTo8Bit((d + "/s16.tif").c_str(), (m + "/e8.tif").c_str(), "GTiff");
    QString said = eightBit.text();
    EXPECT_EQ(refused, -6);
    ASSERT_TRUE(disk.fill());
    CImageRead r;
    // Each export gets a fresh copy of the photo list, so that the failed call and the later
    // repeat start from the same input.
    std::vector<PhotoFormat> kept = photos;
    {
        suitetest::CapturedOutput console;
        r.SaveTiffGDAL_new((m + "/old.png").c_str(), win(0, 0, 8, 8), const_cast<unsigned char*>(window.data()), 8,
                           8, 3);
        Write_BlocksExchange({(d + "/eo.txt").c_str()}, (m + "/Eo.xml").c_str(), kept);
        said += console.text();
    }
    EXPECT_EQ(readFile(m + "/old.png"), oldPng);
    EXPECT_EQ(readFile(m + "/Eo.xml"), "<old/>\n");
    disk.empty();
    // Neither e8.tif nor its small world file may be left, although the world file alone would
    // have fitted.
    EXPECT_EQ(python(d, "print(sorted(os.listdir('" + m + "')))"), "['Eo.xml', 'old.png']");
    // After GDAL's own lines are removed, the failed calls together leave exactly one message.
    EXPECT_EQ(suitetest::withoutLibraryDiagnostics(said).toStdString(), "目标文件无法写入！\n");

    // With the space back, the same calls write.
    kept = photos;
    Write_BlocksExchange({(d + "/eo.txt").c_str()}, (m + "/Eo.xml").c_str(), kept);
    EXPECT_GT(readFile(m + "/Eo.xml").size(), 16u * 1024);
    // The same reader object is used again, so the earlier failure must not have left it in a
    // state that blocks a new conversion.
    EXPECT_EQ(p.imageDataTo8Bit((d + "/s16.tif").c_str(), (m + "/e8.tif").c_str(), "GTiff"), 0);
    EXPECT_TRUE(exists(m + "/e8.tfw"));
}

TEST(LargeImage, WindowsLandInPlace)
{
    const std::string d = freshDir("large");
    CImageReadPyramid p;
    // A 10 x 10 window at (5, 5) of a new 20 x 20 RGB image, rows padded.
    const int L = fastpair::AlignedRow(10 * 3);
    // 30 pixel bytes are padded to rows of 32. Pixel values run from 1 to 250 and are never 0, so
    // a zero inside the window would mean padding or an unwritten area.
    std::vector<unsigned char> w(size_t(L) * 10, 0);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 30; ++c)
            w[size_t(r) * L + c] = (unsigned char)(1 + (r * 30 + c) % 250);
    ASSERT_TRUE(p.SaveTiffGDAL_DH((d + "/a.tif").c_str(), win(5, 5, 10, 10), w.data(), 20, 20, 3, L, 1, nullptr, 1,
                                  GDT_Byte));
    // The pixels alone take 20 * 20 * 3 = 1200 bytes, and the TIFF header comes on top.
    EXPECT_GT(p.fileSize, 1200);
    // The last sample of the window has r = 9 and c = 29: 1 + (270 + 29) % 250 = 50, expected in
    // band 3 at (14, 14).
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/a.tif').ReadAsArray()\n"
                        "mask = np.zeros((20, 20), bool); mask[5:15, 5:15] = True\n"
                        "print(a.shape, int(a[:, ~mask].max()), int(a[:, mask].min()), int(a[0, 5, 5]), int(a[2, 14, 14]))"),
              "(3, 20, 20) 0 1 1 50");

    // Four quarters give the same file as the whole image, also 16-bit.
    std::vector<uint16_t> img(16 * 12);
    // The values reach 191 * 300 = 57300, which fits 16 bits but not 8, so a lost or swapped byte
    // shows.
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint16_t(i * 300);
    auto* bytes = reinterpret_cast<unsigned char*>(img.data());
    ASSERT_TRUE(p.SaveTiffGDAL_DH((d + "/whole.tif").c_str(), win(0, 0, 16, 12), bytes, 16, 12, 1, 32, 1, nullptr, 2,
                                  GDT_UInt16));
    // Each quarter is copied into its own buffer of 8 samples, or 16 bytes, per row. The second
    // save onward must keep what the file already holds.
    for (int q = 0; q < 4; ++q) {
        const int x = (q % 2) * 8, y = (q / 2) * 6;
        std::vector<uint16_t> part;
        for (int r = 0; r < 6; ++r)
            part.insert(part.end(), img.begin() + (y + r) * 16 + x, img.begin() + (y + r) * 16 + x + 8);
        ASSERT_TRUE(p.SaveTiffGDAL_DH((d + "/quarters.tif").c_str(), win(x, y, 8, 6),
                                      reinterpret_cast<unsigned char*>(part.data()), 16, 12, 1, 16, 1, nullptr, 2,
                                      GDT_UInt16));
    }
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/whole.tif').ReadAsArray(); b = gdal.Open(D + '/quarters.tif').ReadAsArray()\n"
                        "print(np.array_equal(a, b), np.array_equal(a.ravel(), (np.arange(192) * 300).astype(np.uint16)))"),
              "True True");

    // Band-sequential planes; refusals.
    std::vector<unsigned char> planes = {1, 2, 3, 4, 11, 12, 13, 14};
    // The zero after the row length turns interleaving off: four bytes of band 1 are followed by
    // four of band 2, and no row length is given.
    ASSERT_TRUE(p.SaveTiffGDAL_DH((d + "/bsq.tif").c_str(), win(0, 0, 2, 2), planes.data(), 2, 2, 2, 0, 0, nullptr, 1,
                                  GDT_Byte));
    EXPECT_EQ(python(d, "print(gdal.Open(D + '/bsq.tif').ReadAsArray().tolist())"), "[[[1, 2], [3, 4]], [[11, 12], [13, 14]]]");
    const std::string t = d + "/r.tif";
    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    // One refusal each: window past the right edge, 2-byte samples declared as bytes, interleaved
    // data without a row length, a row length of 9 that does not fit, and a single band passed as
    // separate planes.
    const bool saved[] = {
        p.SaveTiffGDAL_DH(t.c_str(), win(1, 0, 20, 2), w.data(), 20, 2, 1, 20, 1, nullptr, 1, GDT_Byte),
        p.SaveTiffGDAL_DH(t.c_str(), win(0, 0, 2, 2), w.data(), 2, 2, 1, 4, 1, nullptr, 2, GDT_Byte),
        p.SaveTiffGDAL_DH(t.c_str(), win(0, 0, 2, 2), w.data(), 2, 2, 3, 0, 1, nullptr, 1, GDT_Byte),
        p.SaveTiffGDAL_DH(t.c_str(), win(0, 0, 2, 2), w.data(), 2, 2, 1, 9, 1, nullptr, 1, GDT_Byte),
        p.SaveTiffGDAL_DH(t.c_str(), win(0, 0, 2, 2), w.data(), 2, 2, 1, 0, 0, nullptr, 1, GDT_Byte),
    };
    EXPECT_EQ(console.text().toStdString(), t + "所写的范围超出了图像的大小\n" +
                                                t + "传入图像参数不匹配，检查波段的字节数和像素类型\n" +
                                                t + "波段交叉(RGBRGB...)格式的数据每行字节数不能为0\n" +
                                                t + "传入的数据lineByteOflpbuf错误！\n" +
                                                t + "灰度图不允许使用波段不交叉方式存储！\n");
    for (bool s : saved)
        EXPECT_FALSE(s);
    EXPECT_FALSE(phototest::exists(t));

    // An existing compressed target is written through GDAL, not damaged.
    python(d, "gdal.Translate(D + '/lzw.tif', D + '/whole.tif', creationOptions=['COMPRESS=LZW'])");
    // Compressed blocks have no fixed size, so rows cannot simply be overwritten at a computed
    // position in the file.
    ASSERT_TRUE(p.SaveTiffGDAL_DH((d + "/lzw.tif").c_str(), win(0, 0, 16, 12), bytes, 16, 12, 1, 32, 1, nullptr, 2,
                                  GDT_UInt16));
    EXPECT_EQ(python(d, "print(np.array_equal(gdal.Open(D + '/lzw.tif').ReadAsArray(), gdal.Open(D + '/whole.tif').ReadAsArray()))"),
              "True");

    CString target = (d + "/x.jpg").c_str();
    p.TransTiftojpg((d + "/whole.tif").c_str(), target);
    EXPECT_FALSE(phototest::exists(d + "/x.jpg"));
}

// The _SC reads return rows top-down, unlike GetWholeColorImage, which starts with the last image
// row.
TEST(ImageReader, WholeReadsAndBitmapGrey)
{
    const std::string d = freshDir("whole");
    const std::string f = makeRgb(d, 5, 3);
    python(d, "ds = gdal.GetDriverByName('GTiff').Create(D + '/g.tif', 5, 2, 1, gdal.GDT_Byte)\n"
              "ds.GetRasterBand(1).WriteArray(np.arange(10, dtype=np.uint8).reshape(2, 5))\n");
    CImageRead r;
    ASSERT_TRUE(r.Open(f.c_str()));
    unsigned char* sc = r.GetWholeColorImage_SC(r.pDataset);
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc[0], 200);   // top-down, blue first
    EXPECT_EQ(sc[16 + 2], 10);
    EXPECT_EQ(r.pRasterBands, nullptr);
    GDALDataset* grey = r.GetGDALDataset((d + "/g.tif").c_str());
    unsigned char* g = r.GetWholeGrayImage_SC(grey);
    ASSERT_NE(g, nullptr);
    // Row 1 holds 5 to 9 and starts at byte 8, as five pixels are padded to 8, so column 4 is 9.
    EXPECT_EQ(g[8 + 4], 9);   // aligned rows of 8
    GDALClose(grey);
    delete[] sc;

    // A 24-bit bitmap of one row: grey by the float weights.
    BITMAPINFO* info = r.GetBitmapInfo(2, 1, 24);
    // Two pixels in blue, green, red order and two padding bytes. The first gives 0.114 * 50 +
    // 0.587 * 100 + 0.299 * 200 = 124.2, stored as 124.
    unsigned char* bgr = new unsigned char[8]{50, 100, 200, 10, 20, 30, 0, 0};
    ASSERT_TRUE(r.Color2Gray(info, bgr));
    EXPECT_EQ(r.pGrayData[0], 124);
    delete[] r.pGrayData;
    // The header stays with the test, which changes and deletes it below, but bgr must not be used
    // or deleted after this call.
    BITMAPINFO* greyInfo = r.Color2Gray_SC(info, bgr);   // takes and releases the data
    ASSERT_NE(greyInfo, nullptr);
    EXPECT_EQ(greyInfo->bmiHeader.biBitCount, 8);
    EXPECT_EQ(r.pGrayData[1], int(0.114 * 10 + 0.587 * 20 + 0.299 * 30));
    delete[] r.pGrayData;
    delete[] greyInfo;
    // Only the depth in the header is changed. The refusal comes from that field, so the null
    // pixel pointer is never needed.
    info->bmiHeader.biBitCount = 8;
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    const bool converted = r.Color2Gray(info, nullptr);
    EXPECT_EQ(console.text().toStdString(), "该图不是24位彩图，不能转换！\n");
    EXPECT_FALSE(converted);
    delete[] info;
    r.Close();
}

// A band table built for one dataset, or a stale bandsCount, must not be used when another dataset
// is passed in.
TEST(ImageReader, BandTablesFollowTheirDataset)
{
    const std::string d = freshDir("tables");
    const std::string rgb = makeRgb(d, 4, 4);
    python(d, "gdal.GetDriverByName('GTiff').Create(D + '/one.tif', 4, 4, 1, gdal.GDT_Byte)\n");
    CImageRead r;
    ASSERT_TRUE(r.Open((d + "/one.tif").c_str()));
    GDALDataset* colour = r.GetGDALDataset(rgb.c_str());
    // The one-band table of the open image does not serve the colour one.
    ASSERT_TRUE(r.Color2Gray_Invers(colour, win(0, 0, 4, 4)));
    // With the count forced to 1, the conversion has to go by the three bands of the dataset it is
    // given.
    r.bandsCount = 1;   // as RotateLeft leaves it
    ASSERT_TRUE(r.Color2Gray_Invers(colour, win(0, 0, 4, 4)));
    EXPECT_EQ(r.bandBlockCount, 0);
    GDALClose(colour);
    r.Close();

    CImageRead reduced;
    ASSERT_TRUE(reduced.Open(rgb.c_str()));
    ASSERT_TRUE(reduced.GetImg_NoAlign(win(0, 0, 4, 4), win(0, 0, 2, 2)));
    // Red values 0, 1, 10 and 11 sum to 22, a mean of 5.5. Adding 2, half the divisor, before the
    // integer division rounds this to 6.
    EXPECT_EQ(reduced.pData[0], (0 + 1 + 10 + 11 + 2) / 4);   // block mean of the red band
    reduced.Close();

    std::vector<unsigned char> data(8 * 3, 1);
    suitetest::CapturedOutput console; // a box would be printed here, no window showing it
    // This overload takes no pointer before the sample size. Only row 0 of the two rows is
    // written, so row 1 must read 0.
    reduced.SaveTiffGDAL_DH((d + "/dh.tif").c_str(), win(0, 0, 8, 1), data.data(), 8, 2, 3, 24, 1, 1, GDT_Byte);
    EXPECT_EQ(console.text().toStdString(), "");
    EXPECT_EQ(python(d, "a = gdal.Open(D + '/dh.tif').ReadAsArray(); print(int(a[:, 0].min()), int(a[:, 1].max()))"), "1 0");
}

// Color2Gray_new1 writes into buffers that the caller provides, and the angle decides which of the
// two receives the result.
TEST(ImageReader, GreyIntoCallerBuffers)
{
    const std::string d = freshDir("new1");
    const std::string f = makeRgb(d, 10, 2);
    CImageRead r;
    ASSERT_TRUE(r.Open(f.c_str()));
    r.pData = new unsigned char[64]();
    r.pData2 = new unsigned char[64]();
    ASSERT_TRUE(r.Color2Gray_new1(r.pDataset, win(0, 0, 10, 2), 90));
    // Pixel (1, 0) is (10, 110, 200): 380 + 8250 + 3000 = 11630, and shifted by 7 this is 90.
    const int second = (38 * 10 + 75 * 110 + 15 * 200) >> 7;   // row 1, column 0, file order
    EXPECT_EQ(r.pData2[12], second);   // rows 12 bytes apart
    EXPECT_EQ(r.pData[12], 0);
    r.Close();

    CImageReadPyramid p;
    GDALDataset* ds = p.GetGDALDataset(f.c_str());
    p.pData = new unsigned char[128]();
    p.pData2 = new unsigned char[128]();
    ASSERT_TRUE(p.Color2Gray_new1(ds, win(0, 0, 10, 2), -180));
    // The pyramid reader meets blue first even on its first call: 7600 + 8250 + 150 = 16000, and
    // shifted by 7 this is 125.
    const int reversed = (38 * 200 + 75 * 110 + 15 * 10) >> 7;   // blue first
    EXPECT_EQ(p.pData2[32], reversed);   // rows spaced like the colour window
    // Rows are 32 bytes apart, the padded size of 10 * 3 colour bytes, but only ten grey pixels
    // are written, so the next byte keeps its initial zero.
    EXPECT_EQ(p.pData2[32 + 10], 0);
    GDALClose(ds);
    p.Close();
}
