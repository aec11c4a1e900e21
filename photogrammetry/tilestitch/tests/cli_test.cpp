// The tilestitch program run as its own process on a folder that fills
// while it runs: its exit status and the mosaic it leaves.
#include "photoscene.h"

#include <cstdlib>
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
    // The first image is there at the start, the second arrives later.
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
    EXPECT_GT(v[0], 400);   // both images: about 41 m x 29 m at 0.1 m
    EXPECT_LT(v[0], 460);
    EXPECT_LE(v[2], 1.0);
}
