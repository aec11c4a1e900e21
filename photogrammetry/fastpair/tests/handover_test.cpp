/*
 * Checks how oriented photos, cameras and measured points are handed over as XML and text files,
 * together with the image windows and point reading behind this. The tests write small input
 * files, run the export and compare the text output directly, while the XML is parsed by a Python
 * script, so its layout does not matter. The last test runs the whole chain through Fun_TransDSM,
 * which needs the list, camera, orientation and point files in place beforehand. Several helpers
 * append to the vector they are given and others replace its content, so some calls are made
 * twice.
 */
#include "fastpair/BasicOperation.h"
#include "fastpair/SurfaceHandOver.h"
#include "fastpair/TrackImage.h"

#include "compat/files.h"
#include "capturedoutput.h"

#include "pyrun.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace phototest;

TEST(TrackImageRecord, DefaultsAndDeepCopies)
{
    TrackImage t;
    EXPECT_EQ(t.featureCount, 0);
    EXPECT_EQ(t.extraInt1, 3648);
    EXPECT_EQ(t.extraInt2, 5472);
    EXPECT_TRUE(t.featureVisited.empty());
    EXPECT_EQ(t.extras.doubles3[6], 0.0);
    t.trackIndices = {1, 2};
    t.featureVisited.assign(3, false);
    TrackImage copy = t;
    // The copy is the one changed here, so vectors shared between the records would alter t.
    copy.trackIndices.push_back(3);
    copy.featureVisited[1] = true;
    EXPECT_EQ(t.trackIndices.size(), 2u);
    EXPECT_FALSE(t.featureVisited[1]);
}

TEST(ImageBlocks, WindowsStripPathsAndControlPoints)
{
    CBasicOperation op;
    std::vector<LOCAL_SIZE> w;
    // Windows go row by row. A width of 1000 in 3 columns gives 333 each, and the last column
    // takes the remainder: offset 666, width 334.
    op.CutImage(1000, 700, 3, 2, w);
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[2].xOffset, 666);
    EXPECT_EQ(w[2].width, 334);
    EXPECT_EQ(w[5].yOffset, 350);
    EXPECT_EQ(w[5].height, 350);
    // New windows are appended to the six from before. 2 / 3 is 0 in whole numbers, so the last
    // column starts at 0 and takes the full width of 2.
    op.CutImage(2, 5, 3, 1, w);
    EXPECT_EQ(w.size(), 9u);
    EXPECT_EQ(w[8].width, 2);
    EXPECT_EQ(w[8].xOffset, 0);
    op.CutImage(10, 10, 2, 0, w);
    // Zero rows add no window and leave the existing ones alone.
    EXPECT_EQ(w.size(), 9u);

    const std::string d = freshDir("blocks");
    write(d + "/p.lst", "S 2\nI 3\nh\n1 A a.tif /x/a.tif c\n2 B b.tif /x/b.tif c\n3 A c.tif /x/c.tif c\n");
    ASSERT_TRUE(op.Readlst((d + "/p.lst").c_str()));
    std::vector<CString> files;
    op.GetStripImgFiles_Orig("A", "", files);
    op.GetStripImgFiles_Orig("A", "", files);
    // The second call replaces the result of the first, otherwise there would be four paths.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], "/x/c.tif");

    write(d + "/gcp.txt", "GCP1 512.3 334.1 48.0\n\nGCP2 1.0 2.0 3.0 0\n");
    std::vector<Point> pts;
    op.Read_Vec_File_Ground_ConTrl((d + "/gcp.txt").c_str(), pts);
    op.Read_Vec_File_Ground_ConTrl((d + "/gcp.txt").c_str(), pts);
    // Each read appends three points, because the blank line repeats GCP1. A missing fifth column
    // means control flag 1.
    ASSERT_EQ(pts.size(), 6u);
    EXPECT_EQ(pts[0].controlFlag, 1);
    EXPECT_EQ(pts[1].name, "GCP1");
    EXPECT_EQ(pts[1].z, 48.0);
    EXPECT_EQ(pts[2].controlFlag, 0);
}

TEST(BlocksExchange, DocumentOfTheOrientedPhotos)
{
    const std::string d = freshDir("bx");
    write(d + "/eo.txt", "units\ntitles\nS1 I1 100 200 50 0.1 0.2 0.3\nS1 I9 1 1 1 1 1 1\nS1 I2 110 210\n");
    std::vector<CameraFormat> cams(2);
    // Both cameras share one name, but just the second has a size. The sensor size below shows
    // that the later entry supplies the values.
    cams[0].cameraName = cams[1].cameraName = "cam";
    cams[1].width = 4000;
    cams[1].height = 3000;
    cams[1].pixelSizeY = 4.5;
    cams[1].x0 = 0.09;
    cams[1].focalLength = 35;
    std::vector<PhotoFormat> photos(4);
    const char* paths[] = {"D:\\影像\\a.tif", "/b.tif", "/c.tif", "/d.tif"};
    const char* ids[] = {"I1", "I2", "I3", "I4"};
    for (int i = 0; i < 4; ++i) {
        photos[size_t(i)].imagePath = paths[i];
        photos[size_t(i)].imageId = ids[i];
        photos[size_t(i)].cameraName = i == 3 ? "other" : "cam";
    }
    photos[0].imagePath = std::string("D:\\\xd3\xb0\xcf\xf1\\a.tif");   // GBK path
    Fun_ExportBlocksExchange(photos, cams, {(d + "/eo.txt").c_str(), (d + "/none.txt").c_str()}, (d + "/Eo.xml").c_str());
    // The list is narrowed in place for each orientation file, so it cannot be used as the full
    // photo list after the call.
    EXPECT_TRUE(photos.empty());   // the missing second EO file names no photo
    const std::string out = python(d, R"(
import xml.etree.ElementTree as ET
r = ET.parse(D + '/Eo.xml').getroot()
b = r.find('Block')
groups = b.find('Photogroups').findall('Photogroup')
g = groups[0]
ph = g.findall('Photo')
print(r.tag, b.find('Name').text, len(groups), len(list(groups[1])), g.find('Name').text, g.find('SensorSize').text,
      g.find('PrincipalPoint/x').text, g.find('Distortion/K1').text, len(ph), ph[0].find('Id').text, ph[1].find('Id').text,
      ph[0].find('ImagePath').text, ph[1].find('Pose/Center/x').text, ph[1].find('Pose/Rotation/Kappa').text,
      ph[0].find('Pose/Rotation/Omega').text, b.find('Description').text.startswith('Result of aerotriangulation'))
)");
    // Sensor size is 4000 * 4.5 / 1000 = 18, and the principal point is 4000 / 2 + 0.09 / 0.0045 =
    // 2020 pixels. Two groups exist, the second without content. I3 has no orientation and I4
    // another camera, so two photos remain.
    EXPECT_EQ(out, "BlocksExchange Block_1 - AT 2 0 cam 18.0000000000000 2020.0000000000000 0.000000 2 1 2 "
                   "D:\\影像\\a.tif 110.000000 1.000000 0.100000 True");   // kappa kept from the dropped I9 row
}

TEST(HandOver, SurfaceModelInputsAndProjectFile)
{
    const std::string P = freshDir("dsm");
    for (const char* f : {"/Adjustment", "/Detail", "/Detail/InStrip1"})
        compat::CreateFolder((P + f).c_str());
    // The image names in the list differ from the file names in the paths. The measurement files
    // below are named after the paths.
    write(P + "/p.lst", "S 1\nI 3\nh\nI1 1 a.tif D:\\img\\IMG_0001.JPG cam\nI2 1 b.tif /img/IMG_0002.tif cam\n"
                        "I3 1 c.tif /img/IMG_0003.tif cam\n");
    write(P + "/p.cmr", "begin_camera_parameters\nid cam\nt t\nf 35\np 0 0\na 0 0\nw 4000\nh 3000\nx 4.5\ny 4.5\n"
                        "end_camera_parameters\n");
    // The third column is not a coordinate: I3 ends up with z 9, the last of 7 8 9.
    write(P + "/Adjustment/eo_opkjd.eo", "u\nt\n1\tI1\tx\t1\t2\t3\t0.1\t0.2\t0.3\n1\tI2\tx\t4\t5\t6\t0\t0\t0\n"
                                         "1\tI3\tx\t7\t8\t9\t0\t0\t0\n");
    write(P + "/Adjustment/jmd.txt", "P17 512.25 334.5 48.75\nP18 1 2 3 0\nP99 1 1 1\n");
    write(P + "/Detail/InStrip1/IMG_0001.scp", "P17 102.5 768.25 1 0\nP18 1 1 1 0\n");
    write(P + "/Detail/InStrip1/IMG_0002.scp", "P17 98 770.125 1 0\nP99 5 5 1 0\n");
    write(P + "/Detail/InStrip1/IMG_0003.scp", "P17 90 771 1 0\n");
    write(P + "/dsm.proj", "name x\neopath old\n\nEOPATH keep\nptpath old\nlast y\n");
    CBasicOperation op;
    op.Fun_TransDSM(P.c_str(), (P + "/p.lst").c_str(), (P + "/dsm.proj").c_str(), (P + "/p.cmr").c_str());
    // P17 is measured in three photos, so its line has the position, the count 3, then photo
    // number, x and y for each, and the name last. P18 and P99 have one photo each and are left
    // out.
    EXPECT_EQ(readFile(P + "/DSM/InintPt.txt"),
              "512.250000\t334.500000\t48.750000\t3\t1\t102.500000\t768.250000\t2\t98.000000\t770.125000\t3\t90.000000\t"
              "771.000000\tP17\n");
    // The old eopath and ptpath lines and the blank line go, and new ones are added at the end.
    // The comparison is case-sensitive, so EOPATH stays.
    EXPECT_EQ(readFile(P + "/dsm.proj"), "name x\nEOPATH keep\nlast y\neopath\t" + P + "/DSM/Eo.xml\nptpath\t" + P +
                                             "/DSM/InintPt.txt\n");
    EXPECT_EQ(python(P, "import xml.etree.ElementTree as ET\n"
                        "ph = ET.parse(D + '/DSM/Eo.xml').getroot().findall('.//Photo')\n"
                        "print(len(ph), ph[2].find('Pose/Center/z').text)"),
              "3 9.000000");

    std::vector<JmdPoint> pts(3);
    pts[0].name = "A";
    pts[1].name = "B";
    pts[2].name = "C";
    JmdPoint key;
    key.name = "C";
    // The upper bound is the last index itself, which is why the empty vector is searched from 0
    // to -1.
    EXPECT_EQ(Fun_SearchJmdPoint(pts, key, 0, 2), 2);
    key.name = "D";
    EXPECT_EQ(Fun_SearchJmdPoint(pts, key, 0, 2), -1);
    EXPECT_EQ(Fun_SearchJmdPoint({}, key, 0, -1), -1);

    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    std::vector<CString> lines = {"x"};
    const bool read = op.ReadProjLines((P + "/none.proj").c_str(), lines);
    EXPECT_EQ(console.text().toStdString(),
              "proj文件打开失败，请查看是否存在或者有无打开权限！\n文件路径为：" + P + "/none.proj\n");
    EXPECT_FALSE(read);
    // On failure the caller's lines are left as they were.
    EXPECT_EQ(lines.size(), 1u);
}
