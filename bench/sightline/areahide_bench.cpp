// Area hide over many placed models, and the texture loader's idle cost.
//
//   sightline_areahide_bench hide N CENTRES.csv
//       N models (a grid, 30 m apart, each a paged node with a 10 m box
//       under its placing transform) below one building group; times the
//       hide by a 12-vertex star polygon (the walk, the bounds, the frame,
//       the ring test) and prints the count hidden and the seconds. Writes
//       the models' centres and the polygon for the NumPy side.
//   sightline_areahide_bench idle SECONDS
//       the texture loader thread, started and left without requests; the
//       process's processor seconds over that wall time.
#include "core/AreaHide.h"
#include "paging/TextureQueue.h"

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

int hide(int n, const char* centresFile)
{
    const int side = static_cast<int>(std::ceil(std::sqrt(n)));
    osg::ref_ptr<osg::Geode> box = new osg::Geode;
    box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 5), 10.0f)));
    osg::ref_ptr<osg::Group> group = new osg::Group;
    std::ofstream centres(centresFile);
    centres.precision(17);
    for (int i = 0; i < n; ++i) {
        const osg::Vec3d at((i % side) * 30.0, (i / side) * 30.0, 0.0);
        osg::ref_ptr<osg::PagedLOD> lod = new osg::PagedLOD;
        lod->addChild(box.get(), 0, 1e7);
        osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform(osg::Matrixd::translate(at));
        place->addChild(lod.get());
        group->addChild(place.get());
        centres << "c," << at.x() << "," << at.y() << "\n";
    }
    // A star around the grid's middle reaching to its borders.
    const double mid = (side - 1) * 15.0;
    osg::ref_ptr<osg::Vec3dArray> star = new osg::Vec3dArray;
    for (int k = 0; k < 12; ++k) {
        const double r = (k % 2 ? 0.45 : 1.0) * mid, a = k * M_PI / 6.0 + 0.01;
        star->push_back(osg::Vec3d(mid + r * std::cos(a), mid + r * std::sin(a), 0.0));
        centres << "p," << star->back().x() << "," << star->back().y() << "\n";
    }
    centres.close();
    const auto start = std::chrono::steady_clock::now();
    const int hidden = sightline::hideBuildingsInPolygon(group.get(), *star);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("hidden %d of %d in %.6f s\n", hidden, n, seconds);
    return 0;
}

int idle(double seconds)
{
    osg::ref_ptr<sightline::TextureQueue> queue = new sightline::TextureQueue;
    osg::ref_ptr<sightline::TextureThread> thread = new sightline::TextureThread(queue.get());
    thread->start();
    const double before = processorSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = processorSeconds() - before;
    thread->cancel();
    std::printf("idle %.1f s: %.6f processor s (%.4f %%)\n", seconds, used, 100.0 * used / seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "hide") == 0)
        return hide(std::atoi(argv[2]), argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "idle") == 0)
        return idle(std::atof(argv[2]));
    std::fprintf(stderr, "usage: %s hide N CENTRES.csv | idle SECONDS\n", argv[0]);
    return 2;
}
