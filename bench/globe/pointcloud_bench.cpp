// Frame time of point-cloud tiles drawn with the viewer's shading (the cull
// callback's visible-node texture each frame and the Potree program sizing
// every point by its visible depth) beside the same tiles drawn with a
// fixed point size and no program. Three full octree levels (73 tiles),
// 10,000 random points a tile, in the viewer's 800 x 600 pbuffer. The
// fixed size defaults to 1 pixel, the smallest the shading gives, so that
// the difference is the shading's own cost rather than more pixels filled.
//
// usage: globe_pointcloud_bench [frames] [points a tile] [rounds] [fixed size]
#include "benchtime.h"

#include <globe/CXEarthManipulator.h>
#include <globe/CXViewer.h>

#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/PagedLOD>
#include <osg/Point>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::mt19937 s_random;

// A tile of the cube at corner with edge size; octant k within its parent.
osg::ref_ptr<osg::PagedLOD> tile(const osg::Vec3& corner, float size, int k, int points, int levels)
{
    std::uniform_real_distribution<float> u(0.0f, size);
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array();
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array();
    for (int i = 0; i < points; ++i) {
        v->push_back(corner + osg::Vec3(u(s_random), u(s_random), u(s_random)));
        c->push_back(osg::Vec4(0.3f + v->back().z() / 400.0f, 0.6f, 0.3f, 1.0f));
    }
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
    g->setVertexArray(v.get());
    g->setVertexAttribArray(10, v.get(), osg::Array::BIND_PER_VERTEX);
    g->setColorArray(c.get(), osg::Array::BIND_PER_VERTEX);
    g->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, points));
    g->setUseDisplayList(false);
    g->setUseVertexBufferObjects(true);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(g.get());
    osg::ref_ptr<osg::MatrixTransform> xf = new osg::MatrixTransform();
    xf->setName("ZOKTmark" + std::to_string(k));
    xf->addChild(geode.get());
    osg::ref_ptr<osg::PagedLOD> t = new osg::PagedLOD();
    t->addChild(xf.get(), 0, 1e10f);
    if (levels > 1) {
        osg::Group* finer = new osg::Group();
        const float half = size / 2;
        for (int o = 0; o < 8; ++o)
            finer->addChild(tile(corner + osg::Vec3((o >> 2) & 1, (o >> 1) & 1, o & 1) * half, half, o, points, levels - 1));
        t->addChild(finer, 0, 1e10f);
    }
    return t;
}

double frameTime(CXViewer* viewer, int frames)
{
    viewer->getCompositeViewer()->frame();
    return benchtime::msPerFrame([viewer](int) { viewer->getCompositeViewer()->frame(); }, frames);
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 20;
    const int points = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const float fixedSize = argc > 4 ? static_cast<float>(std::atof(argv[4])) : 1.0f;
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->setOffscreenSize(800, 600);
    viewer->m_dataFolder = "/nonexistent"; // no earth file: the viewer's own manipulator on a flat scene
    viewer->InitOSG();
    if (!viewer->getViewer() || !viewer->getViewer()->getCamera()->getGraphicsContext()) {
        std::fprintf(stderr, "globe_pointcloud_bench: no GL context (run under a display)\n");
        return 1;
    }
    const float edge = 400.0f;
    s_random.seed(3);
    osg::ref_ptr<osg::PagedLOD> root = tile(osg::Vec3(-edge / 2, -edge / 2, 0), edge, 0, points, 3);
    root->setName("PoRoot");
    osg::StateSet* rs = root->getOrCreateStateSet();
    rs->addUniform(new osg::Uniform("spacing", 4.0f));
    rs->addUniform(new osg::Uniform("currentNodeSize", edge));
    rs->addUniform(new osg::Uniform("offset", osg::Vec3(-edge / 2, -edge / 2, 0)));

    // the same tiles (the same points) with a fixed point size, outside the
    // point-cloud group
    s_random.seed(3);
    osg::ref_ptr<osg::PagedLOD> plainRoot = tile(osg::Vec3(-edge / 2, -edge / 2, 0), edge, 0, points, 3);
    osg::ref_ptr<osg::Group> fixed = new osg::Group();
    fixed->getOrCreateStateSet()->setAttributeAndModes(new osg::Point(fixedSize), osg::StateAttribute::ON);
    fixed->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF); // points in their own colours, as shaded
    fixed->getOrCreateStateSet()->setMode(GL_POINT_SMOOTH, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
    fixed->addChild(plainRoot.get());

    auto* manipulator = dynamic_cast<CXEarthManipulator*>(viewer->getViewer()->getCameraManipulator());
    osg::Group* lidar = viewer->getLiDAR();
    std::vector<double> shaded, plain;
    for (int r = 0; r < rounds; ++r) {
        lidar->addChild(root.get());
        manipulator->setViewpoint(CXViewport(osg::Vec3d(0, 0, edge / 2), 30, -35, 900), 0);
        shaded.push_back(frameTime(viewer.get(), frames));
        lidar->removeChild(root.get());
        viewer->getRoot()->addChild(fixed.get());
        plain.push_back(frameTime(viewer.get(), frames));
        viewer->getRoot()->removeChild(fixed.get());
    }
    const double a = benchtime::median(shaded), b = benchtime::median(plain);
    std::printf("73 tiles x %d points\n", points);
    std::printf("frame time with the point-cloud shading: %.3f ms (median of %d x %d frames)\n", a, rounds, frames);
    std::printf("frame time with a fixed point size (%g px): %.3f ms\n", fixedSize, b);
    std::printf("ratio (shading / fixed): %.3f\n", a / b);
    viewer->UnInitOSG();
    return 0;
}
