// Users imported the way Accountdesk imports a text file, without the
// window: the file read by readTextUsers, then importUsers (the window's own
// loop: the salted PBKDF2 hashes made ahead on the processors the process
// may use, one INSERT per row, committed on its own).
//
//   accountdesk_import_bench HOST PORT USER DATABASE FILE SAMPLE
//
// The password comes from PATROL_DB_ADMIN_PASSWORD. The first SAMPLE rows
// go through importUsers; their passwords are also hashed one after the
// other on one thread (compat::hashPassword), the cost per user of an
// import that hashes as it inserts. The other rows run insertUser's
// statement with one hash made beforehand: the import less the hashing.
// Prints "rows read_s sample hash1_s sample_import_s rest rest_insert_s".
#include "accountstore.h"
#include "userimport.h"

#include <compat/password.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <chrono>
#include <cstdio>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s HOST PORT USER DATABASE FILE SAMPLE\n", argv[0]);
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
        double t0 = now();
        QList<ImportRow> rows;
        QString why;
        if (!readTextUsers(a[5], &rows, &why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        const double tRead = now() - t0;
        const int sample = std::min(a[6].toInt(), int(rows.size()));

        t0 = now();
        for (int i = 0; i < sample; ++i)
            compat::hashPassword(rows[i].values[2].toStdString());
        const double tHash = now() - t0;

        AccountStore store(db);
        t0 = now();
        const ImportCounts counts = importUsers(
            store, rows.mid(0, sample), "总部", "admin", [](const ImportRow&) { return true; },
            [](const ImportRow&, const QString& error) { std::fprintf(stderr, "%s\n", qPrintable(error)); });
        const double tSample = now() - t0;
        if (counts.inserted != sample)
            return 1;

        const QString hashed = AccountStore::hash("bench");
        t0 = now();
        for (int i = sample; i < rows.size(); ++i) {
            const QStringList& v = rows[i].values;
            QSqlQuery query(db);
            query.prepare("INSERT INTO pc_users (name, username, password, company, creator, createTime) "
                          "VALUES (?, ?, ?, ?, ?, ?)");
            for (const QVariant& value :
                 {QVariant(v[0]), QVariant(v[1]), QVariant(hashed), QVariant("总部"), QVariant("admin"),
                  QVariant(QDateTime::currentDateTime())})
                query.addBindValue(value);
            if (!query.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
                return 1;
            }
        }
        const double tRest = now() - t0;
        std::printf("%d %.6f %d %.6f %.6f %d %.6f\n", int(rows.size()), tRead, sample, tHash, tSample,
                    int(rows.size()) - sample, tRest);
    }
    QSqlDatabase::removeDatabase("bench");
    return 0;
}
