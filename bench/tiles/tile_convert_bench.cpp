// MBTiles to TMS: the earth layer's conversion (tile sources, an image
// layer and the multithreaded tile visitor, as the tile tool runs it)
// beside gdal2tiles.py cutting the same store into a TMS folder.
//
//   tile_convert_bench [threads] [work folder]       both, timed, with a summary
//   tile_convert_bench --convert IN.mbtiles OUT.xml [threads]
//                                                    ours only (for whole-process timing)
#include <earth/Layer.h>
#include <earth/TileHandlers.h>
#include <earth/TileSource.h>
#include <earth/TileVisitor.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace earth;

// Returns the number of tiles stored, or -1 with a message.
long long convert(const std::string& in, const std::string& out, unsigned threads)
{
    Config inConf;
    inConf.set("driver", "mbtiles");
    inConf.set("url", in);
    osg::ref_ptr<TileSource> input = TileSourceFactory::create(TileSourceOptions(ConfigOptions(inConf)));
    // The null test comes first, so open is called only on a source that was created.
    if (!input || input->open(TileSource::MODE_READ).isError()) {
        std::fprintf(stderr, "cannot open %s\n", in.c_str());
        return -1;
    }
    const Profile* profile = input->getProfile();
    Config outConf;
    outConf.set("driver", "tms");
    outConf.set("format", "png");
    outConf.set("url", out);
    // The output takes over the input's tiling profile, so a tile key means the same place in both
    // stores and tiles need no reprojection. It has to be in the config before the source is
    // created from it.
    outConf.add(profile->toProfileOptions().getConfig());
    osg::ref_ptr<TileSource> output = TileSourceFactory::create(TileSourceOptions(ConfigOptions(outConf)));
    // Each extent is declared on the output from level 0 up to its own deepest level, before the
    // output is opened for writing. An extent holding levels 5 to 12 is declared as 0 to 12, while
    // the visitor below still starts at 5.
    for (const DataExtent& e : input->getDataExtents())
        output->getDataExtents().push_back(DataExtent(e, 0, e.maxLevel().value()));
    if (output->open(TileSource::MODE_WRITE | TileSource::MODE_CREATE).isError()) {
        std::fprintf(stderr, "cannot create %s: %s\n", out.c_str(), output->getStatus().message().c_str());
        return -1;
    }
    // The layer is built on the input source opened above, so its tiles come from that same
    // object.
    osg::ref_ptr<ImageLayer> layer = new ImageLayer(ImageLayerOptions(), input.get());
    if (layer->open().isError())
        return -1;
    // The visitor walks the tile keys and hands each to the handler, which reads the image from
    // the layer and writes it to the output.
    osg::ref_ptr<MultithreadedTileVisitor> visitor =
        new MultithreadedTileVisitor(new ImageLayerToTileSource(layer.get(), output.get()));
    visitor->setNumThreads(threads);
    for (const DataExtent& e : input->getDataExtents()) {
        visitor->addExtent(e);
        visitor->setMinLevel(e.minLevel().value());
        visitor->setMaxLevel(e.maxLevel().value());
    }
    visitor->run(profile);
    // Failed tiles are among the processed ones, so they are taken off. The result is signed to
    // leave -1 free for errors.
    return static_cast<long long>(visitor->getProcessedTiles() - visitor->getFailedTiles());
}

double seconds(const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Counts regular files below dir whose extension equals ext, dot included and case-sensitive. A
// folder that cannot be opened yields the end iterator because of ec, so the count is 0 rather
// than an exception.
long long countFiles(const std::string& dir, const char* ext)
{
    long long n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); it != std::filesystem::end(it); ++it)
        n += it->is_regular_file() && it->path().extension() == ext;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    // Only a negative count becomes exit code 1; a conversion that stored no tiles still exits
    // with 0.
    if (argc >= 4 && std::string(argv[1]) == "--convert")
        return convert(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 31) < 0 ? 1 : 0;

    const unsigned threads = argc > 1 ? std::atoi(argv[1]) : 8;
    const std::string dir = argc > 2 ? argv[2] : "/tmp/tile_convert_bench";
    const std::string store = dir + "/level12.mbtiles";
    std::filesystem::create_directories(dir);
    // The store is made once and kept for later runs; making it is not part of either time.
    if (!std::filesystem::exists(store)) {
        std::printf("making %s (zoom 12 over 113..117 E, 29..32 N) ...\n", store.c_str());
        const std::string make = "/usr/bin/python3 " + std::string(SOURCE_DIR) +
                                 "/platform/earth/tests/fixtures/make_tiles.py " + store + " 12 113 29 117 32";
        if (std::system(make.c_str()) != 0)
            return 1;
    }

    // The inner block drops this source before the timed conversion opens the store itself. The
    // levels found are passed to gdal2tiles.py as a range, so 5 and 12 become "5-12".
    unsigned minLevel = 0, maxLevel = 0;
    {
        TileSourceOptions o;
        o.setDriver("mbtiles");
        o.url(store);
        osg::ref_ptr<TileSource> s = TileSource::create(o);
        if (!s || s->open().isError())
            return 1;
        minLevel = s->getMinLevel();
        maxLevel = s->getMaxLevel();
    }
    const std::string levels = std::to_string(minLevel) + "-" + std::to_string(maxLevel);

    // Old output is cleared before the clock starts, so the conversion begins without earlier
    // tiles and the deletion is not timed.
    std::filesystem::remove_all(dir + "/ours");
    auto start = std::chrono::steady_clock::now();
    // The time covers opening both sources and the layer as well as converting the tiles.
    const long long stored = convert(store, dir + "/ours/tilemapresource.xml", threads);
    const double ours = seconds(start);
    if (stored < 0)
        return 1;

    std::filesystem::remove_all(dir + "/gdal2tiles");
    // Both sides get the same store, levels and degree of parallelism, here as processes instead
    // of threads; "-w none" leaves out the web viewer pages.
    const std::string peer = "gdal2tiles.py -q -w none -z " + levels + " --processes=" + std::to_string(threads) + " " +
                             store +
                             " " + dir + "/gdal2tiles";
    // Interpreter start-up is inside this time, since the whole command is measured.
    start = std::chrono::steady_clock::now();
    if (std::system(peer.c_str()) != 0)
        return 1;
    const double theirs = seconds(start);
    // The peer's tiles are counted on disk, after its time has been taken.
    const long long peerTiles = countFiles(dir + "/gdal2tiles", ".png");

    std::printf("MBTiles (levels %s) to TMS PNG tiles, %u threads / processes\n", levels.c_str(), threads);
    std::printf("  earth layer conversion: %7.2f s  %6lld tiles  %8.1f tiles/s\n", ours, stored, stored / ours);
    std::printf("  gdal2tiles.py:          %7.2f s  %6lld tiles  %8.1f tiles/s\n", theirs, peerTiles,
                peerTiles / theirs);
    // Below 1 the earth layer was faster: 20 s against 50 s prints 0.40.
    std::printf("  time ratio ours/peer:   %7.2f\n", ours / theirs);
    return 0;
}
