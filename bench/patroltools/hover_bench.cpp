// Hover picking and rectangle selection of the anomaly editing tool over
// many indexed anomaly overlays on the demo globe (a 1280 x 800 pbuffer on
// the display, 3 km above 110°E 30°N looking down, after the pager has gone
// idle).
//
//   patroltools_hover_bench hover [overlays] [frames] [rounds] [out.osgt out.path]
//       frame time with the tool's hover picker in the view and without it,
//       the mouse moving over the overlays every frame (median of rounds);
//       then writes what was drawn (terrain tiles and overlay meshes, plain
//       OSG geometry with their world placement) and the camera, for
//       osgviewer. Each run of frames prints its cull and draw traversal
//       times; with HOVER_BENCH_FRAME=file.ppm the last frame is written as
//       a binary PPM, to compare two builds pixel by pixel.
//   patroltools_hover_bench select [overlays] [steps]
//       a Shift-drag of the tool from corner to corner of the view in
//       `steps` moves: the milliseconds of the drag's frames and the
//       overlays selected.
#include "CeditDiff.h"
#include "HoverPicker.h"

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/ImageOverlay.h>
#include <earth/MapNode.h>
#include <earth/ObjectIndex.h>
#include <earth/RTTPicker.h>
#include <earth/TerrainEngineNode.h>
#include <earth/Viewpoint.h>

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/TexEnv>
#include <osgDB/DatabasePager>
#include <osgDB/Options>
#include <osgDB/WriteFile>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <time.h>
#include <vector>

namespace {

const int kWidth = 1280, kHeight = 800;
const double kLon = 110.0, kLat = 30.0, kRange = 3000.0;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void settle(CXViewer* viewer)
{
    osgViewer::View* view = viewer->getViewer();
    for (int i = 0, quiet = 0; i < 3000 && quiet < 10; ++i) {
        viewer->getCompositeViewer()->frame();
        osgDB::DatabasePager* p = view->getDatabasePager();
        quiet = (p->getRequestsInProgress() || p->getFileRequestListSize() || p->getDataToMergeListSize()) ? 0 : quiet + 1;
    }
}

// N overlays on a square grid filling the middle of the view, each a small
// picture of its own colour, under "diffImageOverlay" / first group as the
// inspection core hangs them, each in the object index.
void addOverlays(earth::MapNode* map, int n)
{
    const int side = int(std::ceil(std::sqrt(double(n))));
    // About 2.4 km wide at 30°N: the view's middle.
    const double span = 0.024, cell = span / side, lon0 = kLon - span / 2, lat0 = kLat - span / 2;
    osg::ref_ptr<osg::Group> holder = new osg::Group;
    holder->setName("diffImageOverlay");
    osg::ref_ptr<osg::Group> first = new osg::Group;
    holder->addChild(first.get());
    for (int i = 0; i < n; ++i) {
        osg::ref_ptr<osg::Image> picture = new osg::Image;
        picture->allocateImage(8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        for (int p = 0; p < 64; ++p) {
            unsigned char* px = picture->data() + 4 * p;
            px[0] = (i * 37) % 256, px[1] = (i * 91) % 256, px[2] = 200, px[3] = 255;
        }
        osg::ref_ptr<earth::Annotation::ImageOverlay> overlay = new earth::Annotation::ImageOverlay(map, picture.get());
        const double x = lon0 + (i % side) * cell, y = lat0 + (i / side) * cell;
        overlay->setBounds(earth::Symbology::Bounds(x + cell * 0.1, y + cell * 0.1, x + cell * 0.9, y + cell * 0.9));
        overlay->setName("d" + std::to_string(i));
        earth::Registry::objectIndex()->tagNode(overlay.get(), overlay.get());
        first->addChild(overlay.get());
    }
    map->addChild(holder.get());
}

// Every drawable under a node, as plain geodes under transforms that carry
// their world placement: what osgviewer can read of the drawn scene. The
// globe's composed shaders cannot be written, so what they do is written
// as plain OSG state and geometry instead, for the peer to draw the same
// picture: a terrain tile's composite texture goes to unit 0 (decal over
// the tile's colour, unlit: the sun's ambient of 1 leaves ours unlit too),
// and the depth offset that lifts the overlays off the ground is applied to
// their vertices for the camera they are drawn from.
class Flatten : public osg::NodeVisitor
{
public:
    explicit Flatten(const osg::Vec3d& eye) : NodeVisitor(TRAVERSE_ACTIVE_CHILDREN), out(new osg::Group), m_eye(eye) {}
    void apply(osg::Geode& geode) override
    {
        addAll(geode);
    }
    void apply(osg::Group& group) override
    {
        std::vector<osg::Drawable*> drawables;
        for (unsigned i = 0; i < group.getNumChildren(); ++i)
            if (osg::Drawable* d = group.getChild(i)->asDrawable())
                drawables.push_back(d);
        if (!drawables.empty()) {
            osg::ref_ptr<osg::Geode> geode = new osg::Geode;
            geode->setStateSet(group.getStateSet());
            for (osg::Drawable* d : drawables)
                geode->addDrawable(d);
            place(geode.get());
        }
        traverse(group);
    }
    osg::ref_ptr<osg::Group> out;

private:
    void addAll(osg::Geode& geode)
    {
        osg::ref_ptr<osg::Geode> copy = new osg::Geode;
        copy->setStateSet(geode.getStateSet());
        for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
            copy->addDrawable(geode.getDrawable(i));
        place(copy.get());
    }
    void place(osg::Geode* geode)
    {
        // The state set above the geode along the path (textures of the
        // overlays, the terrain's) goes onto it, without the composed programs.
        osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
        for (osg::Node* node : getNodePath())
            if (node->getStateSet())
                state->merge(*node->getStateSet());
        if (geode->getStateSet())
            state->merge(*geode->getStateSet());
        state->removeAttribute(osg::StateAttribute::PROGRAM);
        const int composite = earth::TerrainEngineNode::kCompositeUnit;
        if (osg::StateAttribute* texture = state->getTextureAttribute(composite, osg::StateAttribute::TEXTURE)) {
            osg::ref_ptr<osg::StateAttribute> keep = texture;
            state->removeTextureAttribute(composite, osg::StateAttribute::TEXTURE);
            state->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
            state->setTextureAttribute(0, new osg::TexEnv(osg::TexEnv::DECAL));
            state->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
        }
        const osg::Matrixd world = osg::computeLocalToWorld(getNodePath());
        osg::Vec4f offset;
        if (osg::Uniform* u = state->getUniform("oe_depthOffset_params"))
            if (u->get(offset))
                lift(geode, world, offset);
        geode->setStateSet(state.get());
        osg::ref_ptr<osg::MatrixTransform> at = new osg::MatrixTransform(world);
        at->addChild(geode);
        out->addChild(at.get());
    }
    // Each vertex moved towards the eye by the bias the depth offset takes
    // at its range (min bias, max bias, min range, max range), on copies.
    void lift(osg::Geode* geode, const osg::Matrixd& world, const osg::Vec4f& p)
    {
        const osg::Matrixd local = osg::Matrixd::inverse(world);
        for (unsigned i = 0; i < geode->getNumDrawables(); ++i) {
            osg::Geometry* g = geode->getDrawable(i)->asGeometry();
            const osg::Vec3Array* verts = g ? dynamic_cast<const osg::Vec3Array*>(g->getVertexArray()) : nullptr;
            if (!verts)
                continue;
            osg::ref_ptr<osg::Geometry> copy = new osg::Geometry(*g, osg::CopyOp::SHALLOW_COPY);
            osg::ref_ptr<osg::Vec3Array> moved = new osg::Vec3Array(*verts);
            for (osg::Vec3& v : *moved) {
                const osg::Vec3d w = osg::Vec3d(v) * world;
                osg::Vec3d ray = w - m_eye;
                const double range = ray.normalize();
                const double t = std::min(std::max((range - p.z()) / std::max(double(p.w() - p.z()), 1.0), 0.0), 1.0);
                const double bias = std::min(p.x() + (p.y() - p.x()) * t, range * 0.5);
                v = osg::Vec3((w - ray * bias) * local);
            }
            copy->setVertexArray(moved.get());
            geode->setDrawable(i, copy.get());
        }
    }
    osg::Vec3d m_eye;
};

void writePeerScene(CXViewer* viewer, const std::string& osgt, const std::string& path)
{
    const osg::Matrixd eye = osg::Matrixd::inverse(viewer->getViewer()->getCamera()->getViewMatrix());
    Flatten flatten(eye.getTrans());
    viewer->getMapNode()->accept(flatten);
    // all digits: six would place world coordinates metres off
    osgDB::writeNodeFile(*flatten.out, osgt, new osgDB::Options("precision 17"));
    // An animation path that holds the camera where ours is.
    const osg::Vec3d t = eye.getTrans();
    const osg::Quat q = eye.getRotate();
    std::ofstream file(path);
    file.precision(17);
    for (double time : {0.0, 5.0})
        file << time << " " << t.x() << " " << t.y() << " " << t.z() << " " << q.x() << " " << q.y() << " " << q.z()
             << " " << q.w() << "\n";
    std::printf("peer scene: %u placed geodes in %s, camera in %s\n", flatten.out->getNumChildren(), osgt.c_str(),
                path.c_str());
}

// The view's colour buffer as a binary PPM, top row first: two builds'
// frames compared pixel by pixel.
void writeFrame(CXViewer* viewer, const char* file)
{
    viewer->getCompositeViewer()->frame();
    osg::ref_ptr<osg::Image> image = new osg::Image;
    viewer->getViewer()->getCamera()->getGraphicsContext()->makeCurrent();
    image->readPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE);
    if (FILE* f = std::fopen(file, "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        for (int r = kHeight - 1; r >= 0; --r)
            std::fwrite(image->data(0, r), 1, 3 * kWidth, f);
        std::fclose(f);
    }
}

// CPU time of the whole process (every thread, llvmpipe's too): what the
// frames cost apart from how busy the machine is.
double cpuNow()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

double framesWithMouse(CXViewer* viewer, int frames)
{
    osgViewer::View* view = viewer->getViewer();
    osg::Stats* stats = view->getCamera()->getStats();
    stats->collectStats("rendering", true);
    std::vector<double> cull, draw;
    const double start = now(), cpuStart = cpuNow();
    for (int i = 0; i < frames; ++i) {
        // Across the overlays, a few pixels a frame.
        view->getEventQueue()->mouseMotion(340 + (i * 7) % 600, 200 + (i * 3) % 400);
        viewer->getCompositeViewer()->frame();
        const unsigned f = viewer->getCompositeViewer()->getFrameStamp()->getFrameNumber();
        double c = 0, d = 0;
        stats->getAttribute(f, "Cull traversal time taken", c);
        stats->getAttribute(f, "Draw traversal time taken", d);
        cull.push_back(1000.0 * c);
        draw.push_back(1000.0 * d);
    }
    const double ms = 1000.0 * (now() - start) / frames, cpu = 1000.0 * (cpuNow() - cpuStart) / frames;
    std::printf("  %.3f ms a frame (CPU %.3f ms): cull %.3f ms, draw traversal %.3f ms (medians)\n", ms, cpu, median(cull),
                median(draw));
    return ms;
}

bool isOverlay(earth::ObjectID id)
{
    return earth::Registry::objectIndex()->get<earth::Annotation::ImageOverlay>(id).valid();
}

int hover(CXViewer* viewer, int frames, int rounds, const char* osgt, const char* path)
{
    HoverPicker picker(&isOverlay, false);
    std::vector<double> on, off;
    framesWithMouse(viewer, frames);  // warm
    for (int r = 0; r < rounds; ++r) {
        off.push_back(framesWithMouse(viewer, frames));
        picker.install();
        on.push_back(framesWithMouse(viewer, frames));
        picker.remove();
    }
    const double a = median(on), b = median(off);
    std::printf("frame time, hover picker on:  %.3f ms (median of %d x %d frames)\n", a, rounds, frames);
    std::printf("frame time, hover picker off: %.3f ms\n", b);
    std::printf("ratio (on / off): %.3f\n", a / b);
    picker.install();
    framesWithMouse(viewer, 10);
    std::printf("hover id after the moves: %d\n", picker.hoverId());
    picker.remove();
    // The picker's own work, as the hover picker does it on a mouse move.
    osg::ref_ptr<earth::Util::RTTPicker> alone = new earth::Util::RTTPicker(256);
    alone->addChild(viewer->getMapNode());
    osg::ref_ptr<HoverPick> callback = new HoverPick(&isOverlay, false);
    const int picks = 500;
    const double start = now();
    for (int i = 0; i < picks; ++i)
        alone->pick(viewer->getViewer(), 340 + (i * 7) % 600, 200 + (i * 3) % 400, callback.get());
    std::printf("one hover pick alone: %.3f ms (%d picks)\n", 1000.0 * (now() - start) / picks, picks);
    if (const char* file = std::getenv("HOVER_BENCH_FRAME"))
        writeFrame(viewer, file);
    if (osgt && path)
        writePeerScene(viewer, osgt, path);
    return 0;
}

// The tool's own handling time, apart from the frame it runs in.
class Timed : public osgGA::GUIEventHandler
{
public:
    explicit Timed(osgGA::GUIEventHandler* tool) : m_tool(tool) {}
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override
    {
        const double start = now();
        const bool done = m_tool->handle(ea, aa);
        if (ea.getEventType() == osgGA::GUIEventAdapter::DRAG)
            seconds += now() - start;
        return done;
    }
    double seconds = 0;

private:
    osg::ref_ptr<osgGA::GUIEventHandler> m_tool;
};

int select(CXViewer* viewer, int steps)
{
    osgViewer::View* view = viewer->getViewer();
    CeditDiff* tool = new CeditDiff;
    osg::ref_ptr<osgGA::GUIEventHandler> held = tool;
    tool->Active();
    tool->OnMessage("addPick");
    tool->OnMessage("FrameSelect");
    osg::ref_ptr<Timed> timed = new Timed(tool);
    view->addEventHandler(timed.get());
    osgGA::EventQueue* events = view->getEventQueue();
    const float x0 = 20, y0 = 20, x1 = kWidth - 20, y1 = kHeight - 20;
    events->mouseMotion(x0, y0);
    viewer->getCompositeViewer()->frame();
    events->keyPress(osgGA::GUIEventAdapter::KEY_Shift_L);
    events->mouseButtonPress(x0, y0, 1);
    viewer->getCompositeViewer()->frame();
    const double start = now();
    for (int i = 1; i <= steps; ++i) {
        events->mouseMotion(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        viewer->getCompositeViewer()->frame();
    }
    const double ms = 1000.0 * (now() - start);
    events->mouseButtonRelease(x1, y1, 1);
    events->keyRelease(osgGA::GUIEventAdapter::KEY_Shift_L);
    viewer->getCompositeViewer()->frame();
    int lit = 0;
    earth::MapNode* map = viewer->getMapNode();
    for (unsigned i = 0; i < map->getNumChildren(); ++i)
        if (map->getChild(i)->getName() == "diffImageOverlay")
            for (unsigned j = 0; j < map->getChild(i)->asGroup()->getChild(0)->asGroup()->getNumChildren(); ++j)
                lit += CeditDiff::isHighlighted(dynamic_cast<earth::Annotation::ImageOverlay*>(
                    map->getChild(i)->asGroup()->getChild(0)->asGroup()->getChild(j)));
    std::printf("shift-drag of %d steps: %.3f ms (%.3f ms a step, frame included), %d overlays selected\n", steps, ms,
                ms / steps, lit);
    std::printf("the tool's handling of the drag: %.3f ms a step\n", 1000.0 * timed->seconds / steps);
    // The same number of frames without the tool.
    view->removeEventHandler(timed.get());
    const double plain = framesWithMouse(viewer, steps);
    std::printf("the same frames without the tool: %.3f ms a frame\n", plain);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "hover";
    const int overlays = argc > 2 ? std::atoi(argv[2]) : (mode == "select" ? 5000 : 1000);
    QApplication app(argc, argv);
    const std::string dir = "/tmp/patroltools_hover_bench";
    const std::string make = "bash " SOURCE_DIR "/globe/demo/make_demo_data.sh " + dir + " > /dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "patroltools_hover_bench: cannot make the demo data in %s\n", dir.c_str());
        return 1;
    }
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->setOffscreenSize(kWidth, kHeight);
    viewer->m_dataFolder = dir;
    viewer->InitOSG();
    osgViewer::View* view = viewer->getViewer();
    if (!view || !view->getCamera()->getGraphicsContext()) {
        std::fprintf(stderr, "patroltools_hover_bench: no GL context (run under a display)\n");
        return 1;
    }
    view->getEventQueue()->getCurrentEventState()->setInputRange(0, 0, kWidth, kHeight);
    viewer->getEarthManipulator()->setViewpoint(earth::Viewpoint("", kLon, kLat, 0, 0.0, -90.0, kRange), 0.0);
    addOverlays(viewer->getMapNode(), overlays);
    settle(viewer.get());
    std::printf("%d overlays, %d x %d\n", overlays, kWidth, kHeight);
    int rc;
    if (mode == "select")
        rc = select(viewer.get(), argc > 3 ? std::atoi(argv[3]) : 50);
    else
        rc = hover(viewer.get(), argc > 3 ? std::atoi(argv[3]) : 200, argc > 4 ? std::atoi(argv[4]) : 5,
                   argc > 6 ? argv[5] : nullptr, argc > 6 ? argv[6] : nullptr);
    std::fflush(stdout);
    std::_Exit(rc);  // the viewer's and the tool's teardown is not measured
}
