// The clearance analysis run against MariaDB: the obstacles of the clearance
// scene land in the analysis's table (read back with the server's client),
// equal to the SciPy + shapely + pyproj reference; a name with a quote or a
// cloud without "cloud.js" changes no row and no file.
#include "ClearanceAnalysisRun.h"
#include "clearancescene.h"
#include "localmariadb.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>

#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace gizmo;

namespace {

// Fetched during static initialisation, before main starts the tests. Both tests assert running()
// first and report why() when the server is not up.
LocalMariaDb* const g_server = LocalMariaDb::environment();

// Maps the path of each regular file below `dir` to its whole content, so comparing two maps shows
// a changed byte as well as an added or removed file. Directories are skipped: a new empty one
// would go unnoticed.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[e.path().string()] = phototest::readFile(e.path().string());
    return files;
}

// The test's own database with jk_result, and a connection to it.
QSqlDatabase openDatabase()
{
    // One string names both the MariaDB database and the Qt connection, and rows() asks for the
    // same name, so the writer and the reader meet in one database.
    const QString name = LocalMariaDb::databaseFor();
    const char* src = std::getenv("SUITE_SOURCE_DIR");
    const QString schema = phototest::readFile(std::string(src ? src : ".") + "/scripts/schema/clearance.sql").c_str();
    bool ok = false;
    QString error;
    // Dropping first gives the schema an empty database whatever an earlier run left behind. The
    // USE has to come before the schema text so that its tables land in this database.
    g_server->query("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name +
                        " DEFAULT CHARSET utf8mb4; USE " + name + ";\n" + schema,
                    &ok, &error);
    // EXPECT and not ASSERT: the ASSERT macros return without a value and would not compile in a
    // function that returns a QSqlDatabase.
    EXPECT_TRUE(ok) << error.toStdString();
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", name);
    db.setHostName(g_server->host());
    db.setPort(g_server->port());
    db.setUserName(g_server->adminUser());
    db.setPassword(g_server->adminPassword());
    db.setDatabaseName(name);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

// Each call repeats the USE, so no query depends on a database selected by an earlier one.
QStringList rows(const QString& sql)
{
    return g_server->query("USE " + LocalMariaDb::databaseFor() + "; " + sql);
}

} // namespace

TEST(ClearanceAnalysisDb, ObstacleRowsAsTheReference)
{
    ASSERT_TRUE(g_server->running()) << g_server->why().toStdString();
    QSqlDatabase db = openDatabase();
    clearancescene::Scene s;
    clearancescene::makeScene(s, "gizmo_analysis_db");
    ClearanceModelData model;
    model.frame = s.frame;
    model.meshes = s.meshes;
    const AirportRow airport{"总部", "测试机场", "二级", "军民合用"};
    std::atomic<bool> cancel{false};
    std::atomic<int> progress{0};
    // The name comes from the file name up to its first suffix: ".../run_2.cloud.js" gives
    // "run_2", and the rows are then read from `run_2_table`.
    const QString name = analysisNameOf(QString::fromStdString(s.dir) + "/cloud/run_2.cloud.js");
    EXPECT_EQ(name, "run_2");
    const AnalysisResult r = runClearanceAnalysis(QString::fromStdString(s.dir + "/cloud"), s.cloud, model, name, 5,
                                                  db, airport, cancel, progress);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.rows.size(), 3u);
    // CONCAT_WS leaves out NULL columns, so a NULL, or a blank inside a name, makes the split
    // below give a count other than 9.
    const QStringList table =
        rows("SELECT CONCAT_WS(' ', centerPt_x, centerPt_y, centerPt_z, Area, building_high, Ultrahigh, jkPosition, "
             "airport_name, class_id) FROM `run_2_table` ORDER BY id");
    ASSERT_EQ(table.size(), 3);
    std::istringstream ref(clearancescene::py(s.dir, clearancescene::kReferenceScript));
    double lon, lat, h, area, top, over;
    int members, matched = 0;
    // Pairs by position, since the reference and the table need not list the obstacles in the same
    // order. The loop ends when the script's output runs out.
    while (ref >> lon >> lat >> h >> area >> top >> over >> members)
        for (const QString& row : table) {
            const QStringList f = row.split(' ');
            ASSERT_EQ(f.size(), 9) << row.toStdString();
            // Six significant digits of a longitude near 117 leave three decimals, a rounding of
            // up to 0.0005 degrees, so 1e-3 still matches. The clumps lie at least 1 km apart in
            // easting, about 0.01 degrees, so no row fits two of them.
            if (std::fabs(f[0].toDouble() - lon) > 1e-3 || std::fabs(f[1].toDouble() - lat) > 1e-3)
                continue;
            ++matched;
            // 6 significant digits, as the dock stores them
            EXPECT_EQ(f[0].toStdString(), QString::number(lon, 'g', 6).toStdString());
            EXPECT_EQ(f[1].toStdString(), QString::number(lat, 'g', 6).toStdString());
            EXPECT_NEAR(f[2].toDouble(), h, 1e-3);
            EXPECT_NEAR(f[3].toDouble(), area, 1e-3);
            EXPECT_NEAR(f[4].toDouble(), top, 1e-3);
            EXPECT_NEAR(f[5].toDouble(), over, 0.01);
            EXPECT_EQ(f[6], "内水平面");
            EXPECT_EQ(f[7], "测试机场");
            EXPECT_EQ(f[8], "6");
        }
    EXPECT_EQ(matched, 3);
}

TEST(ClearanceAnalysisDb, BadInputChangesNoRowAndNoFile)
{
    ASSERT_TRUE(g_server->running()) << g_server->why().toStdString();
    QSqlDatabase db = openDatabase();
    // `keep_table` is the table that the analysis name "keep" leads to. Its single row shows
    // whether a refused run dropped, emptied or rewrote it.
    rows("CREATE TABLE `keep_table` LIKE jk_result; INSERT INTO `keep_table` (id, airport_name) VALUES (1, '旧')");
    clearancescene::Scene s;
    clearancescene::makeScene(s, "gizmo_analysis_db_bad");
    ClearanceModelData model;
    model.frame = s.frame;
    model.meshes = s.meshes;
    // The folder and its data directory exist, so what the third case lacks is "cloud.js" and not
    // the path itself.
    fs::create_directories(s.dir + "/empty/data/r");
    const struct
    {
        const char* name;
        std::string folder;
        QString analysis;
    } cases[] = {{"quote in the name", s.dir + "/cloud", "keep'; DROP TABLE keep_table; --"},
                 {"backquote in the name", s.dir + "/cloud", "keep_table`"},
                 {"no cloud.js", s.dir + "/empty", "keep"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a difference belongs to the case named in the trace. s.dir
        // holds both the good cloud and the empty folder.
        const auto before = snapshot(s.dir);
        const QStringList tables = rows("SHOW TABLES");
        std::atomic<bool> cancel{false};
        std::atomic<int> progress{0};
        const AnalysisResult r = runClearanceAnalysis(QString::fromStdString(c.folder), s.cloud, model, c.analysis, 5,
                                                      db, AirportRow(), cancel, progress);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_EQ(snapshot(s.dir), before);
        EXPECT_EQ(rows("SHOW TABLES"), tables);
        EXPECT_EQ(rows("SELECT airport_name FROM `keep_table`"), QStringList{"旧"});
    }
    QString message;
    // Calls the writer directly, without runClearanceAnalysis in front, so the writer has to
    // refuse the name itself. One row is passed so that an empty list cannot be the reason for the
    // refusal.
    EXPECT_FALSE(writeObstacleTable(db, "a'b", AirportRow(), {ObstacleRow()}, message));
    EXPECT_FALSE(message.isEmpty());
}
