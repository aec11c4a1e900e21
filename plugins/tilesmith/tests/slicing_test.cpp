// Raster slicing beside gdal2tiles.py (geodetic, TMS-compatible): the same
// tile set and nearly the same pixels; the box limits the walk; height
// fields go through the elevation path; bad input fails with a reason and
// leaves nothing behind.
#include "RasterSlicing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

using tilesmith::RasterSliceJob;
using tilesmith::rasterSlice;

namespace {

QString run(const QString& program, const QStringList& args, int* status)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Joins both output streams, so a failed check can show what the program printed wherever it
    // was written.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A smooth RGB (or one Float32 band) raster in WGS84 degrees, 512 x 256
// pixels over (10.3, 40.2) - (13.1, 41.6).
bool makeRaster(const QString& path, bool heights)
{
    // The script takes the path and a flag from its arguments. Pixels are square, as 2.8 / 512 and
    // 1.4 / 256 are both 0.00546875 degrees, and the negative step makes rows run from north to
    // south. Setting d to None closes the dataset, which writes the file out.
    const QString script = QStringLiteral(
        "import sys, numpy as np\n"
        "from osgeo import gdal, osr\n"
        "w, h = 512, 256\n"
        "y, x = np.mgrid[0:h, 0:w]\n"
        "heights = sys.argv[2] == '1'\n"
        "d = gdal.GetDriverByName('GTiff').Create(sys.argv[1], w, h, 1 if heights else 3,"
        " gdal.GDT_Float32 if heights else gdal.GDT_Byte)\n"
        "d.SetGeoTransform([10.3, 2.8 / w, 0, 41.6, 0, -1.4 / h])\n"
        "s = osr.SpatialReference(); s.ImportFromEPSG(4326); d.SetProjection(s.ExportToWkt())\n"
        "if heights:\n"
        "    d.GetRasterBand(1).WriteArray((100 + x + 2 * y).astype(np.float32))\n"
        "else:\n"
        "    d.GetRasterBand(1).WriteArray((x * 255 // (w - 1)).astype(np.uint8))\n"
        "    d.GetRasterBand(2).WriteArray((y * 255 // (h - 1)).astype(np.uint8))\n"
        "    d.GetRasterBand(3).WriteArray((128 + 100 * np.sin(x / 40.0) * np.cos(y / 30.0)).astype(np.uint8))\n"
        "d = None\n");
    int status = -1;
    const QString out = run(SUITE_PYTHON_FOR_TEST, {"-c", script, path, heights ? "1" : "0"}, &status);
    EXPECT_EQ(status, 0) << out.toStdString();
    return status == 0;
}

// level/column/row.ext below dir, sorted.
QStringList tilesBelow(const QString& dir, const QString& ext)
{
    QStringList files;
    QDirIterator it(dir, {"*." + ext}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    // The folder walk comes in no fixed order, and sorting makes two lists comparable with a plain
    // equality check.
    files.sort();
    return files;
}

// Every test gets its own temporary folder, which is deleted together with the fixture, so files
// from one test cannot reach another.
class SlicingTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SlicingTest, SameTileSetAsGdal2tilesAndNearlyTheSamePixels)
{
    ASSERT_TRUE(makeRaster(path("in.tif"), false));
    // The target's folder must exist beforehand, as the slicer reports an error for a missing one
    // instead of creating it.
    ASSERT_TRUE(QDir().mkpath(path("ours")));
    RasterSliceJob job;
    job.input = path("in.tif");
    job.output = path("ours/tms.xml");
    job.format = "png";
    job.threads = 4;
    const tilesmith::RasterSliceResult r = rasterSlice(job);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.boxed);
    // Makes sure that the comparison covers several levels and not just a handful of coarse tiles.
    ASSERT_GT(r.maxLevel, 3u);

    int status = -1;
    // The peer gets the level range that our run arrived at, so a difference in the lists is about
    // which tiles exist and not about how deep each program went.
    const QString out = run("gdal2tiles.py", {"--profile=geodetic", "--tmscompatible", "--webviewer=none", "-z",
                                              QString("0-%1").arg(r.maxLevel), path("in.tif"), path("peer")},
                            &status);
    ASSERT_EQ(status, 0) << out.toStdString();
    const QStringList ours = tilesBelow(path("ours"), "png"), peer = tilesBelow(path("peer"), "png");
    ASSERT_FALSE(peer.isEmpty());
    EXPECT_EQ(ours, peer);
    // Visited counts the tiles walked and failed those that gave no file, so the difference must
    // equal the number of files on disk.
    EXPECT_EQ(r.visited - r.failed, static_cast<unsigned long long>(ours.size()));

    // Mean absolute difference over the pixels both cover, per tile of the
    // deepest level (where no overview averaging differs).
    double sum = 0.0;
    long long count = 0;
    for (const QString& t : ours) {
        if (!t.startsWith(QString::number(r.maxLevel) + "/"))
            continue;
        // Both pictures are brought to one format with alpha, so that their pixels can be read and
        // compared in the same way.
        const QImage a = QImage(path("ours/" + t)).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(path("peer/" + t)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(a.size(), b.size()) << t.toStdString();
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                // Tiles at the raster's edge are partly transparent, and the two programs may
                // place that edge slightly differently. Only pixels that are opaque in both are
                // compared.
                if (qAlpha(p) < 255 || qAlpha(q) < 255)
                    continue;
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
                // Each pixel adds three channel differences to the sum, so it also counts as three
                // samples.
                count += 3;
            }
    }
    // Guards the division below and keeps an almost empty overlap from passing: 100000 samples are
    // more than 33000 pixels.
    ASSERT_GT(count, 100000);
    EXPECT_LT(sum / count, 3.0);
}

TEST_F(SlicingTest, ABoxLimitsTheWalkAndHeightsGoThroughTheElevationPath)
{
    ASSERT_TRUE(makeRaster(path("in.tif"), false));
    ASSERT_TRUE(QDir().mkpath(path("all")));
    ASSERT_TRUE(QDir().mkpath(path("box")));
    RasterSliceJob job;
    job.input = path("in.tif");
    job.format = "png";
    job.threads = 2;
    job.output = path("all/tms.xml");
    const auto all = rasterSlice(job);
    ASSERT_TRUE(all.ok) << all.error.toStdString();
    // A bound set back to its default counts as default.
    job.minLon = 0.f;
    job.minLon = -180.f;
    // A west bound of -180 is the default, so the job still counts as unlimited although the field
    // was changed twice.
    EXPECT_FALSE(tilesmith::sliceBoxSet(job));
    job.minLon = 12.5f;
    job.output = path("box/tms.xml");
    const auto box = rasterSlice(job);
    ASSERT_TRUE(box.ok) << box.error.toStdString();
    // The result reports that a box was in force, which tells this run apart from the one before
    // it with the same input.
    EXPECT_TRUE(box.boxed);
    const QString deepest = QString::number(all.maxLevel);
    const QStringList allTiles = tilesBelow(path("all/" + deepest), "png");
    const QStringList boxTiles = tilesBelow(path("box/" + deepest), "png");
    ASSERT_FALSE(boxTiles.isEmpty());
    // Exactly the raster's tiles whose column reaches east of 12.5 degrees.
    const double tileWidth = 180.0 / (1 << all.maxLevel);
    // A path here starts with the column, and column + 1 gives the tile's eastern edge. At level
    // 7, for example, a tile is 1.40625 degrees wide: column 136 ends at 12.65625 and is kept,
    // while column 135 ends at 11.25 and is dropped.
    QStringList expected;
    for (const QString& t : allTiles)
        if (-180.0 + (t.section('/', 0, 0).toInt() + 1) * tileWidth > 12.5)
            expected << t;
    // Shows that the bound really shuts some tiles out, as otherwise the equality below would hold
    // without any limit at work.
    EXPECT_LT(expected.size(), allTiles.size());
    EXPECT_EQ(boxTiles, expected);

    ASSERT_TRUE(makeRaster(path("dem.tif"), true));
    // A new job instead of the old one, so that the western bound set above does not carry over to
    // the height run.
    RasterSliceJob heights;
    heights.input = path("dem.tif");
    heights.output = path("dem.mbtiles");
    heights.type = "mbtiles";
    heights.format = "tif";
    heights.height = true;
    heights.threads = 2;
    const auto dem = rasterSlice(heights);
    ASSERT_TRUE(dem.ok) << dem.error.toStdString();
    int status = -1;
    // An mbtiles file is an SQLite database with a tiles table, so its rows can be counted from
    // outside the slicer and compared with the slicer's own numbers.
    const QString rows = run("sqlite3", {path("dem.mbtiles"), "select count(*) from tiles"}, &status);
    ASSERT_EQ(status, 0) << rows.toStdString();
    EXPECT_EQ(rows.trimmed().toULongLong(), dem.visited - dem.failed);
}

TEST_F(SlicingTest, BadInputFailsWithAReasonAndLeavesNothing)
{
    ASSERT_TRUE(makeRaster(path("in.tif"), false));
    QFile junk(path("junk.tif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a raster");
    junk.close();
    ASSERT_TRUE(QDir().mkpath(path("out")));
    struct Case { const char* name; QString input, output, type; };
    // Every case has one thing wrong and the rest in order, so the error can be put down to the
    // cause in its name.
    const std::vector<Case> cases = {
        {"missing raster", path("none.tif"), path("out/tms.xml"), "tms"},
        {"not a raster", path("junk.tif"), path("out/tms.xml"), "tms"},
        {"no target", path("in.tif"), "", "tms"},
        {"no such folder", path("in.tif"), path("nowhere/tms.xml"), "tms"},
        {"unknown kind", path("in.tif"), path("out/tms.xml"), "tfs"},
    };
    for (const Case& c : cases) {
        RasterSliceJob job;
        job.input = c.input;
        job.output = c.output;
        job.type = c.type;
        const auto r = rasterSlice(job);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
        // Checked after each case, not once at the end, so a leftover file is blamed on the case
        // that wrote it.
        EXPECT_TRUE(QDir(path("out")).isEmpty()) << c.name;
    }
}
