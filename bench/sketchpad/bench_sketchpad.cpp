// Reads a path of "longitude latitude" lines and prints its straight
// (UTM-plane) length in metres as the measuring tool computes it, and the
// time the computation took (the file read and the start-up excluded).
#include "MeasureMath.h"

#include <earth/SpatialReference.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: bench_sketchpad <points.txt>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<osg::Vec3d> path;
    double lon = 0, lat = 0;
    while (in >> lon >> lat)
        path.emplace_back(lon, lat, 0);
    if (path.size() < 2) {
        std::cerr << "bench_sketchpad: fewer than two points in " << argv[1] << "\n";
        return 1;
    }
    osg::ref_ptr<earth::SpatialReference> wgs84 = earth::SpatialReference::create("wgs84");
    const auto t0 = std::chrono::steady_clock::now();
    const double metres = sketchpad::straightLength(wgs84.get(), path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.3f\n", metres);
    std::fprintf(stderr, "length of %zu points: %.6f s\n", path.size(), seconds);
    return 0;
}
