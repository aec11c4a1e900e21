// 10,000 batch model instances as the batch model tool places them (a model
// layer over the drawn points: model symbol, vertex placement, instancing,
// clamped to the terrain) drawn in a pbuffer, beside osgviewer drawing a
// generated .osgt of as many transforms sharing one model.
//
//   bench_batch_models WORK [instances=10000] [frames=200]
//
// Writes WORK/model.osgt (the model) and WORK/peer.osgt + WORK/view.path
// (osgviewer's scene and still camera path); prints
// "instances ms_per_frame peak_rss_kB".
#include "../globe/benchview.h"

#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/ModelLayer.h>

#include <osg/CoordinateSystemNode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgDB/WriteFile>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace earth::Symbology;

namespace {

const int kWidth = 480, kHeight = 360;
const double kLon = 116.0, kLat = 40.0, kStep = 0.0001; // about 10 m

osg::Matrixd view(const osg::EllipsoidModel& em)
{
    osg::Vec3d eye, centre;
    const int side = 100;
    const double lon = kLon + kStep * side / 2, lat = kLat + kStep * side / 2;
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), 2000.0, eye.x(), eye.y(),
                                 eye.z());
    em.convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), 0.0, centre.x(), centre.y(),
                                 centre.z());
    return osg::Matrixd::lookAt(eye, centre, osg::Vec3d(0, 0, 1));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string work = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 200;
    const int side = int(std::ceil(std::sqrt(double(count))));

    // The model: an 8 m box (about 3 px from the camera: not culled as small).
    osg::ref_ptr<osg::Geode> box = new osg::Geode;
    box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 4), 8.0f)));
    const std::string modelPath = work + "/model.osgt";
    osgDB::writeNodeFile(*box, modelPath);

    // The points, row by row, as a drawn line.
    osg::ref_ptr<LineString> line = new LineString;
    for (int i = 0; i < count; ++i)
        line->push_back(osg::Vec3d(kLon + kStep * (i % side), kLat + kStep * (i / side), 0));

    // osgviewer's scene: the same places, one shared model under each transform.
    osg::EllipsoidModel em;
    osg::ref_ptr<osg::Group> peer = new osg::Group;
    for (const osg::Vec3d& p : *line) {
        osg::Matrixd local;
        em.computeLocalToWorldTransformFromLatLongHeight(osg::DegreesToRadians(p.y()), osg::DegreesToRadians(p.x()), 0,
                                                         local);
        osg::ref_ptr<osg::MatrixTransform> t = new osg::MatrixTransform(
            osg::Matrixd::rotate(osg::DegreesToRadians(-10.0), osg::X_AXIS) *
            osg::Matrixd::rotate(osg::DegreesToRadians(50.0), osg::Z_AXIS) * local);
        t->addChild(box.get());
        peer->addChild(t.get());
    }
    osgDB::writeNodeFile(*peer, work + "/peer.osgt");
    const osg::Matrixd world = osg::Matrixd::inverse(view(em));
    std::ofstream path(work + "/view.path");
    path.precision(15);
    for (double t : {0.0, 5.0})
        path << t << " " << world.getTrans().x() << " " << world.getTrans().y() << " " << world.getTrans().z() << " "
             << world.getRotate().x() << " " << world.getRotate().y() << " " << world.getRotate().z() << " "
             << world.getRotate().w() << "\n";
    path.close();
    peer = nullptr;

    // Ours: the layer as the tool makes it.
    Style style;
    ModelSymbol* model = style.getOrCreate<ModelSymbol>();
    model->url() = StringExpression(modelPath);
    model->density() = 1.0f;
    model->placement() = InstanceSymbol::PLACEMENT_VERTEX;
    model->randomSeed() = 1u;
    model->heading() = NumericExpression(-50.0);
    model->pitch() = NumericExpression(-10.0);
    model->scale() = NumericExpression(1.0);
    style.getOrCreate<RenderSymbol>()->lighting() = false;
    style.getOrCreate<AltitudeSymbol>()->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    earth::Drivers::FeatureGeomModelOptions options;
    options.featureOptions().name() = "addModel";
    options.featureOptions().geometry() = line;
    options.featureOptions().buildSpatialIndex() = true;
    options.styles() = new StyleSheet;
    options.styles()->addStyle(style);
    options.compilerOptions().instancing() = true;
    osg::ref_ptr<earth::Map> map = new earth::Map();
    osg::ref_ptr<earth::ModelLayer> layer = new earth::ModelLayer("addmodels_1", options);
    map->addLayer(layer.get());
    osg::ref_ptr<earth::MapNode> mapNode = new earth::MapNode(map.get());

    osgViewer::Viewer viewer;
    if (!benchview::openPbuffer(viewer, kWidth, kHeight)) {
        std::fprintf(stderr, "no pbuffer\n");
        return 1;
    }
    viewer.setSceneData(mapNode.get());
    viewer.realize();
    viewer.getCamera()->setViewMatrix(view(em));
    benchview::settle(viewer, mapNode.get());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        viewer.frame();
    const double ms = 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu %.3f %ld\n", layer->getInstancePoints().size(), ms, usage.ru_maxrss);
    return 0;
}
