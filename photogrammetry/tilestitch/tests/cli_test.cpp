// The tilestitch program run as its own process on a folder that fills
// while it runs: its exit status and the mosaic it leaves.
#include "photoscene.h"

#include <cstdlib>
#include <sstream>
#include <thread>

using namespace photoscene;

TEST(TilestitchProgram, GrowsAMosaicFromAFolderThatFills)
{
    const std::string d = freshDir("cli");
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/stage' '" + d + "/in'").c_str()), 0);
    python(d, "sys.path.insert(0, '" AERIALSCENE_DIR "')\nimport aerialscene as a\n"
              "img = a.ortho(800, 600, 7, markers=[(400.0, 300.0)], marker_px=11)\n"
              "west, north = 447000.0, 5412030.0\n"
              "c = [(west + 12.0, north - 15.0), (west + 28.0, north - 15.0)]\n"
              "tags = []\n"
              "for k, ((e, n), (lon, lat)) in enumerate(zip(c, a.utm_to_lonlat(c, 33))):\n"
              "    p = D + '/stage/IMG_%d.jpg' % k\n"
              "    a.write_jpeg(p, a.overlay_tile(img, 0.05, west, north, e, n, 30.0 * k + 1, 500, 400, 0.05))\n"
              "    tags.append((p, lon, lat, 60.0, 30.0 * k + 1, -90.0, 0.0, 4.5))\n"
              "a.tag_images(tags)\n"
              "open(D + '/truth.txt', 'w').write('%.3f %.3f' % (west + 20.025, north - 15.025))\n");
    const std::string bin = std::string(std::getenv("SUITE_BINARY_DIR")) + "/bin/tilestitch";
    EXPECT_EQ(std::system((bin + " --help > /dev/null").c_str()), 0);
    EXPECT_EQ(WEXITSTATUS(std::system((bin + " overlay 2> /dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((bin + " overlay a b --bogus 1 2> /dev/null").c_str())), 2);
    // The first image is there at the start, still empty (being written),
    // and is completed in place; the second arrives later, and the pass it
    // starts takes in the first one as well.
    writeFile(d + "/in/IMG_0.jpg", "");
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        std::rename((d + "/stage/IMG_0.jpg").c_str(), (d + "/in/IMG_0.jpg").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        std::rename((d + "/stage/IMG_1.jpg").c_str(), (d + "/in/IMG_1.jpg").c_str());
    });
    const int status = std::system((bin + " overlay '" + d + "/in' '" + d + "/out.tif' --gsd 0.1 --wait 0.3").c_str());
    late.join();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string report = python(d, "sys.path.insert(0, '" AERIALSCENE_DIR "')\nimport aerialscene as a\n"
                                         "t = [tuple(map(float, open(D + '/truth.txt').read().split()))]\n"
                                         "ds = a.gdal.Open(D + '/out.tif')\n"
                                         "o = a.marker_offsets(D + '/out.tif', t)[0]\n"
                                         "print(ds.RasterXSize, ds.RasterYSize, np.hypot(*o) if o else 99)\n");
    const std::vector<double> v = numbers(report);
    ASSERT_EQ(v.size(), 3u) << report;
    EXPECT_GT(v[0], 400) << report;   // both images: about 41 m x 29 m at 0.1 m
    EXPECT_LT(v[0], 460);
    EXPECT_LE(v[2], 1.0);
}

namespace {

struct ProgramRun
{
    int status;
    std::string err;
};

// The program with `args`, its exit status and standard error.
ProgramRun runProgram(const std::string& d, const std::string& args)
{
    const std::string bin = std::string(std::getenv("SUITE_BINARY_DIR")) + "/bin/tilestitch";
    const int status = std::system((bin + " " + args + " > '" + d + "/stdout.txt' 2> '" + d + "/stderr.txt'").c_str());
    return {WEXITSTATUS(status), readFile(d + "/stderr.txt")};
}

} // namespace

// A run that takes in nothing, or less than the folder holds, says why on
// standard error and ends with status 1 (2 for wrong usage); images after
// an unreadable file still come in.
TEST(TilestitchProgram, RunsThatLeaveImagesOutSaySoAndFail)
{
    const std::string d = freshDir("cli_fail");
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/good' '" + d + "/broken' '" + d + "/nogps' '" + d + "/elements'")
                              .c_str()),
              0);
    python(d, "sys.path.insert(0, '" AERIALSCENE_DIR "')\nimport aerialscene as a\n"
              "img = a.ortho(800, 600, 7)\n"
              "west, north = 447000.0, 5412030.0\n"
              "c = [(west + 12.0, north - 15.0), (west + 28.0, north - 15.0)]\n"
              "tags, elements = [], []\n"
              "for k, ((e, n), (lon, lat)) in enumerate(zip(c, a.utm_to_lonlat(c, 33))):\n"
              "    tile = a.overlay_tile(img, 0.05, west, north, e, n, 1.0, 500, 400, 0.05)\n"
              "    for f in ('good', 'broken'):\n"
              "        p = D + '/%s/IMG_%d.jpg' % (f, k)\n"
              "        a.write_jpeg(p, tile)\n"
              "        tags.append((p, lon, lat, 60.0, 1.0, -90.0, 0.0, 4.5))\n"
              "    a.write_jpeg(D + '/nogps/IMG_%d.jpg' % k, tile)\n"
              "    a.write_jpeg(D + '/elements/IMG_%d.jpg' % k, tile)\n"
              "    elements.append((D + '/elements/IMG_%d.jpg' % k, lon, lat, 60.0, 1.0, -90.0, 0.0, 4.5))\n"
              "a.tag_images(tags)\n"
              "a.tag_images(elements, xmp_elements=True)\n"
              "open(D + '/broken/IMG_05.jpg', 'wb').write(b'not an image at all')\n");
    const std::string opts = " --gsd 0.1 --wait 0.05";
    struct Case
    {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"overlay '" + d + "/good' '" + d + "/out/good.tif'" + opts, 1, "output folder " + d + "/out does not exist"},
        {"overlay '" + d + "/none' '" + d + "/none.tif'" + opts, 1, "input folder " + d + "/none does not exist"},
        {"bands '" + d + "/good' '" + d + "/nostacks'" + opts, 1, "output folder " + d + "/nostacks does not exist"},
        {"overlay '" + d + "/good' '" + d + "/abc.tif' --gsd abc --wait 0.05", 2, "--gsd takes a positive number"},
        {"overlay '" + d + "/good' '" + d + "/zero.tif' --gsd 0 --wait 0.05", 2, "--gsd takes a positive number"},
        {"match '" + d + "/good' '" + d + "/wait.tif' --pixel-size 0.0048 --wait 0.05s", 2, "--wait takes"},
        {"overlay '" + d + "/nogps' '" + d + "/nogps.tif'" + opts, 1, "无正确的外方位元素"},
        {"overlay '" + d + "/broken' '" + d + "/broken.tif'" + opts, 1, d + "/broken/IMG_05.jpg cannot be read"},
        {"overlay '" + d + "/good' '" + d + "/good.tif'" + opts, 0, ""},
        {"overlay '" + d + "/elements' '" + d + "/elements.tif'" + opts, 0, ""},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runProgram(d, c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        if (c.says.empty())
            EXPECT_EQ(r.err, "") << c.args;
        else
            EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    // The images sorted after the unreadable one are in the mosaic: it spans
    // both tiles (about 41 m at 0.1 m), as the folder without it does.
    const std::string report = python(d, "from osgeo import gdal\n"
                                         "print(gdal.Open(D + '/broken.tif').RasterXSize, "
                                         "gdal.Open(D + '/good.tif').RasterXSize, "
                                         "gdal.Open(D + '/elements.tif').RasterXSize)\n");
    const std::vector<double> v = numbers(report);
    ASSERT_EQ(v.size(), 3u) << report;
    EXPECT_GT(v[1], 400) << report;
    EXPECT_EQ(v[0], v[1]) << report;
    // The attitude written as XMP elements reads as the attributes do.
    EXPECT_EQ(v[2], v[1]) << report;
}

// Standard output carries no raw matrices and no solver endings: the match
// road over three tilted frames, with the band code's filters on the way.
TEST(TilestitchProgram, StandardOutputCarriesNoRawNumbers)
{
    const std::string d = freshDir("cli_stdout");
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/frames'").c_str()), 0);
    python(d, "sys.path.insert(0, '" AERIALSCENE_DIR "')\nimport aerialscene as a\n"
              "a.strip_scene(D + '/frames', frames=3)\n");
    const ProgramRun r = runProgram(d, "match '" + d + "/frames' '" + d + "/strip.tif' --pixel-size 0.0048 --gsd 0.1 --wait 0.05");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string out = readFile(d + "/stdout.txt");
    // A raw matrix row: nothing but numbers.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        int numbersOnly = 0;
        for (std::string w; words >> w;) {
            char* end = nullptr;
            std::strtod(w.c_str(), &end);
            numbersOnly = *end == '\0' && numbersOnly >= 0 ? numbersOnly + 1 : -1;
        }
        EXPECT_LE(numbersOnly, 0) << "a raw matrix row: " << line;
        EXPECT_EQ(line.find("matrix"), std::string::npos) << line;
    }
    EXPECT_EQ(out.find("function calls"), std::string::npos) << out;
}
