// Opening a project in the long-pipeline window beside the `mariadb` client
// running the same statements.
//
//   open_project_bench DIR [STATIONS OBSERVATIONS REPEATS]
//
// Starts a MariaDB of its own in DIR (scripts/localdb.sh), makes a project of
// one pipeline, one management office, STATIONS stations spread over sites
// of ten and OBSERVATIONS observations per station (50, 20 by default),
// opens it once with the server's general log on to collect the statements
// the window sends, then times REPEATS (20) openings of the window
// (StationWindow::OpenProj: the queries, the records and the tree) beside
// one `mariadb` client running those statements REPEATS times (its start
// included once). Exits with 1 when the tree misses a node.
#include "localmariadb.h"

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/ParaSet.h>
#include <patrolcore/PipelineDataSet.h>
#include <patrolcore/StationWindow.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <cstdlib>

namespace {

QStringList run(const LocalMariaDb& db, const QString& sql, const QString& database = QString())
{
    bool ok = false;
    QString error;
    const QStringList rows = db.query(sql, &ok, &error, database);
    if (!ok) {
        std::fprintf(stderr, "mariadb: %s\n", qPrintable(error));
        std::exit(1);
    }
    return rows;
}

int treeSize(QTreeWidget* tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [STATIONS OBSERVATIONS REPEATS]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SUITE_SOURCE_DIR"))  // where scripts/localdb.sh is
        qputenv("SUITE_SOURCE_DIR", SUITE_SOURCE_DIR);
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int stations = argc > 2 ? std::atoi(argv[2]) : 50;
    const int observations = argc > 3 ? std::atoi(argv[3]) : 20;
    const int repeats = argc > 4 ? std::atoi(argv[4]) : 20;

    LocalMariaDb server;
    if (!server.start(dir)) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(server.why()));
        return 1;
    }
    const QString db = QStringLiteral("open_bench");
    run(server, QString("create database `%1` character set utf8mb4; "
                        "create user 'bench'@'127.0.0.1' identified by 'bench'; "
                        "grant all on `%1`.* to 'bench'@'127.0.0.1';")
                    .arg(db));

    IPTRLContext::InitPTRLContext();
    IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
    for (int t : {0, 1, 2})
        dm->CreateDataset(t);
    auto* ds = dynamic_cast<PipelineDataSet*>(dm->GetDataset(0));
    if (!ds || !ds->conncetMySql("127.0.0.1", "bench", "bench", server.port()) || !ds->connectdb(db.toStdString())) {
        std::fprintf(stderr, "the project database cannot be opened\n");
        return 1;
    }
    ParaSet::Current()->SetDirpath((dir + "/project").toStdString());

    // The project, written by the client in one go.
    QString fill = "insert into pipeline (name, coor, fid, kmzstr) values ('管线', '0 0 0', -1, ''); "
                   "insert into management (name, coor, kmzstr, fid) values ('管理处', '0 0 0', '', 1); ";
    const int sites = (stations + 9) / 10;
    for (int s = 0; s < sites; ++s)
        fill += QString("insert into site (name, coor, kmzstr, fid) values ('站场%1', '0 0 0', '', 1); ").arg(s);
    for (int i = 0; i < stations; ++i)
        fill += QString("insert into station (name, coor, kmzstr, projection, fid) "
                        "values ('阀室%1', '116 40 0', '', 'EPSG:32650', %2); ")
                    .arg(i)
                    .arg(i / 10 + 1);
    for (int i = 0; i < stations; ++i)
        for (int k = 0; k < observations; ++k)
            fill += QString("insert into stationitem (obdata, eopath, dsmpath, dompath, diffpath, classdiffpath, "
                            "comparedata, fid) values ('%1 %2 %3', '', '/d/%4_%5.asc', '/d/%4_%5.tif', '', '', "
                            "'0 0 0', %4); ")
                        .arg(2000 + k)
                        .arg(1 + k % 12)
                        .arg(1 + k % 28)
                        .arg(i + 1)
                        .arg(k);
    run(server, fill, db);

    auto* window = static_cast<StationWindow*>(IPTRLContext::Instance()->GetStationWindow());
    if (!window) {
        std::fprintf(stderr, "no long-pipeline window\n");
        return 1;
    }
    auto* tree = window->findChild<QTreeWidget*>();

    // One opening with the general log on: the statements the window sends.
    run(server, "truncate mysql.general_log; set global log_output = 'TABLE'; set global general_log = 1;");
    window->OpenProj();
    run(server, "set global general_log = 0;");
    const QStringList statements =
        run(server, "select replace(replace(convert(argument using utf8mb4), '\\n', ' '), '\\t', ' ') "
                    "from mysql.general_log where command_type = 'Query' and user_host like 'bench[bench]%' "
                    "order by event_time;");
    const int nodes = treeSize(tree);
    // pipeline, office, sites, stations and their observations at least
    const int expected = 2 + sites + stations * (1 + observations);
    if (nodes < expected) {
        std::fprintf(stderr, "the tree holds %d items, fewer than %d\n", nodes, expected);
        return 1;
    }

    QElapsedTimer t;
    t.start();
    for (int r = 0; r < repeats; ++r)
        window->OpenProj();
    const double ours = t.nsecsElapsed() / 1e6 / repeats;

    QString peer;
    for (int r = 0; r < repeats; ++r)
        peer += statements.join(";\n") + ";\n";
    t.restart();
    run(server, peer, db);
    const double theirs = t.nsecsElapsed() / 1e6 / repeats;

    std::printf("project: %d stations x %d observations, %d tree items, %lld statements per opening\n", stations,
                observations, nodes, static_cast<long long>(statements.size()));
    std::printf("open (StationWindow::OpenProj)   %9.1f ms\n", ours);
    std::printf("mariadb client, same statements  %9.1f ms\n", theirs);
    std::printf("ratio                            %9.2f\n", ours / theirs);
    window->clear();
    server.stop();
    return 0;
}
