// The plug-ins' shared tables on a real MariaDB: the scripts as the build
// puts them beside the program (share/schema), applied by the host's own
// unit to a fresh database, give exactly the tables and column lists below;
// applying them again is no error and loses no row; statements the tools
// run go through on them. Also the statement splitter, from a table.
#include "hostschema.h"

#include "localmariadb.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <map>

namespace {

// Set during static initialisation, so the pointer is there before any test body. The tests still
// assert running() first, because a set pointer does not tell whether the server came up.
LocalMariaDb* const g_db = LocalMariaDb::environment();

// The variable is read at each call. If it is unset, the path becomes "/share/schema" at the file
// system's root.
QString schemaFolder()
{
    return qEnvironmentVariable("SUITE_BINARY_DIR") + QStringLiteral("/share/schema");
}

// Every table the tool plug-ins name as a table of the shared database,
// with its columns in the order the tools rely on.
const std::map<QString, QStringList>& expectedTables()
{
    // Built by the lambda on the first call and kept until the program ends, so handing out a
    // reference is fine. The map sorts by table name, so the order of the entries here has no
    // effect, while the order inside each column list is compared.
    static const std::map<QString, QStringList> tables = [] {
        std::map<QString, QStringList> t;
        // Inspection project tables.
        t["proj"] = QStringList{"id", "name", "dirpath"};
        // Here fid comes before kmzstr, in management and site it is the other way round. The list
        // comparison sees that difference, so the lists must not be made uniform.
        t["pipeline"] = QStringList{"id", "name", "coor", "fid", "kmzstr"};
        t["management"] = QStringList{"id", "name", "coor", "kmzstr", "fid"};
        t["site"] = QStringList{"id", "name", "coor", "kmzstr", "fid"};
        // The names are compared letter by letter, so spellings such as borderwith have to stay as
        // the scripts have them. Apart from m_level the columns are those of specialarea.
        t["specialpolygon"] = QStringList{"id", "name", "coor", "kmzstr", "polygon", "fillcolor", "bordercolor", "borderwith",
                               "fillopacity", "attri", "m_level", "fid"};
        t["station"] = QStringList{"id", "name", "coor", "kmzstr", "projection", "fid"};
        t["malfunction"] = QStringList{"id", "name", "coor", "kmzstr", "attri", "fid"};
        t["stationitem"] = QStringList{"id", "obdata", "eopath", "dsmpath", "dompath", "diffpath", "classdiffpath",
                            "comparedata", "fid"};
        t["polygonitem"] = QStringList{"id", "obdata", "path", "fid"};
        t["specialpoint"] = QStringList{"id", "name", "kmzstr", "attri", "fid", "coor"};
        t["specialarea"] = QStringList{"id", "name", "coor", "kmzstr", "polygon", "fillcolor", "bordercolor", "borderwith",
                            "fillopacity", "attri", "fid"};
        t["surveyarea"] = QStringList{"id", "name", "coor", "fid", "kmzstr"};
        t["oilstation"] = QStringList{"id", "name", "coor", "kmzstr", "projection", "fid"};
        // Clearance analysis and obstacles; test_table is the result table of
        // the analysis "test" that the map legend reads.
        const QStringList result = {"id", "unit_name", "airport_name", "airport_level", "airport_class",
                                    "cluster_class", "cluster_name", "building_unit", "building_history",
                                    "building_high", "Ultrahigh", "Ultrahigh_attribute", "jkPosition", "jk_plain",
                                    "distance", "centerPt_x", "centerPt_y", "centerPt_z", "Area", "class_id"};
        // Both tables take the one list, so a column added to it is at once expected in both.
        t["jk_result"] = result;
        t["test_table"] = result;
        // The order matters beyond the comparison: the tests insert here without naming columns,
        // so ('建筑物',3) puts the text in class_name and 3 in class_code.
        t["class_define"] = QStringList{"class_name", "class_code"};
        // Aviation records.
        t["airport_info"] = QStringList{"ID", "NAME", "LEVEL", "TYPE", "COMPANY", "ADMINISTRATIVE_AREA", "ACTIVITYSTATUS"};
        t["airstrip_info"] = QStringList{"ID", "NUMBER", "LENGTH", "WIDTH", "AIRPORTNAME", "COORSYSTEM", "TUOQIU", "PROJNAME",
                              "PROJPATH", "CENTER_LONGTITUDE1", "CENTER_LATITUDE1", "CENTER_HEIGHT1",
                              "CENTER_LONGTITUDE2", "CENTER_LATITUDE2", "CENTER_HEIGHT2", "TRUE_NORTH"};
        t["airstrip_keypoints"] = QStringList{"ID", "NAME", "AIRPORT_NAME", "AIRSTRIP_NUMBER", "X", "Y", "Z"};
        // Users and units.
        t["pc_users"] = QStringList{"ID", "name", "username", "password", "company", "creator", "createTime"};
        // Not a plain copy of pc_users: ID is left out and deltor and delTime are added, so rows
        // can be carried over only with the columns named.
        t["pc_users_del"] = QStringList{"name", "username", "password", "company", "creator", "createTime", "deltor", "delTime"};
        t["users_role"] = QStringList{"company", "shangji", "creator", "adds", "dels", "search", "revise", "basics",
                           "usermanage", "airports", "jkfx", "obstacle"};
        // The column is airport here but airports in users_role. A statement that copies a role
        // pairs the two by position in its column lists.
        t["users_role_del"] = QStringList{"company", "shangji", "creator", "adds", "dels", "search", "revise", "basics",
                               "usermanage", "airport", "jkfx", "obstacle", "deltor"};
        // Bookmarks, labels, map templates.
        t["bookmark"] = QStringList{"name", "path", "x", "y", "z", "scale", "rotation", "angle", "showstate"};
        t["labelpoints"] = QStringList{"name", "size", "color", "pos", "iconname", "groupname"};
        t["moudel"] = QStringList{"id", "moudelName", "moudelImagePath", "mapPath", "mapPosX", "mapPosY", "titleText",
                       "titlePosX", "titlePosY", "titleFontFamily", "titleFontPointSize", "titleFontWeight",
                       "northPath", "northPosX", "northPosY", "legendColor", "legendName", "legendSizeW",
                       "legendSizeH", "legendPosX", "legendPosY", "legendFontFamily", "legendFontPointsize",
                       "legendFontWeight", "legendClassFontFamily", "legendClassFontPointsize",
                       "legendClassFontWeight", "scaleLength", "scaleStyle", "scalePosX", "scalePosY", "scaleOffY",
                       "scaleLine", "scaleBiaozhu", "rectWposx", "rectWposy", "rectWwidth", "rectWheight",
                       "rectNposx", "rectNposy", "rectNwidth", "rectNheight", "scaleWidth", "scaleHeight",
                       "scaleCurrentPointx", "scaleLastPointx", "graticuleStyle", "graticuleLatInterval",
                       "graticuleLonInterval"};
        return t;
    }();
    return tables;
}

// A connection of its own to a fresh database of the running test.
class SchemaDb
{
public:
    // Failures are only recorded, since a fatal gtest assertion cannot be used in a constructor.
    // The test body goes on with whatever was set up.
    SchemaDb()
    {
        // The same text serves as the database's name and as Qt's connection name. It goes
        // unquoted into the SQL, so it has to be a plain identifier.
        name = LocalMariaDb::databaseFor();
        bool ok = false;
        // Sent through g_db because the connection below needs the database to exist already.
        // Dropping first clears tables that an earlier run left behind.
        g_db->query("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name, &ok);
        EXPECT_TRUE(ok);
        // A named connection leaves Qt's default connection alone. Adding a second one under the
        // same name would replace the first.
        db = QSqlDatabase::addDatabase("QMYSQL", name);
        db.setHostName(g_db->host());
        db.setPort(g_db->port());
        db.setDatabaseName(name);
        db.setUserName(g_db->adminUser());
        db.setPassword(g_db->adminPassword());
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    // Only the connection is taken down. The database itself stays until a constructor with the
    // same name drops it.
    ~SchemaDb()
    {
        db.close();
        // The member must let go of the connection before removeDatabase, otherwise Qt warns that
        // it is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Table -> columns in order, from information_schema.
    std::map<QString, QStringList> columns() const
    {
        // Reads through g_db and not through the connection under test, so the result shows what
        // the server holds, independent of the Qt driver.
        std::map<QString, QStringList> out;
        bool ok = false;
        QString why;
        // ORDINAL_POSITION gives the columns in table order. Without it the lists could come in
        // another order and the comparisons with expectedTables() would mean nothing.
        const QStringList lines = g_db->query("SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS "
                                              "WHERE TABLE_SCHEMA='" + name + "' ORDER BY TABLE_NAME, ORDINAL_POSITION",
                                              &ok, &why);
        EXPECT_TRUE(ok) << why.toStdString();
        for (const QString& line : lines) {
            // One line is one column: "proj\tid" adds "id" to the list of "proj", and the first
            // line of a table creates its entry. value() yields an empty string for a missing
            // field instead of reading past the end.
            const QStringList f = line.split('\t');
            out[f.value(0)] << f.value(1);
        }
        return out;
    }
    // Each call selects the database anew, as g_db is not tied to this one. A row comes back as
    // one string with tabs between its fields, and no error flag is asked for, so a failure can
    // show only in the result.
    QStringList rows(const QString& sql) const { return g_db->query("USE " + name + ";" + sql); }
    // Runs one statement on the Qt connection and returns false if it is refused. The text in why
    // is overwritten on success too, so the return value decides.
    bool run(const QString& sql, QString* why = nullptr) const
    {
        QSqlQuery q(db);
        const bool ok = q.exec(sql);
        if (why)
            *why = q.lastError().text();
        return ok;
    }

    // Public because a test puts it into a statement that names the table with its database.
    QString name;
    // A copy that outlives this object would keep the connection in use while the destructor
    // removes it.
    QSqlDatabase db;
};

// For failure messages: one line per table, sorted by name, such as "  proj: id, name, dirpath".
std::string listed(const std::map<QString, QStringList>& t)
{
    std::string out;
    for (const auto& [table, cols] : t)
        out += "  " + table.toStdString() + ": " + cols.join(", ").toStdString() + "\n";
    return out;
}

} // namespace

TEST(HostSchema, SplitsStatementsOutsideQuotesAndComments)
{
    // One row of the table: the script as written and the statements expected from it, in order.
    struct Case
    {
        QString script;
        QStringList statements;
    };
    // The rows fix these rules: pieces are trimmed and empty ones dropped, the last statement
    // needs no semicolon, and doubled or backslashed quotes do not end a quoted text. A block
    // comment becomes one blank, which with the blanks on both sides gives the three in "SELECT 3
    // + 1". An unclosed quote takes the rest of the script, semicolon included.
    const Case cases[] = {
        {"", {}},
        {" ;\n; ", {}},
        {"CREATE TABLE a (x int);CREATE TABLE b (y int)", {"CREATE TABLE a (x int)", "CREATE TABLE b (y int)"}},
        {"-- a comment; with a semicolon\nSELECT 1;", {"SELECT 1"}},
        {"# hash comment;\nSELECT 2;", {"SELECT 2"}},
        {"SELECT 3 /* inline; comment */ + 1;", {"SELECT 3   + 1"}},
        {"SELECT 5--1;", {"SELECT 5--1"}}, // "--" without a blank is arithmetic
        {"INSERT INTO t VALUES ('a;b', \"c;d\");", {"INSERT INTO t VALUES ('a;b', \"c;d\")"}},
        {"INSERT INTO t VALUES ('it''s;', 'x\\';y');", {"INSERT INTO t VALUES ('it''s;', 'x\\';y')"}},
        {"CREATE TABLE `a;b` (`c``;` int);", {"CREATE TABLE `a;b` (`c``;` int)"}},
        {"SELECT '中文;表' ; SELECT 6", {"SELECT '中文;表'", "SELECT 6"}},
        {"SELECT 'unterminated;", {"SELECT 'unterminated;"}},
    };
    // A failing row does not stop the loop, and the script is printed to tell which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(splitSqlStatements(c.script), c.statements) << c.script.toStdString();
}

TEST(HostSchema, FreshDatabaseGetsEveryTableOfThePlugins)
{
    // Fatal, and before SchemaDb, whose constructor already sends statements to the server.
    ASSERT_TRUE(g_db->running());
    SchemaDb db;
    const SchemaOutcome r = applySchemaFolder(db.db, schemaFolder());
    EXPECT_EQ(r.failed, 0) << r.failure.toStdString();
    // A lower bound, so a further script file does not break the test by itself.
    EXPECT_GE(r.files, 8);
    // An exact count, with one statement per table: the 26 tables listed above and one more make
    // 27. Any extra statement in the scripts, such as an index or a seed row, changes it.
    EXPECT_EQ(r.statements, int(expectedTables().size()) + 1); // bdc_fwsx below

    // A copy that can be changed, because the property table is checked separately and then taken
    // out.
    std::map<QString, QStringList> got = db.columns();
    // The property table: 69 columns, three of them searched by name at
    // positions the owner search shows.
    const QStringList estate = got["bdc_fwsx"];
    // If the table is missing, the look-up above has made an empty list, and the test stops here
    // with size 0.
    ASSERT_EQ(estate.size(), 69);
    // Positions count from zero, so this is the fourth column. A name that is missing would give
    // -1.
    EXPECT_EQ(estate.indexOf("房屋所有权人"), 3);
    EXPECT_EQ(estate.indexOf("证件号码"), 7);
    EXPECT_EQ(estate.indexOf("房屋坐落"), 10);
    // Has to go before the comparison, which is for equality of the whole map: an unexpected table
    // fails it just as a missing one does.
    got.erase("bdc_fwsx");
    EXPECT_EQ(got, expectedTables()) << "got:\n" << listed(got);

    // Every table stores Chinese text.
    EXPECT_EQ(db.rows("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() "
                      "AND TABLE_COLLATION NOT LIKE 'utf8mb4%'"),
              QStringList());
}

// Statements as the tools run them, on the tables of a fresh database: each
// goes through, and the values come back as the tools read them.
TEST(HostSchema, TheToolsStatementsGoThrough)
{
    ASSERT_TRUE(g_db->running());
    SchemaDb db;
    // Fatal, since each statement below needs the tables.
    ASSERT_EQ(applySchemaFolder(db.db, schemaFolder()).failed, 0);
    // The order counts. The user and the role are inserted before they are copied to the _del
    // tables, the deletion marks are set after the copy, and the analysis table is created before
    // its rows. The final update needs the row whose class_id is 3.
    const QString statements[] = {
        "insert into bookmark (name,path,x,y,z,scale,rotation, angle) "
        "values('书签','bookmarkImage/书签.bmp',116.391234,39.907512,52.1,1500.5,-1.2,0.3)",
        "insert into labelpoints (name,size,color,pos,iconname,groupname)"
        "values('学校',24,'255,0,0,255','116.391,39.9075,52.3812','icon/school.png','')",
        "INSERT INTO airport_info(NAME,LEVEL,TYPE,COMPANY,ADMINISTRATIVE_AREA)VALUES "
        "('演示机场','一级','民用机场','演示单位','北京市')",
        "INSERT INTO airstrip_info(NUMBER,LENGTH,WIDTH,AIRPORTNAME,TUOQIU,PROJNAME,PROJPATH,CENTER_LONGTITUDE1,"
        "CENTER_LATITUDE1,CENTER_HEIGHT1,CENTER_LONGTITUDE2,CENTER_LATITUDE2,CENTER_HEIGHT2,TRUE_NORTH,COORSYSTEM)"
        "VALUES('01','3200','45','演示机场','WGS84','','','116.38000000','39.90000000','40',"
        "'116.41500000','39.91000000','42','','地理坐标系')",
        "INSERT INTO airstrip_keypoints (AIRPORT_NAME,AIRSTRIP_NUMBER,X,Y,Z) "
        "VALUES ('演示机场','01','116.12345678','39.87654321','41.5')",
        "INSERT INTO users_role (company,shangji,creator) VALUES ('演示单位','超级用户','admin')",
        "INSERT INTO pc_users (name,username,password,company,creator,createTime) "
        "VALUES ('张三','zhangsan','x','演示单位','admin','2024-05-01 08:00:00')",
        "INSERT INTO pc_users_del (name,username,password,company,creator,createTime) "
        "SELECT name,username,password,company,creator,createTime FROM pc_users WHERE username='zhangsan'",
        "UPDATE pc_users_del SET deltor='admin', delTime=NOW() WHERE username='zhangsan'",
        "INSERT INTO users_role_del (company,shangji,creator,adds,dels,search,revise,basics,usermanage,airport,"
        "jkfx,obstacle) SELECT company,shangji,creator,adds,dels,search,revise,basics,usermanage,airports,jkfx,"
        "obstacle FROM users_role WHERE company='演示单位'",
        "INSERT INTO class_define VALUES ('建筑物',3)",
        // A new analysis: its table made like the template, a clustered
        // obstacle, then a spreadsheet row with empty cells.
        "CREATE TABLE IF NOT EXISTS `" + db.name + "`.`跑道点云_table` LIKE jk_result",
        "INSERT INTO `跑道点云_table` (id,unit_name,airport_name,airport_level,airport_class,cluster_class,"
        "building_high,Ultrahigh,jkPosition,centerPt_x,centerPt_y,centerPt_z,Area,class_id) VALUES "
        "(1,'演示单位','演示机场','一级','民用机场','','52.75','3.2','进近面','116.397','39.9088','52.75',"
        "'2.34568e+06','3')",
        "INSERT INTO `跑道点云_table` (id,unit_name,airport_name,airport_level,airport_class,cluster_class,"
        "cluster_name,building_unit,building_history,building_high,Ultrahigh,Ultrahigh_attribute,jkPosition,"
        "jk_plain,distance,centerPt_x,centerPt_y,centerPt_z,Area) VALUES "
        "(2,'','','','','','','','','','','','','','','','','','')",
        "UPDATE `跑道点云_table` SET cluster_class='建筑物' WHERE class_id=3",
    };
    // Every statement is tried even after a refusal, but one that builds on a refused statement
    // may then fail or change no row.
    for (const QString& s : statements) {
        QString why;
        EXPECT_TRUE(db.run(s, &why)) << s.toStdString() << "\n" << why.toStdString();
    }
    // What the readers see.
    EXPECT_EQ(db.rows("select name,path,showstate from bookmark"),
              QStringList{"书签\tbookmarkImage/书签.bmp\t1"}); // a new bookmark is listed in the dock
    // The insert did not name ACTIVITYSTATUS, so the 0 is the column's default.
    EXPECT_EQ(db.rows("SELECT ACTIVITYSTATUS FROM airport_info WHERE NAME='演示机场'"), QStringList{"0"});
    // All eight decimals have to come back unchanged, which a single-precision column could not
    // do.
    EXPECT_EQ(db.rows("SELECT X, Y FROM airstrip_keypoints"), QStringList{"116.12345678\t39.87654321"});
    // Neither column was in the insert: a new unit starts with these rights at 0.
    EXPECT_EQ(db.rows("SELECT adds, airports FROM users_role"), QStringList{"0\t0"});
    // Shows that the copy made a row and that the update after it found that row.
    EXPECT_EQ(db.rows("SELECT deltor FROM pc_users_del"), QStringList{"admin"});
    // The update reached row 1 only. Row 2 keeps the empty text it was given, hence the tab with
    // nothing after it.
    EXPECT_EQ(db.rows("SELECT id, cluster_class FROM `跑道点云_table` ORDER BY id"), QStringList({"1\t建筑物", "2\t"}));
    // Row 2 was inserted without class_id, so it is NULL and not 0. A comparison with NULL is
    // never true, which is why the update by class_id passed it over.
    EXPECT_EQ(db.rows("SELECT COUNT(*) FROM `跑道点云_table` WHERE class_id IS NULL"), QStringList{"1"});
    // The template's unique names refuse a second airport or user.
    EXPECT_FALSE(db.run("INSERT INTO airport_info(NAME) VALUES ('演示机场')"));
    // The first zhangsan is still in pc_users, because the statements above copied the row without
    // deleting it.
    EXPECT_FALSE(db.run("INSERT INTO pc_users(username) VALUES ('zhangsan')"));
}

TEST(HostSchema, ApplyingTwiceChangesAndDropsNothing)
{
    ASSERT_TRUE(g_db->running());
    SchemaDb db;
    // The first application has to succeed in full, or the second would be creating tables instead
    // of meeting existing ones.
    ASSERT_EQ(applySchemaFolder(db.db, schemaFolder()).failed, 0);
    // One row in a table of every family, including a child row of the
    // inspection tables' cascade.
    for (const QString& s :
         {"INSERT INTO pipeline (name,coor,fid,kmzstr) VALUES ('管线','1 2 3',0,'a.kml')",
          "INSERT INTO management (name,coor,kmzstr,fid) SELECT '管理处','1 2 3','',id FROM pipeline",
          "INSERT INTO jk_result (id) VALUES (7)", "INSERT INTO test_table (id) VALUES (8)",
          "INSERT INTO class_define VALUES ('未分类',0)", "INSERT INTO airport_info (NAME) VALUES ('机场')",
          "INSERT INTO users_role (company) VALUES ('单位')", "INSERT INTO bookmark (name) VALUES ('书签')",
          "INSERT INTO labelpoints (name) VALUES ('标签')", "INSERT INTO moudel (moudelName) VALUES ('模板')",
          "INSERT INTO bdc_fwsx (`房屋所有权人`) VALUES ('李四')"})
        ASSERT_TRUE(db.run(s)) << s.toStdString();
    // Taken before the second application and also used as the list of tables to count.
    const auto before = db.columns();
    // Each table yields a line such as "pipeline=1". Both counts go over the tables in before, so
    // a dropped table would make the second query fail, and a new one shows in the comparison of
    // columns.
    auto rowCounts = [&] { // one client run for all tables
        QStringList counts;
        for (const auto& [table, cols] : before)
            counts << "SELECT CONCAT('" + table + "=', COUNT(*)) FROM `" + table + "`";
        // Joins the selects into one statement, so a single call brings the counts of all tables.
        return db.rows(counts.join(" UNION ALL "));
    };
    const QStringList rowsBefore = rowCounts();

    // Same connection and same folder, now with tables that exist and hold rows.
    const SchemaOutcome again = applySchemaFolder(db.db, schemaFolder());
    EXPECT_EQ(again.failed, 0) << again.failure.toStdString();
    EXPECT_EQ(db.columns(), before);
    EXPECT_EQ(rowCounts(), rowsBefore);
    // Makes sure that rows were there to lose. The management row is selected from pipeline, and
    // with no parent row that insert would succeed and add nothing, so its count has to be
    // checked.
    EXPECT_TRUE(rowsBefore.contains("management=1") && rowsBefore.contains("bdc_fwsx=1"));
}

// A script the database refuses: counted with the database's reason, and
// the other scripts are still applied.
TEST(HostSchema, ARefusedScriptLeavesTheOthersApplied)
{
    ASSERT_TRUE(g_db->running());
    SchemaDb db;
    // A folder of its own, so the refused script never gets among the built ones.
    const QString folder = suitetest::freshDir("schema");
    QFile bad(folder + "/a_bad.sql");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The refused statement comes first on purpose: the second one shows whether the rest of the
    // same file is still run.
    bad.write("CREATE TABLE IF NOT EXISTS broken (x nosuchtype);\nCREATE TABLE IF NOT EXISTS fine (x int);\n");
    // Closing writes out the buffered text. Without it applySchemaFolder could read an empty or
    // partial file.
    bad.close();
    // QFile::copy does not overwrite, so this relies on the folder being new.
    ASSERT_TRUE(QFile::copy(schemaFolder() + "/bookmarks.sql", folder + "/bookmarks.sql"));
    const SchemaOutcome r = applySchemaFolder(db.db, folder);
    EXPECT_EQ(r.files, 2);
    EXPECT_EQ(r.failed, 1);
    // Only statements that went through are counted: the one for fine and the one in
    // bookmarks.sql, not the refused one.
    EXPECT_EQ(r.statements, 2);
    // The reason begins with the bare file name, without its folder.
    EXPECT_TRUE(r.failure.startsWith("a_bad.sql: ")) << r.failure.toStdString();
    EXPECT_EQ(db.columns().count("bookmark"), 1u);
    // The table after the refused statement exists, so a refusal does not end its file.
    EXPECT_EQ(db.columns().count("fine"), 1u);

    // A folder that does not exist is no failure. A caller can tell it only by files being 0.
    const SchemaOutcome none = applySchemaFolder(db.db, folder + "/missing");
    EXPECT_EQ(none.files, 0);
    EXPECT_EQ(none.failed, 0);
}

// scripts/localdb.sh demo: the schema and the demo rows, twice over, give
// the same rows once; the demo user finds the demo airport through the unit
// tree as the clearance form does.
TEST(HostSchema, LocalDbDemoSeedsOnce)
{
    ASSERT_TRUE(g_db->running());
    const QString name = LocalMariaDb::databaseFor();
    // Runs the script and waits for it, so the database can be queried as soon as this returns.
    // The result is handed back because an EXPECT inside the lambda would not stop the test.
    auto demo = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The apostrophe is there to break any SQL in which the script does not quote the name
        // properly. The rest of the environment is kept, so programs are still found through PATH.
        env.insert("DEMO_USER", "演示'员");
        p.setProcessEnvironment(env);
        // Error output joins the normal output, so the failure message below holds both.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("/bin/bash", {suitetest::sourceDir() + "/scripts/localdb.sh", "demo", g_db->folder(), name});
        // The exit code is looked at only after the process has ended. A script that does not
        // start or runs over a minute counts as failed.
        const bool ok = p.waitForFinished(60000) && p.exitCode() == 0;
        EXPECT_TRUE(ok) << p.readAll().toStdString();
        return ok;
    };
    ASSERT_TRUE(demo());
    // Nine counts in one row, in the order of the sub-selects: 2 roles, 1 user, 1 airport, 1
    // airstrip, 3 key points, 4 classes, 2 results, 2 labels and 2 properties.
    const QString counts = "USE " + name + "; SELECT (SELECT COUNT(*) FROM users_role), (SELECT COUNT(*) FROM pc_users), "
                           "(SELECT COUNT(*) FROM airport_info), (SELECT COUNT(*) FROM airstrip_info), "
                           "(SELECT COUNT(*) FROM airstrip_keypoints), (SELECT COUNT(*) FROM class_define), "
                           "(SELECT COUNT(*) FROM test_table), (SELECT COUNT(*) FROM labelpoints), "
                           "(SELECT COUNT(*) FROM bdc_fwsx)";
    EXPECT_EQ(g_db->query(counts), QStringList{"2\t1\t1\t1\t3\t4\t2\t2\t2"});
    ASSERT_TRUE(demo());
    // Equal to the first count. Seeding with plain inserts would have doubled the rows or been
    // refused by a unique name.
    EXPECT_EQ(g_db->query(counts), QStringList{"2\t1\t1\t1\t3\t4\t2\t2\t2"});
    // From the user's company to the units whose shangji is that company, then to the airports of
    // those units. The doubled quote is SQL's way to write the apostrophe in the name.
    EXPECT_EQ(g_db->query("USE " + name + "; SELECT a.NAME FROM pc_users u JOIN users_role r ON r.shangji = u.company "
                          "JOIN airport_info a ON a.COMPANY = r.company WHERE u.username = '演示''员'"),
              QStringList{"演示机场"});
}
