// Tile conversion as the tile tools run it (factory, open modes, data
// extents, an image layer, the multithreaded visitor), checked by round
// trips with gdalinfo and sqlite3; the visitor's progress and cancel; the
// MBTiles writer's transactions; broken inputs.
#include <earth/Layer.h>
#include <earth/TileHandlers.h>
#include <earth/TileSource.h>
#include <earth/TileVisitor.h>

#include <osg/Image>
#include <osg/Notify>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "earthfixtures.h"
#include "testsupport.h"

using namespace earth;

namespace {

// Collects OSG's notices while it lives.
class NotifyCapture : public osg::NotifyHandler
{
public:
    // convert() runs 31 worker threads that may log at the same moment, so the append is done
    // under the lock.
    void notify(osg::NotifySeverity, const char* message) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _text += message;
    }
    // Returns a copy made under the lock, so the caller can search it while other threads go on
    // logging.
    std::string text()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _text;
    }

private:
    std::mutex _mutex;
    std::string _text;
};

// Installs a NotifyCapture for the length of a scope. The member is initialised before the
// constructor body runs, so the handler passed to OSG already exists. The destructor installs a
// new standard handler instead of restoring the one that was there before, so nested scopes would
// not hand back to the outer one.
struct CaptureScope
{
    osg::ref_ptr<NotifyCapture> capture = new NotifyCapture();
    CaptureScope() { osg::setNotifyHandler(capture.get()); }
    ~CaptureScope() { osg::setNotifyHandler(new osg::StandardNotifyHandler()); }
};

osg::ref_ptr<TileSource> makeSource(const Config& conf)
{
    return TileSourceFactory::create(TileSourceOptions(ConfigOptions(conf)));
}

// A source's configuration as the tile tools write it.
Config sourceConfig(const std::string& driver, const std::string& format, const std::string& url,
                    const char* profile = nullptr)
{
    Config conf;
    conf.set("driver", driver);
    conf.set("format", format);
    conf.set("url", url);
    // Without a profile the key is left out altogether. The last check of the broken inputs test
    // depends on this to make a TMS output complain.
    if (profile)
        conf.add(ProfileOptions(Config("profile", profile)).getConfig());
    return conf;
}

// The conversion steps of the tile tools: input opened for reading, output
// with the input's profile and its data extents, 31 workers.
bool convert(const std::string& inDriver, const std::string& inUrl, const std::string& outDriver,
             const std::string& outFormat, const std::string& outUrl, std::string* why = nullptr)
{
    // Stores the reason if the caller asked for one and yields false, so that each early exit is a
    // single return statement.
    auto fail = [&](const std::string& w) {
        if (why)
            *why = w;
        return false;
    };
    // No format and no profile are given here, so the driver has to find both in the store itself.
    Config in;
    in.set("driver", inDriver);
    in.set("url", inUrl);
    osg::ref_ptr<TileSource> input = makeSource(in); // only these two keys
    if (!input.valid())
        return fail("no input source");
    if (input->open(TileSource::MODE_READ).isError())
        return fail(input->getStatus().message());
    // A plain pointer obtained from the input. The input's ref_ptr lives to the end of the
    // function, and the pointer is used until then.
    const Profile* profile = input->getProfile();

    Config out;
    out.set("driver", outDriver);
    out.set("format", outFormat);
    out.set("url", outUrl);
    out.add(profile->toProfileOptions().getConfig());
    osg::ref_ptr<TileSource> output = makeSource(out);
    if (!output.valid())
        return fail("no output source");
    // The extents are handed over before open(), so that the writer can already use them when it
    // creates its store. They are transformed into the profile's reference system and declared
    // from level 0, even where the input starts deeper.
    for (const DataExtent& e : input->getDataExtents()) {
        const GeoExtent t = e.transform(profile->getSRS());
        output->getDataExtents().push_back(DataExtent(t, 0, profile->getEquivalentLOD(profile, e.maxLevel().value())));
    }
    if (output->open(TileSource::MODE_WRITE | TileSource::MODE_CREATE).isError())
        return fail(output->getStatus().message());

    osg::ref_ptr<MultithreadedTileVisitor> visitor = new MultithreadedTileVisitor();
    visitor->setNumThreads(31);
    // The layer wraps the input that is already open, so the profile and extents read above
    // describe the same source that the workers read tiles from.
    osg::ref_ptr<ImageLayer> layer = new ImageLayer(ImageLayerOptions(), input.get());
    if (layer->open().isError() || !layer->getProfile() || !layer->getProfile()->isOK())
        return fail("layer not opened");
    visitor->setTileHandler(new ImageLayerToTileSource(layer.get(), output.get()));
    // These start values mean "no extent named a level": ~0u lies above any real minimum and 0
    // below any useful maximum. Extents of levels 8 to 9 and 9 to 10 would give 8 and 10. If the
    // values are still untouched after the loop, the visitor keeps its own limits.
    unsigned minLevel = ~0u, maxLevel = 0;
    for (const DataExtent& e : input->getDataExtents()) {
        if (e.maxLevel().isSet() && e.maxLevel().get() > maxLevel)
            maxLevel = e.maxLevel().get();
        if (e.minLevel().isSet() && e.minLevel().get() < minLevel)
            minLevel = e.minLevel().get();
        visitor->addExtent(e);
    }
    if (minLevel < ~0u)
        visitor->setMinLevel(minLevel);
    if (maxLevel > 0)
        visitor->setMaxLevel(profile->getEquivalentLOD(profile, maxLevel));
    visitor->setProgressCallback(new ProgressCallback());
    // run() is false on a cancel but not when single tiles fail, so true does not prove that the
    // whole store was copied; the tests compare the contents for that. The output's references are
    // released on return, which closes it and commits its last batch before the caller looks at
    // the file.
    return visitor->run(profile) || fail("cancelled");
}

// Uses EXPECT because the fatal ASSERT macros need a function returning void. After a failure the
// output is still returned, and the caller's comparison shows what the program printed.
std::string tool(const QString& program, const QStringList& args)
{
    bool ok = false;
    const std::string out = earthtest::runTool(program, args, "", &ok);
    EXPECT_TRUE(ok) << program.toStdString();
    return out;
}

// Trailing newlines are cut so that a single value compares directly with a literal such as "256".
// Several rows stay separated by newlines inside the string.
std::string sqlite(const std::string& db, const std::string& sql)
{
    std::string out = tool("sqlite3", {QString::fromStdString(db), QString::fromStdString(sql)});
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The lines of gdalinfo that say what a raster holds and its checksums.
std::string rasterSummary(const std::string& file)
{
    // With -checksum gdalinfo computes a checksum of each band's pixels, so equal summaries mean
    // the same frame and matching pixel data. Lines that name the file or the driver are dropped,
    // since they differ between two stores. The rfind(..., 0) == 0 tests mean "starts with"; the
    // checksum lines are indented and need find().
    std::istringstream in(tool("gdalinfo", {"-checksum", QString::fromStdString(file)}));
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Size is", 0) == 0 || line.rfind("Origin", 0) == 0 || line.rfind("Pixel Size", 0) == 0 ||
            line.find("Checksum=") != std::string::npos)
            out += line + "\n";
    return out;
}

// Size, origin and pixel size of a gdalinfo listing.
struct RasterFrame
{
    std::string size;
    // Origin x, origin y, pixel width and pixel height, in this order. A line absent from the
    // listing leaves its zeros.
    double numbers[4] = {0, 0, 0, 0};
};

// Picks the values out of lines such as "Origin = (12.5,40.0)", which puts 12.5 and 40 into the
// first two numbers. The size line is kept as text because it only has to match exactly.
RasterFrame frameOf(const std::string& info)
{
    RasterFrame f;
    std::istringstream in(info);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Size is", 0) == 0)
            f.size = line;
        else if (line.rfind("Origin = (", 0) == 0)
            std::sscanf(line.c_str(), "Origin = (%lf,%lf)", &f.numbers[0], &f.numbers[1]);
        else if (line.rfind("Pixel Size = (", 0) == 0)
            std::sscanf(line.c_str(), "Pixel Size = (%lf,%lf)", &f.numbers[2], &f.numbers[3]);
    }
    return f;
}

// Gives each test its own folder and a freshly generated store. The round trip test relies on this
// store holding levels 8 to 10, with a single tile at level 8.
class TileConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = suitetest::freshDir("tiles").toStdString();
        store = dir + "/source.mbtiles";
        bool ok = false;
        earthtest::runTool(suitetest::python(),
                           {suitetest::sourceDir() + "/platform/earth/tests/fixtures/make_tiles.py",
                            QString::fromStdString(store), "10", "114", "30", "114.8", "30.6"},
                           "", &ok);
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs against a
        // store that was not generated.
        ASSERT_TRUE(ok);
    }
    std::string dir, store;
};

} // namespace

// Converts the store to TMS and back, and compares both results with the start. The pixels can
// match exactly because PNG is lossless.
TEST_F(TileConvertTest, MBTilesToTmsAndBackKeepsEveryPixel)
{
    const std::string tms = dir + "/tms/layer.xml";
    std::string why;
    ASSERT_TRUE(convert("mbtiles", store, "tms", "png", tms, &why)) << why;

    // every tile of the store is a file of the TMS folder, rows from the south
    const std::string perLevel = sqlite(store, "SELECT zoom_level || ':' || COUNT(*) FROM tiles GROUP BY zoom_level");
    // Built in the same form as the sqlite output, "level:count" lines joined by newlines and
    // beginning with "8:1", so that the two strings can be compared whole.
    std::string files;
    for (int z = 8; z <= 10; ++z) {
        int n = 0;
        // A missing level folder makes the iterator throw, which gtest reports as a failure.
        // Folders and files with other extensions add 0 to the count.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/tms/" + std::to_string(z)))
            n += e.is_regular_file() && e.path().extension() == ".png";
        files += (files.empty() ? "" : "\n") + std::to_string(z) + ":" + std::to_string(n);
    }
    EXPECT_EQ(files, perLevel);
    // MBTiles and TMS both count rows from the south, so the stored column and row form the file
    // path without a flip. The query must give exactly one row; a second one would put a newline
    // into the path.
    const std::string oneRow = sqlite(store, "SELECT tile_column || '/' || tile_row FROM tiles WHERE zoom_level = 8");
    EXPECT_TRUE(std::filesystem::exists(dir + "/tms/8/" + oneRow + ".png")) << oneRow;
    std::string tileInfo = tool("gdalinfo", {QString::fromStdString(dir + "/tms/8/" + oneRow + ".png")});
    EXPECT_NE(tileInfo.find("Size is 256, 256"), std::string::npos) << tileInfo;
    EXPECT_NE(tileInfo.find("Band 4"), std::string::npos) << "RGBA";
    // GDAL reads the description as a TMS service over the same raster
    // (its pixels it would fetch from the service's web address)
    const std::string tmsInfo = tool("gdalinfo", {QString::fromStdString(tms)});
    EXPECT_NE(tmsInfo.find("Driver: WMS"), std::string::npos) << tmsInfo;
    // The four numbers are compared with a tolerance because they have been written as text in the
    // description and read back. The size must match exactly.
    const RasterFrame described = frameOf(tmsInfo), stored = frameOf(tool("gdalinfo", {QString::fromStdString(store)}));
    EXPECT_EQ(described.size, stored.size);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(described.numbers[i], stored.numbers[i], 1e-6) << i;

    // and back into a new MBTiles store: GDAL sees the same raster, pixel for pixel
    const std::string back = dir + "/back.mbtiles";
    ASSERT_TRUE(convert("tms", tms, "mbtiles", "image/png", back, &why)) << why;
    EXPECT_EQ(sqlite(back, "SELECT zoom_level || ':' || COUNT(*) FROM tiles GROUP BY zoom_level"), perLevel);
    EXPECT_EQ(sqlite(back, "SELECT value FROM metadata WHERE name = 'format'"), "png");
    // convert() declares its output from level 0, yet the metadata must name 8, the lowest level
    // that really holds tiles.
    EXPECT_EQ(sqlite(back, "SELECT value FROM metadata WHERE name = 'minzoom'") + "-" +
                  sqlite(back, "SELECT value FROM metadata WHERE name = 'maxzoom'"),
              "8-10");
    const std::string original = rasterSummary(store);
    // Makes sure there are checksums to compare. Without this check two summaries lacking them
    // could be equal and prove nothing about the pixels.
    EXPECT_NE(original.find("Checksum="), std::string::npos);
    EXPECT_EQ(rasterSummary(back), original);
}

// Runs the visitor with a handler that records its keys, once over the whole globe and once within
// an extent.
TEST_F(TileConvertTest, MultithreadedVisitorHandlesEveryKeyOnceAndReportsProgress)
{
    struct Recorder : TileHandler
    {
        std::mutex mutex;
        // A multiset keeps duplicates. Its size and the size of a plain set made from it must both
        // equal the expected count, which holds only if no key came twice.
        std::multiset<std::string> keys;
        std::set<std::thread::id> threads;
        bool handleTile(const TileKey& key, const TileVisitor&) override
        {
            // Sleeps before taking the lock, so that handlers overlap and a single worker cannot
            // finish the queue before the others have started.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard<std::mutex> lock(mutex);
            keys.insert(key.str());
            threads.insert(std::this_thread::get_id());
            // Level 3 of the 2 x 1 quadtree has 8 rows, so refusing column 0 gives 8 failures.
            // They must be counted without stopping the run.
            return key.getLOD() != 3 || key.getTileX() != 0; // a few fail
        }
    };
    struct Progress : ProgressCallback
    {
        std::mutex mutex;
        double last = 0, total = 0;
        int calls = 0;
        bool reportProgress(double current, double t, unsigned, unsigned, const std::string&) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Reports from several workers can arrive out of order, so the highest value is kept
            // instead of the latest.
            last = std::max(last, current);
            total = t;
            ++calls;
            // False lets the run continue; true would cancel it, as StopAt in the next test does.
            return false;
        }
    };
    osg::ref_ptr<Recorder> handler = new Recorder();
    osg::ref_ptr<Progress> progress = new Progress();
    osg::ref_ptr<MultithreadedTileVisitor> visitor = new MultithreadedTileVisitor(handler.get());
    visitor->setNumThreads(-3);
    EXPECT_EQ(visitor->getNumThreads(), 1u) << "a count below 1 is raised to 1";
    visitor->setNumThreads(8);
    visitor->setMinLevel(1);
    visitor->setMaxLevel(4);
    visitor->setProgressCallback(progress.get());
    osg::ref_ptr<Profile> geodetic = Profile::create("global-geodetic");
    ASSERT_TRUE(visitor->run(geodetic.get()));
    // Level n has 2^(n+1) columns and 2^n rows, so level 1 has 4 x 2 = 8 keys and the sum is 680.
    // The 2 keys of level 0 lie below the minimum level and do not count.
    const size_t expected = 8 + 32 + 128 + 512; // levels 1..4 of a 2 x 1 quadtree
    EXPECT_EQ(handler->keys.size(), expected);
    EXPECT_EQ(std::set<std::string>(handler->keys.begin(), handler->keys.end()).size(), expected) << "once each";
    EXPECT_GT(handler->threads.size(), 1u);
    // The processed count includes the failed tiles: 680 in all, 8 of them failed. Progress is
    // likewise reported once for each handled tile, failed or not.
    EXPECT_EQ(visitor->getProcessedTiles(), expected);
    EXPECT_EQ(visitor->getFailedTiles(), 8u); // column 0 of level 3
    EXPECT_EQ(progress->calls, static_cast<int>(expected));
    EXPECT_DOUBLE_EQ(progress->last, double(expected));
    EXPECT_DOUBLE_EQ(progress->total, double(expected));

    // an extent limits the walk; keys of level 0 are not handled below the minimum
    handler->keys.clear();
    // At levels 1 to 4 the tiles are 90, 45, 22.5 and 11.25 degrees wide, and the extent touches
    // 1, 1, 2 and 4 of them. That makes about 8 keys, well under the limit of 20 and far from the
    // 680 of a full walk.
    visitor->addExtent(GeoExtent(SpatialReference::get("wgs84"), 100, 20, 110, 30));
    ASSERT_TRUE(visitor->run(geodetic.get()));
    EXPECT_EQ(handler->keys.count("1/3/0"), 1u); // 90..180 E, 0..90 N
    EXPECT_EQ(handler->keys.count("1/2/0"), 0u);
    EXPECT_LT(handler->keys.size(), 20u);
}

// Checks that a cancel takes effect within a few tiles, for one worker and for six, and that a
// callback cancelled beforehand prevents the run from handling anything.
TEST_F(TileConvertTest, CancelStopsTheWorkersSoon)
{
    struct Slow : TileHandler
    {
        std::atomic<int> handled{0};
        bool handleTile(const TileKey&, const TileVisitor&) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++handled;
            return true;
        }
    };
    struct StopAt : ProgressCallback
    {
        bool reportProgress(double current, double, unsigned, unsigned, const std::string&) override
        {
            // Asks for the stop from the 40th tile on. Later reports from other workers repeat the
            // request, which must do no harm.
            return current >= 40;
        }
    };
    for (unsigned threads : {1u, 6u}) {
        SCOPED_TRACE(threads);
        osg::ref_ptr<Slow> handler = new Slow();
        osg::ref_ptr<MultithreadedTileVisitor> visitor = new MultithreadedTileVisitor(handler.get());
        visitor->setNumThreads(threads);
        // With levels 0 to 6 the sum is 2 + 8 + 32 + 128 + 512 + 2048 + 8192, far more than 40, so
        // a small final count shows that the cancel and not the end of the queue stopped the run.
        visitor->setMaxLevel(6); // 10922 keys
        visitor->setProgressCallback(new StopAt());
        EXPECT_FALSE(visitor->run(Profile::create("global-geodetic")));
        EXPECT_TRUE(visitor->isCanceled());
        const int after = handler->handled;
        EXPECT_GE(after, 40);
        // Each worker may still finish the tile it has in hand when the cancel arrives, which
        // allows up to 41 tiles with one thread and 46 with six.
        EXPECT_LE(after, 40 + static_cast<int>(threads));
        // Ten times the duration of one tile, so a worker still alive would have raised the count
        // by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(handler->handled, after) << "nothing runs after run() returned";
    }
    // a cancel from outside, before the run: nothing is handled
    osg::ref_ptr<Slow> handler = new Slow();
    osg::ref_ptr<ProgressCallback> stop = new ProgressCallback();
    stop->cancel();
    // The plain visitor must look at the callback before its first tile, since the cancel is
    // already set when run() starts.
    osg::ref_ptr<TileVisitor> single = new TileVisitor(handler.get());
    single->setProgressCallback(stop.get());
    EXPECT_FALSE(single->run(Profile::create("global-geodetic")));
    EXPECT_EQ(handler->handled, 0);
}

// Looks at the file through the separate sqlite3 program, which sees committed rows only, while
// the writer still has a transaction open.
TEST_F(TileConvertTest, MBTilesWritesGoInBatchedTransactions)
{
    const std::string path = dir + "/batch.mbtiles";
    const Config conf = sourceConfig("mbtiles", "image/png", path, "global-geodetic");
    osg::ref_ptr<TileSource> out = makeSource(conf);
    ASSERT_TRUE(out->open(TileSource::MODE_WRITE | TileSource::MODE_CREATE).isOK()) << out->getStatus().message();
    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(64, 64, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    // The pixel values do not matter here; the test looks at row counts, metadata and tile size.
    std::memset(image->data(), 200, image->getTotalSizeInBytes());

    // 300 tiles from 6 threads: one batch of 256 committed, 44 waiting
    std::vector<std::thread> threads;
    std::atomic<int> stored{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes columns t, t + 6, t + 12 and so on, 50 each, so no two threads store
            // the same key. Level 8 of this profile has 512 columns, so all 300 are valid.
            for (int i = t; i < 300; i += 6)
                stored += out->storeImage(TileKey(8, i, 3, out->getProfile()), image.get());
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(stored, 300);
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM tiles"), "256");
    // Drops the test's reference to the source. The 44 waiting tiles must reach the file before
    // the next query.
    out = nullptr; // closing commits the rest
    EXPECT_EQ(sqlite(path, "SELECT COUNT(*) FROM tiles"), "300");
    EXPECT_EQ(sqlite(path, "SELECT value FROM metadata WHERE name = 'maxzoom'"), "8");
    // Keys count rows from the north. Level 8 has 256 rows, so key row 3 is stored as 255 - 3 =
    // 252. All 300 tiles share that row, so one result is enough.
    EXPECT_EQ(sqlite(path, "SELECT tile_row FROM tiles LIMIT 1"), "252") << "rows count from the south";
    // tiles are stored at the size asked for (256 unless "tile_size" says)
    EXPECT_NE(tool("gdalinfo", {QString::fromStdString(path)}).find("Block=256x256"), std::string::npos);

    // a read-only source or a key of another profile is not written to
    osg::ref_ptr<TileSource> reader = makeSource(conf);
    // open() without a mode opens for reading, so the store attempt below must be refused although
    // the key fits the profile.
    ASSERT_TRUE(reader->open().isOK());
    EXPECT_FALSE(reader->storeImage(TileKey(8, 0, 0, reader->getProfile()), image.get()));
    osg::ref_ptr<TileSource> writer = makeSource(conf);
    // MODE_WRITE without MODE_CREATE opens the existing store, whose profile is geodetic. The
    // mercator key must therefore be turned down.
    ASSERT_TRUE(writer->open(TileSource::MODE_WRITE).isOK());
    osg::ref_ptr<Profile> mercator = Profile::create("spherical-mercator");
    EXPECT_FALSE(writer->storeImage(TileKey(2, 0, 0, mercator.get()), image.get()));
}

// Writes one small height tile with each driver, closes the writer and reads the tile back through
// a new source.
TEST_F(TileConvertTest, HeightFieldsGoThroughBothWriters)
{
    // Float32 TIFF tiles keep every height; terrain-RGB PNG tiles keep them
    // to a decimetre.
    struct Case
    {
        const char* driver;
        const char* format;
        std::string url;
        // In metres. Rounding to steps of 0.1 moves a height by at most 0.05, the value used for
        // the PNG case.
        double tolerance;
    };
    const Case cases[] = {{"mbtiles", "tif", dir + "/dem.mbtiles", 0.0}, {"tms", "png", dir + "/dem/dem.xml", 0.05}};
    osg::ref_ptr<osg::HeightField> hf = new osg::HeightField();
    // The heights rise by 12.3 a column and fall by 4.56 a row, so a flipped or transposed tile
    // would show. Column 4, row 8 gets 1000 + 49.2 - 36.48 = 1012.72.
    hf->allocate(17, 17);
    for (unsigned r = 0; r < 17; ++r)
        for (unsigned c = 0; c < 17; ++c)
            hf->setHeight(c, r, static_cast<float>(1000.0 + 12.3 * c - 4.56 * r)); // rows from the south
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        const Config conf = sourceConfig(c.driver, c.format, c.url, "global-geodetic");
        {
            // The inner block ends the writer's life before the reader opens the same path, so the
            // waiting tile is committed by then.
            osg::ref_ptr<TileSource> out = makeSource(conf);
            // Tile 13, 2 of level 3 covers 112.5 to 135 E and 22.5 to 45 N, which lies within this
            // extent.
            out->getDataExtents().push_back(DataExtent(GeoExtent(SpatialReference::get("wgs84"), 90, 0, 180, 90), 0, 3));
            ASSERT_TRUE(out->open(TileSource::MODE_WRITE | TileSource::MODE_CREATE).isOK()) << out->getStatus().message();
            EXPECT_TRUE(out->storeHeightField(TileKey(3, 13, 2, out->getProfile()), hf.get()));
        }
        osg::ref_ptr<TileSource> in = makeSource(conf);
        ASSERT_TRUE(in->open().isOK()) << in->getStatus().message();
        osg::ref_ptr<osg::HeightField> back = in->createHeightField(TileKey(3, 13, 2, in->getProfile()));
        ASSERT_TRUE(back.valid());
        // Height tiles keep their own 17 x 17 posts, whereas the images in the batch test are
        // brought to 256 pixels.
        ASSERT_EQ(back->getNumColumns(), 17u);
        // Steps of 4 visit posts 0, 4, 8, 12 and 16, so the edges are included. The extra 1e-3 in
        // the comparison leaves room for float rounding.
        for (unsigned r = 0; r < 17; r += 4)
            for (unsigned col = 0; col < 17; col += 4)
                EXPECT_NEAR(back->getHeight(col, r), hf->getHeight(col, r), c.tolerance + 1e-3) << col << "," << r;
    }
    // JPEG cannot hold heights
    osg::ref_ptr<TileSource> out = makeSource(sourceConfig("mbtiles", "jpg", dir + "/dem.jpg.mbtiles"));
    // No profile was configured, and the MBTiles writer must open all the same; the TMS writer
    // refuses in that case.
    ASSERT_TRUE(out->open(TileSource::MODE_WRITE | TileSource::MODE_CREATE).isOK());
    EXPECT_FALSE(out->storeHeightField(TileKey(0, 0, 0, out->getProfile()), hf.get()));
}

TEST_F(TileConvertTest, ElevationLayersConvertThroughTheirHandler)
{
    // the raster slicer's path: a GDAL height raster into MBTiles height tiles
    const std::string fixtures = earthtest::fixtureDir();
    ASSERT_FALSE(fixtures.empty());
    Config in;
    in.set("driver", "gdal");
    in.set("url", fixtures + "/dem.tif");
    osg::ref_ptr<TileSource> input = makeSource(in);
    ASSERT_TRUE(input->open(TileSource::MODE_READ).isOK());
    const std::string path = dir + "/dem_out.mbtiles";
    Config outConf = sourceConfig("mbtiles", "tif", path);
    // The output takes over the profile of the raster, so keys made by the visitor from the
    // input's profile fit the store.
    outConf.add(input->getProfile()->toProfileOptions().getConfig());
    {
        // Output, layer and visitor live in this block only. Leaving it closes the store, which
        // commits the tiles before the layer below reads them.
        osg::ref_ptr<TileSource> output = makeSource(outConf);
        // The extents are copied before open(), in the same order as in convert().
        output->getDataExtents() = input->getDataExtents();
        ASSERT_TRUE(output->open(TileSource::MODE_WRITE | TileSource::MODE_CREATE).isOK());
        osg::ref_ptr<ElevationLayer> layer = new ElevationLayer(ElevationLayerOptions(), input.get());
        ASSERT_TRUE(layer->open().isOK());
        osg::ref_ptr<MultithreadedTileVisitor> visitor =
            new MultithreadedTileVisitor(new ElevationLayerToTileSource(layer.get(), output.get()));
        visitor->setNumThreads(4);
        visitor->addExtent(input->getDataExtents().front());
        visitor->setMaxLevel(input->getDataExtents().front().maxLevel().get());
        ASSERT_TRUE(visitor->run(input->getProfile()));
        // Processed tiles include failed ones, so the difference is the number actually written.
        EXPECT_GT(visitor->getProcessedTiles() - visitor->getFailedTiles(), 4u);
    }
    osg::ref_ptr<ElevationLayer> back = new ElevationLayer("back", TileSourceOptions(sourceConfig("mbtiles", "", path)));
    ASSERT_TRUE(back->open().isOK()) << back->getStatus().message();
    const unsigned level = back->getMaxDataLevel();
    // The expected heights lie on a plane, which linear interpolation between posts reproduces. At
    // 110, 30 the formula gives 1000 + 500 = 1500, and at 105.37, 22.81 it gives 537 + 140.5 =
    // 677.5.
    for (const auto& p : {std::make_pair(110.0, 30.0), std::make_pair(105.37, 22.81), std::make_pair(119.2, 39.1)}) {
        // The tile of the deepest level that contains the point, so the sample comes from the
        // finest data stored.
        const TileKey key = back->getProfile()->createTileKey(p.first, p.second, level);
        GeoHeightField hf = back->createHeightField(key);
        ASSERT_TRUE(hf.valid());
        float h = 0;
        ASSERT_TRUE(hf.getElevation(p.first, p.second, h));
        EXPECT_NEAR(h, 100.0 * (p.first - 100.0) + 50.0 * (p.second - 20.0), 0.5) << p.first << "," << p.second;
    }
}

TEST_F(TileConvertTest, BrokenInputsAndOutputsGiveClearErrors)
{
    // a truncated store: opening or reading says it is damaged, nothing crashes
    const std::string big = dir + "/big.mbtiles";
    bool ok = false;
    earthtest::runTool(suitetest::python(),
                       {suitetest::sourceDir() + "/platform/earth/tests/fixtures/make_tiles.py",
                        QString::fromStdString(big), "12", "114", "30", "114.6", "30.4"},
                       "", &ok);
    ASSERT_TRUE(ok);
    const auto size = std::filesystem::file_size(big);
    // Cutting the file in half keeps its header, so SQLite still takes it for a database and meets
    // the damage only when it reads on. The junk file below fails earlier, as no database at all.
    std::filesystem::resize_file(big, size / 2);
    {
        CaptureScope capture;
        std::string why;
        // Whether the conversion fails or carries on past unreadable tiles is left open. In the
        // second case the reason stays empty and the message is in the log, so both texts are
        // joined before the search.
        const bool converted = convert("mbtiles", big, "tms", "png", dir + "/fromtruncated/t.xml", &why);
        const std::string said = why + capture.capture->text();
        EXPECT_NE(said.find("damaged"), std::string::npos) << said;
        EXPECT_NE(said.find("malformed"), std::string::npos) << said;
        (void)converted;
    }

    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // a source opens the file.
    std::ofstream(dir + "/junk.mbtiles") << "this is no database, but long enough to be read as one for sure.";
    // This path leads through a regular file, so the folder cannot be created whatever rights the
    // test runs with.
    const std::string notADir = dir + "/junk.mbtiles/sub/out.mbtiles";
    struct Case
    {
        const char* driver;
        std::string url;
        TileSource::Mode mode;
        const char* format;
        // Part of the message that the failed open() must give.
        const char* expect;
    };
    const TileSource::Mode write = TileSource::MODE_WRITE | TileSource::MODE_CREATE;
    const Case cases[] = {
        {"mbtiles", dir + "/junk.mbtiles", TileSource::MODE_READ, "", "not a database"},
        {"mbtiles", dir + "/missing.mbtiles", TileSource::MODE_READ, "", "not found"},
        {"mbtiles", dir + "/missing.mbtiles", TileSource::MODE_WRITE, "png", "not found"},
        {"mbtiles", notADir, write, "png", "cannot open"},
        {"mbtiles", dir + "/osgb.mbtiles", write, "osgb", "unsupported tile format"},
        {"tms", dir + "/missing/tilemapresource.xml", TileSource::MODE_READ, "", "not readable"},
        {"tms", dir + "/junk.mbtiles/t.xml", write, "png", "cannot write"},
        {"gdal", store, write, "png", "only reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + c.url);
        // The profile is always supplied, so the TMS write case fails because of its path and not
        // for want of a profile. Creating the source must succeed in each case; the error belongs
        // to open().
        osg::ref_ptr<TileSource> s = makeSource(sourceConfig(c.driver, c.format, c.url, "spherical-mercator"));
        ASSERT_TRUE(s.valid());
        const Status status = s->open(c.mode);
        EXPECT_TRUE(status.isError());
        EXPECT_NE(status.message().find(c.expect), std::string::npos) << status.message();
    }
    // The refused format may leave no file or an empty store. The && runs sqlite3 only if the file
    // exists.
    EXPECT_FALSE(std::filesystem::exists(dir + "/osgb.mbtiles") &&
                 sqlite(dir + "/osgb.mbtiles", "SELECT COUNT(*) FROM tiles") != "0");
    // a TMS output needs a profile
    EXPECT_NE(makeSource(sourceConfig("tms", "png", dir + "/np/t.xml"))->open(write).message().find("needs a profile"),
              std::string::npos);
}
