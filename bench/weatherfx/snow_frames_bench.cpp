// Frame time with the snow tool's effect off and on, in a small viewer: a
// 2 km ground square and a point cloud of 200,000 points seen from 30 m
// above the ground, drawn into a pbuffer (Xvfb, Mesa's llvmpipe under
// testing/run-with-display.sh). The snow comes and goes as the tool puts it
// (snowEffect: a click, then the hub's event), under the scene's root.
//
//   weatherfx_snow_bench [frames=200] [rounds=3] [width=800] [height=600]
//
// Rounds of: snow off, FRAMES frames timed; snow on, FRAMES frames timed;
// the same snow put in by plain OSG (the effect and its transform made
// directly with the same settings, no tool or hub), FRAMES frames timed
// (each after 30 untimed frames). Prints one line per timed part:
// "off|on|plain milliseconds_per_frame".
#include "precipitationtools.h"
#include "weatherscene.h"

#include "../globe/benchview.h"

#include <engine/MessageCenter.h>

#include <osg/Fog>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Point>
#include <osg/Shape>
#include <osg/ShapeDrawable>
#include <osgParticle/PrecipitationEffect>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

struct NoAction : osgGA::GUIActionAdapter
{
    void requestRedraw() override {}
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
};

osg::ref_ptr<osg::Node> pointCloud(int n)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> xy(-500.0f, 500.0f), z(0.0f, 20.0f);
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
    for (int i = 0; i < n; ++i) {
        v->push_back(osg::Vec3(xy(rng), xy(rng), z(rng)));
        c->push_back(osg::Vec4(0.3f + v->back().z() / 40.0f, 0.6f, 0.3f, 1.0f));
    }
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(v.get());
    g->setColorArray(c.get(), osg::Array::BIND_PER_VERTEX);
    g->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, n));
    g->getOrCreateStateSet()->setAttribute(new osg::Point(2.0f));
    g->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(g.get());
    return geode;
}

double timeFrames(osgViewer::Viewer& viewer, int frames)
{
    for (int i = 0; i < 30; ++i)
        viewer.frame();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        viewer.frame();
    return 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int w = argc > 3 ? std::atoi(argv[3]) : 800, h = argc > 4 ? std::atoi(argv[4]) : 600;

    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Group> clouds = new osg::Group;
    root->addChild(clouds.get());
    clouds->addChild(pointCloud(200000).get());
    osg::ref_ptr<osg::Geode> ground = new osg::Geode;
    osg::ref_ptr<osg::ShapeDrawable> box = new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, -1), 2000, 2000, 2));
    box->setColor(osg::Vec4(0.5f, 0.45f, 0.4f, 1.0f));
    ground->addDrawable(box.get());
    root->addChild(ground.get());
    weatherfx::useGroups(root.get(), clouds.get());

    osgViewer::Viewer viewer;
    if (!benchview::openPbuffer(viewer, w, h)) {
        std::fprintf(stderr, "no pbuffer\n");
        return 1;
    }
    viewer.getCamera()->setProjectionMatrixAsPerspective(45.0, double(w) / h, 1.0, 10000.0);
    viewer.getCamera()->setClearColor(osg::Vec4(0.6f, 0.7f, 0.8f, 1.0f));
    viewer.setSceneData(root.get());
    viewer.realize();
    viewer.getCamera()->setViewMatrixAsLookAt(osg::Vec3d(-300, -300, 30), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));

    snowEffect snow;
    NoAction action;
    osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter;
    for (int r = 0; r < rounds; ++r) {
        std::printf("off %.3f\n", timeFrames(viewer, frames));
        std::fflush(stdout);
        snow.OnBeforeExcute(); // the click: on
        snow.handle(*event, action);
        if (!snow.effectNode()) {
            std::fprintf(stderr, "no snow\n");
            return 1;
        }
        std::printf("on %.3f\n", timeFrames(viewer, frames));
        std::fflush(stdout);
        snow.OnBeforeExcute(); // the click: off
        snow.handle(*event, action);

        osg::ref_ptr<osg::MatrixTransform> scaled = new osg::MatrixTransform(osg::Matrixd::scale(10, 10, 10));
        osg::ref_ptr<osgParticle::PrecipitationEffect> plain = new osgParticle::PrecipitationEffect();
        plain->snow(1.0f);
        scaled->addChild(plain.get());
        root->addChild(scaled.get());
        plain->setParticleSize(0.3f);
        plain->setUseFarLineSegments(true);
        plain->getFog()->setDensity(1.0f);
        std::printf("plain %.3f\n", timeFrames(viewer, frames));
        std::fflush(stdout);
        root->removeChild(scaled.get());
    }
    e3d::MessageCenter::SetActiveTool(nullptr);
    weatherfx::useGroups(nullptr, nullptr);
    return 0;
}
