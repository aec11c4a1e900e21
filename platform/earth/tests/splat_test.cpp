// Land cover and splatting by numbers: the fixture raster of classes
// (landcover.tif: forest west of 110 E, water east, nothing mapped north of
// 38 N) sampled by tile, and the splat layer's tiles painted with the
// classes' textures.
#include <earth/Splat.h>

#include <gtest/gtest.h>

#include <osgDB/WriteFile>

#include "earthfixtures.h"
#include "testsupport.h"

#include <fstream>

using namespace earth;

namespace {

// Checks land cover and splatting against known numbers, from raster codes to painted pixels.
// Before each test a folder is filled with a dictionary, mappings, two flat-coloured textures and
// a catalog. Mappings turn raster codes into class names, a land cover layer samples those by
// tile, and the splat layer paints each class with the catalog's texture of that name. Class names
// join mappings and catalog, so both must spell them alike.
class LandCoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(earthtest::fixtureDir().empty());
        dir = suitetest::freshDir("landcover").toStdString();
        std::ofstream(dir + "/dictionary.xml") << "<land_cover_dictionary>\n <class name=\"forest\"/>\n"
                                                  " <class name=\"water\" value=\"7\"/>\n</land_cover_dictionary>\n";
        // Value 40 goes to forest1, a name that neither the dictionary nor the catalog has;
        // landCover() maps 40 again.
        std::ofstream(dir + "/mappings.xml") << "<land_cover_mappings>\n <mapping value=\"40\" class=\"forest1\"/>\n"
                                                " <mapping value=\"210\" class=\"water\"/>\n</land_cover_mappings>\n";
        // Each texture is one flat colour, so a splat pixel's red and blue channels read directly
        // as the weights of forest and water, wherever the texture is sampled.
        for (const auto& t : {std::make_pair("red", osg::Vec4(1, 0, 0, 1)), std::make_pair("blue", osg::Vec4(0, 0, 1, 1))}) {
            osg::ref_ptr<osg::Image> image = new osg::Image();
            image->allocateImage(8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    image->setColor(t.second, x, y);
            ASSERT_TRUE(osgDB::writeImageFile(*image, dir + "/" + t.first + ".png"));
        }
        std::ofstream(dir + "/catalog.xml")
            << "<catalog name=\"test\">\n"
               " <class name=\"forest\"><range><primary>red.png</primary></range></class>\n"
               " <class name=\"water\"><range><primary>blue.png</primary></range></class>\n"
               " <class name=\"desert\"><range><primary>missing.png</primary></range></class>\n</catalog>\n";
    }

    // Builds and opens a new layer on each call. The checks are EXPECT because gtest's ASSERT
    // macros return without a value and so need a void function.
    osg::ref_ptr<LandCoverLayer> landCover(float warp, unsigned maxDataLevel = 15)
    {
        LandCoverCoverageLayerOptions coverage;
        Drivers::GDALOptions gdal;
        gdal.url(earthtest::fixtureDir() + "/landcover.tif");
        coverage.driver() = gdal;
        coverage.warp() = warp;
        EXPECT_TRUE(coverage.loadMappingsFromXML(dir + "/mappings.xml"));
        coverage.map(40, "forest"); // the later mapping wins
        LandCoverLayerOptions options;
        options.coverages().push_back(coverage);
        options.maxDataLevel() = maxDataLevel;
        // With no cache, the warp and data level passed in decide the result, not tiles kept from
        // an earlier layer of the same name.
        options.cachePolicy() = CachePolicy::NO_CACHE;
        osg::ref_ptr<LandCoverLayer> layer = new LandCoverLayer(options);
        layer->setName("LandCover");
        EXPECT_TRUE(layer->open().isOK());
        return layer;
    }

    // Classes of a lod-5 tile over 106.875..112.5 E, 28.125..33.75 N.
    std::vector<std::string> classes(LandCoverLayer* layer, unsigned n, unsigned tileY = 10)
    {
        std::vector<int> cover;
        EXPECT_TRUE(layer->createCoverage(TileKey(5, 51, tileY, profile.get()), n, cover));
        std::vector<std::string> out;
        // Cover values index getClassNames(); they are not raster codes. A negative one means no
        // class and becomes an empty string.
        for (int k : cover)
            out.push_back(k < 0 ? std::string() : layer->getClassNames()[k]);
        return out;
    }

    std::string dir;
    osg::ref_ptr<const Profile> profile = Profile::create("global-geodetic");
};

TEST_F(LandCoverTest, DictionaryAndMappingsLoadFromXmlAndMissingFilesKeepWhatWasThere)
{
    LandCoverDictionaryOptions options;
    ASSERT_TRUE(options.loadFromXML(dir + "/dictionary.xml"));
    // This load fails on the same options object, and the checks below show that the classes from
    // the first load are still there.
    EXPECT_FALSE(options.loadFromXML(dir + "/missing.xml"));
    osg::ref_ptr<LandCoverDictionary> dictionary = new LandCoverDictionary(options);
    ASSERT_EQ(dictionary->getClasses().size(), 2u);
    ASSERT_NE(dictionary->getClassByName("water"), nullptr);
    EXPECT_EQ(dictionary->getClassByName("water")->value, 7);
    EXPECT_EQ(dictionary->getClassByName("forest")->value, 0);
    EXPECT_EQ(dictionary->getClassByName("forest4"), nullptr);

    LandCoverCoverageLayerOptions coverage;
    EXPECT_FALSE(coverage.loadMappingsFromXML(dir + "/missing.xml"));
    EXPECT_TRUE(coverage.getMappings().empty());
    EXPECT_FALSE(coverage.loadMappingsFromXML(dir + "/dictionary.xml")); // no mapping in it
    EXPECT_EQ(osg::ref_ptr<Splat::SplatCatalog>(Splat::SplatCatalog::read(dir + "/missing.xml")), nullptr);
}

TEST_F(LandCoverTest, CoverageFollowsTheRasterTheWarpJittersOnlyNearBordersAndLevelsStopAtTheDataLevel)
{
    const unsigned n = 64;
    const double west = 106.875, width = 5.625;
    const std::vector<std::string> exact = classes(landCover(0.0f).get(), n);
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
            // Samples sit at cell centres, 5.625 / 64 = 0.0879 degrees apart: i = 35 gives 109.995
            // E, still forest, and i = 36 gives 110.083 E, water.
            const double lon = west + (i + 0.5) * width / n;
            ASSERT_EQ(exact[j * n + i], lon < 110.0 ? "forest" : "water") << i << "," << j;
        }

    const std::vector<std::string> warped = classes(landCover(0.025f).get(), n);
    unsigned moved = 0;
    for (unsigned k = 0; k < n * n; ++k)
        if (warped[k] != exact[k]) {
            ++moved;
            const double lon = west + (k % n + 0.5) * width / n;
            // The warp is a share of the tile's width: 0.025 * 5.625 = 0.14 degrees, plus 0.1 for
            // about one sample's spacing.
            EXPECT_LE(std::fabs(lon - 110.0), 0.025 * width + 0.1) << "far from the border";
        }
    // Without this a layer that ignored the warp would pass the loop above.
    EXPECT_GT(moved, 0u);

    // finer than level 3 the samples repeat the level-3 grid: 4 apart at
    // level 5 (60 samples a tile put the border inside a group of 4)
    const unsigned m = 60;
    // Sample 32 lies at 106.875 + 32.5 * 0.09375 = 109.92 E, in the forest, while the centre of
    // its group 32..35 lies at 110.06 E, in the water. With 64 samples the border would fall
    // between two groups and both grids would look the same.
    const std::vector<std::string> fine = classes(landCover(0.0f).get(), m);
    const std::vector<std::string> coarse = classes(landCover(0.0f, 3).get(), m);
    for (unsigned j = 0; j < m; ++j)
        for (unsigned i = 0; i < m; ++i)
            ASSERT_EQ(coarse[j * m + i], coarse[(j / 4 * 4) * m + i / 4 * 4]) << i << "," << j;
    EXPECT_EQ(fine[32], "forest");
    EXPECT_EQ(coarse[32], "water"); // its group's centre lies east of 110
}

TEST_F(LandCoverTest, SplatTilesBlendTheClassTexturesByCoverage)
{
    osg::ref_ptr<Splat::SplatCatalog> catalog = Splat::SplatCatalog::read(dir + "/catalog.xml");
    ASSERT_TRUE(catalog.valid());
    EXPECT_EQ(catalog->getName(), "test");
    EXPECT_EQ(catalog->getTextures().size(), 2u); // the missing texture is left out
    osg::ref_ptr<Splat::SplatLayer> splat = new Splat::SplatLayer("splat", landCover(0.0f).get(), catalog.get());
    ASSERT_TRUE(splat->open().isOK());

    // 106.875..112.5 E: red west of 110, blue east, a blend across the border
    const GeoImage tile = splat->createImage(TileKey(5, 51, 10, profile.get()));
    ASSERT_TRUE(tile.valid());
    const osg::Image* image = tile.getImage();
    // The border is 3.125 / 5.625 = 0.556 of the way across, column 142 of an image 256 wide.
    const int border = int((110.0 - 106.875) / 5.625 * image->s());
    const osg::Vec4 west = image->getColor(10, 128), east = image->getColor(250, 128), mid = image->getColor(border, 128);
    EXPECT_NEAR(west.r(), 1.0f, 0.01f);
    EXPECT_NEAR(west.b(), 0.0f, 0.01f);
    EXPECT_NEAR(east.r(), 0.0f, 0.01f);
    EXPECT_NEAR(east.b(), 1.0f, 0.01f);
    EXPECT_GT(mid.r(), 0.25f);
    EXPECT_GT(mid.b(), 0.25f);
    // The two weights add up to one, so the border is neither darker nor brighter than its sides.
    EXPECT_NEAR(mid.r() + mid.b(), 1.0f, 0.02f);
    EXPECT_NEAR(mid.a(), 1.0f, 0.01f);
    // from red to blue without going back
    float last = 1.0f;
    for (int x = 0; x < image->s(); ++x) {
        EXPECT_LE(image->getColor(x, 128).r(), last + 0.01f) << x;
        last = image->getColor(x, 128).r();
    }

    // north of 38 N no class is mapped: transparent, the imagery shows
    const GeoImage north = splat->createImage(TileKey(5, 51, 9, profile.get())); // 33.75..39.375 N
    ASSERT_TRUE(north.valid());
    // OSG images count rows from the bottom, so row 255 is the tile's north edge near 39.4 N and
    // row 10 lies near 34 N; 38 N falls at about row 193 of 256.
    EXPECT_EQ(north.getImage()->getColor(10, 255).a(), 0.0f);
    EXPECT_NEAR(north.getImage()->getColor(10, 10).a(), 1.0f, 0.01f);
}

} // namespace
