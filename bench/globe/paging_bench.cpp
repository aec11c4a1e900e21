// Tiles per second from MBTiles: the earth layer's tile source beside
// gdal_translate reading the same tiles through GDAL's MBTiles driver.
#include <earth/TileSource.h>

#include <osg/Image>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Makes an MBTiles store from the world picture, decodes every tile of its deepest level through
// the earth layer's tile source, then has gdal_translate convert the same store to a GeoTIFF, and
// prints both as tiles per second. The store must be written before the source opens it, and the
// level and tile counts come from the opened source rather than from the command line.
int run(const std::string& command)
{
    return std::system(command.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const int zoom = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string dir = "/tmp/globe_paging_bench";
    const std::string src = std::string(SOURCE_DIR) + "/platform/earth/tests/fixtures/make_fixtures.py";
    run("rm -rf " + dir + " && /usr/bin/python3 " + src + " " + dir + " >/dev/null 2>&1");
    // a store whose deepest level has 4^zoom tiles
    const int size = 256 << zoom;
    const std::string store = dir + "/bench.mbtiles";
    // With the default zoom of 5 the picture is 8192 pixels a side, or 32 x 32 = 1024 tiles. UPPER
    // picks the finer zoom level when the resolution falls between two.
    run("gdal_translate -q -of MBTILES -co TILE_FORMAT=PNG -co ZOOM_LEVEL_STRATEGY=UPPER -projwin -180 85 180 -85 -outsize " +
        std::to_string(size) + " " + std::to_string(size) + " " + dir + "/world_rgb.tif " + store + " 2>/dev/null");

    earth::TileSourceOptions o;
    o.setDriver("mbtiles");
    o.url(store);
    osg::ref_ptr<earth::TileSource> source = earth::TileSource::create(o);
    if (!source || source->open().isError()) {
        std::printf("cannot open %s\n", store.c_str());
        return 1;
    }
    const unsigned level = source->getMaxLevel();
    unsigned w, h;
    source->getProfile()->getNumTiles(level, w, h);
    auto start = std::chrono::steady_clock::now();
    unsigned read = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            osg::ref_ptr<osg::Image> image = source->createImage(earth::TileKey(level, x, y, source->getProfile()));
            // Only tiles that gave an image count towards our rate, while the GDAL rate below uses
            // the full w * h.
            if (image.valid())
                ++read;
        }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    start = std::chrono::steady_clock::now();
    // This time covers the whole process: start-up, decoding, and writing the GeoTIFF.
    run("gdal_translate -q -of GTiff " + store + " " + dir + "/all.tif 2>/dev/null");
    const double gdal = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("tile paging from MBTiles, level %u (%u tiles of 256 x 256)\n", level, w * h);
    std::printf("  earth layer tile source: %8.1f tiles/s (%u decoded)\n", read / ours, read);
    std::printf("  gdal_translate:          %8.1f tiles/s\n", (w * h) / gdal);
    return 0;
}
