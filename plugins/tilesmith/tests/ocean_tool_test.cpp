// The ocean tool on a map node: each add puts one more masked ocean layer
// in the map and one more water transform at 111 E, 34 N, 1500 m (four
// vertices, texture coordinates spanning 0 to 1, the four samplers); the
// "time" uniform steps by 0.03; missing water pictures still give textures.
#include "SimpleOceanTool.h"

#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/SimpleOceanLayer.h>
#include <earth/SpatialReference.h>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>

#include <QSignalSpy>

#include <algorithm>

using namespace earth;

TEST(OceanTool, EachAddPutsOneLayerAndOneWaterQuad)
{
    osg::ref_ptr<MapNode> node = new MapNode();
    // A new map node may already have layers and children of its own, so later checks count from
    // these two numbers instead of from zero.
    const unsigned layers = node->getMap()->getNumLayers();
    const unsigned children = node->getNumChildren();
    CSimpleOcean tool;
    // The command text must match exactly: a longer text, the removal text and one in other letter
    // case all leave the node as it was.
    for (const char* ignored : {"addCSimpleOceanx", "removeCSimpleOcean", "addcsimpleocean"})
        tool.apply(node.get(), ignored);
    EXPECT_EQ(node->getMap()->getNumLayers(), layers);
    EXPECT_EQ(node->getNumChildren(), children);

    tool.apply(node.get(), "addCSimpleOcean");
    ASSERT_EQ(node->getNumChildren(), children + 1);
    osg::ref_ptr<osg::MatrixTransform> first = dynamic_cast<osg::MatrixTransform*>(node->getChild(children));
    ASSERT_TRUE(first.valid());
    EXPECT_EQ(node->getMap()->getNumLayers(), layers + 1);
    EXPECT_EQ(node->getNumChildren(), children + 1);
    LayerVector all;
    node->getMap()->getLayers(all);
    // The new layer is appended, so it is the last one in the list.
    auto* ocean = dynamic_cast<Util::SimpleOceanLayer*>(all.back().get());
    ASSERT_TRUE(ocean);
    EXPECT_FLOAT_EQ(ocean->getOptions().opacity().get(), 0.9f);
    EXPECT_FLOAT_EQ(ocean->getOptions().maxAltitude().get(), 240000.f);
    ASSERT_TRUE(ocean->getMaskLayer());
    EXPECT_EQ(ocean->getMaskLayer()->getName(), "mask_ocean");

    osg::Vec3d expected;
    node->getMapSRS()->transformToWorld(osg::Vec3d(111, 34, 1500), expected);
    // The transform carries the world position of the first corner, and the vertices below it are
    // stored relative to that point.
    EXPECT_LT((first->getMatrix().getTrans() - expected).length(), 1e-6);
    ASSERT_EQ(first->getNumChildren(), 1u);
    auto* geode = dynamic_cast<osg::Geode*>(first->getChild(0));
    ASSERT_TRUE(geode);
    ASSERT_EQ(geode->getNumDrawables(), 1u);
    auto* geometry = geode->getDrawable(0)->asGeometry();
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
    ASSERT_TRUE(vertices);
    // The four corners around A (the tessellator may reorder and add).
    ASSERT_GE(vertices->size(), 4u);
    const osg::Vec3d corners[4] = {{111, 34, 1500}, {110, 34, 1500}, {110, 35, 1500}, {111, 35, 1500}};
    for (int i = 0; i < 4; ++i) {
        osg::Vec3d w;
        node->getMapSRS()->transformToWorld(corners[i], w);
        // The subtraction is done in doubles and the result then narrowed to float. World
        // coordinates run to millions of metres, where neighbouring floats lie up to half a metre
        // apart, so narrowing first would use up the tolerance.
        const osg::Vec3 local(w - expected);
        EXPECT_TRUE(std::any_of(vertices->begin(), vertices->end(),
                                [&](const osg::Vec3& v) { return (v - local).length() < 0.5f; }))
            << i;
    }
    auto* uv = dynamic_cast<osg::Vec2Array*>(geometry->getTexCoordArray(0));
    ASSERT_TRUE(uv);
    // Both arrays must stay the same length, because a vertex and its texture coordinate are
    // paired by index.
    ASSERT_EQ(uv->size(), vertices->size());
    // The minimum starts at 1 and the maximum at 0, the wrong way round, so the results reach 0
    // and 1 only if some vertex has those values.
    float minU = 1, maxU = 0, minV = 1, maxV = 0;
    for (const osg::Vec2& c : *uv) {
        minU = std::min(minU, c.x()), maxU = std::max(maxU, c.x());
        minV = std::min(minV, c.y()), maxV = std::max(maxV, c.y());
    }
    EXPECT_FLOAT_EQ(minU, 0.f);
    EXPECT_FLOAT_EQ(maxU, 1.f);
    EXPECT_FLOAT_EQ(minV, 0.f);
    EXPECT_FLOAT_EQ(maxV, 1.f);

    osg::StateSet* ss = geode->getStateSet();
    ASSERT_TRUE(ss);
    const struct { const char* name; int unit; } samplers[] = {
        {"reflection", 0}, {"defaultTex", 1}, {"refraction", 2}, {"normalTex", 3}};
    for (const auto& s : samplers) {
        // Starts at -1, so a uniform that cannot be read as an int is not mistaken for unit 0.
        int value = -1;
        ASSERT_TRUE(ss->getUniform(s.name)) << s.name;
        ss->getUniform(s.name)->get(value);
        EXPECT_EQ(value, s.unit) << s.name;
        // No picture under data/water here: the texture is bound regardless.
        EXPECT_TRUE(ss->getTextureAttribute(s.unit, osg::StateAttribute::TEXTURE)) << s.name;
    }
    osg::Uniform* time = ss->getUniform("time");
    ASSERT_TRUE(time && time->getUpdateCallback());
    auto* step = dynamic_cast<osg::UniformCallback*>(time->getUpdateCallback());
    float expectedTime = 0.f;
    // The callback is run by hand five times, as a frame's update would do, and needs no node
    // visitor for it.
    for (int i = 0; i < 5; ++i) {
        (*step)(time, nullptr);
        // Adds in double and narrows to float after every step, so that the expected value rounds
        // along the way. After five steps it is about 0.15.
        expectedTime = static_cast<float>(static_cast<double>(expectedTime) + 0.03);
    }
    float value = 0.f;
    time->get(value);
    EXPECT_FLOAT_EQ(value, expectedTime);

    // A second add adds again; the removal text takes nothing away.
    tool.build(node.get());
    EXPECT_EQ(node->getMap()->getNumLayers(), layers + 2);
    EXPECT_EQ(node->getNumChildren(), children + 2);
    QSignalSpy runs(&tool, &e3d::ICommand::isrun);
    // Deactivating reports that the tool is no longer running, but leaves both ocean layers and
    // both water transforms in place.
    tool.Deactive();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(runs[0][0].toBool());
    EXPECT_EQ(node->getNumChildren(), children + 2);
    EXPECT_EQ(CSimpleOcean::createTexture(""), nullptr);
    // Without a map node there is nothing to attach the water to, so the result is null. An empty
    // picture name gives no texture in the same way.
    EXPECT_EQ(tool.build(nullptr), nullptr);
}
