// TMS to MBTiles: the tile tool's conversion beside a Python sqlite3 byte
// copy of the same PNG files in one transaction (the I/O floor) and
// gdal_translate -of MBTILES + gdaladdo from the raster the set was cut from.
//
//   tms_to_mbtiles_bench [threads=8] [work folder=/tmp/tms_to_mbtiles_bench] [max zoom=9]
#include "TileConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace {

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    // Standard error joins standard output here, so the single readAll() below returns everything
    // the program said. It is printed only when the run failed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The -1 lifts QProcess's default limit of 30 seconds, which cutting or converting a large set
    // can exceed. The exit code means something only after a normal exit, so the exit status is
    // tested first.
    const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAll().constData());
    return ok;
}

// A patterned RGB raster over 100..120 E, 25..35 N, cut by gdal2tiles.py.
bool makeSet(const QString& work, int maxZoom, int threads)
{
    // The XML file stands for a finished set: when it is there, the tiles and r.tif from an
    // earlier run in this work folder are used again.
    if (QFile::exists(work + "/tms/tilemapresource.xml"))
        return true;
    QDir().mkpath(work);
    // Both pixel sides are 20/8192 = 10/4096 = 0.00244 degrees. Red runs from 0 to 255 from west
    // to east and green from north to south, while blue stays within 28..228, so no band overflows
    // a byte. Setting d to None closes the raster, which writes it out before gdal2tiles.py reads
    // it.
    const QString script = QStringLiteral(
        "import sys, numpy as np\n"
        "from osgeo import gdal, osr\n"
        "w, h = 8192, 4096\n"
        "y, x = np.mgrid[0:h, 0:w]\n"
        "d = gdal.GetDriverByName('GTiff').Create(sys.argv[1], w, h, 3, gdal.GDT_Byte, ['TILED=YES'])\n"
        "d.SetGeoTransform([100, 20.0 / w, 0, 35, 0, -10.0 / h])\n"
        "s = osr.SpatialReference(); s.ImportFromEPSG(4326); d.SetProjection(s.ExportToWkt())\n"
        "d.GetRasterBand(1).WriteArray((x * 255 // (w - 1)).astype(np.uint8))\n"
        "d.GetRasterBand(2).WriteArray((y * 255 // (h - 1)).astype(np.uint8))\n"
        "d.GetRasterBand(3).WriteArray((128 + 100 * np.sin(x / 40.0) * np.cos(y / 30.0)).astype(np.uint8))\n"
        "d = None\n");
    // The && keeps gdal2tiles.py from starting when the raster could not be made.
    return run(SUITE_PYTHON_FOR_BENCH, {"-c", script, work + "/r.tif"}) &&
           run("gdal2tiles.py", {"--profile=geodetic", "--tmscompatible", "-z", QString("0-%1").arg(maxZoom), "-w",
                                 "none", "-q", QString("--processes=%1").arg(threads), work + "/r.tif", work + "/tms"});
}

// The index exists before the first insert, so its upkeep is part of the measured time, and "with
// con" commits all rows at once. The key comes from the path: 9/796/12.png becomes (9, 796, 12).
// TMS and MBTiles both count rows from the south, so the row is stored unflipped.
const char* kByteCopy = R"(import os, sqlite3, sys
root, db = sys.argv[1], sys.argv[2]
con = sqlite3.connect(db)
con.execute('CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)')
con.execute('CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row)')
n = 0
with con:
    for z in os.listdir(root):
        if not z.isdigit(): continue
        for x in os.listdir(os.path.join(root, z)):
            for f in [f for f in os.listdir(os.path.join(root, z, x)) if f.endswith('.png')]:
                with open(os.path.join(root, z, x, f), 'rb') as t:
                    con.execute('INSERT INTO tiles VALUES (?,?,?,?)', (int(z), int(x), int(f[:-4]), t.read()))
                n += 1
con.close()
print(n)
)";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
    const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp/tms_to_mbtiles_bench");
    const int maxZoom = argc > 3 ? std::atoi(argv[3]) : 9;
    if (!makeSet(work, maxZoom, threads))
        return 1;
    // Counted on disk, apart from what the conversion reports, and used as the tile count for the
    // byte copy's rate.
    int pngs = 0;
    for (QDirIterator it(work + "/tms", {"*.png"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++pngs;
    // The work folder outlives a run, and CREATE TABLE in the byte copy would fail on a copy.db
    // that already holds the table.
    for (const char* name : {"ours.db", "copy.db", "gdal.mbtiles"})
        QFile::remove(work + "/" + name);

    QElapsedTimer clock;
    clock.start();
    const tilesmith::ConversionResult r =
        tilesmith::tmsToMbtiles(work + "/tms/tilemapresource.xml", work + "/ours.db", threads);
    const double ours = clock.nsecsElapsed() / 1e9;
    if (!r.ok) {
        std::fprintf(stderr, "ours failed: %s\n", qPrintable(r.error));
        return 1;
    }
    // From here on the times include starting the other programs, while the conversion above ran
    // inside this process.
    clock.restart();
    if (!run(SUITE_PYTHON_FOR_BENCH, {"-c", kByteCopy, work + "/tms", work + "/copy.db"}))
        return 1;
    const double copy = clock.nsecsElapsed() / 1e9;
    clock.restart();
    // Both steps share one time, since gdal_translate writes only the full resolution and gdaladdo
    // adds the lower levels to that same file.
    if (!run("gdal_translate", {"-q", "-of", "MBTILES", "-co", "TILE_FORMAT=PNG", work + "/r.tif", work + "/gdal.mbtiles"}) ||
        !run("gdaladdo", {"-q", "-r", "average", work + "/gdal.mbtiles"}))
        return 1;
    const double gdal = clock.nsecsElapsed() / 1e9;

    std::printf("tiles: %d PNGs (levels 0-%d), threads %d\n", pngs, maxZoom, threads);
    std::printf("ours (tmsToMbtiles)           %8.3f s  %9.0f tiles/s  (%llu written)\n", ours, r.written() / ours,
                r.written());
    // Ratios are times, so below 1 means the tile tool was quicker: 2 s against 4 s prints 0.50.
    std::printf("python sqlite3 byte copy      %8.3f s  %9.0f tiles/s  ours/copy %.2f\n", copy, pngs / copy, ours / copy);
    std::printf("gdal_translate + gdaladdo     %8.3f s                     ours/gdal %.2f\n", gdal, ours / gdal);
    return 0;
}
