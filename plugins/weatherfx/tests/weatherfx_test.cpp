// Weatherfx's tools on the globe viewer's scene groups (built without a
// window): the render-mode uniform of the point-cloud group (its value in an
// .osgt dump, the viewer's own uniform object kept), and the snow and rain
// transforms under the root, each tool taking out only its own.
#include "precipitationtools.h"
#include "rendermodetools.h"
#include "testsupport.h"
#include "weatherscene.h"

#include <engine/MessageCenter.h>
#include <globe/CXViewer.h>

#include <gtest/gtest.h>

#include <osg/MatrixTransform>
#include <osg/Uniform>
#include <osgDB/WriteFile>
#include <osgGA/GUIActionAdapter>
#include <osgParticle/PrecipitationEffect>

#include <QFile>
#include <QRegExp>

#include <cmath>

namespace {

struct NoAction : osgGA::GUIActionAdapter
{
    void requestRedraw() override {}
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
};

class Weatherfx : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewer = new CXViewer(nullptr);
        viewer->InitSceneGraph();
        root = g_pCXviewer->getRoot();
        clouds = g_pCXviewer->getLiDAR();
        viewerUniform = clouds->getStateSet()->getUniform(weatherfx::kDrawModeUniform);
        ASSERT_NE(viewerUniform, nullptr);
        uniforms = clouds->getStateSet()->getUniformList().size();
        children = root->getNumChildren();
    }
    void TearDown() override
    {
        e3d::MessageCenter::SetActiveTool(nullptr); // the tools end with the test
    }

    // One event of the main view for the current handler.
    void frame(osgGA::GUIEventHandler& handler)
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter();
        NoAction action;
        EXPECT_FALSE(handler.handle(*event, action));
    }
    float mode()
    {
        float value = -1;
        clouds->getStateSet()->getUniform(weatherfx::kDrawModeUniform)->get(value);
        return value;
    }
    // The transforms under the root that carry a precipitation effect.
    std::vector<osg::MatrixTransform*> effects()
    {
        std::vector<osg::MatrixTransform*> found;
        for (unsigned i = 0; i < root->getNumChildren(); ++i)
            if (auto* t = dynamic_cast<osg::MatrixTransform*>(root->getChild(i)))
                if (t->getNumChildren() == 1 && dynamic_cast<osgParticle::PrecipitationEffect*>(t->getChild(0)))
                    found.push_back(t);
        return found;
    }

    osg::ref_ptr<CXViewer> viewer;
    osg::Group* root = nullptr;
    osg::Group* clouds = nullptr;
    osg::ref_ptr<osg::Uniform> viewerUniform;
    size_t uniforms = 0;
    unsigned children = 0;
};

} // namespace

TEST_F(Weatherfx, RenderModesSetTheViewersUniform)
{
    LRmodeDEF def;
    LRmodeCLA cla;
    LRmodeELE ele;
    LRmodeINT intensity;
    EXPECT_EQ(ele.Key(), "704 Lidarrender_ele");
    EXPECT_EQ(ele.CommandType(), "渲染");

    ele.OnBeforeExcute();
    frame(ele);
    EXPECT_EQ(mode(), 2.0f);
    const QString dump = suitetest::freshDir("dump") + "/clouds.osgt";
    ASSERT_TRUE(osgDB::writeNodeFile(*clouds, dump.toStdString()));
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QRegExp("Name \"PotreeDrawmode\"[^}]*FloatArray 1\\s*\\{\\s*2\\s*\\}")))
        << text.toStdString();

    // Each click switches; every event while current sets the value again.
    const struct { RenderModeTool* tool; float value; } clicks[] = {
        {&cla, 1.0f}, {&cla, 0.0f}, {&cla, 1.0f}, {&intensity, 3.0f}, {&intensity, 0.0f}, {&def, 0.0f}};
    for (const auto& click : clicks) {
        click.tool->OnBeforeExcute();
        viewerUniform->set(9.0f);
        frame(*click.tool);
        EXPECT_EQ(mode(), click.value) << click.tool->Key();
    }
    // The default tool sets its value once: a later change stays.
    viewerUniform->set(7.0f);
    frame(def);
    EXPECT_EQ(mode(), 7.0f);
    // One uniform object all along.
    EXPECT_EQ(clouds->getStateSet()->getUniform(weatherfx::kDrawModeUniform), viewerUniform.get());
    EXPECT_EQ(clouds->getStateSet()->getUniformList().size(), uniforms);
}

TEST_F(Weatherfx, SnowAndRainComeAndGoOnTheirOwn)
{
    snowEffect snow;
    rainEffect rain;
    EXPECT_EQ(snow.Key(), "710 snow_effect");
    EXPECT_EQ(rain.Key(), "711 rain_effect");

    // Two clicks before an event: one effect.
    snow.OnBeforeExcute();
    snow.OnBeforeExcute();
    frame(snow);
    ASSERT_EQ(effects().size(), 1u);
    osg::MatrixTransform* snowNode = effects()[0];
    EXPECT_EQ(snowNode, snow.effectNode().get());
    EXPECT_EQ(snowNode->getMatrix().getScale(), osg::Vec3d(10, 10, 10));
    auto* snowEffectNode = dynamic_cast<osgParticle::PrecipitationEffect*>(snowNode->getChild(0));
    ASSERT_NE(snowEffectNode, nullptr);
    EXPECT_FLOAT_EQ(snowEffectNode->getParticleSize(), 0.3f);
    EXPECT_TRUE(snowEffectNode->getUseFarLineSegments());
    EXPECT_FLOAT_EQ(snowEffectNode->getFog()->getDensity(), 1.0f);

    rain.OnBeforeExcute();
    frame(rain);
    ASSERT_EQ(effects().size(), 2u);
    auto* rainEffectNode = dynamic_cast<osgParticle::PrecipitationEffect*>(rain.effectNode()->getChild(0));
    ASSERT_NE(rainEffectNode, nullptr);
    // Rain falls faster than snow.
    EXPECT_GT(std::fabs(rainEffectNode->getParticleSpeed()), 2 * std::fabs(snowEffectNode->getParticleSpeed()));

    snow.OnBeforeExcute();
    frame(snow);
    ASSERT_EQ(effects().size(), 1u);
    EXPECT_EQ(effects()[0], rain.effectNode().get());
    EXPECT_EQ(snow.effectNode(), nullptr);
    EXPECT_EQ(root->getNumChildren(), children + 1); // the viewer's groups and the rain
}
