// Key points imported the way the runway form imports a text file, without
// the window: every line read by runwaydesk::parseKeyPointLine, each point a
// new row at the top of a QSqlTableModel over airstrip_keypoints (manual
// submit; airport, number, X, Y, Z set as the form sets them), then the rows
// committed in one transaction by runwaydesk::commitInTransaction.
//
//   bench_keypoint_import HOST PORT USER DATABASE FILE AIRPORT NUMBER
//
// The password comes from PATROL_DB_ADMIN_PASSWORD. Prints
// "points read_seconds commit_seconds".
#include "core/KeyPointImport.h"
#include "core/RunwayRecords.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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
        QSqlTableModel model(nullptr, db);
        model.setTable("airstrip_keypoints");
        model.setEditStrategy(QSqlTableModel::OnManualSubmit);
        model.setFilter(runwaydesk::keyPointFilter(db, a[6], a[7]));
        model.select();
        long count = 0;
        while (!file.atEnd()) {
            QString line = QString::fromLocal8Bit(file.readLine());
            if (line.endsWith('\n'))
                line.chop(1);
            osg::Vec3d p;
            if (!runwaydesk::parseKeyPointLine(line, &p))
                continue;
            model.insertRow(0);
            model.setData(model.index(0, 2), a[6]);
            model.setData(model.index(0, 3), a[7]);
            for (int i = 0; i < 3; ++i)
                model.setData(model.index(0, 4 + i), QString::number(p[i], 'f', 8));
            ++count;
        }
        const double t1 = now();
        QString error;
        if (!runwaydesk::commitInTransaction(&model, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("%ld %.6f %.6f\n", count, t1 - t0, now() - t1);
    }
    QSqlDatabase::removeDatabase("bench");
    return 0;
}
