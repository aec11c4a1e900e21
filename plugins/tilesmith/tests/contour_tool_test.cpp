// Elevation colouring as a switch: the first activation pushes the add
// text and keeps its button pressed, the second the removal; the add lays
// the ramp on the terrain at half opacity and hides "baseImage", the
// removal undoes both; other texts change nothing.
#include "ContourMapTool.h"

#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <gtest/gtest.h>

#include <osg/Uniform>

#include <QSignalSpy>

using namespace earth;

namespace {

const osg::Uniform* opacity(MapNode* node)
{
    const osg::StateSet* ss = node->getTerrainEngine()->getStateSet();
    return ss ? ss->getUniform("oe_contour_opacity") : nullptr;
}

} // namespace

TEST(ContourMapTool, SwitchesTheRampAndTheBaseImagery)
{
    osg::ref_ptr<Map> map = new Map();
    osg::ref_ptr<ImageLayer> base = new ImageLayer(ImageLayerOptions(), nullptr);
    base->setName("baseImage");
    osg::ref_ptr<ImageLayer> other = new ImageLayer(ImageLayerOptions(), nullptr);
    map->addLayer(base.get());
    map->addLayer(other.get());
    osg::ref_ptr<MapNode> node = new MapNode(map.get());
    ASSERT_TRUE(node->getTerrainEngine());

    CcontourMap tool;
    QSignalSpy runs(&tool, &e3d::ICommand::isrun);
    QSignalSpy tips(&tool, &e3d::ICommand::statbarTip);
    tool.Active();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0][0].toBool());
    EXPECT_EQ(tips[0][0].toString(), "高程渲染：按照地形高程进行不同颜色的渲染。");

    for (const char* ignored : {"addcontourmap ", "addcontourmapx", "removecontourmap2", ""}) {
        tool.apply(node.get(), ignored);
        EXPECT_EQ(opacity(node.get()), nullptr) << ignored;
        EXPECT_TRUE(base->getEnabled()) << ignored;
    }
    tool.apply(node.get(), "addcontourmap");
    ASSERT_TRUE(opacity(node.get()));
    float value = 0.f;
    opacity(node.get())->get(value);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_FALSE(base->getEnabled());
    EXPECT_TRUE(other->getEnabled());

    tool.Active();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_FALSE(runs[1][0].toBool());
    tool.apply(node.get(), "removecontourmap");
    EXPECT_EQ(opacity(node.get()), nullptr);
    EXPECT_TRUE(base->getEnabled());

    // A removal with nothing installed and no map node: nothing breaks.
    CcontourMap fresh;
    fresh.apply(node.get(), "removecontourmap");
    fresh.apply(nullptr, "addcontourmap");
    EXPECT_EQ(fresh.installed(), nullptr);
    EXPECT_TRUE(base->getEnabled());
}
