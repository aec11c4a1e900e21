// The unordered road's files and stages that need no real images: .GPU
// features, the size pass, pair choice, filters and pair files, tracks,
// .scp and .tps output, status lines.
#include "fastpair/BasicOperation.h"
#include "fastpair/ImageRead.h"
#include "fastpair/OrderMatch.h"
#include "fastpair/PairMatch.h"
#include "fastpair/Tracks.h"

#include "compat/files.h"
#include "compat/testhost.h"

#include "capturedoutput.h"
#include "programrun.h"
#include "pyrun.h"

#include <gdal_priv.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

using namespace phototest;

namespace {

// A GeoTIFF of the given size and band count, filled with a gradient (or
// left empty and sparse for large sizes).
void makeTiff(const std::string& path, int w, int h, int bands, bool fill = false)
{
    // Drivers must be registered before one can be looked up by name, and registering them again
    // does no harm.
    GDALAllRegister();
    GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("GTiff");
    // Blocks that are never written are left out of the file, so an image of 6000 x 4000 pixels
    // costs almost no disk space.
    char** opts = CSLSetNameValue(nullptr, "SPARSE_OK", "TRUE");
    GDALDataset* ds = drv->Create(path.c_str(), w, h, bands, GDT_Byte, opts);
    // The option list belongs to the caller, and Create no longer needs it once it has returned.
    CSLDestroy(opts);
    ASSERT_NE(ds, nullptr);
    if (fill) {
        std::vector<unsigned char> px(size_t(w) * size_t(h));
        for (int b = 1; b <= bands; ++b) {
            // The gradient alone would give few features. The term with x / 5 and y / 7 adds steps
            // of 60 grey levels between small tiles, and the mask wraps the sum into a byte.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    px[size_t(y * w + x)] = uint8_t((x * 7 + y * 13 + ((x / 5 + y / 7) % 3) * 60 + b * 30) & 0xFF);
            ASSERT_EQ(ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, w, h, px.data(), w, h, GDT_Byte, 0, 0), CE_None);
        }
    }
    // Closing flushes the pixels and the header to disk, so it has to happen before the file is
    // opened again.
    GDALClose(ds);
}

// Builds a list entry with a path and a position only; width, height and the other fields keep the
// values of a new ListFormat.
ListFormat row(const std::string& path, double X = 0, double Y = 0)
{
    ListFormat r;
    r.imagePath = path.c_str();
    r.X = X;
    r.Y = Y;
    return r;
}

DoubCpoint pair(double x1, double y1, double x2, double y2, int k1 = 0, int k2 = 0)
{
    DoubCpoint d;
    d.x1 = x1;
    d.y1 = y1;
    d.x2 = x2;
    d.y2 = y2;
    d.key1 = k1;
    d.key2 = k2;
    return d;
}

// n matches on a grid 30 px apart that follow one homography exactly.
std::vector<DoubCpoint> gridMatches(int n)
{
    std::vector<DoubCpoint> out;
    for (int k = 0; k < n; ++k) {
        const double x = 20 + 30 * (k % 7), y = 20 + 30 * (k / 7);
        // The denominator makes the mapping a true homography rather than an affine one. For k =
        // 0, x = y = 20 gives 1.001, so the second point is (60 / 1.001, 24 / 1.001). The first
        // key is k, which lets tests check the order.
        const double w = 1 + 1e-4 * x - 5e-5 * y;
        out.push_back(pair(x, y, (0.9 * x + 0.1 * y + 40) / w, (-0.1 * x + 0.95 * y + 7) / w, k, k + 1));
    }
    return out;
}

} // namespace

TEST(GpuFile, LayoutAndRoundTrip)
{
    const std::string d = freshDir("gpufile");
    // Two descriptors of 128 values each; the second begins at index 128.
    std::vector<float> desc(256, 0.0f);
    desc[0] = 0.25f;     // 128
    desc[1] = 0.5f;      // 256: its low 8 bits are 0
    desc[2] = 0.0009f;   // floor(0.5 + 0.4608) = 0
    desc[128] = 0.1f;    // floor(51.7) = 51
    // Values that round up: truncation would give 153, 0 and 255.
    desc[3] = 0.3f;      // floor(0.5 + 153.6) = 154
    desc[4] = 0.0012f;   // floor(0.5 + 0.6144) = 1
    desc[5] = 0.4995f;   // floor(0.5 + 255.744) = 256, low 8 bits 0
    desc[129] = 0.2f;    // floor(0.5 + 102.4) = 102, as truncation
    // Two positions are given for two descriptors, so each feature has an x and a y and nothing
    // else.
    ASSERT_TRUE(Write_GpuFeatures((d + "/a.GPU").c_str(), {1.5f, 2.25f, 300.0f, 4.0f}, desc));
    const std::string bytes = readFile(d + "/a.GPU");
    // After the 8 byte header each feature takes 136 bytes: two floats for the position and 128
    // descriptor bytes.
    ASSERT_EQ(bytes.size(), 8u + 136u * 2);
    int32_t header[2];
    std::memcpy(header, bytes.data(), 8);
    EXPECT_EQ(header[0], 128);
    EXPECT_EQ(header[1], 2);
    // The first descriptor begins at byte 16, behind 8 bytes of header and 8 of position. The
    // second begins at 8 + 136 + 8 = 152.
    EXPECT_EQ(uint8_t(bytes[16]), 128);
    EXPECT_EQ(uint8_t(bytes[17]), 0);
    EXPECT_EQ(uint8_t(bytes[18]), 0);
    EXPECT_EQ(uint8_t(bytes[8 + 136 + 8]), 51);
    EXPECT_EQ(uint8_t(bytes[19]), 154);
    EXPECT_EQ(uint8_t(bytes[20]), 1);
    EXPECT_EQ(uint8_t(bytes[21]), 0);
    EXPECT_EQ(uint8_t(bytes[8 + 136 + 9]), 102);
    float x;
    std::memcpy(&x, bytes.data() + 8 + 136, 4);
    EXPECT_EQ(x, 300.0f);

    ImageFeatures f;
    // The last argument chooses whether keys and descriptors are loaded; with 0 only the count is
    // read.
    Fun_ReadGpuFeatures((d + "/a.GPU").c_str(), f, 1);
    ASSERT_EQ(f.count, 2);
    EXPECT_EQ(f.keys[1].x, 300.0f);
    EXPECT_EQ(f.keys[0].y, 2.25f);
    EXPECT_EQ(f.keys[1].index, 1.0f);
    EXPECT_EQ(f.descriptors[0], 0.25f);
    // The byte keeps only steps of 1/512, so 0.1 comes back as 51 / 512, about 0.0996.
    EXPECT_NEAR(f.descriptors[128], 51.0f / 512, 1e-9);

    // The same object is used again on purpose: a read of the count alone must also clear the keys
    // of the read before.
    Fun_ReadGpuFeatures((d + "/a.GPU").c_str(), f, 0);
    EXPECT_EQ(f.count, 2);
    EXPECT_TRUE(f.keys.empty());
}

TEST(GpuFile, DamagedFilesGiveNoFeatures)
{
    const std::string d = freshDir("gpubad");
    ASSERT_TRUE(Write_GpuFeatures((d + "/a.GPU").c_str(), {1, 2, 3, 4}, std::vector<float>(256, 0.1f)));
    const std::string whole = readFile(d + "/a.GPU");
    std::string wrongLength = whole;
    // The first header byte is the low byte of the descriptor length, so this turns 128 into 64
    // while the file size stays right.
    wrongLength[0] = 64;
    // The cases are one byte missing at the end, a header cut after 6 bytes, a wrong descriptor
    // length and an empty file. Each must give no features at all, not the part that could be
    // read.
    const std::string cases[] = {whole.substr(0, whole.size() - 1), whole.substr(0, 6), wrongLength, ""};
    for (const std::string& c : cases) {
        write(d + "/b.GPU", c);
        ImageFeatures f;
        Fun_ReadGpuFeatures((d + "/b.GPU").c_str(), f, 1);
        EXPECT_EQ(f.count, 0) << c.size();
        EXPECT_TRUE(f.keys.empty());
    }
    ImageFeatures f;
    Fun_ReadGpuFeatures((d + "/none.GPU").c_str(), f, 1);
    EXPECT_EQ(f.count, 0);
}

TEST(ImageSizes, MissingImagesDroppedAndFactorFromTheLastLargeImage)
{
    const std::string d = freshDir("sizes");
    // Alone, a width of 3000 leaves the factor at 1, 6000 gives 2 and 9100 gives 3.
    makeTiff(d + "/small.tif", 3000, 2000, 1);
    makeTiff(d + "/wide.tif", 9100, 10, 1);
    makeTiff(d + "/big.tif", 6000, 4000, 1);
    struct Case
    {
        // The order of names matters: wide before big ends with 2, big before wide with 3. A small
        // image at the end does not set the factor back to 1.
        std::vector<std::string> names;
        int factor;
        std::vector<std::string> kept;
    } cases[] = {
        {{"small"}, 1, {"small"}},
        {{"big"}, 2, {"big"}},
        {{"wide", "big", "small"}, 2, {"wide", "big", "small"}},
        {{"big", "wide"}, 3, {"big", "wide"}},
        {{"small", "big", "gone", "wide"}, 3, {"small", "big", "wide"}},
    };
    for (const Case& c : cases) {
        std::vector<ListFormat> list;
        for (const auto& n : c.names)
            list.push_back(row(d + "/" + n + ".tif"));
        // The factor has to start at 1, since a list of small images leaves it as it is.
        int factor = 1;
        ASSERT_TRUE(Fun_ReadImageSizes(list, factor));
        EXPECT_EQ(factor, c.factor) << c.names.size();
        // A missing image is taken out of the list itself, so the positions of the images behind
        // it move up by one.
        ASSERT_EQ(list.size(), c.kept.size());
        for (size_t k = 0; k < list.size(); ++k)
            EXPECT_EQ(list[k].imagePath, (d + "/" + c.kept[k] + ".tif").c_str());
    }
    std::vector<ListFormat> list{row(d + "/small.tif")};
    int factor = 1;
    Fun_ReadImageSizes(list, factor);
    EXPECT_EQ(list[0].width, 3000);
    EXPECT_EQ(list[0].height, 2000);

    // When no image is left the call fails and says so; a list that merely lost some images still
    // succeeds.
    list = {row(d + "/gone.tif")};
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    const bool read = Fun_ReadImageSizes(list, factor);
    EXPECT_EQ(console.text().toStdString(), "影像路径不正确，未找到原始影像，未做金字塔影像\n");
    EXPECT_FALSE(read);
}

TEST(Extraction, FilesPerImageReducedByTheFactor)
{
    const std::string d = freshDir("extract");
    // The width of 6001 asks for a reduction by 2, and that factor then applies to the whole list.
    makeTiff(d + "/wide.tif", 6001, 64, 3, true);
    makeTiff(d + "/two.tif", 64, 64, 2, true);
    makeTiff(d + "/old.tif", 64, 64, 1, true);
    write(d + "/Features/old.tif.GPU", "kept as it is");
    compat::CreateFolder((d + "/Features").c_str());
    // This text is not a valid feature file, so finding it unchanged later proves that an existing
    // file is neither rebuilt nor replaced.
    write(d + "/Features/old.tif.GPU", "kept as it is");

    compat::RecordingWindow host;
    CWnd list(host.hwnd());
    ProcessInput input;
    input.hostWnd = &list;
    std::vector<ListFormat> rows{row(d + "/wide.tif"), row(d + "/two.tif"), row(d + "/old.tif")};
    int factor = 1;
    // The size pass must come first, because it fills in width and height and sets the factor the
    // extraction is called with.
    ASSERT_TRUE(Fun_ReadImageSizes(rows, factor));
    ASSERT_EQ(factor, 2);
    Fun_ExtractAllFeatures(input, rows, (d + "/Features/").c_str(), factor);

    ImageFeatures wide, two;
    Fun_ReadGpuFeatures((d + "/Features/wide.tif.GPU").c_str(), wide, 1);
    ASSERT_GT(wide.count, 20);
    float maxX = 0;
    for (const GpuKeypoint& k : wide.keys)
        maxX = std::max(maxX, k.x);
    // Half of 6001 columns is 3000. The lower bound of 1500 shows that features come from the
    // right half too, so the reduced image is covered across its width.
    EXPECT_LT(maxX, 3000.0f) << "positions are those of the reduced image";
    EXPECT_GT(maxX, 1500.0f);
    Fun_ReadGpuFeatures((d + "/Features/two.tif.GPU").c_str(), two, 1);
    // An image with two bands gets a file with a header and no features, so later stages find a
    // file for it.
    EXPECT_EQ(readFile(d + "/Features/two.tif.GPU").size(), 8u);
    EXPECT_EQ(readFile(d + "/Features/old.tif.GPU"), "kept as it is");
    // Each image is reported in list order, including the one whose features were already there.
    EXPECT_EQ(host.lines(), (std::vector<std::string>{d + "/wide.tif特征点提取完成", d + "/two.tif特征点提取完成",
                                                        d + "/old.tif特征点提取完成"}));
}

TEST(Extraction, ExtractorWithoutContextWritesNothing)
{
    const std::string d = freshDir("nocontext");
    const std::vector<unsigned char> pixels(64 * 64, 100);
    LOCAL_SIZE size;
    size.width = size.height = 64;
    // The variable makes the extractor behave as on a machine that cannot give it a graphics
    // context.
    setenv("SIFTGPU_REFUSE_CONTEXT", "1", 1);
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    const bool extracted = Fun_ExtractGpuFeatures(pixels.data(), size, 1, (d + "/a.GPU").c_str());
    // It is removed right after the call, because the environment is shared by the tests that run
    // later in this process.
    unsetenv("SIFTGPU_REFUSE_CONTEXT");
    EXPECT_EQ(console.text().toStdString(), "sift初始化失败！\n");
    EXPECT_FALSE(extracted);
    EXPECT_FALSE(exists(d + "/a.GPU"));
    std::vector<DoubCpoint> m;
    ImageFeatures a;
    // Matching needs a context as well and must report failure rather than an empty success.
    setenv("SIFTGPU_REFUSE_CONTEXT", "1", 1);
    EXPECT_FALSE(Fun_GpuMatchPair(a, a, m));
    unsetenv("SIFTGPU_REFUSE_CONTEXT");
}

TEST(PairChoice, NearestLaterImagesByPosition)
{
    std::vector<ListFormat> five;
    for (int k = 0; k < 5; ++k)
        five.push_back(row("i" + std::to_string(k), 10.0 * k, 0));
    // Only images later in the list are offered, so a pair is never chosen twice, once from each
    // side.
    EXPECT_EQ(Fun_ChooseCandidates(five, 0, true), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Fun_ChooseCandidates(five, 3, true), (std::vector<int>{4}));
    EXPECT_TRUE(Fun_ChooseCandidates(five, 4, true).empty());
    EXPECT_EQ(five[4].listIndex, 4);
    // The distance is that from image 3 (40 - 30), left by the call before. Image 4 has no later
    // image, so its own call changes nothing.
    EXPECT_DOUBLE_EQ(five[4].distance, 10.0);

    // Twenty images: 1..19 at distances that tie in pairs (one on each side).
    std::vector<ListFormat> twenty{row("c", 0, 0)};
    // Odd k lie at 1, 2, 3 and so on to the right, even k at the same distances to the left: k = 3
    // is at 2 and k = 4 at -2.
    for (int k = 1; k < 20; ++k)
        twenty.push_back(row("i", (k % 2 ? 1.0 : -1.0) * ((k + 1) / 2), 0));
    // At most 11 candidates are returned. Images 11 and 12 are both 6 away, and the tie goes to
    // the one that comes first in the list.
    EXPECT_EQ(Fun_ChooseCandidates(twenty, 0, true), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // At 0.5 the last image becomes the nearest, moves to the front and pushes image 11 out.
    twenty[19].X = 0.5;
    EXPECT_EQ(Fun_ChooseCandidates(twenty, 0, true), (std::vector<int>{19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Without positions the list order counts. By distance 19 would come before 18, as it is 8.5
    // away from image 17 and 18 is 18 away.
    EXPECT_EQ(Fun_ChooseCandidates(twenty, 17, false), (std::vector<int>{18, 19}));
}

TEST(PairFilters, CloseMatchesGoTheEarliestStays)
{
    // A match goes only if it is closer than 20 pixels in both images. At exactly 20 in either
    // one, as in the second and fourth cases, it stays.
    struct Case
    {
        double dx1, dx2;
        size_t left;
    } cases[] = {{3, 19, 1}, {3, 20, 2}, {19.9, 19.9, 1}, {20, 3, 2}};
    for (const Case& c : cases) {
        std::vector<DoubCpoint> m{pair(100, 100, 200, 200, 1), pair(100 + c.dx1, 100, 200 + c.dx2, 200, 2)};
        Fun_RemoveCloseMatches(m, 20);
        ASSERT_EQ(m.size(), c.left) << c.dx1 << " " << c.dx2;
        EXPECT_EQ(m[0].key1, 1);
    }
    // Keys 1, 3 and 5 form one cluster and keys 2 and 4 another, mixed in the input. The first of
    // each cluster survives, in input order.
    std::vector<DoubCpoint> group{pair(0, 0, 0, 0, 1), pair(50, 50, 50, 50, 2), pair(5, 5, 5, 5, 3),
                                  pair(55, 50, 50, 55, 4), pair(1, 1, 1, 1, 5)};
    Fun_RemoveCloseMatches(group, 20);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group[0].key1, 1);
    EXPECT_EQ(group[1].key1, 2);
}

TEST(PairFilters, EpipolarAndHomographyKeepTheConsistentMatches)
{
    std::vector<DoubCpoint> m = gridMatches(35);
    // Keys from 100 on mark the outliers, so one that slipped through would show up in the key
    // check below.
    const std::vector<DoubCpoint> outliers{pair(30, 40, 400, 20, 100), pair(200, 150, 10, 300, 101),
                                           pair(120, 60, 333, 3, 102)};
    // The outliers go into the middle, so removing them must close the gap without disturbing the
    // matches on either side.
    m.insert(m.begin() + 10, outliers.begin(), outliers.end());
    Fun_FilterMatchesRansac(m, 8, 1);
    ASSERT_EQ(m.size(), 35u);
    for (size_t k = 0; k < m.size(); ++k)
        EXPECT_EQ(m[k].key1, int(k)) << "order kept";

    // Eight good matches and one outlier make 9, one short of the number from which the filter
    // works.
    std::vector<DoubCpoint> few = gridMatches(8);
    few.push_back(outliers[0]);
    Fun_FilterMatchesRansac(few, 8, 1);
    EXPECT_EQ(few.size(), 9u) << "fewer than 10: not tested, the outlier stays";
}

TEST(PairFiles, WrittenFromTwentyOneMatchesReadBackWhole)
{
    const std::string d = freshDir("pairfiles");
    const CString index = (d + "/a.JPG&&b.JPG.Index").c_str(), match = (d + "/a.JPG&&b.JPG.txt").c_str();
    // One match below the limit: the pair is refused and neither of its two files is created.
    std::vector<DoubCpoint> twenty = gridMatches(20);
    EXPECT_FALSE(Fun_KeepPairMatches(twenty, index, match, 3, 7));
    EXPECT_FALSE(exists(d + "/a.JPG&&b.JPG.Index"));
    EXPECT_FALSE(exists(d + "/a.JPG&&b.JPG.txt"));

    std::vector<DoubCpoint> m = gridMatches(21);
    ASSERT_TRUE(Fun_KeepPairMatches(m, index, match, 3, 7));
    // Both files have a header of 12 bytes. An index entry is two 4 byte feature numbers, a match
    // entry four doubles, which makes 8 and 32 bytes per match.
    EXPECT_EQ(readFile(d + "/a.JPG&&b.JPG.Index").size(), 12u + 8 * 21);
    EXPECT_EQ(readFile(d + "/a.JPG&&b.JPG.txt").size(), 12u + 32 * 21);
    int first = 0, second = 0;
    std::vector<std::pair<int, int>> keys;
    ASSERT_TRUE(Read_IndexFile(index, first, second, keys));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 7);
    // The last entry is checked, since an error in count or size would show there first.
    // gridMatches numbers its pairs (k, k + 1).
    EXPECT_EQ(keys[20], std::make_pair(20, 21));
    std::vector<DoubCpoint> back;
    ASSERT_TRUE(Read_MatchFile(match, first, second, back));
    ASSERT_EQ(back.size(), 21u);
    // The positions are stored as doubles, so they come back without any rounding.
    EXPECT_EQ(back[5].x2, m[5].x2);
    EXPECT_EQ(back[5].y1, m[5].y1);

    const std::string whole = readFile(d + "/a.JPG&&b.JPG.Index");
    // Four bytes are half of the last pair. The reader must refuse the file rather than return the
    // 20 pairs that are whole.
    write(d + "/cut.Index", whole.substr(0, whole.size() - 4));
    EXPECT_FALSE(Read_IndexFile((d + "/cut.Index").c_str(), first, second, keys));
    // Only the part behind the last slash or backslash of each image path enters the name, and the
    // folder may be given with or without its final slash.
    EXPECT_EQ(PairIndexPath("/m/", "D:\\x\\a.JPG", "../b.JPG"), "/m/a.JPG&&b.JPG.Index");
    EXPECT_EQ(PairMatchPath("/m", "a.JPG", "/up/../../b.JPG"), "/m/a.JPG&&b.JPG.txt");
}

namespace {

// A .Index file of images (i, j) with `pairs`.
void indexFile(const std::string& path, int i, int j, const std::vector<std::pair<int, int>>& pairs)
{
    // An index file holds feature numbers only, so the positions can all be 0.
    std::vector<DoubCpoint> m;
    for (const auto& p : pairs)
        m.push_back(pair(0, 0, 0, 0, p.first, p.second));
    ASSERT_TRUE(Write_IndexFile(path.c_str(), m, i, j));
}

// 16 pairs (100 + k, 200 + k) besides the given ones.
std::vector<std::pair<int, int>> filler(std::vector<std::pair<int, int>> extra, int count = 16)
{
    // 16 pairs are just enough for a list to survive pruning, as the tests with 15 show. Numbers
    // from 100 on keep clear of the small ones the tests look for.
    for (int k = 0; k < count; ++k)
        extra.emplace_back(100 + k, 200 + k);
    return extra;
}

// Runs f and returns what it printed to standard output. Captures of this kind cannot be nested,
// so f must not start one itself.
std::string captured(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(Tracks, PruningDropsReusedFeaturesAndThinLists)
{
    const std::string d = freshDir("prune");
    indexFile(d + "/a&&b.Index", 0, 1, filler({{1, 7}, {2, 7}}));   // 18 pairs, one reuses feature 7
    // One pair below the limit, so the whole list of images 0 and 2 is expected to go.
    indexFile(d + "/a&&c.Index", 0, 2, filler({}, 15));
    indexFile(d + "/b&&c.Index", 1, 2, filler({}, 16));
    SifterApp app(3);
    const std::string out = captured([&] { app.LoadIndexFiles(d.c_str()); });
    EXPECT_NE(out.find("[PruneDoubleMatches] Pruned[0,1] = 1 / 18\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[PruneDoubleMatches] Removing[0,2]\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Removing[1,2]"), std::string::npos);
    EXPECT_TRUE(app.matchTable.Contains(0, 1));
    EXPECT_FALSE(app.matchTable.Contains(0, 2));
    // 18 pairs less the one that reuses feature 7. The earlier pair (1, 7) is the one that stays.
    EXPECT_EQ(app.matchTable.GetMatchList(0, 1).size(), 17u);
    EXPECT_EQ(app.matchTable.GetMatchList(0, 1)[0], std::make_pair(1, 7));
}

TEST(Tracks, StaleAndDamagedIndexFilesAreSkippedAndPruningStillRuns)
{
    const std::string d = freshDir("stale");
    indexFile(d + "/a&&b.Index", 0, 1, filler({}, 15));   // thin: pruned
    // The image numbers inside a file decide, not its name. With three images, 7 is out of range,
    // and 1 with 1 would pair an image with itself.
    indexFile(d + "/a&&z.Index", 0, 7, filler({}));       // image 7 of an older, longer list
    indexFile(d + "/b&&b.Index", 1, 1, filler({}));
    write(d + "/b&&c.Index", "\x01\x00\x00\x00");          // cut short
    indexFile(d + "/c&&d.Index", 1, 2, filler({{5, 6}}));
    SifterApp app(3);
    const std::string out = captured([&] { app.LoadIndexFiles(d.c_str()); });
    EXPECT_NE(out.find("Skipping " + d + "/a&&z.Index"), std::string::npos) << out;
    EXPECT_NE(out.find("Skipping " + d + "/b&&b.Index"), std::string::npos) << out;
    EXPECT_NE(out.find("Skipping unreadable " + d + "/b&&c.Index"), std::string::npos) << out;
    // Pruning comes after all files have been read, so a skipped file must not end the loading
    // early.
    EXPECT_NE(out.find("Removing[0,1]"), std::string::npos) << out;
    EXPECT_TRUE(app.matchTable.Contains(1, 2)) << "files after a damaged one are read";
    EXPECT_FALSE(app.matchTable.Contains(0, 1));
}

TEST(Tracks, BreadthFirstTracksHoldOneFeaturePerImage)
{
    const std::string d = freshDir("tracks");
    // 5 of image 0 - 9 of image 1 - 2 of image 2; and 5 of image 0 also
    // reaches 10 of image 1 through image 2 (3 of image 2 - 10 of image 1).
    indexFile(d + "/0&&1.Index", 0, 1, filler({{5, 9}}));
    indexFile(d + "/1&&2.Index", 1, 2, filler({{9, 2}, {10, 3}}));
    indexFile(d + "/0&&2.Index", 0, 2, filler({{6, 3}}));
    indexFile(d + "/3&&4.Index", 3, 4, filler({{500, 1}}));   // feature beyond image 3's count
    SifterApp app(5);
    captured([&] {
        app.LoadIndexFiles(d.c_str());
        // Feature 500 of image 3 is not below its count of 300, so its match must be ignored. The
        // counts therefore have to be set before tracks are built.
        app.SetFeatureCounts(5, {300, 300, 300, 300, 300});
        // The files hold each pair in one direction only. A track that goes from image 2 back to
        // image 1, like the second one below, can be followed only after the reverse matches are
        // added.
        app.MakeMatchesSymmetric();
        app.ComputeTracks(0);
    });
    std::vector<TrackData> withFive;
    for (const TrackData& t : app.tracks) {
        // The filler pairs test this as well: feature 100 of image 0 leads to 200 in images 1 and
        // 2, and 200 of image 2 leads on to 100 of image 1, where the track already has a feature.
        std::set<int> images;
        for (const auto& o : t)
            EXPECT_TRUE(images.insert(o.first).second) << "one feature per image";
        EXPECT_GE(t.size(), 2u);
        for (const auto& o : t) {
            EXPECT_NE(o, std::make_pair(3, 500));
            if (o == std::make_pair(0, 5))
                withFive.push_back(t);
        }
    }
    // Feature 5 of image 0 may belong to one track only.
    ASSERT_EQ(withFive.size(), 1u);
    EXPECT_EQ(withFive[0], (TrackData{{0, 5}, {1, 9}, {2, 2}}));
    // Track numbers follow the first observation: image 0's features in order.
    EXPECT_EQ(app.tracks[0][0], std::make_pair(0, 5));
    EXPECT_EQ(app.tracks[1][0], std::make_pair(0, 6));
    // The order is that of the search: from feature 6 of image 0 to feature 3 of image 2, and from
    // there to feature 10 of image 1, so images need not ascend within a track.
    EXPECT_EQ(app.tracks[1], (TrackData{{0, 6}, {2, 3}, {1, 10}}));
}

TEST(Tracks, ListingsFindIndexFilesWhateverTheirCase)
{
    const std::string d = freshDir("listing");
    write(d + "/a.Index", "");
    write(d + "/b.index", "");
    write(d + "/c.txt", "");
    // A folder with a matching name must not be listed, so the count stays at 2.
    compat::CreateFolder((d + "/sub.Index").c_str());
    // The folder is given once without and once with its final slash, and both must find the same
    // files.
    EXPECT_EQ(ListIndexFilesLower(d.c_str()).size(), 2u);
    EXPECT_EQ(ListIndexFiles((d + "/").c_str()).size(), 2u);
    EXPECT_EQ(ListTxtFiles(d.c_str()), std::vector<CString>{(d + "/c.txt").c_str()});
    suitetest::CapturedOutput console; // the box, as printed where no window shows it
    // An empty path is reported and gives an empty list instead of a listing of some default
    // folder.
    const bool none = ListIndexFiles("").empty();
    EXPECT_EQ(console.text().toStdString(), "传进来的路径为空\n");
    EXPECT_TRUE(none);
}

TEST(PointFiles, ScpLinesInFullResolutionPixels)
{
    const std::string d = freshDir("scp");
    compat::CreateFolder((d + "/MatchIndex").c_str());
    indexFile(d + "/MatchIndex/a&&b.Index", 0, 1, filler({{0, 1}}));
    // The output name is the file name without folder and extension. A backslash path and a folder
    // with a dot in its name are included to try the cutting.
    std::vector<ListFormat> list{row("D:\\photos\\a.JPG"), row("/x/b.tif"), row("/x/c.d/lonely.tif")};
    std::vector<ImageFeatures> f(3);
    // The counts must lie above the largest filler number, 215, or those matches would be dropped.
    f[0].count = f[1].count = f[2].count = 300;
    f[0].keys.resize(300);
    f[1].keys.resize(300);
    // Every key point at its own place (coincident ones would be one track).
    for (int k = 0; k < 300; ++k)
        f[0].keys[size_t(k)] = f[1].keys[size_t(k)] = {float(k), 0.5f, float(k), 0};
    // With a reduction factor of 2 this becomes 2001 and 600.5 in the output; feature 1 of image b
    // becomes 14 and 17.
    f[0].keys[0] = {1000.5f, 300.25f, 0, 0};
    f[1].keys[1] = {7.0f, 8.5f, 1, 0};
    // Only MatchIndex was created above, so the InStrip1 folder has to come from this call.
    captured([&] { Fun_WriteTrackPoints(3, list, f, (d + "/MatchIndex/").c_str(), 2, (d + "/InStrip1/").c_str(), 0); });
    const std::string a = readFile(d + "/InStrip1/a.scp");
    // The fields are track number, x, y, a 0 and the number of images the track is seen in.
    EXPECT_EQ(a.substr(0, a.find('\n') + 1), "0\t2001.000000\t600.500000\t0\t2\n");
    // One line for the pair (0, 1) and 16 for the filler pairs.
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 17);
    const std::string b = readFile(d + "/InStrip1/b.scp");
    EXPECT_EQ(b.substr(0, b.find('\n') + 1), "0\t14.000000\t17.000000\t0\t2\n");
    // An image without any track still gets its file, an empty one, because a missing point file
    // stops the tie-point step.
    EXPECT_TRUE(exists(d + "/InStrip1/lonely.scp"));
    EXPECT_EQ(readFile(d + "/InStrip1/lonely.scp"), "");
}

// One key point found with two orientations: features 5 and 6 of image a
// lie at one place and are matched into b and c. The .scp files hold that
// point once, as one track over all three images. Features 7 and 8 (one
// place in a) are matched to two different places of b: b is left out and
// the point, seen in a alone then, is no tie point.
TEST(PointFiles, OneKeyPointWithSeveralOrientationsIsOneTrack)
{
    const std::string d = freshDir("scpmerge");
    compat::CreateFolder((d + "/MatchIndex").c_str());
    indexFile(d + "/MatchIndex/a&&b.Index", 0, 1, filler({{5, 9}, {7, 20}, {8, 21}}));
    indexFile(d + "/MatchIndex/a&&c.Index", 0, 2, filler({{6, 3}}));
    std::vector<ListFormat> list{row("/x/a.tif"), row("/x/b.tif"), row("/x/c.tif")};
    std::vector<ImageFeatures> f(3);
    // Feature k lies at (k, 2k + 1), so a position names its feature: 9 is at (9, 19) and 3 at (3,
    // 7). Only the two changes below make places coincide.
    for (ImageFeatures& image : f) {
        image.count = 300;
        image.keys.resize(300);
        for (int k = 0; k < 300; ++k)
            image.keys[size_t(k)] = {float(k), float(2 * k + 1), float(k), 0};
    }
    f[0].keys[6] = {5.0f, 11.0f, 6, 0};   // feature 5's place
    f[0].keys[8] = {7.0f, 15.0f, 8, 0};   // feature 7's place
    // The factor is 1, so the files show the key positions unscaled.
    captured([&] { Fun_WriteTrackPoints(3, list, f, (d + "/MatchIndex/").c_str(), 1, (d + "/InStrip1/").c_str(), 0); });
    // Reads one point file as lines of tab separated fields, kept as text so that numbers can be
    // compared exactly as written.
    auto rows = [&](const std::string& name) {
        std::vector<std::vector<std::string>> out;
        std::istringstream text(readFile(d + "/InStrip1/" + name + ".scp"));
        for (std::string line; std::getline(text, line);) {
            std::istringstream fields(line);
            std::vector<std::string> v;
            for (std::string x; std::getline(fields, x, '\t');)
                v.push_back(x);
            out.push_back(v);
        }
        return out;
    };
    const auto a = rows("a"), b = rows("b"), c = rows("c");
    auto at = [](const std::vector<std::vector<std::string>>& r, const std::string& x, const std::string& y) {
        std::vector<std::vector<std::string>> found;
        for (const auto& v : r)
            if (v.size() == 5 && v[1] == x && v[2] == y)
                found.push_back(v);
        return found;
    };
    const auto here = at(a, "5.000000", "11.000000");
    ASSERT_EQ(here.size(), 1u);
    // The 3 counts images, although b and c were matched to different features of a. Without
    // merging there would be two lines here, each with a 2.
    EXPECT_EQ(here[0][4], "3");
    const auto inB = at(b, "9.000000", "19.000000"), inC = at(c, "3.000000", "7.000000");
    ASSERT_EQ(inB.size(), 1u);
    ASSERT_EQ(inC.size(), 1u);
    // The track number ties the lines of the three files together, so it must be the same in each.
    EXPECT_EQ(inB[0][0], here[0][0]);
    EXPECT_EQ(inC[0][0], here[0][0]);
    // Leaving out b reduces this point to a single image, so no file may mention it, neither a nor
    // either place in b.
    EXPECT_TRUE(at(a, "7.000000", "15.000000").empty());
    EXPECT_TRUE(at(b, "20.000000", "41.000000").empty());
    EXPECT_TRUE(at(b, "21.000000", "43.000000").empty());
    // No place of an image is named twice.
    for (const auto* r : {&a, &b, &c})
        for (const auto& v : *r)
            EXPECT_EQ(at(*r, v[1], v[2]).size(), 1u) << v[1] << " " << v[2];
}

namespace {

// The second principal point is set far from the first, so that using the wrong one would change
// each expected coordinate.
const char* kCamera =
    "begin_camera_parameters\ncamera cam1\ntype frame\nfocal 35.5\nprincipal 0.1 -0.05\nprincipal2 9 9\n"
    "width 4000\nheight 3000\npixelx 4.5\npixely 4.5\nend 0\nend_camera_parameters\n";

} // namespace

TEST(TiePointFile, MillimetresAboutThePrincipalPoint)
{
    const std::string d = freshDir("tps");
    write(d + "/p.lst", "S 1\nI 3\nh\n11 1 a.tif /x/a.tif cam1\n12 1 b.tif /x/b.tif cam1\n13 1 c.tif /x/c.tif cam1\n");
    write(d + "/p.cmr", kCamera);
    // The result goes into the Detail folder beside the list file, and that folder has to exist
    // beforehand.
    compat::CreateFolder((d + "/Detail").c_str());
    compat::CreateFolder((d + "/pts").c_str());
    // The first point is the image centre and the second the upper left corner, written without
    // decimals.
    write(d + "/pts/a.scp", "0\t2000.000000\t1500.000000\t0\t2\n1\t0\t0\t0\t2\n");
    write(d + "/pts/b.scp", "");
    write(d + "/pts/c.scp", "0\t2000.5\t1500\t0\t2\n");
    CBasicOperation op;
    ASSERT_TRUE(op.Fun_WriteTpsFile((d + "/p.lst").c_str(), (d + "/pts").c_str(), (d + "/p.cmr").c_str()));
    // The pixel size 4.5 counts as 0.0045 mm. For x = 0: (0 - 2000) * 0.0045 - 0.1 = -9.1. The y
    // axis turns upwards, so y = 0 gives (1500 - 0) * 0.0045 + 0.05 = 6.8. An image without points
    // keeps its head line and the closing -99.
    EXPECT_EQ(readFile(d + "/Detail/p.tps"),
              "11  35.500000  0\n"
              "0\t\t\t\t-0.100000\t\t\t0.050000\t\t\t0\t1\n"
              "1\t\t\t\t-9.100000\t\t\t6.800000\t\t\t0\t1\n"
              "-99\n"
              "12  35.500000  0\n-99\n"
              "13  35.500000  0\n"
              "0\t\t\t\t-0.097750\t\t\t0.050000\t\t\t0\t1\n"
              "-99\n");

    // Width 4001: the integer half is 2000, as for 4000.
    std::string odd = kCamera;
    // The replacement covers exactly the 10 characters of the old entry, so the rest of the camera
    // text stays in place.
    odd.replace(odd.find("width 4000"), 10, "width 4001");
    write(d + "/p.cmr", odd);
    ASSERT_TRUE(op.Fun_WriteTpsFile((d + "/p.lst").c_str(), (d + "/pts").c_str(), (d + "/p.cmr").c_str()));
    EXPECT_NE(readFile(d + "/Detail/p.tps").find("0\t\t\t\t-0.100000\t\t\t0.050000"), std::string::npos);
}

TEST(TiePointFile, RefusedWithoutCameraEndsAtAMissingPointFile)
{
    const std::string d = freshDir("tpsbad");
    write(d + "/p.lst", "S 1\nI 2\nh\n11 1 a.tif /x/a.tif cam1\n12 1 b.tif /x/b.tif cam1\n");
    write(d + "/p.cmr", kCamera);
    compat::CreateFolder((d + "/pts").c_str());
    write(d + "/pts/a.scp", "0\t2000\t1500\t0\t2\n");
    CBasicOperation op;
    EXPECT_FALSE(op.Fun_WriteTpsFile((d + "/p.lst").c_str(), (d + "/pts").c_str(), (d + "/p.cmr").c_str()))
        << "no Detail folder";
    // From here on the folder exists, so the next refusal can only come from the missing point
    // file of image b.
    compat::CreateFolder((d + "/Detail").c_str());
    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    bool written = op.Fun_WriteTpsFile((d + "/p.lst").c_str(), (d + "/pts").c_str(), (d + "/p.cmr").c_str());
    const std::string said = console.text().toStdString();
    EXPECT_FALSE(written);
    // The call fails, yet the file stays behind with the image finished before the stop, closed by
    // its -99.
    EXPECT_EQ(readFile(d + "/Detail/p.tps"), "11  35.500000  0\n0\t\t\t\t-0.100000\t\t\t0.050000\t\t\t0\t1\n-99\n");
    // The image whose point file is missing is named, in one box of one line.
    EXPECT_EQ(programrun::count(said, "\n"), 1) << said;
    EXPECT_NE(said.find("/x/b.tif"), std::string::npos) << said;

    // With the point file in place, the camera name is the one thing left to refuse.
    write(d + "/pts/b.scp", "");
    std::string other = kCamera;
    other.replace(other.find("camera cam1"), 11, "camera cam9");
    write(d + "/p.cmr", other);
    suitetest::CapturedOutput camera;
    written = op.Fun_WriteTpsFile((d + "/p.lst").c_str(), (d + "/pts").c_str(), (d + "/p.cmr").c_str());
    EXPECT_EQ(camera.text().toStdString(), "相机文件中没有影像列表所用的相机，未生成tps文件\n");
    EXPECT_FALSE(written);
    // The earlier content is gone too, so values from the previous run cannot be mistaken for
    // results of this one.
    EXPECT_EQ(readFile(d + "/Detail/p.tps"), "") << "no values of an unknown camera";
}

TEST(HostStatus, LinesAndSelectionOnTheCallersControls)
{
    compat::RecordingWindow listHost, textHost;
    CWnd list(listHost.hwnd()), text(textHost.hwnd());
    ProcessInput input;
    input.hostWnd = &list;
    input.statusWnd = &text;
    // The text goes to the status control and the lines to the list, so the two recorders below
    // must not see each other's output.
    SetStatusText(input, "检测到有POS数据");
    AddStatusLine(input, "正在生成tps");
    // Adding a line leaves the selection alone; only the selecting variant moves it, to the line
    // just added, which is index 1.
    EXPECT_EQ(listHost.currentSelection(), -1);
    AddStatusLineAndSelect(input, "生成Instrip1完成");
    EXPECT_EQ(listHost.lines(), (std::vector<std::string>{"正在生成tps", "生成Instrip1完成"}));
    EXPECT_EQ(listHost.currentSelection(), 1);
    EXPECT_EQ(textHost.texts(), std::vector<std::string>{"检测到有POS数据"});
    // A new ProcessInput has no controls, and the helpers must accept that without a crash.
    ProcessInput none;
    AddStatusLineAndSelect(none, "no controls: nothing happens");
}

TEST(PointRecord, CopiesCarryEveryField)
{
    Point p("P7", 1.5, 2.5, 3, 0.93);
    EXPECT_EQ(p.attribute, 3);
    EXPECT_DOUBLE_EQ(p.score, 0.93);
    EXPECT_TRUE(p.text1.IsEmpty() && p.text11.IsEmpty());
    p.leftX = 4;
    p.rightY = 5;
    p.text9 = "t";
    p.number7 = 6.5;
    p.controlFlag = 1;
    // One field of each group is set to a value no constructor gives it, so a copy that forgets a
    // group would show.
    const Point q = p;
    EXPECT_EQ(q.name, "P7");
    EXPECT_EQ(q.leftX, 4);
    EXPECT_EQ(q.rightY, 5);
    EXPECT_EQ(q.text9, "t");
    EXPECT_EQ(q.number7, 6.5);
    EXPECT_EQ(q.controlFlag, 1);
    // The type of the fifth argument picks the constructor: the integer 4 becomes the degree,
    // while the 0.93 above became the score.
    EXPECT_EQ(Point("Q", 1, 2, 7, 4).degree, 4);
}

TEST(SmallMembers, PixelSizeOfEachDataType)
{
    // The index is GDAL's number for the data type. For the complex types, 8 to 11, the value is
    // the size of one component, not of the pair. Type 0 and the numbers above 11 give 0.
    const unsigned expected[] = {0, 1, 2, 2, 4, 4, 4, 8, 2, 4, 4, 8, 0, 0};
    CImageRead reader;
    CImageReadPyramid pyramid;
    for (int t = 0; t < 14; ++t) {
        EXPECT_EQ(reader.GetPixelSize(GDALDataType(t)), expected[t]) << t;
        EXPECT_EQ(pyramid.GetPixelSizePy(GDALDataType(t)), expected[t]) << t;
    }
    double m[6] = {1, 2, 3, 4, 5, 6}, t[6], p[4];
    CMatchUtil util;
    // The matrix is stored row by row with 2 rows and 3 columns, so the transpose picks 1, 4, then
    // 2, 5, then 3, 6.
    util.MatTranspose(m, t, 2, 3);
    EXPECT_EQ(std::vector<double>(t, t + 6), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    // The product of the matrix and its transpose: 1 + 4 + 9 = 14, 4 + 10 + 18 = 32 and 16 + 25 +
    // 36 = 77. A return value of 0 means success here.
    EXPECT_EQ(util.MatMultiply(m, t, p, 2, 3, 2), 0);
    EXPECT_EQ(std::vector<double>(p, p + 4), (std::vector<double>{14, 32, 32, 77}));
}

TEST(UnorderedDriver, RefusesEmptyOrRootProjectFolders)
{
    compat::RecordingWindow host;
    CWnd list(host.hwnd());
    ProcessInput input;
    input.hostWnd = &list;
    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    // Each of these would put the working folders at the root of the file system, so the driver
    // has to stop before it creates or clears anything.
    for (const char* project : {"", "/", "//", "\\"})
        COrderMatch().Fun_MatchNoOrder(input, "/none.lst", "", project, "", "/none.cmr", false);
    std::string refused;
    for (int k = 0; k < 4; ++k)
        refused += "工程目录为空或为根目录，不能在其中匹配\n";
    EXPECT_EQ(console.text().toStdString(), refused);
    // The refusal comes before the first status line, so the list of the caller stays empty.
    EXPECT_TRUE(host.lines().empty());
    EXPECT_FALSE(compat::IsDirectory("/Features"));
    // Folder parts of an image path, even those that climb upwards, are cut off, so the feature
    // file stays inside the given folder.
    EXPECT_EQ(GpuFilePath("/p/Features/", "../../etc/x.tif"), "/p/Features/x.tif.GPU");
}

TEST(UnorderedDriver, WithoutImagesOnlyTheTiePointStepRunsAndTellsItsFailure)
{
    const std::string d = freshDir("noimages");
    // The list names two images that are never created, so the size pass drops both of them.
    write(d + "/p.lst", "S 1\nI 2\nh\n11 1 a.tif " + d + "/a.tif cam1\n12 1 b.tif " + d + "/b.tif cam1\n");
    write(d + "/p.cmr", kCamera);
    compat::CreateFolder((d + "/Detail").c_str());
    compat::CreateFolder((d + "/prj").c_str());
    compat::RecordingWindow host;
    CWnd list(host.hwnd());
    ProcessInput input;
    input.hostWnd = &list;
    suitetest::CapturedOutput console; // the boxes, as printed where no window shows them
    COrderMatch().Fun_MatchNoOrder(input, (d + "/p.lst").c_str(), (d + "/none.eo").c_str(), (d + "/prj").c_str(), "",
                                   (d + "/p.cmr").c_str(), false);
    const std::string said = console.text().toStdString();
    // The tie-point step then names the first image it has no points of.
    const std::string first = "影像路径不正确，未找到原始影像，未做金字塔影像\n";
    // Exactly two messages are expected, one per line: the missing images, then the missing point
    // file.
    ASSERT_EQ(programrun::count(said, "\n"), 2) << said;
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the text begins with the first message.
    EXPECT_EQ(said.rfind(first, 0), 0u) << said;
    EXPECT_EQ(said.find("影像" + d + "/a.tif没有点文件"), first.size()) << said;
    // No extraction or matching line appears, only the start and the failure of the tie-point
    // step.
    EXPECT_EQ(host.lines(), (std::vector<std::string>{"正在生成tps", "生成tps失败"}));
    EXPECT_TRUE(compat::IsDirectory((d + "/prj/Features").c_str()));
    EXPECT_TRUE(compat::IsDirectory((d + "/prj/MatchIndex").c_str()));
    // The point folder is not made without images. Its absence matters below, where it is created
    // by hand to look like the result of an earlier run.
    EXPECT_FALSE(compat::IsDirectory((d + "/prj/InStrip1").c_str()));

    // Earlier results and the answer Cancel, as a user gives it: only the
    // fastpair program asks (the console stand-in answers its default, Yes),
    // so it is run on the same folders and c typed at its question.
    compat::CreateFolder((d + "/prj/InStrip1").c_str());
    // This file stands for an earlier match; a new matching run would clear or replace it, so its
    // text shows whether Cancel was obeyed.
    write(d + "/prj/MatchIndex/x&&y.Index", "kept");
    const programrun::ProgramRun cancel =
        programrun::runProgram("--list '" + d + "/p.lst' --camera '" + d + "/p.cmr' --no-pos --project '" + d + "/prj' '" + d + "'",
                               "c\\n");
    // The question must be the whole output, as a line after it would mean that some stage had
    // started.
    EXPECT_EQ(cancel.out, "检测到已经有匹配结果，点击是直接生成tps文件，点击否则重新匹配？ [y/n/c] ");
    EXPECT_EQ(cancel.rc, 2) << "nothing ran";
    EXPECT_EQ(readFile(d + "/prj/MatchIndex/x&&y.Index"), "kept");
    EXPECT_TRUE(compat::IsDirectory((d + "/prj/InStrip1").c_str()));
}
