// One adjuster call on a work folder's in_cmrs.txt and in_pts.txt; prints
// the call's figures as "key value" lines for bundler_bench.py.
//   bench_bundler FOLDER [HELD_CAMERAS]
#include "bundler/bundler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

// Passes the folder's two input files to the adjuster, times the whole call from outside and
// prints that wall time beside the times the adjuster reports for reading, solving and writing.
// The three output files land in the same folder, so a second run there uses the same names.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_bundler FOLDER [HELD_CAMERAS]\n");
        return 2;
    }
    const std::string d = argv[1];
    // Zeroes every setting first, so those not assigned below are 0. Without the second argument
    // no camera is held.
    SbaSetInfo s{};
    s.fixedCameraCount = argc > 2 ? std::atoi(argv[2]) : 0;
    s.constant8 = 1;
    s.constant24 = 24;
    s.constant32 = 1;
    const auto start = std::chrono::steady_clock::now();
    const SbaResult r = SbaBundleAdjust((d + "/in_cmrs.txt").c_str(), (d + "/in_pts.txt").c_str(), nullptr,
                                        (d + "/out_motion.txt").c_str(), (d + "/out_struction.txt").c_str(),
                                        (d + "/out_sbafinal.txt").c_str(), &s, d.c_str());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("termination %d\niterations %d\nobservations %lld\ninitial_rms %.6f\nfinal_rms %.6f\n"
                "read_seconds %.3f\nsolve_seconds %.3f\nwrite_seconds %.3f\ncall_seconds %.3f\ntext %s\n",
                r.termination, r.iterations, static_cast<long long>(r.observations), r.initialRms, r.finalRms,
                r.readSeconds, r.solveSeconds, r.writeSeconds, wall, r.text);
    // The figures are printed before this, so a caller has them even when termination 8 turns into
    // exit code 1.
    return r.termination == 8 ? 1 : 0;
}
