// The plug-in tests' database: one per test on the run's shared server, the
// schema scripts applied in name order, a broken script reported by name, and
// the database gone when the test is done.
#include "globehostharness.h"
#include "localmariadb.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// A failed open ends only this helper, though the test is still marked failed. The file is closed
// on return, so its text is on disk before a TestDatabase reads the folder.
void write(const QString& file, const QByteArray& text)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Asks the shared server directly and not through a TestDatabase, so it also works once that
// object is gone. No answer at all counts as not existing.
bool exists(const QString& database)
{
    return LocalMariaDb::shared()
        ->query("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME='" + database + "'")
        .value(0) == "1";
}

} // namespace

TEST(GlobehostHarness, TheRunSharesOneServer)
{
    const LocalMariaDb* db = LocalMariaDb::shared();
    ASSERT_TRUE(db->running()) << db->why().toStdString();
    EXPECT_TRUE(db->isShared());
    // The server's folder must be the one the environment names, which shows that the test joined
    // the run's server.
    EXPECT_EQ(db->folder(), qEnvironmentVariable("SUITE_MARIADB_SHARED"));
}

TEST(GlobehostHarness, SchemaScriptsAppliedInNameOrderAndTheDatabaseDropped)
{
    const QString schema = suitetest::freshDir("schema");
    // The second script needs the first one's table: name order, not file order.
    write(schema + "/20_line.sql", "CREATE TABLE line (id INT PRIMARY KEY, station INT NOT NULL,\n"
                                   "  FOREIGN KEY (station) REFERENCES Station(id)) ENGINE=InnoDB;\n"
                                   "INSERT INTO line VALUES (1, 7);\n");
    write(schema + "/10_station.sql", "CREATE TABLE Station (id INT PRIMARY KEY, name VARCHAR(40)) ENGINE=InnoDB "
                                      "DEFAULT CHARSET=utf8mb4;\nINSERT INTO Station VALUES (7, '站七');\n");
    // Must be passed over: the script list checked below holds the two .sql files only.
    write(schema + "/notes.txt", "not SQL");
    // Declared outside the block, as the name is still needed after the destructor has dropped the
    // database.
    QString name;
    {
        globehosttest::TestDatabase db(schema);
        ASSERT_TRUE(db.ok()) << db.why().toStdString();
        name = db.name();
        EXPECT_EQ(name, LocalMariaDb::databaseFor());
        EXPECT_TRUE(name.startsWith("t_globehostharness_schemascripts")) << name.toStdString();
        EXPECT_EQ(db.scripts(), QStringList({"10_station.sql", "20_line.sql"}));
        EXPECT_TRUE(exists(name));
        // Case-sensitive table names, UTF-8 kept.
        EXPECT_EQ(db.query("SELECT s.name FROM line l JOIN Station s ON s.id = l.station"), QStringList{"站七"});
        // DATABASE() is the test's own database here, because query() runs inside it.
        EXPECT_EQ(db.query("SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME=DATABASE()"),
                  QStringList{"utf8mb4"});
    }
    EXPECT_FALSE(exists(name));
}

TEST(GlobehostHarness, ABrokenScriptIsReportedByName)
{
    const QString schema = suitetest::freshDir("schema");
    write(schema + "/10_ok.sql", "CREATE TABLE a (id INT);\n");
    write(schema + "/20_bad.sql", "CREATE TABLE b (id INT);\nCREATE TABLE nonsense (;\n");
    QString name;
    {
        globehosttest::TestDatabase db(schema);
        name = db.name();
        EXPECT_FALSE(db.ok());
        EXPECT_TRUE(db.why().contains("20_bad.sql")) << db.why().toStdString();
        EXPECT_TRUE(db.why().contains("at line 2")) << db.why().toStdString();
        // Only scripts that went through are listed, so the broken one is missing although its
        // first statement was sound.
        EXPECT_EQ(db.scripts(), QStringList{"10_ok.sql"});
    }
    // A database whose schema failed halfway must be dropped as well.
    EXPECT_FALSE(exists(name));
}

// A missing folder is no error: the database is made and stays without tables, so the count is the
// single row "0".
TEST(GlobehostHarness, NoSchemaFolderGivesAnEmptyDatabase)
{
    globehosttest::TestDatabase db(suitetest::tempBase() + "/no-such-folder");
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    EXPECT_TRUE(db.scripts().isEmpty());
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE()"),
              QStringList{"0"});
}
