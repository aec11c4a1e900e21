// The data core on a real MariaDB server (one per test program, each test
// on its own database): users and grants, the thirteen tables, records with
// Chinese and quoted names, observations, a killed connection, cascades,
// the project folder row, and change detection run by the workers.
#include "patrolcore/InspectionServices.h"
#include "patrolcore/KoItems.h"
#include "patrolcore/KoRecords.h"
#include "patrolcore/ParaSet.h"
#include "patrolcore/PipelineDataSet.h"
#include "patrolcore/Workers.h"

#include "localmariadb.h"
#include "screenboxes.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace {

LocalMariaDb* const g_db = LocalMariaDb::environment();

// Captures what the data core writes to standard output.
class CoutCapture
{
public:
    CoutCapture() : m_old(std::cout.rdbuf(m_buf.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(m_old); }
    std::string text() const { return m_buf.str(); }

private:
    std::ostringstream m_buf;
    std::streambuf* m_old;
};

std::string userPassword()
{
    // The inspector's password comes from the environment (a fresh one when unset).
    QByteArray pw = qgetenv("PATROL_TEST_USER_PASSWORD");
    if (pw.isEmpty()) {
        pw = "Pw-" + QByteArray::number(qHash(QDir::currentPath())) + "'\\x";
        qputenv("PATROL_TEST_USER_PASSWORD", pw);
    }
    return pw.toStdString();
}

// As administrator: the project database and a user who may use only it.
void makeProject(const std::string& db, const std::string& user)
{
    PipelineDataSet admin;
    ASSERT_TRUE(admin.conncetMySql("127.0.0.1", g_db->adminUser().toStdString(), g_db->adminPassword().toStdString(),
                                   g_db->port()));
    ASSERT_TRUE(admin.createdb(db));
    ASSERT_TRUE(admin.createUser(user, userPassword(), "127.0.0.1"));
    ASSERT_TRUE(admin.grantUser(user, userPassword(), "127.0.0.1", "`" + db + "`.*"));
}

// The context with its three datasets; dataset 0 connected as `user` to `db`.
PipelineDataSet* contextDatabase(const std::string& db, const std::string& user)
{
    IPTRLContext::InitPTRLContext();
    IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
    for (int t : {0, 1, 2})
        dm->CreateDataset(t);
    auto* ds = dynamic_cast<PipelineDataSet*>(dm->GetDataset(0));
    EXPECT_TRUE(ds->conncetMySql("127.0.0.1", user, userPassword(), g_db->port()));
    EXPECT_TRUE(ds->connectdb(db));
    return ds;
}

template <typename T>
T addNode(PipelineDataSet* ds, T node, int code)
{
    EXPECT_TRUE(ds->AddNode(node, code));
    T back;
    EXPECT_TRUE(ds->QueryNode("where name='" + ds->mysql->escapeString(node.name) + "' and fid=" +
                                  IntToString(node.fid),
                              code, back));
    return back;
}

// A pipeline with one management unit, one site and one station.
Ko_Station stationUnder(PipelineDataSet* ds, Ko_BasicNode& pipeline, const std::string& stationName,
                        const std::string& projection)
{
    pipeline = addNode(ds, pipeline, 1);
    Ko_BasicNode management("管理处");
    management.fid = pipeline.id;
    management = addNode(ds, management, 2);
    Ko_BasicNode site("站场");
    site.fid = management.id;
    site = addNode(ds, site, 3);
    Ko_Station station(stationName);
    station.fid = site.id;
    station.projection = projection;
    return addNode(ds, station, 5);
}

Ko_StationItem observation(int station, Ko_Time date, const std::string& dsm = std::string())
{
    Ko_StationItem it;
    it.fid = station;
    it.obdata = date;
    it.dsm.path = dsm;
    return it;
}

void runWorker(BasicThread* worker)
{
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start(QThread::InheritPriority);
    loop.exec();
    worker->wait();
}

} // namespace

TEST(InspectionDb, UsersTablesRecordsAndObservations)
{
    const std::string db = LocalMariaDb::databaseFor().toStdString();
    makeProject(db, "inspector1");
    PipelineDataSet* ds = contextDatabase(db, "inspector1");
    ASSERT_TRUE(ds->GetConncetDBState(1));
    EXPECT_EQ(ds->GetCurrentUser(), "inspector1");

    // The user sees its project and cannot create another one.
    EXPECT_FALSE(ds->createdb("other_project"));
    const QStringList tables = g_db->query(QString("show tables from `%1`").arg(QString::fromStdString(db)));
    EXPECT_EQ(tables.size(), 13) << tables.join(",").toStdString();

    Ko_BasicNode pipeline("管线1", osg::Vec3d(116.5, 40, 0));
    Ko_Station station = stationUnder(ds, pipeline, "阀室'A\\", "EPSG:32650");
    EXPECT_EQ(station.name, "阀室'A\\");
    EXPECT_EQ(station.projection, "EPSG:32650");
    // The name is stored as its UTF-8 bytes.
    const QStringList hex = g_db->query(QString("select hex(name) from `%1`.station").arg(QString::fromStdString(db)));
    ASSERT_EQ(hex.size(), 1);
    EXPECT_EQ(hex[0].toStdString(), QByteArray("阀室'A\\").toHex().toUpper().toStdString());

    // A second station of the same name under the same site is refused.
    {
        CoutCapture out;
        EXPECT_FALSE(ds->AddNode(station, 5));
        EXPECT_NE(out.text().find("repeat"), std::string::npos);
    }

    Ko_StationItem first = observation(station.id, {2019, 5, 3});
    Ko_StationItem second = observation(station.id, {2020, 4, 1});
    EXPECT_TRUE(ds->AddItem(first, 7));
    EXPECT_TRUE(ds->AddItem(second, 7));
    {
        CoutCapture out;
        EXPECT_FALSE(ds->AddItem(first, 7));
        EXPECT_EQ(out.text(), "repeat\n");
    }
    Ko_StationItem previous;
    ASSERT_TRUE(station.GetPreItem({2020, 4, 1}, previous));
    EXPECT_EQ(previous.obdata, (Ko_Time{2019, 5, 3}));
    EXPECT_FALSE(station.GetPreItem({2019, 5, 3}, previous));

    // The administrator kills the user's connection; the next read
    // reconnects by itself, and a write is not sent twice.
    const QStringList ids = g_db->query("select id from information_schema.processlist where user='inspector1'");
    ASSERT_EQ(ids.size(), 1);
    bool ok = false;
    g_db->query("kill connection " + ids[0], &ok);
    ASSERT_TRUE(ok);
    std::vector<Ko_StationItem> items;
    ASSERT_TRUE(station.GetItems(items));
    EXPECT_EQ(items.size(), 2u);
    const QStringList again = g_db->query("select id from information_schema.processlist where user='inspector1'");
    ASSERT_EQ(again.size(), 1);
    g_db->query("kill connection " + again[0], &ok);
    Ko_StationItem third = observation(station.id, {2021, 1, 1});
    {
        CoutCapture out;
        // The count before the insert is a read: it reconnects, so the insert goes through once.
        EXPECT_TRUE(ds->AddItem(third, 7));
    }
    g_db->query("kill connection " + g_db->query("select id from information_schema.processlist where user='inspector1'")[0], &ok);
    {
        CoutCapture out;
        EXPECT_THROW(ds->mysql->execute("delete from stationitem where obdata='2021 1 1'"),
                     mysqlhelper::Ko_MySQL_Exception);
    }
    EXPECT_EQ(g_db->query(QString("select count(*) from `%1`.stationitem").arg(QString::fromStdString(db)))[0], "3");
    EXPECT_TRUE(station.GetItems(items));  // the next statement connects afresh

    // Deleting the pipeline by its id empties everything under it.
    Ko_BasicNode samename("管线1");
    samename.fid = 99;
    EXPECT_TRUE(ds->AddNode(samename, 1));  // another pipeline of the same name stays
    EXPECT_TRUE(ds->delete_node(pipeline.id, 1));
    EXPECT_EQ(g_db->query(QString("select count(*) from `%1`.stationitem").arg(QString::fromStdString(db)))[0], "0");
    EXPECT_EQ(g_db->query(QString("select count(*) from `%1`.station").arg(QString::fromStdString(db)))[0], "0");
    EXPECT_EQ(g_db->query(QString("select count(*) from `%1`.pipeline").arg(QString::fromStdString(db)))[0], "1");
}

TEST(InspectionDb, AdministrationRefusals)
{
    PipelineDataSet admin;
    // System databases are refused before anything is sent (not even a connection is made).
    for (const char* name : {"mysql", "MySQL", "sys", "INFORMATION_SCHEMA", "performance_schema"})
        EXPECT_FALSE(admin.deletedb(name, 1)) << name;
    EXPECT_FALSE(admin.GetConncetSqlState(1));
    ASSERT_TRUE(admin.conncetMySql("127.0.0.1", g_db->adminUser().toStdString(), g_db->adminPassword().toStdString(),
                                   g_db->port()));
    EXPECT_EQ(PipelineDataSet::Gettablename(8), "");
    EXPECT_EQ(admin.Getcount("", 8), -1);
    EXPECT_FALSE(admin.delete_node(1, 8));
    EXPECT_EQ(admin.createtable(99), 0);
    // Only "*.*" or one quoted database can be granted.
    ASSERT_TRUE(admin.createUser("grantee", userPassword(), "%"));
    CoutCapture out;
    for (const char* bad : {"*.* to 'x'@'%'; drop database mysql; --", "a b.*", "`a`b`.*", "db"})
        EXPECT_FALSE(admin.grantUser("grantee", userPassword(), "%", bad)) << bad;
    EXPECT_TRUE(admin.grantUser("grantee", userPassword(), "%", "`we``ird`.*"));
    EXPECT_EQ(admin.mysql->getLastSQL().find(userPassword()), std::string::npos);  // the password is not kept
    EXPECT_TRUE(admin.deleteUser("grantee"));
    const QStringList grants = g_db->query("show databases like 'mysql'");
    EXPECT_EQ(grants.size(), 1);
}

TEST(InspectionDb, ProjectFolderRow)
{
    const std::string db = LocalMariaDb::databaseFor().toStdString();
    makeProject(db, "inspector2");
    PipelineDataSet* ds = contextDatabase(db, "inspector2");
    auto* para = ParaSet::Current();
    ASSERT_TRUE(para);
    para->Destroy();
    const QString base = suitetest::freshDir("projfolder");
    ASSERT_TRUE(para->ReadDirpath());  // an empty proj table: true, no folder
    EXPECT_TRUE(para->projDir.isEmpty());
    ASSERT_TRUE(para->UpdataDirpath((base + "/one").toStdString()));  // no row yet: one is written
    ASSERT_TRUE(para->UpdataDirpath((base + "/two").toStdString()));  // the same row changes
    EXPECT_EQ(g_db->query(QString("select dirpath from `%1`.proj").arg(QString::fromStdString(db))),
              QStringList{base + "/two"});
    para->Destroy();
    ASSERT_TRUE(para->ReadDirpath());
    EXPECT_EQ(para->projDir, base + "/two");
    EXPECT_EQ(para->projName, QString::fromStdString(db));
    EXPECT_TRUE(QDir(base + "/two/" + QString::fromStdString(db)).exists());
    (void)ds;
}

TEST(InspectionDb, ProjectNamesNeverLeaveTheProjectFolder)
{
    const QString base = suitetest::freshDir("escape");
    const QString name = LocalMariaDb::databaseFor();
    {
        PipelineDataSet admin;
        ASSERT_TRUE(admin.conncetMySql("127.0.0.1", g_db->adminUser().toStdString(),
                                       g_db->adminPassword().toStdString(), g_db->port()));
        CoutCapture out;
        for (const QString& bad : {"../../" + name, "a/" + name, QString(".."), "x\\" + name, QString(".")})
            EXPECT_FALSE(admin.createdb(bad.toStdString())) << bad.toStdString();
        EXPECT_NE(out.text().find("cannot be a folder of the project"), std::string::npos) << out.text();
        EXPECT_EQ(g_db->query("show databases like '%" + name + "%'"), QStringList());
    }
    // A database so named by other means: its project gets no folder.
    const QString db = "../../" + name;
    bool ok = false;
    g_db->query("create database `" + db + "`", &ok);
    ASSERT_TRUE(ok);
    IPTRLContext::InitPTRLContext();
    IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
    for (int t : {0, 1, 2})
        dm->CreateDataset(t);
    auto* ds = dynamic_cast<PipelineDataSet*>(dm->GetDataset(0));
    ASSERT_TRUE(ds->conncetMySql("127.0.0.1", g_db->adminUser().toStdString(), g_db->adminPassword().toStdString(),
                                 g_db->port()));
    ASSERT_TRUE(ds->connectdb(db.toStdString()));
    auto* para = ParaSet::Current();
    para->Destroy();
    QDir(base).mkpath("a/b");
    const QString project = base + "/a/b";
    {
        CoutCapture out;
        EXPECT_FALSE(para->SetDirpath(project.toStdString()));
        EXPECT_FALSE(para->UpdataDirpath(project.toStdString()));
        EXPECT_NE(out.text().find("cannot be a folder of the project"), std::string::npos) << out.text();
    }
    EXPECT_EQ(g_db->query("select count(*) from `" + db + "`.proj")[0], "0");
    para->projDir = project;
    para->projName = db;  // set by hand: still no folder outside
    EXPECT_EQ(para->GetDiffDir(), QString());
    para->clear();
    EXPECT_FALSE(QDir(base + "/" + name).exists());
    EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a"});
    EXPECT_EQ(QDir(project).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    ds->deletedb(db.toStdString(), 0);
}

TEST(InspectionDb, ChangeDetectionByTheWorkers)
{
    const std::string db = LocalMariaDb::databaseFor().toStdString();
    makeProject(db, "inspector3");
    PipelineDataSet* ds = contextDatabase(db, "inspector3");
    const QString dir = suitetest::freshDir("change");
    QProcess maker;
    maker.start(suitetest::python(), {suitetest::sourceDir() + "/inspection/tests/make_change_fixture.py", dir});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    const QJsonObject fx = QJsonDocument::fromJson(maker.readAllStandardOutput()).object();
    const QJsonArray dsm = fx["dsm"].toArray();

    ParaSet* para = ParaSet::Current();
    para->Destroy();
    ASSERT_TRUE(para->SetDirpath((dir + "/project").toStdString()));

    Ko_BasicNode pipeline("西气东输");
    pipeline.kmzstr = fx["kmz"].toString().toStdString();  // "Line.KMZ": upper-case extension
    // The station has no KML of its own: it takes the pipeline's.
    Ko_Station station = stationUnder(ds, pipeline, "阀室", fx["projection"].toString().toStdString());
    EXPECT_EQ(station.GetKmzData().size(), size_t(fx["line_points"].toInt()));  // the last point kept
    const Ko_Time dates[3] = {{2019, 5, 3}, {2020, 4, 1}, {2021, 6, 9}};
    for (int k = 0; k < 3; ++k) {
        Ko_StationItem it = observation(station.id, dates[k], dsm[k].toString().toStdString());
        ASSERT_TRUE(ds->AddItem(it, 7));
    }

    // The worker has its own connection: the GUI's sees none of its updates.
    auto comUpdate = [&] {
        return ds->mysql->queryRecord("show session status like 'Com_update'")[0]["Value"];
    };
    const std::string before = comUpdate();
    screenboxes::Clicker boxes;  // any box shows on the screen
    auto* worker = new ComputSortDiff_Thread(station);
    runWorker(worker);
    delete worker;
    EXPECT_EQ(comUpdate(), before);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

    std::vector<Ko_StationItem> items;
    ASSERT_TRUE(station.GetItems(items));
    Ko_Station::SortStations(items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].diff.diffpath.empty());
    const std::string diffDir = para->GetDiffDir().toStdString();
    EXPECT_EQ(items[1].diff.diffpath, diffDir + IntToString(items[1].id) + ".asc");
    EXPECT_EQ(items[1].comparedata, dates[0]);
    EXPECT_EQ(items[2].comparedata, dates[1]);

    // The second observation: the 12 x 12 block only (the 3 x 3 is filtered).
    ASSERT_TRUE(items[1].diff.ReadClassfi());
    ASSERT_EQ(items[1].diff.diffdatas.size(), 1u);
    const SdiffData& patch = items[1].diff.diffdatas[0];
    EXPECT_NEAR(patch.meandz, 3.0, 1e-4);
    EXPECT_FLOAT_EQ(patch.area, 36.0f);
    // 10 m from the block's east edge to the pipeline, well within one cell.
    EXPECT_NEAR(patch.bufferdis, 10.0, 0.05);
    EXPECT_TRUE(patch.inbuffer);
    // The third: no change, no patch; its grid holds zeros only.
    ASSERT_TRUE(items[2].diff.ReadClassfi());
    EXPECT_TRUE(items[2].diff.diffdatas.empty());
    ASSERT_TRUE(items[2].diff.ReadVz());
    EXPECT_EQ(items[2].diff.ncols, 200);
    EXPECT_EQ(std::count(items[2].diff.values.begin(), items[2].diff.values.end(), 0.0f),
              long(items[2].diff.values.size()));

    // A pair whose difference step fails keeps the earlier results.
    const std::string listBefore = [&] {
        QFile f(QString::fromStdString(items[1].diff.classdiffpath));
        f.open(QIODevice::ReadOnly);
        return f.readAll().toStdString();
    }();
    QFile::rename(dsm[1].toString(), dsm[1].toString() + ".gone");
    auto* again = new ComputTwoStationDiff_Thread({items[0], items[1]});
    runWorker(again);
    delete again;
    QFile f(QString::fromStdString(items[1].diff.classdiffpath));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), listBefore);
    Ko_StationItem row;
    ASSERT_TRUE(station.GetItem(dates[1], row));
    EXPECT_EQ(row.diff.classdiffpath, items[1].diff.classdiffpath);
}

// The schema script of the inspection tables (scripts/schema/inspection.sql,
// which the globe host applies) and the tables this library creates when it
// selects a project database come out the same: columns, types, keys and
// cascades.
TEST(InspectionDb, SchemaScriptMatchesTheTablesCreatedInCode)
{
    ASSERT_TRUE(g_db->running());
    const QString fromCode = LocalMariaDb::databaseFor() + "_code";
    const QString fromScript = LocalMariaDb::databaseFor() + "_sql";
    QFile script(suitetest::sourceDir() + "/scripts/schema/inspection.sql");
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    bool ok = false;
    g_db->query("CREATE DATABASE " + fromScript + "; USE " + fromScript + ";\n" + QString::fromUtf8(script.readAll()),
                &ok);
    ASSERT_TRUE(ok);
    {
        PipelineDataSet admin;
        ASSERT_TRUE(admin.conncetMySql("127.0.0.1", g_db->adminUser().toStdString(),
                                       g_db->adminPassword().toStdString(), g_db->port()));
        ASSERT_TRUE(admin.createdb(fromCode.toStdString()));
        ASSERT_TRUE(admin.connectdb(fromCode.toStdString()));
    }
    auto layout = [](const QString& db) {
        return g_db->query(
            "SELECT TABLE_NAME, ORDINAL_POSITION, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY, EXTRA, "
            "COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='" + db + "' "
            "ORDER BY TABLE_NAME, ORDINAL_POSITION; "
            "SELECT TABLE_NAME, REFERENCED_TABLE_NAME, DELETE_RULE FROM information_schema.REFERENTIAL_CONSTRAINTS "
            "WHERE CONSTRAINT_SCHEMA='" + db + "' ORDER BY TABLE_NAME");
    };
    const QStringList code = layout(fromCode);
    // 83 columns in 13 tables, 7 cascades (an observation belongs to a station
    // or to an oilfield station: no key)
    EXPECT_EQ(code.size(), 83 + 7);
    EXPECT_EQ(layout(fromScript), code);
}
