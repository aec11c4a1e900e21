// MBTiles to TMS against a store built with the sqlite3 tool: every tile
// row comes out as level/column/row.png with the same pixels, nothing
// more; the description's level 0 has the mercator units per pixel; bad
// input fails with a reason and leaves nothing behind.
#include "TileConversion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <tuple>
#include <vector>

using tilesmith::mbtilesToTms;

namespace {

struct Tile { int z, x, y; QRgb colour; };

// A 256 px tile: a colour and a diagonal, so that flips show.
QImage tileImage(QRgb colour)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(colour);
    for (int i = 0; i < 256; ++i)
        image.setPixel(i, i / 2, qRgb(0, 0, 0));
    return image;
}

bool sqlite(const QString& db, const QString& script)
{
    QProcess p;
    p.start("sqlite3", {db});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

// tiles (z, x, y) with TMS rows (y from the south), and optional metadata.
bool makeStore(const QString& dir, const QString& name, const std::vector<Tile>& tiles, bool metadata)
{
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
        EXPECT_EQ(out.convertToFormat(QImage::Format_ARGB32), tileImage(t.colour)) << rel.toStdString();
    }
    expected.sort();
    EXPECT_EQ(filesBelow(tmp.filePath("out")), expected);

    QFile xml(tmp.filePath("out/tms.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(xml.readAll());
    EXPECT_TRUE(text.contains("href=\"0\" units-per-pixel=\"156543.03392804097\"")) << text.toStdString();
}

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
    ASSERT_TRUE(sqlite(tmp.filePath("broken.mbtiles"), "UPDATE tiles SET tile_data = X'00010203';"));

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
        const auto r = mbtilesToTms(in.isEmpty() ? "" : tmp.filePath(in), out.isEmpty() ? "" : tmp.filePath(out));
        EXPECT_FALSE(r.ok) << in.toStdString() << " -> " << out.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(filesBelow(tmp.filePath("out")).isEmpty()) << in.toStdString();
    }
}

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
