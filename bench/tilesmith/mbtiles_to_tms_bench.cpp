// One run of Tilesmith's MBTiles to TMS conversion, timed in its process,
// for mbtiles_to_tms_bench.py.
//
//   bench_mbtiles_to_tms IN.mbtiles OUT/tilemapresource.xml THREADS
//
// Prints "tiles seconds" (tiles written, wall seconds of the conversion).
#include "TileConversion.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IN.mbtiles OUT.xml THREADS\n", argv[0]);
        return 2;
    }
    const int threads = std::atoi(argv[3]);
    const auto start = std::chrono::steady_clock::now();
    const tilesmith::ConversionResult r =
        tilesmith::mbtilesToTms(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), threads);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%llu %.6f\n", r.written(), s);
    return 0;
}
