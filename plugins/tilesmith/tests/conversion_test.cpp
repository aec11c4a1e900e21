// MBTiles to TMS against a store built with the sqlite3 tool: every tile
// row comes out as level/column/row.png with the same pixels, nothing
// more; the description's level 0 has the mercator units per pixel. TMS to
// MBTiles from a gdal2tiles.py set, read back with the sqlite3 tool: the
// same tiles byte for byte, rows counted from the south, and back to TMS
// unchanged. Bad input fails with a reason and leaves nothing behind.
#include "TileConversion.h"
#include "tmsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <tuple>
#include <vector>

using tilesmith::mbtilesToTms;
using tilesmith::tfsToMbtiles;
using tilesmith::tmsToMbtiles;

namespace {

// One tile of a test store: level, column, row counted from the south, and the fill colour that
// tileImage turns into its picture.
struct Tile { int z, x, y; QRgb colour; };

// A 256 px tile: a colour and a diagonal, so that flips show.
QImage tileImage(QRgb colour)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(colour);
    // The line runs from (0,0) to (255,127) and stays in the upper half, so a swap of the axes
    // shows as well as a mirrored picture.
    for (int i = 0; i < 256; ++i)
        image.setPixel(i, i / 2, qRgb(0, 0, 0));
    return image;
}

// Feeds a script to the sqlite3 program on standard input, so the store is built and read
// independently of the code under test. The output is handed over even when the script fails.
bool sqlite(const QString& db, const QString& script, QString* output = nullptr)
{
    QProcess p;
    p.start("sqlite3", {db});
    p.write(script.toUtf8());
    // Ends the input. Without it sqlite3 would keep waiting for more statements and the call would
    // run into the 20 second limit.
    p.closeWriteChannel();
    const bool ok = p.waitForFinished(20000) && p.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return ok;
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // waitForFinished is false both on a timeout and when the program could not be started; a
    // crash is told apart by the exit status. The failure is recorded here with the program's
    // output, so callers need only check the result.
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << program.toStdString() << ": " << (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    return ok;
}

// A gdal2tiles.py set (geodetic with TMS rows, or gdal2tiles' default
// mercator profile) of an RGB raster over 100.3..111.5 E, 26..31.6 N at
// levels 0 to 5, in dir/tms.
bool makeGdal2tilesSet(const QString& dir, const QString& profile = "geodetic")
{
    // Pixels are square: 11.2 / 512 and 5.6 / 256 are both 0.021875 degrees. Red rises with the
    // column and green with the row, so tiles from different places differ; blue stays within 28
    // to 228 and cannot wrap in a byte. Setting d to None closes the dataset, which writes it out
    // before gdal2tiles.py reads it.
    const QString script = QStringLiteral(
        "import sys, numpy as np\n"
        "from osgeo import gdal, osr\n"
        "w, h = 512, 256\n"
        "y, x = np.mgrid[0:h, 0:w]\n"
        "d = gdal.GetDriverByName('GTiff').Create(sys.argv[1], w, h, 3, gdal.GDT_Byte)\n"
        "d.SetGeoTransform([100.3, 11.2 / w, 0, 31.6, 0, -5.6 / h])\n"
        "s = osr.SpatialReference(); s.ImportFromEPSG(4326); d.SetProjection(s.ExportToWkt())\n"
        "d.GetRasterBand(1).WriteArray((x * 255 // (w - 1)).astype(np.uint8))\n"
        "d.GetRasterBand(2).WriteArray((y * 255 // (h - 1)).astype(np.uint8))\n"
        "d.GetRasterBand(3).WriteArray((128 + 100 * np.sin(x / 40.0) * np.cos(y / 30.0)).astype(np.uint8))\n"
        "d = None\n");
    // The tiles are cut only if the raster was written. "-w none" leaves out the web viewer pages.
    return run(SUITE_PYTHON_FOR_TEST, {"-c", script, dir + "/r.tif"}) &&
           run("gdal2tiles.py", QStringList{"--profile=" + profile} +
                                    (profile == "geodetic" ? QStringList{"--tmscompatible"} : QStringList()) +
                                    QStringList{"-z", "0-5", "-w", "none", "-q", dir + "/r.tif", dir + "/tms"});
}

// "z/x/y" -> the tile's bytes, for every row of a store, read by sqlite3.
QMap<QString, QByteArray> storeTiles(const QString& db)
{
    QMap<QString, QByteArray> tiles;
    QString out;
    // The key is joined with slashes because sqlite3 separates columns with "|", and hex keeps the
    // binary data on one line of text. A row prints as "0/0/0|89504E47..." and splits into key and
    // bytes. If the query fails, the map stays empty.
    if (!sqlite(db, "SELECT zoom_level || '/' || tile_column || '/' || tile_row, hex(tile_data) FROM tiles;", &out))
        return tiles;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split('|');
        if (parts.size() == 2)
            tiles.insert(parts[0], QByteArray::fromHex(parts[1].toLatin1()));
    }
    return tiles;
}

// An unreadable or missing file gives an empty array, so a comparison with expected content fails
// instead of passing unnoticed.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// tiles (z, x, y) with TMS rows (y from the south), and optional metadata.
bool makeStore(const QString& dir, const QString& name, const std::vector<Tile>& tiles, bool metadata)
{
    // readfile() used below is a function of the sqlite3 shell, so each picture is first saved as
    // a PNG beside the store. An empty tile list still gives valid tables, just without rows.
    QString script = "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);\n";
    if (metadata)
        script += "CREATE TABLE metadata (name TEXT, value TEXT);\n"
                  "INSERT INTO metadata VALUES ('format','png'),('minzoom','0'),('maxzoom','2'),"
                  "('bounds','-180,-85.0511,180,85.0511');\n";
    for (const Tile& t : tiles) {
        const QString png = QString("%1/t_%2_%3_%4.png").arg(dir).arg(t.z).arg(t.x).arg(t.y);
        if (!tileImage(t.colour).save(png))
            return false;
        script += QString("INSERT INTO tiles VALUES (%1,%2,%3,readfile('%4'));\n").arg(t.z).arg(t.x).arg(t.y).arg(png);
    }
    return sqlite(dir + "/" + name, script);
}

// Seven tiles: one, four and two on levels 0 to 2. On level 1 the colours tell column from row:
// (1,0) is 30,100,60 and (0,1) is 30,60,100. Level 2 is sparse on purpose of the check: with rows
// counted from the north, (1,2) would turn into (1,1) and (2,1) into (2,2), giving other file
// names.
std::vector<Tile> pyramid()
{
    std::vector<Tile> tiles{{0, 0, 0, qRgb(200, 30, 30)}};
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            tiles.push_back({1, x, y, qRgb(30, 60 + 40 * x, 60 + 40 * y)});
    tiles.push_back({2, 1, 2, qRgb(250, 200, 0)});
    tiles.push_back({2, 2, 1, qRgb(0, 200, 250)});
    return tiles;
}

// Paths are relative and sorted, so two lists can be compared directly. Hidden files are not
// listed, and a folder that does not exist gives an empty list.
QStringList filesBelow(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// The row goes into the file name unchanged, since the store and TMS both count from the south.
// Comparing the full file list also catches files that should not be there.
TEST(MbtilesToTms, EveryTileRowBecomesAnEqualPngAndNothingMore)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::vector<Tile> tiles = pyramid();
    ASSERT_TRUE(makeStore(tmp.path(), "in.mbtiles", tiles, true));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("out"));
    const auto result = mbtilesToTms(tmp.filePath("in.mbtiles"), tmp.filePath("out/tms.xml"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.written(), tiles.size());

    QStringList expected{"tms.xml"};
    for (const Tile& t : tiles) {
        const QString rel = QString("%1/%2/%3.png").arg(t.z).arg(t.x).arg(t.y);
        expected << rel;
        const QImage out(tmp.filePath("out/" + rel));
        ASSERT_FALSE(out.isNull()) << rel.toStdString();
        // QImage compares formats too, and a PNG may load in another one, so the loaded picture is
        // converted to that of tileImage first.
        EXPECT_EQ(out.convertToFormat(QImage::Format_ARGB32), tileImage(t.colour)) << rel.toStdString();
    }
    expected.sort();
    EXPECT_EQ(filesBelow(tmp.filePath("out")), expected);

    QFile xml(tmp.filePath("out/tms.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(xml.readAll());
    // The web mercator world is 40075016.6856 metres wide; divided by the 256 pixels of the single
    // level 0 tile this gives 156543.0339.
    EXPECT_TRUE(text.contains("href=\"0\" units-per-pixel=\"156543.03392804097\"")) << text.toStdString();
}

// All cases share the "out" folder, so the check after each one also proves that the next starts
// with it empty.
TEST(MbtilesToTms, BadInputFailsWithAReasonAndLeavesNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkdir("out"));
    QFile junk(tmp.filePath("junk.mbtiles"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database at all");
    junk.close();
    ASSERT_TRUE(makeStore(tmp.path(), "empty.mbtiles", {}, true));
    ASSERT_TRUE(makeStore(tmp.path(), "good.mbtiles", pyramid(), true));
    // Tiles that are no pictures: the output is opened, nothing is copied.
    ASSERT_TRUE(makeStore(tmp.path(), "broken.mbtiles", pyramid(), true));
    // Only the tile data is replaced; the table, its seven rows and the metadata stay valid, so
    // the pictures are the one thing wrong.
    ASSERT_TRUE(sqlite(tmp.filePath("broken.mbtiles"), "UPDATE tiles SET tile_data = X'00010203';"));

    // The first five pairs have a bad input and a usable output, the last two a good input and a
    // bad output, so each failure has a single cause.
    const std::vector<std::tuple<QString, QString>> cases{
        {"", "out/a.xml"},
        {"missing.mbtiles", "out/a.xml"},
        {"junk.mbtiles", "out/a.xml"},
        {"empty.mbtiles", "out/a.xml"},
        {"broken.mbtiles", "out/a.xml"},
        {"good.mbtiles", ""},
        {"good.mbtiles", "no-such-folder/a.xml"},
    };
    for (const auto& [in, out] : cases) {
        // An empty name is passed on as it is, because filePath("") would give the temporary
        // folder itself.
        const auto r = mbtilesToTms(in.isEmpty() ? "" : tmp.filePath(in), out.isEmpty() ? "" : tmp.filePath(out));
        EXPECT_FALSE(r.ok) << in.toStdString() << " -> " << out.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(filesBelow(tmp.filePath("out")).isEmpty()) << in.toStdString();
    }
}

// The store has the tiles table but no metadata table, so format, levels and bounds cannot be read
// from it; all seven tiles must still come out.
TEST(MbtilesToTms, AStoreWithoutMetadataTakesTheMercatorDefaults)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(makeStore(tmp.path(), "bare.mbtiles", pyramid(), false));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("out"));
    const auto result = mbtilesToTms(tmp.filePath("bare.mbtiles"), tmp.filePath("out/tms.xml"), 2);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.written(), pyramid().size());
}

TEST(TmsToMbtiles, Gdal2tilesSetGoesInByteForByteAndComesBackUnchanged)
{
    // gdal2tiles' default profile (its box in degrees over metre tiles) and
    // the geodetic one.
    for (const QString profile : {"mercator", "geodetic"}) {
        SCOPED_TRACE(profile.toStdString());
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(makeGdal2tilesSet(tmp.path(), profile));
        const QMap<QString, QByteArray> pngs = tmsTiles(tmp.filePath("tms"));
        // Levels 0 to 5 are six levels with at least one tile each. This keeps the comparisons
        // below from passing on an empty set.
        ASSERT_GE(pngs.size(), 6);

        const auto result = tmsToMbtiles(tmp.filePath("tms/tilemapresource.xml"), tmp.filePath("set.db"));
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.written(), static_cast<unsigned long long>(pngs.size()));
        EXPECT_EQ(result.storeFailed, 0u);

        // Per level as many rows as PNGs; each row the PNG's bytes (tile_row = TMS y).
        QMap<QString, int> pngsPerLevel, rowsPerLevel;
        // The level is the part before the first slash: "3/6/4" counts for "3".
        for (const QString& key : pngs.keys())
            ++pngsPerLevel[key.section('/', 0, 0)];
        QString counts;
        ASSERT_TRUE(
            sqlite(tmp.filePath("set.db"), "SELECT zoom_level, COUNT(*) FROM tiles GROUP BY zoom_level;", &counts));
        // sqlite3 prints level and count as "3|2", which becomes the entry "3" -> 2.
        for (const QString& line : counts.split('\n', Qt::SkipEmptyParts))
            rowsPerLevel.insert(line.section('|', 0, 0), line.section('|', 1, 1).toInt());
        EXPECT_EQ(rowsPerLevel, pngsPerLevel);
        const QMap<QString, QByteArray> rows = storeTiles(tmp.filePath("set.db"));
        // Stops here if the keys differ, so the loop below looks up only keys that both maps have.
        // The loop compares inside EXPECT_TRUE so that a mismatch prints the key and not the whole
        // picture.
        ASSERT_EQ(rows.keys(), pngs.keys());
        for (const QString& key : pngs.keys())
            EXPECT_TRUE(rows[key] == pngs[key]) << key.toStdString();
        // Working entries with this prefix must be gone after the run. The Hidden flag is needed
        // because names with a leading dot are otherwise left out of the list.
        EXPECT_TRUE(QDir(tmp.path()).entryList({".tmsToMbtiles-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());

        // And back to TMS ("603"): the same files.
        ASSERT_TRUE(QDir(tmp.path()).mkdir("back"));
        // Equal bytes, not just equal pixels, show that neither direction encodes the pictures
        // anew.
        const auto back = mbtilesToTms(tmp.filePath("set.db"), tmp.filePath("back/tms.xml"));
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        const QMap<QString, QByteArray> again = tmsTiles(tmp.filePath("back"));
        ASSERT_EQ(again.keys(), pngs.keys());
        for (const QString& key : pngs.keys())
            EXPECT_TRUE(again[key] == pngs[key]) << key.toStdString();
    }
}

// Checks more than the error: after each failed run no new store may exist, a folder in the
// target's place must keep its content, and an earlier store must be untouched.
TEST(TmsToMbtiles, BadInputFailsWithAReasonAndNothingIsLost)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(makeStore(tmp.path(), "good.mbtiles", pyramid(), true));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("tms"));
    ASSERT_TRUE(mbtilesToTms(tmp.filePath("good.mbtiles"), tmp.filePath("tms/tms.xml"), 2).ok);
    // A set whose tiles are no pictures.
    ASSERT_TRUE(QDir(tmp.path()).mkpath("junk"));
    ASSERT_TRUE(mbtilesToTms(tmp.filePath("good.mbtiles"), tmp.filePath("junk/tms.xml"), 2).ok);
    // The description file stays valid and just the pictures are overwritten, so the run gets past
    // reading the set. Each file is closed at the end of its turn, which flushes the text to disk.
    for (const QString& png : tmsTiles(tmp.filePath("junk")).keys()) {
        QFile f(tmp.filePath("junk/" + png + ".png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    // A target that is a folder, and one holding an earlier store.
    ASSERT_TRUE(QDir(tmp.path()).mkpath("target.db/inside"));
    QFile kept(tmp.filePath("kept.db"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    // Plain text is enough here, as the test compares the bytes before and after and never opens
    // this as a database.
    kept.write("an earlier store");
    kept.close();

    // "junk/tms.xml" comes twice: once with a new target, which must not appear, and once with the
    // existing one, which must keep its text.
    const std::vector<std::tuple<QString, QString>> cases{
        {"", "out.db"},
        {"missing/tms.xml", "out.db"},
        {"tms/tms.xml", ""},
        {"tms/tms.xml", "target.db"},
        {"tms/tms.xml", "no-such-folder/out.db"},
        {"junk/tms.xml", "out.db"},
        {"junk/tms.xml", "kept.db"},
    };
    for (const auto& [in, out] : cases) {
        const auto r = tmsToMbtiles(in.isEmpty() ? "" : tmp.filePath(in), out.isEmpty() ? "" : tmp.filePath(out), 2);
        EXPECT_FALSE(r.ok) << in.toStdString() << " -> " << out.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_FALSE(QFile::exists(tmp.filePath("out.db"))) << in.toStdString();
        EXPECT_TRUE(QFileInfo(tmp.filePath("target.db/inside")).isDir());
        EXPECT_EQ(fileBytes(tmp.filePath("kept.db")), QByteArray("an earlier store"));
        EXPECT_TRUE(QDir(tmp.path()).entryList({".tmsToMbtiles-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
    // The reason has to name the folder as the problem, not just report some failure.
    EXPECT_TRUE(tmsToMbtiles(tmp.filePath("tms/tms.xml"), tmp.filePath("target.db")).error.contains("文件夹"));

    // A good run replaces the earlier store.
    const auto r = tmsToMbtiles(tmp.filePath("tms/tms.xml"), tmp.filePath("kept.db"), 2);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(storeTiles(tmp.filePath("kept.db")).size(), static_cast<int>(pyramid().size()));
}

// A valid store, a missing one and an empty path must all fail with a reason and leave the output
// folder empty.
TEST(TfsToMbtiles, TheTfsOutputIsNeverMadeAndNothingIsWritten)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(makeStore(tmp.path(), "in.db", pyramid(), true));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("out"));
    for (const QString& in : {tmp.filePath("in.db"), tmp.filePath("missing.db"), QString()}) {
        const auto r = tfsToMbtiles(in, tmp.filePath("out/set.xml"), 2);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(filesBelow(tmp.filePath("out")).isEmpty());
    }
    // With a valid input the message must mention TFS, which shows that the refusal is about the
    // output format and not about the store.
    EXPECT_TRUE(tfsToMbtiles(tmp.filePath("in.db"), tmp.filePath("out/set.xml"), 2).error.contains("TFS"));
    EXPECT_FALSE(tfsToMbtiles(tmp.filePath("in.db"), "", 2).ok);
}
