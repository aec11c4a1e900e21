// A host bound to Tilestitch at run time drops drone tiles one at a time into
// the folder that fnTilestitch watches; the markers of the orthophoto the
// tiles were cut from land where cs2cs puts them, read back through the
// mosaic's world file by GDAL.
#include "hostbinding.h"

#include "capturedoutput.h"
#include "consoleboxes.h"
#include "compat/winmsg.h"

#include "photoscene.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

using namespace photoscene;

namespace {

const char* const kScene = R"(
sys.path.insert(0, AERIAL)
import aerialscene as a
from osgeo import gdal
zone, south, west, north, seed, outlier = ZONE, SOUTH, WEST, NORTH, SEED, OUTLIER
gsd, s = 0.05, 0.05
W, H = 1600, 1200
rng = np.random.default_rng(seed)
mk = [(float(x), float(y)) for x in (330, 640, 950, 1260) for y in (310, 600, 890)]
img = a.ortho(W, H, seed, markers=mk)
truth = [(west + (x + 0.5) * gsd, north - (y + 0.5) * gsd) for (x, y) in mk]
os.makedirs(D + '/stage', exist_ok=True)
centres = [(west + ex, north - ny) for ny in (17.0, 30.0, 43.0) for ex in (20.0, 40.0, 60.0)]
lonlat = a.utm_to_lonlat(centres, zone, south)
names, tags = [], []
for k, ((ec, nc), (lon, lat)) in enumerate(zip(centres, lonlat)):
    yaw = float(rng.uniform(10, 350))
    tile = a.overlay_tile(img, gsd, west, north, ec, nc, yaw, 700, 500, s)
    name = 'DJI_%04d.JPG' % (k + 1)
    p = D + '/stage/' + name
    a.write_jpeg(p, tile)
    tags.append((p, lon, lat, 80.0, yaw, -89.0 + 0.2 * k, 0.3, 4.5))
    names.append(name)
if outlier:
    # the same tile with a GPS fix 0.4 degree off: it must not blow the mosaic up
    lon, lat = lonlat[4]
    p = D + '/stage/DJI_0100.JPG'
    a.write_jpeg(p, a.overlay_tile(img, gsd, west, north, centres[4][0], centres[4][1], 0.0, 700, 500, s))
    tags.append((p, lon + 0.4, lat, 80.0, 15.0, -90.0, 0.0, 4.5))
    names.insert(5, 'DJI_0100.JPG')
a.tag_images(tags)
with open(D + '/truth.txt', 'w') as f:
    for (e, n) in truth:
        f.write('%.4f %.4f\n' % (e, n))
print(' '.join(names))
)";

std::string scene(const std::string& d, int zone, bool south, double west, double north, int seed, bool outlier)
{
    std::string body = kScene;
    auto put = [&body](const std::string& key, const std::string& value) {
        const size_t at = body.find(key);
        body.replace(at, key.size(), value);
    };
    put("AERIAL", "'" AERIALSCENE_DIR "'");
    put("ZONE", std::to_string(zone));
    put("SOUTH", south ? "True" : "False");
    put("WEST", std::to_string(west));
    put("NORTH", std::to_string(north));
    put("SEED", std::to_string(seed));
    put("OUTLIER", outlier ? "True" : "False");
    return python(d, body);
}

// The samples gdallocationinfo reads at UTM points of a mosaic, in one run
// that takes the points on its standard input: per point its `bands`
// values, or none when it lies off the mosaic (gdallocationinfo gives an
// empty line then).
std::vector<std::vector<double>> valuesAt(const std::string& mosaic, const std::vector<std::array<double, 2>>& points,
                                          size_t bands)
{
    std::string input;
    for (const auto& p : points) {
        char line[64];
        std::snprintf(line, sizeof line, "%.4f %.4f\n", p[0], p[1]);
        input += line;
    }
    const std::string pointsFile = writeFile(mosaic + ".points.txt", input);
    const std::string cmd = "gdallocationinfo -valonly -geoloc '" + mosaic + "' < '" + pointsFile + "'";
    std::vector<std::string> lines;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            lines.emplace_back(buf);
        pclose(p);
    }
    std::remove(pointsFile.c_str());
    std::vector<std::vector<double>> out;
    for (size_t at = 0; at < lines.size();) {
        const std::vector<double> first = numbers(lines[at]);
        if (first.empty()) {
            out.emplace_back();
            ++at;
            continue;
        }
        std::string values;
        for (size_t k = 0; k < bands && at < lines.size(); ++k)
            values += lines[at++];
        out.push_back(numbers(values));
    }
    return out;
}

struct Case
{
    const char* name;
    int zone;
    bool south;
    double west, north;
    bool outlier;
};

} // namespace

class OverlayHost : public ::testing::TestWithParam<Case>
{
};

TEST_P(OverlayHost, TilesDroppedOneAtATimeLandOnTheirUtmPositions)
{
    const Case c = GetParam();
    const std::string d = freshDir(std::string("host_") + c.name);
    std::istringstream names(scene(d, c.zone, c.south, c.west, c.north, 11 + c.zone, c.outlier));
    std::vector<std::string> tiles;
    for (std::string n; names >> n;)
        tiles.push_back(n);
    ASSERT_GE(tiles.size(), 9u);
    const std::string watched = d + "/watched";
    ASSERT_EQ(std::system(("mkdir -p '" + watched + "'").c_str()), 0);
    if (c.outlier)
        setenv("TILESTITCH_MAX_MOSAIC_PIXELS", "4000000", 1);
    else
        unsetenv("TILESTITCH_MAX_MOSAIC_PIXELS");

    // The host's window: every overlay status brings the next tile. Once,
    // a processed tile is removed as the next one arrives, so the folder's
    // file count stays the same: the new one must still be seen.
    size_t next = 0;
    int statuses = 0;
    std::vector<int> lengths;
    auto drop = [&] {
        if (next >= tiles.size())
            return;
        if (next == 3)
            std::remove((watched + "/" + tiles[0]).c_str());
        // The outlier arrives together with the next tile (it brings no status).
        const bool outlier = tiles[next] == "DJI_0100.JPG";
        std::rename((d + "/stage/" + tiles[next]).c_str(), (watched + "/" + tiles[next]).c_str());
        ++next;
        if (outlier && next < tiles.size()) {
            std::rename((d + "/stage/" + tiles[next]).c_str(), (watched + "/" + tiles[next]).c_str());
            ++next;
        }
    };
    HWND window = compat::RegisterReceiver([&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == 1024 + 1100 && wParam == 1) {
            ++statuses;
            lengths.push_back(int(reinterpret_cast<const TilestitchStatus*>(lParam)->length));
            drop();
        }
        return 0;
    });
    TilestitchLibrary lib;
    auto fn = lib.bind<decltype(fnTilestitch)>("fnTilestitch");
    ASSERT_NE(fn, nullptr);
    const std::string out = d + "/out/mosaic.tif";
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/out'").c_str()), 0);
    writeFile(out, "an old mosaic");
    suitetest::CapturedOutput console; // a box would be printed here, no window showing it
    drop();
    const bool laid = fn(window, watched.c_str(), out.c_str(), 0.05, 0.1, "drone-dji:FlightYawDegree",
                         "drone-dji:GimbalPitchDegree", "drone-dji:GimbalRollDegree", 5.0, 5.0, 0.02);
    compat::UnregisterReceiver(window);
    EXPECT_EQ(tilestitchtest::boxesOn(console.text()), std::vector<std::string>{});
    EXPECT_TRUE(laid);
    EXPECT_EQ(next, tiles.size());
    EXPECT_EQ(statuses, int(tiles.size()) - (c.outlier ? 1 : 0));
    for (int l : lengths)
        EXPECT_EQ(l, 12);   // "光学航片叠加" in GBK

    const std::string report = python(d, "sys.path.insert(0, '" AERIALSCENE_DIR "')\n"
                                         "import aerialscene as a\n"
                                         "truth = [tuple(map(float, l.split())) for l in open(D + '/truth.txt')]\n"
                                         "off = a.marker_offsets('" + out + "', truth)\n"
                                         "ds = a.gdal.Open('" + out + "')\n"
                                         "print(ds.RasterXSize, ds.RasterYSize)\n"
                                         "for o in off: print('none' if o is None else '%.3f %.3f' % o)\n");
    std::istringstream in(report);
    int width = 0, height = 0;
    in >> width >> height;
    // The union of the tiles at 0.1 m: about 80 m x 60 m, nothing of the outlier.
    EXPECT_GT(width, 500);
    EXPECT_LT(width, 900);
    EXPECT_LT(height, 700);
    int found = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        ASSERT_NE(line, "none") << report;
        double dx = 0, dy = 0;
        std::istringstream(line) >> dx >> dy;
        EXPECT_LE(std::hypot(dx, dy), 1.0) << line;
        ++found;
    }
    EXPECT_EQ(found, 12);
    // gdallocationinfo at every true marker position reads the marker.
    std::istringstream truth(readFile(d + "/truth.txt"));
    std::vector<std::array<double, 2>> markers;
    for (double e, n; truth >> e >> n;)
        markers.push_back({e, n});
    const std::vector<std::vector<double>> samples = valuesAt(out, markers, 3);
    ASSERT_EQ(samples.size(), markers.size());
    for (const std::vector<double>& v : samples) {
        ASSERT_EQ(v.size(), 3u);
        EXPECT_GT(v[0], 180);
        EXPECT_LT(v[1], 90);
        EXPECT_GT(v[2], 180);
    }
}

INSTANTIATE_TEST_SUITE_P(Hemispheres, OverlayHost,
                         ::testing::Values(Case{"north_east", 33, false, 447000.0, 5412060.0, false},
                                           Case{"south_west", 23, true, 680000.0, 7460060.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The multi-band overlay: 4-band 16-bit stacks with their pose in items; a
// stack whose heading is neither along nor against the line is left out,
// one turned by 180 degrees is taken.
TEST(MultiBandOverlay, StacksAlongTheFlightLine)
{
    const std::string d = freshDir("multiband_overlay");
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/in'").c_str()), 0);
    python(d, "sys.path.insert(0, '" AERIALSCENE_DIR "')\nimport aerialscene as a\nfrom osgeo import gdal\n"
              "img = a.ortho(1600, 600, 8, markers=[(300.0, 300.0)], marker_px=9)\n"
              "west, north = 447000.0, 5412030.0\n"
              "c = [(west + 15, north - 15), (west + 35, north - 15), (west + 70, north - 15), (west + 55, north - 15)]\n"
              "yaws = [10.0, 15.0, 100.0, 195.0]\n"
              "for k, ((e, n), (lon, lat), yaw) in enumerate(zip(c, a.utm_to_lonlat(c, 33), yaws)):\n"
              "    t = a.overlay_tile(img, 0.05, west, north, e, n, yaw, 500, 400, 0.05).astype(np.uint16) * 256\n"
              "    p = D + '/in/S_%d.tif' % k\n"
              "    ds = gdal.GetDriverByName('GTiff').Create(p, 500, 400, 4, gdal.GDT_UInt16)\n"
              "    for b in range(4): ds.GetRasterBand(b + 1).WriteArray(t[..., min(b, 2)])\n"
              "    md = a.exif_items(lon, lat, 60.0, 5.0)\n"
              "    md.update({'Yaw': str(yaw), 'Pitch': '1.0', 'Roll': '-0.5'})\n"
              "    ds.SetMetadata(md)\n    ds = None\n");
    TilestitchLibrary lib;
    auto fn = lib.bind<decltype(fnMuliBandTilestitch)>("fnMuliBandTilestitch");
    ASSERT_NE(fn, nullptr);
    const std::string out = d + "/bands.tif";
    suitetest::CapturedOutput console; // a box would be printed here, no window showing it
    const bool laid = fn((d + "/in").c_str(), out.c_str(), 0.05, 0.1, 5.0, 5.0, 20.0, 0.01);
    EXPECT_EQ(tilestitchtest::boxesOn(console.text()), std::vector<std::string>{});
    EXPECT_TRUE(laid);
    const std::string report = python(d, "from osgeo import gdal\nds = gdal.Open('" + out + "')\n"
                                         "gt = ds.GetGeoTransform()\n"
                                         "print(ds.RasterCount, ds.GetRasterBand(1).DataType, gt[0] + ds.RasterXSize * gt[1] - 447000.0)\n");
    const std::vector<double> v = numbers(report);
    ASSERT_EQ(v.size(), 3u) << report;
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], 2);   // UInt16
    EXPECT_LT(v[2], 70.0); // the 100-degree stack at 70 m (reaching 84 m) is not in
    EXPECT_GT(v[2], 60.0); // the 195-degree one at 55 m is
    const std::vector<std::vector<double>> samples = valuesAt(out, {{447000.0 + 15.025, 5412030.0 - 15.025}}, 4);
    ASSERT_EQ(samples.size(), 1u);
    const std::vector<double>& px = samples[0];
    ASSERT_EQ(px.size(), 4u);
    EXPECT_GT(px[0], 180 * 256);
    EXPECT_LT(px[1], 90 * 256);
}
