// The simple ocean drawn under Xvfb and read back: the water shows its
// texture in its colour, and a mask layer keeps it off where the mask is
// black. The terrain is red in the west and blue in the east; the mask is
// black in the west; the eye is 1,000 km above 0 E, 0 N, so the picture's left half
// lies west and its right half east.
#include <earth/SimpleOceanLayer.h>

#include <gtest/gtest.h>

#include <osgDB/WriteFile>

#include "earthfixtures.h"
#include "pixelview.h"

using namespace earth;
using earthtest::kSize;
using earthtest::Pbuffer;

namespace {

struct Case
{
    const char* name;
    bool texture, mask;
    osg::Vec3i west, east; // the colours expected left and right
};

const osg::Vec3i kWhite(255, 255, 255), kYellow(255, 255, 0), kRed(255, 0, 0);

// A texture of one colour, written once beside the fixtures.
std::string yellowTexture()
{
    const std::string file = earthtest::fixtureDir() + "/water_yellow.png";
    osg::ref_ptr<osg::Image> image = new osg::Image();
    image->allocateImage(16, 16, 1, GL_RGB, GL_UNSIGNED_BYTE);
    for (int i = 0; i < 16 * 16; ++i) {
        image->data()[3 * i] = image->data()[3 * i + 1] = 255;
        image->data()[3 * i + 2] = 0;
    }
    return osgDB::writeImageFile(*image, file) ? file : std::string();
}

bool near(const unsigned char* p, const osg::Vec3i& c)
{
    return std::abs(p[0] - c.x()) < 40 && std::abs(p[1] - c.y()) < 40 && std::abs(p[2] - c.z()) < 40;
}

std::string rgb(const unsigned char* p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

class OceanPixels : public ::testing::TestWithParam<Case>
{
};

TEST_P(OceanPixels, DrawsTheTextureWhereTheMaskIsNotBlack)
{
    const Case& c = GetParam();
    ASSERT_FALSE(earthtest::fixtureDir().empty());
    osg::ref_ptr<Map> map = new Map();
    map->addLayer(new ImageLayer("world", earthtest::source("gdal", "world_rgb.tif")));
    Util::SimpleOceanLayerOptions options;
    options.color() = Symbology::Color(1, 1, 1, 1);
    options.opacity() = 1.0f;
    options.useBathymetry() = false; // flat terrain at sea level: drawn over it
    options.maxAltitude() = 2.0e6f;
    if (c.texture) {
        options.texture() = yellowTexture();
        ASSERT_FALSE(options.texture()->empty());
    }
    osg::ref_ptr<Util::SimpleOceanLayer> ocean = new Util::SimpleOceanLayer(options);
    if (c.mask)
        ocean->setMaskLayer(new ImageLayer("mask_ocean", earthtest::source("gdal", "overlay.tif"))); // black west
    map->addLayer(ocean.get());
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());

    Pbuffer view;
    ASSERT_TRUE(view.open(mapNode.get())) << "no pbuffer on DISPLAY";
    view.lookDownFrom(0.0, 0.0, 1.0e6); // the test points 200 km off the mask's 0.5-degree edge
    earthtest::settle(view, mapNode.get());
    view.viewer.frame();
    const unsigned char* west = view.picture->data(kSize / 8, kSize / 2);
    const unsigned char* east = view.picture->data(kSize * 7 / 8, kSize / 2);
    EXPECT_TRUE(near(west, c.west)) << rgb(west);
    EXPECT_TRUE(near(east, c.east)) << rgb(east);
}

INSTANTIATE_TEST_SUITE_P(Ocean, OceanPixels,
                         ::testing::Values(Case{"colour", false, false, kWhite, kWhite},
                                           Case{"texture", true, false, kYellow, kYellow},
                                           Case{"textureMasked", true, true, kRed, kYellow}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
