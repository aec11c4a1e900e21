// Key points imported the way the runway form imports a text file, without
// the window: every line read by runwaydesk::parseKeyPointLine, the points
// put on top of a QSqlTableModel over airstrip_keypoints (manual submit) in
// one insertion by runwaydesk::insertKeyPointsAtTop, as the form does, then
// the rows committed in one transaction by runwaydesk::commitInTransaction.
//
//   bench_keypoint_import HOST PORT USER DATABASE FILE AIRPORT NUMBER
//
// The password comes from PATROL_DB_ADMIN_PASSWORD. Prints
// "points read_seconds commit_seconds prepared_statements" (the session's
// Com_stmt_prepare during the commit).
#include "core/KeyPointImport.h"
#include "core/RunwayRecords.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long prepares(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'") && q.next() ? q.value(1).toLongLong() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s HOST PORT USER DATABASE FILE AIRPORT NUMBER\n", argv[0]);
        return 2;
    }
    const QStringList a = app.arguments();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "bench");
        db.setHostName(a[1]);
        db.setPort(a[2].toInt());
        db.setUserName(a[3]);
        db.setDatabaseName(a[4]);
        db.setPassword(QString::fromLocal8Bit(qgetenv("PATROL_DB_ADMIN_PASSWORD")));
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        QFile file(a[5]);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return 1;
        const double t0 = now();
        runwaydesk::BulkInsertModel model(nullptr, db);
        model.setTable("airstrip_keypoints");
        model.setEditStrategy(QSqlTableModel::OnManualSubmit);
        model.setFilter(runwaydesk::keyPointFilter(db, a[6], a[7]));
        model.select();
        QVector<osg::Vec3d> points;
        while (!file.atEnd()) {
            QString line = QString::fromLocal8Bit(file.readLine());
            if (line.endsWith('\n'))
                line.chop(1);
            osg::Vec3d p;
            if (!runwaydesk::parseKeyPointLine(line, &p))
                continue;
            points << p;
        }
        runwaydesk::insertKeyPointsAtTop(&model, a[6], a[7], points);
        const double t1 = now();
        const long prepared = prepares(db);
        QString error;
        if (!runwaydesk::commitInTransaction(&model, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const double t2 = now();
        std::printf("%d %.6f %.6f %ld\n", points.size(), t1 - t0, t2 - t1, prepares(db) - prepared);
    }
    QSqlDatabase::removeDatabase("bench");
    return 0;
}
