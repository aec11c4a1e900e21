// Users imported the way Accountdesk imports a text file, without the
// window: the file read by readTextUsers, then importUsers (one transaction,
// many rows a statement, the salted PBKDF2 hashes made ahead on the
// processors the process may use at the import's cost).
//
//   accountdesk_import_bench HOST PORT USER DATABASE FILE [ITERATIONS]
//
// The password comes from PATROL_DB_ADMIN_PASSWORD; ITERATIONS defaults to
// the import's default (kImportIterations). Prints "inserted refused" and
// ends with 1 when a row was refused.
#include "accountstore.h"
#include "userimport.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: %s HOST PORT USER DATABASE FILE [ITERATIONS]\n", argv[0]);
        return 2;
    }
    const QStringList a = app.arguments();
    const int iterations = argc == 7 ? a[6].toInt() : kImportIterations;
    ImportCounts counts;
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
        QList<ImportRow> rows;
        QString why;
        if (!readTextUsers(a[5], &rows, &why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        AccountStore store(db);
        counts = importUsers(
            store, rows, "总部", "admin", iterations, [](const ImportRow&) { return true; },
            [](const ImportRow&, const QString& error) { std::fprintf(stderr, "%s\n", qPrintable(error)); });
        if (!counts.failed.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(counts.failed));
    }
    QSqlDatabase::removeDatabase("bench");
    std::printf("%d %d\n", counts.inserted, counts.refused);
    return counts.refused == 0 && counts.failed.isEmpty() ? 0 : 1;
}
