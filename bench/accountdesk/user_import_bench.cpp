// Users imported the way Accountdesk imports a text file, without the
// window: the file read by readTextUsers, then importUsers (one transaction,
// many rows a statement, the salted PBKDF2 hashes made ahead on the
// processors the process may use at the import's cost).
//
//   accountdesk_import_bench HOST PORT USER DATABASE FILE [ITERATIONS [parts]]
//
// The password comes from PATROL_DB_ADMIN_PASSWORD; ITERATIONS (none or 0)
// defaults to the import's default (kImportIterations). Prints "inserted refused" and
// ends with 1 when a row was refused. With "parts" it first hashes every
// row's password alone, as the import does (hashAll, a batch of rows at a
// time), and prints a second line of seconds in the process:
// "connect C read R hash H import I" (I holds a second hashing of its own).
#include "accountstore.h"
#include "userimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (argc < 6 || argc > 8 || (argc == 8 && a[7] != "parts")) {
        std::fprintf(stderr, "usage: %s HOST PORT USER DATABASE FILE [ITERATIONS [parts]]\n", argv[0]);
        return 2;
    }
    const int iterations = argc >= 7 && a[6].toInt() > 0 ? a[6].toInt() : kImportIterations;
    const bool parts = argc == 8;
    QElapsedTimer clock;
    clock.start();
    double connect = 0, read = 0, hash = 0, import = 0;
    auto lap = [&] { return clock.nsecsElapsed() * 1e-9; };
    ImportCounts counts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "bench");
        db.setHostName(a[1]);
        db.setPort(a[2].toInt());
        db.setUserName(a[3]);
        db.setDatabaseName(a[4]);
        db.setPassword(QString::fromLocal8Bit(qgetenv("PATROL_DB_ADMIN_PASSWORD")));
        double at = lap();
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        connect = lap() - at;
        at = lap();
        QList<ImportRow> rows;
        QString why;
        if (!readTextUsers(a[5], &rows, &why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        read = lap() - at;
        if (parts) {
            at = lap();
            QStringList passwords;
            for (const ImportRow& row : rows)
                if (!row.values.isEmpty())
                    passwords << row.values[2];
            for (int i = 0; i < passwords.size(); i += kImportBatchRows)
                AccountStore::hashAll(passwords.mid(i, kImportBatchRows), iterations);
            hash = lap() - at;
        }
        at = lap();
        AccountStore store(db);
        counts = importUsers(
            store, rows, "总部", "admin", iterations, [](const ImportRow&) { return true; },
            [](const ImportRow&, const QString& error) { std::fprintf(stderr, "%s\n", qPrintable(error)); });
        import = lap() - at;
        if (!counts.failed.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(counts.failed));
    }
    QSqlDatabase::removeDatabase("bench");
    std::printf("%d %d\n", counts.inserted, counts.refused);
    if (parts)
        std::printf("connect %.4f read %.4f hash %.4f import %.4f\n", connect, read, hash, import);
    return counts.refused == 0 && counts.failed.isEmpty() ? 0 : 1;
}
